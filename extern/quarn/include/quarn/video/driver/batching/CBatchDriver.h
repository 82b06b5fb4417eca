#pragma once

#include "quarn/core/vector3d.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/batching/SCompileInfo.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <vector>

namespace quarn {
namespace video {

class IEndOfBatchCallback;
class ISegmentCompileCallback;
class ISplitSegmentChoiceCallback;

// The driver a static compile draws into: it draws nothing and records.
// Every triangle draw that reaches it is, when asked, split into spatial
// clusters, baked in world space into its one append buffer through the
// batch baker of the draw's shader, and announced to the segment callback;
// whenever the buffer must be emptied (the next chunk does not fit, the next
// material is not compatible with the batch material, or the compile ends)
// the end-of-batch callback receives it. One per scene manager, made over
// the manager's real driver, whose managers and default light it shares.
// Outside a compile it holds no append buffer, baker or callbacks. Main
// thread only.
class CBatchDriver : public CNullDriver {
public:
    // Capacities in bytes of the compile's append buffer. Count 1, the
    // caller's. Batching is on; the real driver's feature bits are copied.
    CBatchDriver(u32 vertexCapacity, u32 indexCapacity, IVideoDriver* videoDriver);
    ~CBatchDriver() override;

    // Records the draw (no filtering of empty draws here).
    void draw(const CVertexStreams& streams, const CPrimitiveStream& primitives, CDriverBinding** bindingSlot = 0,
              const scene::CMeshBuffer* meshBuffer = 0) override;
    // Records one draw: split choice, clustering, baking, segment callback.
    // Chunks that cannot be appended (no triangles, not 16-bit indexed or
    // unindexed, no batch material, larger than an empty append buffer) are
    // logged and reported to the segment callback's onChunkRefused. Returns 0.
    u32 thisAppendBatch(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                        const scene::CMeshBuffer* meshBuffer);
    // Hands the append buffer, when it holds vertices, to the end-of-batch
    // callback, then empties it.
    void flush() override;

    // Compile set-up. beginRecording replaces the run-time append buffers
    // with one buffer of the compile's capacities; endRecording drops it, the
    // baker and the driver's drawing resources and forgets the callbacks.
    void beginRecording();
    void endRecording();
    void setEndOfBatchCallback(IEndOfBatchCallback* callback) { m_endOfBatch = callback; }
    void setSegmentCallback(ISegmentCompileCallback* callback) { m_segmentCallback = callback; }
    void setSplitChoiceCallback(ISplitSegmentChoiceCallback* callback) { m_splitChoice = callback; }
    // Grid clustering with that cell size; (0, 0, 0) switches clustering off.
    void setGridClustering(const core::vector3df& cellSize) {
        m_cellSize = cellSize;
        m_clusterBySize = false;
    }
    // Kd-tree clustering with that vertex-byte budget per cluster; 0 switches
    // clustering off.
    void setSizeClustering(u32 clusterBytes) {
        m_clusterBytes = clusterBytes;
        m_clusterBySize = true;
    }

    u32 getVertexCapacity() const { return m_vertexCapacity; }
    u32 getIndexCapacity() const { return m_indexCapacity; }
    const core::vector3df& getCellSize() const { return m_cellSize; }
    u32 getClusterBytes() const { return m_clusterBytes; }
    bool isClusteringBySize() const { return m_clusterBySize; }
    IEndOfBatchCallback* getEndOfBatchCallback() const { return m_endOfBatch; }
    ISegmentCompileCallback* getSegmentCallback() const { return m_segmentCallback; }
    // Chunks refused since construction.
    u32 getRefusedChunkCount() const { return m_refusedChunks; }

private:
    struct SChunk {
        boost::intrusive_ptr<const CVertexStreams> streams;
        CPrimitiveStream primitives;
    };

    bool wantsClusters() const;
    void splitIntoChunks(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                         std::vector<SChunk>& chunks);
    void appendChunk(const SChunk& chunk, const scene::CMeshBuffer* meshBuffer);
    // Why the chunk cannot be appended; null when it can.
    const char* refusalOf(const SChunk& chunk) const;
    void refuse(const SChunk& chunk, const scene::CMeshBuffer* meshBuffer, const char* reason);
    // The drawn material's attribute map, else one made from the streams'
    // attributes (each to its stream's position).
    const u8* sourceAttributeMapOf(const CVertexStreams& streams);

    u32 m_vertexCapacity;
    u32 m_indexCapacity;
    IEndOfBatchCallback* m_endOfBatch;
    ISegmentCompileCallback* m_segmentCallback;
    ISplitSegmentChoiceCallback* m_splitChoice;
    SCompileInfo m_compileInfo;
    core::vector3df m_cellSize;
    u32 m_clusterBytes;
    bool m_clusterBySize;
    u32 m_refusedChunks;
    u8 m_sourceMap[EVA_COUNT];
};

} // namespace video
} // namespace quarn
