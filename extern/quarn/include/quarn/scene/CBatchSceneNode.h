#pragma once

#include "quarn/scene/CBatchMesh.h"
#include "quarn/scene/IMeshSceneNode.h"

#include <vector>

namespace quarn {
namespace video {
class IBuffer;
class IVideoDriver;
} // namespace video

namespace scene {

// Draws a batch mesh with per-segment culling. Each frame it culls the
// mesh's segments against the active camera, registers its solid batches
// (once for all, or once per batch) and each visible transparent segment,
// and when called back draws each solid batch in one call over the indices
// of its visible segments, and each run of consecutive transparent segments
// of one batch in one call. The visible-index cache keeps each solid batch's
// gathered indices between frames and rebuilds them only when the batch's
// visible set changed. The segment geometry is already in world
// coordinates. Main thread only.
class CBatchSceneNode : public IMeshSceneNode {
public:
    // The type code: b, a, s, n packed with the first in the lowest byte.
    static constexpr u32 TypeCode = 0x6E736162u;

    // With an empty mesh of its own; the node itself culls by frustum box.
    explicit CBatchSceneNode(s32 id);
    CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce);
    CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* sceneManager);
    CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh);
    ~CBatchSceneNode() override;

    // The scene-node attributes, then "SegmentAutomaticCulling",
    // "RegisterSolidBatchesOnce", "HasVisibleIndexCache" and the read-only
    // "Max index count (solid)", "Max index count (transparent)" and "Solid
    // batch count".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // A missing or unknown culling name reads as -1, which draws nothing
    // until it is set again; the read-only values are ignored.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    bool onRegisterSceneNode() override;
    // renderData 0: every solid batch; 1 to 0xFFFF: solid batch renderData -
    // 1; above: a transparent segment (batch in the low half, its position in
    // the batch plus one in the high half).
    void render(void* renderData) override;
    // Both the mesh's box.
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getTransformedBoundingBox() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return static_cast<E_SCENE_NODE_TYPE>(TypeCode); }

    // The mesh is fixed at construction: setMesh does nothing.
    void setMesh(const boost::intrusive_ptr<IMesh>&) override {}
    boost::intrusive_ptr<IMesh> getMesh() const override { return m_mesh; }
    const boost::intrusive_ptr<CBatchMesh>& getBatchMesh() const { return m_mesh; }

    // After compilation: sorts the mesh, computes its boxes and, unless
    // deferred, builds the batch records and the cache.
    virtual void setup(bool deferPostCompile, video::IVideoDriver* driver);
    virtual void postCompile();
    virtual void preRegisterSceneNode() {}
    virtual bool isSegmentVisible(const CBatchMesh::SSegment& segment) const { return segment.enabled != 0; }
    // Copies the batch's visible segments' indices from source into
    // destination, in list order; the number copied.
    virtual u32 updateIndices(u32 batch, video::IBuffer& destination, const video::IBuffer& source);

    void setVisibleIndexCache(bool enabled);
    // A batch position sets its dirty bit; 0xFFFFFFFF rebuilds the cache.
    void invalidateVisibleIndexCache(u32 batch);
    // Every batch's visible count to 0; the batch count.
    u32 clearVisibleSegments();
    u32 computeMaxIndices(u32 batch) const;
    u32 updateInfo(u32 first, u32 end);
    // Draws the boxes of the batch's visible segments in opaque green.
    void renderBatchBBoxes(video::IVideoDriver* driver, u32 batch);

    // The source nodes of geometry the compile could not put into a batch
    // (held, in the order met, each once): they must stay in the scene.
    const NodeArray& getUncompiledNodes() const { return m_uncompiledNodes; }
    void addUncompiledNode(ISceneNode* node);

    s32 getSegmentCulling() const { return m_segmentCulling; }
    void setSegmentCulling(s32 culling) { m_segmentCulling = culling; }
    s32 getSolidBatchCount() const { return m_solidBatchCount; }
    bool hasVisibleIndexCache() const { return m_cacheOn; }
    bool getRegisterSolidBatchesOnce() const { return m_registerSolidBatchesOnce; }
    void setRegisterSolidBatchesOnce(bool once) { m_registerSolidBatchesOnce = once; }
    u32 getMaxSolidIndexCount() const { return m_maxSolidIndices; }
    u32 getMaxTransparentIndexCount() const { return m_maxTransparentIndices; }
    // The batch's visible count this frame (0 past the batches).
    u32 getVisibleCount(u32 batch) const { return batch < m_records.size() ? m_records[batch].visibleCount : 0; }

    // The names of the segment culling values 0, 1, 2, 4 and 8, by position.
    static const c8* const SegmentCullingNames[];

private:
    struct SBatchRecord {
        u32 visibleCount;
        u32 countAtLastDraw;
        u32 lastUpdateTick;
        u32 dirty;
        u32 listStart;
    };
    struct SCacheEntry {
        u32 cachedCount;
        u32 capacity;
        u32 start;
    };

    void initDefaults();
    bool isTransparentBatch(u32 batch) const;
    bool segmentPassesCulling(const CBatchMesh::SSegment& segment, s32 culling, const struct SViewFrustum* frustum) const;
    void addVisibleSegment(CBatchMesh::SSegment& segment);
    void registerSolidBatches();
    void registerTransparentSegments();
    void rebuildCache();
    void renderSolidBatch(video::IVideoDriver& driver, u32 batch);
    void renderTransparentSegment(video::IVideoDriver& driver, CBatchMesh::SSegment& segment);
    void flushTransparentBatch(video::IVideoDriver& driver);
    void drawBatch(video::IVideoDriver& driver, u32 batch, const boost::intrusive_ptr<video::IBuffer>& indices,
                   u32 indexCount);
    u32 listedIndexCount(u32 batch) const;
    // Sets the dirty bit when the visible count moved since the last draw,
    // and stamps the tick.
    void noteVisibilityUpdate(u32 batch);

    boost::intrusive_ptr<CBatchMesh> m_mesh;
    s32 m_segmentCulling;
    u32 m_maxSolidIndices;
    u32 m_maxTransparentIndices;
    s32 m_solidBatchCount;
    bool m_registerSolidBatchesOnce;
    boost::intrusive_ptr<video::IBuffer> m_transparentIndices;
    bool m_cacheOn;
    std::vector<SCacheEntry> m_cacheEntries;
    std::vector<u16> m_cacheIndices;
    std::vector<SBatchRecord> m_records;
    std::vector<CBatchMesh::SSegment*> m_lists;
    s32 m_currentTransparentBatch;
    NodeArray m_uncompiledNodes;
};

} // namespace scene
} // namespace quarn
