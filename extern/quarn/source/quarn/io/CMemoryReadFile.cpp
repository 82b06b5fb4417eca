/*
 * Serves reads from a memory block through the file interface, copying from m_data at m_position.
 * Seeking keeps the position between 0 and m_size and reading advances it by no more than what is
 * left, and read relies on that range for its bounds. The asynchronous forms finish the read and
 * run the callback before they return. Clones share the block but move their own position.
 */
#include "CMemoryReadFile.h"

#include <cstring>
#include <new>

namespace quarn {
namespace io {

namespace {
struct SReleaseBlock {
    void operator()(const u8* block) const { ::operator delete(const_cast<u8*>(block)); }
};
} // namespace

CMemoryReadFile::CMemoryReadFile(const void* memory, long size, const char* fileName, bool deleteWhenDropped)
    : m_data(static_cast<const u8*>(memory)), m_size(memory && size > 0 ? size : 0), m_position(0),
      m_name(fileName ? fileName : "") {
    // Ownership is taken of a non-null block even when its size is zero or negative, so such a
    // block is still released.
    if (deleteWhenDropped && memory)
        m_owner.reset(m_data, SReleaseBlock());
}

CMemoryReadFile::CMemoryReadFile(const boost::shared_ptr<const u8>& block, long size, const char* fileName)
    : m_data(block.get()), m_owner(block), m_size(block && size > 0 ? size : 0), m_position(0),
      m_name(fileName ? fileName : "") {}

CMemoryReadFile::CMemoryReadFile(const CMemoryReadFile& other, long position)
    : IReadFile(), m_data(other.m_data), m_owner(other.m_owner), m_size(other.m_size), m_position(position),
      m_name(other.m_name) {}

int CMemoryReadFile::read(void* buffer, unsigned int count) {
    // With size 10 and position 8, a count of 5 copies 2 bytes; the next call finds 0 left and
    // returns 0.
    long amount = m_size - m_position;
    if (static_cast<unsigned long>(amount) > count)
        amount = count;
    if (amount <= 0 || !buffer)
        return 0;
    std::memcpy(buffer, m_data + m_position, static_cast<size_t>(amount));
    m_position += amount;
    return static_cast<int>(amount);
}

bool CMemoryReadFile::readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) {
    const int got = read(buffer, count);
    if (callback)
        callback(got, got == 0 ? 1 : 0, this, userData);
    return true;
}

bool CMemoryReadFile::readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback,
                                void* userData) {
    seek(offset, false);
    return readAsync(buffer, count, callback, userData);
}

bool CMemoryReadFile::seek(long offset, bool relative) {
    const long target = relative ? m_position + offset : offset;
    // The end itself is a valid target: with size 10, seeking to 10 works and the next read gives
    // 0, while 11 fails and leaves the position alone.
    if (target < 0 || target > m_size)
        return false;
    m_position = target;
    return true;
}

IReadFile* CMemoryReadFile::clone(bool keepPosition) {
    return new CMemoryReadFile(*this, keepPosition ? m_position : 0);
}

const void* CMemoryReadFile::getBuffer(long* position) const {
    if (position)
        *position = m_position;
    return m_data;
}

IReadFile* createMemoryReadFile(const void* memory, long size, const char* fileName, bool deleteWhenDropped) {
    return new CMemoryReadFile(memory, size, fileName, deleteWhenDropped);
}

} // namespace io
} // namespace quarn
