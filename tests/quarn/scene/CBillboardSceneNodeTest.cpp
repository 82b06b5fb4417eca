// The billboard node: size and box, corner colours, facing the camera (with
// the up-vector fallback and the node's own rotation), the strip it draws,
// its attributes and its clone.
#include "quarn/scene/CBillboardSceneNode.h"

#include "SceneNodeFixture.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CSkyBoxSceneNode.h"
#include "support/CCaptureLogger.h"

#include <cmath>

namespace quarn {
namespace scene {
namespace {

typedef core::vector3df V;

// All eight channel values differ, so a swapped corner colour or a swapped channel cannot pass a
// comparison by chance.
const video::SColor Top(10, 20, 30, 40);
const video::SColor Bottom(50, 60, 70, 80);

// Compares axis by axis within an absolute 1e-5, because corners go through normalising and
// rotating and may miss the round numbers by a rounding error. All three axes are reported even if
// the first is off.
void expectNear(const V& expected, const V& actual, const char* what) {
    EXPECT_NEAR(expected.X, actual.X, 1e-5f) << what;
    EXPECT_NEAR(expected.Y, actual.Y, 1e-5f) << what;
    EXPECT_NEAR(expected.Z, actual.Z, 1e-5f) << what;
}

class BillboardSceneNodeTest : public test::SceneNodeTest {
protected:
    // The node starts with the reference from new. The scene takes its own in addChild and drop
    // gives up the first, so the returned pointer is borrowed and lives only as long as the camera
    // stays in the scene.
    CCameraSceneNode* addCamera(const V& position, const V& target, const V& up = V(0, 1, 0)) {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target, false);
        camera->setUpVector(up);
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        m_smgr->setActiveCamera(camera);
        return camera;
    }
    // The records are emptied between update and drawAll, so what a test reads afterwards comes
    // from this one drawAll. Calling it twice in a test therefore does not add up draws.
    void frame() {
        m_smgr->update(0);
        m_driver->clearRecords();
        m_driver->worlds.clear();
        m_smgr->drawAll();
    }
    // The four corners relative to the node's position, in vertex order.
    static void expectCorners(const CBillboardSceneNode& node, const V& centre, const V (&offsets)[4],
                              const char* what) {
        // The vertices hold world positions, not offsets from the node, so the centre is added
        // first: centre (0, 5, 0) with offset (2, 0, -1) expects (2, 5, -1).
        for (u32 i = 0; i < 4; ++i)
            expectNear(centre + offsets[i], node.getVertices()[i].position, what);
    }
};

TEST_F(BillboardSceneNodeTest, ZeroSidesBecomeOneButTheBoxUsesTheSizeGiven) {
    struct SCase {
        core::dimension2df given;
        core::dimension2df stored;
        f32 half;
    };
    // Each half edge equals (width + height) / 6 of the size as given: 3 by 6 gives 9 / 6 = 1.5,
    // and 0 by 6 gives 6 / 6 = 1. Taken from the stored 1 by 6 it would be 7 / 6, so the box has
    // to be worked out before zero sides are replaced.
    const SCase cases[] = {
        {{0, 0}, {1, 1}, 0}, {{3, 6}, {3, 6}, 1.5f}, {{0, 6}, {1, 6}, 1}, {{6, 0}, {6, 1}, 1}};
    for (const SCase& c : cases) {
        CBillboardSceneNode* node = m_smgr->addBillboardSceneNode(0, c.given);
        EXPECT_EQ(c.stored, node->getSize()) << c.given.Width << "x" << c.given.Height;
        EXPECT_EQ(core::aabbox3df(-c.half, -c.half, -c.half, c.half, c.half, c.half), node->getBoundingBox())
            << c.given.Width << "x" << c.given.Height;
    }
}

TEST_F(BillboardSceneNodeTest, TopColourGoesToTheUpperCornersAndBottomToTheLower) {
    CBillboardSceneNode* node = m_smgr->addBillboardSceneNode(0, core::dimension2df(2, 2), V(), -1, Top, Bottom);
    video::SColor top, bottom;
    node->getColor(top, bottom);
    EXPECT_EQ(Top, top);
    EXPECT_EQ(Bottom, bottom);
    // Vertices run lower, upper, lower, upper, so the even indices carry the bottom colour and the
    // odd ones the top colour.
    const video::SColor expected[4] = {Bottom, Top, Bottom, Top};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], node->getVertices()[i].color) << "vertex " << i;

    // Vertices 1 and 3 are Top already, so this call shows on 0 and 2, which held Bottom until
    // now.
    node->setColor(Top);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(Top, node->getVertices()[i].color) << "one colour, vertex " << i;
}

TEST_F(BillboardSceneNodeTest, FrameDrawsOneStripAcrossTheViewingDirection) {
    // The node below stands off the camera's axis, yet all its corners are expected at z = 3. The
    // rectangle is square to the camera's viewing direction, not to the line from the camera to
    // the node.
    addCamera(V(0, 0, -10), V(0, 0, 0));
    CBillboardSceneNode* node =
        m_smgr->addBillboardSceneNode(0, core::dimension2df(4, 2), V(1, 2, 3), -1, Top, Bottom);
    const test::MaterialPtr solid = material(false);
    node->setMaterial(solid);
    EXPECT_EQ(solid, node->getMaterial(7)) << "every index names the one material";
    frame();

    // Asserted rather than expected, since the next line takes element 0 and must not do so on an
    // empty list.
    ASSERT_EQ(1u, m_driver->getDraws().size());
    const video::CRecordingDriver::SDraw& draw = m_driver->getDraws()[0];
    EXPECT_EQ(video::EPT_TRIANGLE_STRIP, draw.primitiveType);
    EXPECT_FALSE(draw.indexed);
    EXPECT_EQ(255u, draw.indexType);
    // With no indices the count is that of the vertices. Four in strip order make two triangles,
    // and vertexEnd is one past the last vertex.
    EXPECT_EQ(4u, draw.indexCount);
    EXPECT_EQ(0u, draw.vertexStart);
    EXPECT_EQ(4u, draw.vertexEnd);
    EXPECT_EQ(solid.get(), draw.material);
    // The corners already include the node's position, so any other world matrix would move them a
    // second time.
    ASSERT_FALSE(m_driver->worlds.empty());
    EXPECT_TRUE(m_driver->worlds.back().isIdentity()) << "the corners are in world space";

    // Looking along +Z with +Y up: h = (-2, 0, 0), v = (0, -1, 0) (down).
    const V corners[4] = {V(-1, 1, 3), V(-1, 3, 3), V(3, 1, 3), V(3, 3, 3)};
    const video::SColor colours[4] = {Bottom, Top, Bottom, Top};
    // U is 0 at x = 3 and 1 at x = -1, because a camera looking along +Z with +Y up has world +X
    // on its left. V is 0 on the upper corners, so the picture appears upright and unmirrored.
    const core::vector2df uvs[4] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    ASSERT_EQ(4u, draw.positions.size());
    ASSERT_EQ(4u, draw.colors.size());
    ASSERT_EQ(4u, draw.texCoords.size());
    for (u32 i = 0; i < 4; ++i) {
        // The corners are position + h + v, + h - v, - h + v and - h - v in turn. The first is (1,
        // 2, 3) + (-2, 0, 0) + (0, -1, 0) = (-1, 1, 3), with h half the width 4 and v half the
        // height 2.
        expectNear(corners[i], draw.positions[i], "drawn corner");
        EXPECT_EQ(colours[i], draw.colors[i]) << "vertex " << i;
        EXPECT_EQ(uvs[i], draw.texCoords[i]) << "vertex " << i;
        expectNear(V(0, 0, -1), node->getVertices()[i].normal, "normals face the camera");
    }
}

TEST_F(BillboardSceneNodeTest, UpParallelToTheViewFallsBackToSwappedUp) {
    // The camera looks along its own up vector, so the cross product of the two is zero and gives
    // no horizontal direction to scale. Swapping X and Y of (0, 1, 0) gives (1, 0, 0), which is
    // square to the view.
    addCamera(V(0, 0, 0), V(0, 10, 0), V(0, 1, 0));
    CBillboardSceneNode* node = m_smgr->addBillboardSceneNode(0, core::dimension2df(4, 2), V(0, 5, 0));
    frame();
    // h = (u.Y, u.X, u.Z) = (1, 0, 0) scaled to 2; v = view x h = (0, 0, -1).
    const V offsets[4] = {V(2, 0, -1), V(2, 0, 1), V(-2, 0, -1), V(-2, 0, 1)};
    expectCorners(*node, V(0, 5, 0), offsets, "fallback");
    EXPECT_EQ(1u, m_driver->getDraws().size());
}

TEST_F(BillboardSceneNodeTest, OwnRotationTurnsTheRectangleAndAParentRotationDoesNot) {
    addCamera(V(0, 0, -10), V(0, 0, 0));
    const f32 s = std::sqrt(0.5f);
    // A turn by an angle stores the sine and cosine of half of it. Both are sqrt(0.5) at 45
    // degrees, so this is 90 degrees about Z, the camera's viewing axis.
    const core::quaternion quarterTurn(0, 0, s, s);

    CBillboardSceneNode* turned = m_smgr->addBillboardSceneNode(0, core::dimension2df(4, 2));
    turned->setRotation(quarterTurn);
    // The parent stays at the origin, so turning it cannot shift the child. Any change in the
    // child's corners would come from the rotation alone.
    CEmptySceneNode* parent = new CEmptySceneNode(-1);
    parent->setRotation(quarterTurn);
    m_smgr->getRootSceneNode()->addChild(parent);
    parent->drop();
    CBillboardSceneNode* child = m_smgr->addBillboardSceneNode(parent, core::dimension2df(4, 2));
    frame();

    const V flat[4] = {V(-2, -1, 0), V(-2, 1, 0), V(2, -1, 0), V(2, 1, 0)};
    expectCorners(*child, V(), flat, "under a turned parent");
    // A quarter turn about the view axis maps the offset (x, y) to (y, -x).
    const V quarter[4] = {V(-1, 2, 0), V(1, 2, 0), V(-1, -2, 0), V(1, -2, 0)};
    // The first flat corner (-2, -1) becomes (-1, 2). The 4 by 2 rectangle now stands 2 wide and 4
    // high, still in the plane z = 0.
    expectCorners(*turned, V(), quarter, "own rotation");
}

TEST_F(BillboardSceneNodeTest, NothingMovesOrDrawsWithoutCameraAndNullRenderDataOnlyMoves) {
    CBillboardSceneNode* node = m_smgr->addBillboardSceneNode(0, core::dimension2df(4, 2), V(1, 2, 3));
    frame();
    EXPECT_TRUE(m_driver->getDraws().empty());
    // Corners are worked out only when there is a camera to face. Until then they keep their
    // initial zeros and not even the node's position (1, 2, 3) shows in them.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(V(0, 0, 0), node->getVertices()[i].position) << "no camera, vertex " << i;

    addCamera(V(0, 0, -10), V(0, 0, 0));
    m_smgr->update(0);
    m_driver->clearRecords();
    // Rendering with null data still turns the corners towards the camera but hands nothing to the
    // driver. The records were cleared just before, so a draw here could only come from this call.
    node->render(0);
    EXPECT_TRUE(m_driver->getDraws().empty());
    expectNear(V(-1, 1, 3), node->getVertices()[0].position, "updated without drawing");
}

TEST_F(BillboardSceneNodeTest, AttributesCarrySizeAndShadesAndMissingOnesFallBack) {
    CBillboardSceneNode* node =
        m_smgr->addBillboardSceneNode(0, core::dimension2df(3, 6), V(1, 2, 3), 4, Top, Bottom);
    io::IAttributes* attributes = io::createAttributes();
    node->serializeAttributes(attributes);
    EXPECT_FLOAT_EQ(3, attributes->getFloat("Width"));
    EXPECT_FLOAT_EQ(6, attributes->getFloat("Height"));
    EXPECT_EQ(Top, attributes->getColor("Shade_Top"));
    EXPECT_EQ(Bottom, attributes->getColor("Shade_Down"));

    // The reader starts at 8 by 8, so both the size and the box below have to come from the
    // attributes. The box is worked out anew: (3 + 6) / 6 = 1.5, where 8 by 8 would give about
    // 2.67.
    CBillboardSceneNode* reader = m_smgr->addBillboardSceneNode(0, core::dimension2df(8, 8));
    reader->deserializeAttributes(attributes);
    EXPECT_EQ(core::dimension2df(3, 6), reader->getSize());
    EXPECT_EQ(core::aabbox3df(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f), reader->getBoundingBox());
    const video::SColor expected[4] = {Bottom, Top, Bottom, Top};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], reader->getVertices()[i].color) << "vertex " << i;

    // The second read lacks a width and a top colour. Neither keeps the value of the read before:
    // the width becomes 1, as a zero side does, and the colour becomes 0.
    attributes->clear();
    attributes->addFloat("Height", 6, false);
    attributes->addColor("Shade_Down", Bottom, false);
    reader->deserializeAttributes(attributes);
    EXPECT_EQ(core::dimension2df(1, 6), reader->getSize()) << "no Width";
    video::SColor top, bottom;
    reader->getColor(top, bottom);
    EXPECT_EQ(video::SColor(0), top) << "no Shade_Top";
    EXPECT_EQ(Bottom, bottom);
    // createAttributes hands over a reference that this raw pointer owns, so it is given back once
    // nothing reads the attributes any more.
    attributes->drop();
}

TEST_F(BillboardSceneNodeTest, CloneKeepsSizeIdPositionAndMaterialButComesBackWhite) {
    CBillboardSceneNode* node =
        m_smgr->addBillboardSceneNode(0, core::dimension2df(3, 6), V(1, 2, 3), 4, Top, Bottom);
    const test::MaterialPtr solid = material(false);
    node->setMaterial(solid);
    // The clone has no parent to hold it, so the caller owns the returned reference and drops it
    // at the end.
    CBillboardSceneNode* copy = static_cast<CBillboardSceneNode*>(node->clone());
    EXPECT_EQ(ESNT_BILLBOARD, copy->getType());
    EXPECT_EQ(4, copy->getID());
    EXPECT_EQ(V(1, 2, 3), copy->getPosition());
    EXPECT_EQ(core::dimension2df(3, 6), copy->getSize());
    EXPECT_EQ(solid, copy->getMaterial(0)) << "shared, not copied";
    EXPECT_EQ(0, copy->getParent());
    video::SColor top, bottom;
    copy->getColor(top, bottom);
    EXPECT_EQ(video::SColor(0xFFFFFFFFu), top);
    EXPECT_EQ(video::SColor(0xFFFFFFFFu), bottom);
    copy->drop();
}

// A manager without a driver still makes billboards (through its own add,
// its node factory or a clone); they log that they cannot draw, and a frame
// over them draws nothing.
TEST_F(BillboardSceneNodeTest, AManagerWithoutADriverMakesBillboardsThatDrawNothing) {
    boost::intrusive_ptr<CSceneManager> headless(new CSceneManager(0, m_fileSystem), false);
    // With an active camera in place, a missing camera cannot be the reason why nothing is drawn.
    CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, -10), V(0, 0, 0), false);
    headless->getRootSceneNode()->addChild(camera);
    camera->drop();
    headless->setActiveCamera(camera);
    // The capture has to exist before the first billboard, since the warning is logged while the
    // node is being made.
    CCaptureLogger log;
    CBillboardSceneNode* added = headless->addBillboardSceneNode(0, core::dimension2df(2, 4), V(), -1, Top, Bottom);
    ASSERT_NE(added, nullptr);
    ISceneNode* made = headless->addSceneNode("billBoard");
    ASSERT_NE(made, nullptr);
    boost::intrusive_ptr<ISceneNode> copy(added->clone(), false);
    ASSERT_TRUE(copy);
    const ISceneNode* const billboards[] = {added, made, copy.get()};
    // The streams need a driver to make their buffer, so without one all three ways of making a
    // billboard leave them null.
    for (const ISceneNode* node : billboards)
        EXPECT_FALSE(static_cast<const CBillboardSceneNode&>(*node).getVertexStreams());
    EXPECT_EQ(core::dimension2df(2, 4), added->getSize());
    EXPECT_TRUE(log.contains("Billboard made without a video driver", ELL_WARNING));
    // No driver means no draw records to look at, so the check is that update and drawAll get
    // through nodes whose streams are null.
    headless->update(0);
    headless->drawAll();
}

// Nodes in no scene clone too, alone or as children of a detached group: a
// billboard's copy draws from a buffer over its own vertices, a sky box's
// copy shares the original's cube.
TEST_F(BillboardSceneNodeTest, NodesInNoSceneCloneWithTheirGeometry) {
    const CSkyBoxSceneNode::TexturePtr none;
    boost::intrusive_ptr<CEmptySceneNode> group(new CEmptySceneNode(7), false);
    CBillboardSceneNode* billboard =
        new CBillboardSceneNode(m_driver.get(), 3, V(1, 2, 3), core::dimension2df(2, 2), Top, Bottom);
    group->addChild(billboard);
    billboard->drop();
    CSkyBoxSceneNode* sky = new CSkyBoxSceneNode(m_driver.get(), none, none, none, none, none, none, 4);
    group->addChild(sky);
    sky->drop();
    // The detached pass has to come first, because the group stays in the scene once it has been
    // added.
    for (bool inScene : {false, true}) {
        SCOPED_TRACE(inScene ? "in a scene" : "detached");
        if (inScene)
            m_smgr->getRootSceneNode()->addChild(group.get());
        const boost::intrusive_ptr<ISceneNode> copy(group->clone(), false);
        ASSERT_TRUE(copy);
        ASSERT_EQ(2, copy->getChildren().size());
        const CBillboardSceneNode* billboardCopy = dynamic_cast<const CBillboardSceneNode*>(copy->getChildren().front());
        const CSkyBoxSceneNode* skyCopy = dynamic_cast<const CSkyBoxSceneNode*>(copy->getChildren().back());
        ASSERT_TRUE(billboardCopy);
        ASSERT_TRUE(skyCopy);
        EXPECT_EQ(3, billboardCopy->getID());
        EXPECT_EQ(4, skyCopy->getID());
        ASSERT_TRUE(billboardCopy->getVertexStreams());
        // A copy that shared the original's stream would draw the original's corners, wherever
        // that node last put them. Comparing the buffer's address with the copy's own vertex array
        // rules this out.
        const video::SVertexStream* position = billboardCopy->getVertexStreams()->getStream(video::EVA_POSITION);
        ASSERT_TRUE(position);
        EXPECT_EQ(static_cast<const void*>(billboardCopy->getVertices()), position->getBuffer()->getData())
            << "the copy's buffer reads the copy's vertices";
        EXPECT_EQ(sky->getVertexStreams(), skyCopy->getVertexStreams()) << "the cube never changes";
    }
}

} // namespace
} // namespace scene
} // namespace quarn
