/*
 * Lends a pooled archive handle to one stored member for as long as that member's file object
 * lives.
 */
#include "CZipPoolReadFile.h"

#include "CZipReader.h"

namespace quarn {
namespace io {

CZipPoolReadFile::CZipPoolReadFile(CZipReader* reader, s32 handleIndex, IReadFile* handle, long size,
                                   const char* name)
    : CLimitReadFile(handle, size, name, 0, false), m_reader(reader), m_handleIndex(handleIndex) {
    m_reader->grab();
}

CZipPoolReadFile::~CZipPoolReadFile() {
    // The handle goes back first, since dropping the reference may destroy the reader.
    m_reader->releasePoolHandle(m_handleIndex);
    m_reader->drop();
}

} // namespace io
} // namespace quarn
