#pragma once

#include "quarn/core/EEndian.h"
#include "quarn/core/SAllocator.h"
#include "quarn/scene/IMesh.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"

#include <vector>

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
namespace video {
class IVideoDriver;
}

namespace scene {

// Where an archive's batch materials come from: the archive loader asks for
// each batch's stored material index. Null refuses the archive.
class IBatchMaterialSource {
public:
    virtual ~IBatchMaterialSource() {}
    virtual boost::intrusive_ptr<video::CMaterial> getBatchMaterial(u16 index) = 0;
};

// Told when a segment's content was rebaked (updateSegmentContent).
class IBatchSegmentObserver {
public:
    virtual ~IBatchSegmentObserver() {}
    virtual void onSegmentContentUpdated(class CBatchMesh& mesh, u32 segment, bool updated, bool flag) = 0;
};

// A static mesh of batches for the batch scene node: each batch is one mesh
// buffer drawn with one material, and its index range is cut into segments
// (one per stretch of geometry a source node gave), each with its own index
// range, vertex range and box, so that the node culls and draws them one by
// one. Segment records lie in one flat byte array with a fixed stride (a
// derived mesh may ask for a larger one and keep extra data behind each
// record); a batch's records are contiguous, and batch and segment
// positions are 16-bit.
//
// Filled by static compilation (addBatch, addSegment, setBuffer), then made
// drawable by the node's setup (sort, updateBoundingBox,
// initStaticSegmentBoundingBoxes). A segment cut from a mesh buffer flagged
// dynamic keeps that buffer (not counted) and may be rebaked later; sort
// moves such segments behind the static ones of their batch.
//
// The count starts at 0; the creator takes the first reference. Main thread
// only.
class CBatchMesh : public IMesh {
public:
    struct SSegmentInfo {
        u32 batch;
        u32 indexInBatch;
    };
    typedef std::vector<SSegmentInfo, core::SAllocator<SSegmentInfo> > SegmentInfoArray;

    // One segment record: the first bytes of its stride in the record array.
    struct SSegment {
        // The owning mesh's table: entry `index` names the segment's batch.
        const SegmentInfoArray* infoTable;
        u32 index;
        // The mesh buffer a dynamic segment was cut from; null when static.
        CMeshBuffer* sourceMeshBuffer;
        core::aabbox3df* boundingBox;
        u32 indexStart;
        u32 indexEnd;
        // One past the last index slot reserved for the segment.
        u32 indexLimit;
        // Engine tick at which the batch node last listed it as visible.
        u32 lastVisibleTick;
        u8 enabled;
        // The box came from the engine's box pool and goes back there.
        u8 ownsBoundingBox;
        s16 renderingLayer;
        u16 vertexStart;
        u16 vertexEnd;
        u16 vertexLimit;

        u32 getBatch() const { return (*infoTable)[index].batch; }
        bool isDynamic() const { return sourceMeshBuffer != 0; }
    };

    struct SBatch {
        boost::intrusive_ptr<CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
        u16 firstSegment;
        u16 endSegment;
        // After sort the static segments take the batch's first slots.
        u16 staticSegmentCount;

        u16 getSegmentCount() const { return static_cast<u16>(endSegment - firstSegment); }
    };
    typedef std::vector<SBatch, core::SAllocator<SBatch> > BatchArray;

    // Bytes of one segment record in the archive.
    static constexpr u32 SegmentRecordSize = 49;

    // segmentStride: bytes per record, at least sizeof(SSegment), rounded up
    // to the record's alignment.
    explicit CBatchMesh(u32 segmentStride = sizeof(SSegment));
    ~CBatchMesh() override;

    CBatchMesh(const CBatchMesh&) = delete;
    CBatchMesh& operator=(const CBatchMesh&) = delete;

    // Not supported: null.
    boost::intrusive_ptr<IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_batches.size()); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // Refreshed first when the static part is dirty, or once per engine tick
    // while the mesh has dynamic batches.
    const core::aabbox3df& getBoundingBox() const override;
    // Taken as given and stamped with the current tick.
    void setBoundingBox(const core::aabbox3df& box) override;

    // Filling ---------------------------------------------------------------
    // Appends an empty batch; its position.
    u32 addBatch();
    // Appends a segment to the last batch (there must be one), starting where
    // the batch's previous segment ends; its segment index (global).
    u32 addSegment(u16 vertexCount, u32 indexCount, s16 renderingLayer);
    // Batch i's geometry, a private copy of material under a generated name
    // and a fresh attribute map over the buffer's streams.
    void setBuffer(u32 index, const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                   const boost::intrusive_ptr<video::CMaterial>& material);
    // Marks segment `segment` as cut from a dynamic mesh buffer, with the
    // box of the node it came from (not owned). For the compile step.
    void setSegmentSource(u32 segment, CMeshBuffer* source, core::aabbox3df* nodeBox);

    // Ordering and boxes ----------------------------------------------------
    // Solid batches first, then transparent ones (not stable); order gets the
    // old position of each new one (batch count entries). The solid count.
    u32 sortBatches(video::IVideoDriver* driver, u32* order);
    // sortBatches, then each mixed batch's dynamic segments are moved behind
    // its static ones with the geometry repacked to match, and the static
    // records get their boxes from the static-segment box array. The solid
    // batch count.
    u32 sort(video::IVideoDriver* driver);
    // Every static segment's box from its vertices.
    void initStaticSegmentBoundingBoxes();
    void updateBoundingBox() const;
    // Rebakes segment `segment` from new source geometry through the batch
    // baker of material's shader (when update is not 0), then tells the
    // observer. Geometry that does not fit the slots reserved for the
    // segment, or a shader without a baker, is logged and nothing is baked.
    void updateSegmentContent(u32 segment, const CMeshBuffer& source, u32 update, bool flag,
                              const boost::intrusive_ptr<video::CMaterial>& material,
                              const boost::intrusive_ptr<video::CVertexAttributeMap>& attributeMap,
                              video::IVideoDriver* driver);
    void setSegmentObserver(IBatchSegmentObserver* observer) { m_segmentObserver = observer; }

    // Removes every batch and segment (the source buffers' links reset).
    void clear();
    // Gives back the unused capacity of the arrays.
    void strip();

    // Archive -------------------------------------------------------------
    // Writes the mesh as a zip archive of its records, multi-byte values
    // big-endian when byteOrder is EE_BIG; with streaming also the
    // per-segment data offsets. False, logged, when a segment has no box or
    // a batch's geometry cannot be written.
    virtual bool save(io::IWriteFile* file, video::IVideoDriver* driver, os::E_ENDIAN byteOrder, bool flag,
                      bool streaming) const;
    // Replaces the content with an archive's; the batch materials come from
    // materials. A malformed archive (missing entry, short record, count or
    // range past the data, 16-bit limit exceeded) is refused whole with one
    // log line naming the entry and record, and the mesh is left as it was.
    virtual bool load(io::IReadFile* file, video::IVideoDriver* driver, IBatchMaterialSource* materials);

    // Hooks for derived meshes over the bytes of a record's stride behind the
    // SSegment; nothing here.
    virtual void init() {}
    virtual void saveSegmentExtraData(const u8* extra, io::IWriteFile* file, bool swap) const;
    virtual bool loadSegmentExtraData(u8* extra, io::IReadFile* file, bool swap);

    // Reading ---------------------------------------------------------------
    void getIndexRange(u32& first, u32& end, const SSegment& segment) const;
    u32 getSegmentCount() const { return static_cast<u32>(m_segmentInfos.size()); }
    u32 getSegmentStride() const { return m_segmentStride; }
    SSegment& getSegment(u32 slot) { return *reinterpret_cast<SSegment*>(&m_segmentData[size_t(slot) * m_segmentStride]); }
    const SSegment& getSegment(u32 slot) const {
        return *reinterpret_cast<const SSegment*>(&m_segmentData[size_t(slot) * m_segmentStride]);
    }
    const BatchArray& getBatches() const { return m_batches; }
    const SegmentInfoArray& getSegmentInfos() const { return m_segmentInfos; }
    u32 getDynamicBatchCount() const { return m_dynamicBatchCount; }
    const core::aabbox3df& getStaticBoundingBox() const { return m_staticBoundingBox; }
    const std::vector<core::aabbox3df, core::SAllocator<core::aabbox3df> >& getStaticSegmentBoxes() const {
        return m_staticSegmentBoxes;
    }
    bool isBoundingBoxDirty() const { return m_boundingBoxDirty != 0; }
    u32 getBoundingBoxTick() const { return m_boundingBoxTick; }

    // The number of render passes over all techniques of the map's renderer.
    static u16 getNbVertexAttributeMapsDataSize(const video::CMaterialVertexAttributeMap& attributeMap);

private:
    typedef std::vector<u8, core::SAllocator<u8> > ByteArray;
    friend class CBatchMeshArchiveReader;

    void appendRecord();
    // The batch's static boxes, computed afresh, united.
    core::aabbox3df staticBoxOf(const SBatch& batch) const;
    void repackMixedBatch(SBatch& batch);
    bool bakeSegment(SSegment& segment, SBatch& batch, const CMeshBuffer& source,
                     const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CVertexAttributeMap>& attributeMap,
                     video::IVideoDriver* driver);
    static void releaseBox(SSegment& segment);
    void destroyRecords();

    ByteArray m_segmentData;
    SegmentInfoArray m_segmentInfos;
    BatchArray m_batches;
    std::vector<core::aabbox3df, core::SAllocator<core::aabbox3df> > m_staticSegmentBoxes;
    mutable core::aabbox3df m_staticBoundingBox;
    mutable core::aabbox3df m_boundingBox;
    u32 m_dynamicBatchCount;
    mutable u32 m_boundingBoxTick;
    u32 m_segmentStride;
    mutable u8 m_boundingBoxDirty;
    IBatchSegmentObserver* m_segmentObserver;
};

} // namespace scene
} // namespace quarn
