#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Writes PACK archives for tests: a 12-byte header, the members' data, then
// a directory of 64-byte entries (56-byte zero-padded name, position, length).
class PackBuilder {
public:
    PackBuilder& add(const std::string& name, const std::string& data);

    // Overrides for hostile archives.
    std::string tag = "PACK";
    int64_t directoryLengthField = -1;
    int64_t directoryOffsetField = -1;
    // Bytes added after the directory (so a longer directory length still lies inside the file).
    std::vector<unsigned char> trailer;

    std::vector<unsigned char> build() const;
    bool writeTo(const std::string& path) const;

private:
    struct SMember {
        std::string name;
        std::string data;
    };
    std::vector<SMember> m_members;
};

} // namespace kvtest
