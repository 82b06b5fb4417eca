// Process buffers: vertex memory the driver hands to code that writes
// vertices itself (skinning, particles). Scratch buffers (type 0) come from
// the process-buffer heap for one draw and go back in reverse order; a mesh
// buffer's binding (type 1) keeps its memory across frames while the range
// and mask stay the same.
//
// A buffer holds vertices first .. last - 1 only; its streams are read at
// offsets moved back by first vertices (below zero, see
// SVertexStream::getAddressOffset), so vertex first lands at its start.

#include "quarn/video/driver/CDriverBinding.h"

#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>

namespace quarn {
namespace video {

namespace detail {

// Packs the attributes named in mask one behind the other, in stream order, stores each one's
// offset in its stream and returns the size of one vertex. Three 4-byte components followed by two
// give offsets 0 and 12 and a stride of 20. Attributes without a stream take no room.
u16 getStrides(u32 mask, CVertexStreams& streams) {
    u32 total = 0;
    u32 left = mask;
    for (SVertexStream* s = streams.begin(); s != streams.end() && left; ++s) {
        const u32 bit = getVertexAttributeBit(s->getAttribute());
        // Clearing the bit below lets the loop stop as soon as the last requested attribute is
        // placed.
        if (!(left & bit))
            continue;
        left &= ~bit;
        s->setOffset(total);
        const u16 type = s->getValueType();
        // The check keeps an out-of-range type from indexing past the size table; such a stream
        // gets an offset but adds no bytes.
        if (type < EVAVT_COUNT)
            total += s->getComponentCount() * SVertexAttributeTypeInspection::ValueTypeSize[type];
    }
    return (u16)total;
}

// Expects the offsets that getStrides has just stored and shifts them by offsetDelta. With first
// 10 and stride 20 the delta is -200, so an attribute at 12 gets -188, kept as a wrapped u32;
// vertex 10 then reads at -188 + 200 = 12.
void assignBuffer(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, s32 offsetDelta, u32 mask,
                  CVertexStreams& streams) {
    for (SVertexStream* s = streams.begin(); s != streams.end(); ++s)
        if (mask & getVertexAttributeBit(s->getAttribute()))
            s->set(buffer, (u32)((s32)s->getOffset() + offsetDelta), s->getValueType(), s->getComponentCount(),
                   stride);
    streams.updateStates(false);
}

// Detaches the masked streams and takes back the shift of assignBuffer: -188 + 10 * 20 gives 12
// again, so first must be the value used when the buffer was assigned. The result is the buffer of
// the first matching stream, which stands for all of them, or null when none matches.
boost::intrusive_ptr<IBuffer> clearBuffer(u32 first, u32 mask, CVertexStreams& streams) {
    boost::intrusive_ptr<IBuffer> buffer;
    bool found = false;
    for (SVertexStream* s = streams.begin(); s != streams.end(); ++s) {
        if (!(mask & getVertexAttributeBit(s->getAttribute())))
            continue;
        // A separate flag, because the first matching stream may itself hold no buffer.
        if (!found) {
            buffer = s->getBuffer();
            found = true;
        }
        s->set(boost::intrusive_ptr<IBuffer>(), s->getOffset() + first * s->getStride(), s->getValueType(),
               s->getComponentCount(), 0);
    }
    streams.updateStates(false);
    return buffer;
}

} // namespace detail

// Passing no streams selects the last branch of releaseProcessBuffer, which empties the buffer
// before the reference to it is dropped.
CDriverBinding::~CDriverBinding() {
    if (m_buffer && m_driver)
        m_driver->releaseProcessBuffer(EPBT_BINDING, 0, 0, 0, this);
    m_buffer = 0;
}

// A buffer already held is refilled for a new range; otherwise an empty one without memory is
// created.
boost::intrusive_ptr<IBuffer> CDriverBinding::getNewAllocator() {
    if (m_buffer)
        return m_buffer;
    return m_driver->createBuffer(EBT_VERTEX, (E_BUFFER_USAGE)IBuffer::USAGE_CLIENT_MEMORY, 0, 0, false);
}

// An unchanged range and mask reuse the memory with its contents. Any other request gets new
// memory, or with allocate false only a report of whether data for another range is there. For
// vertices 10 to 14 (exclusive) at stride 20 that is 80 bytes and a shift of -200.
E_DRIVER_ALLOCATION_RESULT CDriverBinding::getProcessBuffer(u32 first, u32 last, u32 mask, CVertexStreams& streams,
                                                            bool allocate) {
    const bool same = first == m_first && last == m_last && mask == m_mask;
    if (holdsData() && same) {
        // The streams passed in may have been cleared or be different ones, so layout and buffer
        // are written again although the memory stays.
        if (first != last && mask != 0) {
            m_vertexSize = detail::getStrides(mask, streams);
            detail::assignBuffer(m_buffer, m_vertexSize, -(s32)(first * m_vertexSize), mask, streams);
        }
        return EDAR_ALLOCATED;
    }
    if (!allocate)
        return holdsData() ? EDAR_OTHER_RANGE : EDAR_NO_DATA;
    boost::intrusive_ptr<IBuffer> buffer = getNewAllocator();
    if (first < last && mask != 0 && buffer) {
        // Must run before the size is computed and before assignBuffer, which reads the offsets
        // stored here.
        m_vertexSize = detail::getStrides(mask, streams);
        const u32 size = (last - first) * m_vertexSize;
        // The memory starts zeroed, and the buffer takes ownership of it.
        buffer->reset(size, new u8[size](), true);
        detail::assignBuffer(buffer, m_vertexSize, -(s32)(first * m_vertexSize), mask, streams);
        m_buffer = buffer;
    } else {
        m_buffer = 0;
        m_vertexSize = 0;
    }
    // An empty request is recorded too; the reuse test also asks holdsData, so the range alone
    // never counts as a match.
    m_first = first;
    m_last = last;
    m_mask = mask;
    return holdsData() ? EDAR_ALLOCATED : EDAR_NO_DATA;
}

// The driver's side.

CDriverBinding* IVideoDriver::createBinding() { return new CDriverBinding(this); }

CDriverBinding* IVideoDriver::ensureBinding(CDriverBinding** slot) {
    QUARN_ASSERT(slot);
    if (!*slot)
        *slot = createBinding();
    return *slot;
}

namespace {

// Redirects one stream into the batch's stream of the same attribute.
void redirect(CVertexStreams& streams, const CVertexStreams& batch, u32 attribute, u32 offset) {
    SVertexStream* to = streams.getStream(attribute);
    const SVertexStream* from = batch.getStream(attribute);
    if (to == streams.end() || from == batch.end())
        return;
    to->set(from->getBuffer(), from->getOffset() + offset, from->getValueType(), from->getComponentCount(),
            from->getStride());
}

// Lets the streams read the batch's own vertices, so the binding gives up its buffer and range.
// With the segment at vertex 100, first 40 and stride 24 the offset is 60 * 24 = 1440; vertex 40
// then lands on batch vertex 100.
E_DRIVER_ALLOCATION_RESULT pointIntoStaticBatch(CDriverBinding& binding, u32 first, u32 mask,
                                                CVertexStreams& streams) {
    binding.setBuffer(boost::intrusive_ptr<IBuffer>());
    binding.clearRange();
    const CVertexStreams* batch = binding.getStaticBatch()->getSegmentVertexStreams(binding.getStaticBatchSegment());
    const u32 segmentFirst = binding.getStaticBatch()->getSegmentFirstVertex(binding.getStaticBatchSegment());
    // A segment starting before first would make the unsigned subtraction below wrap.
    if (!batch || batch->begin() == batch->end() || segmentFirst < first) {
        os::Printer::log("Static batch segment does not hold the mesh buffer's vertices", ELL_ERROR);
        return EDAR_NO_DATA;
    }
    // The first stream's stride is applied to every attribute, so the batch's streams must share
    // one stride.
    const u32 offset = batch->begin()->getStride() * (segmentFirst - first);
    if (mask == getVertexAttributeBit(EVA_POSITION)) {
        redirect(streams, *batch, EVA_POSITION, offset);
    } else if (mask == (getVertexAttributeBit(EVA_POSITION) | getVertexAttributeBit(EVA_NORMAL))) {
        redirect(streams, *batch, EVA_NORMAL, offset);
        redirect(streams, *batch, EVA_POSITION, offset);
    } else {
        streams.setStreams(*batch, mask, (s32)offset, true);
        return EDAR_STATIC_BATCH;
    }
    streams.updateStates(true);
    return EDAR_STATIC_BATCH;
}

} // namespace

E_DRIVER_ALLOCATION_RESULT IVideoDriver::getProcessBuffer(E_PROCESS_BUFFER_TYPE type, u32 first, u32 last, u32 mask,
                                                          CVertexStreams& streams, CDriverBinding** bindingSlot,
                                                          bool allocate) {
    if (type == EPBT_BINDING) {
        if (!bindingSlot)
            return EDAR_NO_DATA;
        CDriverBinding* binding = ensureBinding(bindingSlot);
        if (binding->getStaticBatch())
            return pointIntoStaticBatch(*binding, first, mask, streams);
        return binding->getProcessBuffer(first, last, mask, streams, allocate);
    }
    if (type != EPBT_SCRATCH)
        return EDAR_ALLOCATED;
    const CDriverBinding* binding = bindingSlot ? *bindingSlot : 0;
    // No scratch memory is handed out when the binding already supplies the vertices.
    if (binding && (binding->holdsData() || binding->getStaticBatch()))
        return EDAR_NO_DATA;
    if (first >= last || mask == 0)
        return EDAR_EMPTY_REQUEST;
    if (m_processBufferPool.empty())
        m_processBufferPool.push_back(
            createBuffer(EBT_VERTEX, (E_BUFFER_USAGE)IBuffer::USAGE_CLIENT_MEMORY, 0, 0, false));
    const u16 vertexSize = detail::getStrides(mask, streams);
    const u32 size = (last - first) * vertexSize;
    // Declared outside the block so that the permission to exceed the heap ends right after the
    // allocation.
    void* data = 0;
    {
        // Large requests fall back to the general heap rather than failing.
        const core::SScopedEnableProcessBufferHeapExcess excess(true);
        data = core::allocProcessBuffer((s32)size);
    }
    if (!data) {
        os::Printer::logf(ELL_ERROR, "No process buffer of %u bytes", size);
        return EDAR_EMPTY_REQUEST;
    }
    // Taken from the pool only once the memory is there, so a failed allocation has nothing to put
    // back.
    boost::intrusive_ptr<IBuffer> buffer = m_processBufferPool.back();
    m_processBufferPool.pop_back();
    // The buffer does not own this memory; it returns to the heap through
    // core::releaseProcessBuffer.
    buffer->reset(size, data, false);
    detail::assignBuffer(buffer, vertexSize, -(s32)(first * vertexSize), mask, streams);
    m_processBlocks.push_back(data);
    return EDAR_ALLOCATED;
}

// For scratch buffers, first and mask must repeat the values of the request, since clearBuffer
// uses them to find the streams and restore their offsets.
void IVideoDriver::releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type, CVertexStreams* streams, u32 first, u32 mask,
                                        CDriverBinding* binding) {
    if (type == EPBT_SCRATCH) {
        if (!streams || mask == 0)
            return;
        const boost::intrusive_ptr<IBuffer> buffer = detail::clearBuffer(first, mask, *streams);
        if (!buffer)
            return;
        void* data = buffer->getData();
        std::vector<void*>::iterator found = std::find(m_processBlocks.begin(), m_processBlocks.end(), data);
        if (found == m_processBlocks.end()) {
            os::Printer::log("Released process buffer was not handed out by the driver", ELL_ERROR);
            return;
        }
        // The wrong order is only reported; the block is still released.
        if (found + 1 != m_processBlocks.end())
            os::Printer::log("Process buffers released out of order", ELL_ERROR);
        m_processBlocks.erase(found);
        // Emptied before the memory goes back, so the pooled buffer keeps no pointer to it.
        buffer->reset(0, 0, false);
        core::releaseProcessBuffer(data);
        m_processBufferPool.push_back(buffer);
        return;
    }
    if (type != EPBT_BINDING)
        return;
    if (streams) {
        if (mask == 0)
            return;
        const boost::intrusive_ptr<IBuffer> buffer = detail::clearBuffer(first, mask, *streams);
        if (buffer)
            buffer->reset(0, 0, false);
        return;
    }
    if (binding && binding->getBuffer())
        binding->getBuffer()->reset(0, 0, false);
}

} // namespace video
} // namespace quarn
