/*
 * Serves reads from a block already in memory through one position that every call shares. Both
 * reads clamp the size to the bytes left and advance that position. Read copies the bytes out,
 * while ReadRef lends a pointer into the block.
 */
#include "corva/StreamMemoryBufferCursor.h"

#include "corva/FileInterface.h"
#include "corva/StreamMemoryBuffer.h"

#include <cstring>

namespace corva {

int StreamMemoryBufferCursor::Read(unsigned char* buffer, int size) {
    if (!buffer || !m_stream || !m_stream->GetData() || size <= 0)
        return 0;
    const int left = m_stream->Size() - m_position;
    const int bytes = size < left ? size : left;
    if (bytes <= 0)
        return 0;
    std::memcpy(buffer, m_stream->GetData() + m_position, static_cast<std::size_t>(bytes));
    m_position += bytes;
    return bytes;
}

int StreamMemoryBufferCursor::ReadRef(unsigned char*& data, int size) {
    if (!m_stream || !m_stream->GetData() || size < 1)
        return 0;
    const int left = m_stream->Size() - m_position;
    const int bytes = size < left ? size : left;
    if (bytes <= 0)
        return 0;
    // The pointer is good only while the stream keeps its block, and writing through it changes
    // the stream's data.
    data = const_cast<unsigned char*>(m_stream->GetData()) + m_position;
    m_position += bytes;
    return bytes;
}

int StreamMemoryBufferCursor::Seek(int offset, int origin) {
    if (!m_stream)
        return -1;
    long long target = m_position;
    switch (origin) {
    case CFSO_START: target = offset; break;
    case CFSO_CURRENT: target = static_cast<long long>(m_position) + offset; break;
    case CFSO_END: target = static_cast<long long>(m_stream->Size()) + offset; break;
    default: break;
    }
    // The end itself is a valid target: with 100 bytes, 100 is accepted and reads then return 0,
    // while 101 fails and leaves the position alone.
    if (target < 0 || target > m_stream->Size())
        return -1;
    m_position = static_cast<int>(target);
    return 0;
}

bool StreamMemoryBufferCursor::EndOfStream() { return !m_stream || m_position >= m_stream->Size(); }

} // namespace corva
