#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/driver/EProcessBufferType.h"
#include "quarn/video/buffer/IBuffer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class CVertexStreams;
class IVideoDriver;

// What a binding reads of the static batch that compiled its mesh buffer.
class IStaticBatchData {
public:
    virtual ~IStaticBatchData() {}
    // The batch's streams holding the segment's vertices, or null.
    virtual const CVertexStreams* getSegmentVertexStreams(u32 segment) const = 0;
    // Where the segment's first vertex lies in those streams.
    virtual u32 getSegmentFirstVertex(u32 segment) const = 0;
};

// A mesh buffer's driver-side vertex memory: a buffer filled for one vertex
// range and attribute mask, reused while both stay the same. Owned by the
// mesh buffer's binding slot (not counted) and created by the driver's
// createBinding. Main thread only.
class CDriverBinding {
public:
    explicit CDriverBinding(IVideoDriver* driver) : m_driver(driver) {}
    // Gives a held buffer back through the driver first.
    virtual ~CDriverBinding();
    CDriverBinding(const CDriverBinding&) = delete;
    CDriverBinding& operator=(const CDriverBinding&) = delete;

    // Points the streams of mask at the binding's memory for vertices
    // first .. last - 1: reused when range and mask are the ones it was
    // filled for, else (with allocate) made anew. See IVideoDriver's
    // getProcessBuffer for the answers.
    E_DRIVER_ALLOCATION_RESULT getProcessBuffer(u32 first, u32 last, u32 mask, CVertexStreams& streams,
                                                bool allocate);

    bool holdsData() const { return m_buffer && m_buffer->getData(); }
    const boost::intrusive_ptr<IBuffer>& getBuffer() const { return m_buffer; }
    void setBuffer(const boost::intrusive_ptr<IBuffer>& buffer) { m_buffer = buffer; }
    u32 getFirstVertex() const { return m_first; }
    u32 getLastVertex() const { return m_last; }
    u32 getAttributeMask() const { return m_mask; }
    u16 getVertexSize() const { return m_vertexSize; }
    // Forgets range, mask and vertex size.
    void clearRange() { m_first = m_last = m_mask = m_vertexSize = 0; }
    // Set by the static compile for the mesh buffers it batched (not owned).
    const IStaticBatchData* getStaticBatch() const { return m_staticBatch; }
    u32 getStaticBatchSegment() const { return m_segment; }
    void setStaticBatch(const IStaticBatchData* batch, u32 segment) {
        m_staticBatch = batch;
        m_segment = segment;
    }
    IVideoDriver* getDriver() const { return m_driver; }

private:
    // The buffer to fill: the binding's own or a new one of the driver.
    boost::intrusive_ptr<IBuffer> getNewAllocator();

    boost::intrusive_ptr<IBuffer> m_buffer;
    u32 m_first = 0;
    u32 m_last = 0;
    u32 m_mask = 0;
    u16 m_vertexSize = 0;
    const IStaticBatchData* m_staticBatch = 0;
    u32 m_segment = 0;
    IVideoDriver* m_driver;
};

namespace detail {

// The interleaved layout of the attributes of mask: each such stream's
// offset becomes the running total of the element sizes before it; answers
// the vertex size.
u16 getStrides(u32 mask, CVertexStreams& streams);
// The streams of mask read buffer with stride, their offsets moved by
// offsetDelta.
void assignBuffer(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, s32 offsetDelta, u32 mask,
                  CVertexStreams& streams);
// Detaches the streams of mask (buffer null, stride 0; offsets moved
// forward by first vertices again) and answers the buffer of the first of
// them.
boost::intrusive_ptr<IBuffer> clearBuffer(u32 first, u32 mask, CVertexStreams& streams);

} // namespace detail

} // namespace video
} // namespace quarn
