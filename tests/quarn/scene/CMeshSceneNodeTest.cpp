// The static mesh node: which passes it registers for, which buffers each
// pass draws, its attributes through the mesh cache, and its clone.
#include "quarn/scene/CMeshSceneNode.h"

#include "SceneNodeFixture.h"

#include "support/CCaptureLogger.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/IMeshCache.h"
#include "quarn/scene/SAnimatedMesh.h"

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;

// Works on the real scene manager of the base fixture: nodes are added through it, and the results
// are read from its pass lists and from the draws the driver recorded.
class MeshSceneNodeTest : public test::SceneNodeTest {
protected:
    // Registrations of one tree walk per pass, the lists emptied after.
    struct SPasses {
        u32 solid, transparent, shadow;
    };
    // The counts have to be copied before the lists are rendered, because rendering empties them.
    // Without that emptying, the next walk would count on top of this one.
    SPasses registered() {
        m_smgr->registerSceneNodes();
        const SPasses passes{m_smgr->getRegisteredCount(ESNRP_SOLID), m_smgr->getRegisteredCount(ESNRP_TRANSPARENT),
                             m_smgr->getRegisteredCount(ESNRP_SHADOW_RECEIVER)};
        m_smgr->renderLists(m_driver.get());
        return passes;
    }
};

// A node registers once for a pass however many buffers need it: two transparent buffers and a
// solid one give 1 and 1. The shadow pass asks for a mesh and the caster flag but not for buffers,
// so a mesh with an empty list still registers there.
TEST_F(MeshSceneNodeTest, RegistersForThePassesItsMaterialsNeed) {
    const MaterialPtr solid = material(false);
    const MaterialPtr blended = material(true);
    const struct {
        const char* what;
        bool hasMesh;
        std::vector<MaterialPtr> materials;
        bool shadowCaster;
        SPasses expected;
    } cases[] = {
        {"no mesh", false, {}, false, {0, 0, 0}},
        {"no mesh, shadow caster", false, {}, true, {0, 0, 0}},
        {"all solid", true, {solid, solid}, false, {1, 0, 0}},
        {"all transparent", true, {blended, blended}, false, {0, 1, 0}},
        {"mixed", true, {blended, solid, blended}, false, {1, 1, 0}},
        {"no buffers, shadow caster", true, {}, true, {0, 0, 1}},
        {"mixed, shadow caster", true, {solid, blended}, true, {1, 1, 1}},
        {"a buffer without material counts as neither", true, {MaterialPtr(), solid}, false, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        // The null pointer is spelled out with its type so that both branches of the conditional
        // convert to one pointer type.
        CMeshSceneNode* node = m_smgr->addMeshSceneNode(c.hasMesh ? meshOf(c.materials) : boost::intrusive_ptr<IMesh>());
        node->setNodeHierarchyAsShadowCaster(c.shadowCaster);
        const SPasses passes = registered();
        EXPECT_EQ(c.expected.solid, passes.solid) << c.what;
        EXPECT_EQ(c.expected.transparent, passes.transparent) << c.what;
        EXPECT_EQ(c.expected.shadow, passes.shadow) << c.what;
        // Taken out of the scene again, or the next case would count this node too.
        node->remove();
    }
}

// Of the buffers a, b, c, d the solid pass draws a and c, the transparent one b and d. The order
// inside a pass is that of the mesh's list.
TEST_F(MeshSceneNodeTest, EachPassDrawsItsOwnBuffersInBufferOrder) {
    const MaterialPtr a = material(false), b = material(true), c = material(false), d = material(true);
    CMeshSceneNode* node = m_smgr->addMeshSceneNode(meshOf({a, b, c, d}), 0, 3, core::vector3df(5, 0, 0));
    EXPECT_EQ(ECT_FRUSTUM_BOX, node->getAutomaticCulling());
    m_smgr->update(0);
    m_smgr->drawAll();
    const std::vector<const video::CMaterial*> expected = {a.get(), c.get(), b.get(), d.get()};
    EXPECT_EQ(expected, drawnMaterials()) << "solid pass first, then the transparent one";
    // One world matrix for each of the two passes, not one for each of the four buffers.
    ASSERT_EQ(2u, m_driver->worlds.size());
    EXPECT_EQ(core::vector3df(5, 0, 0), m_driver->worlds[0].getTranslation());

    // Compiling static batches draws every buffer in whatever pass.
    m_driver->clearRecords();
    // The pass is set to solid, yet the transparent b and d are drawn as well and in list order:
    // while compiling, the choice by pass is off. It is switched back before the checks so that
    // nothing later runs in that mode.
    m_smgr->setCompiling(true);
    m_smgr->setSceneNodeRenderPass(ESNRP_SOLID);
    node->render(0);
    m_smgr->setCompiling(false);
    const std::vector<const video::CMaterial*> all = {a.get(), b.get(), c.get(), d.get()};
    EXPECT_EQ(all, drawnMaterials());
}

// Without a mesh the getters answer with zero, null and a box at the origin, and rendering sets no
// world matrix. The mesh attribute is still written, so a reader finds the name present.
TEST_F(MeshSceneNodeTest, NodeWithoutMeshShowsNothing) {
    CMeshSceneNode* node = m_smgr->addMeshSceneNode(boost::intrusive_ptr<IMesh>());
    EXPECT_EQ(0u, node->getMaterialCount());
    EXPECT_FALSE(node->getMaterial(0));
    EXPECT_EQ(core::vector3df(0, 0, 0), node->getBoundingBox().MinEdge);
    m_smgr->setSceneNodeRenderPass(ESNRP_SOLID);
    // Called directly, since a node without a mesh registers for no pass and drawing the scene
    // would not reach this path.
    node->render(0);
    EXPECT_TRUE(m_driver->getDraws().empty());
    EXPECT_TRUE(m_driver->worlds.empty());
    io::IAttributes* attributes = io::createAttributes();
    node->serializeAttributes(attributes);
    EXPECT_TRUE(attributes->existsAttribute("Mesh"));
    EXPECT_STREQ("", attributes->getString("Mesh").c_str());
    attributes->drop();
}

// The node keeps no materials of its own: it hands out the mesh's, and null past the end. The
// shadow setting travels down from a parent, and clearing it travels the same way.
TEST_F(MeshSceneNodeTest, MaterialsAreTheMeshOwnAndShadowCastingFollowsTheHierarchy) {
    const MaterialPtr solid = material(false);
    const boost::intrusive_ptr<CMesh> mesh = meshOf({solid});
    CEmptySceneNode* group = new CEmptySceneNode(1);
    m_smgr->getRootSceneNode()->addChild(group);
    // The root holds the group after addChild, so the reference from its creation can go and the
    // pointer stays usable.
    group->drop();
    CMeshSceneNode* node = m_smgr->addMeshSceneNode(mesh, group);
    EXPECT_EQ(1u, node->getMaterialCount());
    EXPECT_EQ(solid, node->getMaterial(0));
    EXPECT_FALSE(node->getMaterial(1));

    group->setNodeHierarchyAsShadowCaster(true);
    EXPECT_TRUE(node->isShadowCaster());
    EXPECT_FALSE(group->hasFlag(ESNF_SHADOW_CASTER)) << "only mesh nodes keep the bit";
    group->setNodeHierarchyAsShadowCaster(false);
    EXPECT_FALSE(node->isShadowCaster());
}

// Writing looks up the name under which the cache knows the mesh; reading asks the cache for the
// mesh of that name.
TEST_F(MeshSceneNodeTest, MeshAttributeGoesThroughTheMeshCache) {
    const boost::intrusive_ptr<CMesh> boxMesh = meshOf({material(false)});
    const boost::intrusive_ptr<CMesh> otherMesh = meshOf({material(false)});
    m_smgr->getMeshCache()->addMesh("box.mesh", new SAnimatedMesh(boxMesh));
    CMeshSceneNode* node = m_smgr->addMeshSceneNode(boxMesh);
    io::IAttributes* attributes = io::createAttributes();
    node->serializeAttributes(attributes);
    EXPECT_STREQ("box.mesh", attributes->getString("Mesh").c_str());

    // Starts with a different mesh, so ending up with boxMesh can only come from reading the
    // attribute.
    CMeshSceneNode* reader = m_smgr->addMeshSceneNode(otherMesh);
    reader->deserializeAttributes(attributes);
    EXPECT_EQ(boxMesh, reader->getMesh()) << "loaded from the cache";

    // The same name, an empty one and an unknown one keep the mesh.
    for (const char* name : {"box.mesh", "", "missing.mesh"}) {
        CCaptureLogger log;
        // For box.mesh the reader starts with that very mesh, otherwise with otherMesh, so a name
        // that wrongly replaced the mesh would show in the comparison below.
        reader->setMesh(name[0] == 'b' ? boxMesh : otherMesh);
        attributes->setAttribute("Mesh", name);
        reader->deserializeAttributes(attributes);
        EXPECT_EQ(name[0] == 'b' ? boxMesh : otherMesh, reader->getMesh()) << name;
    }
    attributes->drop();
}

// The clone has a mesh object of its own whose list points to the same buffers and materials.
// Type, id and position come along from the source.
TEST_F(MeshSceneNodeTest, CloneShowsANewListOverTheSameBuffersAndMaterials) {
    const MaterialPtr solid = material(false);
    const boost::intrusive_ptr<CMesh> mesh = meshOf({solid});
    CMeshSceneNode* node = m_smgr->addMeshSceneNode(mesh, 0, 9, core::vector3df(1, 2, 3));
    ISceneNode* copy = node->clone();
    ASSERT_TRUE(copy);
    // An unchecked cast; the type is compared right after it.
    CMeshSceneNode* clone = static_cast<CMeshSceneNode*>(copy);
    EXPECT_EQ(ESNT_MESH, clone->getType());
    EXPECT_EQ(9, clone->getID());
    EXPECT_EQ(core::vector3df(1, 2, 3), clone->getPosition());
    EXPECT_NE(mesh, clone->getMesh());
    EXPECT_EQ(mesh->getMeshBuffer(0), clone->getMesh()->getMeshBuffer(0));
    EXPECT_EQ(solid, clone->getMaterial(0));
    // The clone comes back with a reference that belongs to the caller, and this gives it up.
    copy->drop();
}

} // namespace
} // namespace scene
} // namespace quarn
