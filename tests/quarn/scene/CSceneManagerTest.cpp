/*
 * Checks the scene manager from the outside: a frame's passes and their sort rules, culling, the
 * tree walk, node lifetime, scene time, mesh loading, factories and attributes. Probe nodes
 * register themselves during the manager's walk and write down what they see when drawn, so most
 * tests build a small tree, run one frame and compare the log. Position tests set positions first,
 * then call update, then draw or cull. The fixture owns a fake driver, a file system and a
 * manager, and a derived fixture adds real materials for the orders keyed on them. A few
 * file-level globals stand in for state that plain function pointers cannot carry, and tests that
 * install such callbacks take them out again.
 */
#include "quarn/scene/CSceneManager.h"

#include "quarn/core/ICursorControl.h"
#include "quarn/core/IGUIEnvironment.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/IMeshCache.h"
#include "quarn/scene/IMeshLoader.h"
#include "quarn/scene/ISceneCollisionManager.h"
#include "quarn/scene/ISceneNodeAnimatorFactory.h"
#include "quarn/scene/ISceneNodeFactory.h"
#include "quarn/scene/SAnimatedMesh.h"
#include "quarn/scene/colladaMeshLoader.h"
#include "quarn/scene/sharedParticleBuffers.h"
#include "quarn/video/driver/batching/CBatchDriver.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/video/SDriverHolder.h"

#include "CRecordingAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

typedef boost::intrusive_ptr<video::CMaterial> MaterialPtr;

// What a probe saw while it was drawn.
struct SDrawn {
    // Copied rather than referenced, because the probe may already be destroyed when the test
    // reads the log.
    std::string name;
    E_SCENE_NODE_RENDER_PASS pass;
    // Compared by address only; the node behind it may be gone by the time the test looks.
    const ISceneNode* next;
    // Stays at -1 when the manager writes no layer for a following entry.
    s32 nextLayer;
    bool attached;
};

// A node that registers in one pass and records its drawing.
class CProbeNode : public ISceneNode {
public:
    // The log may be null, which makes the probe silent. The default box is a cube of edge 2
    // around the node's origin, the size the light and culling tests rely on unless they call
    // setBox.
    CProbeNode(const char* name, E_SCENE_NODE_RENDER_PASS pass, std::vector<SDrawn>* log)
        : ISceneNode(0, core::vector3df(0, 0, 0), core::quaternion(), core::vector3df(1, 1, 1)), m_pass(pass),
          m_log(log), m_box(-1, -1, -1, 1, 1, 1) {
        setName(name);
    }

    // Reports the name only when a test asked for it. The vector given to setDestroyedLog must
    // therefore outlive the node, while the draw log is not touched here and may go first.
    ~CProbeNode() override {
        if (m_destroyed)
            m_destroyed->push_back(getName());
    }

    // ESNRP_NONE turns the probe into a plain group: it registers nothing but still returns true,
    // so its children are walked. The hook runs after the registration on purpose: a node that
    // removes itself or another in the hook is already in the manager's lists, which is the
    // situation the removal test needs.
    bool onRegisterSceneNode() override {
        if (m_pass != ESNRP_NONE)
            getSceneManager()->registerNodeForRendering(this, m_material, 0, m_pass);
        if (duringRegister)
            duringRegister();
        return true;
    }
    // The record is taken before anything is queued for deletion, so it shows the state in which
    // the node was reached. The neighbour and the current pass have to be asked for here, since
    // the manager reports ESNRP_NONE and no next node once the frame is over.
    void render(void*) override {
        s32 layer = -1;
        const ISceneNode* next = getSceneManager()->getNextRenderedNode(0, &layer);
        if (m_log)
            m_log->push_back(
                SDrawn{getName(), getSceneManager()->getSceneNodeRenderPass(), next, layer, getParent() != 0});
        if (m_queue)
            getSceneManager()->addToDeletionQueue(m_queue);
    }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    s32 getRenderVertexCount(void*) const override { return m_vertexCount; }

    // The cached bounds have to be marked dirty along with the change, or a later culling test
    // could still see the old box.
    void setBox(const core::aabbox3df& box) {
        m_box = box;
        markBoxDirty();
    }
    void queueOnRender(ISceneNode* node) { m_queue = node; }
    void setMaterial(const MaterialPtr& material) { m_material = material; }
    void setPass(E_SCENE_NODE_RENDER_PASS pass) { m_pass = pass; }
    void setLog(std::vector<SDrawn>* log) { m_log = log; }
    void setVertexCount(s32 count) { m_vertexCount = count; }
    // Where the node's name goes when it is destroyed.
    void setDestroyedLog(std::vector<std::string>* log) { m_destroyed = log; }

    // Empty by default; when set, it is called on each registration of this node, so a node walked
    // twice runs it twice.
    std::function<void()> duringRegister;

private:
    E_SCENE_NODE_RENDER_PASS m_pass;
    MaterialPtr m_material;
    s32 m_vertexCount = -1;
    // Borrowed, like the two pointers after the box: the probe neither deletes nor references what
    // they point to.
    std::vector<SDrawn>* m_log;
    core::aabbox3df m_box;
    ISceneNode* m_queue = 0;
    std::vector<std::string>* m_destroyed = 0;
};

// A null driver with as many dynamic lights as asked.
class CLightsDriver : public video::CNullDriver {
public:
    explicit CLightsDriver(u16 lights) : CNullDriver(video::SDriverCreationParameters(), lights) {}
    u8 getClearStencil() const override { return m_stencil; }
    void setClearStencil(u8 stencil) override { m_stencil = stencil; }

private:
    u8 m_stencil = 0;
};

// Members are built in declaration order and destroyed in reverse, so the manager is made after
// the driver and file system it is given and goes before them. Tests may reset the manager early
// to look at what its destruction releases.
class SceneManagerTest : public ::testing::Test {
protected:
    // The false passed to the smart pointer takes over the reference that new created instead of
    // adding one; with true the manager would keep an extra reference and not be destroyed by
    // reset.
    SceneManagerTest()
        : m_driver(new CLightsDriver(4)), m_fileSystem(new io::CFileSystem()),
          m_smgr(new CSceneManager(m_driver.get(), m_fileSystem), false) {
        // The frame counters are shared by every manager: start from zero.
        m_smgr->drawAll();
    }

    // Hangs a probe under the given parent, or under the root when there is none. The creation
    // reference is dropped once the tree holds the node, so the returned pointer is good only
    // while the node stays in the tree or something else references it.
    CProbeNode* add(const char* name, E_SCENE_NODE_RENDER_PASS pass, ISceneNode* parent = 0) {
        CProbeNode* node = new CProbeNode(name, pass, &m_log);
        (parent ? parent : m_smgr->getRootSceneNode())->addChild(node);
        node->drop();
        return node;
    }
    // Places the camera at the origin looking along positive z, so "ahead" in the culling tests
    // means a large z and "behind" a negative one. The tree and the manager keep it alive after
    // the drop.
    CCameraSceneNode* addCamera() {
        CCameraSceneNode* camera =
            new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        m_smgr->setActiveCamera(camera);
        return camera;
    }
    // Joins the names in drawing order with single spaces, which lets one string comparison check
    // both who was drawn and in which order.
    std::string drawnNames() const {
        std::string names;
        for (const SDrawn& drawn : m_log)
            names += (names.empty() ? "" : " ") + drawn.name;
        return names;
    }
    // Reads a counter the manager publishes with a frame, so the value belongs to the last drawAll
    // and not to registrations made since.
    s32 parameter(const char* name) const { return m_smgr->getParameters()->getInt(name); }

    video::SDriverHolder<CLightsDriver> m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    boost::intrusive_ptr<CSceneManager> m_smgr;
    // Declared after the manager and so destroyed before it. Probes still in the tree then hold a
    // stale pointer, which does no harm as long as nothing is drawn during teardown.
    std::vector<SDrawn> m_log;
};

TEST_F(SceneManagerTest, ConstructionState) {
    EXPECT_EQ(m_smgr->getRegisteredSceneNodeFactoryCount(), 1u);
    EXPECT_EQ(m_smgr->getRegisteredSceneNodeAnimatorFactoryCount(), 1u);
    EXPECT_EQ(m_smgr->getMeshLoaderCount(), 1u);
    EXPECT_NE(m_smgr->getSceneCollisionManager(), nullptr);
    ASSERT_NE(m_smgr->getBatchDriver(), nullptr);
    // The two classes differ, so both are cast to void* to compare plain addresses.
    EXPECT_NE((void*)m_smgr->getBatchDriver(), (void*)m_driver.get());
    EXPECT_EQ(m_smgr->getBatchDriver()->getTextureManager(), m_driver->getTextureManager())
        << "the batch driver works with the real driver's managers";
    EXPECT_EQ(m_smgr->getShadowColor().color, video::SColor(0, 0, 0, 150).color);
    EXPECT_EQ(m_driver->getClearStencil(), 127);
    EXPECT_EQ(m_smgr->getRootSceneNode()->getID(), -1);
    EXPECT_EQ((u32)m_smgr->getRootSceneNode()->getType(), 1919380851u);
    EXPECT_EQ(m_smgr->getRootSceneNode()->getSceneManager(), m_smgr.get());
    EXPECT_EQ(m_smgr->getSceneNodeRenderPass(), ESNRP_NONE);
    EXPECT_TRUE(m_smgr->isCullingEnabled());
    EXPECT_NE(m_smgr->getMeshCache(), nullptr);
}

TEST_F(SceneManagerTest, FramePassesInOrder) {
    // Registered in the reverse of the drawing order.
    add("transparent", ESNRP_TRANSPARENT);
    add("data", ESNRP_RENDER_DATA_SORTED);
    add("solid", ESNRP_SOLID);
    add("sky", ESNRP_SKY_BOX);
    add("light", ESNRP_LIGHT);
    add("camera", ESNRP_CAMERA);
    m_smgr->drawAll();
    // An assertion and not an expectation, because the loop below indexes a six-element array by
    // the log's length.
    ASSERT_EQ(drawnNames(), "camera light sky solid data transparent");
    const E_SCENE_NODE_RENDER_PASS passes[] = {ESNRP_CAMERA, ESNRP_LIGHT, ESNRP_SKY_BOX,
                                               ESNRP_SOLID, ESNRP_RENDER_DATA_SORTED, ESNRP_TRANSPARENT};
    for (size_t i = 0; i < m_log.size(); ++i)
        EXPECT_EQ(m_log[i].pass, passes[i]) << m_log[i].name;
    EXPECT_EQ(m_smgr->getSceneNodeRenderPass(), ESNRP_NONE);
    // Six probes registered once each; no camera is active, so nothing is added to that.
    EXPECT_EQ(parameter("calls"), 6);
    EXPECT_EQ(parameter("culled"), 0);
}

TEST_F(SceneManagerTest, ActiveCameraRegistersFirstAndSetsTheView) {
    add("solid", ESNRP_SOLID);
    CCameraSceneNode* camera = addCamera();
    m_smgr->drawAll();
    // The active camera is registered ahead of the walk, and the walk then meets it again in the
    // tree. That makes 2 camera calls and 1 for the solid node, with the second camera call
    // refused and counted as culled.
    EXPECT_EQ(parameter("calls"), 3) << "the camera twice, the solid node once";
    EXPECT_EQ(parameter("culled"), 1) << "the tree walk's camera registration is refused";
    EXPECT_EQ(m_driver->getTransform(video::ETS_PROJECTION), camera->getProjectionMatrix());
    EXPECT_EQ(m_driver->getTransform(video::ETS_VIEW), camera->getViewMatrix());
    // Read a second time without a frame in between: reading a counter does not reset it.
    EXPECT_EQ(parameter("calls"), 3);
    m_smgr->drawAll();
    // Still 3 and not 6, so the counts cover a single frame.
    EXPECT_EQ(parameter("calls"), 3) << "counters are reset after being published";
}

TEST_F(SceneManagerTest, RefusedPassesAreCounted) {
    // The probe's own pass is ESNRP_NONE, so the walk in drawAll adds no call and the four calls
    // below are the whole count.
    CProbeNode* node = add("n", ESNRP_NONE);
    EXPECT_FALSE(m_smgr->registerNodeForRendering(node, MaterialPtr(), 0, ESNRP_NONE));
    EXPECT_FALSE(m_smgr->registerNodeForRendering(node, MaterialPtr(), 0, (E_SCENE_NODE_RENDER_PASS)42));
    // The first camera registration is accepted and the repeat refused. With the two bad passes
    // that makes 4 calls and 3 refusals, and a refused call counts in both numbers.
    EXPECT_TRUE(m_smgr->registerNodeForRendering(node, MaterialPtr(), 0, ESNRP_CAMERA));
    EXPECT_FALSE(m_smgr->registerNodeForRendering(node, MaterialPtr(), 0, ESNRP_CAMERA));
    m_smgr->drawAll();
    EXPECT_EQ(parameter("calls"), 4);
    EXPECT_EQ(parameter("culled"), 3);
    EXPECT_EQ(drawnNames(), "n") << "a registration made before the frame is drawn by it";
}

TEST_F(SceneManagerTest, LightsNearestFirstCutToTheDriverMaximum) {
    // Six lights for a driver that takes four. Sorted by distance they are 10, 20, 30, 40, 50, 60,
    // and the cut must come after the sort: cutting first in registration order would have kept 50
    // and 60.
    const f32 distances[] = {50, 10, 60, 20, 40, 30};
    const char* names[] = {"l50", "l10", "l60", "l20", "l40", "l30"};
    for (int i = 0; i < 6; ++i)
        add(names[i], ESNRP_LIGHT)->setPosition(0, 0, distances[i]);
    // A zero step moves no time but still goes through the tree, so positions set just before are
    // taken in before the frame sorts by them.
    m_smgr->update(0);
    ASSERT_EQ(m_driver->getMaxLightCount(), 4);
    m_smgr->drawAll();
    EXPECT_EQ(drawnNames(), "l10 l20 l30 l40");
}

TEST_F(SceneManagerTest, LargerLightsWinAtTheSameDistance) {
    add("small", ESNRP_LIGHT)->setPosition(0, 0, 10);
    CProbeNode* large = add("large", ESNRP_LIGHT);
    large->setPosition(0, 0, 12);
    // The sort key is the squared distance less a term that grows with the box. For these cubes it
    // is 1.5 times the edge squared: edge 10 gives 12*12 - 150 = -6, edge 2 gives 10*10 - 6 = 94.
    // The smaller key goes first, so the large light wins although it is farther away.
    large->setBox(core::aabbox3df(-5, -5, -5, 5, 5, 5));
    m_smgr->update(0);
    m_smgr->drawAll();
    EXPECT_EQ(drawnNames(), "large small") << "key 144 - 150 against 100 - 6";
}

TEST_F(SceneManagerTest, SolidByLayerWithTheNextEntry) {
    CProbeNode* low = add("low", ESNRP_SOLID);
    CProbeNode* high = add("high", ESNRP_SOLID);
    // Higher layers are drawn first, so 10 comes before 5 whatever the order of registration.
    low->setRenderingLayer(5);
    high->setRenderingLayer(10);
    m_smgr->drawAll();
    ASSERT_EQ(drawnNames(), "high low");
    EXPECT_EQ(m_log[0].next, low);
    EXPECT_EQ(m_log[0].nextLayer, 5);
    EXPECT_EQ(m_log[1].next, nullptr) << "the terminator follows the last entry";
    // Outside a frame there is no current entry, so asking for the next one has to give null and
    // not read a leftover list.
    EXPECT_EQ(m_smgr->getNextRenderedNode(), nullptr);
}

TEST_F(SceneManagerTest, AutomaticWithoutMaterialIsSolid) {
    add("auto", ESNRP_AUTOMATIC);
    m_smgr->drawAll();
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].pass, ESNRP_SOLID);
}

TEST_F(SceneManagerTest, TransparentFarToNearWithCameraOffset) {
    // No active camera: distances are measured from the origin.
    CProbeNode* near = add("near", ESNRP_TRANSPARENT);
    CProbeNode* far = add("far", ESNRP_TRANSPARENT);
    near->setPosition(0, 0, 10);
    far->setPosition(0, 20, 0);
    m_smgr->update(0);
    m_smgr->drawAll();
    // Transparent nodes go farthest first: 20 units away before 10.
    EXPECT_EQ(drawnNames(), "far near");
    m_log.clear();
    // The offset is added to the sort distance, not to the position. 500 outweighs the gap whether
    // plain distances (10 against 20) or squared ones (100 against 400) are compared, so near now
    // counts as the farther node.
    near->setCameraOffset(500);
    m_smgr->drawAll();
    EXPECT_EQ(drawnNames(), "near far");
    m_log.clear();
    // near still has its offset and would win on distance, but a layer below the one far was left
    // with sends it to the end.
    near->setRenderingLayer(-1);
    m_smgr->drawAll();
    EXPECT_EQ(drawnNames(), "far near") << "the layer comes before the distance";
}

TEST_F(SceneManagerTest, RenderDataPassIsGroupedByAddress) {
    // The entries point into one array, so their addresses have a defined order that rises with
    // the index.
    int data[3];
    class CDataNode : public CProbeNode {
    public:
        using CProbeNode::CProbeNode;
        void render(void* renderData) override { order.push_back(renderData); }
        std::vector<void*> order;
    };
    // The pass is ESNRP_NONE so the walk in drawAll does not add a fourth entry beside the three
    // registered by hand.
    CDataNode* dataNode = new CDataNode("d", ESNRP_NONE, &m_log);
    m_smgr->getRootSceneNode()->addChild(dataNode);
    dataNode->drop();
    // Registered as 2, 0, 1, so neither the registration order nor its reverse would pass for the
    // sorted one.
    m_smgr->registerNodeForRendering(dataNode, MaterialPtr(), &data[2], ESNRP_RENDER_DATA_SORTED);
    m_smgr->registerNodeForRendering(dataNode, MaterialPtr(), &data[0], ESNRP_RENDER_DATA_SORTED);
    m_smgr->registerNodeForRendering(dataNode, MaterialPtr(), &data[1], ESNRP_RENDER_DATA_SORTED);
    m_smgr->drawAll();
    EXPECT_EQ(dataNode->order, (std::vector<void*>{&data[0], &data[1], &data[2]}));
}

TEST_F(SceneManagerTest, WalkSkipsHiddenSubtreesAndRefusedChildren) {
    CProbeNode* hidden = add("hidden", ESNRP_SOLID);
    add("underHidden", ESNRP_SOLID, hidden);
    hidden->setVisible(false);
    CProbeNode* group = add("group", ESNRP_NONE);
    add("a", ESNRP_SOLID, group);
    CProbeNode* b = add("b", ESNRP_SOLID, group);
    add("c", ESNRP_SOLID, b);
    add("after", ESNRP_SOLID);
    // A walk by hand only fills the lists. They are not drawn or cleared until drawAll, so the
    // entries for a, b and c are still there when the frame's own walk adds a, b, c and after: 3 +
    // 4 = 7 draws.
    m_smgr->registerSceneNodes(group);
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_SOLID), 3u) << "the start's subtree only";
    m_smgr->drawAll();
    // Solid entries without material are in node-address order: compare sorted.
    std::vector<std::string> names;
    for (const SDrawn& drawn : m_log)
        names.push_back(drawn.name);
    // Node addresses change from run to run, so the drawing order cannot be compared directly
    // here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a", "after", "b", "b", "c", "c"}))
        << "the first walk's three, then the whole tree's four; nothing hidden";
}

TEST_F(SceneManagerTest, UndrawnListsAreEmptiedEveryFrame) {
    CProbeNode* node = add("n", ESNRP_RENDER_DATA_UNDRAWN);
    // One entry goes in by hand and one through the node's own registration during the frame, so
    // both ways into a list that is not drawn are covered.
    m_smgr->registerNodeForRendering(node, MaterialPtr(), 0, ESNRP_SHADOW_RECEIVER);
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_SHADOW_RECEIVER), 1u);
    m_smgr->drawAll();
    EXPECT_TRUE(m_log.empty()) << "neither list is drawn";
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_RENDER_DATA_UNDRAWN), 0u);
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_SHADOW_RECEIVER), 0u);
}

TEST_F(SceneManagerTest, DeletionQueueDetachesAfterTheLists) {
    CProbeNode* first = add("first", ESNRP_SOLID);
    CProbeNode* queued = add("queued", ESNRP_TRANSPARENT);
    // The solid pass runs before the transparent one, so the node is queued for deletion while its
    // own entry still waits to be drawn. It must be drawn anyway and leave the tree only after the
    // lists are done.
    first->queueOnRender(queued);
    // Adds a reference of our own, so the parent and the count can be read after the manager has
    // let go.
    boost::intrusive_ptr<ISceneNode> keep(queued);
    m_smgr->drawAll();
    ASSERT_EQ(drawnNames(), "first queued");
    EXPECT_TRUE(m_log[1].attached) << "still in the tree while the frame draws";
    EXPECT_EQ(queued->getParent(), nullptr);
    EXPECT_EQ(queued->getReferenceCount(), 1) << "only our reference is left";
    // Null has to be accepted quietly; the check is that the call returns.
    m_smgr->addToDeletionQueue(0);
}

// Tree: a (with child a1), then b. One node removes one node while it
// registers; whatever left the tree stays alive until the lists are drawn,
// in a frame and in the static compile's walk alike.
TEST_F(SceneManagerTest, NodesMayLeaveTheTreeWhileTheyRegister) {
    struct SCase {
        const char* actor;
        const char* removes;
        bool startAtA;
        const char* drawn; // sorted
        std::vector<std::string> destroyed;
        bool compile;
    };
    // What decides each result is how far the walk has come. When a removes itself, its child a1
    // has not been reached and is not drawn, though it dies with a. When b removes a, both a and
    // a1 are already registered, so both are drawn once more and destroyed afterwards. When a
    // removes b, the walk has not reached b and must not follow the old child list to it.
    const SCase cases[] = {
        {"a", "a", false, "a b", {"a", "a1"}, false},
        {"a", "b", false, "a a1", {"b"}, false},
        {"b", "a", false, "a a1 b", {"a", "a1"}, false},
        {"a1", "a", false, "a a1 b", {"a", "a1"}, false},
        {"a1", "a1", false, "a a1 b", {"a1"}, false},
        {"a", "a", true, "a", {"a", "a1"}, false},
        // A node that registered under a parent whose walk is over.
        {"b", "a1", false, "a a1 b", {"a1"}, false},
        {"b", "a1", false, "a a1 b", {"a1"}, true},
        {"b", "a", false, "a a1 b", {"a", "a1"}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.actor) + " removes " + c.removes + (c.startAtA ? ", walk from a" : "") +
                     (c.compile ? ", compiling" : ""));
        std::vector<std::string> destroyed;
        // Plain pointers: they are used to set up the nodes and, through the hook, while the nodes
        // are still in the tree. They must not be followed after the frame, which may have
        // destroyed them.
        std::map<std::string, CProbeNode*> nodes;
        nodes["a"] = add("a", ESNRP_SOLID);
        nodes["a1"] = add("a1", ESNRP_SOLID, nodes["a"]);
        nodes["b"] = add("b", ESNRP_SOLID);
        for (auto& named : nodes)
            named.second->setDestroyedLog(&destroyed);
        CProbeNode* removed = nodes[c.removes];
        // When a node removes itself, the function being run is a member of that very node. If the
        // tree's reference were the last one, the call would return into freed memory, which is
        // why the walk has to hold the nodes it works on.
        nodes[c.actor]->duringRegister = [removed]() { removed->remove(); };
        m_log.clear();
        // Compiling registers and draws the probes as a frame does, so the same log can be
        // compared. The returned object comes with a reference for the caller, given back at once.
        if (c.compile)
            m_smgr->compile(m_smgr->getRootSceneNode(), 0, false, 0, 0, 0u)->drop();
        else if (c.startAtA)
            m_smgr->drawAll(nodes["a"]);
        else
            m_smgr->drawAll();
        std::vector<std::string> names;
        for (const SDrawn& drawn : m_log)
            names.push_back(drawn.name);
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : " ") + name;
        EXPECT_EQ(joined, c.drawn);
        // Only who was destroyed matters, not the order, which follows from how the lists and the
        // tree give up their references.
        std::sort(destroyed.begin(), destroyed.end());
        EXPECT_EQ(destroyed, c.destroyed) << "released once the frame is drawn";
        // Empties the tree for the next case, and has to happen while destroyed is still in scope,
        // because the surviving nodes write their names into it as they die.
        m_smgr->getRootSceneNode()->removeAll();
    }
}

TEST_F(SceneManagerTest, UpdateTime) {
    // The timer runs on during the test, so the scene time is checked against a reading before and
    // one after instead of one exact value.
    const u32 before = os::Timer::getTime();
    m_smgr->update(CSceneManager::TimerTime);
    const f32 start = m_smgr->getSceneTime();
    EXPECT_GE(start, (f32)before);
    EXPECT_LE(start, (f32)os::Timer::getTime());
    m_smgr->update(16.0f);
    m_smgr->update(16.0f);
    // An exact comparison works because a float holds whole milliseconds exactly up to 2^24, a
    // little over four and a half hours.
    EXPECT_EQ(m_smgr->getSceneTime(), start + 32.0f);
}

// Time runs forward only, and reaches the tree as a count it can hold.
TEST_F(SceneManagerTest, UpdateRefusesStepsBackAndHoldsTheCount) {
    CProbeNode* node = add("n", ESNRP_NONE);
    // Records the last time it was handed and how often it ran, which shows whether a step reached
    // the tree at all.
    CRecordingAnimator* animator = new CRecordingAnimator();
    node->addAnimator(animator);
    animator->drop();
    m_smgr->update(100.0f);
    ASSERT_EQ(animator->lastTime, 100u);
    // NaN needs its own place in the list: it is neither below zero nor above any limit, so a
    // check made of plain comparisons can let it through. One accepted NaN would turn the scene
    // time into NaN for good.
    const f32 refused[] = {-16.0f, -0.5f, -INFINITY, INFINITY, NAN};
    for (f32 step : refused) {
        SCOPED_TRACE(step);
        // A fresh logger in each round, so each refused step has to produce its own warning and
        // cannot pass on an earlier one.
        CCaptureLogger log;
        const int animated = animator->animated;
        m_smgr->update(step);
        EXPECT_EQ(m_smgr->getSceneTime(), 100.0f);
        EXPECT_EQ(animator->animated, animated) << "the tree is left alone";
        EXPECT_TRUE(log.contains("refused", ELL_WARNING));
    }
    m_smgr->update(0.0f);
    EXPECT_EQ(animator->lastTime, 100u) << "a zero step is a step";
    // 100 + 5,000,000,000 is beyond 4,294,967,295, the largest 32-bit count. Converting such a
    // float to an unsigned integer is undefined in C++, so the value has to be limited before the
    // conversion.
    m_smgr->update(5e9f);
    EXPECT_EQ(animator->lastTime, 0xFFFFFFFFu) << "past 2^32 ms the count holds at its largest";
}

TEST_F(SceneManagerTest, Culling) {
    // Types 3 and 4 are not culling types; 0 never culls.
    CProbeNode* node = add("n", ESNRP_NONE);
    addCamera();
    m_smgr->update(0);
    // Brings the camera's view up to date without drawing a frame, so isCulled can be asked
    // directly.
    m_smgr->setupCamera();
    struct SCase {
        const char* where;
        core::aabbox3df box;
        bool culled[6]; // types 0, 1, 2, 3, 4, 8
    };
    // The cases tell the types apart. Type 1 tests against a box around the whole view, so it
    // keeps things beside the camera that lie outside the planes, such as y = 20 at depth 10, and
    // drops x = -9000, which is outside even that box. Type 2 tests the planes. Type 8 drops the
    // box on the left but keeps the one above, so it does not test every side.
    const SCase cases[] = {
        {"ahead", core::aabbox3df(-1, -1, 99, 1, 1, 101), {false, false, false, false, false, false}},
        {"behind", core::aabbox3df(-1, -1, -101, 1, 1, -99), {false, true, true, false, false, true}},
        {"far off to the side", core::aabbox3df(-9001, -1, 9, -9000, 1, 11), {false, true, true, false, false, true}},
        {"above, near the camera", core::aabbox3df(-1, 20, 10, 1, 21, 11), {false, false, true, false, false, false}},
        {"left, near the camera", core::aabbox3df(-101, -1, 10, -100, 1, 11), {false, false, true, false, false, true}},
        {"NaN", core::aabbox3df(0, 0, 0, 0, 0, NAN), {false, true, true, false, false, true}},
    };
    const s32 types[] = {0, 1, 2, 3, 4, 8};
    for (const SCase& c : cases) {
        node->setBox(c.box);
        for (int t = 0; t < 6; ++t) {
            node->setAutomaticCulling(types[t]);
            // The node sits untransformed at the origin, so its box in the world equals the one
            // set on it and both forms of the question must agree.
            EXPECT_EQ(m_smgr->isCulled(node), c.culled[t]) << c.where << ", type " << types[t];
            EXPECT_EQ(m_smgr->isCulled(c.box, types[t]), c.culled[t]) << c.where << ", type " << types[t];
        }
    }
    // Uses the box behind the camera, which ECT_BOX culls, so the false results below come from
    // the switch and from the missing camera and not from the box.
    node->setBox(cases[1].box);
    node->setAutomaticCulling(ECT_BOX);
    m_smgr->setCullingEnabled(false);
    EXPECT_FALSE(m_smgr->isCulled(node));
    EXPECT_TRUE(m_smgr->isCulled(cases[1].box, ECT_BOX)) << "the box form ignores the switch";
    m_smgr->setCullingEnabled(true);
    m_smgr->setActiveCamera(0);
    EXPECT_FALSE(m_smgr->isCulled(node)) << "no camera, no culling";
}

// Without a far plane the view runs on: the box test must not cull what
// the planes keep, however far ahead it lies.
TEST_F(SceneManagerTest, CameraWithoutAFarPlaneCullsByThePlanes) {
    CProbeNode* node = add("n", ESNRP_NONE);
    CCameraSceneNode* camera = addCamera();
    struct SCase {
        const char* where;
        core::aabbox3df box;
        bool culled; // types 1, 2 and 8 alike
        bool culledWithFarPlane;
    };
    // The second box lies 99,999 units ahead and 3,000 to the side, a slope of about 0.03, so it
    // is well inside the view angle while far outside a box drawn around a view of limited depth.
    // The last two cases give the same answer in both modes and show that the rest of the culling
    // still works.
    const SCase cases[] = {
        {"ahead, past the far value", core::aabbox3df(-1, -1, 4999, 1, 1, 5001), false, true},
        {"far ahead and up to the side", core::aabbox3df(3000, 2000, 99999, 3001, 2001, 100001), false, true},
        {"ahead, within the far value", core::aabbox3df(-1, -1, 99, 1, 1, 101), false, false},
        {"behind", core::aabbox3df(-1, -1, -101, 1, 1, -99), true, true},
    };
    const s32 types[] = {ECT_BOX, ECT_FRUSTUM_BOX, ECT_FRUSTUM_BOX_3};
    for (bool farToInfinity : {true, false}) {
        camera->setFarToInifinity(farToInfinity);
        // The far setting changed on a camera already in use; the update and setup have to run
        // again before the new view is tested.
        m_smgr->update(0);
        m_smgr->setupCamera();
        for (const SCase& c : cases) {
            node->setBox(c.box);
            for (s32 type : types) {
                node->setAutomaticCulling(type);
                EXPECT_EQ(m_smgr->isCulled(node), farToInfinity ? c.culled : c.culledWithFarPlane)
                    << c.where << ", type " << type << (farToInfinity ? ", far at infinity" : ", far plane");
            }
        }
    }
    // The loop ended with a far plane, so the setting is turned back on here. No separate camera
    // setup follows, because the frame has to do that itself.
    node->setBox(cases[1].box);
    node->setAutomaticCulling(ECT_FRUSTUM_BOX);
    camera->setFarToInifinity(true);
    m_smgr->update(0);
    m_log.clear();
    node->setPass(ESNRP_SOLID);
    m_smgr->drawAll();
    EXPECT_EQ(drawnNames(), "n") << "drawn by the frame";
}

TEST_F(SceneManagerTest, CulledSubtreeIsNotRegistered) {
    CProbeNode* parent = add("parent", ESNRP_SOLID);
    add("child", ESNRP_SOLID, parent);
    // The parent lies behind the camera and is culled, and the walk stops there. The child sets no
    // culling of its own, so it is missing from the log only because its parent was not entered.
    parent->setPosition(0, 0, -500);
    parent->setAutomaticCulling(ECT_BOX);
    addCamera();
    m_smgr->update(0);
    m_smgr->drawAll();
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(parameter("culled"), 1) << "only the camera's refusal: culled nodes are not counted";
}

TEST_F(SceneManagerTest, FindersAndActiveCamera) {
    CProbeNode* group = add("group", ESNRP_NONE);
    CProbeNode* camera = add("camera", ESNRP_NONE, group);
    camera->setID(7);
    // Names are matched without regard to case: the node is called "camera".
    EXPECT_EQ(m_smgr->getSceneNodeFromName("CAMERA"), camera);
    EXPECT_EQ(m_smgr->getSceneNodeFromId(7), camera);
    EXPECT_EQ(m_smgr->getSceneNodeFromId(8), nullptr);
    EXPECT_EQ(m_smgr->getSceneNodeFromType(ESNT_ANY, group), group);
    ISceneNode::NodeArray all;
    m_smgr->getSceneNodesFromType(ESNT_ANY, all);
    // The root, the group and the probe; the root itself counts as a result.
    EXPECT_EQ(all.size(), 3u);

    CCameraSceneNode* active = addCamera();
    const s32 count = active->getReferenceCount();
    // Setting the same camera again must not take a second reference, nor drop the old one before
    // the new one is held, which could destroy the camera in between.
    m_smgr->setActiveCamera(active);
    EXPECT_EQ(active->getReferenceCount(), count);

    // Removing the active camera from the tree leaves the manager without one.
    boost::intrusive_ptr<CCameraSceneNode> keep(active);
    active->remove();
    EXPECT_EQ(m_smgr->getActiveCamera(), nullptr);
    EXPECT_EQ(active->getReferenceCount(), 1) << "only ours is left";
    // A frame without a camera has to run through as well.
    m_smgr->drawAll();
}

TEST_F(SceneManagerTest, ClonedManagerOwnsItsNodes) {
    CEmptySceneNode* group = new CEmptySceneNode(3);
    m_smgr->getRootSceneNode()->addChild(group);
    group->addChild(new CEmptySceneNode(4));
    // The inner node was created in the call above and no pointer to it was kept, so its creation
    // reference is given back through the child list.
    group->getChildren().front()->drop();
    group->drop();
    // With true the tree is copied too. The copied node is found by the same ID but is a different
    // object and answers to the new manager, while the mesh cache is shared.
    boost::intrusive_ptr<CSceneManager> copy = m_smgr->createNewSceneManager(true);
    ISceneNode* copied = copy->getSceneNodeFromId(4);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, m_smgr->getSceneNodeFromId(4));
    EXPECT_EQ(copied->getSceneManager(), copy.get());
    EXPECT_EQ(copy->getMeshCache(), m_smgr->getMeshCache()) << "one cache for both";
    copy->drawAll();
}

// Meshes ----------------------------------------------------------------------

class CTestLoader : public IMeshLoader {
public:
    explicit CTestLoader(const char* extension) : m_extension(extension) {}
    bool isALoadableFileExtension(const char* name) const override {
        asked.push_back(name);
        const std::string n(name);
        // The length is checked first because the subtraction is unsigned: for a name shorter than
        // the suffix it would wrap to a huge position and compare would throw.
        return n.size() >= m_extension.size() && n.compare(n.size() - m_extension.size(), m_extension.size(), m_extension) == 0;
    }
    boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override {
        positions.push_back(file->getPos());
        return made;
    }
    mutable std::vector<std::string> asked;
    std::vector<long> positions;
    boost::intrusive_ptr<IAnimatedMesh> made;

private:
    std::string m_extension;
};

boost::intrusive_ptr<IAnimatedMesh> newMesh() {
    return boost::intrusive_ptr<IAnimatedMesh>(new SAnimatedMesh());
}

TEST_F(SceneManagerTest, MeshLoadersNewestFirstAndCached) {
    char bytes[4] = {1, 2, 3, 4};
    CTestLoader* older = new CTestLoader(".bdae");
    CTestLoader* newer = new CTestLoader(".bdae");
    older->made = newMesh();
    newer->made = newMesh();
    m_smgr->addExternalMeshLoader(older);
    m_smgr->addExternalMeshLoader(newer);
    m_smgr->addExternalMeshLoader(0);
    EXPECT_EQ(m_smgr->getMeshLoaderCount(), 3u) << "the built-in loader and ours";

    io::IReadFile* file = m_fileSystem->createMemoryReadFile(bytes, 4, "Units/Tank.BDAE");
    // Moved away from the start on purpose. The loader must see position 0, so the manager has to
    // rewind the file before handing it over.
    file->seek(2);
    EXPECT_EQ(m_smgr->getMesh(file), newer->made);
    // The loader is asked with the lower-cased name, while the cache is looked up with the name as
    // given.
    EXPECT_EQ(newer->asked, std::vector<std::string>{"units/tank.bdae"});
    EXPECT_EQ(newer->positions, std::vector<long>{0});
    EXPECT_TRUE(older->asked.empty());
    EXPECT_EQ(m_smgr->getMeshCache()->getMeshByFilename("Units/Tank.BDAE"), newer->made);
    // No such file exists to be opened, so a mesh can only come from the cache.
    EXPECT_EQ(m_smgr->getMesh("Units/Tank.BDAE"), newer->made) << "the cache answers without a file";
    EXPECT_EQ(m_smgr->getMesh((io::IReadFile*)0), nullptr);
    file->drop();

    CCaptureLogger logger;
    // No registered loader takes this suffix, which leads to a different message from the one for
    // a file that cannot be opened.
    io::IReadFile* other = m_fileSystem->createMemoryReadFile(bytes, 4, "house.obj");
    EXPECT_EQ(m_smgr->getMesh(other), nullptr);
    other->drop();
    EXPECT_TRUE(logger.contains("Could not load mesh, file format seems to be unsupported", ELL_ERROR));
    EXPECT_EQ(m_smgr->getMesh("no/such/file.bdae"), nullptr);
    EXPECT_TRUE(logger.contains("Could not load mesh, because file could not be opened.", ELL_ERROR));
    // Gives back our creation references; the manager holds its own to both loaders.
    older->drop();
    newer->drop();
}

TEST_F(SceneManagerTest, BuiltInColladaLoaderClaimsDatabasesAndLoadsNothing) {
    IMeshLoader* builtIn = m_smgr->getMeshLoader(0);
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(m_smgr->getMeshLoader(1), nullptr);
    struct SCase {
        const char* name;
        bool taken;
    };
    const SCase cases[] = {
        {"units/tank.bdae", true},
        {"units/tank.bdae.zip", true},
        {".bdae", true},
        {"units/tank.dae", false},
        {"units/bdae", false},
        {"units/tank.BDAE", false}, // the manager lower-cases before asking
    };
    for (const SCase& c : cases)
        EXPECT_EQ(builtIn->isALoadableFileExtension(c.name), c.taken) << c.name;

    char bytes[4] = {1, 2, 3, 4};
    CCaptureLogger logger;
    // The loader claims the file and then returns no mesh, so two errors are expected: its own and
    // the manager's general one. A failed load must leave nothing in the cache.
    io::IReadFile* file = m_fileSystem->createMemoryReadFile(bytes, 4, "Units/Tank.BDAE");
    EXPECT_EQ(m_smgr->getMesh(file), nullptr);
    file->drop();
    EXPECT_TRUE(logger.contains("Collada databases cannot be loaded in this program", ELL_ERROR));
    EXPECT_TRUE(logger.contains("Could not load mesh, file format seems to be unsupported", ELL_ERROR));
    EXPECT_EQ(m_smgr->getMeshCache()->getMeshByFilename("Units/Tank.BDAE"), nullptr);
}

// A loader the Collada library would install.
IMeshLoader* s_installedLoader = 0;
// The creation reference passes to the manager with the return value. The pointer is also kept in
// a global, since a plain function has nowhere else to leave it for the test.
IMeshLoader* createInstalledLoader(CSceneManager*, const boost::intrusive_ptr<io::IFileSystem>&) {
    s_installedLoader = new CTestLoader(".bdae");
    return s_installedLoader;
}

TEST_F(SceneManagerTest, InstalledColladaLoaderIsTheBuiltInOne) {
    setColladaMeshLoaderCreator(&createInstalledLoader);
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(m_driver.get(), m_fileSystem), false);
    // The creator is consulted while a manager is constructed, so it can go right after that. Left
    // in place, it would give the managers of later tests this loader too.
    setColladaMeshLoaderCreator(0);
    EXPECT_EQ(manager->getMeshLoaderCount(), 1u);
    EXPECT_EQ(manager->getMeshLoader(0), s_installedLoader);
    EXPECT_EQ(s_installedLoader->getReferenceCount(), 1) << "the manager holds the creation reference";
    boost::intrusive_ptr<CSceneManager> later(new CSceneManager(m_driver.get(), m_fileSystem), false);
    EXPECT_NE(later->getMeshLoader(0), s_installedLoader) << "removing the creator brings the null loader back";
}

// Factories -------------------------------------------------------------------

// Makes empty nodes of one named type, and counts what it is asked.
class CTestNodeFactory : public ISceneNodeFactory {
public:
    CTestNodeFactory(E_SCENE_NODE_TYPE type, const char* name, s32 id) : m_type(type), m_name(name), m_id(id) {}

    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override {
        // Counted before the type check, so a refused request counts too; the test uses this to
        // see which factories were asked.
        ++asked;
        if (type != m_type)
            return 0;
        ISceneNode* node = new CEmptySceneNode(m_id);
        // With a parent the tree holds the node and the creation reference is dropped. Without one
        // the caller receives that reference.
        if (parent) {
            parent->addChild(node);
            node->drop();
        }
        return node;
    }
    ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent) override {
        // An unknown name becomes ESNT_UNKNOWN, which the other overload refuses. Going through it
        // also means that a request by name is counted once.
        return addSceneNode(std::string(typeName) == m_name ? m_type : ESNT_UNKNOWN, parent);
    }
    u32 getCreatableSceneNodeTypeCount() const override { return 1; }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32 index) const override { return index ? ESNT_UNKNOWN : m_type; }
    const c8* getCreateableSceneNodeTypeName(u32 index) const override { return index ? 0 : m_name; }
    const c8* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const override {
        return type == m_type ? m_name : 0;
    }

    int asked = 0;

private:
    E_SCENE_NODE_TYPE m_type;
    const char* m_name;
    s32 m_id;
};

// A kind the default animator factory does not name (the unused value 9).
const E_SCENE_NODE_ANIMATOR_TYPE TestType = (E_SCENE_NODE_ANIMATOR_TYPE)9;

// Creates nothing and only names one type, since the test is about which factory's name is
// returned.
class CTestAnimatorFactory : public ISceneNodeAnimatorFactory {
public:
    explicit CTestAnimatorFactory(const char* name) : m_name(name) {}
    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE, ISceneNode*) override { return 0; }
    u32 getCreatableSceneNodeAnimatorTypeCount() const override { return 1; }
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 index) const override {
        return index == 0 ? TestType : ESNAT_UNKNOWN;
    }
    const c8* getCreateableSceneNodeAnimatorTypeName(u32 index) const override {
        return index == 0 ? getCreateableSceneNodeAnimatorTypeName(TestType) : 0;
    }
    ISceneNodeAnimator* createSceneNodeAnimator(const c8*, ISceneNode*) override { return 0; }
    const c8* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override {
        return type == TestType ? m_name : 0;
    }

private:
    const char* m_name;
};

TEST_F(SceneManagerTest, NodeFactoriesNewestFirst) {
    EXPECT_STREQ(m_smgr->getSceneNodeTypeName(ESNT_EMPTY), "empty") << "the default factory's name";

    boost::intrusive_ptr<CTestNodeFactory> older(new CTestNodeFactory(ESNT_EMPTY, "empty", 1), false);
    boost::intrusive_ptr<CTestNodeFactory> newer(new CTestNodeFactory(ESNT_EMPTY, "blank", 2), false);
    m_smgr->registerSceneNodeFactory(older.get());
    m_smgr->registerSceneNodeFactory(newer.get());
    m_smgr->registerSceneNodeFactory(0);
    ASSERT_EQ(m_smgr->getRegisteredSceneNodeFactoryCount(), 3u);
    EXPECT_EQ(m_smgr->getSceneNodeFactory(1), older.get());
    EXPECT_EQ(m_smgr->getSceneNodeFactory(2), newer.get());
    EXPECT_EQ(m_smgr->getSceneNodeFactory(3), nullptr);
    // One reference is ours and one the manager's.
    EXPECT_EQ(older->getReferenceCount(), 2);

    EXPECT_STREQ(m_smgr->getSceneNodeTypeName(ESNT_EMPTY), "blank");
    EXPECT_EQ(m_smgr->getSceneNodeTypeName(ESNT_UNKNOWN), nullptr);

    // The newer factory is asked first and does not know "empty"; the older
    // one answers before the default factory is asked.
    ISceneNode* node = m_smgr->addSceneNode("empty");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getID(), 1);
    EXPECT_EQ(node->getParent(), m_smgr->getRootSceneNode()) << "no parent: under the root";
    EXPECT_EQ(newer->asked, 1);
    // The newer factory knows this name, so the request ends there: its count becomes 2 while the
    // older one stays at 1.
    ISceneNode* child = m_smgr->addSceneNode("blank", node);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getID(), 2);
    EXPECT_EQ(child->getParent(), node);
    EXPECT_EQ(older->asked, 1) << "the newer factory answered; the older was not asked";
    EXPECT_EQ(m_smgr->addSceneNode("nothing"), nullptr);

    // The tree goes with the manager, so the raw node pointers above are not valid from here on.
    m_smgr.reset();
    EXPECT_EQ(older->getReferenceCount(), 1) << "the manager gives its references back";
}

TEST_F(SceneManagerTest, AnimatorFactoriesOldestFirst) {
    boost::intrusive_ptr<CTestAnimatorFactory> older(new CTestAnimatorFactory("spin"), false);
    boost::intrusive_ptr<CTestAnimatorFactory> newer(new CTestAnimatorFactory("turn"), false);
    m_smgr->registerSceneNodeAnimatorFactory(older.get());
    m_smgr->registerSceneNodeAnimatorFactory(newer.get());
    m_smgr->registerSceneNodeAnimatorFactory(0);
    ASSERT_EQ(m_smgr->getRegisteredSceneNodeAnimatorFactoryCount(), 3u);
    EXPECT_EQ(m_smgr->getSceneNodeAnimatorFactory(2), newer.get());
    EXPECT_EQ(m_smgr->getSceneNodeAnimatorFactory(3), nullptr);
    // Both test factories name this type, and the one registered first answers. This is the
    // reverse of the node factories, where "blank" from the newer one won.
    EXPECT_STREQ(m_smgr->getAnimatorTypeName(TestType), "spin");
    EXPECT_STREQ(m_smgr->getAnimatorTypeName(ESNAT_ROTATION), "rotation") << "the default factory is the oldest";
    EXPECT_EQ(m_smgr->getAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
    m_smgr.reset();
    EXPECT_EQ(older->getReferenceCount(), 1);
}

// The services a device hands a manager ---------------------------------------

class CTestGUIEnvironment : public gui::IGUIEnvironment {};

// Does nothing; the test looks only at who holds references to it and who hands it on.
class CTestCursorControl : public gui::ICursorControl {
public:
    void setVisible(bool) override {}
    bool isVisible() const override { return false; }
    void setPosition(const core::position2d<f32>&) override {}
    void setPosition(f32, f32) override {}
    void setPosition(const core::position2d<s32>&) override {}
    void setPosition(s32, s32) override {}
    const core::position2d<s32>& getPosition() override { return m_position; }
    core::position2d<f32> getRelativePosition() override { return core::position2d<f32>(0, 0); }
    void setReferenceRect(core::rect<s32>*) override {}

private:
    core::position2d<s32> m_position;
};

TEST_F(SceneManagerTest, DeviceServicesAreHeldAndPassedOn) {
    boost::intrusive_ptr<CTestCursorControl> cursor(new CTestCursorControl(), false);
    boost::intrusive_ptr<CTestGUIEnvironment> gui(new CTestGUIEnvironment(), false);
    boost::intrusive_ptr<CSceneManager> manager(
        new CSceneManager(m_driver.get(), m_fileSystem, cursor.get(), m_smgr->getMeshCache(), gui.get()), false);
    // The manager and its animator factory (for the camera animators) hold it.
    EXPECT_EQ(cursor->getReferenceCount(), 3);
    EXPECT_EQ(gui->getReferenceCount(), 2);
    EXPECT_EQ(manager->getMeshCache(), m_smgr->getMeshCache());
    boost::intrusive_ptr<CSceneManager> second = manager->createNewSceneManager(false);
    EXPECT_EQ(second->getCursorControl(), cursor.get());
    EXPECT_EQ(second->getGUIEnvironment(), gui.get());
    EXPECT_EQ(second->getFileSystem(), m_fileSystem);
    // The second manager adds two references, its own and its animator factory's: 3 + 2 = 5. The
    // GUI environment has a single holder per manager, which is why it started at 2.
    EXPECT_EQ(cursor->getReferenceCount(), 5);
    second.reset();
    manager.reset();
    EXPECT_EQ(cursor->getReferenceCount(), 1);
    EXPECT_EQ(gui->getReferenceCount(), 1);
}

// Collects the calls in order. The callbacks are plain function pointers, so the record has to be
// global.
std::string s_released;
void releaseClassic() { s_released += "classic "; }
void releaseCollada() { s_released += "collada "; }

TEST_F(SceneManagerTest, DestructionFreesSharedParticleBuffers) {
    s_released.clear();
    // Installed in the opposite order to the expected calls, so the result shows that the slot and
    // not the time of installation decides. ESPB_COUNT is no slot and must be ignored; otherwise a
    // third word would appear.
    setSharedParticleBufferRelease(ESPB_COLLADA, &releaseCollada);
    setSharedParticleBufferRelease(ESPB_CLASSIC, &releaseClassic);
    setSharedParticleBufferRelease(ESPB_COUNT, &releaseClassic);
    m_smgr.reset();
    // Cleared so that managers destroyed by later tests do not call these functions.
    setSharedParticleBufferRelease(ESPB_CLASSIC, 0);
    setSharedParticleBufferRelease(ESPB_COLLADA, 0);
    EXPECT_EQ(s_released, "classic collada ");
}

TEST_F(SceneManagerTest, AttributesRoundTripAndResetTheRoot) {
    ISceneNode* root = m_smgr->getRootSceneNode();
    root->setName("level");
    root->setID(12);
    // Quarters are exact in binary, so the values can be compared for equality after the round
    // trip.
    m_smgr->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1));
    io::IAttributes* attributes = io::createAttributes();
    root->serializeAttributes(attributes);
    EXPECT_EQ(attributes->getAttributeCount(), 3u) << "the root carries the manager's attributes, not a node's";

    boost::intrusive_ptr<CSceneManager> other(new CSceneManager(m_driver.get(), m_fileSystem), false);
    ISceneNode* otherRoot = other->getRootSceneNode();
    // Each of these is moved off its default, because the attributes do not carry them. Loading
    // must still put them back, or a level would inherit the previous root's placement and
    // visibility.
    otherRoot->setPosition(1, 2, 3);
    otherRoot->setRotation(core::quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    otherRoot->setScale(core::vector3df(2, 2, 2));
    otherRoot->setVisible(false);
    otherRoot->setAutomaticCulling(ECT_FRUSTUM_BOX);
    otherRoot->setIsDebugObject(true);
    other->deserializeAttributes(attributes);
    attributes->drop();

    EXPECT_STREQ(otherRoot->getName(), "level");
    EXPECT_EQ(otherRoot->getID(), 12);
    const video::SColorf& light = other->getAmbientLight();
    EXPECT_EQ(light.r, 0.25f);
    EXPECT_EQ(light.g, 0.5f);
    EXPECT_EQ(light.b, 0.75f);
    EXPECT_EQ(light.a, 1.0f);
    EXPECT_EQ(otherRoot->getPosition(), core::vector3df(0, 0, 0));
    EXPECT_EQ(otherRoot->getScale(), core::vector3df(1, 1, 1));
    EXPECT_EQ(otherRoot->getRotation(), core::quaternion(0, 0, 0, 1));
    EXPECT_TRUE(otherRoot->isVisible());
    EXPECT_EQ(otherRoot->getAutomaticCulling(), ECT_NONE);
    EXPECT_FALSE(otherRoot->isDebugObject());
    // No update has run on this manager since, so loading has to refresh the absolute
    // transformation as well as the relative one.
    EXPECT_EQ(otherRoot->getAbsoluteTransformation().getTranslation(), core::vector3df(0, 0, 0));
}

// A camera that answers events as told.
class CAnsweringCamera : public CCameraSceneNode {
public:
    CAnsweringCamera() : CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false) {}
    bool onEvent(const SEvent& event) override {
        seen = &event;
        return answer;
    }
    const SEvent* seen = 0;
    bool answer = true;
};

TEST_F(SceneManagerTest, UserEventsGoToTheActiveCamera) {
    // The camera only passes the event on: its content does not matter here.
    alignas(16) char storage[64] = {};
    const SEvent& event = *reinterpret_cast<const SEvent*>(storage);
    EXPECT_FALSE(m_smgr->postEventFromUser(event)) << "no camera";
    boost::intrusive_ptr<CAnsweringCamera> camera(new CAnsweringCamera(), false);
    // The camera is not put into the tree: being the active one is enough to receive events, and
    // its answer becomes the result of the post.
    m_smgr->setActiveCamera(camera.get());
    EXPECT_TRUE(m_smgr->postEventFromUser(event));
    EXPECT_EQ(camera->seen, &event);
    camera->answer = false;
    EXPECT_FALSE(m_smgr->postEventFromUser(event));
    m_smgr->setActiveCamera(0);
}

// Material-keyed order --------------------------------------------------------

// A fixed renderer of three techniques whose hash words order them Single,
// Other, Double; materials of it, and probes that draw with them.
class SceneManagerMaterialTest : public SceneManagerTest {
protected:
    SceneManagerMaterialTest()
        : m_shaders(kvtest::makeFixedShaders()), m_renderer(kvtest::makeFixedRenderer(&m_services, m_shaders)) {}
    // The manager belongs to the base class and would otherwise be destroyed after this class's
    // renderer. Resetting it first lets the nodes release their materials while the renderer still
    // exists.
    ~SceneManagerMaterialTest() override {
        m_smgr.reset();
        m_renderer->dropParameters();
    }

    MaterialPtr material(u8 technique) {
        MaterialPtr made = video::CMaterial::allocate(m_renderer);
        made->setBaseTechnique(technique);
        return made;
    }
    // Hides the base version for tests of this fixture, so a material, possibly a null one, has to
    // be given. The default count of -1 is the same as an untouched probe's.
    CProbeNode* add(const char* name, E_SCENE_NODE_RENDER_PASS pass, const MaterialPtr& with, s32 vertexCount = -1) {
        CProbeNode* node = SceneManagerTest::add(name, pass);
        node->setMaterial(with);
        node->setVertexCount(vertexCount);
        return node;
    }

    kvtest::CTestMaterialServices m_services;
    kvtest::SFixedShaders m_shaders;
    boost::intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

namespace fixed = kvtest::FixedRenderer;

TEST_F(SceneManagerMaterialTest, SolidByMaterialHashThenVertexCount) {
    const MaterialPtr single = material(fixed::Single);
    const MaterialPtr other = material(fixed::Other);
    const MaterialPtr twoPasses = material(fixed::Double);
    ASSERT_LT(single->getHashCode(), other->getHashCode());
    ASSERT_LT(other->getHashCode(), twoPasses->getHashCode());
    add("double", ESNRP_SOLID, twoPasses);
    add("other", ESNRP_SOLID, other);
    add("single30", ESNRP_SOLID, single, 30);
    add("single10", ESNRP_SOLID, single, 10);
    add("plain", ESNRP_SOLID, MaterialPtr());
    m_smgr->drawAll();
    // No material goes first, then rising hash, and within one material the smaller vertex count:
    // 10 before 30, although 30 was registered first.
    EXPECT_EQ(drawnNames(), "plain single10 single30 other double");
    EXPECT_EQ(single->getReferenceCount(), 3) << "ours and the two nodes': the emptied list gave its back";
}

// Many entries that tie (same layer, material and vertex count, or no
// material on one node): the frame's heap sort leaves ties in the order a
// heap sort of the registration order by the solid rule gives them, which
// the draw order depends on.
TEST_F(SceneManagerMaterialTest, SolidTiesKeepTheHeapSortsOrder) {
    const MaterialPtr materials[] = {MaterialPtr(), material(fixed::Single), material(fixed::Other)};
    struct SEntry {
        std::string name;
        s32 layer;
        const video::CMaterial* material;
        s32 vertices;
        const ISceneNode* node;
    };
    std::vector<SEntry> entries;
    // The three patterns repeat at different lengths, so 40 entries cover many keys and some
    // collide. For example n1 and n16 both get layer 1, the Single material and 10 vertices, so
    // only the sort's handling of ties puts them in order.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(i);
        const MaterialPtr& with = materials[(i * 7) % 3];
        const s32 vertices = (i * 5) % 4 < 2 ? 10 : -30;
        // The entry list is filled in the same order as the nodes are added, which is the order
        // the walk registers them. A heap sort's ties depend on its input order, so the two must
        // match.
        CProbeNode* node = add(name.c_str(), ESNRP_SOLID, with, vertices);
        const s32 layer = (i * 3) % 5 - 2;
        node->setRenderingLayer(layer);
        entries.push_back(SEntry{name, layer, with.get(), vertices, node});
    }
    const auto before = [](const SEntry& a, const SEntry& b) {
        if (a.layer != b.layer)
            return a.layer > b.layer;
        // If just one entry lacks a material, that one goes first. If both lack it, the node
        // address decides and the vertex count plays no part.
        if (!a.material || !b.material)
            return a.material || b.material ? !a.material : a.node < b.node;
        if (a.material->getHashCode() != b.material->getHashCode())
            return a.material->getHashCode() < b.material->getHashCode();
        // A signed comparison: -30 sorts before 10, whereas read as unsigned it would come after.
        return a.vertices < b.vertices;
    };
    // Another sorting algorithm would be just as correct by the rule but could leave equal entries
    // in a different order, so these two calls must not be replaced by std::sort or a stable sort.
    std::make_heap(entries.begin(), entries.end(), before);
    std::sort_heap(entries.begin(), entries.end(), before);
    std::string expected;
    for (const SEntry& entry : entries)
        expected += (expected.empty() ? "" : " ") + entry.name;

    m_smgr->drawAll();
    EXPECT_EQ(drawnNames(), expected);
}

TEST_F(SceneManagerMaterialTest, TransparentAtOneDistanceByMaterialThenVertexCount) {
    // All at the origin without a camera: one distance, one layer.
    const MaterialPtr single = material(fixed::Single);
    // A separate material with the same content as single. The two must count as equal here, so
    // that the vertex count places alike20 before single40; comparing addresses would make the
    // order random.
    const MaterialPtr alike = material(fixed::Single);
    const MaterialPtr other = material(fixed::Other);
    const MaterialPtr shiny = material(fixed::Single);
    shiny->setParameter(fixed::Shininess, 0, 9.0f);
    ASSERT_NE(shiny->getHashCode(), single->getHashCode());
    add("other", ESNRP_TRANSPARENT, other, 1);
    add("shiny", ESNRP_TRANSPARENT, shiny, 1);
    add("single40", ESNRP_TRANSPARENT, single, 40);
    add("alike20", ESNRP_TRANSPARENT, alike, 20);
    add("plain", ESNRP_TRANSPARENT, MaterialPtr());
    m_smgr->drawAll();
    // Differing materials in CMaterial's own order, whichever way it falls;
    // alike ones by vertex count, the smaller first.
    std::vector<std::pair<std::string, MaterialPtr> > groups = {
        {"shiny", shiny}, {"alike20 single40", single}, {"other", other}};
    // The materials themselves are compared, not the smart pointers, whose own ordering goes by
    // address.
    std::sort(groups.begin(), groups.end(), [](const std::pair<std::string, MaterialPtr>& a,
                                               const std::pair<std::string, MaterialPtr>& b) {
        return *a.second < *b.second;
    });
    std::string expected = "plain";
    for (const auto& group : groups)
        expected += " " + group.first;
    EXPECT_EQ(drawnNames(), expected);
}

TEST_F(SceneManagerMaterialTest, AutomaticPassFollowsTheFirstPassBlending) {
    video::detail::renderpass::SRenderState blended;
    blended.setFlag(video::detail::renderpass::SRenderState::BlendEnable, true);
    // Turns on blending for the first pass of one technique only, so the automatic pass has one
    // material to send to the transparent list and one to keep solid.
    m_renderer->setRenderState(fixed::Other, 0, blended);
    add("blended", ESNRP_AUTOMATIC, material(fixed::Other));
    add("opaque", ESNRP_AUTOMATIC, material(fixed::Single));
    add("plain", ESNRP_AUTOMATIC, MaterialPtr());
    m_smgr->drawAll();
    ASSERT_EQ(m_log.size(), 3u);
    for (const SDrawn& drawn : m_log)
        EXPECT_EQ(drawn.pass, drawn.name == "blended" ? ESNRP_TRANSPARENT : ESNRP_SOLID) << drawn.name;

    // Batch compilation keeps everything solid.
    m_smgr->setCompiling(true);
    m_smgr->registerSceneNodes();
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_SOLID), 3u);
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_TRANSPARENT), 0u);
    add("explicit", ESNRP_TRANSPARENT, material(fixed::Other));
    // Walks only the new node, so the three earlier entries are not registered again and the solid
    // count goes from 3 to 4, even though this node asks for the transparent pass by name.
    m_smgr->registerSceneNodes(m_smgr->getSceneNodeFromName("explicit"));
    EXPECT_EQ(m_smgr->getRegisteredCount(ESNRP_SOLID), 4u);
    m_smgr->setCompiling(false);
    // The two walks above only filled the lists, so they are run here instead of being left over
    // at the end of the test.
    m_smgr->renderLists(m_driver.get());
}

// Steady frames ---------------------------------------------------------------

int s_allocations = 0;
// Frees are ignored: the test is about steady frames asking for new memory.
void countAllocation(void*, std::size_t, bool isFree) {
    if (!isFree)
        ++s_allocations;
}

TEST_F(SceneManagerMaterialTest, SteadyFrameAllocatesNothing) {
    addCamera()->setPosition(core::vector3df(0, 0, -50));
    const MaterialPtr opaque = material(fixed::Single);
    const MaterialPtr other = material(fixed::Other);
    for (int i = 0; i < 4; ++i) {
        // The solids alternate between two materials and have different vertex counts, so the sort
        // has real work to do while it is being measured.
        add("solid", ESNRP_SOLID, i % 2 ? opaque : other, i)->setPosition(0, 0, (f32)i);
        add("transparent", ESNRP_TRANSPARENT, other, i)->setPosition((f32)i, 0, 10);
        add("light", ESNRP_LIGHT, MaterialPtr())->setPosition(0, (f32)i, 0);
        add("data", ESNRP_RENDER_DATA_SORTED, MaterialPtr());
    }
    add("sky", ESNRP_SKY_BOX, MaterialPtr());
    CProbeNode* culled = add("culled", ESNRP_SOLID, opaque);
    culled->setPosition(0, 0, -500);
    culled->setAutomaticCulling(ECT_FRUSTUM_BOX);
    // Quiet probes: the log would allocate.
    for (ISceneNode* node : m_smgr->getRootSceneNode()->getChildren())
        if (CProbeNode* probe = dynamic_cast<CProbeNode*>(node))
            probe->setLog(0);
    // The first frames may allocate while the lists grow to the size this scene needs; after that
    // the same memory has to be enough.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        m_smgr->update(16);
        m_smgr->drawAll();
    }
    s_allocations = 0;
    // Installed just around the measured frames and removed before the checks, so allocations made
    // by the test framework are not counted.
    setQuarnAllocListener(&countAllocation);
    for (int frame = 0; frame < 3; ++frame) {
        m_smgr->update(16);
        m_smgr->drawAll();
    }
    setQuarnAllocListener(nullptr);
    EXPECT_EQ(s_allocations, 0);
    EXPECT_EQ(parameter("calls"), 2 + 4 * 4 + 1) << "the camera twice, sixteen probes, the sky; not the culled one";
}

} // namespace
} // namespace scene
} // namespace quarn
