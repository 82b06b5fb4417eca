#pragma once

#include "quarn/io/file/IWriteFile.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnString.h"

#include <vector>

namespace quarn {
namespace io {

// One central-directory record, kept until the archive is closed.
struct SZIPCDFileHeader {
    u32 CRC32;
    u32 CompressedSize;
    u32 UncompressedSize;
    u16 FilenameLength;
    u32 RelativeOffsetOfLocalHeader;
};

// Writes a zip archive of stored members onto a write file, starting at the
// file's current position. The file is borrowed: the caller keeps it alive
// until the writer is destroyed, which writes the central directory.
class CZipWriter : public IReferenceCounted {
public:
    explicit CZipWriter(IWriteFile* file);
    ~CZipWriter() override;

    // Writes one member at once; names longer than the zip reader accepts
    // (CZipReader::MaxNameLength) are refused with a log line.
    bool addNewFile(const core::stringc& name, const void* data, u32 size);
    // Writes the central directory and the end record and flushes; runs once.
    void close();

    // The zip format's CRC-32, as zlib computes it.
    static u32 crc32(const void* data, u32 size);

private:
    IWriteFile* m_file;
    u32 m_nextHeaderOffset;
    u32 m_centralDirectorySize;
    std::vector<SZIPCDFileHeader, core::SAllocator<SZIPCDFileHeader> > m_records;
    std::vector<core::stringc, core::SAllocator<core::stringc> > m_names;
    bool m_closed;
};

} // namespace io
} // namespace quarn
