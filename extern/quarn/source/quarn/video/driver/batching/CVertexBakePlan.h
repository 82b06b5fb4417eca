#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/shader/SBakeJob.h"

#include <cstddef>
#include <cstdint>

namespace quarn {
namespace video {
class CMaterial;
class CVertexStreams;
class IShader;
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
// Offsets of a position and a run of plain copies in one vertex.
struct SFusedBake {
    u32 srcStride;
    u32 dstStride;
    std::ptrdiff_t positionSrc;
    std::ptrdiff_t positionDst;
    std::ptrdiff_t runSrc;
    std::ptrdiff_t runDst;
};
typedef void (*TFusedBake)(const void* bake, const core::matrix4* world, const u8* source, u8* destination,
                           u32 count);

class CVertexBakePlan {
public:
    CVertexBakePlan();

    // Writes the job's vertices as core::overrideVertexStreams describes;
    // its primitive fields are not read. True when the one-loop kernel of a
    // position and a run of copies wrote them.
    bool run(const SBakeJob& job);
    // The kernel of the last run again, for a job of the shape and vertex
    // range that run matched or built (the caller knows it is); false, with
    // nothing written, when that run did not go through the kernel, the
    // buffers do not allow it now, or the target has no room at the job's
    // offset, and run decides. Inline: the baker's repeat of a draw.
    bool runAgain(const SBakeJob& job) {
        // The addresses and sizes the run saw hold while no buffer changed;
        // after a change they are looked at again.
        if (!m_repeatReady || (IBuffer::getStateEditCount() != m_repeatBufferEdits && !refreshRepeat()) ||
            m_repeatDstEnd + (s64)job.dstVertexOffset * m_dstStride > m_repeatTargetSize)
            return false;
        m_fusedBake(&m_fused, worldOf(job), m_repeatIn, m_repeatOut + (std::size_t)job.dstVertexOffset * m_dstStride,
                    m_repeatCount);
        return true;
    }

    // The vertex part of a repeat lane (SBakeRepeatLane) for what runAgain
    // would run now, with the buffer state count it holds for; false when
    // runAgain would not run the kernel.
    bool fillRepeatLane(SBakeRepeatLane& lane, u64& bufferEdits) const {
        // runAgain's room check as the last vertex offset that passes it.
        if (!m_repeatReady || m_dstStride == 0 || m_repeatDstEnd > m_repeatTargetSize)
            return false;
        lane.kernel = m_fusedBake;
        lane.shape = &m_fused;
        lane.in = m_repeatIn;
        lane.out = m_repeatOut;
        lane.vertexLimit = (u64)(m_repeatTargetSize - m_repeatDstEnd) / m_dstStride;
        lane.outStride = m_dstStride;
        lane.count = m_repeatCount;
        bufferEdits = m_repeatBufferEdits;
        return true;
    }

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

    // The shader, masks and stream counts of the plan.
    bool sameHead(const CVertexStreams& src, const CVertexStreams& dst, const IShader& shader, u32 mask) const;
    bool sameMapEntries(const u8* srcAttributeMap, const u8* dstAttributeMap) const;
    // The whole shape: the above and every stream an op reads or writes.
    bool matches(const u8* srcAttributeMap, const CVertexStreams& src, const u8* dstAttributeMap,
                 const CVertexStreams& dst, const IShader& shader, u32 mask) const;
    void build(const u8* srcAttributeMap, const CVertexStreams& src, const u8* dstAttributeMap,
               const CVertexStreams& dst, const IShader& shader, u32 mask);
    u8 slotOf(const IBuffer* buffer);
    void findInterleavedShape();
    void findFusedShape();
    // The client copies of the kernel's source and target, when both are
    // read and written in place and lie apart, as the vertex order needs
    // (buffers that share memory take the op-by-op order).
    bool clientCopies(const u8*& in, u8*& out) const {
        const IBuffer& target = *m_slotBuffers[m_dstSlot];
        const IBuffer& source = *m_slotBuffers[m_srcSlot];
        out = static_cast<u8*>(target.peekOpenClientMapping());
        in = static_cast<const u8*>(source.peekCheapestRead());
        if (!out || !in)
            return false;
        const std::uintptr_t from = (std::uintptr_t)in;
        const std::uintptr_t to = (std::uintptr_t)out;
        return !(from < to + target.getSize() && to < from + source.getSize());
    }
    // The fused shape on client memory read and written in place (a batch
    // keeps its buffer mapped while it is filled); false, with nothing
    // written, when the buffers are not such or the vertices do not fit,
    // and the interleaved run decides. Keeps what runAgain needs.
    bool bakeFused(const SBakeJob& job, const core::matrix4* transform, u32 count) {
        const u8* in = 0;
        u8* out = 0;
        if (!clientCopies(in, out) ||
            !spanFits(*m_slotBuffers[m_dstSlot], m_dstLow, m_dstHigh, m_dstStride, job.dstVertexOffset, count) ||
            !spanFits(*m_slotBuffers[m_srcSlot], m_srcLow, m_srcHigh, m_srcStride, job.vertexStart, count))
            return false;
        m_fusedBake(&m_fused, transform, in + (std::size_t)job.vertexStart * m_srcStride,
                    out + (std::size_t)job.dstVertexOffset * m_dstStride, count);
        m_repeatReady = m_dstLow >= 0;
        m_repeatCount = count;
        m_repeatSrcStart = (std::size_t)job.vertexStart * m_srcStride;
        m_repeatSrcEnd = m_srcHigh + (s64)job.vertexStart * m_srcStride + (s64)(count - 1) * m_srcStride;
        m_repeatDstEnd = m_dstHigh + (s64)(count - 1) * m_dstStride;
        keepRepeatCopies(in, out);
        return true;
    }
    // What bakeFused checks before its kernel, for the vertex range of the
    // last one (whose source span start fitted): the addresses and sizes
    // again; false when they do not allow the kernel.
    bool refreshRepeat() {
        const u8* in = 0;
        u8* out = 0;
        if (!clientCopies(in, out) || m_repeatSrcEnd > (s64)m_slotBuffers[m_srcSlot]->getSize())
            return false;
        keepRepeatCopies(in, out);
        return true;
    }
    void keepRepeatCopies(const u8* in, u8* out) {
        m_repeatBufferEdits = IBuffer::getStateEditCount();
        m_repeatIn = in + m_repeatSrcStart;
        m_repeatOut = out;
        m_repeatTargetSize = m_slotBuffers[m_dstSlot]->getSize();
    }
    // Null for the identity.
    static const core::matrix4* worldOf(const SBakeJob& job) {
        const core::matrix4& world = job.world ? *job.world : job.driver->getTransform(ETS_WORLD);
        return world.getDefinitelyIdentityMatrix() ? 0 : &world;
    }
    // Whether every op of a side fits vertices first .. first + count - 1:
    // the lowest start and the highest end of them all.
    static bool spanFits(const IBuffer& buffer, s64 low, s64 high, u32 stride, u32 first, u32 count) {
        const s64 shift = (s64)first * stride;
        return low + shift >= 0 && high + shift + (s64)(count - 1) * stride <= (s64)buffer.getSize();
    }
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
    // The attribute maps the plan was made with.
    u8 m_srcMap[EVA_COUNT];
    u8 m_dstMap[EVA_COUNT];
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
    // The interleaved run's ops that write, in op order, with their byte
    // offsets in a vertex.
    struct SStep {
        u8 code;
        u8 op;
        std::ptrdiff_t dstOffset;
        std::ptrdiff_t srcOffset;
    };
    SStep m_steps[EVA_COUNT];
    u8 m_stepCount;
    // Set when the steps are a float3 position and copies that make one
    // run of bytes on both sides (a sprite's uv and colour): those are
    // baked a vertex at a time in one loop.
    SFusedBake m_fused;
    TFusedBake m_fusedBake;
    // Set by a run that the fused kernel baked, for runAgain, with the
    // buffer state count read after it: the vertex count, the byte of the
    // first source vertex and the end of the source span, where the source
    // and the target's client copy are, the target's size, and the end of
    // the target span at vertex offset 0. A repeat reads the same source
    // vertices, and offsets of 0 and up keep the target span's start in the
    // buffer.
    bool m_repeatReady;
    u32 m_repeatCount;
    u64 m_repeatBufferEdits;
    std::size_t m_repeatSrcStart;
    s64 m_repeatSrcEnd;
    const u8* m_repeatIn;
    u8* m_repeatOut;
    s64 m_repeatTargetSize;
    s64 m_repeatDstEnd;
};

} // namespace video
} // namespace quarn
