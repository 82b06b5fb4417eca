// Nodes built from a database's node, light and camera records: what each
// carries over from its record, the boxes of Collada nodes, the camera's
// aim, and the file kept loaded while any of them lives.

#include "quarn/collada/CBillboardSceneNode.h"
#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSceneNode.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "NodeTestSupport.h"
#include "support/CCaptureLogger.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using namespace colladatest;

namespace {

typedef std::vector<unsigned char> Bytes;

// One row describes a light both as written to the file and as later looked up by id. The colour
// is in bytes, and LightsTakeTheirColoursAndSettingsByType expects each byte divided by 255 and
// multiplied by the intensity, alpha included: 255 at intensity 2 becomes 2.0, 51 at intensity 1
// becomes 0.2.
struct SLightCase {
    const char* id;
    u32 type;
    u8 color[4];
    f32 intensity;
    bool parameters; // constant 1, linear 2, quadratic 3, angle 40, exponent 5
};
// Rows become records in this order, and one test builds a light by index 1 and expects "ambient",
// so new rows belong at the end. The expected values live in a separate table in the light test
// and have to change along with these.
const SLightCase Lights[] = {
    {"spot", 2, {255, 128, 0, 255}, 1.0f, true},   {"ambient", 0, {51, 102, 204, 255}, 1.0f, true},
    {"point", 1, {255, 255, 255, 255}, 2.0f, true}, {"sun", 3, {255, 0, 0, 0}, 0.5f, false},
    {"odd", 7, {255, 255, 255, 255}, 1.0f, true},   {"bare-spot", 2, {0, 255, 0, 255}, 1.0f, false},
};

// The third field is read in two ways. For a perspective camera it is an angle in degrees across
// the view; for the orthographic one it is an extent, where 8 at an aspect of 2 is expected to
// give a getMAG() of 4.
struct SCameraCase {
    const char* id;
    u32 orthographic;
    f32 fieldOfView, aspect, nearPlane, farPlane;
};
// Order matters here too: building the camera at index 0 has to yield "persp".
const SCameraCase Cameras[] = {
    {"persp", 0, 90.0f, 1.0f, 2.0f, 500.0f},
    {"wide", 0, 90.0f, 2.0f, 1.0f, 100.0f},
    {"ortho", 1, 8.0f, 2.0f, 0.5f, 50.0f},
    {"flat", 0, 60.0f, 0.0f, 1.0f, 10.0f}, // no usable aspect ratio
};

// Node "n0" (name "Zero", scope "s0", at (1, 2, 3), a quarter turn about Y,
// scale 2, user property "prop") with a child "n1" at (4, 5, 6); the lights
// and cameras above; the file's up axis as given.
Bytes nodesDatabase(u32 upAxis = 1) {
    ColladaDbWriter db;
    db.u32(db.root() + 12, upAxis);
    const u32 lightCount = sizeof(Lights) / sizeof(Lights[0]);
    // Light records are 24 bytes apart: id at 0, type at 8, four colour bytes from 12, intensity
    // at 16 and the pointer to the parameters at 20. A changed record size has to be changed both
    // here and in the offset computed in the loop.
    const uint32_t lights = db.library(ColladaDbWriter::LIGHTS, lightCount, 24);
    for (u32 i = 0; i < lightCount; ++i) {
        const uint32_t l = lights + 24 * i;
        db.text(l, Lights[i].id);
        db.u32(l + 8, Lights[i].type);
        for (u32 c = 0; c < 4; ++c)
            db.u8(l + 12 + c, Lights[i].color[c]);
        db.f32(l + 16, Lights[i].intensity);
        // Without parameters the pointer at offset 20 is not written. "bare-spot" relies on this
        // to show a spot light falling back on the engine's settings.
        if (Lights[i].parameters) {
            const uint32_t p = db.array(5, 4);
            // The order is that of the file: the first three are expected back as the attenuation
            // vector (1, 2, 3), then 40 as the outer cone and 5 as the falloff. All differ, so a
            // mixed-up slot shows.
            const f32 values[5] = {1, 2, 3, 40, 5};
            for (u32 k = 0; k < 5; ++k)
                db.f32(p + 4 * k, values[k]);
            db.pointer(l + 20, p);
        }
    }
    const u32 cameraCount = sizeof(Cameras) / sizeof(Cameras[0]);
    // Camera records are 28 bytes apart, with the id at 0, the orthographic flag at 4 and four
    // floats from 8 to 23.
    const uint32_t cameras = db.library(ColladaDbWriter::CAMERAS, cameraCount, 28);
    for (u32 i = 0; i < cameraCount; ++i) {
        const uint32_t c = cameras + 28 * i;
        db.text(c, Cameras[i].id);
        db.u32(c + 4, Cameras[i].orthographic);
        db.f32(c + 8, Cameras[i].fieldOfView);
        db.f32(c + 12, Cameras[i].aspect);
        db.f32(c + 16, Cameras[i].nearPlane);
        db.f32(c + 20, Cameras[i].farPlane);
        db.text(c + 24, "");
    }
    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "vs");
    // Both nodes are single 80-byte records. Only "n0" is listed by the visual scene; "n1" is
    // reached through the child list of "n0".
    const uint32_t node = db.array(1, 80), child = db.array(1, 80);
    db.counted(scene + 8, 1, node);
    // A turn of 90 degrees about Y is the quaternion (0, sin 45, 0, cos 45), and both of these are
    // the square root of one half.
    const f32 half = std::sqrt(0.5f);
    // Ten floats in file order: position, rotation as x, y, z, w, then scale. Written from offset
    // 12, the last one lands at 12 + 4 * 9 = 48 and so ends just before the field at 52.
    const f32 nodeValues[10] = {1, 2, 3, 0, half, 0, half, 2, 2, 2};
    const f32 childValues[10] = {4, 5, 6, 0, 0, 0, 1, 1, 1, 1};
    const struct {
        uint32_t at;
        const char* id;
        const f32* values;
    } nodes[] = {{node, "n0", nodeValues}, {child, "n1", childValues}};
    for (const auto& n : nodes) {
        db.text(n.at, n.id);
        for (u32 k = 0; k < 10; ++k)
            db.f32(n.at + 12 + 4 * k, n.values[k]);
        db.u32(n.at + 52, 1);
    }
    // Name, scope and user property are given to "n0" alone; the scene node test uses "n1" as the
    // record that lacks them.
    db.text(node + 4, "Zero");
    db.text(node + 8, "s0");
    db.counted(node + 56, 1, child);
    // The user property is two steps away: the node's pointer at 72 leads to a one-entry array,
    // and that entry refers to the text.
    const uint32_t user = db.array(1, 4);
    db.text(user, "prop");
    db.pointer(node + 72, user);
    return db.build();
}

// Gives each test a fresh file system and resource file manager over a temporary data directory.
// Tests write a file with put() and then open it by its bare name; the manager is kept as a member
// so that they can switch on unloading and count the loaded files.
class ColladaNodesTest : public kvtest::TempDataDirTest {
protected:
    // The grab gives the fixture a reference of its own, which the destructor's drop returns.
    ColladaNodesTest() : m_fs(new io::CFileSystem()) {
        m_fs->grab();
        m_manager = new CResFileManager(m_fs);
    }
    ~ColladaNodesTest() override {
        // The manager was built on the file system, so it goes first, while the fixture's
        // reference still keeps the file system alive.
        m_manager->drop();
        m_fs->drop();
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // test that called put() runs on and then fails at its database.
    static void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }

    io::CFileSystem* m_fs;
    CResFileManager* m_manager;
};

// The tolerance absorbs rounding from the division by 255 yet stays far below one colour step,
// which is about 0.0039, or half that at intensity 0.5.
void expectColor(const video::SColorf& c, f32 r, f32 g, f32 b, f32 a) {
    EXPECT_NEAR(c.r, r, 1e-5f);
    EXPECT_NEAR(c.g, g, 1e-5f);
    EXPECT_NEAR(c.b, b, 1e-5f);
    EXPECT_NEAR(c.a, a, 1e-5f);
}

TEST_F(ColladaNodesTest, SceneNodeCarriesItsRecordAndANodeWithoutOneIsBlank) {
    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    ASSERT_TRUE(database.isValid());
    CSceneNode* node = database.getFactory()->createNode(database, database.getNode("n0"));
    // The factory hands over a node with a single reference, which is the caller's to drop.
    EXPECT_EQ(node->getReferenceCount(), 1);
    EXPECT_EQ(static_cast<u32>(node->getType()), 0x6E656164u);
    EXPECT_STREQ(node->getUID(), "n0");
    EXPECT_STREQ(node->getName(), "Zero");
    EXPECT_STREQ(node->getScopeID(), "s0");
    EXPECT_STREQ(node->getUserPropertyStr(), "prop");
    EXPECT_NE(node->getUserProperty(), nullptr);
    // The record's id is text and ends up in the UID; the numeric id stays at -1.
    EXPECT_EQ(node->getID(), -1);
    expectVector(node->getPosition(), core::vector3df(1, 2, 3));
    expectVector(node->getScale(), core::vector3df(2, 2, 2));
    EXPECT_NEAR(node->getRotation().Y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(node->getRotation().W, std::sqrt(0.5f), 1e-6f);
    node->drop();

    // A record without name, scope or user property, and no record at all.
    CSceneNode* child = database.getFactory()->createNode(database, database.getNode("n1"));
    // A default-constructed record stands for having no record at all.
    CSceneNode* blank = database.getFactory()->createNode(database, db::SNodeRecord());
    for (CSceneNode* n : {child, blank}) {
        // The two missing texts differ: an absent scope reads as an empty string, an absent user
        // property as a null pointer. Code that uses the property text has to check for null
        // first.
        EXPECT_STREQ(n->getScopeID(), "");
        EXPECT_EQ(n->getUserProperty(), nullptr);
        EXPECT_EQ(n->getUserPropertyStr(), nullptr);
    }
    EXPECT_STREQ(child->getUID(), "n1");
    EXPECT_STREQ(blank->getUID(), "");
    expectVector(blank->getPosition(), core::vector3df(0, 0, 0));
    child->drop();
    blank->drop();
}

TEST_F(ColladaNodesTest, ResetTransformRestoresTheRecordsOwnAndRecursivelyTheSubtrees) {
    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    // The tree is built anew for each mode, so the second pass can't profit from transforms the
    // first one restored.
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "this node only");
        CSceneNode* node = new CSceneNode(database, database.getNode("n0"));
        CSceneNode* child = adopt(node, new CSceneNode(database, database.getNode("n1")));
        // A node without a record between them keeps its own transform and
        // still passes the reset on.
        CSceneNode* blank = adopt(node, new CSceneNode(database, db::SNodeRecord()));
        CSceneNode* grandchild = adopt(blank, new CSceneNode(database, database.getNode("n1")));
        // Moves all four nodes away from their records, so that every later position shows whether
        // the reset reached that node.
        for (CSceneNode* n : {node, child, blank, grandchild}) {
            n->setPosition(core::vector3df(9, 9, 9));
            n->setScale(core::vector3df(3, 3, 3));
        }
        node->resetTransform(recursive);
        expectVector(node->getPosition(), core::vector3df(1, 2, 3));
        expectVector(node->getScale(), core::vector3df(2, 2, 2));
        expectVector(blank->getPosition(), core::vector3df(9, 9, 9));
        // "n1" stands at (4, 5, 6) in its record. The child and the grandchild both use that
        // record, so a recursive reset brings both there, the grandchild through the blank node;
        // otherwise both stay at (9, 9, 9).
        const core::vector3df childPosition = recursive ? core::vector3df(4, 5, 6) : core::vector3df(9, 9, 9);
        expectVector(child->getPosition(), childPosition);
        expectVector(grandchild->getPosition(), childPosition);
        node->drop();
    }
}

TEST_F(ColladaNodesTest, BoundingBoxesComeFromMeshAndColladaChildrenOnly) {
    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    // Serves twice: as the box of the test meshes and as the box a fresh node is expected to keep
    // when no child contributes to it.
    const core::aabbox3df unit(-1, -1, -1, 1, 1, 1);
    const u32 meshTypes[] = {ECSNT_MESH, ECSNT_SKINNED_MESH, ECSNT_MODULAR_SKINNED_MESH};

    // Only lights (and plain empties): the box stays as it was.
    CSceneNode* lit = new CSceneNode(database, db::SNodeRecord());
    adopt(lit, new scene::CLightSceneNode());
    // This box is far larger than the unit box, so counting the empty node by mistake would show
    // at once.
    adopt(lit, new CBoxNode(core::aabbox3df(-50, -50, -50, 50, 50, 50), scene::ESNT_EMPTY));
    lit->computeBoundingBox();
    expectBox(lit->getBoundingBox(), unit);
    // With nothing to measure, the form taking a box returns false and leaves the caller's box
    // alone; a caller must check the result before using the box.
    core::aabbox3df untouched(7, 7, 7, 8, 8, 8);
    EXPECT_FALSE(lit->computeBoundingBox(untouched));
    expectBox(untouched, core::aabbox3df(7, 7, 7, 8, 8, 8));
    lit->drop();

    for (u32 type : meshTypes) {
        SCOPED_TRACE(type);
        // A unit mesh at (10, 0, 0) turned 90 degrees about Y.
        CSceneNode* parent = new CSceneNode(database, db::SNodeRecord());
        CBoxNode* mesh = adopt(parent, new CBoxNode(unit, type));
        // The turn applies about the mesh's own origin, before the move: the cube maps onto itself
        // and spans 9 to 11 on X. Moving first and turning afterwards would swing it away to the Z
        // axis.
        mesh->setPosition(core::vector3df(10, 0, 0));
        mesh->setRotation(core::quaternion(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
        parent->computeBoundingBox();
        expectBox(parent->getBoundingBox(), core::aabbox3df(9, -1, -1, 11, 1, 1));
        parent->drop();
    }

    // Bottom-up through a Collada child: its box is computed first, then
    // placed by its transform and merged with a sibling mesh.
    CSceneNode* root = new CSceneNode(database, db::SNodeRecord());
    CSceneNode* group = adopt(root, new CSceneNode(database, db::SNodeRecord()));
    group->setPosition(core::vector3df(0, 5, 0));
    group->setScale(core::vector3df(2, 2, 2));
    adopt(group, new CBoxNode(core::aabbox3df(0, 0, 0, 1, 1, 1), ECSNT_MESH));
    adopt(root, new CBoxNode(core::aabbox3df(-3, -3, -3, -2, -2, -2), ECSNT_MESH));
    // The group's own box stays in its local space, 0 to 1. Scaled by 2 and moved up by 5 it
    // covers (0, 5, 0) to (2, 7, 2), and merging the sibling at -3 to -2 gives (-3, -3, -3) to (2,
    // 7, 2).
    root->computeBoundingBox();
    expectBox(group->getBoundingBox(), core::aabbox3df(0, 0, 0, 1, 1, 1));
    expectBox(root->getBoundingBox(), core::aabbox3df(-3, -3, -3, 2, 7, 2));

    // The world form: the meshes' transformed boxes, through the group.
    root->setPosition(core::vector3df(100, 0, 0));
    // The world form works from absolute transforms, so these are brought up to date after the
    // move. The result is the local box shifted by 100: X runs from -3 + 100 = 97 to 2 + 100 =
    // 102.
    root->updateAbsolutePosition(true);
    core::aabbox3df world;
    EXPECT_TRUE(root->computeBoundingBox(world));
    expectBox(world, core::aabbox3df(97, -3, -3, 102, 7, 2));
    root->drop();
}

TEST_F(ColladaNodesTest, LightsTakeTheirColoursAndSettingsByType) {
    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    // A newly allocated engine light supplies the expected values for whatever a record leaves
    // unset, so the test follows the engine's defaults instead of repeating them.
    const boost::intrusive_ptr<video::CLight> engineLight = video::CLight::allocate();
    const video::CLight& defaults = *engineLight;
    // The expected colours depend on the type. An ambient light puts its colour in the ambient
    // slot and zeroes the other two, alpha included; the other types have an ambient of (0, 0, 0,
    // 1). The two flags are separate because a point light takes the attenuation but not the cone,
    // even though its record has all five parameters.
    const struct {
        const char* id;
        video::E_LIGHT_TYPE type;
        f32 ambient[4], diffuse[4], specular[4];
        bool attenuation, cone;
    } cases[] = {
        {"spot", video::ELT_SPOT, {0, 0, 0, 1}, {1, 128.0f / 255, 0, 1}, {1, 128.0f / 255, 0, 1}, true, true},
        {"ambient", video::ELT_AMBIENT, {0.2f, 0.4f, 0.8f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, false, false},
        {"point", video::ELT_POINT, {0, 0, 0, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}, true, false},
        {"sun", video::ELT_DIRECTIONAL, {0, 0, 0, 1}, {0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}, false, false},
        // An unknown type: the engine light's type and diffuse colour.
        {"odd", defaults.getType(), {0, 0, 0, 1},
         {defaults.getDiffuseColor().r, defaults.getDiffuseColor().g, defaults.getDiffuseColor().b,
          defaults.getDiffuseColor().a},
         {1, 1, 1, 1}, false, false},
        // A spot light without parameters keeps the engine's attenuation and cone.
        {"bare-spot", video::ELT_SPOT, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const db::SLightRecord record = database.getLight(c.id);
        ASSERT_TRUE(record);
        CLightSceneNode* node = database.getFactory()->createLight(database, record);
        EXPECT_EQ(node->getReferenceCount(), 1);
        EXPECT_EQ(node->getType(), scene::ESNT_LIGHT);
        EXPECT_STREQ(node->getUID(), c.id);
        // The node still refers to the record it was built from, which is why it has to keep the
        // file loaded.
        EXPECT_EQ(node->getLightID().data, record.data);
        const video::CLight& light = *node->getLight();
        EXPECT_EQ(light.getType(), c.type);
        expectColor(light.getAmbientColor(), c.ambient[0], c.ambient[1], c.ambient[2], c.ambient[3]);
        expectColor(light.getDiffuseColor(), c.diffuse[0], c.diffuse[1], c.diffuse[2], c.diffuse[3]);
        expectColor(light.getSpecularColor(), c.specular[0], c.specular[1], c.specular[2], c.specular[3]);
        expectVector(light.getAttenuation(), c.attenuation ? core::vector3df(1, 2, 3) : defaults.getAttenuation());
        EXPECT_FLOAT_EQ(light.getOuterCone(), c.cone ? 40.0f : defaults.getOuterCone());
        EXPECT_FLOAT_EQ(light.getFalloff(), c.cone ? 5.0f : defaults.getFalloff());
        node->drop();
    }
}

TEST_F(ColladaNodesTest, CamerasTakeTheirProjectionAndTheFilesUpAxis) {
    const f32 pi = 3.14159265f;
    const struct {
        u32 upAxis;
        core::vector3df up;
    } axes[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}}; // files with others do not load
    for (const auto& axis : axes) {
        SCOPED_TRACE(axis.upAxis);
        // A name of its own for each axis keeps a file already loaded for an earlier axis from
        // being taken for this one.
        const std::string name = "cameras" + std::to_string(axis.upAxis) + ".bdae";
        put(name, nodesDatabase(axis.upAxis));
        const CColladaDatabase database(name.c_str());
        CCameraSceneNode* camera = database.getFactory()->createCameraNode(database, database.getCamera("persp"));
        expectVector(camera->getUpVector(), axis.up);
        camera->drop();
    }

    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    // A plain engine camera supplies the values a Collada camera is expected to leave as they
    // were.
    const scene::CCameraSceneNode engine(-1, core::vector3df(), core::vector3df(0, 0, 100), false);
    const struct {
        const char* id;
        bool orthographic;
        f32 fov, aspect, mag, nearPlane, farPlane;
    } cases[] = {
        {"persp", false, pi / 2, engine.getAspectRatio(), engine.getMAG(), 2, 500},
        // The vertical angle matching 90 degrees across an aspect of 2.
        {"wide", false, 2 * std::atan(0.5f), engine.getAspectRatio(), engine.getMAG(), 1, 100},
        {"ortho", true, engine.getFOV(), 2, 4, 0.5f, 50},
        {"flat", false, engine.getFOV(), engine.getAspectRatio(), engine.getMAG(), 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new logger for each camera, so that the warning from one can't be counted for the
        // next.
        CCaptureLogger log;
        CCameraSceneNode* camera = database.getFactory()->createCameraNode(database, database.getCamera(c.id));
        EXPECT_EQ(camera->getReferenceCount(), 1);
        EXPECT_EQ(static_cast<u32>(camera->getType()), 0x63656164u);
        EXPECT_STREQ(camera->getUID(), c.id);
        EXPECT_EQ(camera->getTargetNode(), nullptr);
        EXPECT_EQ(camera->isOrthogonal(), c.orthographic);
        EXPECT_NEAR(camera->getFOV(), c.fov, 1e-6f);
        EXPECT_FLOAT_EQ(camera->getAspectRatio(), c.aspect);
        EXPECT_FLOAT_EQ(camera->getMAG(), c.mag);
        EXPECT_FLOAT_EQ(camera->getNearValue(), c.nearPlane);
        EXPECT_FLOAT_EQ(camera->getFarValue(), c.farPlane);
        // Checks both directions: "flat", with an aspect of 0, has to warn and keep the engine's
        // field of view, while the other cameras must not warn. Its near and far planes are still
        // taken.
        EXPECT_EQ(log.contains("unusable aspect ratio", ELL_WARNING), std::string(c.id) == "flat");
        camera->drop();
    }
}

TEST_F(ColladaNodesTest, CameraAimsAtItsTargetNodeOrAlongItsMinusZ) {
    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    scene::CEmptySceneNode* world = new scene::CEmptySceneNode(-1);
    CCameraSceneNode* camera = adopt(world, new CCameraSceneNode(database, database.getCamera("persp")));
    camera->setPosition(core::vector3df(5, 0, 0));
    world->updateAbsolutePosition(true);
    // Registering the node is what works out the aim. Without a target node it is the point 100
    // units along the camera's -Z: (5, 0, 0) + 100 * (0, 0, -1) = (5, 0, -100).
    camera->onRegisterSceneNode();
    expectVector(camera->getTarget(), core::vector3df(5, 0, -100));

    // The node's quarter turn about Y carries its -Z onto +X.
    camera->setRotation(core::quaternion(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    world->updateAbsolutePosition(true);
    camera->onRegisterSceneNode();
    // The wider tolerance is needed because the aim's distance of 100 magnifies the rounding in
    // the rotation.
    expectVector(camera->getTarget(), core::vector3df(105, 0, 0), 1e-4f);

    scene::CEmptySceneNode* target = adopt(world, new scene::CEmptySceneNode(-1));
    target->setPosition(core::vector3df(5, 1, 2));
    world->updateAbsolutePosition(true);
    // Later counts are compared with this one, as the target's parent already holds a reference.
    const s32 before = target->getReferenceCount();
    camera->setTargetNode(target);
    // A target that is not above the camera is held by a reference, so it can't vanish while it is
    // aimed at.
    EXPECT_EQ(target->getReferenceCount(), before + 1);
    EXPECT_EQ(camera->getTargetNode(), target);
    camera->onRegisterSceneNode();
    expectVector(camera->getTarget(), core::vector3df(5, 1, 2));
    // The difference (0, 1, 2) read as Euler angles in radians.
    const core::quaternion expected(0.0f, 1.0f, 2.0f);
    EXPECT_NEAR(camera->getRotation().X, expected.X, 1e-6f);
    EXPECT_NEAR(camera->getRotation().Y, expected.Y, 1e-6f);
    EXPECT_NEAR(camera->getRotation().Z, expected.Z, 1e-6f);
    EXPECT_NEAR(camera->getRotation().W, expected.W, 1e-6f);

    // The camera gives its reference back when it goes.
    target->grab();
    // The parent held the only reference to the camera, so this destroys it. The count then
    // consists of the earlier one plus the test's own grab; a reference kept by the camera would
    // make it one higher.
    world->removeChild(camera);
    EXPECT_EQ(target->getReferenceCount(), before + 1);
    target->drop();
    world->drop();
}

// A camera aimed at itself or one of its ancestors would hold what holds it:
// the tree and the file it keeps would never go.
TEST_F(ColladaNodesTest, CameraAimedAtItsAncestorDoesNotKeepTheTreeAlive) {
    put("nodes.bdae", nodesDatabase());
    // With unloading on, the number of loaded files tells whether the camera has really been
    // destroyed.
    m_manager->setAutoUnload(true);
    for (u32 aim = 0; aim < 3; ++aim) {
        SCOPED_TRACE(aim == 0 ? "the tree's top" : aim == 1 ? "its parent" : "itself");
        scene::CEmptySceneNode* world = new scene::CEmptySceneNode(-1);
        scene::CEmptySceneNode* parent = adopt(world, new scene::CEmptySceneNode(-1));
        parent->setPosition(core::vector3df(0, 4, 0));
        CCameraSceneNode* camera = 0;
        {
            // The database lives only in this block, so afterwards the camera alone keeps the file
            // loaded.
            const CColladaDatabase database("nodes.bdae");
            camera = adopt(parent, new CCameraSceneNode(database, database.getCamera("persp")));
        }
        camera->setPosition(core::vector3df(0, 0, 3));
        scene::ISceneNode* target = aim == 0 ? world : aim == 1 ? static_cast<scene::ISceneNode*>(parent) : camera;
        const s32 before = target->getReferenceCount();
        camera->setTargetNode(target);
        // The target is known but not counted. A counted reference to an ancestor would form a
        // cycle, and dropping the top of the tree would no longer free it.
        EXPECT_EQ(target->getReferenceCount(), before);
        EXPECT_EQ(camera->getTargetNode(), target);
        world->updateAbsolutePosition(true);
        camera->onRegisterSceneNode();
        // The camera stands at (0, 4, 3) in the world, its parent at (0, 4, 0) and the top at the
        // origin, so the three aims give three different points.
        expectVector(camera->getTarget(), target->getAbsolutePosition());
        EXPECT_EQ(m_manager->getFileCount(), 1u);
        world->drop();
        EXPECT_EQ(m_manager->getFileCount(), 0u) << "the camera went with its tree";
    }

    // Moved away from the ancestor it aims at, a camera no longer knows it;
    // one that holds a target lets go of it once it hangs below it.
    const CColladaDatabase database("nodes.bdae");
    scene::CEmptySceneNode* world = new scene::CEmptySceneNode(-1);
    CCameraSceneNode* camera = adopt(world, new CCameraSceneNode(database, database.getCamera("persp")));
    // Keeps the camera alive through removeChild, which gives up the parent's reference.
    camera->grab();
    camera->setTargetNode(world);
    world->removeChild(camera);
    // The pointer to the former ancestor was not counted, so nothing would stop it from dangling
    // once the camera is outside that tree; it has to be cleared.
    EXPECT_EQ(camera->getTargetNode(), nullptr);
    scene::CEmptySceneNode* other = new scene::CEmptySceneNode(-1);
    camera->setTargetNode(other);
    // One reference is the test's and one the camera's, as the two are not yet related.
    EXPECT_EQ(other->getReferenceCount(), 2);
    other->addChild(camera);
    // Returns the test's grab, which leaves the new parent as the camera's only owner.
    camera->drop();
    camera->onRegisterSceneNode();
    EXPECT_EQ(camera->getTargetNode(), other);
    // Checked after registering: by then the camera's reference is gone while the aim itself
    // remains. Were it still held, the drop below would leave both nodes alive.
    EXPECT_EQ(other->getReferenceCount(), 1);
    other->drop();
    world->drop();
}

TEST_F(ColladaNodesTest, NodesKeepTheFileLoadedUntilTheLastGoes) {
    put("nodes.bdae", nodesDatabase());
    m_manager->setAutoUnload(true);
    std::vector<scene::ISceneNode*> nodes;
    {
        const CColladaDatabase database("nodes.bdae");
        CColladaFactory& factory = *database.getFactory();
        nodes.push_back(factory.createNode(database, database.getNode("n0")));
        nodes.push_back(factory.createBillboard(database, database.getNode("n1")));
        nodes.push_back(factory.createLight(database, database.getLight("spot")));
        nodes.push_back(factory.createCameraNode(database, database.getCamera("persp")));
    }
    for (scene::ISceneNode* node : nodes) {
        // Checked before each drop, the last included: one remaining node of any of these kinds is
        // enough to keep the file.
        EXPECT_EQ(m_manager->getFileCount(), 1u);
        // Records are still readable through the node.
        EXPECT_NE(std::string(node->getUID()), "");
        node->drop();
    }
    EXPECT_EQ(m_manager->getFileCount(), 0u);
}

TEST_F(ColladaNodesTest, CamerasAndLightsAreBuiltByRecordIndexOrIdAndListedWithTheRoot) {
    put("nodes.bdae", nodesDatabase());
    const CColladaDatabase database("nodes.bdae");
    CRootSceneNode* root = new CRootSceneNode(database);
    // Covers building by record, by index and by id. The u suffix selects the index form, since a
    // plain 0 could also be a null id. Cameras come first, then lights, an order the checks below
    // depend on.
    std::vector<scene::ISceneNode*> built = {
        database.constructCamera(database.getCamera("ortho"), root), database.constructCamera(0u, root),
        database.constructCamera("wide", root), database.constructLight(database.getLight("sun"), root),
        database.constructLight(1u, root), database.constructLight("point", root),
        // Without a root the node is only built.
        database.constructCamera("flat", 0), database.constructLight("odd", 0)};
    const char* ids[] = {"ortho", "persp", "wide", "sun", "ambient", "point", "flat", "odd"};
    for (u32 i = 0; i < built.size(); ++i) {
        ASSERT_NE(built[i], nullptr) << ids[i];
        EXPECT_STREQ(built[i]->getUID(), ids[i]);
        // Still one reference after being listed with the root: the lists do not own their nodes,
        // and the caller has to drop each one.
        EXPECT_EQ(built[i]->getReferenceCount(), 1) << ids[i];
    }
    ASSERT_EQ(root->getCameras().size(), 3u);
    ASSERT_EQ(root->getLights().size(), 3u);
    // The lists keep the order of building; the three listed lights begin at position 3 of the
    // built nodes.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<scene::ISceneNode*>(root->getCameras()[i]), built[i]);
        EXPECT_EQ(static_cast<scene::ISceneNode*>(root->getLights()[i]), built[3 + i]);
    }

    // Nothing to build: nothing listed.
    EXPECT_EQ(database.constructCamera("sun", root), nullptr);
    EXPECT_EQ(database.constructCamera(static_cast<const char*>(0), root), nullptr);
    EXPECT_EQ(database.constructCamera(99u, root), nullptr);
    EXPECT_EQ(database.constructLight("persp", root), nullptr);
    EXPECT_EQ(database.constructLight(static_cast<const char*>(0), root), nullptr);
    EXPECT_EQ(database.constructLight(db::SLightRecord(), root), nullptr);
    EXPECT_EQ(root->getCameras().size(), 3u);
    EXPECT_EQ(root->getLights().size(), 3u);

    for (scene::ISceneNode* node : built)
        node->drop();
    root->drop();
}

} // namespace
