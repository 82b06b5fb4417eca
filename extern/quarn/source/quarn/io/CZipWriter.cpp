/*
 * Writes a zip archive in one forward pass, with its members stored uncompressed. An accepted
 * member goes out at once as a 30-byte local header, its name and its data, while a record of it
 * stays in memory. Closing turns those records into the central directory and the end record,
 * without which zip readers cannot list the members. Offsets come from running totals that start
 * at 0, so nothing is read back, and the file must be at its start when the writer gets it.
 */
#include "quarn/io/CZipWriter.h"

#include "CZipReader.h"
#include "quarn/core/Printer.h"

#include <zlib.h>

namespace quarn {
namespace io {

namespace {

// Bytes of a refused name that its log line shows.
const int kNameExcerpt = 64;

// Collects one fixed-size record, low byte first whatever the host's byte order, so that it goes
// out in a single write. The 46 bytes fit the longest record, the directory entry without its
// name; put drops bytes beyond them.
class CByteBuffer {
public:
    void u16le(u16 value) {
        put(static_cast<u8>(value));
        put(static_cast<u8>(value >> 8));
    }
    void u32le(u32 value) {
        u16le(static_cast<u16>(value));
        u16le(static_cast<u16>(value >> 16));
    }
    const u8* data() const { return m_bytes; }
    u32 size() const { return m_size; }

private:
    void put(u8 value) {
        if (m_size < sizeof(m_bytes))
            m_bytes[m_size++] = value;
    }
    u8 m_bytes[46];
    u32 m_size = 0;
};

const u16 kVersion = 10;

} // namespace

// The start value is the checksum of no data, so an empty member may come with a null pointer.
u32 CZipWriter::crc32(const void* data, u32 size) {
    const uLong empty = ::crc32(0L, Z_NULL, 0);
    return size ? static_cast<u32>(::crc32(empty, static_cast<const Bytef*>(data), size)) : static_cast<u32>(empty);
}

CZipWriter::CZipWriter(IWriteFile* file)
    : m_file(file), m_nextHeaderOffset(0), m_centralDirectorySize(0), m_closed(false) {}

CZipWriter::~CZipWriter() { close(); }

bool CZipWriter::addNewFile(const core::stringc& name, const void* data, u32 size) {
    // A name our own reader would skip would lose the member on the way back.
    if (name.size() > static_cast<size_t>(CZipReader::MaxNameLength)) {
        // The name may be of any length: the log gets its start only.
        os::Printer::logf(ELL_ERROR, "Zip member cannot be written: name of %zu bytes is too long (\"%.*s...\")",
                          static_cast<size_t>(name.size()), kNameExcerpt, name.c_str());
        return false;
    }
    if (m_closed || !m_file || (size && !data)) {
        os::Printer::log("Zip member cannot be written", name.c_str(), ELL_ERROR);
        return false;
    }
    SZIPCDFileHeader record;
    record.CRC32 = crc32(data, size);
    record.CompressedSize = size;
    record.UncompressedSize = size;
    record.FilenameLength = static_cast<u16>(name.size());
    // Taken before the totals advance: this header begins where the previous member's data ended.
    record.RelativeOffsetOfLocalHeader = m_nextHeaderOffset;

    CByteBuffer header;
    header.u32le(0x04034b50);
    header.u16le(kVersion);
    header.u16le(0); // flags
    header.u16le(0); // stored
    header.u16le(0); // time
    header.u16le(0); // date
    header.u32le(record.CRC32);
    header.u32le(size);
    header.u32le(size);
    header.u16le(record.FilenameLength);
    header.u16le(0); // extra field

    m_records.push_back(record);
    m_names.push_back(name);
    // A 5-byte name with 10 data bytes adds 46 + 5 = 51 to the directory size and moves the next
    // header by 30 + 5 + 10 = 45.
    m_centralDirectorySize += 46 + record.FilenameLength;
    m_nextHeaderOffset += 30 + record.FilenameLength + size;

    m_file->write(header.data(), header.size());
    m_file->write(name.data(), record.FilenameLength);
    if (size)
        m_file->write(data, size);
    return true;
}

void CZipWriter::close() {
    if (m_closed || !m_file)
        return;
    // Set before writing, so the destructor's call after an explicit close does nothing and later
    // addNewFile calls are refused.
    m_closed = true;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const SZIPCDFileHeader& record = m_records[i];
        CByteBuffer entry;
        entry.u32le(0x02014b50);
        entry.u16le(kVersion); // made by
        entry.u16le(kVersion); // needed
        entry.u16le(0);        // flags
        entry.u16le(0);        // stored
        entry.u16le(0);        // time
        entry.u16le(0);        // date
        entry.u32le(record.CRC32);
        entry.u32le(record.CompressedSize);
        entry.u32le(record.UncompressedSize);
        entry.u16le(record.FilenameLength);
        entry.u16le(0); // extra field
        entry.u16le(0); // comment
        entry.u16le(0); // disk number
        entry.u16le(0); // internal attributes
        entry.u32le(0); // external attributes
        entry.u32le(record.RelativeOffsetOfLocalHeader);
        m_file->write(entry.data(), entry.size());
        m_file->write(m_names[i].data(), record.FilenameLength);
    }
    const u16 count = static_cast<u16>(m_records.size());
    CByteBuffer end;
    end.u32le(0x06054b50);
    end.u16le(0);
    end.u16le(0);
    end.u16le(count);
    end.u16le(count);
    end.u32le(m_centralDirectorySize);
    // Past the last member, the next header offset is where the directory starts.
    end.u32le(m_nextHeaderOffset);
    end.u16le(0);
    m_file->write(end.data(), end.size());
    m_file->flush();
}

} // namespace io
} // namespace quarn
