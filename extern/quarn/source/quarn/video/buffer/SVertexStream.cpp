/*
 * Describes where one vertex attribute lies inside a shared buffer and copies runs of elements
 * from one such description to another. The constructors and set end by noting an edit, and reset
 * goes through set, so changes made this way are noted. copyStream first asks coversVertices
 * whether both ranges fit, and only then maps the buffers and moves the bytes. No conversion takes
 * place: the destination's element size is used for both sides, so the two streams must agree in
 * value type and component count.
 */
#include "quarn/video/buffer/SVertexStream.h"

#include "quarn/core/Printer.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/buffer/SVertexAttributeDefault.h"

#include <cstring>

namespace quarn {
namespace video {

namespace detail {

// Rows stand in the order of the attribute names beside them, so a new attribute needs its row at
// the matching position.
const SVertexAttributeDefault VertexAttributeDefaults[EVA_COUNT] = {
    {EVAVT_FLOAT, 3}, // EVA_POSITION
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD0
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD1
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD2
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD3
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD4
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD5
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD6
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD7
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD8
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD9
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD10
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD11
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD12
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD13
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD14
    {EVAVT_FLOAT, 2}, // EVA_TEXCOORD15
    {EVAVT_FLOAT, 3}, // EVA_NORMAL
    {EVAVT_UBYTE, 4}, // EVA_COLOR0
    {EVAVT_UBYTE, 4}, // EVA_COLOR1
    {EVAVT_FLOAT, 3}, // EVA_TANGENT0
    {EVAVT_FLOAT, 3}, // EVA_TANGENT1
    {EVAVT_FLOAT, 3}, // EVA_TANGENT2
    {EVAVT_FLOAT, 3}, // EVA_TANGENT3
    {EVAVT_FLOAT, 3}, // EVA_BINORMAL0
    {EVAVT_FLOAT, 3}, // EVA_BINORMAL1
    {EVAVT_FLOAT, 3}, // EVA_BINORMAL2
    {EVAVT_FLOAT, 3}, // EVA_BINORMAL3
    {EVAVT_FLOAT, 4}, // EVA_SKIN_WEIGHTS
    {EVAVT_UBYTE, 4}, // EVA_SKIN_INDICES
};
static_assert(sizeof(VertexAttributeDefaults) / sizeof(VertexAttributeDefaults[0]) == EVA_COUNT,
              "one default layout per attribute");

} // namespace detail

std::atomic<u64> SVertexStream::s_editCount(0);

// A new stream may take the place of one freed at the same address, so
// making one counts as an edit too.
SVertexStream::SVertexStream(u16 attribute)
    : m_offset(0), m_attribute(attribute), m_valueType(UNUSED_VALUE_TYPE), m_componentCount(0), m_stride(0) {
    noteEdit();
}

// Holds a counted reference, so the buffer lives at least as long as the stream. The layout is not
// checked against the buffer here; coversVertices does that when asked.
SVertexStream::SVertexStream(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u16 attribute,
                             E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, u16 componentCount, u16 stride)
    : m_buffer(buffer), m_offset(offset), m_attribute(attribute), m_valueType(static_cast<u16>(valueType)),
      m_componentCount(componentCount), m_stride(stride) {
    noteEdit();
}

// Written out so that copying a stream counts as an edit as well. Both streams then refer to the
// same buffer; no vertex data is duplicated.
SVertexStream::SVertexStream(const SVertexStream& other)
    : m_buffer(other.m_buffer), m_offset(other.m_offset), m_attribute(other.m_attribute),
      m_valueType(other.m_valueType), m_componentCount(other.m_componentCount), m_stride(other.m_stride) {
    noteEdit();
}

// Replaces buffer and layout together but leaves the attribute as it was.
void SVertexStream::set(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u16 valueType, u16 componentCount,
                        u16 stride) {
    m_buffer = buffer;
    m_offset = offset;
    m_valueType = valueType;
    m_componentCount = componentCount;
    m_stride = stride;
    noteEdit();
}

// The stream keeps its attribute but has no buffer, so coversVertices and copyStream then return
// false.
void SVertexStream::reset() { set(0, 0, UNUSED_VALUE_TYPE, 0, 0); }

// Bytes in one element itself, without the padding that the stride may add: three floats give 3 *
// 4 = 12. The range test keeps a value type outside the enum from indexing past the size table.
u32 SVertexStream::getElementSize() const {
    if (m_valueType >= EVAVT_COUNT)
        return 0;
    return m_componentCount * detail::SVertexAttributeTypeInspection::ValueTypeSize[m_valueType];
}

// The last vertex needs only its element size, not a full stride. With address offset 12, stride
// 32, 12-byte elements, first 0 and count 10, the end is 12 + 9 * 32 + 12 = 312, so a 312-byte
// buffer is enough. An empty range fits wherever it starts, provided there is a buffer.
bool SVertexStream::coversVertices(u32 first, u32 count) const {
    if (!m_buffer)
        return false;
    if (count == 0)
        return true;
    // Computed in 64 bits, since a large index times the stride could wrap in 32 bits and pass the
    // test below.
    const s64 start = static_cast<s64>(getAddressOffset()) + static_cast<s64>(first) * m_stride;
    const s64 end = start + (static_cast<s64>(count) - 1) * m_stride + getElementSize();
    return start >= 0 && end <= static_cast<s64>(m_buffer->getSize());
}

namespace {

// Uses memmove because, within one buffer, an element may overlap its own destination. Elements
// are taken in ascending order, so moving a run to lower indices with equal strides reads each
// element before it is overwritten.
void copyElements(const u8* source, u32 sourceStride, u8* destination, u32 destinationStride, u32 count,
                  u32 elementSize) {
    for (u32 v = 0; v < count; ++v)
        std::memmove(destination + static_cast<std::size_t>(v) * destinationStride,
                     source + static_cast<std::size_t>(v) * sourceStride, elementSize);
}

} // namespace

// The range excludes last: first 10, last 14 and destinationIndex 2 copy elements 10 to 13 onto 2
// to 5. A reversed range counts as empty and succeeds, but a missing buffer or an unusable layout
// fails even then.
bool SVertexStream::copyStream(const SVertexStream& source, u32 first, u32 last, u32 destinationIndex) {
    const u32 count = last > first ? last - first : 0;
    const u32 elementSize = getElementSize();
    if (!m_buffer || !source.m_buffer || elementSize == 0)
        return false;
    if (count == 0)
        return true;
    // Checked before anything is mapped, so a refused copy neither changes the destination nor
    // marks it dirty.
    if (!source.coversVertices(first, count) || !coversVertices(destinationIndex, count)) {
        os::Printer::logf(ELL_ERROR, "Vertex stream copy of %u vertices runs past the end of a buffer", count);
        return false;
    }
    if (source.m_buffer == m_buffer) {
        // One buffer: bring a stale client copy up to date first, then copy
        // through an outer mapping so that the write marks the buffer dirty
        // (a nested mapping would not). The copy reads that mapping too, so
        // it must not be write-only.
        { SMapBufferRead<u8> refresh(source.m_buffer, EBRMA_CURRENT); }
        // The braces above end the refresh mapping before this one opens; were it still open, this
        // one would be nested.
        SMapBufferWrite<u8> both(m_buffer, EBMA_CLIENT_READ_WRITE);
        if (!both)
            return false;
        copyElements(both.get() + source.getAddressOffset() + static_cast<std::size_t>(first) * source.m_stride,
                     source.m_stride,
                     both.get() + getAddressOffset() + static_cast<std::size_t>(destinationIndex) * m_stride, m_stride,
                     count,
                     elementSize);
        return true;
    }
    // With two buffers the read mapping itself refreshes a stale source copy. The write stays on
    // the destination's client copy if it has one, and marks it dirty.
    SMapBufferRead<u8> from(source.m_buffer, EBRMA_CURRENT);
    SMapBufferWrite<u8> to(m_buffer, EBMA_CLIENT_WRITE);
    if (!from || !to)
        return false;
    copyElements(from.get() + source.getAddressOffset() + static_cast<std::size_t>(first) * source.m_stride,
                 source.m_stride, to.get() + getAddressOffset() + static_cast<std::size_t>(destinationIndex) * m_stride,
                 m_stride, count,
                 elementSize);
    return true;
}

} // namespace video
} // namespace quarn
