/*
 * Checks the default scene node factory against Rows, a table giving each creatable name, its
 * code, the node type it makes and an optional check. One test reads the factory's own table in
 * that order; another creates each row twice, loose by code and under the root by name, compares
 * shared defaults and reference counts, then hands the attached node to the row's check. The rest
 * cover names that must not match and a manager without a driver.
 */
#include "quarn/scene/CDefaultSceneNodeFactory.h"
#include "quarn/scene/ISceneNodeAnimator.h"

#include "SceneNodeFixture.h"

#include "quarn/scene/CBillboardSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/CParticleSystemSceneNode.h"
#include "quarn/scene/CSkyBoxSceneNode.h"
#include "quarn/scene/CTerrainSceneNode.h"
#include "quarn/scene/CTextSceneNode.h"
#include "quarn/scene/IAnimatedMeshSceneNode.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace scene {
namespace {

// What a row makes, beside the defaults every node shares.
typedef void (*RowCheck)(const ISceneNode& node, CSceneManager& manager);

// The code is what the factory lists for the row, and made is what the finished node reports from
// getType(). They can differ: cube, sphere and mesh have three codes, yet each makes an ESNT_MESH
// node.
struct SRowCase {
    const c8* name;
    u32 code;
    // ESNT_UNKNOWN: the row makes nothing.
    E_SCENE_NODE_TYPE made;
    // May be null, for rows that make nothing or have nothing to check beyond the shared defaults.
    RowCheck check;
};

void checkCube(const ISceneNode& node, CSceneManager&) {
    const boost::intrusive_ptr<IMesh> mesh = static_cast<const CMeshSceneNode&>(node).getMesh();
    // Guards the dereferences below. A fatal assertion leaves only this function, so the calling
    // test still goes on to its next statement.
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    EXPECT_EQ(mesh->getBoundingBox().getExtent(), core::vector3df(1, 1, 1));
}

void checkSphere(const ISceneNode& node, CSceneManager&) {
    const boost::intrusive_ptr<IMesh> mesh = static_cast<const CMeshSceneNode&>(node).getMesh();
    ASSERT_TRUE(mesh);
    // The extent is the full height, twice the radius. It is compared with a tolerance because the
    // box comes from computed floating point positions.
    EXPECT_NEAR(mesh->getBoundingBox().getExtent().Y, 10.0f, 1e-4f) << "radius 5";
}

void checkText(const ISceneNode& node, CSceneManager&) {
    const CTextSceneNode& text = static_cast<const CTextSceneNode&>(node);
    EXPECT_TRUE(text.getText() == L"example");
    EXPECT_EQ(text.getTextColor().color, 0x64FFFFFFu) << "white at alpha 100";
    EXPECT_EQ(text.getFont(), nullptr);
}

void checkSkyBox(const ISceneNode& node, CSceneManager&) {
    EXPECT_EQ(node.getMaterialCount(), 6u) << "six faces, no textures";
}

void checkNoMesh(const ISceneNode& node, CSceneManager&) {
    // The node exists but its mesh pointer is empty, as a name alone gives no mesh to show.
    EXPECT_FALSE(static_cast<const CMeshSceneNode&>(node).getMesh());
}

void checkNoAnimatedMesh(const ISceneNode& node, CSceneManager&) {
    EXPECT_FALSE(static_cast<const IAnimatedMeshSceneNode&>(node).getMesh());
}

void checkTerrain(const ISceneNode& node, CSceneManager&) {
    const CTerrainSceneNode& terrain = static_cast<const CTerrainSceneNode&>(node);
    EXPECT_EQ(terrain.getPatchSize(), 17);
    EXPECT_EQ(terrain.getMaxLOD(), 17) << "lowered only when a height map is loaded";
}

void checkCamera(const ISceneNode& node, CSceneManager& manager) {
    // Compares addresses, so this holds only for the camera that was made active last. The row
    // test passes the attached node, which it creates after the loose one.
    EXPECT_EQ(manager.getActiveCamera(), &node);
    EXPECT_EQ(static_cast<const CCameraSceneNode&>(node).getTarget(), core::vector3df(0, 0, 100));
}

// A camera with its one steering animator.
void checkSteeredCamera(const ISceneNode& node, CSceneManager& manager, E_SCENE_NODE_ANIMATOR_TYPE steering) {
    checkCamera(node, manager);
    // Fatal, since front() on an empty list is undefined.
    ASSERT_EQ(node.getAnimators().size(), 1u);
    EXPECT_EQ(node.getAnimators().front()->getType(), steering);
    EXPECT_EQ(node.getAnimators().front()->getReferenceCount(), 1) << "only the camera holds it";
}
// RowCheck has no parameter for the steering type, so this wrapper and the next one fix it for
// their rows.
void checkMayaCamera(const ISceneNode& node, CSceneManager& manager) {
    checkSteeredCamera(node, manager, ESNAT_CAMERA_MAYA);
}
void checkFPSCamera(const ISceneNode& node, CSceneManager& manager) {
    checkSteeredCamera(node, manager, ESNAT_CAMERA_FPS);
}

void checkBillboard(const ISceneNode& node, CSceneManager&) {
    const CBillboardSceneNode& billboard = static_cast<const CBillboardSceneNode&>(node);
    // A zero size is replaced by 1 by 1, yet the bounding box below still has no extent.
    EXPECT_EQ(billboard.getSize(), core::dimension2df(1, 1)) << "size (0, 0) given";
    EXPECT_EQ(billboard.getBoundingBox().getExtent(), core::vector3df(0, 0, 0));
    video::SColor top, bottom;
    billboard.getColor(top, bottom);
    EXPECT_EQ(top.color, 0xFFFFFFFFu);
    EXPECT_EQ(bottom.color, 0xFFFFFFFFu);
}

void checkLight(const ISceneNode& node, CSceneManager&) {
    EXPECT_TRUE(static_cast<const CLightSceneNode&>(node).getLight());
}

void checkParticleSystem(const ISceneNode& node, CSceneManager&) {
    const CParticleSystemSceneNode& particles = static_cast<const CParticleSystemSceneNode&>(node);
    EXPECT_EQ(const_cast<CParticleSystemSceneNode&>(particles).getEmitter(), nullptr);
    EXPECT_TRUE(particles.getAffectors().empty());
    EXPECT_EQ(particles.getNumberOfParticles(), 0u);
}

// The order is tested: row i must equal the factory's entry i. The checks cast the node
// statically, so a row's made type and its check must belong together. shadowVolume is listed by
// the factory but creates nothing, and the three camera rows make the same node type and differ in
// the steering animator.
const SRowCase Rows[] = {
    {"cube", 0x65627563u, ESNT_MESH, checkCube},
    {"sphere", 0x72687073u, ESNT_MESH, checkSphere},
    {"text", 0x74786574u, ESNT_TEXT, checkText},
    {"terrain", 0x72726574u, ESNT_TERRAIN, checkTerrain},
    {"skyBox", 0x5F796B73u, ESNT_SKY_BOX, checkSkyBox},
    {"shadowVolume", 0x77646873u, ESNT_UNKNOWN, 0},
    {"mesh", 0x6873656Du, ESNT_MESH, checkNoMesh},
    {"light", 0x7468676Cu, ESNT_LIGHT, checkLight},
    {"empty", 0x79746D65u, ESNT_EMPTY, 0},
    {"dummyTransformation", 0x796D6D64u, ESNT_DUMMY_TRANSFORMATION, 0},
    {"camera", 0x5F6D6163u, ESNT_CAMERA, checkCamera},
    {"billBoard", 0x6C6C6962u, ESNT_BILLBOARD, checkBillboard},
    {"animatedMesh", 0x68736D61u, ESNT_ANIMATED_MESH, checkNoAnimatedMesh},
    {"particleSystem", 0x6C637470u, ESNT_PARTICLE_SYSTEM, checkParticleSystem},
    {"cameraMaya", 0x4D6D6163u, ESNT_CAMERA, checkMayaCamera},
    {"cameraFPS", 0x466D6163u, ESNT_CAMERA, checkFPSCamera},
};

class DefaultSceneNodeFactoryTest : public test::SceneNodeTest {
protected:
    // The factory at position 0 is taken to be the default one; the static casts to
    // CDefaultSceneNodeFactory in the tests depend on it.
    DefaultSceneNodeFactoryTest() : m_factory(m_smgr->getSceneNodeFactory(0)) {}

    ISceneNodeFactory* m_factory;
};

TEST_F(DefaultSceneNodeFactoryTest, TableInOrder) {
    // Fatal, because the loop below reads the factory and Rows up to this same count.
    ASSERT_EQ(m_factory->getCreatableSceneNodeTypeCount(), 16u);
    for (u32 i = 0; i < 16; ++i) {
        SCOPED_TRACE(Rows[i].name);
        EXPECT_EQ((u32)m_factory->getCreateableSceneNodeType(i), Rows[i].code);
        EXPECT_STREQ(m_factory->getCreateableSceneNodeTypeName(i), Rows[i].name);
        // The cast selects the lookup by code, while the line above looks up by position.
        EXPECT_STREQ(m_factory->getCreateableSceneNodeTypeName((E_SCENE_NODE_TYPE)Rows[i].code), Rows[i].name);
        EXPECT_EQ((u32)static_cast<CDefaultSceneNodeFactory*>(m_factory)->getTypeFromName(Rows[i].name),
                  Rows[i].code);
    }
    // Position 16 is one past the last row: it gives the unknown type and, below, a null name.
    EXPECT_EQ(m_factory->getCreateableSceneNodeType(16), ESNT_UNKNOWN);
    EXPECT_EQ(m_factory->getCreateableSceneNodeTypeName(16u), nullptr);
    EXPECT_EQ(m_factory->getCreateableSceneNodeTypeName(ESNT_UNKNOWN), nullptr);
    EXPECT_STREQ(m_smgr->getSceneNodeTypeName(ESNT_BILLBOARD), "billBoard") << "the manager asks it";
}

// Each row by code without a parent and by name under one.
TEST_F(DefaultSceneNodeFactoryTest, EveryRowByCodeAndByName) {
    ISceneNode* root = m_smgr->getRootSceneNode();
    for (const SRowCase& row : Rows) {
        SCOPED_TRACE(row.name);
        // Lets go of the camera left active by an earlier row, so the counts and the active camera
        // check below see only this row's nodes.
        m_smgr->setActiveCamera(0);
        ISceneNode* loose = m_factory->addSceneNode((E_SCENE_NODE_TYPE)row.code);
        // Taken after the loose node is made, so the growth checked below comes from the attached
        // node alone.
        const size_t children = root->getChildren().size();
        ISceneNode* attached = m_smgr->addSceneNode(row.name);
        // A row that makes nothing must fail both ways and leave the root unchanged. The continue
        // also skips the code below, which would dereference the null nodes.
        if (row.made == ESNT_UNKNOWN) {
            EXPECT_EQ(loose, nullptr);
            EXPECT_EQ(attached, nullptr);
            EXPECT_EQ(root->getChildren().size(), children);
            continue;
        }
        ASSERT_NE(loose, nullptr);
        ASSERT_NE(attached, nullptr);
        // Both ways of creating must give the same defaults: ID -1, the origin, unit scale and no
        // rotation.
        for (ISceneNode* node : {loose, attached}) {
            EXPECT_EQ(node->getType(), row.made);
            EXPECT_EQ(node->getID(), -1);
            EXPECT_EQ(node->getPosition(), core::vector3df(0, 0, 0));
            EXPECT_EQ(node->getScale(), core::vector3df(1, 1, 1));
            EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0, 1));
        }
        EXPECT_EQ(loose->getParent(), nullptr);
        EXPECT_EQ(attached->getParent(), root);
        EXPECT_EQ(root->getChildren().size(), children + 1);
        // Only the creator holds the loose node and only the parent the
        // attached one; the active camera adds its own.
        const int held = row.made == ESNT_CAMERA ? 1 : 0;
        EXPECT_EQ(loose->getReferenceCount(), 1);
        EXPECT_EQ(attached->getReferenceCount(), 1 + held);
        if (row.check)
            row.check(*attached, *m_smgr);
        // Releases the creator's reference, the last one. The attached node is left to the root,
        // whose child list therefore grows from row to row.
        loose->drop();
    }
}

TEST_F(DefaultSceneNodeFactoryTest, NamesAreExact) {
    EXPECT_EQ(static_cast<CDefaultSceneNodeFactory*>(m_factory)->getTypeFromName("Cube"), ESNT_UNKNOWN);
    EXPECT_EQ(static_cast<CDefaultSceneNodeFactory*>(m_factory)->getTypeFromName(0), ESNT_UNKNOWN);
    EXPECT_EQ(m_smgr->addSceneNode("Cube"), nullptr);
    EXPECT_EQ(m_smgr->addSceneNode("cube "), nullptr);
    // The failed calls above must not leave a half-made node under the root.
    EXPECT_TRUE(m_smgr->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(m_factory->addSceneNode(ESNT_UNKNOWN), nullptr);
}

TEST_F(DefaultSceneNodeFactoryTest, ShapesWithoutADriverAreEmptyMeshNodes) {
    // The null driver is the point here; the file system is shared with the fixture's manager.
    boost::intrusive_ptr<CSceneManager> headless(new CSceneManager(0, m_fileSystem), false);
    ISceneNode* cube = headless->addSceneNode("cube");
    ASSERT_NE(cube, nullptr);
    // The node is still created, only without the mesh that checkCube finds when there is a
    // driver.
    EXPECT_FALSE(static_cast<CMeshSceneNode*>(cube)->getMesh());
}

} // namespace
} // namespace scene
} // namespace quarn
