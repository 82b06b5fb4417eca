/*
 * Serves reads, seeks and clones inside a byte range of another read file. Both constructors go
 * through init(), which fixes the range and takes hold of the file or a clone of it; the
 * destructor lets go of it. Callers' offsets count from the window's start and are shifted by it
 * before they reach the file.
 */
#include "CLimitReadFile.h"

namespace quarn {
namespace io {

CLimitReadFile::CLimitReadFile(IReadFile* underlying, long size, const char* name)
    : m_name(name ? name : ""), m_start(0), m_end(0), m_file(0), m_position(0) {
    init(underlying, size, 0, true);
}

CLimitReadFile::CLimitReadFile(IReadFile* underlying, long size, const char* name, const char* fullPath,
                               bool cloneUnderlying)
    : m_name(name ? name : ""), m_start(0), m_end(0), m_file(0), m_position(0) {
    init(underlying, size, fullPath, cloneUnderlying);
}

CLimitReadFile::~CLimitReadFile() {
    if (m_file)
        m_file->drop();
}

void CLimitReadFile::init(IReadFile* underlying, long size, const char* fullPath, bool cloneUnderlying) {
    if (!underlying)
        return;
    m_start = underlying->getPos();
    m_position = m_start;
    // A file standing at 100 with size 50 gives the range 100 up to, but not including, 150; a
    // negative size counts as 0.
    m_end = m_start + (size > 0 ? size : 0);
    if (fullPath && *fullPath) {
        m_fullPath = fullPath;
    } else {
        m_fullPath = underlying->getFullPath();
        m_fullPath += '/';
        m_fullPath += m_name;
    }
    if (cloneUnderlying) {
        m_file = underlying->clone(true);
    } else {
        m_file = underlying;
        m_file->grab();
    }
    // Without a file to read from (a clone that did not open) the window is empty.
    if (!m_file)
        m_end = m_position = m_start;
}

int CLimitReadFile::read(void* buffer, unsigned int count) {
    if (!m_file || m_position >= m_end)
        return 0;
    if (m_file->getPos() != m_position && !m_file->seek(m_position, false))
        return 0;
    // Positive after the check above, so the unsigned comparison is sound. With 10 bytes left, a
    // request for 64 is cut to 10.
    long amount = m_end - m_position;
    if (static_cast<unsigned long>(amount) > count)
        amount = count;
    const int got = m_file->read(buffer, static_cast<unsigned int>(amount));
    if (got > 0)
        m_position += got;
    return got;
}

// Reads at once and calls back; the position advances by what was read.
bool CLimitReadFile::readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback,
                               void* userData) {
    if (!m_file || offset < 0 || m_start + offset >= m_end)
        return false;
    m_position = m_start + offset;
    const int got = read(buffer, count);
    if (callback)
        callback(got, got == 0 ? 1 : 0, this, userData);
    return true;
}

bool CLimitReadFile::readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) {
    // getPos() is already relative to the window, as the offset form expects. At the end of the
    // window this returns false and the callback is not called.
    return readAsync(buffer, count, getPos(), callback, userData);
}

// The window's own position is the reference: another window sharing the
// underlying file may have moved it, so the file is always placed absolutely.
bool CLimitReadFile::seek(long offset, bool relative) {
    if (!m_file)
        return false;
    long target;
    if (relative) {
        // Relative moves are clamped, absolute ones outside the window refused: in a 50-byte
        // window, moving 20 on from 40 lands on 50, while seek(60) fails.
        target = m_position + offset;
        if (target > m_end)
            target = m_end;
        if (target < m_start)
            target = m_start;
    } else {
        if (offset < 0 || offset > m_end - m_start)
            return false;
        target = m_start + offset;
    }
    const bool moved = m_file->seek(target, false);
    if (moved)
        m_position = target;
    return moved;
}

IReadFile* CLimitReadFile::clone(bool keepPosition) {
    if (!m_file)
        return 0;
    const long from = m_file->getPos();
    // The constructor takes its start from where the file stands, so the file is moved to the
    // window's start first and put back afterwards for others that share it.
    m_file->seek(m_start, false);
    CLimitReadFile* copy = new CLimitReadFile(m_file, m_end - m_start, m_name.c_str(), m_fullPath.c_str(), true);
    m_file->seek(from, false);
    if (!copy->m_file) {
        copy->drop();
        return 0;
    }
    copy->m_start = m_start;
    copy->m_end = m_end;
    copy->m_position = keepPosition ? m_position : m_start;
    return copy;
}

IReadFile* createLimitReadFile(const char* name, IReadFile* underlying, long size) {
    // A null underlying file still yields an object, with size 0.
    return new CLimitReadFile(underlying, size, name);
}

} // namespace io
} // namespace quarn
