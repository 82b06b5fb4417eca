#pragma once

#include <string>
#include <vector>

namespace corvatest {

// Runs a command line through the shell; true when it exits with 0.
bool run(const std::string& command);
// The command's standard output, trimmed; empty on failure.
std::string output(const std::string& command);
std::vector<unsigned char> readBytes(const std::string& path);
std::vector<short> readShorts(const std::string& path);
// Whether a tool is on the PATH.
bool have(const std::string& tool);

// Decodes a whole Ogg Vorbis file with a plain build of stb_vorbis, as its
// own API gives it (PlainStbVorbis.cpp).
std::vector<short> plainStbDecode(const std::vector<unsigned char>& file, int& channels, int& rate);

} // namespace corvatest
