/*
 * Holds one vertex and one index buffer that draws are appended to, with counters for the part in
 * use and a vertex layout that can be replaced. A layout is made by reset, then one
 * configureStream per attribute, then adjustStride, since the streams have stride 0 until that
 * last call. Writing needs map, and unmap must come before the buffers are drawn or read. Emptying
 * the buffer only sets the counters back; bytes and layout stay.
 */
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"

#include "quarn/core/Printer.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

bool hasStorage(const IBuffer& buffer) {
    return buffer.getData() != 0 || buffer.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT);
}

SVertexStream* slotStream(CVertexStreams& streams, u8 slot) { return streams.getStream(slot); }

// A set with an unused stream for every known attribute of the mask.
boost::intrusive_ptr<CVertexStreams> emptyStreams(u32 vertexCount, u32 mask) {
    // The ring passes a mask with all bits set, so bits beyond the known attributes are cut off
    // before they are counted as streams.
    mask &= (1u << EVA_COUNT) - 1;
    u8 count = 0;
    // Each turn clears the lowest set bit: 1011 becomes 1010, 1000, 0, which counts three streams.
    for (u32 bits = mask; bits; bits &= bits - 1)
        ++count;
    return CVertexStreams::allocate(vertexCount, mask, 0, count, 0, 0);
}

} // namespace

CAppendMeshBuffer::CAppendMeshBuffer(u32 vertexBytes, u32 indexBytes, IVideoDriver* driver, E_BUFFER_USAGE usage,
                                     u32 attributeMask)
    : m_streams(emptyStreams(0, attributeMask)),
      m_primitives(0, 0, 0, 0, 0, EIT_16BIT, EPT_TRIANGLES), m_vertexCapacity(vertexBytes), m_usedVertexBytes(0),
      m_indexCapacity(indexBytes), m_usedIndexBytes(0), m_vertexStride(1), m_indexSize(2), m_usedVertices(0),
      m_usedTriangles(0), m_mappedVertices(0), m_mappedIndices(0), m_gaveClientMemory(false) {
    if (driver) {
        m_vertexBuffer = driver->createBuffer(EBT_VERTEX, usage, vertexBytes, 0, true);
        m_indexBuffer = driver->createBuffer(EBT_INDEX, usage, indexBytes, 0, true);
    }
    // Without both buffers the capacities become 0 and map gives false, so the object can still be
    // used but takes no data.
    if (!m_vertexBuffer || !m_indexBuffer) {
        os::Printer::log("Append mesh buffer has no driver buffers", ELL_ERROR);
        m_vertexCapacity = m_indexCapacity = 0;
        return;
    }
    giveStorage(*m_vertexBuffer);
    giveStorage(*m_indexBuffer);
    m_primitives.setIndexBuffer(m_indexBuffer);
}

// A driver that keeps no storage of its own for the buffer gets client memory
// of the full capacity, zeroed so that bytes no baker writes are defined.
void CAppendMeshBuffer::giveStorage(IBuffer& buffer) {
    const bool bindable = buffer.getUsage() != IBuffer::USAGE_CLIENT_MEMORY;
    if (hasStorage(buffer) && !buffer.hasFlag(IBuffer::EF_DIRTY))
        return;
    if (bindable)
        buffer.bindImpl(false);
    // Binding may have given the buffer a driver object, so storage is looked for a second time
    // before client memory is allocated.
    if (hasStorage(buffer) || buffer.getSize() == 0)
        return;
    const u32 size = buffer.getSize();
    u8* data = new u8[size];
    std::memset(data, 0, size);
    buffer.reset(size, data, true);
    if (bindable)
        buffer.bindImpl(false);
    m_gaveClientMemory = true;
}

CAppendMeshBuffer::~CAppendMeshBuffer() {
    unmap();
    m_configuredStreams.clear();
    m_indexBuffer = 0;
    m_vertexBuffer = 0;
}

void CAppendMeshBuffer::clear() {
    m_usedVertexBytes = 0;
    m_usedIndexBytes = 0;
    m_usedVertices = 0;
    m_usedTriangles = 0;
}

// Takes the layout away as well as the contents. The stride goes back to 1 and not 0 because used
// bytes are divided by it.
void CAppendMeshBuffer::reset() {
    unmap();
    clear();
    for (u8 slot : m_configuredStreams) {
        SVertexStream* stream = slotStream(*m_streams, slot);
        if (stream != m_streams->end())
            stream->reset();
        m_streams->updateStates(false);
    }
    // Keeps its capacity: a buffer is laid out again at every change of
    // batch shader, many times a frame.
    m_configuredStreams.clear();
    m_vertexStride = 1;
}

void CAppendMeshBuffer::configureStream(u8 slot, s32 offset, E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType,
                                        u16 componentCount) {
    SVertexStream* stream = slotStream(*m_streams, slot);
    if (stream == m_streams->end()) {
        os::Printer::logf(ELL_ERROR, "Append mesh buffer has no stream for attribute %u", (unsigned)slot);
        return;
    }
    stream->set(m_vertexBuffer, (u32)offset, (u16)valueType, componentCount, 0);
    m_streams->updateStates(false);
    m_configuredStreams.push_back(slot);
}

// Comes after the configureStream calls, as it reaches only the slots already listed. The used
// vertex count is worked out again from the bytes: 640 used bytes at stride 32 are 20 vertices.
void CAppendMeshBuffer::adjustStride(u16 stride) {
    for (u8 slot : m_configuredStreams) {
        SVertexStream* stream = slotStream(*m_streams, slot);
        if (stream != m_streams->end())
            stream->setStride(stride);
    }
    m_vertexStride = stride ? stride : 1;
    m_usedVertices = m_usedVertexBytes / m_vertexStride;
}

// Describes the same layout over another buffer, for a caller that has copied the used bytes
// there. Offsets and stride are taken over unchanged, so the copy must start at the first vertex.
boost::intrusive_ptr<CVertexStreams>
CAppendMeshBuffer::allocateConfiguredVertexStreams(const boost::intrusive_ptr<IBuffer>& buffer) const {
    u32 mask = 0;
    for (u8 slot : m_configuredStreams)
        if (slot < 32)
            mask |= 1u << slot;
    boost::intrusive_ptr<CVertexStreams> out =
        emptyStreams(m_usedVertexBytes / m_vertexStride, mask);
    for (u8 slot : m_configuredStreams) {
        const SVertexStream* from = m_streams->getStream(slot);
        SVertexStream* to = out->getStream(slot);
        if (from != m_streams->end() && to != out->end())
            to->set(buffer, from->getOffset(), from->getValueType(), from->getComponentCount(), from->getStride());
    }
    out->updateStates(false);
    return out;
}

bool CAppendMeshBuffer::map() {
    if (isMapped())
        return true;
    if (!m_vertexBuffer || !m_indexBuffer)
        return false;
    u8* vertices = static_cast<u8*>(m_vertexBuffer->map(EBMA_WRITE));
    u8* indices = vertices ? static_cast<u8*>(m_indexBuffer->map(EBMA_WRITE)) : 0;
    // Either both buffers are mapped or neither: a vertex mapping whose index partner failed is
    // undone, so the two pointers are set and cleared as a pair.
    if (!indices) {
        if (vertices)
            m_vertexBuffer->unmap();
        os::Printer::log("Append mesh buffer could not be mapped", ELL_ERROR);
        return false;
    }
    m_mappedVertices = vertices;
    m_mappedIndices = indices;
    return true;
}

void CAppendMeshBuffer::unmap() {
    if (!isMapped())
        return;
    m_vertexBuffer->unmap();
    m_indexBuffer->unmap();
    m_mappedVertices = 0;
    m_mappedIndices = 0;
}

} // namespace video
} // namespace quarn
