// The input script's tool: checks a script with the program's own reader,
// writes the lines of a tap or a drag, and runs the program on a script.
//
//   InputScript check FILE
//   InputScript tap X Y [HOLD_MS]              (lines from time 0)
//   InputScript drag X0 Y0 X1 Y1 [STEPS]
//   InputScript run FILE PROGRAM               (KV_INPUT_SCRIPT set to FILE)

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Application/InputScript/CInputScript.h"
#include "Application/InputScript/InputScriptHook.h"
#include "writers/InputScriptWriter.h"

// Validates input scripts, prints generated gestures to stdout, and launches a program with a
// script's path in its environment. The command word and the exact argument count together choose
// the action; anything else prints the usage and returns 2. Launching goes through the same check
// first, so a script that does not parse never starts the program.
extern char** environ;

namespace {

int usage() {
    std::fprintf(stderr, "usage: InputScript check FILE\n"
                         "       InputScript tap X Y [HOLD_MS]\n"
                         "       InputScript drag X0 Y0 X1 Y1 [STEPS]\n"
                         "       InputScript run FILE PROGRAM\n");
    return 2;
}

// Takes a whole decimal number from 0 to 100000 and leaves out untouched on failure. The empty
// string needs its own test, because strtol would stop at its terminator and look successful.
bool number(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 100000)
        return false;
    out = int(value);
    return true;
}

int check(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s cannot be read\n", path);
        return 1;
    }
    // One byte more than the limit is requested, so an oversized file reaches Parse longer than
    // MAX_BYTES instead of being cut to a length that fits. Shorter files end the read early, and
    // gcount gives the real length.
    std::string text(CInputScript::MAX_BYTES + 1, '\0');
    in.read(&text[0], std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    CInputScript script;
    std::string error;
    if (!script.Parse(text, error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return 1;
    }
    std::printf("%s: %zu events%s%s\n", path, script.Events().size(), script.Capture().empty() ? "" : ", sound to ",
                script.Capture().c_str());
    return 0;
}

int run(const char* path, const char* program) {
    if (check(path) != 0)
        return 1;
    // The environment array below holds a pointer into this string, so it must stay alive and
    // unchanged until the spawn call returns.
    const std::string variable = std::string(InputScriptHook::ENVIRONMENT_VARIABLE) + "=" + path;
    std::vector<char*> environment;
    const size_t nameLength = std::strlen(InputScriptHook::ENVIRONMENT_VARIABLE);
    // Drops an inherited setting of the variable, so the child finds only the new one. The test
    // for '=' keeps other variables whose names merely begin with the same text.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, InputScriptHook::ENVIRONMENT_VARIABLE, nameLength) != 0 || (*entry)[nameLength] != '=')
            environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(program), nullptr};
    pid_t child = 0;
    // posix_spawn returns an error number directly and does not search PATH, so the program has to
    // be given as a path.
    if (posix_spawn(&child, program, nullptr, nullptr, arguments, environment.data()) != 0) {
        std::fprintf(stderr, "%s cannot be started\n", program);
        return 1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return 1;
    // A child ended by a signal has no exit code of its own and is reported as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "check" && argc == 3)
        return check(argv[2]);
    if (command == "run" && argc == 4)
        return run(argv[2], argv[3]);
    // Defaults for arguments left out, filled from argv[2] on. "tap 10 20" keeps v[2] as a hold of
    // 120, while "drag 1 2 3 4" overwrites the first four and keeps v[4], 15 steps.
    int v[5] = {120, 120, 120, 120, 15};
    if (command == "tap" && (argc == 4 || argc == 5)) {
        for (int i = 2; i < argc; ++i)
            if (!number(argv[i], v[i - 2]))
                return usage();
        std::fputs(kvwriters::InputScriptWriter().Tap(v[0], v[1], argc == 5 ? v[2] : 120).Text().c_str(), stdout);
        return 0;
    }
    if (command == "drag" && (argc == 6 || argc == 7)) {
        for (int i = 2; i < argc; ++i)
            if (!number(argv[i], v[i - 2]))
                return usage();
        std::fputs(kvwriters::InputScriptWriter().Drag(v[0], v[1], v[2], v[3], v[4]).Text().c_str(), stdout);
        return 0;
    }
    return usage();
}
