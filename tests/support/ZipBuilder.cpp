/*
 * Collects members in call order and turns them into the bytes of a zip archive. The adding calls
 * only store a copy and return the builder for chaining; compression, checksums and header fields
 * are worked out in build(), which changes nothing in the builder and can be run again. It fills
 * two buffers side by side, one with local headers and data, one with directory entries, and joins
 * them at the end.
 */
#include "support/ZipBuilder.h"

#include "support/ByteWriter.h"
#include "support/TempDataDir.h"

#include <zlib.h>

namespace kvtest {

namespace {
std::vector<unsigned char> bytesOf(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }
// Negative means no override: -1 with an actual size of 12 gives 12, while 0 is a real override
// and gives 0.
uint32_t field(int64_t value, uint32_t actual) { return value < 0 ? actual : static_cast<uint32_t>(value); }
} // namespace

ZipBuilder& ZipBuilder::stored(const std::string& name, const std::string& data) { return stored(name, bytesOf(data)); }

ZipBuilder& ZipBuilder::stored(const std::string& name, const std::vector<unsigned char>& data) {
    SMember member;
    member.name = name;
    member.data = data;
    return add(member);
}

ZipBuilder& ZipBuilder::deflated(const std::string& name, const std::string& data) {
    return deflated(name, bytesOf(data));
}

ZipBuilder& ZipBuilder::deflated(const std::string& name, const std::vector<unsigned char>& data) {
    SMember member;
    member.name = name;
    member.data = data;
    member.deflate = true;
    return add(member);
}

ZipBuilder& ZipBuilder::add(const SMember& member) {
    m_members.push_back(member);
    return *this;
}

uint32_t ZipBuilder::crc(const std::vector<unsigned char>& data) {
    return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

std::vector<unsigned char> ZipBuilder::rawDeflate(const std::vector<unsigned char>& data) {
    z_stream stream = z_stream();
    // Negative window bits make zlib leave out its own header and trailer, which zip members do
    // not carry.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so the single Z_FINISH call can take all the input without a loop
    // for more output.
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<unsigned char> ZipBuilder::build() const {
    ByteWriter file;
    ByteWriter directory;
    for (const SMember& m : m_members) {
        std::vector<unsigned char> payload = m.deflate ? rawDeflate(m.data) : m.data;
        // Damage comes after compression and keeps the length, while the CRC below is taken from
        // the intact data, so the two disagree. A 9-byte payload is changed at index 4.
        if (m.corruptStream && !payload.empty())
            payload[payload.size() / 2] ^= 0x5A;
        // Taken before the local header is written, because the directory entry must point at that
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t>(file.bytes.size());
        const uint32_t crc = field(m.crcField, ZipBuilder::crc(m.data));
        const uint32_t compressed = field(m.compressedSizeField, static_cast<uint32_t>(payload.size()));
        const uint32_t uncompressed = field(m.uncompressedSizeField, static_cast<uint32_t>(m.data.size()));
        // An override changes only the label: method 8 on a member without deflate still stores
        // its bytes plain.
        const uint32_t method = m.compressionMethod >= 0 ? m.compressionMethod : (m.deflate ? 8 : 0);
        const uint32_t flags = m.dataDescriptor ? 0x8 : 0;
        // False only for a descriptor member with sizesInHeader off; its local CRC and sizes are
        // then zero, and the true place for them is after the data.
        const bool headerSizes = !m.dataDescriptor || m.sizesInHeader;

        file.u32le(0x04034b50).u16le(20).u16le(flags).u16le(method).u16le(0).u16le(0);
        file.u32le(headerSizes ? crc : 0).u32le(headerSizes ? compressed : 0).u32le(headerSizes ? uncompressed : 0);
        file.u16le(field(m.nameLengthField, static_cast<uint32_t>(m.name.size())));
        file.u16le(field(m.extraLengthField, static_cast<uint32_t>(m.extra.size())));
        file.text(m.name).raw(m.extra).raw(payload);
        if (m.dataDescriptor)
            file.u32le(0x08074b50).u32le(crc).u32le(compressed).u32le(uncompressed);

        directory.u32le(0x02014b50).u16le(20).u16le(20).u16le(flags).u16le(method).u16le(0).u16le(0);
        directory.u32le(crc).u32le(compressed).u32le(uncompressed);
        // The directory keeps the real name length and no extra field, so length overrides touch
        // the local header alone.
        directory.u16le(static_cast<uint32_t>(m.name.size())).u16le(0).u16le(0).u16le(0).u16le(0).u32le(0);
        directory.u32le(offset).text(m.name);
    }
    if (!centralDirectory)
        return file.bytes;
    // Must be read before the directory is appended, as the end record gives where it starts.
    const uint32_t directoryOffset = static_cast<uint32_t>(file.bytes.size());
    const uint32_t count = static_cast<uint32_t>(m_members.size());
    file.raw(directory.bytes);
    file.u32le(0x06054b50).u16le(0).u16le(0).u16le(count).u16le(count);
    file.u32le(static_cast<uint32_t>(directory.bytes.size())).u32le(directoryOffset).u16le(0);
    return file.bytes;
}

bool ZipBuilder::writeTo(const std::string& path) const { return writeFile(path, build()); }

} // namespace kvtest
