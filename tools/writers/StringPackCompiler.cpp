/*
 * Compiles NAME=text source into the three files of a string pack. Parsing yields an ordered list
 * of names and texts, whose positions become the string indices. Compiling turns that list into
 * zero-ended texts, their offsets and a name map, and writing puts the three on disk.
 */
#include "writers/StringPackCompiler.h"

#include "writers/ByteWriter.h"
#include "writers/FileOutput.h"

#include <sstream>

namespace kvwriters {

namespace {

bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

// Each recognised pair is consumed whole, so two backslashes before an n give one backslash and
// the letter n, not a line break. Other backslashes stay as they are.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out.push_back(text[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

// Appends to out without clearing it, and a refusal leaves the strings read so far in place.
bool StringPackCompiler::parse(const std::string& source, Strings& out, std::string* error) {
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first '=' splits, so a text may hold more of them. Spaces around it are kept.
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            return fail(error, "line " + std::to_string(number) + ": expected NAME=text");
        out.emplace_back(line.substr(0, equals), unescape(line.substr(equals + 1)));
    }
    return true;
}

bool StringPackCompiler::compile(const Strings& strings, SFiles& out, std::string* error) {
    if (strings.empty())
        return fail(error, "a pack needs at least one string");
    if (strings.size() > 1024)
        return fail(error, "more than 1024 strings");
    ByteWriter texts, offsets, map;
    // The first text always starts at 0, so its offset is left out and the count is one less.
    // "Yes" and "No" give a count of 1 and the offset 4.
    offsets.u16le(uint32_t(strings.size() - 1));
    map.u16le(uint32_t(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::string& name = strings[i].first;
        const std::string& text = strings[i].second;
        if (text.find('\0') != std::string::npos)
            return fail(error, "string " + name + " holds a zero byte");
        if (name.size() > 0xFFFF)
            return fail(error, "name too long");
        // Only a text's start must fit 16 bits; the last one may run past 65535.
        if (texts.size() > 0xFFFF)
            return fail(error, "string " + name + " starts beyond 65535 bytes");
        if (i > 0)
            offsets.u16le(uint32_t(texts.size()));
        texts.text(text).u8(0);
        map.u16le(uint32_t(name.size())).text(name);
    }
    // The outputs are set together after the loop, so a refusal leaves out unchanged.
    out.texts = texts.bytes;
    out.offsets = offsets.bytes;
    out.map = map.bytes;
    return true;
}

bool StringPackCompiler::write(const std::string& dir, const std::string& pack, const std::string& suffix,
                               const SFiles& files) {
    // The map's name takes no suffix, so writes that differ only in suffix share one map path. The
    // first failed write stops the rest.
    const std::string base = dir.empty() ? pack : dir + "/" + pack;
    return writeFile(base + suffix + ".bin", files.texts) && writeFile(base + suffix + ".off", files.offsets) &&
           writeFile(base + "_map.bin", files.map);
}

} // namespace kvwriters
