// A stream set is one block: the 24-byte header, the streams (24 bytes each,
// holding counted buffer pointers, so they sit at pointer alignment right
// after the header) and the transform records after them. Streams are
// constructed in place and destroyed in place before the block is freed.
#include "quarn/video/buffer/CVertexStreams.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/buffer/SVertexAttributeDefault.h"
#include "quarn/video/buffer/computeBoundingBox.h"

#include <new>

namespace quarn {
namespace video {

namespace {

// One bit per attribute number; the shift needs EVA_COUNT to stay below 32.
const u32 AllAttributesMask = (1u << EVA_COUNT) - 1;
const u32 TexCoordMask = 0x1FFFE; // bits 1 to 16

u32 bitCount(u32 mask) { return static_cast<u32>(__builtin_popcount(mask)); }

} // namespace

void intrusive_ptr_add_ref(const CVertexStreams* streams) { ++streams->m_referenceCount; }

// Mirrors allocate: the object was placed into a byte array, so it is destroyed explicitly and the
// memory is returned as bytes. A plain delete of the set would not match the allocation.
void intrusive_ptr_release(const CVertexStreams* streams) {
    if (--streams->m_referenceCount != 0)
        return;
    CVertexStreams* set = const_cast<CVertexStreams*>(streams);
    set->~CVertexStreams();
    delete[] reinterpret_cast<u8*>(set);
}

// There is one transform more than there are texture coordinates, because record 0 belongs to the
// positions. Two streams and one texture coordinate therefore need the header, two streams and two
// transforms.
std::size_t CVertexStreams::getAllocationSize(u8 streamCount, u8 textureCoordTransformCount) {
    return sizeof(CVertexStreams) + streamCount * sizeof(SVertexStream) +
           (static_cast<std::size_t>(textureCoordTransformCount) + 1) * sizeof(STransform);
}

// A null streams pointer gives empty streams made from the mask; otherwise it must point to
// streamCount entries in ascending attribute order. A non-null transforms pointer must supply
// textureCoordTransformCount + 1 records. The set starts with a count of zero, and the returned
// pointer becomes its first holder.
boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u32 vertexCount, u32 attributeMask,
                                                              u8 textureCoordTransformCount, u8 streamCount,
                                                              const SVertexStream* streams,
                                                              const STransform* transforms) {
    QUARN_ASSERT((attributeMask & ~AllAttributesMask) == 0 && "stream set mask names no vertex attribute");
    QUARN_ASSERT(bitCount(attributeMask) == streamCount && "one stream per attribute of the mask");
    static_assert(alignof(SVertexStream) <= alignof(std::max_align_t), "array new aligns the block enough");
    u8* block = new (__FILE__, __LINE__, "quarn") u8[getAllocationSize(streamCount, textureCoordTransformCount)];
    CVertexStreams* set = new (block)
        CVertexStreams(vertexCount, attributeMask, textureCoordTransformCount, streamCount, streams, transforms);
    return boost::intrusive_ptr<CVertexStreams>(set);
}

// Positions are added even if the caller leaves them out, and each texture coordinate in the mask
// gets a transform: bits 1 and 2 give two, besides the one for positions.
boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u32 attributeMask) {
    attributeMask |= 1u << EVA_POSITION;
    return allocate(0, attributeMask, static_cast<u8>(bitCount(attributeMask & TexCoordMask)),
                    static_cast<u8>(bitCount(attributeMask)), 0, 0);
}

// Bits 0, 30 and 31 of the caller's mask are dropped before positions and the first
// textureCoordCount texture coordinates are added. Streams are counted from the finished mask, so
// a coordinate that is also in the caller's mask gets one stream, not two.
boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u8 textureCoordCount, u32 attributeMask) {
    QUARN_ASSERT(textureCoordCount <= 16 && "at most 16 texture coordinates");
    attributeMask &= ~(1u | (1u << 30) | (1u << 31));
    attributeMask |= 1u << EVA_POSITION;
    for (u32 i = 0; i < textureCoordCount; ++i)
        attributeMask |= 1u << (EVA_TEXCOORD0 + i);
    return allocate(0, attributeMask, textureCoordCount, static_cast<u8>(bitCount(attributeMask)), 0, 0);
}

// The end pointer refers into this same block, so a set must never be moved or copied as raw
// bytes; clone builds a new one. Without buffers there is nothing that contradicts either initial
// flag.
CVertexStreams::CVertexStreams(u32 vertexCount, u32 attributeMask, u8 textureCoordTransformCount, u8 streamCount,
                               const SVertexStream* source, const STransform* transforms)
    : m_referenceCount(0), m_attributeMask(attributeMask), m_vertexCount(vertexCount),
      m_textureCoordTransformCount(textureCoordTransformCount), m_streamCount(streamCount),
      m_flags(EF_HOMOGENEOUS | EF_CLIENT_DATA), m_endOfStreams(streams() + streamCount) {
    SVertexStream* stream = streams();
    if (source) {
        for (u32 i = 0; i < streamCount; ++i)
            new (stream + i) SVertexStream(source[i]);
    } else {
        // Going from the lowest bit up leaves the streams sorted by attribute, which getStream
        // relies on to stop early. The mask must have exactly streamCount bits, or the streams
        // would not fill their part of the block exactly.
        for (u32 bit = 0; bit < 32; ++bit)
            if (attributeMask & (1u << bit))
                new (stream++) SVertexStream(static_cast<u16>(bit));
    }
    STransform* transform = getTransforms();
    for (u32 i = 0; i <= textureCoordTransformCount; ++i)
        new (transform + i) STransform(transforms ? transforms[i] : STransform());
}

// Ends the streams' hold on their buffers. The block itself is freed by the releasing function,
// not here.
CVertexStreams::~CVertexStreams() {
    for (SVertexStream* stream = begin(); stream != end(); ++stream)
        stream->~SVertexStream();
}

// The copy gets its own stream descriptions but shares the vertex buffers with this set. Flags are
// carried over separately because the constructor sets its own defaults.
boost::intrusive_ptr<CVertexStreams> CVertexStreams::clone() const {
    boost::intrusive_ptr<CVertexStreams> copy = allocate(m_vertexCount, m_attributeMask, m_textureCoordTransformCount,
                                                         m_streamCount, begin(), getTransforms());
    copy->m_flags = m_flags;
    return copy;
}

// Differs from the set's own mask by leaving out streams that have no buffer assigned.
u32 CVertexStreams::getActiveAttributeMask() const {
    u32 mask = 0;
    for (const SVertexStream* stream = begin(); stream != end(); ++stream)
        if (stream->getBuffer())
            mask |= getVertexAttributeBit(stream->getAttribute());
    return mask;
}

SVertexStream* CVertexStreams::getStream(u32 attribute, SVertexStream* first, SVertexStream* last) {
    const CVertexStreams* self = this;
    return const_cast<SVertexStream*>(self->getStream(attribute, first, last));
}

// Relies on ascending attributes: with streams 0, 1 and 3, a search for 2 stops at 3. A miss
// returns the end of the whole set even when last lies before it, so callers compare with end()
// and not with last.
const SVertexStream* CVertexStreams::getStream(u32 attribute, const SVertexStream* first,
                                               const SVertexStream* last) const {
    for (const SVertexStream* stream = first; stream != last; ++stream)
        if (stream->getAttribute() >= attribute)
            return stream->getAttribute() == attribute ? stream : end();
    return end();
}

// A negative delta works through unsigned wrap-around: offset 32 with delta -8 becomes 24. Nothing
// stops a delta larger than the offset from wrapping, so the caller must keep the result in range.
void CVertexStreams::addOffset(s32 delta) {
    for (SVertexStream* stream = begin(); stream != end(); ++stream)
        stream->setOffset(stream->getOffset() + static_cast<u32>(delta));
}

// Checks just the streams in the mask and leaves the stored flag alone. Buffers none, A, A pass,
// while A, none fails, because a missing buffer is excused only at the start. An empty selection
// counts as homogeneous.
bool CVertexStreams::isHomogeneous(u32 mask) const {
    const u32 selected = mask & m_attributeMask;
    const IBuffer* reference = 0;
    u32 met = 0;
    for (const SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (!(selected & getVertexAttributeBit(stream->getAttribute())))
            continue;
        // The first stream gives the reference; when it has no buffer, the
        // second one does. Every later stream must match it exactly.
        if (met == 0 || (met == 1 && !reference))
            reference = stream->getBuffer().get();
        else if (stream->getBuffer().get() != reference)
            return false;
        ++met;
    }
    return true;
}

// Changes EF_HOMOGENEOUS and no other flag; EF_CLIENT_DATA is worked out in updateStates. When
// forced, the loop does not run at all.
void CVertexStreams::updateHomogeneityInternal(bool forceNotHomogeneous) {
    bool homogeneous = !forceNotHomogeneous;
    const IBuffer* previous = 0;
    for (const SVertexStream* stream = begin(); homogeneous && stream != end(); ++stream) {
        const IBuffer* buffer = stream->getBuffer().get();
        if (buffer && previous && buffer != previous)
            homogeneous = false;
        previous = buffer;
    }
    m_flags = static_cast<u16>(homogeneous ? (m_flags | EF_HOMOGENEOUS) : (m_flags & ~EF_HOMOGENEOUS));
}

// Starts with EF_CLIENT_DATA set and clears it on the first buffer whose getData returns null;
// streams without a buffer do not affect it. The result is gathered in a local and stored once at
// the end.
void CVertexStreams::updateStates(bool forceNotHomogeneous) {
    u16 flags = static_cast<u16>(m_flags | EF_CLIENT_DATA);
    flags = static_cast<u16>(forceNotHomogeneous ? (flags & ~EF_HOMOGENEOUS) : (flags | EF_HOMOGENEOUS));
    const IBuffer* previous = 0;
    for (const SVertexStream* stream = begin(); stream != end(); ++stream) {
        const IBuffer* buffer = stream->getBuffer().get();
        if (buffer) {
            if (!buffer->getData())
                flags = static_cast<u16>(flags & ~EF_CLIENT_DATA);
            if (previous && previous != buffer)
                flags = static_cast<u16>(flags & ~EF_HOMOGENEOUS);
        }
        previous = buffer;
    }
    m_flags = flags;
}

// Redirects the streams that both sets have and the mask selects to the source's buffers; no
// vertex data is copied. The result tells which attributes were taken, and zero means that nothing
// changed, flags included.
u32 CVertexStreams::setStreams(const CVertexStreams& source, u32 mask, s32 offsetDelta, bool forceNotHomogeneous) {
    const u32 common = m_attributeMask & source.m_attributeMask & mask;
    if (!common)
        return 0;
    for (SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (!(common & getVertexAttributeBit(stream->getAttribute())))
            continue;
        // The common mask guarantees that the source has this attribute, so the result is a real
        // stream and never end().
        const SVertexStream* from = source.getStream(stream->getAttribute());
        stream->set(from->getBuffer(), from->getOffset() + static_cast<u32>(offsetDelta), from->getValueType(),
                    from->getComponentCount(), from->getStride());
    }
    updateHomogeneityInternal(forceNotHomogeneous);
    return common;
}

// The data array runs parallel to the streams of this set, so it needs an entry for every stream,
// even for those the mask leaves out. Those are reset, not kept.
u32 CVertexStreams::setupStreams(const SVertexStreamData* data, u32 mask, bool forceNotHomogeneous) {
    const u32 selected = mask & m_attributeMask;
    for (SVertexStream* stream = begin(); stream != end(); ++stream, ++data) {
        if (selected & getVertexAttributeBit(stream->getAttribute()))
            stream->set(data->buffer, data->offset, static_cast<u16>(data->valueType), data->componentCount,
                        data->stride);
        else
            stream->reset();
    }
    updateHomogeneityInternal(forceNotHomogeneous);
    return selected;
}

// Lays the selected attributes out interleaved in one buffer, in stream order and without padding,
// and returns the vertex size. With elements of 12 and 8 bytes the offsets are 0 and 12 and both
// strides 20. The running offset is 16 bits wide, so a vertex must stay below 65536 bytes.
u16 CVertexStreams::setupStreams(const boost::intrusive_ptr<IBuffer>& buffer, u32 mask) {
    u16 offset = 0;
    for (SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (!(mask & getVertexAttributeBit(stream->getAttribute()))) {
            stream->reset();
            continue;
        }
        const detail::SVertexAttributeDefault& layout = detail::VertexAttributeDefaults[stream->getAttribute()];
        stream->set(buffer, offset, layout.valueType, layout.componentCount, 0);
        offset = static_cast<u16>(offset + stream->getElementSize());
    }
    // A second pass is needed because the stride is the full vertex size, known only after the
    // last element has been placed.
    for (SVertexStream* stream = begin(); stream != end(); ++stream)
        if (mask & getVertexAttributeBit(stream->getAttribute()))
            stream->setStride(offset);
    m_flags |= EF_HOMOGENEOUS;
    return offset;
}

// Copies vertex data between buffers that are already assigned, without conversion: a stream is
// passed over when either side lacks a buffer or when value type or component count differ.
// Callers learn from the returned mask which attributes really were copied.
u32 CVertexStreams::copyStreams(const CVertexStreams& source, u32 first, u32 last, u32 destinationIndex, u32 mask) {
    const u32 selected = m_attributeMask & source.m_attributeMask & mask;
    u32 copied = 0;
    for (SVertexStream* stream = begin(); stream != end(); ++stream) {
        const u32 bit = getVertexAttributeBit(stream->getAttribute());
        if (!(selected & bit))
            continue;
        const SVertexStream* from = source.getStream(stream->getAttribute());
        if (!stream->getBuffer() || !from->getBuffer() || stream->getValueType() != from->getValueType() ||
            stream->getComponentCount() != from->getComponentCount())
            continue;
        if (stream->copyStream(*from, first, last, destinationIndex))
            copied |= bit;
    }
    return copied;
}

// The range excludes last. The box is left untouched when there are no positions, when the range
// does not fit the buffer or when mapping fails.
void CVertexStreams::computeBoundingBox(u32 first, u32 last, core::aabbox3df& box) const {
    if (m_streamCount == 0)
        return;
    // Streams are sorted by attribute, so the positions come first.
    const SVertexStream& positions = *begin();
    const u32 count = last > first ? last - first : 0;
    if (!positions.getBuffer() || positions.getElementSize() == 0)
        return;
    // Must come before the mapping, since the computation below reads through a raw pointer
    // without any check of its own.
    if (!positions.coversVertices(first, count)) {
        os::Printer::logf(ELL_ERROR, "Bounding box of vertices %u to %u runs past the end of the position buffer",
                          first, last);
        return;
    }
    {
        // The inner scope ends the mapping as soon as the raw box is known.
        SMapBufferRead<u8> data(positions.getBuffer(), EBRMA_CHEAPEST);
        if (!data)
            return;
        // Address offset 8, stride 32 and first vertex 3 start the read at byte 104. The product
        // is formed in size_t so that it does not wrap at 32 bits on 64-bit platforms.
        core::computeBoundingBox(data.get() + positions.getAddressOffset() + static_cast<std::size_t>(first) *
                                                                          positions.getStride(),
                                 static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(positions.getValueType()),
                                 positions.getComponentCount(), positions.getStride(), count, box);
    }
    // The box so far is in stored units; transform 0 turns it into real positions. With scale 0.5
    // and offset 10, a stored 4 becomes 12.
    if (m_flags & EF_QUANTIZED_POSITIONS) {
        // Both corners as they are: a negative scale leaves them swapped.
        const STransform& t = getTransforms()[0];
        box.MinEdge = box.MinEdge * t.scale + t.offset;
        box.MaxEdge = box.MaxEdge * t.scale + t.offset;
    }
}

} // namespace video
} // namespace quarn
