/*
 * Writes a disk file through a stdio stream that CFileSystem::open supplies. Without a handle,
 * each operation does nothing and returns 0, false or an empty path, and createWriteFile returns
 * null instead of such an object.
 */
#include "CWriteFile.h"

#include "quarn/io/CFileSystem.h"

namespace quarn {
namespace io {

CWriteFile::CWriteFile(const char* fileName, bool append) : m_name(fileName ? fileName : "") {
    openFile(append);
}

void CWriteFile::openFile(bool append) {
    if (m_name.empty()) {
        m_handle.reset();
        return;
    }
    m_handle = CFileSystem::open(m_name.c_str(), append ? "ab" : "wb");
}

int CWriteFile::write(const void* buffer, unsigned int count) {
    if (!m_handle || !buffer)
        return 0;
    // An item size of 1 makes the result a byte count, which falls short of count when the write
    // fails partway.
    return static_cast<int>(std::fwrite(buffer, 1, count, m_handle->getStream()));
}

void CWriteFile::flush() {
    if (m_handle)
        std::fflush(m_handle->getStream());
}

bool CWriteFile::seek(long offset, bool relative) {
    if (!m_handle)
        return false;
    // On a stream in append mode, the C library still puts each write at the end, wherever this
    // moved.
    return std::fseek(m_handle->getStream(), offset, relative ? SEEK_CUR : SEEK_SET) == 0;
}

long CWriteFile::getPos() const {
    return m_handle ? std::ftell(m_handle->getStream()) : 0;
}

const char* CWriteFile::getFullPath() const {
    return m_handle ? m_handle->getPath().c_str() : "";
}

IWriteFile* createWriteFile(const char* fileName, bool append) {
    CWriteFile* file = new CWriteFile(fileName, append);
    if (file->isOpen())
        return file;
    file->drop();
    return 0;
}

} // namespace io
} // namespace quarn
