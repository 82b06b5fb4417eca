#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// Writes ".gla" package archives: a 16-byte big-endian header (word 0 unused,
// word 1 the end of the name block, word 2 its start, the entry count), the
// 16-byte directory entries in the order members were added (offset, size,
// name offset, flags; big-endian), the zero-terminated names, then the data.
// An external member's data is a 16-bit little-endian count and the path with
// its terminator; its entry has flag 0x10000.
class GlaPacker {
public:
    enum { EXTERNAL_FLAG = 0x10000 };

    // False (and nothing added) when the name is empty, holds a separator, or
    // equals an earlier name ignoring the case of A-Z.
    bool add(const std::string& name, const std::vector<unsigned char>& data);
    bool add(const std::string& name, const std::string& data);
    // The member is the whole disk file at path; sizeField is stored as the
    // entry's (unused) size.
    bool addExternal(const std::string& name, const std::string& path, uint32_t sizeField = 0);

    std::vector<unsigned char> build() const;
    // Writes build() to path (directories created); false on error.
    bool write(const std::string& path) const;

    // Byte offset of entry i's directory record in build()'s output.
    static size_t entryOffset(size_t i) { return 16 + 16 * i; }

private:
    struct SMember {
        std::string name;
        std::vector<unsigned char> data;
        uint32_t sizeField;
        bool external;
    };
    bool accept(const std::string& name) const;

    std::vector<SMember> m_members;
};

} // namespace kvwriters
