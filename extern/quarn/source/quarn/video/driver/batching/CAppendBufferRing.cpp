/*
 * Owns a number of equally sized append buffers and steps through them in a circle. The current
 * pointer does not own anything, so it is changed together with the index and the vector.
 */
#include "quarn/video/driver/batching/CAppendBufferRing.h"

#include "quarn/video/driver/batching/CAppendMeshBuffer.h"

namespace quarn {
namespace video {

CAppendBufferRing::CAppendBufferRing() : m_index(0), m_current(0) {}

CAppendBufferRing::~CAppendBufferRing() {}

void CAppendBufferRing::create(u32 count, u32 vertexBytes, u32 indexBytes, IVideoDriver* driver) {
    clear();
    // Counted 1 at construction: the ring takes that reference.
    for (u32 i = 0; i < count; ++i)
        m_buffers.push_back(boost::intrusive_ptr<CAppendMeshBuffer>(
            new CAppendMeshBuffer(vertexBytes, indexBytes, driver, (E_BUFFER_USAGE)IBuffer::USAGE_CLIENT_MEMORY,
                                  0xFFFFFFFFu),
            false));
    m_current = m_buffers.empty() ? 0 : m_buffers[0].get();
}

void CAppendBufferRing::clear() {
    m_buffers.clear();
    m_index = 0;
    m_current = 0;
}

bool CAppendBufferRing::advance() {
    if (m_buffers.empty())
        return false;
    // With three buffers the index runs 0, 1, 2, 0. True means the new buffer has another list of
    // configured slots; a ring of one compares a buffer with itself and gives false.
    const CAppendMeshBuffer* left = m_current;
    m_index = (m_index + 1) % (u32)m_buffers.size();
    m_current = m_buffers[m_index].get();
    return m_current->getConfiguredStreams() != left->getConfiguredStreams();
}

} // namespace video
} // namespace quarn
