// Writes the online client's small files through the writers the tests
// use: the shipped configuration "oconf.bar", the configuration cache
// "serverConfig.sav" and the login profile "profile.sav".
//
// Arguments are never echoed back (only option names and the output file),
// and no password is taken: the profile never holds one, the client keeps
// it in its credential store.
#include "writers/FileOutput.h"
#include "writers/OnlineConfigWriter.h"
#include "writers/OnlineProfileWriter.h"
#include "writers/ServerConfigCacheWriter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Writes one of three small client files, chosen by the first argument, to the path in the second.
// main passes the remaining arguments to writeOconf, writeServerConfig or writeProfile, which
// collect them into the matching writer's input. The writer fills a buffer in memory and returns a
// status, and the file is touched only when that status is good. Status 2 stands for a wrong
// command line, and 1 for input the writer refused or a file that could not be written.
const char* const USAGE =
    "usage: tool_OnlineFiles oconf FILE [options]\n"
    "  --qti N                 the service's game id (7; 0 writes no line)\n"
    "  --lobby socket://H:P    the lobby's address\n"
    "  --room-parameters T,T   the room parameters' type codes (at most 10)\n"
    "  --set KEY=VALUE         a further line (repeatable)\n"
    "  --crlf                  lines end in CR LF\n"
    "       tool_OnlineFiles server-config FILE [options]\n"
    "  --game-version V        the game version (1.0)\n"
    "  --qti N                 the game id (7)\n"
    "  --date YEARS-DAY        years since 1900 and day of the year from 0 (today)\n"
    "  --set KEY=VALUE         a configuration pair (repeatable): KestrelURL, type,\n"
    "                          KSPHPVerNo make it complete\n"
    "       tool_OnlineFiles profile FILE --name NAME\n"
    "  the login name (at most 32 bytes); the password is never written\n";

// Returns the exit status so that callers can write "return usage()".
int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

// Names only the options this tool knows: anything else could be a value
// typed in the wrong place, and is not repeated.
int badArgument(const char* argument) {
    // A new option has to be added to this table too, or a bad value for it is reported as "an
    // unknown argument". What gets printed is the table's own text, not the argument.
    static const char* const OPTIONS[] = {"--qti",          "--lobby", "--room-parameters", "--set", "--crlf",
                                          "--game-version", "--date",  "--name"};
    const char* shown = "an unknown argument";
    for (const char* option : OPTIONS)
        if (!std::strcmp(argument, option))
            shown = option;
    std::fprintf(stderr, "tool_OnlineFiles: bad or missing value for %s\n%s", shown, USAGE);
    return 2;
}

bool parseInt(const char* text, long low, long high, int& out) {
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end || errno || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

bool parsePair(const std::string& text, std::pair<std::string, std::string>& out) {
    // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives the key
    // "a" and the value "b=c". An empty key or value passes this check.
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    out = {text.substr(0, equals), text.substr(equals + 1)};
    return true;
}

bool parseTypes(const std::string& text, std::vector<int>& out) {
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        int type = 0;
        // When no comma is left, the length becomes npos minus start, which substr cuts to the end
        // of the text. For "3,7" the first round reads "3" and moves start to 2, and the second
        // reads "7" and returns. A trailing comma leaves an empty piece, which parseInt refuses.
        if (!parseInt(text.substr(start, comma - start).c_str(), INT_MIN, INT_MAX, type))
            return false;
        // Codes are appended, so a second --room-parameters adds to the first. Their number is not
        // limited here.
        out.push_back(type);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool parseDate(const std::string& text, kvwriters::SCacheDate& out) {
    // "125-40" is year 125, that is 2025, and day 40 counted from 0, the 10th of February. A
    // leading minus leaves nothing before the dash and fails. The day is not checked against the
    // length of the year.
    const size_t dash = text.find('-');
    return dash != std::string::npos && parseInt(text.substr(0, dash).c_str(), 0, INT_MAX, out.year) &&
           parseInt(text.substr(dash + 1).c_str(), 0, INT_MAX, out.day);
}

int writeOut(const char* file, const std::string& text) {
    if (!kvwriters::writeFile(file, text)) {
        std::fprintf(stderr, "tool_OnlineFiles: cannot write %s\n", file);
        return 1;
    }
    return 0;
}

int refused(const char* file, const char* reason) {
    std::fprintf(stderr, "tool_OnlineFiles: %s not written: %s\n", file, reason);
    return 1;
}

// Writes the text when the writer took what it was given.
int finish(const char* file, kvwriters::E_CONFIG_STATUS status, const std::string& text) {
    // Nothing is written for a refused input, so a file already at that path stays as it was.
    if (status != kvwriters::ECS_OK)
        return refused(file, kvwriters::configStatusName(status));
    return writeOut(file, text);
}

int writeOconf(const char* file, int argc, char** argv) {
    kvwriters::SOnlineConfig config;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // The one option without a value, so it has to be handled before the test that demands
        // one.
        if (option == "--crlf") {
            config.crLf = true;
            continue;
        }
        if (!value)
            return badArgument(argv[i]);
        // From here on i stands on the value, which is why the errors below pass argv[i - 1], the
        // option's name.
        ++i;
        std::pair<std::string, std::string> pair;
        if (option == "--qti") {
            if (!parseInt(value, 0, INT_MAX, config.qti))
                return badArgument(argv[i - 1]);
        } else if (option == "--lobby") {
            config.lobbyAddress = value;
        } else if (option == "--room-parameters") {
            if (!parseTypes(value, config.roomParameterTypes))
                return badArgument(argv[i - 1]);
        } else if (option == "--set" && parsePair(value, pair)) {
            // Further lines are kept in the order given, and a repeated key is not looked for
            // here.
            config.pairs.push_back(pair);
        } else {
            return badArgument(argv[i - 1]);
        }
    }
    std::string text;
    // The writer fills text while the arguments of finish are evaluated. This works in any order
    // of evaluation because finish takes text by reference. By value, the copy could be made while
    // it was still empty.
    return finish(file, kvwriters::writeOnlineConfig(config, text), text);
}

int writeServerConfig(const char* file, int argc, char** argv) {
    kvwriters::SServerConfigCache cache;
    // Set before the options are read, so that today's date is only the default and --date
    // replaces it.
    cache.date = kvwriters::cacheDateOf(std::time(nullptr));
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return badArgument(argv[i]);
        const std::string value = argv[++i];
        std::pair<std::string, std::string> pair;
        bool ok = true;
        if (option == "--game-version")
            cache.gameVersion = value;
        else if (option == "--qti")
            ok = parseInt(value.c_str(), 1, INT_MAX, cache.qti);
        else if (option == "--date")
            ok = parseDate(value, cache.date);
        else if (option == "--set" && parsePair(value, pair)) {
            // emplace adds nothing when the key is already there, and its second result is then
            // false. A repeated key is refused with status 1 instead of silently keeping the first
            // value.
            if (!cache.pairs.emplace(pair).second)
                return refused(file, kvwriters::configStatusName(kvwriters::ECS_DUPLICATE_KEY));
        } else
            ok = false;
        if (!ok)
            return badArgument(argv[i - 1]);
    }
    std::string text;
    return finish(file, kvwriters::writeServerConfigCache(cache, text), text);
}

int writeProfile(const char* file, int argc, char** argv) {
    const char* name = nullptr;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        // Compares just the first ten characters, the length of "--password", so "--password=x"
        // and longer spellings are caught as well. The message names the output file and not the
        // argument, which may contain the password itself.
        if (option.compare(0, 10, "--password") == 0) {
            std::fprintf(stderr, "tool_OnlineFiles: %s not written: the profile never holds the password, "
                                 "the client keeps it in its credential store\n",
                         file);
            return 2;
        }
        if (option != "--name" || i + 1 >= argc)
            return badArgument(argv[i]);
        name = argv[++i];
    }
    // A missing --name is reported like a bad one. If it is given twice, the last one counts.
    if (!name)
        return badArgument("--name");
    // Raw bytes instead of text, since this writer produces its output as unsigned char. That is
    // why finish, which takes a string, is not used here.
    std::vector<unsigned char> bytes;
    const kvwriters::E_PROFILE_STATUS status = kvwriters::writeProfile(name, bytes);
    if (status != kvwriters::EPS_OK)
        return refused(file, kvwriters::profileStatusName(status));
    if (!kvwriters::writeFile(file, bytes)) {
        std::fprintf(stderr, "tool_OnlineFiles: cannot write %s\n", file);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[2] exists when its first character is read. A dash there
    // means the file name was forgotten, as in "oconf --crlf", and stops the option from being
    // used as a file name.
    if (argc < 3 || argv[2][0] == '-')
        return usage();
    const std::string kind = argv[1];
    const char* file = argv[2];
    // Skips the program name, the kind and the file, so each of the three functions sees its
    // options from index 0.
    if (kind == "oconf")
        return writeOconf(file, argc - 3, argv + 3);
    if (kind == "server-config")
        return writeServerConfig(file, argc - 3, argv + 3);
    if (kind == "profile")
        return writeProfile(file, argc - 3, argv + 3);
    return usage();
}
