/*
 * Offers a block of memory as a stream, either copied, adopted or merely borrowed; a borrowed
 * block must stay valid as long as anything reads from the stream.
 */
#include "corva/StreamMemoryBuffer.h"

#include "corva/CorvaMemory.h"
#include "corva/StreamMemoryBufferCursor.h"

#include <cstring>

namespace corva {

StreamMemoryBuffer::StreamMemoryBuffer(const StreamMemoryBufferParams* params) {
    if (!params || !params->data)
        return;
    if (params->size <= 0) {
        // Nothing to play, but an adopted block is still ours to free.
        if (params->adopt)
            CorvaFree(params->data);
        return;
    }
    m_size = params->size;
    // Adopting wins over copying: with both set, the block itself is taken over. It is later
    // released with CorvaFree, so it must come from the matching allocator.
    m_ownsData = params->copy || params->adopt;
    if (params->copy && !params->adopt) {
        m_data = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(m_size)));
        if (!m_data) {
            // Leaves an empty stream without data, for which CreateNewCursor returns null.
            m_size = 0;
            m_ownsData = false;
            return;
        }
        std::memcpy(m_data, params->data, static_cast<std::size_t>(m_size));
        return;
    }
    m_data = static_cast<unsigned char*>(params->data);
}

StreamMemoryBuffer::~StreamMemoryBuffer() {
    if (m_data && m_ownsData)
        CorvaFree(m_data);
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor() {
    if (!m_data)
        return nullptr;
    return CorvaNew<StreamMemoryBufferCursor>(this);
}

StreamInterface* StreamMemoryBufferFactory(void* params) {
    return CorvaNew<StreamMemoryBuffer>(static_cast<const StreamMemoryBufferParams*>(params));
}

} // namespace corva
