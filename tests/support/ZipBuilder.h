#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Writes zip archives for tests with zlib and the standard library only:
// stored and deflated members, members whose sizes follow in a data
// descriptor, extra fields, and damaged headers built on purpose.
class ZipBuilder {
public:
    struct SMember {
        std::string name;
        std::vector<unsigned char> data;
        bool deflate = false;
        // General-purpose bit 3: CRC and sizes follow the data.
        bool dataDescriptor = false;
        // Bit 3 with the sizes also left in the local header.
        bool sizesInHeader = true;
        std::vector<unsigned char> extra;
        // Overrides for hostile headers; negative keeps the true value.
        int64_t nameLengthField = -1;
        int64_t extraLengthField = -1;
        int64_t compressedSizeField = -1;
        int64_t uncompressedSizeField = -1;
        int64_t crcField = -1;
        int compressionMethod = -1;
        // Flips one byte of the deflated stream.
        bool corruptStream = false;
    };

    ZipBuilder& stored(const std::string& name, const std::string& data);
    ZipBuilder& stored(const std::string& name, const std::vector<unsigned char>& data);
    ZipBuilder& deflated(const std::string& name, const std::string& data);
    ZipBuilder& deflated(const std::string& name, const std::vector<unsigned char>& data);
    ZipBuilder& add(const SMember& member);

    // Off: the archive ends after the last member (no directory, no end record).
    bool centralDirectory = true;

    // Local headers and data, then the central directory and the end record.
    std::vector<unsigned char> build() const;
    bool writeTo(const std::string& path) const;

    static uint32_t crc(const std::vector<unsigned char>& data);
    // Raw deflate (no zlib header), as zip members hold it.
    static std::vector<unsigned char> rawDeflate(const std::vector<unsigned char>& data);

private:
    std::vector<SMember> m_members;
};

} // namespace kvtest
