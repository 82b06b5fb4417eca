#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/buffer/SVertexStream.h"
#include "quarn/video/buffer/SVertexStreamData.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

class CVertexStreams;
void intrusive_ptr_add_ref(const CVertexStreams* streams);
void intrusive_ptr_release(const CVertexStreams* streams);

// The vertices of one vertex range: the vertex count, one stream per
// attribute of the mask (sorted by attribute, present even without a
// buffer) and the dequantisation transforms. Made whole by allocate in one
// block (header, streams, transforms) and never grows; streams can be
// repointed. Counted by intrusive_ptr from 0. Main thread only.
class CVertexStreams {
public:
    enum E_FLAG {
        // The streams share one buffer, so one binding serves all.
        EF_HOMOGENEOUS = 0x01,
        // Every stream's buffer holds client data.
        EF_CLIENT_DATA = 0x02,
        // Positions are quantised: transform 0 applies.
        EF_QUANTIZED_POSITIONS = 0x04,
        // Texture-coordinate stream i (0 to 3) is quantised: transform i + 1 applies.
        EF_QUANTIZED_TEXCOORD0 = 0x08
    };

    // A stored value v stands for v * scale + offset.
    struct STransform {
        core::vector3df scale;
        core::vector3df offset;
    };

    // streams: streamCount records in attribute order (each buffer gains a
    // reference), or null for unused streams, one per mask bit. transforms:
    // textureCoordTransformCount + 1 records, or null for zeroed ones. The
    // stream count must equal the number of mask bits.
    static boost::intrusive_ptr<CVertexStreams> allocate(u32 vertexCount, u32 attributeMask,
                                                         u8 textureCoordTransformCount, u8 streamCount,
                                                         const SVertexStream* streams,
                                                         const STransform* transforms);
    // Position is added; one transform per texture-coordinate bit.
    static boost::intrusive_ptr<CVertexStreams> allocate(u32 attributeMask);
    // Bits 0, 30 and 31 of the mask are dropped, then Position and
    // TexCoord0 .. TexCoord(n - 1) added; n transforms.
    static boost::intrusive_ptr<CVertexStreams> allocate(u8 textureCoordCount, u32 attributeMask);
    // Same counts, mask, streams (buffers shared), transforms and flags.
    boost::intrusive_ptr<CVertexStreams> clone() const;

    CVertexStreams(const CVertexStreams&) = delete;
    CVertexStreams& operator=(const CVertexStreams&) = delete;

    // The attributes whose stream has a buffer.
    u32 getActiveAttributeMask() const;
    // The stream of the attribute among first .. last - 1, else end().
    SVertexStream* getStream(u32 attribute, SVertexStream* first, SVertexStream* last);
    const SVertexStream* getStream(u32 attribute, const SVertexStream* first, const SVertexStream* last) const;
    SVertexStream* getStream(u32 attribute) { return getStream(attribute, begin(), end()); }
    const SVertexStream* getStream(u32 attribute) const { return getStream(attribute, begin(), end()); }

    void addOffset(s32 delta);
    // True when the streams of mask & own mask all use one buffer.
    bool isHomogeneous(u32 mask) const;
    // Recomputes EF_HOMOGENEOUS and EF_CLIENT_DATA from the streams.
    void updateStates(bool forceNotHomogeneous);

    // Each attribute of own mask & source mask & mask takes the source
    // stream's data, its offset moved by offsetDelta. Returns the attributes
    // set; with none, nothing changes.
    u32 setStreams(const CVertexStreams& source, u32 mask, s32 offsetDelta, bool forceNotHomogeneous);
    // data holds one record per stream, in stream order; streams outside
    // mask become unused. Returns mask & own mask.
    u32 setupStreams(const SVertexStreamData* data, u32 mask, bool forceNotHomogeneous);
    // Lays the attributes of mask out interleaved in buffer with their default
    // types (others become unused); returns the stride.
    u16 setupStreams(const boost::intrusive_ptr<IBuffer>& buffer, u32 mask);
    // Copies vertices first .. last - 1 of each attribute of own mask &
    // source mask & mask to vertices destinationIndex onwards. Attributes
    // without buffers, of another value type or component count, or whose
    // copy fails are left out of the result.
    u32 copyStreams(const CVertexStreams& source, u32 first, u32 last, u32 destinationIndex, u32 mask);
    // The box of the positions of vertices first .. last - 1, dequantised when
    // EF_QUANTIZED_POSITIONS is set. Left unchanged when the position stream
    // has no data or the range runs past its buffer (logged).
    void computeBoundingBox(u32 first, u32 last, core::aabbox3df& box) const;

    SVertexStream* begin() { return streams(); }
    SVertexStream* end() { return m_endOfStreams; }
    const SVertexStream* begin() const { return streams(); }
    const SVertexStream* end() const { return m_endOfStreams; }
    STransform* getTransforms() { return reinterpret_cast<STransform*>(m_endOfStreams); }
    const STransform* getTransforms() const { return reinterpret_cast<const STransform*>(m_endOfStreams); }

    u32 getAttributeMask() const { return m_attributeMask; }
    u32 getVertexCount() const { return m_vertexCount; }
    void setVertexCount(u32 count) { m_vertexCount = count; }
    u8 getTextureCoordTransformCount() const { return m_textureCoordTransformCount; }
    u8 getStreamCount() const { return m_streamCount; }
    u16 getFlags() const { return m_flags; }
    void setFlags(u16 flags) { m_flags = flags; }
    s32 getReferenceCount() const { return m_referenceCount; }

    // Bytes of the one block that holds a set with these counts.
    static std::size_t getAllocationSize(u8 streamCount, u8 textureCoordTransformCount);

private:
    CVertexStreams(u32 vertexCount, u32 attributeMask, u8 textureCoordTransformCount, u8 streamCount,
                   const SVertexStream* streams, const STransform* transforms);
    ~CVertexStreams();

    SVertexStream* streams() { return reinterpret_cast<SVertexStream*>(this + 1); }
    const SVertexStream* streams() const { return reinterpret_cast<const SVertexStream*>(this + 1); }
    void updateHomogeneityInternal(bool forceNotHomogeneous);

    friend void intrusive_ptr_add_ref(const CVertexStreams* streams);
    friend void intrusive_ptr_release(const CVertexStreams* streams);

    mutable s32 m_referenceCount;
    u32 m_attributeMask;
    u32 m_vertexCount;
    u8 m_textureCoordTransformCount;
    u8 m_streamCount;
    u16 m_flags;
    SVertexStream* m_endOfStreams;
};

// The streams start right after the 24-byte header, at their own alignment.
static_assert(sizeof(CVertexStreams) == 24, "stream set header size");
static_assert(sizeof(CVertexStreams) % alignof(SVertexStream) == 0, "streams follow the header aligned");
static_assert(sizeof(CVertexStreams::STransform) == 24, "transform record: scale then offset");
static_assert(sizeof(SVertexStream) % alignof(CVertexStreams::STransform) == 0, "transforms follow the streams aligned");

} // namespace video
} // namespace quarn
