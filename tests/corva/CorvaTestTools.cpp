/*
 * Helpers that let tests run shell tools and read whole files; a file that cannot be opened reads
 * as empty, not as an error.
 */
#include "CorvaTestTools.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace corvatest {

// The parentheses make the redirection cover every part of a compound command such as "a && b".
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        text += buffer;
    pclose(pipe);
    // Only the end is trimmed; inner line breaks stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<short> readShorts(const std::string& path) {
    const std::vector<unsigned char> bytes = readBytes(path);
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<short> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

bool have(const std::string& tool) { return run("command -v " + tool); }

} // namespace corvatest
