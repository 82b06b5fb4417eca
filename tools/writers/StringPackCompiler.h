#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// Compiles a list of named strings into the three files of a string pack:
//   texts   every string with a zero terminator, one after the other;
//   offsets u16 count C = strings - 1, then the start offsets of strings 1..C;
//   map     u16 count N, then per string a u16 length and the name's bytes.
// All little-endian. The format's limits are enforced: at most 1024 strings
// (ids keep ten bits of index), every string must start below 65536 (16-bit
// offsets), no zero byte inside a string, names of at most 65535 bytes.
class StringPackCompiler {
public:
    struct SFiles {
        std::vector<unsigned char> texts;
        std::vector<unsigned char> offsets;
        std::vector<unsigned char> map;
    };
    typedef std::vector<std::pair<std::string, std::string> > Strings;

    // Parses "NAME=text" lines; blank lines and lines starting with '#' are
    // skipped, "\n" and "\\" in the text are a line feed and a backslash.
    static bool parse(const std::string& source, Strings& out, std::string* error = nullptr);
    static bool compile(const Strings& strings, SFiles& out, std::string* error = nullptr);

    // Writes <dir>/<pack><suffix>.bin, <dir>/<pack><suffix>.off and <dir>/<pack>_map.bin.
    static bool write(const std::string& dir, const std::string& pack, const std::string& suffix,
                      const SFiles& files);
};

} // namespace kvwriters
