/*
 * Presents the length bytes from m_start on as a file of their own: Seek turns window offsets into
 * file offsets, and Read stops at the window's end.
 */
#include "corva/FileLimited.h"

namespace corva {

FileLimited::FileLimited(void* handle, int start, int length)
    : FileInterface(handle), m_start(start), m_length(length < 0 ? 0 : length) {
    FileInterface::Seek(m_start, CFSO_START);
}

int FileLimited::Read(void* buffer, int size, int count) {
    if (size <= 0 || count <= 0 || m_position < 0)
        return 0;
    const long long wanted = static_cast<long long>(size) * count;
    // Only whole items that fit are asked for: with length 100, position 90, size 4 and count 5,
    // 20 bytes are wanted and count becomes 10 / 4 = 2.
    if (m_position + wanted > m_length)
        count = (m_length - m_position) / size;
    if (count <= 0)
        return 0;
    const int items = FileInterface::Read(buffer, size, count);
    m_position += items * size;
    return items;
}

int FileLimited::Seek(int offset, CorvaFileSeekOrigin origin) {
    long long target = 0;
    switch (origin) {
    case CFSO_START: target = offset; break;
    case CFSO_CURRENT: target = static_cast<long long>(m_position) + offset; break;
    case CFSO_END: target = static_cast<long long>(m_length) + offset; break;
    default: return -1;
    }
    // The handle stays where it was, but m_position at m_length makes the next Read give 0 items.
    if (target > m_length) {
        m_position = m_length;
        return -1;
    }
    if (target < 0) {
        m_position = -1;
        return -1;
    }
    const int result = FileInterface::Seek(m_start + static_cast<int>(target), CFSO_START);
    if (result == 0)
        m_position = static_cast<int>(target);
    return result;
}

} // namespace corva
