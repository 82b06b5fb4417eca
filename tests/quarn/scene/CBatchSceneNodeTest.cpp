// The batch scene node through the recording driver: which segments each
// culling type draws from a fixed camera, the visible-index cache, disabled
// segments, transparent runs merged into one draw, and the attributes.
#include "quarn/scene/CBatchSceneNode.h"

#include "BatchMeshSupport.h"
#include "SceneNodeFixture.h"

#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CCameraSceneNode.h"

#include <set>

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;
typedef core::vector3df V;

// Counts the index copies the cache is meant to spare.
class CCountingBatchNode : public CBatchSceneNode {
public:
    using CBatchSceneNode::CBatchSceneNode;
    // Counts and then forwards, so the real indices still reach the destination and the draws can
    // be checked in the same test as the count.
    u32 updateIndices(u32 batch, video::IBuffer& destination, const video::IBuffer& source) override {
        ++updates;
        return CBatchSceneNode::updateIndices(batch, destination, source);
    }
    u32 updates = 0;
};

// Five quad segments of one solid batch, seen from a camera at the origin
// looking along +z (far plane 3000).
const V Inside(0, 0, 10);
// The order in which a test passes these to addQuadBatch gives the segment numbers its expected
// sets use.
const V Behind(0, 0, -10);
const V BeyondFar(0, 0, 5000);
const V LeftOfView(-200, 0, 10);  // in the frustum's box, outside the left plane
const V AboveView(0, 500, 10);    // outside the top plane only

class BatchSceneNodeTest : public test::SceneNodeTest {
protected:
    BatchSceneNodeTest() {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 1), false);
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        m_smgr->setActiveCamera(camera);
    }

    // The mesh must have its batches before this is called, since setup prepares the node for
    // them. The pointer returned is kept alive by the scene's root, not by the caller.
    CCountingBatchNode* addNode(const boost::intrusive_ptr<CBatchMesh>& mesh) {
        CCountingBatchNode* node = new CCountingBatchNode(-1, mesh, m_smgr.get());
        m_smgr->getRootSceneNode()->addChild(node);
        node->drop();
        node->setup(false, m_driver.get());
        return node;
    }

    // One frame at a new engine tick; the segments drawn, by the quad
    // their indices name (each segment owns vertices 4k .. 4k + 3).
    std::multiset<u32> frame() {
        // A segment is listed once per tick, so without this step a second frame would find its
        // segments already listed.
        ++os::Timer::TickCount;
        m_driver->clearRecords();
        m_smgr->drawAll();
        std::multiset<u32> drawn;
        // A quad's six indices begin with its first vertex, 4k, so every sixth index divided by 4
        // gives k: 8 / 4 is segment 2. This holds for quads of a single batch, as each batch
        // numbers its vertices from 0. A multiset keeps duplicates, so a segment drawn twice fails
        // the comparison.
        for (const video::CRecordingDriver::SDraw& draw : m_driver->getDraws())
            for (size_t i = 0; i < draw.indices.size(); i += 6)
                drawn.insert(draw.indices[i] / 4);
        return drawn;
    }
};

TEST_F(BatchSceneNodeTest, EachCullingTypeDrawsItsVisibleSet) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    test::addQuadBatch(*mesh, *m_driver, {Inside, Behind, BeyondFar, LeftOfView, AboveView}, material(false));
    CCountingBatchNode* node = addNode(mesh);
    // Type 0 culls nothing and type 4 rejects none of these five. Type 1 drops the quads behind
    // and beyond the far plane but keeps 3 and 4; type 2 leaves only the one in view; type 8 also
    // keeps the one above it. The types are not flags to combine: 3 is no type, so nothing is
    // drawn.
    const struct {
        s32 culling;
        std::multiset<u32> expected;
    } cases[] = {
        {0, {0, 1, 2, 3, 4}},
        {4, {0, 1, 2, 3, 4}},
        {1, {0, 3, 4}},
        {2, {0}},
        {8, {0, 4}},
        {3, {}},
    };
    // The same cases run in the same order both ways, so a cache that kept the indices of the
    // previous culling type would show up as a wrong set.
    for (bool cache : {true, false}) {
        node->setVisibleIndexCache(cache);
        for (const auto& c : cases) {
            node->setSegmentCulling(c.culling);
            EXPECT_EQ(c.expected, frame()) << "culling " << c.culling << (cache ? " with" : " without") << " the cache";
        }
    }
    // With the manager's culling off every enabled segment is drawn.
    EXPECT_TRUE(m_smgr->isCullingEnabled()) << "the node gives the manager its culling back";
    node->setSegmentCulling(ECT_FRUSTUM_BOX);
    // The node's own type would leave only segment 0, so drawing all five shows that the manager's
    // switch comes first.
    m_smgr->setCullingEnabled(false);
    EXPECT_EQ(std::multiset<u32>({0, 1, 2, 3, 4}), frame());
}

TEST_F(BatchSceneNodeTest, CacheRebuildsIndicesOnlyWhenTheVisibleSetChanges) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    test::addQuadBatch(*mesh, *m_driver, {Inside, V(3, 0, 10), V(-3, 0, 10)}, material(false));
    CCountingBatchNode* node = addNode(mesh);
    EXPECT_EQ(std::multiset<u32>({0, 1, 2}), frame());
    EXPECT_EQ(1u, node->updates);
    EXPECT_EQ(std::multiset<u32>({0, 1, 2}), frame());
    EXPECT_EQ(1u, node->updates) << "the same segments: the cached indices are drawn";

    // Both directions matter: old indices would go on drawing the disabled quad here, and would
    // leave it out once it is enabled again.
    mesh->getSegment(2).enabled = 0;
    EXPECT_EQ(std::multiset<u32>({0, 1}), frame()) << "one fewer";
    EXPECT_EQ(2u, node->updates);
    mesh->getSegment(2).enabled = 1;
    EXPECT_EQ(std::multiset<u32>({0, 1, 2}), frame()) << "one more";
    EXPECT_EQ(3u, node->updates);
    EXPECT_EQ(std::multiset<u32>({0, 1, 2}), frame());
    EXPECT_EQ(3u, node->updates);

    // Without the cache every frame gathers its indices.
    node->setVisibleIndexCache(false);
    frame();
    frame();
    // Three rebuilds from before plus one for each of the two frames, although the visible set did
    // not change.
    EXPECT_EQ(5u, node->updates);
}

TEST_F(BatchSceneNodeTest, SegmentsAreDrawnOncePerTickAndNeverWhenDisabled) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    test::addQuadBatch(*mesh, *m_driver, {Inside, V(3, 0, 10)}, material(false));
    CCountingBatchNode* node = addNode(mesh);
    mesh->getSegment(1).enabled = 0;
    // Type 3 is left out because it draws nothing, whether a segment is enabled or not.
    for (s32 culling : {0, 1, 2, 4, 8})
        for (bool cache : {true, false}) {
            node->setSegmentCulling(culling);
            node->setVisibleIndexCache(cache);
            EXPECT_EQ(std::multiset<u32>({0}), frame()) << culling;
        }
    // Registered twice in one tick, a segment is still listed once.
    ++os::Timer::TickCount;
    m_driver->clearRecords();
    node->onRegisterSceneNode();
    node->onRegisterSceneNode();
    // The count is that of the latest registration and not a sum, so it is 0 although the first
    // call had listed segment 0.
    EXPECT_EQ(0u, node->getVisibleCount(0)) << "the second registration found it already listed";
}

TEST_F(BatchSceneNodeTest, SolidBatchesRegisterOnceOrOneByOne) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    const MaterialPtr a = material(false), b = material(false);
    test::addQuadBatch(*mesh, *m_driver, {Inside}, a);
    test::addQuadBatch(*mesh, *m_driver, {V(3, 0, 10)}, b);
    CCountingBatchNode* node = addNode(mesh);
    EXPECT_EQ(2, node->getSolidBatchCount());
    for (bool once : {true, false}) {
        node->setRegisterSolidBatchesOnce(once);
        ++os::Timer::TickCount;
        // Registration and drawing are run apart here so that the list can be counted between
        // them.
        m_smgr->registerSceneNodes();
        // With one registration the node's single entry draws both batches; otherwise each batch
        // has its own entry. The number of draws is the same.
        EXPECT_EQ(once ? 1u : 2u, m_smgr->getRegisteredCount(ESNRP_SOLID)) << once;
        m_driver->clearRecords();
        m_smgr->renderLists(m_driver.get());
        EXPECT_EQ(2u, m_driver->getDraws().size()) << "one draw per solid batch";
    }
}

TEST_F(BatchSceneNodeTest, ConsecutiveTransparentSegmentsOfOneBatchMakeOneDraw) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    test::addQuadBatch(*mesh, *m_driver, {V(0, 0, 10), V(0, 0, 20)}, material(true));
    addNode(mesh);
    const std::multiset<u32> both = {0, 1};
    EXPECT_EQ(both, frame());
    EXPECT_EQ(1u, m_driver->getDraws().size()) << "two consecutive entries of one batch";

    // A transparent mesh between them in depth splits the run.
    m_smgr->addMeshSceneNode(meshOf({material(true)}), 0, -1, V(0, 0, 15));
    frame();
    u32 batchDraws = 0;
    for (const video::CRecordingDriver::SDraw& draw : m_driver->getDraws())
        batchDraws += draw.indexed && draw.indices.size() == 6 ? 1 : 0;
    EXPECT_EQ(2u, batchDraws);
}

TEST_F(BatchSceneNodeTest, AttributesRoundTripTheCullingNamesByPosition) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    test::addQuadBatch(*mesh, *m_driver, {Inside}, material(false));
    CCountingBatchNode* node = addNode(mesh);
    EXPECT_EQ(CBatchSceneNode::TypeCode, static_cast<u32>(node->getType()));
    // The values are 0 and powers of two, but the names are stored by position: 4 is the fourth
    // name and 8 the fifth, so value and position differ from 4 on.
    const struct {
        s32 value;
        const char* name;
    } names[] = {{0, "false"}, {1, "box"}, {2, "frustum_box"}, {4, "frustum_sphere"}, {8, "frustum_box_3"}};
    for (const auto& n : names) {
        io::IAttributes* attributes = io::createAttributes();
        node->setSegmentCulling(n.value);
        node->serializeAttributes(attributes);
        EXPECT_STREQ(n.name, attributes->getEnum("SegmentAutomaticCulling")) << n.value;
        EXPECT_EQ(6, attributes->getInt("Max index count (solid)"));
        EXPECT_EQ(1, attributes->getInt("Solid batch count"));
        // The node is given a different culling type after writing, so the value checked below can
        // only come from the attributes.
        node->setSegmentCulling(-7);
        attributes->setAttribute("Solid batch count", 9);
        attributes->setAttribute("HasVisibleIndexCache", false);
        node->deserializeAttributes(attributes);
        EXPECT_EQ(n.value, node->getSegmentCulling());
        EXPECT_EQ(1, node->getSolidBatchCount()) << "read-only values are not read";
        EXPECT_FALSE(node->hasVisibleIndexCache());
        // Turned on again so that the next pass has to read false from its attributes and cannot
        // pass on a value left over from this one.
        node->setVisibleIndexCache(true);
        attributes->drop();
    }
    // Without the attribute the culling type is -1 and nothing is drawn.
    CCountingBatchNode* reader = addNode(mesh);
    // Both nodes show the same mesh, so the first is hidden to leave the frame to the reader.
    node->setVisible(false);
    io::IAttributes* partial = io::createAttributes();
    // The reader is told to be visible, so the empty frame comes from its culling type and not
    // from a hidden node.
    partial->addBool("Visible", true, false);
    reader->deserializeAttributes(partial);
    EXPECT_EQ(-1, reader->getSegmentCulling());
    EXPECT_TRUE(frame().empty());
    partial->drop();
}

} // namespace
} // namespace scene
} // namespace quarn
