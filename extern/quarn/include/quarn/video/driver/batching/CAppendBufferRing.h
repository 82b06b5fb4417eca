#pragma once

#include "quarn/core/quarnTypes.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {

class CAppendMeshBuffer;
class IVideoDriver;

// The append buffers batches are baked into, used in turn: a flushed buffer
// has just been handed to the graphics API, which may still read it, so the
// next batch goes into the next buffer and the flushed one is written again
// only when the ring comes round. Empty until create.
class CAppendBufferRing {
public:
    CAppendBufferRing();
    ~CAppendBufferRing();
    CAppendBufferRing(const CAppendBufferRing&) = delete;
    CAppendBufferRing& operator=(const CAppendBufferRing&) = delete;

    // Replaces the ring with count client-memory buffers of these capacities
    // (count 0 leaves it empty); the first is current and not laid out yet.
    void create(u32 count, u32 vertexBytes, u32 indexBytes, IVideoDriver* driver);
    void clear();

    // Null while the ring is empty.
    CAppendMeshBuffer* current() const { return m_current; }
    u32 index() const { return m_index; }
    u32 size() const { return (u32)m_buffers.size(); }
    // Moves on to the next buffer. True when its layout differs from the one
    // left, so that it must be laid out for the batch material before use.
    bool advance();

private:
    std::vector<boost::intrusive_ptr<CAppendMeshBuffer> > m_buffers;
    u32 m_index;
    CAppendMeshBuffer* m_current;
};

} // namespace video
} // namespace quarn
