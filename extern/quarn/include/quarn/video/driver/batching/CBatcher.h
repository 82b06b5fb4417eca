#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/driver/batching/CAppendBufferRing.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/batching/batchUtils.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SVertexStream.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/shader/SBakeJob.h"

#include <boost/intrusive_ptr.hpp>

#include <cstring>

namespace quarn {
namespace video {

class CMaterial;
class CPrimitiveStream;
class CVertexStreams;
class IVideoDriver;

// The driver's pending batch: the ring of append buffers small draws are
// baked into, the baker and batch material of the current shader, and the
// snapshot of the material the draws were set up with. It decides and
// records; committing materials and drawing stay with the driver, which
// draws the buffer closePendingBatch hands out and then calls
// finishPendingBatch.
class CBatcher {
public:
    CBatcher();
    ~CBatcher();
    CBatcher(const CBatcher&) = delete;
    CBatcher& operator=(const CBatcher&) = delete;

    // Replaces the ring; the first buffer is laid out at the next
    // configureIfPending or reset.
    void createBuffers(u32 count, u32 vertexBytes, u32 indexBytes, IVideoDriver* driver);
    void destroyBuffers();

    // Whether the snapshot was copied from material's technique (whose
    // values may have changed since: the caller checks).
    bool isSnapshotOf(const CMaterial* material, u8 technique) const {
        return material && material == m_snapshotSource && m_snapshot && technique == m_snapshotTechnique;
    }
    // Drops the snapshot and copies material (null: none). The copy comes
    // from the process-buffer heap, or the general heap when that is short;
    // none (logged) when there was no memory at all.
    void replaceSnapshot(const CMaterial* material, u8 technique);
    // A material going away: a later one at its address must not pass for
    // the snapshot's source.
    void forgetSnapshotSource(const CMaterial* material);

    // The baker of the shader of material's technique becomes current, with
    // its batch material, and lays out the current buffer; null, a technique
    // without a shader (logged) or no batch material drops both.
    void reset(const CMaterial* material, u8 technique);
    // Whether a draw with material may join the pending batch (a baker is
    // current).
    bool accepts(const CMaterial* material, u8 technique) const;
    // Lays out the current buffer when a move round the ring asked for it.
    void configureIfPending() {
        if (m_configurePending)
            configure();
    }
    void cancelPendingConfigure() { m_configurePending = false; }
    // Batching off: the batch material stays, and the next draw set up with
    // batching on picks its baker again.
    void forgetBaker();

    // Whether a draw of these counts may be baked: a baker, batch material
    // and snapshot, a laid-out buffer it fits in, a triangle type, 16-bit or
    // no indices, and at most largestVertexCount vertices.
    bool canBake(const CPrimitiveStream& primitives, u32 vertexCount, u32 primitiveCount,
                 u32 largestVertexCount) const;
    // Whether the current buffer still has room for such a draw (16-bit
    // indices address 65536 vertices).
    bool hasRoomFor(u32 vertexCount, u32 primitiveCount) const;
    // Bakes the draw (canBake first) behind what the current buffer holds.
    // False, with nothing baked, when the buffer has no room left for it:
    // draw the pending batch, then bake again with anyRoom. Nothing either
    // when the buffer cannot be mapped. streamsMap: where the driver keeps
    // the map it works out from streams alone, when sourceAttributeMap holds
    // its entries (else null); a repeat handed that map takes it as equal.
    bool bake(const CVertexStreams& streams, const CPrimitiveStream& primitives, u32 vertexCount,
              u32 primitiveCount, const u8* sourceAttributeMap, IVideoDriver* driver, bool anyRoom = false,
              const u8* streamsMap = 0);
    // Whether the draw repeats the shape of the last one baked: the same
    // streams with no stream made or edited since, the same primitive values,
    // and no change to the baker, snapshot or buffer since (every one of
    // those forgets the shape). canBake, asked with the same vertex limit
    // (the driver's is fixed), then holds as it did.
    bool repeatsLastBake(const CVertexStreams& streams, const CPrimitiveStream& primitives) const {
        return m_repeat.token && &streams == m_repeat.streams && SVertexStream::getEditCount() == m_repeat.edits &&
               primitives.getVertexStart() == m_repeat.vertexStart && primitives.getVertexEnd() == m_repeat.vertexEnd &&
               primitives.getIndexCount() == m_repeat.indexCount && primitives.getOffset() == m_repeat.offset &&
               primitives.getIndexBuffer().get() == m_repeat.indexBuffer &&
               primitives.getIndexType() == m_repeat.indexType &&
               primitives.getPrimitiveType() == m_repeat.primitiveType;
    }
    // Bakes such a draw (its streams and driver those of the last bake) as
    // bake would: from the baker's lane while that holds, else through its
    // shortcut (bakeAgain); false, with nothing baked, when the source map
    // differs (the bake's streamsMap again is the same map: it follows the
    // streams, which are unchanged), the buffer has no room or is not
    // mapped, or the baker has baked anything else since (then canBake and
    // bake decide). Inline: it runs for nearly every batched draw.
    __attribute__((always_inline)) bool bakeRepeat(const CPrimitiveStream& primitives,
                                                   const u8* sourceAttributeMap) {
        CAppendMeshBuffer* buffer = m_ring.current();
        SBakeJob& job = m_repeat.job;
        // The counts of the same primitive values.
        const u32 vertexCount = job.vertexEnd - job.vertexStart;
        const u32 primitiveCount = job.endPrimitive;
        const u32 batchVertices = buffer->getUsedVertexCount();
        const u32 batchTriangles = buffer->getUsedTriangleCount();
        // hasRoom, with the draw's bytes worked out at the bake.
        if ((sourceAttributeMap != m_repeat.streamsMap &&
             std::memcmp(sourceAttributeMap, m_repeat.sourceMap, sizeof(m_repeat.sourceMap)) != 0) ||
            !buffer->isMapped() ||
            (u64)buffer->getUsedVertexBytes() + m_repeat.vertexBytes > buffer->getVertexBufferSize() ||
            (u64)buffer->getUsedIndexBytes() + m_repeat.indexBytes > buffer->getIndexBufferSize() ||
            batchVertices + vertexCount >= BatchVertexLimit)
            return false;
        const SBakeRepeatLane* lane = m_repeat.lane;
        if (lane && lane->token == m_repeat.token && lane->bufferEdits == IBuffer::getStateEditCount() &&
            batchVertices <= lane->vertexLimit && batchTriangles <= lane->triangleLimit) {
            // What bakeAgain writes, as the baker's lane says; the kernel
            // last, so that nothing waits for it.
            core::detail::shiftTriangles(lane->indexIn,
                                         reinterpret_cast<u16*>(lane->indexOut + (std::size_t)batchTriangles * 3 *
                                                                                     sizeof(u16)),
                                         lane->triangles, (s32)batchVertices - (s32)lane->vertexStart);
            growByRepeat(*buffer, batchVertices + vertexCount, batchTriangles + primitiveCount, primitiveCount);
            lane->kernel(lane->shape, job.world->getDefinitelyIdentityMatrix() ? 0 : job.world, lane->in,
                         lane->out + (std::size_t)batchVertices * lane->outStride, lane->count);
            return true;
        }
        job.srcPrimitives = &primitives;
        job.srcAttributeMap = sourceAttributeMap;
        job.dstVertexOffset = batchVertices;
        job.dstPrimitiveOffset = batchTriangles;
        if (!m_baker->bakeAgain(job, m_repeat.token))
            return false;
        growByRepeat(*buffer, batchVertices + vertexCount, batchTriangles + primitiveCount, primitiveCount);
        return true;
    }

    // Unmaps the current buffer and sets its streams to what it holds; null
    // when there is nothing to draw.
    CAppendMeshBuffer* closePendingBatch();
    // Empties the buffer just drawn and moves to the next of the ring.
    void finishPendingBatch();
    // Empties the pending batch without drawing it and drops the baker, the
    // batch material and the snapshot.
    void release();

    CAppendMeshBuffer* currentBuffer() const { return m_ring.current(); }
    const CAppendBufferRing& ring() const { return m_ring; }
    const boost::intrusive_ptr<IBatchBaker>& baker() const { return m_baker; }
    const boost::intrusive_ptr<CMaterial>& batchMaterial() const { return m_batchMaterial; }
    const CMaterial* snapshot() const { return m_snapshot; }
    u8 snapshotTechnique() const { return m_snapshotTechnique; }
    bool isConfigurePending() const { return m_configurePending; }

private:
    // The shape of the last draw baked, while the baker can repeat it.
    struct SRepeat {
        // The baker's token; 0: no shape.
        u32 token;
        // The bake's job.
        SBakeJob job;
        const CVertexStreams* streams;
        u64 edits;
        const IBuffer* indexBuffer;
        u32 offset;
        u32 indexCount;
        u32 vertexStart;
        u32 vertexEnd;
        E_INDEX_TYPE indexType;
        E_PRIMITIVE_TYPE primitiveType;
        u8 sourceMap[EVA_COUNT];
        // The bake's streamsMap.
        const u8* streamsMap;
        // The bytes the draw adds to the buffer (its layout stays while the
        // shape is kept).
        u64 vertexBytes;
        u64 indexBytes;
        // The baker's lane, or null.
        const SBakeRepeatLane* lane;
    };

    // 16-bit indices address this many vertices.
    static const u32 BatchVertexLimit = 65536;
    // Room is compared in bytes; usedVertices is the batch's vertex count,
    // which the caller works out once per draw.
    static bool hasRoom(const CAppendMeshBuffer& buffer, u32 usedVertices, u32 vertexCount, u32 primitiveCount) {
        const u32 stride = buffer.getVertexStride();
        return (u64)buffer.getUsedVertexBytes() + (u64)vertexCount * stride <= buffer.getVertexBufferSize() &&
               (u64)buffer.getUsedIndexBytes() + (u64)3 * primitiveCount * buffer.getIndexSize() <=
                   buffer.getIndexBufferSize() &&
               usedVertices + vertexCount < BatchVertexLimit;
    }
    void configure();
    void destroySnapshot();
    void drop();
    void forgetRepeat() { m_repeat.token = 0; }
    // What grow does for a repeat: the draw's vertices (at least one, as
    // canBake asked) and triangles (when it has any) go behind all the batch
    // holds.
    static void growByRepeat(CAppendMeshBuffer& buffer, u32 vertices, u32 triangles, u32 primitiveCount) {
        buffer.setUsedVertexCount(vertices);
        if (primitiveCount)
            buffer.setUsedTriangleCount(triangles);
    }
    void noteRepeat(const SBakeJob& job, const CPrimitiveStream& primitives, const u8* streamsMap);
    SBakeJob makeJob(const CAppendMeshBuffer& buffer, const CVertexStreams& streams,
                     const CPrimitiveStream& primitives, u32 primitiveCount, const u8* sourceAttributeMap,
                     IVideoDriver* driver) const;

    CAppendBufferRing m_ring;
    boost::intrusive_ptr<IBatchBaker> m_baker;
    // The baker's map entries, which stay where they are for its life.
    const u8* m_bakedAttributeMap;
    boost::intrusive_ptr<CMaterial> m_batchMaterial;
    // A copy in the process-buffer heap, destroyed before its memory goes.
    CMaterial* m_snapshot;
    const CMaterial* m_snapshotSource;
    u8 m_snapshotTechnique;
    bool m_configurePending;
    SRepeat m_repeat;
};

} // namespace video
} // namespace quarn
