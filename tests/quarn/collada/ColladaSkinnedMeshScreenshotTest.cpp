// A skinned quad drawn for real on llvmpipe: once with a vertex shader that
// skins from "Bone Matrices" (the matrix technique) and once with a plain
// shader, which the mesh skins on the processor. Both must cover the same
// pixels: the edges of the covered area within one pixel, and all but a
// sliver of edge pixels in common. The skinned shape is far from the bind
// pose, so a technique that drew the undeformed quad would fail. And a
// modular mesh of two quads, merged into one buffer and drawn in one call.

#include "ColladaGLFrame.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CModularSkinnedMesh.h"
#include "quarn/collada/CModularSkinnedMeshSceneNode.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSkinnedMesh.h"
#include "quarn/collada/CSkinnedMeshSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/shader/IShaderManager.h"
#include "NodeTestSupport.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;

namespace collada_skinned_mesh_screenshot_test {
namespace {

// Both frames are W by H. coverage() uses W as the row stride, so a pixel's index is y * W + x and
// a full frame holds 4096 pixels.
const int W = 64, H = 64;

// Blends at most two joints per vertex, matching the two influences skinDatabase() writes. A zero
// second weight skips the second matrix lookup. The blended xyz gets w = 1 again before
// projection, so the weights can't leak into the perspective divide.
const char* const MatrixVertexShader =
    "attribute vec3 position;\n"
    "attribute vec2 skinweights;\n"
    "attribute vec4 skinindices;\n"
    "uniform mat4 bonematrices[4];\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() {\n"
    "  vec4 p = vec4(position, 1.0);\n"
    "  vec4 skinned = skinweights.x * (bonematrices[int(skinindices.x)] * p);\n"
    "  if (skinweights.y != 0.0) skinned += skinweights.y * (bonematrices[int(skinindices.y)] * p);\n"
    "  gl_Position = WorldViewProjectionMatrix * vec4(skinned.xyz, 1.0);\n"
    "}\n";
// Has no bone or weight inputs, so it can show a deformed shape only if the positions in the
// vertex buffer were already skinned.
const char* const PlainVertexShader = "attribute vec3 position;\n"
                                      "uniform mat4 WorldViewProjectionMatrix;\n"
                                      "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
// Both techniques share this flat white, so their frames can differ only in shape, and coverage()
// can recognise a drawn pixel by colour alone.
const char* const WhiteFragmentShader = "precision mediump float;\n"
                                        "void main() { gl_FragColor = vec4(1.0); }\n";

// A bare transform that stands in for a skeleton joint. Its scope ID has to equal a name in the
// skin's joint list ("j0", "j1") for the joint to be found.
class CJointNode : public scene::CEmptySceneNode {
public:
    explicit CJointNode(const char* scope) : CEmptySceneNode(-1), m_scope(scope) {}
    // The pointer refers to m_scope, so it is good only while the node lives.
    const c8* getScopeID() const override { return m_scope.c_str(); }

private:
    std::string m_scope;
};

// A quad over two joints: vertex 1 follows joint 1, vertex 2 both halves,
// the others joint 0. Joint 1's bind pose is one unit along x.
std::vector<unsigned char> skinDatabase() {
    ColladaDbWriter db;
    kvwriters::SGeometryShape quad;
    quad.id = "g";
    // Corners in order (0,0), (1,0), (1,1), (0,1). The weight tables below use the same vertex
    // order.
    quad.sources.push_back(kvwriters::SGeometrySource::floats(3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    kvwriters::SGeometryGroup group;
    group.highest = 3;
    // Two triangles that share the diagonal from vertex 0 to vertex 2; highest above is the
    // largest index used here.
    group.indices = {0, 1, 2, 0, 2, 3};
    quad.groups.push_back(group);
    kvwriters::writeGeometries(db, {quad});
    // A controller record takes 12 bytes: a zero word, the id at 4 and the pointer to the skin at
    // 8.
    const uint32_t controller = db.library(ColladaDbWriter::CONTROLLERS, 1, 12);
    db.u32(controller, 0);
    db.text(controller + 4, "skin");
    const uint32_t skin = db.array(1, 156);
    db.pointer(controller + 8, skin);
    const uint32_t matrices = db.array(2, 64);
    // Writes only the diagonals: floats 0, 5, 10 and 15 of a 4x4 matrix lie 20 bytes apart. The
    // second matrix starts 64 bytes after the first.
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < 4; ++k)
            db.f32(matrices + 64 * j + 20 * k, 1.0f);
    // Float 12 of the second matrix is its x translation, the inverse of joint 1's bind pose. It
    // takes vertex 1 from (1, 0, 0) to the joint's own origin.
    db.f32(matrices + 64 + 48, -1.0f);
    db.pointer(skin + 4, matrices);
    // This identity matrix is stored inside the skin record itself, from byte 16, unlike the joint
    // matrices, which are reached through a pointer.
    for (uint32_t k = 0; k < 4; ++k)
        db.f32(skin + 16 + 20 * k, 1.0f);
    db.text(skin + 112, "#g");
    // The joint count must agree with the number of matrices and of names, since all three
    // describe the same joints in the same order.
    db.u32(skin + 116, 2);
    const uint32_t names = db.array(2, 4);
    db.text(names, "j0");
    db.text(names + 4, "j1");
    db.pointer(skin + 120, names);
    const uint8_t joints[4][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
    // Each row sums to 1. An unused second influence has weight 0, so the joint index beside it
    // has no effect.
    const float weights[4][2] = {{1, 0}, {1, 0}, {0.5f, 0.5f}, {1, 0}};
    // One 12-byte record per vertex: two joint index bytes at 0, then two float weights from byte
    // 4.
    const uint32_t data = db.array(4, 12);
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t k = 0; k < 2; ++k) {
            db.u8(data + 12 * v + k, joints[v][k]);
            db.f32(data + 12 * v + 4 + 4 * k, weights[v][k]);
        }
    db.pointer(skin + 128, data);
    // Influences per vertex. It goes with the record size above: 4 + 4 * 2 = 12 bytes.
    db.u8(skin + 152, 2);
    return db.build();
}

// Two quads, x 0 to 1 and x 2 to 3, each the geometry of a skin ("left",
// "right") whose every vertex follows joint j0 alone.
std::vector<unsigned char> twoModuleDatabase() {
    ColladaDbWriter db;
    std::vector<kvwriters::SGeometryShape> shapes(2);
    for (uint32_t s = 0; s < 2; ++s) {
        // Gives 0 for the first quad and 2 for the second, which leaves a gap one unit wide
        // between x = 1 and x = 2. The test counts on seeing that gap.
        const float x = 2.0f * s;
        shapes[s].id = s ? "g2" : "g";
        shapes[s].sources.push_back(
            kvwriters::SGeometrySource::floats(3, {x, 0, 0, x + 1, 0, 0, x + 1, 1, 0, x, 1, 0}));
        kvwriters::SGeometryGroup group;
        group.highest = 3;
        group.indices = {0, 1, 2, 0, 2, 3};
        shapes[s].groups.push_back(group);
    }
    kvwriters::writeGeometries(db, shapes);
    const uint32_t controllers = db.library(ColladaDbWriter::CONTROLLERS, 2, 12);
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t controller = controllers + 12 * s;
        db.u32(controller, 0);
        db.text(controller + 4, s ? "right" : "left");
        const uint32_t skin = db.array(1, 156);
        db.pointer(controller + 8, skin);
        const uint32_t matrix = db.array(1, 64);
        // One loop fills two identities: the joint's matrix and the one inside the skin record.
        // The joint's bind pose is thus the origin, and a move of j0 carries over to the vertices
        // unchanged.
        for (uint32_t k = 0; k < 4; ++k) {
            db.f32(matrix + 20 * k, 1.0f);
            db.f32(skin + 16 + 20 * k, 1.0f);
        }
        db.pointer(skin + 4, matrix);
        db.text(skin + 112, s ? "#g2" : "#g");
        db.u32(skin + 116, 1);
        const uint32_t names = db.array(1, 4);
        db.text(names, "j0");
        db.pointer(skin + 120, names);
        // With one influence a record shrinks to 4 + 4 * 1 = 8 bytes. Only the weight is written;
        // the index byte is left alone and has to read as 0, the sole joint.
        const uint32_t data = db.array(4, 8);
        for (uint32_t v = 0; v < 4; ++v)
            db.f32(data + 8 * v + 4, 1.0f);
        db.pointer(skin + 128, data);
        db.u8(skin + 152, 1);
    }
    return db.build();
}

// Which pixels are not the clear colour, and the box around them.
struct SCoverage {
    std::vector<bool> covered;
    // The box starts inside out, so the first covered pixel sets all four sides. If nothing is
    // covered it stays that way (min 64, max -1) with count 0, so check count before trusting the
    // box.
    int minX = W, minY = H, maxX = -1, maxY = -1, count = 0;
};

SCoverage coverage(const kvtest::HeadlessGL& gl) {
    SCoverage c;
    c.covered.resize(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The shift drops the low byte and compares the remaining 24 bits with pure white. The
            // blue clear colour fails this, and so would any blended shade.
            if ((gl.pixel(x, y) >> 8) != 0xFFFFFFu)
                continue;
            c.covered[y * W + x] = true;
            ++c.count;
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
        }
    return c;
}

TEST(ColladaSkinnedMeshScreenshot, TheMatrixTechniqueDrawsWhatSoftwareSkinningDraws) {
    kvtest::TempDataDir dir;
    const video::SEngineRun engine;
    // The file has to exist in the temporary data directory before the database below opens it by
    // its short name.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/skin.bdae", skinDatabase()));
    kvtest::CColladaGLFrame frame;
    if (!frame.open(W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    video::IShaderManager& shaders = *frame.driver->getShaderManager();
    video::CMaterialRendererManager& renderers = *frame.driver->getMaterialRendererManager();
    video::detail::renderpass::SRenderState state;
    // With culling off, a triangle shows whichever way it faces, so neither the deformation nor
    // the winding can hide part of the shape.
    state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
    const boost::intrusive_ptr<video::IShader> matrixShader =
        shaders.createShaderFromSources("skinMatrix", MatrixVertexShader, WhiteFragmentShader);
    const boost::intrusive_ptr<video::IShader> plainShader =
        shaders.createShaderFromSources("skinPlain", PlainVertexShader, WhiteFragmentShader);
    ASSERT_TRUE(matrixShader && plainShader);
    const u16 matrixId = kvtest::makeRendererThroughProtocol(renderers, "SkinMatrix", {}, {{"T", {{matrixShader, state, {}}}}});
    const u16 plainId = kvtest::makeRendererThroughProtocol(renderers, "SkinPlain", {}, {{"T", {{plainShader, state, {}}}}});

    CColladaDatabase database("skin.bdae");
    ASSERT_TRUE(database.isValid());
    CRootSceneNode* root = database.getFactory()->createScene(database);
    frame.smgr->getRootSceneNode()->addChild(root);
    // The scene manager's root holds its own reference after addChild(), so the one from
    // createScene() is released here. The raw pointer stays usable while the node remains in the
    // scene.
    root->drop();
    scene::ISceneNode* joint1 = colladatest::adopt(root, new CJointNode("j0"));
    // The variable is reused: j0 keeps its identity transform, and from here on joint1 really is
    // j1.
    joint1 = colladatest::adopt(root, new CJointNode("j1"));
    // Joint 1 turned by 90 degrees about z and moved: vertex 1 goes to (1, 1.2).
    joint1->setPosition(core::vector3df(1.0f, 0.2f, 0));
    // Vertex 1 lies on the joint's origin after the inverse bind matrix, so the turn leaves it
    // alone and it lands on the joint's position, (1, 0.2). The turn shows at vertex 2: joint 1
    // takes it to height 0.2, joint 0 leaves it at 1, and the halves average to 0.6.
    joint1->setRotation(core::quaternion(0, 0, 0.70710677f, 0.70710677f));
    const boost::intrusive_ptr<IMesh> mesh = database.constructController(frame.driver, "skin", root);
    ASSERT_TRUE(mesh);
    root->onPostLoad();
    CSkinnedMesh& skin = static_cast<CSkinnedMesh&>(*mesh);
    ASSERT_TRUE(skin.hasAllJoints());
    // The node draws the same mesh object that skin refers to, so the material and technique
    // changes below affect the next frame.
    colladatest::adopt(root, database.getFactory()->createSkinNode(database, mesh, 0));
    frame.addCamera(core::vector3df(0.6f, 0.6f, -2.5f), core::vector3df(0.6f, 0.6f, 0));

    const struct {
        const char* what;
        u16 renderer;
        s32 technique;
    } passes[] = {{"matrix technique", matrixId, 1}, {"software", plainId, 3}};
    SCoverage drawn[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(passes[i].what);
        // The technique is chosen from the material's shader, so updateTechnique() must follow
        // every material change.
        skin.setMaterial(0, video::CMaterial::allocate(renderers.get(passes[i].renderer)), 0);
        skin.updateTechnique(0);
        // Proves that the two passes take different routes. If both fell back to the same
        // technique, their pictures would agree and the comparison would mean nothing.
        ASSERT_EQ(skin.getTechniqueIndex(0), passes[i].technique);
        frame.draw(video::SColor(255, 0, 0, 255));
        drawn[i] = coverage(frame.gl);
        // Two empty frames would also match each other, so each pass must first show a real shape.
        ASSERT_GT(drawn[i].count, 40);
    }
    // Within one pixel at every edge, and nearly every pixel shared.
    EXPECT_NEAR(drawn[0].minX, drawn[1].minX, 1);
    EXPECT_NEAR(drawn[0].maxX, drawn[1].maxX, 1);
    EXPECT_NEAR(drawn[0].minY, drawn[1].minY, 1);
    EXPECT_NEAR(drawn[0].maxY, drawn[1].maxY, 1);
    // Counts pixels covered in exactly one of the two frames. This catches differences inside the
    // box that the edge checks miss.
    int different = 0;
    for (int p = 0; p < W * H; ++p)
        different += drawn[0].covered[p] != drawn[1].covered[p];
    // Allows 5 percent, rounded down: with 400 covered pixels, up to 20 may differ.
    EXPECT_LE(different, drawn[1].count / 20) << different << " of " << drawn[1].count << " pixels differ";

    // The bind pose would cover another area: the skinning shows.
    skin.setIsSkinningEnabled(false);
    frame.draw(video::SColor(255, 0, 0, 255));
    const SCoverage bindPose = coverage(frame.gl);
    int moved = 0;
    for (int p = 0; p < W * H; ++p)
        moved += bindPose.covered[p] != drawn[1].covered[p];
    // The threshold of a fifth is four times the tolerance between the techniques, so a pass that
    // drew the bind pose could not slip through as edge noise.
    EXPECT_GT(moved, drawn[1].count / 5);
    skin.setIsSkinningEnabled(true);
}

// Runs of columns that hold a covered pixel.
int coveredColumnRuns(const SCoverage& c) {
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < W; ++x) {
        bool any = false;
        for (int y = 0; y < H && !any; ++y)
            any = c.covered[y * W + x];
        // Adds one only where a covered column follows an uncovered one or the left border.
        // Columns 0110110 give 2.
        runs += any && !inRun;
        inRun = any;
    }
    return runs;
}

// Two modules merged into one buffer, skinned on the processor into it and
// drawn in one call: both quads show, apart, and move with their joint.
TEST(ColladaSkinnedMeshScreenshot, AModularMeshDrawsItsMergedModules) {
    kvtest::TempDataDir dir;
    const video::SEngineRun engine;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/modules.bdae", twoModuleDatabase()));
    kvtest::CColladaGLFrame frame;
    if (!frame.open(W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    video::CMaterialRendererManager& renderers = *frame.driver->getMaterialRendererManager();
    video::detail::renderpass::SRenderState state;
    state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
    const boost::intrusive_ptr<video::IShader> plainShader =
        frame.driver->getShaderManager()->createShaderFromSources("modularPlain", PlainVertexShader, WhiteFragmentShader);
    ASSERT_TRUE(plainShader);
    const u16 plainId = kvtest::makeRendererThroughProtocol(renderers, "ModularPlain", {}, {{"T", {{plainShader, state, {}}}}});
    // Both modules are given this same material object before they are merged.
    const boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderers.get(plainId));

    CColladaDatabase database("modules.bdae");
    ASSERT_TRUE(database.isValid());
    CRootSceneNode* root = database.getFactory()->createScene(database);
    frame.smgr->getRootSceneNode()->addChild(root);
    root->drop();
    scene::ISceneNode* joint = colladatest::adopt(root, new CJointNode("j0"));
    // Holds a reference to each module, since the local pointer in the loop goes away after every
    // turn.
    std::vector<boost::intrusive_ptr<ISkinnedMesh>> modules;
    for (const char* id : {"left", "right"}) {
        const boost::intrusive_ptr<IMesh> mesh = database.constructController(frame.driver, id, root);
        ASSERT_TRUE(mesh);
        modules.push_back(static_cast<ISkinnedMesh*>(mesh.get()));
    }
    root->onPostLoad();
    for (const boost::intrusive_ptr<ISkinnedMesh>& module : modules) {
        module->setMaterial(0, material, 0);
        // Each module has its material set and is initialised before setModules() receives it.
        module->init(frame.driver, true);
    }
    const boost::intrusive_ptr<CModularSkinnedMesh> mesh(
        new CModularSkinnedMesh(database, db::SInstanceModularSkinRecord(), root, -1, true, 0));
    mesh->setModules(modules.data(), 2);
    // One buffer, marked as merged, is the point of the test: two separate buffers could produce
    // the same picture.
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    ASSERT_TRUE(mesh->getModularBuffer(0).merged);
    colladatest::adopt(root, database.getFactory()->createModularSkinNode(database, mesh, 0));
    // Centred on x = 1.5, the middle of the gap, so both quads lie evenly to either side.
    frame.addCamera(core::vector3df(1.5f, 0.5f, -4.0f), core::vector3df(1.5f, 0.5f, 0));

    frame.draw(video::SColor(255, 0, 0, 255));
    const SCoverage rest = coverage(frame.gl);
    ASSERT_GT(rest.count, 40);
    // Two runs mean both quads are visible and the gap between them is clear. A lost module, or
    // two modules on top of each other, would give one.
    EXPECT_EQ(coveredColumnRuns(rest), 2);

    // The joint moves both modules up by half a unit.
    joint->setPosition(core::vector3df(0, 0.5f, 0));
    frame.draw(video::SColor(255, 0, 0, 255));
    const SCoverage moved = coverage(frame.gl);
    EXPECT_EQ(coveredColumnRuns(moved), 2);
    // The move is parallel to the image plane, so the quads should keep their size; a tenth is
    // left for rounding at the edges.
    EXPECT_NEAR(moved.count, rest.count, rest.count / 10);
    // minY + maxY is twice the box's centre, so the centre must shift by more than 2 pixels. The
    // absolute value makes the check independent of whether rows count up or down.
    EXPECT_GT(std::abs((moved.minY + moved.maxY) - (rest.minY + rest.maxY)), 4);
}

} // namespace
} // namespace collada_skinned_mesh_screenshot_test
