// The batch mesh: segment ranges as they are added, the solid-first batch
// partition, the static-first repacking of mixed batches (geometry moved,
// triangles kept), the boxes and where they live, and the pooled boxes'
// return.
#include "quarn/scene/CBatchMesh.h"

#include "BatchMeshSupport.h"
#include "SceneNodeFixture.h"

#include "support/CCaptureLogger.h"

#include "quarn/core/Timer.h"

#include <algorithm>

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;

class BatchMeshTest : public test::SceneNodeTest {
protected:
    boost::intrusive_ptr<CBatchMesh> m_mesh{new CBatchMesh()};
};

TEST_F(BatchMeshTest, SegmentsStartWhereTheirBatchsPreviousSegmentEnds) {
    EXPECT_EQ(0u, m_mesh->addBatch());
    // The arguments are the vertex count, the index count and the layer. A segment joins the batch
    // added last, and its ranges are worked out from these counts alone, before the batch has a
    // buffer.
    EXPECT_EQ(0u, m_mesh->addSegment(4, 6, 0));
    EXPECT_EQ(1u, m_mesh->addSegment(3, 9, 5));
    EXPECT_EQ(1u, m_mesh->addBatch());
    EXPECT_EQ(2u, m_mesh->addSegment(7, 12, -2)) << "segment indices are global";
    EXPECT_EQ(3u, m_mesh->addSegment(1, 3, 0));

    // Segment 1 follows segment 0: vertices 4 to 4 + 3 = 7, indices 6 to 6 + 9 = 15. Segment 2 is
    // the first of batch 1, so its ranges start again at 0, and segment 3 follows it from index 12
    // and vertex 7.
    const struct {
        u32 indexStart, indexEnd, vertexStart, vertexEnd;
        s16 layer;
    } expected[] = {{0, 6, 0, 4, 0}, {6, 15, 4, 7, 5}, {0, 12, 0, 7, -2}, {12, 15, 7, 8, 0}};
    for (u32 i = 0; i < 4; ++i) {
        const CBatchMesh::SSegment& s = m_mesh->getSegment(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(i, s.index);
        EXPECT_EQ(expected[i].indexStart, s.indexStart);
        EXPECT_EQ(expected[i].indexEnd, s.indexEnd);
        // The limit is the end of the reserved range and the end that of the used part. They are
        // equal until new content leaves slots over.
        EXPECT_EQ(s.indexEnd, s.indexLimit);
        EXPECT_EQ(expected[i].vertexStart, s.vertexStart);
        EXPECT_EQ(expected[i].vertexEnd, s.vertexEnd);
        EXPECT_EQ(s.vertexEnd, s.vertexLimit);
        EXPECT_EQ(expected[i].layer, s.renderingLayer);
        EXPECT_EQ(1, s.enabled);
        EXPECT_FALSE(s.boundingBox);
        EXPECT_EQ(i < 2 ? 0u : 1u, s.getBatch());
    }
    // The infos are looked up by global segment number: segment 3 is the second of batch 1, hence
    // position 1.
    EXPECT_EQ(1u, m_mesh->getSegmentInfos()[3].indexInBatch);
    // Batch 1 holds the half-open range 2 to 4, so the end is one past its last segment.
    EXPECT_EQ(2, m_mesh->getBatches()[1].firstSegment);
    EXPECT_EQ(4, m_mesh->getBatches()[1].endSegment);
    EXPECT_FALSE(m_mesh->clone());
}

TEST_F(BatchMeshTest, SortBatchesPutsSolidBatchesFirst) {
    // A C++ array cannot have length 0. An empty mesh has no batches to order, so the one element
    // is never written or read.
    u32 none[1];
    EXPECT_EQ(0u, m_mesh->sortBatches(m_driver.get(), none));

    const MaterialPtr s1 = material(false), t1 = material(true), s2 = material(false), t2 = material(true);
    for (const MaterialPtr& m : {s1, t1, s2, t2})
        test::addQuadBatch(*m_mesh, *m_driver, {core::vector3df(0, 0, 0)}, m);
    // The mesh keeps private copies of the materials, so a batch cannot be followed by its
    // material pointer. The renderer is the same object before and after the sort and serves as
    // the batch's mark.
    std::vector<const video::CMaterialRenderer*> renderers;
    for (u32 i = 0; i < 4; ++i)
        renderers.push_back(m_mesh->getMaterial(i)->getMaterialRenderer().get());
    EXPECT_NE(s1.get(), m_mesh->getMaterial(0).get()) << "a private copy";

    u32 order[4];
    EXPECT_EQ(2u, m_mesh->sortBatches(m_driver.get(), order));
    // order[i] is the old position of the batch now at i. The solid batches 0 and 2 keep their
    // order, while the transparent ones come out reversed, 3 before 1, so callers must use this
    // table and not assume a stable sort.
    const u32 expected[4] = {0, 2, 3, 1};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], order[i]) << i;
        EXPECT_EQ(renderers[expected[i]], m_mesh->getMaterial(i)->getMaterialRenderer().get()) << i;
    }
}

TEST_F(BatchMeshTest, SortMovesDynamicSegmentsBehindStaticOnesWithTheirGeometry) {
    const u32 batch = test::addQuadBatch(
        *m_mesh, *m_driver,
        {core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), core::vector3df(20, 0, 0), core::vector3df(30, 0, 0)},
        material(false));
    // Segments 0 and 2 come from a dynamic source.
    boost::intrusive_ptr<CMeshBuffer> source = test::makePositionBuffer(*m_driver, {{0, 0, 0}});
    // Larger than a quad's own box, so the checks below can tell it from one worked out from
    // vertices. The mesh keeps the pointer, so the box must live as long as the segments that use
    // it.
    core::aabbox3df nodeBox(-5, -5, -5, 5, 5, 5);
    m_mesh->setSegmentSource(0, source.get(), &nodeBox);
    m_mesh->setSegmentSource(2, source.get(), &nodeBox);
    // The reference is taken before the sort and read after it: the geometry is moved within the
    // same buffer.
    const CMeshBuffer& buffer = *m_mesh->getMeshBuffer(batch);
    // Taken while slot and segment number still agree. After the sort getSegment(k) goes by slot,
    // and s.index leads back to the entry here.
    std::vector<std::vector<core::vector3df> > before;
    for (u32 i = 0; i < 4; ++i)
        before.push_back(test::trianglePositions(buffer, m_mesh->getSegment(i).indexStart, m_mesh->getSegment(i).indexEnd));

    EXPECT_EQ(1u, m_mesh->sort(m_driver.get()));
    EXPECT_EQ(1u, m_mesh->getDynamicBatchCount());
    EXPECT_TRUE(buffer.getFlag() & CMeshBuffer::FLAG_APPENDED) << "a batch holding dynamic segments is dynamic";
    EXPECT_EQ(2, m_mesh->getBatches()[0].staticSegmentCount);

    // Slots now hold the segments 1, 3 (static) then 0, 2 (dynamic), packed.
    const u32 slotSegments[4] = {1, 3, 0, 2};
    for (u32 k = 0; k < 4; ++k) {
        const CBatchMesh::SSegment& s = m_mesh->getSegment(k);
        SCOPED_TRACE(k);
        EXPECT_EQ(slotSegments[k], s.index);
        // Each slot takes 4 vertices and 6 indices. Segment 0, now in slot 2, has vertices 8 to 12
        // and indices 12 to 18.
        EXPECT_EQ(4 * k, s.vertexStart);
        EXPECT_EQ(4 * k + 4, s.vertexEnd);
        EXPECT_EQ(6 * k, s.indexStart);
        EXPECT_EQ(6 * k + 6, s.indexLimit);
        EXPECT_EQ(0u, m_mesh->getSegmentInfos()[s.index].batch);
        EXPECT_EQ(k, m_mesh->getSegmentInfos()[s.index].indexInBatch);
        // Moving vertices means rewriting indices too. Segment 1 goes from vertex 4 to vertex 0,
        // so its indices must drop by 4 or they would name another quad's corners.
        EXPECT_EQ(before[s.index], test::trianglePositions(buffer, s.indexStart, s.indexEnd))
            << "the segment's triangles are where they were";
    }
    // Static records take the static box array; dynamic ones keep the node's box.
    EXPECT_EQ(&m_mesh->getStaticSegmentBoxes()[0], m_mesh->getSegment(0).boundingBox);
    EXPECT_EQ(&m_mesh->getStaticSegmentBoxes()[1], m_mesh->getSegment(1).boundingBox);
    EXPECT_EQ(&nodeBox, m_mesh->getSegment(2).boundingBox);
    EXPECT_EQ(m_mesh.get(), source->getBatchOwner());
    EXPECT_EQ(2u, source->getBatchSegment()) << "the last dynamic segment that names the source";

    m_mesh->initStaticSegmentBoundingBoxes();
    // Slot 0 holds the quad centred at x = 10, so its box starts at 9. Slot 1 holds the one at 30,
    // which ends at 31.
    EXPECT_EQ(core::vector3df(9, -1, 0), m_mesh->getSegment(0).boundingBox->MinEdge);
    EXPECT_EQ(core::vector3df(31, 1, 0), m_mesh->getSegment(1).boundingBox->MaxEdge);
    // The mesh box: the static part united with the dynamic boxes.
    const core::aabbox3df& box = m_mesh->getBoundingBox();
    // The static part spans x 9 to 31, y -1 to 1 and z 0; the dynamic box spans -5 to 5 on each
    // axis. The union is -5 to 31 in x and -5 to 5 in y and z.
    EXPECT_EQ(core::vector3df(-5, -5, -5), box.MinEdge);
    EXPECT_EQ(core::vector3df(31, 5, 5), box.MaxEdge);

    m_mesh->clear();
    // The source outlives the cleared batches, so a link left in place would name a segment that
    // is gone.
    EXPECT_FALSE(source->getBatchOwner()) << "clear resets the source's link";
    EXPECT_EQ(0u, m_mesh->getMeshBufferCount());
}

TEST_F(BatchMeshTest, StaticOnlyMeshHasNoDynamicBatchAndKeepsItsBox) {
    test::addQuadBatch(*m_mesh, *m_driver, {core::vector3df(0, 0, 0), core::vector3df(4, 0, 0)}, material(false));
    test::addQuadBatch(*m_mesh, *m_driver, {core::vector3df(0, 8, 0)}, material(true));
    EXPECT_EQ(1u, m_mesh->sort(m_driver.get()));
    EXPECT_EQ(0u, m_mesh->getDynamicBatchCount());
    EXPECT_EQ(3u, m_mesh->getStaticSegmentBoxes().size());
    for (u32 i = 0; i < 3; ++i) {
        // The records point into the mesh's static box array and must not free what they point to.
        EXPECT_FALSE(m_mesh->getSegment(i).ownsBoundingBox);
        EXPECT_EQ(&m_mesh->getStaticSegmentBoxes()[i], m_mesh->getSegment(i).boundingBox);
    }
    m_mesh->updateBoundingBox();
    m_mesh->initStaticSegmentBoundingBoxes();
    EXPECT_FALSE(m_mesh->isBoundingBoxDirty());
    const u32 tick = m_mesh->getBoundingBoxTick();
    // A new tick would show any refresh per tick as a changed bounding box tick.
    ++os::Timer::TickCount;
    EXPECT_EQ(core::aabbox3df(-1, -1, 0, 5, 9, 0), m_mesh->getBoundingBox());
    EXPECT_EQ(tick, m_mesh->getBoundingBoxTick()) << "a static mesh's box is not recomputed per tick";
}

TEST_F(BatchMeshTest, BatchWithoutStaticSegmentsLeavesTheInitialStaticBox) {
    const u32 batch = test::addQuadBatch(*m_mesh, *m_driver, {core::vector3df(50, 0, 0)}, material(false));
    boost::intrusive_ptr<CMeshBuffer> source = test::makePositionBuffer(*m_driver, {{0, 0, 0}});
    core::aabbox3df nodeBox(49, -1, 0, 51, 1, 0);
    m_mesh->setSegmentSource(0, source.get(), &nodeBox);
    m_mesh->sort(m_driver.get());
    EXPECT_EQ(1u, m_mesh->getDynamicBatchCount());
    EXPECT_TRUE(m_mesh->getMeshBuffer(batch)->getFlag() & CMeshBuffer::FLAG_APPENDED);
    m_mesh->updateBoundingBox();
    // No static segment fed this box, so it still has its starting value. Uniting it with the
    // dynamic box would stretch the mesh box from 49 down to -1 in x, so it has to be left out.
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), m_mesh->getStaticBoundingBox());
    EXPECT_EQ(nodeBox, m_mesh->getBoundingBox()) << "every batch dynamic: the dynamic boxes alone";
}

class CObserver : public IBatchSegmentObserver {
public:
    void onSegmentContentUpdated(CBatchMesh&, u32 segment, bool updated, bool flag) override {
        calls.push_back({segment, updated, flag});
    }
    struct SCall {
        u32 segment;
        bool updated, flag;
        // Comparing two vectors of calls needs an equality for their elements, and a plain struct
        // has none of its own.
        bool operator==(const SCall& o) const { return segment == o.segment && updated == o.updated && flag == o.flag; }
    };
    std::vector<SCall> calls;
};

TEST_F(BatchMeshTest, SegmentContentIsRebakedInPlace) {
    const MaterialPtr solid = material(false);
    const u32 batch = test::addQuadBatch(*m_mesh, *m_driver, {core::vector3df(0, 0, 0), core::vector3df(10, 0, 0)}, solid);
    m_mesh->sort(m_driver.get());
    CObserver observer;
    m_mesh->setSegmentObserver(&observer);

    const std::vector<core::vector3df> triangle = {{7, 0, 0}, {8, 0, 0}, {7, 1, 0}};
    boost::intrusive_ptr<CMeshBuffer> source = test::makePositionBuffer(*m_driver, triangle);
    const boost::intrusive_ptr<video::CVertexAttributeMap> map(new video::CVertexAttributeMap(
        boost::intrusive_ptr<const video::CVertexStreams>(source->getVertexStreams())));
    m_mesh->updateSegmentContent(1, *source, 1, true, solid, map, m_driver.get());
    const CBatchMesh::SSegment& s = m_mesh->getSegment(1);
    // Segment 1 starts at vertex 4 and index 6. Three new vertices and three indices end it at 7
    // and 9, one vertex and three indices short of what is reserved.
    EXPECT_EQ(7, s.vertexEnd);
    EXPECT_EQ(8, s.vertexLimit) << "the reserved slots stay";
    EXPECT_EQ(9u, s.indexEnd);
    EXPECT_EQ(12u, s.indexLimit);
    EXPECT_EQ(triangle, test::trianglePositions(*m_mesh->getMeshBuffer(batch), s.indexStart, s.indexEnd));
    EXPECT_EQ(std::vector<core::vector3df>({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}}),
              test::trianglePositions(*m_mesh->getMeshBuffer(batch), 0, 6))
        << "the neighbour is untouched";

    // More than the segment's reserved slots is refused; without update only the observer hears of it.
    boost::intrusive_ptr<CMeshBuffer> large = test::makePositionBuffer(
        *m_driver, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}});
    // The logger has to exist before the call whose error it is to capture.
    CCaptureLogger log;
    // Nine points cannot fit the 4 vertices reserved for segment 0, so the content is refused as a
    // whole and its ranges stay as they were.
    m_mesh->updateSegmentContent(0, *large, 1, false, solid, map, m_driver.get());
    EXPECT_TRUE(log.contains("exceed segment 0", ELL_ERROR));
    EXPECT_EQ(6u, m_mesh->getSegment(0).indexEnd);
    m_mesh->updateSegmentContent(0, *large, 0, false, solid, map, m_driver.get());
    // The refused call is absent: the observer hears of the update done and of the call that asked
    // for none, but not of the failure.
    const std::vector<CObserver::SCall> expected = {{1, true, true}, {0, false, false}};
    EXPECT_TRUE(expected == observer.calls);
}

} // namespace
} // namespace scene
} // namespace quarn
