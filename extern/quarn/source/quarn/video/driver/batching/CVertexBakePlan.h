#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EVertexAttribute.h"

namespace quarn {
namespace video {
class CMaterial;
class CVertexStreams;
class IBuffer;
class IShader;
class IVideoDriver;
class SVertexStream;

// What baking does with each attribute of one shader, destination layout and
// source-stream shape, worked out once and reused while the shape holds. Run
// checks the shape (shader, masks, map entries and every stream that an
// attribute reads or writes) against the one the plan was made for and
// makes it anew on any difference, so a reused plan writes exactly what a
// fresh one would. While the same two stream sets come back and no stream
// anywhere has changed (SVertexStream::getEditCount), the streams are known
// to match and only the shader, masks and map entries are compared. Only
// vertex ranges, buffer sizes, transforms and values are looked at per call.
class CVertexBakePlan {
public:
    CVertexBakePlan();

    // Writes as core::overrideVertexStreams describes.
    void run(const u8* srcAttributeMap, const CVertexStreams& src, u32 vertexStart, u32 vertexEnd,
             const u8* dstAttributeMap, CVertexStreams& dst, const CMaterial& material, u8 technique,
             const IVideoDriver& driver, u32 dstVertexOffset, u32 attributeMask);

    // How many times the plan was made; lets tests see reuse.
    u32 getBuildCount() const { return m_buildCount; }

private:
    // A stream as it was when the plan was made: the bytes of buffer,
    // offset, attribute, value type, component count and stride, compared
    // whole; and the fields the run reads.
    struct SStreamKey {
        u64 head;
        u64 middle;
        u32 tail;
        bool present;
        const IBuffer* buffer;
        u32 offset;
        u16 stride;
    };
    struct SOp {
        u8 attribute;
        u8 code;
        u8 srcMapEntry;
        u8 dstMapEntry;
        u8 srcSlot;
        u8 dstSlot;
        u16 dstElementSize;
        u16 srcElementSize;
        SStreamKey src;
        SStreamKey dst;
    };

    struct SRun;

    bool matches(const u8* srcAttributeMap, const CVertexStreams& src, const u8* dstAttributeMap,
                 const CVertexStreams& dst, const IShader& shader, u32 mask, bool streamsUnchanged) const;
    void build(const u8* srcAttributeMap, const CVertexStreams& src, const u8* dstAttributeMap,
               const CVertexStreams& dst, const IShader& shader, u32 mask);
    u8 slotOf(const IBuffer* buffer);
    void findInterleavedShape();
    bool runInterleaved(const SRun& run);
    void runEach(const SRun& run);
    void bakeOp(const SOp& op, const SRun& run, const u8* in, u8* out) const;

    const IShader* m_shader;
    const void* m_definitions;
    u32 m_definitionCount;
    u32 m_mask;
    u8 m_srcStreamCount;
    u8 m_dstStreamCount;
    bool m_built;
    u8 m_opCount;
    u8 m_slotCount;
    u32 m_buildCount;
    // The stream sets of the last run that matched or built, and the stream
    // edit count read before it.
    const CVertexStreams* m_lastSrc;
    const CVertexStreams* m_lastDst;
    u64 m_lastStreamEdits;
    SOp m_ops[EVA_COUNT];
    // Distinct buffers the ops touch, each mapped once per run.
    const IBuffer* m_slotBuffers[2 * EVA_COUNT];
    // Set when every op writes one buffer at one stride and reads at most
    // one other at one stride, with loops that need nothing but the two
    // addresses: then the bytes every op touches on each side are checked
    // in one go ([low, high) of the offsets plus element sizes), and each
    // buffer is mapped once, before any op runs.
    bool m_interleaved;
    bool m_interleavedReads;
    u8 m_dstSlot;
    u8 m_srcSlot;
    u16 m_dstStride;
    u16 m_srcStride;
    s64 m_dstLow;
    s64 m_dstHigh;
    s64 m_srcLow;
    s64 m_srcHigh;
};

} // namespace video
} // namespace quarn
