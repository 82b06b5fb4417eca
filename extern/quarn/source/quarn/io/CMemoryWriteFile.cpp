#include "quarn/io/CMemoryWriteFile.h"

#include <cstring>

namespace quarn {
namespace io {

CMemoryWriteFile::CMemoryWriteFile(u32 initialCapacity) : m_position(0) {
    if (initialCapacity)
        m_content.reserve(initialCapacity);
}

// Doubling the needed length keeps a run of small writes linear.
void CMemoryWriteFile::growTo(size_t length) {
    if (length <= m_content.size())
        return;
    if (length > m_content.capacity())
        m_content.reserve(2 * length);
    m_content.resize(length, 0);
}

int CMemoryWriteFile::write(const void* buffer, unsigned int count) {
    if (!buffer || count == 0)
        return 0;
    const size_t end = static_cast<size_t>(m_position) + count;
    growTo(end);
    std::memcpy(m_content.data() + m_position, buffer, count);
    m_position = static_cast<long>(end);
    return static_cast<int>(count);
}

// Both forms make the byte at the new position exist, so the next write or a
// later read of the buffer finds it.
bool CMemoryWriteFile::seek(long offset, bool relative) {
    long target = relative ? m_position + offset : offset;
    if (target < 0)
        target = 0;
    m_position = target;
    if (static_cast<size_t>(target) > m_content.size())
        growTo(static_cast<size_t>(target) + 1);
    return true;
}

} // namespace io
} // namespace quarn
