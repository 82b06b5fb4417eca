/*
 * Assembles an uncompressed zip archive in memory. One pass over the entries writes each local
 * header with its data and, in parallel, gathers the matching directory record in a second buffer.
 * That buffer is appended after the last member, followed by the end record that tells where it
 * starts.
 */
#include "writers/StoredZipWriter.h"

#include "writers/ByteWriter.h"

#include <zlib.h>

namespace kvwriters {

namespace {

// 1 January 1980, the first day the format can name; midnight.
const uint32_t DosDate = (1 << 5) | 1;

uint32_t crcOf(const std::vector<unsigned char>& data) {
    return static_cast<uint32_t>(::crc32(::crc32(0, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

} // namespace

std::vector<unsigned char> writeStoredZip(const ZipEntries& entries) {
    ByteWriter out;
    ByteWriter directory;
    for (const auto& entry : entries) {
        // Must be taken before the local header is written, as the directory points at that
        // header. A first member "a.txt" of 10 bytes takes 30 + 5 + 10, so the second starts at
        // 45.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crcOf(entry.second);
        const uint32_t size = static_cast<uint32_t>(entry.second.size());
        const uint32_t nameLength = static_cast<uint32_t>(entry.first.size());
        out.u32le(0x04034B50).u16le(20).u16le(0).u16le(0).u16le(0).u16le(DosDate);
        // Stored data has equal packed and unpacked sizes, hence size twice.
        out.u32le(crc).u32le(size).u32le(size).u16le(nameLength).u16le(0);
        out.text(entry.first).raw(entry.second);
        directory.u32le(0x02014B50).u16le(20).u16le(20).u16le(0).u16le(0).u16le(0).u16le(DosDate);
        directory.u32le(crc).u32le(size).u32le(size).u16le(nameLength).u16le(0).u16le(0);
        directory.u16le(0).u16le(0).u32le(0).u32le(offset).text(entry.first);
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    const uint32_t count = static_cast<uint32_t>(entries.size());
    out.raw(directory.bytes);
    out.u32le(0x06054B50).u16le(0).u16le(0).u16le(count).u16le(count);
    out.u32le(static_cast<uint32_t>(directory.size())).u32le(directoryOffset).u16le(0);
    return out.bytes;
}

} // namespace kvwriters
