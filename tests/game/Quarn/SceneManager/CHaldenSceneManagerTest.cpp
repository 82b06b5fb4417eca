/*
 * Runs a scene manager against a test driver and checks which nodes it culls, draws, holds back or
 * forgets. Probe nodes put themselves into a render pass when the manager registers them, and
 * append an entry to the fixture's shared log when it draws them; the tests then compare that log
 * with an expected order of names. The log grows across frames, so a test that looks at one draw
 * call empties it first. Tests that ask for culling directly, without a frame, must refresh the
 * absolute position of a moved node themselves.
 */
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneManager/IGameSceneHooks.h"
#include "Quarn/SceneManager/IMenuDisplay.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/ECullingTypes.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::scene;

namespace {

// One entry per render call. The name is copied, so an entry stays readable after its node has
// been destroyed.
struct SDrawnProbe {
    std::string name;
    E_SCENE_NODE_RENDER_PASS pass;
    s32 layer;
};

// Registers in one pass with a layer argument and records its drawing.
class CProbe : public ISceneNode {
public:
    CProbe(const char* name, E_SCENE_NODE_RENDER_PASS pass, std::vector<SDrawnProbe>* log)
        : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(), core::vector3df(1, 1, 1)), m_pass(pass),
          m_log(log), m_box(-1, -1, -1, 1, 1, 1) {
        setName(name);
    }
    bool onRegisterSceneNode() override {
        getSceneManager()->registerNodeForRendering(this, 0, 0, m_pass, 0, layerArgument);
        return true;
    }
    // Asks the manager for the current pass and layer instead of logging the probe's own settings,
    // so the log shows what the manager used. The two can differ: a transparent probe on the
    // refraction layer is logged with the solid pass.
    void render(void*) override {
        s32 layer = 0;
        getSceneManager()->getCurrentRenderedNode(0, &layer);
        m_log->push_back(SDrawnProbe{getName(), getSceneManager()->getSceneNodeRenderPass(), layer});
    }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void setBox(const core::aabbox3df& box) {
        m_box = box;
        markBoxDirty();
    }
    // With NodeLayer the manager reports the node's own rendering layer while drawing; another
    // value, such as 77, is reported as given.
    s32 layerArgument = CSceneManager::NodeLayer;

private:
    E_SCENE_NODE_RENDER_PASS m_pass;
    std::vector<SDrawnProbe>* m_log;
    core::aabbox3df m_box;
};

class CCountingHooks : public IGameSceneHooks {
public:
    void OnCameraSetUp() override { ++cameraSetUps; }
    void DrawFrameOverlays(video::IVideoDriver&) override { ++overlays; }
    int cameraSetUps = 0;
    int overlays = 0;
};

class CTestDisplay : public IMenuDisplay {
public:
    bool IsActive() const override { return active; }
    // The node is borrowed: the scene tree owns it, and it stays null for a display that has
    // nothing to show.
    ISceneNode* GetNode() const override { return centre; }
    void Update(int timeMs) override { updates.push_back(timeMs); }
    void Clear() override { ++clears; }
    bool active = true;
    ISceneNode* centre = nullptr;
    std::vector<int> updates;
    int clears = 0;
};

class HaldenSceneManagerTest : public ::testing::Test {
protected:
    // The false makes the intrusive_ptr take over the new manager's initial reference instead of
    // adding a second one.
    HaldenSceneManagerTest()
        : m_fileSystem(new io::CFileSystem()), m_smgr(new CHaldenSceneManager(m_driver.get(), m_fileSystem), false) {}

    // Without a parent the probe goes under the global root. The parent's reference keeps it alive
    // once drop() gives up the creating one, so the returned pointer is only borrowed and may
    // dangle after the node is removed.
    CProbe* add(const char* name, E_SCENE_NODE_RENDER_PASS pass, ISceneNode* parent = nullptr) {
        CProbe* node = new CProbe(name, pass, &m_log);
        (parent ? parent : m_smgr->GetGlobalRoot())->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }
    // Looks from the origin along +y, z up.
    CCameraSceneNode* addCamera() {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        m_smgr->setActiveCamera(camera);
        // Registered by hand because the culling test queries isCulled() without drawing a frame
        // first.
        camera->onRegisterSceneNode();
        return camera;
    }
    // Joins the logged names in drawing order with single spaces, for example "sky plain". An
    // empty log gives an empty string.
    std::string drawn() const {
        std::string names;
        for (const SDrawnProbe& probe : m_log)
            names += (names.empty() ? "" : " ") + probe.name;
        return names;
    }

    // Declaration order matters: the manager is built from the driver and the file system, and
    // members are destroyed in reverse, so it goes before both of them.
    video::SDriverHolder<> m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    boost::intrusive_ptr<CHaldenSceneManager> m_smgr;
    std::vector<SDrawnProbe> m_log;
};

TEST_F(HaldenSceneManagerTest, TheGlobalRootSurvivesClearWithoutChildren) {
    CGlobalRootSceneNode* root = m_smgr->GetGlobalRoot();
    EXPECT_STREQ(root->getName(), "GlobalRoot");
    add("under-global", ESNRP_SOLID);
    add("under-scene", ESNRP_SOLID, m_smgr->getRootSceneNode());
    addCamera();
    CTestDisplay display;
    m_smgr->SetMenuDisplay(1, &display);

    m_smgr->clear();

    ASSERT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), 1);
    // Compares addresses: clear() has to keep the same root object, not make a new one, or
    // pointers from GetGlobalRoot() would go stale.
    EXPECT_EQ(m_smgr->getRootSceneNode()->getChildren().front(), root);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(display.clears, 1);
    // A second clear finds it again.
    m_smgr->clear();
    EXPECT_EQ(m_smgr->getSceneNodeFromName("GlobalRoot"), root);
}

// A null frustum list makes isCulled() fall back on the active camera, whereas an empty list
// accepts nothing and culls even the node ahead, unless its type is never tested.
TEST_F(HaldenSceneManagerTest, CullingFollowsTheNodesTypeAndTheFrustumList) {
    addCamera();
    CProbe* ahead = add("ahead", ESNRP_SOLID);
    ahead->setPosition(core::vector3df(0, 500, 0));
    CProbe* behind = add("behind", ESNRP_SOLID);
    behind->setPosition(core::vector3df(0, -500, 0));
    ahead->updateAbsolutePosition(false);
    behind->updateAbsolutePosition(false);
    const std::vector<SViewFrustum> none;

    struct SCase {
        s32 type;
        bool behindCulledByCamera; // before the first registration
        bool culledByEmptyList;
    } const cases[] = {
        {ECT_NONE, false, false},
        {ECT_BOX, true, true},
        {ECT_FRUSTUM_BOX, true, true},
        {4, false, false}, // the sphere test never culls
        {ECT_FRUSTUM_BOX_3, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        ahead->setAutomaticCulling(c.type);
        behind->setAutomaticCulling(c.type);
        m_smgr->SetFrustumList(nullptr);
        EXPECT_FALSE(m_smgr->isCulled(ahead));
        EXPECT_EQ(m_smgr->isCulled(behind), c.behindCulledByCamera);
        m_smgr->SetFrustumList(&none);
        EXPECT_EQ(m_smgr->isCulled(ahead), c.culledByEmptyList);
        // The empty list is still set here, so only the switch can keep the box types from being
        // culled.
        m_smgr->setCullingEnabled(false);
        EXPECT_FALSE(m_smgr->isCulled(behind));
        m_smgr->setCullingEnabled(true);
    }
    // Without a camera and without a list nothing is culled.
    m_smgr->SetFrustumList(nullptr);
    // Both probes still carry ECT_FRUSTUM_BOX_3 from the last case, so the result comes from the
    // missing camera and not from a type that never culls.
    m_smgr->setActiveCamera(nullptr);
    EXPECT_FALSE(m_smgr->isCulled(behind));
}

TEST_F(HaldenSceneManagerTest, TheFrameCullsAgainstTheGlobalRootsCopyOfTheCamerasFrustum) {
    CCameraSceneNode* camera = addCamera();
    CProbe* ahead = add("ahead", ESNRP_SOLID);
    ahead->setPosition(core::vector3df(0, 500, 0));
    CProbe* behind = add("behind", ESNRP_SOLID);
    behind->setPosition(core::vector3df(0, -500, 0));
    ahead->setAutomaticCulling(ECT_BOX);
    behind->setAutomaticCulling(ECT_FRUSTUM_BOX);
    m_smgr->update(0.f);
    // update() alone leaves the list unset; drawAll() is what points it at the global root's
    // frustums.
    EXPECT_EQ(m_smgr->GetFrustumList(), nullptr);
    m_smgr->drawAll();
    EXPECT_EQ(drawn(), "ahead");
    ASSERT_EQ(m_smgr->GetFrustumList(), &m_smgr->GetGlobalRoot()->GetFrustums());
    EXPECT_EQ(m_smgr->GetFrustumList()->size(), 1u);
    EXPECT_EQ((*m_smgr->GetFrustumList())[0].CameraPosition, camera->getViewFrustum()->CameraPosition);
}

TEST_F(HaldenSceneManagerTest, FrustumsAcceptABoxThatOnlyTouchesTheirBox) {
    SViewFrustum frustum;
    frustum.BoundingBox = core::aabbox3df(0, 0, 0, 10, 10, 10);
    // The highest z among the boxes below is 12, which gives 12 - 1000 = -988, so the planes pass
    // them all and only the box overlap decides.
    for (int i = 0; i < SViewFrustum::EP_COUNT; ++i)
        frustum.Planes[i] = core::plane3df(core::vector3df(0, 0, 1), -1000.f); // z <= 1000 inside
    struct SCase {
        core::aabbox3df box;
        int type;
        bool accepted;
    } const cases[] = {
        {core::aabbox3df(10, 0, 0, 20, 5, 5), ECT_BOX, true},          // touches the +x face
        {core::aabbox3df(10.01f, 0, 0, 20, 5, 5), ECT_BOX, false},     // just outside
        {core::aabbox3df(-5, -5, 10, 0, 0, 12), ECT_FRUSTUM_BOX, true}, // touches a corner
        {core::aabbox3df(1, 1, 1, 2, 2, 2), ECT_FRUSTUM_BOX, true},
        {core::aabbox3df(1, 1, 1, 2, 2, 2), ECT_FRUSTUM_BOX_3, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CHaldenSceneManager::FrustumAccepts(frustum, c.box, c.type), c.accepted);
    // A plane the box lies wholly outside rejects types 2 and 8 (plane 0 is
    // one of the three), but type 1 asks only the boxes.
    frustum.Planes[0] = core::plane3df(core::vector3df(0, 0, -1), 5.f); // z >= 5 inside
    // Lies inside the frustum's box, but its z of 1 to 2 gives plane values of 4 down to 3, all on
    // the outer side.
    const core::aabbox3df low(1, 1, 1, 2, 2, 2);
    EXPECT_FALSE(CHaldenSceneManager::FrustumAccepts(frustum, low, ECT_FRUSTUM_BOX));
    EXPECT_FALSE(CHaldenSceneManager::FrustumAccepts(frustum, low, ECT_FRUSTUM_BOX_3));
    EXPECT_TRUE(CHaldenSceneManager::FrustumAccepts(frustum, low, ECT_BOX));
    // Plane 1 (near) is not among the three planes.
    frustum.Planes[0] = frustum.Planes[2];
    // Plane 0 has just been given plane 2's z <= 1000 again, so only plane 1 can reject the box
    // now.
    frustum.Planes[1] = core::plane3df(core::vector3df(0, 0, -1), 5.f);
    EXPECT_FALSE(CHaldenSceneManager::FrustumAccepts(frustum, low, ECT_FRUSTUM_BOX));
    EXPECT_TRUE(CHaldenSceneManager::FrustumAccepts(frustum, low, ECT_FRUSTUM_BOX_3));
}

TEST_F(HaldenSceneManagerTest, RefractionLayerNodesWaitForTheRefractionPass) {
    addCamera();
    CProbe* plain = add("plain", ESNRP_SOLID);
    CProbe* solid = add("solid", ESNRP_SOLID);
    CProbe* automatic = add("automatic", ESNRP_AUTOMATIC);
    CProbe* transparent = add("transparent", ESNRP_TRANSPARENT);
    CProbe* sky = add("sky", ESNRP_SKY_BOX);
    for (CProbe* node : {solid, automatic, transparent, sky})
        node->setRenderingLayer(CHaldenSceneManager::REFRACTION_LAYER);
    (void)plain;

    m_smgr->drawAll();
    // The sky box is drawn at once although it is on the refraction layer; the other three nodes
    // of that layer are held back.
    EXPECT_EQ(drawn(), "sky plain");
    EXPECT_TRUE(m_smgr->hasRefractionObjects());
    m_log.clear();
    m_smgr->drawAllRefraction(true);
    // Solid list first, then the transparent one (pass 3 outside a compile
    // goes there), both drawn in the solid pass with the node's own layer.
    ASSERT_EQ(drawn(), "solid automatic transparent");
    for (const SDrawnProbe& probe : m_log) {
        EXPECT_EQ(probe.pass, ESNRP_SOLID);
        EXPECT_EQ(probe.layer, CHaldenSceneManager::REFRACTION_LAYER);
    }
    // Drawing the held nodes also empties their lists.
    EXPECT_FALSE(m_smgr->hasRefractionObjects());

    // Dropped: not drawn that frame, and gone before the next.
    m_smgr->drawAll();
    m_log.clear();
    m_smgr->drawAllRefraction(false);
    // Asking for a real draw now proves that the call with false emptied the lists and did not
    // merely skip drawing.
    m_smgr->drawAllRefraction(true);
    EXPECT_EQ(drawn(), "");

    // Only the transparent list filled: no refraction objects reported.
    solid->setVisible(false);
    m_smgr->drawAll();
    // The report looks at the solid list alone, so false does not mean that nothing is waiting:
    // the next draw still yields two nodes.
    EXPECT_FALSE(m_smgr->hasRefractionObjects());
    m_log.clear();
    m_smgr->drawAllRefraction(true);
    EXPECT_EQ(drawn(), "automatic transparent");
}

// The waiting entry must hold its own reference, since add() gave up the creating one and remove()
// takes away the parent's. Afterwards the test reads only the log, as the node may be gone.
TEST_F(HaldenSceneManagerTest, ARefractionNodeThatLeavesTheSceneIsStillSafeToDraw) {
    addCamera();
    CProbe* solid = add("leaving", ESNRP_SOLID);
    solid->setRenderingLayer(CHaldenSceneManager::REFRACTION_LAYER);
    // The node still waits for the refraction pass, so that choice follows its rendering layer,
    // while 77 is kept with the entry and reported at drawing.
    solid->layerArgument = 77;
    m_smgr->drawAll();
    solid->remove();
    m_smgr->drawAllRefraction(true);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].layer, 77);
}

TEST_F(HaldenSceneManagerTest, HooksRefreshTheTerrainWindowAndDrawTheOverlays) {
    CCountingHooks hooks;
    m_smgr->SetHooks(&hooks);
    addCamera();
    m_smgr->drawAll();
    EXPECT_EQ(hooks.cameraSetUps, 1);
    EXPECT_EQ(hooks.overlays, 1);
    // The menu scene sets its camera up without the terrain window.
    m_smgr->DrawMenuScene();
    EXPECT_EQ(hooks.cameraSetUps, 1);
    // The hooks object ends with this test body but the manager lives until the fixture is
    // destroyed, so the pointer is withdrawn first.
    m_smgr->SetHooks(nullptr);
}

TEST_F(HaldenSceneManagerTest, TheMenuSceneDrawsOnlyTheDisplaysWithTheMenuCamera) {
    CCameraSceneNode* levelCamera = addCamera();
    add("level", ESNRP_SOLID);
    CEmptySceneNode* centre = new CEmptySceneNode(-1);
    m_smgr->getRootSceneNode()->addChild(centre);
    centre->drop();
    // Hiding the centre keeps its whole subtree out of the ordinary frame. DrawMenuScene() has to
    // show it for its own drawing and hide it again.
    centre->setVisible(false);
    add("model", ESNRP_SOLID, centre);
    CTestDisplay display;
    display.centre = centre;
    CTestDisplay inactive;
    inactive.active = false;
    m_smgr->SetMenuDisplay(0, &display);
    m_smgr->SetMenuDisplay(2, &inactive);
    m_smgr->SetMenuDisplay(3, &inactive); // ignored

    // The ordinary frame never draws the carousel.
    m_smgr->drawAll();
    EXPECT_EQ(drawn(), "level");
    m_log.clear();
    // Drops the clears of the ordinary frame, so that the single one counted below belongs to the
    // menu scene.
    m_driver->clearRecords();

    m_smgr->DrawMenuScene();
    EXPECT_EQ(drawn(), "model");
    ASSERT_EQ(m_driver->getClears().size(), 1u);
    EXPECT_EQ(m_driver->getClears()[0], CHaldenSceneManager::CLEAR_DEPTH);
    // The menu scene borrows the manager's state: afterwards the level camera is active again, the
    // menu camera is detached from the tree and no frustum list remains set.
    EXPECT_EQ(m_smgr->getActiveCamera(), levelCamera);
    EXPECT_EQ(m_smgr->GetMenuCamera()->getParent(), nullptr);
    EXPECT_EQ(m_smgr->GetFrustumList(), nullptr);
    EXPECT_FALSE(centre->isVisible());

    // The elapsed time reaches the active display unchanged and skips the inactive one; the camera
    // is swapped back here too.
    m_smgr->UpdateMenuScene(66);
    EXPECT_EQ(display.updates, std::vector<int>{66});
    EXPECT_TRUE(inactive.updates.empty());
    EXPECT_EQ(m_smgr->getActiveCamera(), levelCamera);
    EXPECT_EQ(m_smgr->GetMenuCamera()->getParent(), nullptr);
}

} // namespace
