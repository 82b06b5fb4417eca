// Billboard nodes: the turn toward the active camera (free, about an axis,
// against the view direction), the world matrix built around the parent's
// position, the widened boxes, and the plain update without a camera.

#include "quarn/collada/CBillboardSceneNode.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "NodeTestSupport.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using namespace colladatest;
using kvwriters::ColladaDbWriter;

namespace {

// One row of the table below. The writer stores the fields in this order in a 32-byte record: mode
// at 0, target at 4, facing at 8 and axis at 20.
struct SBillboardCase {
    const char* id;
    s32 mode, target;
    core::vector3df facing, axis;
};
// Every node also gets the billboard record, except "plain".
const SBillboardCase Billboards[] = {
    {"free", 0, 0, {0, 0, 1}, {0, 1, 0}},      {"upright", 2, 0, {0, 0, 1}, {0, 1, 0}},
    {"parallel", 0, 2, {0, 0, 1}, {0, 1, 0}},  {"along-x", 2, 0, {0, 0, 1}, {1, 0, 0}},
    {"slanted", 2, 0, {0, 0, 1}, {0, 0.5f, 0}}, {"edge-on", 0, 0, {0, 1, 0}, {0, 1, 0}},
};

// Builds a database with one visual scene holding a node for each table row plus a last one,
// "plain". Nodes are 80 bytes apart, so node i starts at nodes + 80 * i, and a billboard node
// points to its settings from offset 76.
std::vector<unsigned char> billboardDatabase() {
    ColladaDbWriter db;
    const u32 count = sizeof(Billboards) / sizeof(Billboards[0]);
    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "vs");
    const uint32_t nodes = db.array(count + 1, 80);
    db.counted(scene + 8, count + 1, nodes);
    // Runs one round past the table, to i == count, for the node without a row.
    for (u32 i = 0; i <= count; ++i) {
        const uint32_t n = nodes + 80 * i;
        db.text(n, i < count ? Billboards[i].id : "plain");
        db.f32(n + 24 + 12, 1); // identity rotation
        for (u32 k = 0; k < 3; ++k)
            db.f32(n + 40 + 4 * k, 1);
        db.u32(n + 52, 1);
        // Skipping the rest leaves "plain" without a settings pointer, which is what the plain
        // update test relies on. Reading Billboards[count] would also run past the table.
        if (i == count)
            continue;
        const SBillboardCase& b = Billboards[i];
        const uint32_t settings = db.array(1, 32);
        db.u32(settings, static_cast<u32>(b.mode));
        db.u32(settings + 4, static_cast<u32>(b.target));
        const f32 values[6] = {b.facing.X, b.facing.Y, b.facing.Z, b.axis.X, b.axis.Y, b.axis.Z};
        // Facing and axis lie back to back: k = 3, the axis X, lands at 8 + 12 = 20, the offset
        // from which the first test reads it back.
        for (u32 k = 0; k < 6; ++k)
            db.f32(settings + 8 + 4 * k, values[k]);
        db.pointer(n + 76, settings);
    }
    return db.build();
}

// Writes the generated database to the data directory and opens it for each test. The resource
// manager is created before the database handle, and the file is written before it is opened. No
// camera exists until a test calls look().
class ColladaBillboardTest : public kvtest::TempDataDirTest {
protected:
    ColladaBillboardTest()
        : m_fs(new io::CFileSystem()), m_driver(new video::CNullDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_manager = new CResFileManager(m_fs.get());
        m_scenes = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(kvtest::writeFile("app/native/data/billboards.bdae", billboardDatabase()));
        m_database = CColladaDatabase("billboards.bdae");
        EXPECT_TRUE(m_database.isValid());
    }
    ~ColladaBillboardTest() override {
        // Assigning an empty handle lets go of the database while the resource manager still
        // exists; the scene manager goes before it too.
        m_database = CColladaDatabase();
        m_scenes.reset();
        m_manager->drop();
    }
    // The active camera at position, looking at the origin with up +Y.
    scene::CCameraSceneNode* look(const core::vector3df& position) {
        // The camera is made and activated on the first call only; later calls move the same one.
        if (!m_camera) {
            m_camera = adopt(m_scenes->getRootSceneNode(),
                             new scene::CCameraSceneNode(-1, position, core::vector3df(0, 0, 0), false));
            m_scenes->setActiveCamera(m_camera);
        }
        m_camera->setPosition(position);
        m_camera->setTarget(core::vector3df(0, 0, 0));
        // No frame is drawn in these tests, so the absolute position and the matrices are brought
        // up to date by hand. Billboards updated before this call keep their old turn until they
        // are updated again.
        m_camera->updateAbsolutePosition(false);
        m_camera->recalculateMatrices();
        return m_camera;
    }
    // A billboard under a parent node at parentPosition, both in the scene.
    CBillboardSceneNode* billboard(const char* id, const core::vector3df& parentPosition = core::vector3df()) {
        // Each call adds a new parent, so a test that loops removes that parent to take the
        // billboard away with it.
        scene::ISceneNode* parent = adopt(m_scenes->getRootSceneNode(), new scene::CEmptySceneNode(-1));
        parent->setPosition(parentPosition);
        parent->updateAbsolutePosition(false);
        return adopt(parent, m_database.getFactory()->createBillboard(m_database, m_database.getNode(id)));
    }
    // rotateVect changes its argument in place; v is passed by value, so the caller's vector stays
    // as it was. Only the rotation is applied, which suits directions.
    static core::vector3df turned(const core::matrix4& m, core::vector3df v) {
        m.rotateVect(v);
        return v;
    }

    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    CResFileManager* m_manager;
    boost::intrusive_ptr<scene::CSceneManager> m_scenes;
    CColladaDatabase m_database;
    // Null until look() is first called, which also means that the scene has no active camera.
    scene::CCameraSceneNode* m_camera = 0;
};

TEST_F(ColladaBillboardTest, TheFacingDirectionTurnsTowardTheViewer) {
    const struct {
        const char* id;
        core::vector3df camera;
        // Where the local +Z and the billboard's axis must point after the turn. For "upright"
        // with the camera at (10, 5, 0), the height is dropped because the turn is about Y,
        // leaving (10, 0, 0), so +Z becomes (1, 0, 0) and Y stays put.
        core::vector3df facingBecomes, axisBecomes;
    } cases[] = {
        {"free", {0, 0, 10}, {0, 0, 1}, {0, 1, 0}},  // already facing: no turn
        {"free", {10, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        // About the axis only: the upright one stays upright.
        {"upright", {10, 5, 0}, {1, 0, 0}, {0, 1, 0}},
        {"upright", {-10, 3, 0}, {-1, 0, 0}, {0, 1, 0}},
        // Straight above, no direction about the axis is left; a quarter turn.
        {"upright", {0, 10, 0}, {1, 0, 0}, {0, 1, 0}},
        {"along-x", {0, 10, 0}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " from " + std::to_string(c.camera.X) + "," + std::to_string(c.camera.Y) +
                     "," + std::to_string(c.camera.Z));
        scene::CCameraSceneNode* camera = look(c.camera);
        CBillboardSceneNode* node = billboard(c.id);
        node->updateAbsolutePosition(true);
        const core::matrix4& world = node->getAbsoluteTransformation();
        // The axis is taken from the stored record rather than from the table, so the check also
        // covers the offsets used by the writer.
        const SRecord settings = node->getNodeRecord().billboard();
        const core::vector3df axis(settings.f32At(20), settings.f32At(24), settings.f32At(28));
        expectVector(turned(world, core::vector3df(0, 0, 1)), c.facingBecomes, 1e-5f);
        expectVector(turned(world, axis), c.axisBecomes, 1e-5f);
        expectVector(node->getAbsolutePosition(), core::vector3df(0, 0, 0));
        // The same turn straight from the camera's values.
        const core::matrix4 r =
            node->computeRotation(core::matrix4(), camera->getAbsolutePosition(), camera->getViewMatrix());
        // Parent and node both stand at the origin unscaled, so the turn computed directly must
        // match the one in the world matrix.
        expectVector(turned(r, core::vector3df(0, 0, 1)), c.facingBecomes, 1e-5f);
        node->getParent()->remove();
    }
}

TEST_F(ColladaBillboardTest, AgainstTheViewDirectionAllBillboardsOfAViewTurnAlike) {
    // The camera looks at the origin, so the direction back to it is (3, 4, 10) divided by the
    // root of 125, about (0.27, 0.36, 0.89).
    look(core::vector3df(3, 4, 10));
    CBillboardSceneNode* near = billboard("parallel", core::vector3df(0, 0, 0));
    CBillboardSceneNode* far = billboard("parallel", core::vector3df(50, -20, 0));
    CBillboardSceneNode* facing = billboard("free", core::vector3df(50, -20, 0));
    m_scenes->getRootSceneNode()->updateAbsolutePosition(true);
    // Against the view direction, wherever they stand.
    const core::vector3df toViewer = core::vector3df(3, 4, 10).normalize();
    for (CBillboardSceneNode* node : {near, far})
        expectVector(turned(node->getAbsoluteTransformation(), core::vector3df(0, 0, 1)), toViewer, 1e-4f);
    // One facing the camera's position from there turns differently.
    const core::vector3df toCamera = (core::vector3df(3, 4, 10) - core::vector3df(50, -20, 0)).normalize();
    // From (50, -20, 0) the way to the camera is (-47, 24, 10), far from the shared direction
    // above, so the two kinds of target cannot be mistaken for each other.
    expectVector(turned(facing->getAbsoluteTransformation(), core::vector3df(0, 0, 1)), toCamera, 1e-4f);
}

TEST_F(ColladaBillboardTest, TheWorldMatrixTurnsAboutTheParentsPositionAndChildrenFollow) {
    // The direction is measured from the parent's position, not the node's: from (3, 0, 0) to (13,
    // 0, 0) is exactly +X, whatever the node's own offset is.
    look(core::vector3df(13, 0, 0));
    CBillboardSceneNode* node = billboard("free", core::vector3df(3, 0, 0));
    scene::ISceneNode* parent = node->getParent();
    parent->setScale(core::vector3df(2, 2, 2));
    node->setPosition(core::vector3df(0, 0, 1));
    scene::ISceneNode* child = adopt(node, new scene::CEmptySceneNode(-1));
    child->setPosition(core::vector3df(0, 0, 1));
    m_scenes->getRootSceneNode()->updateAbsolutePosition(true);
    // The local offset (0, 0, 1), scaled by the parent, turned onto +X.
    expectVector(node->getAbsolutePosition(), core::vector3df(5, 0, 0));
    // The parent's scale makes the node's offset 2 long, giving 3 + 2 = 5 on X. The child's own
    // offset is scaled and turned the same way, giving 5 + 2 = 7.
    expectVector(child->getAbsolutePosition(), core::vector3df(7, 0, 0));
    // The local transform itself is untouched.
    expectVector(node->getPosition(), core::vector3df(0, 0, 1));
    // If the turn were written into the local transform, it would pile up with each update.
    expectVector(node->getRelativeTransformation().getTranslation(), core::vector3df(0, 0, 1));

    // The camera moves behind: the next update follows it.
    look(core::vector3df(3, 0, -10));
    m_scenes->getRootSceneNode()->updateAbsolutePosition(true);
    // Seen from the parent the camera is now along -Z, so the scaled offset (0, 0, 2) becomes (0,
    // 0, -2), and the child lies another 2 further on.
    expectVector(node->getAbsolutePosition(), core::vector3df(3, 0, -2));
    expectVector(child->getAbsolutePosition(), core::vector3df(3, 0, -4));
}

TEST_F(ColladaBillboardTest, WithoutCameraOrSettingsItUpdatesAsAPlainNode) {
    // look() has not been called yet, so there is no active camera and the offset is simply added
    // to the parent's position.
    CBillboardSceneNode* node = billboard("free", core::vector3df(3, 0, 0));
    node->setPosition(core::vector3df(0, 0, 1));
    node->updateAbsolutePosition(false);
    expectVector(node->getAbsolutePosition(), core::vector3df(3, 0, 1));

    // With a camera active, only the missing settings can keep the next node plain. A turned
    // "free" node would stand at (4, 0, 0) instead of (3, 0, 1).
    look(core::vector3df(13, 0, 0));
    CBillboardSceneNode* plain = billboard("plain", core::vector3df(3, 0, 0));
    plain->setPosition(core::vector3df(0, 0, 1));
    plain->updateAbsolutePosition(false);
    expectVector(plain->getAbsolutePosition(), core::vector3df(3, 0, 1));

    // Outside a scene manager altogether.
    CBillboardSceneNode* loose = m_database.getFactory()->createBillboard(m_database, m_database.getNode("free"));
    loose->setPosition(core::vector3df(0, 0, 1));
    loose->updateAbsolutePosition(false);
    expectVector(loose->getAbsolutePosition(), core::vector3df(0, 0, 1));
    // This node was never given to a parent, so the test releases it itself.
    loose->drop();
}

TEST_F(ColladaBillboardTest, AFacingDirectionAlongTheAxisLeavesNoTurn) {
    // No rest frame exists: the turn is the zero matrix, and so is the
    // world matrix (content collapsed, nothing undefined).
    look(core::vector3df(10, 0, 0));
    // Facing and axis are both (0, 1, 0) in this row. The parent and node offsets are nonzero so
    // that a translation left in the matrix would show.
    CBillboardSceneNode* node = billboard("edge-on", core::vector3df(3, 0, 0));
    node->setPosition(core::vector3df(0, 0, 1));
    node->updateAbsolutePosition(false);
    // All sixteen elements are compared, so neither the parent's 3 on X nor the usual 1 in the
    // last corner may remain.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(node->getAbsoluteTransformation()[i], 0.0f) << i;
}

TEST_F(ColladaBillboardTest, BoxesHoldTheContentInEveryOrientation) {
    // The farthest corner of the content box, (1, 2, 0), is the root of 1 + 4 from the node's
    // origin, about 2.236. A free turn can carry it that far along any axis. About a principal
    // axis the extent along that axis stays as it was, 2 for "upright" and 1 for "along-x", while
    // the other two sides still get the full h.
    const f32 h = std::sqrt(5.0f);
    const struct {
        const char* id;
        core::aabbox3df expected;
    } cases[] = {
        {"free", {-h, -h, -h, h, h, h}},
        {"upright", {-h, -2, -h, h, 2, h}},
        {"along-x", {-1, -h, -h, 1, h, h}},
        // An axis of another length is no principal axis.
        {"slanted", {-h, -h, -h, h, h, h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CBillboardSceneNode* node = billboard(c.id, core::vector3df(10, 0, 0));
        // The content must be in place before computeBoundingBox() is called, as the widened box
        // is derived from it.
        adopt(node, new CBoxNode(core::aabbox3df(-1, -2, 0, 1, 2, 0), ECSNT_MESH));
        node->setPosition(core::vector3df(100, 0, 0));
        node->computeBoundingBox();
        expectBox(node->getBoundingBox(), c.expected);
        // Placed by the parent alone: the node's own offset is not applied.
        core::aabbox3df placed = c.expected;
        // For "free", X runs from 10 - 2.236 to 10 + 2.236. The node's own 100 would move the box
        // far outside that if it were applied.
        placed.MinEdge.X += 10;
        placed.MaxEdge.X += 10;
        m_scenes->getRootSceneNode()->updateAbsolutePosition(true);
        expectBox(node->getTransformedBoundingBox(), placed);
        node->getParent()->remove();
    }
}

} // namespace
