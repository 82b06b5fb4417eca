// Skinned and morphing meshes: software skinning against hand-computed
// vertices, the technique chosen from the material's shaders, the cache
// computed once a frame for all buffers, bone textures and dual
// quaternions, the bind pose with skinning off, the skeleton's box, the
// skins refused at load, the morph blend, the scene a database builds
// with its skinned mesh node, and modular skins with their node.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CModularSkinnedMesh.h"
#include "quarn/collada/CModularSkinnedMeshSceneNode.h"
#include "quarn/collada/CMorphingMesh.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSkinnedMesh.h"
#include "quarn/collada/CSceneNodeAnimator.h"
#include "quarn/collada/CSkinnedMeshSceneNode.h"
#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CFakeBufferDriver.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "detail/CColladaHardwareSkinTechnique.h"
#include "detail/CColladaSoftwareSkinTechnique.h"
#include "NodeTestSupport.h"
#include "animation/AnimationFixture.h"
#include "support/CCaptureLogger.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "support/video/ShaderTestSupport.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SGeometryGroup;
using kvwriters::SGeometrySource;
using kvwriters::SGeometryShape;

namespace {

typedef boost::intrusive_ptr<video::CMaterial> MaterialPtr;
typedef boost::intrusive_ptr<IMesh> MeshPtr;
using colladatest::expectVector;

// A joint: a plain node found by its scope id.
class CJointNode : public scene::CEmptySceneNode {
public:
    // The scope id is copied into a string of the node's own, so the pointer getScopeID hands out
    // lives as long as the node, however short-lived the argument was.
    explicit CJointNode(const char* scope) : CEmptySceneNode(-1), m_scope(scope) {}
    const c8* getScopeID() const override { return m_scope.c_str(); }

private:
    std::string m_scope;
};

// A skin controller and what it is over, written field by field.
struct SSkinRecipe {
    std::string source = "#g";
    // Names matched against the scope ids of nodes in the scene. The inverse bind list has to hold
    // at least as many entries as this one, because writeSkin reads one translation per joint
    // without checking.
    std::vector<std::string> joints = {"j0", "j1"};
    // Per joint: translation of the inverse bind matrix.
    std::vector<core::vector3df> inverseBind = {{0, 0, 0}, {-1, 0, 0}};
    // Translation of the bind shape matrix, which moves a source vertex before the joints do. Like
    // the inverse bind matrices it carries no rotation, so expected positions can be added up by
    // hand.
    core::vector3df bindShape = {0, 0, 0};
    // Weights stored per vertex. The joint indices share one four-byte word in front of the
    // weights, so more than four influences would not fit the record that writeSkin lays out.
    u32 influences = 2;
    // Per vertex: four joint bytes, then the weights.
    std::vector<std::vector<u8>> jointIndices;
    // Its length is the vertex count that gets written, so jointIndices needs at least as many
    // entries, and each entry here needs at least as many weights as there are influences.
    std::vector<std::vector<float>> weights;
    // Adds a box of half a unit about each joint. Without it the box fields stay unwritten and the
    // mesh measures its box from the joints' positions alone.
    bool boxes = false;
};

// Fills a controller record of 12 bytes that the caller has already reserved, and appends the skin
// record and its arrays behind it. The database finds the controller by the id, so two controllers
// in one file need different ones.
void writeSkin(ColladaDbWriter& db, uint32_t controller, const SSkinRecipe& r, const std::string& id = "skin") {
    db.u32(controller, 0);
    db.text(controller + 4, id);
    const uint32_t skin = db.array(1, 156);
    db.pointer(controller + 8, skin);
    const uint32_t joints = static_cast<uint32_t>(r.joints.size());
    const uint32_t matrices = db.array(joints, 64);
    for (uint32_t j = 0; j < joints; ++j) {
        // Bytes 0, 20, 40 and 60 are the diagonal of a 4x4 float matrix and bytes 48 to 56 its
        // translation. The other elements are not written, so this counts on the array starting
        // out as zeros.
        for (uint32_t k = 0; k < 4; ++k)
            db.f32(matrices + 64 * j + 20 * k, 1.0f);
        for (uint32_t k = 0; k < 3; ++k)
            db.f32(matrices + 64 * j + 48 + 4 * k, (&r.inverseBind[j].X)[k]);
    }
    db.pointer(skin + 4, matrices);
    // The bind shape matrix lies inside the skin record, from byte 16 to 79, not behind a pointer
    // as the inverse bind matrices do.
    for (uint32_t k = 0; k < 4; ++k)
        db.f32(skin + 16 + 20 * k, 1.0f);
    for (uint32_t k = 0; k < 3; ++k)
        db.f32(skin + 16 + 48 + 4 * k, (&r.bindShape.X)[k]);
    db.text(skin + 112, r.source);
    db.u32(skin + 116, joints);
    const uint32_t names = db.array(joints, 4);
    for (uint32_t j = 0; j < joints; ++j)
        db.text(names + 4 * j, r.joints[j]);
    db.pointer(skin + 120, names);
    // One vertex takes a word of joint indices and a float per influence. With two influences that
    // is 12 bytes, so vertex 2 starts at byte 24 and its weights are at 28 and 32.
    const uint32_t size = 4 * (r.influences + 1);
    const uint32_t vertices = static_cast<uint32_t>(r.weights.size());
    const uint32_t data = db.array(vertices, size);
    for (uint32_t v = 0; v < vertices; ++v) {
        // The tests name two joints per vertex, so the last two bytes of the index word keep the
        // value the array was created with.
        for (uint32_t k = 0; k < r.jointIndices[v].size(); ++k)
            db.u8(data + size * v + k, r.jointIndices[v][k]);
        for (uint32_t k = 0; k < r.influences; ++k)
            db.f32(data + size * v + 4 + 4 * k, r.weights[v][k]);
    }
    db.pointer(skin + 128, data);
    // Six floats per joint, the lower corner and then the upper one, in the joint's own space. The
    // count and the pointer are written together or not at all.
    if (r.boxes) {
        const uint32_t boxes = db.array(joints, 24);
        for (uint32_t j = 0; j < joints; ++j)
            for (uint32_t k = 0; k < 3; ++k) {
                db.f32(boxes + 24 * j + 4 * k, -0.5f);
                db.f32(boxes + 24 * j + 12 + 4 * k, 0.5f);
            }
        db.u32(skin + 140, joints);
        db.pointer(skin + 144, boxes);
    }
    // The reader needs this count to find the stride of the vertex records, so it has to agree
    // with the size used above.
    db.u8(skin + 152, r.influences);
}

// A morph controller "morph" over base "#g" and target geometries.
void writeMorph(ColladaDbWriter& db, uint32_t controller, int32_t method, const std::vector<int32_t>& targets,
                const std::vector<float>& weights, const std::string& id = "morph") {
    // The type word is 1 here and 0 in writeSkin. It is what tells the two kinds of controller
    // apart, as both records are 12 bytes with an id and a pointer.
    db.u32(controller, 1);
    db.text(controller + 4, id);
    const uint32_t morph = db.array(1, 32);
    db.pointer(controller + 8, morph);
    db.text(morph, "#g");
    db.u32(morph + 4, static_cast<uint32_t>(method));
    // With no targets nothing is reserved and both pointers stay unwritten, leaving a morph that
    // consists of its base alone.
    const uint32_t list = targets.empty() ? 0 : db.array(static_cast<uint32_t>(targets.size()), 4);
    const uint32_t values = targets.empty() ? 0 : db.array(static_cast<uint32_t>(targets.size()), 4);
    // Targets are stored as indices and not as ids: 1 is the second geometry that was written to
    // the file. Weights run parallel to them, so the caller passes at least as many weights as
    // targets.
    for (uint32_t t = 0; t < targets.size(); ++t) {
        db.u32(list + 4 * t, static_cast<uint32_t>(targets[t]));
        db.f32(values + 4 * t, weights[t]);
    }
    db.u32(morph + 16, static_cast<uint32_t>(targets.size()));
    if (!targets.empty()) {
        db.pointer(morph + 20, list);
        db.pointer(morph + 28, values);
    }
}

// Four vertices of a quad, with normals (0, 0, 1) unless told otherwise.
SGeometryShape quad(const char* id, const std::vector<float>& positions, u32 groups = 1, bool normals = true) {
    SGeometryShape shape;
    shape.id = id;
    shape.sources.push_back(SGeometrySource::floats(3, positions));
    if (normals)
        shape.sources.push_back(SGeometrySource::floats(3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    // The groups all draw the same four vertices with the same six indices. What matters is their
    // number, as each group becomes a mesh buffer of its own: 33 groups give the 33 buffers of the
    // refusal test.
    for (u32 i = 0; i < groups; ++i) {
        SGeometryGroup group;
        group.lowest = 0;
        group.highest = 3;
        group.indices = {0, 1, 2, 0, 2, 3};
        // The normals are the second source pushed above, hence index 1. Without them the group
        // names no normal source, which is how a morph target without normals is made.
        if (normals)
            group.sources[SGeometryGroup::NORMAL] = 1;
        shape.groups.push_back(group);
    }
    return shape;
}

// Corners in the order (0, 0), (1, 0), (1, 1), (0, 1) in the plane z = 0. The expected values
// below start from these: vertex 1 is (1, 0, 0) and vertex 2 is (1, 1, 0).
const std::vector<float> QuadPositions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// What the test shader declares, and thereby which skinning technique it can serve. The flags are
// independent, so incomplete sets can be asked for as well.
struct SShaderKind {
    bool skinAttributes;
    bool matrices, texture, quaternions;
    // Sub-ids of the two quaternion arrays in the order they are declared, read only when
    // quaternions is set. {0, 0} declares two arrays that both claim to be the first.
    u8 quatSubIds[2];
};

// Owns a file system, a fake driver, the resource manager and a scene manager, and holds the
// database and scene a test builds in them. The helpers write a file into the temporary data
// directory, load it and prepare its mesh, after which a test moves joints and draws.
class ColladaSkinnedMeshTest : public kvtest::TempDataDirTest {
protected:
    ColladaSkinnedMeshTest() : m_fs(new io::CFileSystem()), m_driver(colladatest::driverParameters(m_fs.get())) {
        m_manager = new CResFileManager(m_fs.get());
        m_scenes = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        m_manager->setSceneManager(m_scenes.get());
    }
    // Members are destroyed only after this body has run. The scene and the scene manager are
    // therefore let go by hand, so that they are gone before the resource manager's reference is
    // dropped.
    ~ColladaSkinnedMeshTest() override {
        m_root.reset();
        m_scenes.reset();
        m_manager->drop();
    }

    // The assertion leaves only this function, which is why it returns void. A failed write is
    // reported here and the test goes on to a load that finds no file.
    static void put(const std::string& name, const ColladaDbWriter& db) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, db.build()));
    }

    // A database of geometry g (plus targets) and one skin over it.
    static void putSkin(const std::string& name, const SSkinRecipe& skin, u32 groups = 1) {
        ColladaDbWriter db;
        kvwriters::writeGeometries(db, {quad("g", QuadPositions, groups)});
        writeSkin(db, db.library(ColladaDbWriter::CONTROLLERS, 1, 12), skin);
        put(name, db);
    }

    // A shader of the kind, and a material of one technique over it.
    MaterialPtr material(const SShaderKind& kind) {
        // Position and normal are always declared. The weights and indices are a separate choice,
        // because a shader with bone matrices but without these attributes cannot be used for
        // hardware skinning.
        std::vector<shaderTest::SAttribute> attributes = {{"p", video::EVA_POSITION, 0}, {"n", video::EVA_NORMAL, 1}};
        if (kind.skinAttributes) {
            attributes.push_back({"skinweights", video::EVA_SKIN_WEIGHTS, 2});
            attributes.push_back({"skinindices", video::EVA_SKIN_INDICES, 3});
        }
        std::vector<shaderTest::SParameter> parameters;
        std::vector<kvtest::SMakerParameter> declared;
        std::vector<kvtest::SMakerBinding> bindings;
        // Enters one parameter in three lists that must agree: what the shader has, what the
        // renderer declares, and the binding that joins the two under the same name.
        auto add = [&](const char* name, video::E_SHADER_PARAMETER_TYPE type, video::E_SHADER_PARAMETER_VALUE_TYPE value,
                       u8 subId, u32 size) {
            parameters.push_back({name, type, value, subId});
            declared.push_back({name, type, value, size});
            bindings.push_back({name, name});
        };
        // The arrays have room for 8 joints, more than the two the skins here use.
        if (kind.matrices)
            add("bonematrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 0, 8);
        if (kind.texture) {
            add("bonetexture", video::ESPT_BONE_TEXTURE, video::ESPVT_SAMPLER2D, 0, 1);
            add("bonetextureparams", video::ESPT_BONE_TEXTURE_PARAMS, video::ESPVT_FLOAT, 0, 1);
        }
        // The two names are spelled differently on purpose. For sub-ids {0, 0} they come out as
        // "bonequat0" and "bone_quat_0", where a single spelling would declare the same name
        // twice.
        if (kind.quaternions) {
            add(kind.quatSubIds[0] == 0 ? "bonequat0" : "bonequat1", video::ESPT_BONE_QUATERNIONS,
                video::ESPVT_FLOAT4, kind.quatSubIds[0], 8);
            add(kind.quatSubIds[1] == 0 ? "bone_quat_0" : "bone_quat_1", video::ESPT_BONE_QUATERNIONS,
                video::ESPVT_FLOAT4, kind.quatSubIds[1], 8);
        }
        if (kind.matrices || kind.quaternions || kind.texture)
            add("weightmask", video::ESPT_WEIGHT_MASK, video::ESPVT_FLOAT4, 0, 1);
        const boost::intrusive_ptr<shaderTest::CTestShader> shader(
            new shaderTest::CTestShader(static_cast<u16>(40 + m_shaders.size()), "skin", attributes, parameters));
        // The shader's arrays as long as the renderer's.
        for (u16 i = 0; i < declared.size(); ++i)
            shader->parameter(video::ESS_VERTEX, i).arraySize = static_cast<u16>(declared[i].arraySize);
        // Keeps the shader for the life of the fixture and serves as the counter: shader ids run
        // from 40 and renderer names from "Skin1", so no two materials of a test collide.
        m_shaders.push_back(shader);
        video::CMaterialRendererManager& manager = *m_driver->getMaterialRendererManager();
        const std::string name = "Skin" + std::to_string(m_shaders.size());
        const u16 id = kvtest::makeRendererThroughProtocol(manager, name.c_str(), declared,
                                                           {{"T", {{shader, {}, bindings}}}});
        return video::CMaterial::allocate(manager.get(id));
    }
    // Declares nothing a hardware technique could use, so a mesh with this material falls back to
    // software skinning, technique 3.
    MaterialPtr softwareMaterial() { return material({false, false, false, false, {0, 0}}); }
    MaterialPtr matrixMaterial() { return material({true, true, false, false, {0, 0}}); }

    // The skin of the file under a root with joints j0 at a and j1 at b,
    // attached, every buffer given the material, initialised per draw.
    boost::intrusive_ptr<CSkinnedMesh> buildSkin(const char* file, const core::vector3df& a, const core::vector3df& b,
                                                 const MaterialPtr& material) {
        // Replaces the database and scene of an earlier call. Joint pointers and meshes a test
        // kept from before belong to the old scene.
        m_database = CColladaDatabase(file);
        m_root = boost::intrusive_ptr<CRootSceneNode>(m_database.getFactory()->createScene(m_database), false);
        // The node is spelled "J0" while the skin asks for "j0". The tests expect the joint to be
        // found, so the lookup has to ignore case.
        m_joints[0] = colladatest::adopt(m_root.get(), new CJointNode("J0"));
        m_joints[1] = colladatest::adopt(m_root.get(), new CJointNode("j1"));
        m_joints[0]->setPosition(a);
        m_joints[1]->setPosition(b);
        const MeshPtr mesh = m_database.constructController(m_driver.get(), "skin", m_root.get());
        // The cast is unchecked, so the controller "skin" of the file must really be a skin. A
        // failed load stays null through the cast and is returned as it is.
        boost::intrusive_ptr<CSkinnedMesh> skin(static_cast<CSkinnedMesh*>(mesh.get()));
        if (!skin)
            return skin;
        // Building the mesh only queues it with the root. Its joints are looked up by onPostLoad,
        // which is why both joint nodes are put under the root before that call.
        EXPECT_EQ(m_root->getPendingSkinCount(), 1u);
        m_root->onPostLoad();
        // The materials go in before init, so the technique index a test reads afterwards belongs
        // to the material it passed.
        for (u32 i = 0; i < skin->getMeshBufferCount(); ++i)
            skin->setMaterial(i, material, 0);
        skin->init(m_driver.get(), true);
        return skin;
    }

    // Recomputes the absolute transformations from the root down but tells no mesh about it. A
    // mesh shows the move once its cached matrices are marked dirty, which the tests do through
    // onAnimate.
    void moveJoint(u32 joint, const core::vector3df& position) {
        m_joints[joint]->setPosition(position);
        m_root->updateAbsolutePosition(true);
    }

    // Skins buffer i for one draw and reads its positions (and normals).
    std::vector<core::vector3df> drawAndRead(CSkinnedMesh& mesh, u32 buffer, u32 attribute = video::EVA_POSITION) {
        // Stays empty if the stream cannot be mapped, so callers check for four entries before
        // they index it. The values are copied out because the process buffer is handed back
        // before returning.
        std::vector<core::vector3df> out;
        const u32 answer = mesh.onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), buffer);
        EXPECT_EQ(answer, u32(EPBR_PROCESS_BUFFER));
        const video::SVertexStream& stream = *mesh.getMeshBuffer(buffer)->getVertexStreams()->getStream(attribute);
        {
            // The inner scope ends the mapping before releaseProcessBuffer gives the storage back.
            const video::SVertexStream::SMapBuffer<const core::vector3df> values(stream, video::EBRMA_CHEAPEST);
            for (u32 v = 0; v < 4 && values; ++v)
                out.push_back(values[v]);
        }
        mesh.releaseProcessBuffer(m_driver.get(), buffer);
        return out;
    }

    // Declared ahead of the driver because the constructor passes it into the driver's parameters,
    // and members are initialised in the order of declaration.
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    video::SDriverHolder<scene::test::CFakeBufferDriver> m_driver;
    // A plain pointer to a reference the fixture owns, given back with drop() in the destructor.
    CResFileManager* m_manager;
    boost::intrusive_ptr<scene::CSceneManager> m_scenes;
    std::vector<boost::intrusive_ptr<shaderTest::CTestShader>> m_shaders;
    CColladaDatabase m_database;
    boost::intrusive_ptr<CRootSceneNode> m_root;
    // Not owned: the scene tree holds the nodes, so these are good only while m_root is the root
    // that buildSkin or modules made.
    scene::ISceneNode* m_joints[2] = {0, 0};
};

// Two joints; joint 1 stands one unit along x in the bind pose.
SSkinRecipe twoJoints() {
    SSkinRecipe r;
    // Each vertex is a case of its own: a 3 to 1 blend, a single influence, an even blend, and a
    // first weight of 0. Vertex 1 also lists its joints in reverse, so its whole weight goes to
    // joint 1.
    r.jointIndices = {{0, 1}, {1, 0}, {0, 1}, {0, 1}};
    r.weights = {{0.75f, 0.25f}, {1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}};
    return r;
}

// The quad is drawn with both joints away from the bind pose and compared with sums done by hand.
// The joints are only translated, so a vertex is its source position plus the weighted moves.
// Vertex 1 is (1, 0, 0) plus joint 1's (1, 2, 8), which gives (2, 2, 8).
TEST_F(ColladaSkinnedMeshTest, SoftwareSkinningBlendsTheJointsAsWeighted) {
    putSkin("skin.bdae", twoJoints());
    // Joint 0 moved by (1, 2, 3); joint 1 at (2, 2, 8): its skin matrix moves by (1, 2, 8).
    const boost::intrusive_ptr<CSkinnedMesh> mesh =
        buildSkin("skin.bdae", core::vector3df(1, 2, 3), core::vector3df(2, 2, 8), softwareMaterial());
    ASSERT_TRUE(mesh && mesh->hasAllJoints());
    EXPECT_EQ(mesh->getType(), IMesh::EMT_SKINNED);
    // A skinned mesh does not offer a copy of itself; clone answers null.
    EXPECT_FALSE(mesh->clone());
    EXPECT_EQ(mesh->getTechniqueIndex(0), 3);
    mesh->onAnimate(0);
    const std::vector<core::vector3df> positions = drawAndRead(*mesh, 0);
    ASSERT_EQ(positions.size(), 4u);
    // 0.75 x (1, 2, 3) + 0.25 x (1, 2, 8).
    expectVector(positions[0], core::vector3df(1, 2, 4.25f));
    // One influence: the later index is not read.
    expectVector(positions[1], core::vector3df(2, 2, 8));
    // 0.5 / 0.5 of (2, 3, 3) and (2, 3, 8).
    expectVector(positions[2], core::vector3df(2, 3, 5.5f));
    // A first weight of 0 collapses the vertex to the origin.
    expectVector(positions[3], core::vector3df(0, 0, 0));
    // Normals turn with the joints but do not move.
    const std::vector<core::vector3df> normals = drawAndRead(*mesh, 0, video::EVA_NORMAL);
    ASSERT_EQ(normals.size(), 4u);
    // Both joints are only translated, so half of (0, 0, 1) from each adds up to the same normal
    // again. Vertex 3 loses its normal just as it lost its position.
    expectVector(normals[2], core::vector3df(0, 0, 1));
    expectVector(normals[3], core::vector3df(0, 0, 0));
    // The source is left as it was.
    const video::SVertexStream& source =
        *mesh->getSource()->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION);
    const video::SVertexStream::SMapBuffer<const core::vector3df> original(source, video::EBRMA_CHEAPEST);
    expectVector(original[2], core::vector3df(1, 1, 0));
}

// Two buffers share one set of skin matrices. A joint is moved between their draws to tell a
// reused matrix from one computed again, since both would otherwise be equal.
TEST_F(ColladaSkinnedMeshTest, SkinMatricesAreComputedOnceAFrameForAllBuffers) {
    putSkin("two.bdae", twoJoints(), 2);
    const MaterialPtr first = matrixMaterial();
    const boost::intrusive_ptr<CSkinnedMesh> mesh =
        buildSkin("two.bdae", core::vector3df(1, 2, 3), core::vector3df(1, 0, 0), first);
    ASSERT_TRUE(mesh && mesh->getMeshBufferCount() == 2);
    const MaterialPtr second = matrixMaterial();
    mesh->setMaterial(1, second, 0);
    EXPECT_EQ(mesh->getTechniqueIndex(0), 1);
    // Parameter ids belong to a renderer and each material here has its own, so the id is asked
    // for twice. 0xFFFF is the answer for a parameter that is not there.
    const u16 bones = first->getMaterialRenderer()->getParameterID(video::ESPT_BONE_MATRICES);
    const u16 bonesOfSecond = second->getMaterialRenderer()->getParameterID(video::ESPT_BONE_MATRICES);
    ASSERT_NE(bones, 0xFFFF);

    mesh->onAnimate(0);
    // Registration does no work for a shader technique.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_REGISTER, m_driver.get(), 0), u32(EPBR_READY));
    EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 0), u32(EPBR_READY));
    // The first draw computed the matrices and cleared the flag. As long as it stays clear, the
    // draw of the second buffer takes them from the cache.
    EXPECT_FALSE(mesh->getCache().dirty & SSkinCache::ED_SKIN_MATRICES);
    // The joint moves within the frame: the second buffer uses what the first computed.
    moveJoint(0, core::vector3df(5, 5, 5));
    EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 1), u32(EPBR_READY));
    core::matrix4 a, b;
    ASSERT_TRUE(first->getParameter(bones, 0, a));
    ASSERT_TRUE(second->getParameter(bonesOfSecond, 0, b));
    expectVector(a.getTranslation(), core::vector3df(1, 2, 3));
    expectVector(b.getTranslation(), core::vector3df(1, 2, 3));
    // The next frame computes them again.
    mesh->onAnimate(33);
    // Skins the buffer directly, without going through onPrepareBufferForRendering. The onAnimate
    // before it marked the cache dirty, so joint 0's new position is picked up now.
    mesh->skin(1);
    ASSERT_TRUE(second->getParameter(bonesOfSecond, 0, b));
    expectVector(b.getTranslation(), core::vector3df(5, 5, 5));
    // Joint 1's inverse bind moves it back by one.
    ASSERT_TRUE(second->getParameter(bonesOfSecond, 1, b));
    expectVector(b.getTranslation(), core::vector3df(0, 0, 0));
    core::vector4df mask;
    ASSERT_TRUE(second->getParameter(second->getMaterialRenderer()->getParameterID(video::ESPT_WEIGHT_MASK), 0, mask));
    // One component per influence of the skin: two are set, and the unused third and fourth
    // weights are masked out.
    EXPECT_EQ(mask, core::vector4df(1, 1, 0, 0));
}

// The techniques are tried in a fixed order: bone texture (0), bone matrices (1), dual quaternions
// (2), and software (3) when a shader lacks a part of what the others need. Quaternions need both
// sub-ids, in either order.
TEST_F(ColladaSkinnedMeshTest, TheMaterialsShadersChooseTheTechnique) {
    putSkin("choice.bdae", twoJoints());
    const struct {
        const char* what;
        SShaderKind kind;
        s32 technique;
    } cases[] = {
        {"texture before matrices", {true, true, true, false, {0, 0}}, 0},
        {"matrices", {true, true, false, false, {0, 0}}, 1},
        {"matrices without skin attributes", {false, true, false, false, {0, 0}}, 3},
        {"quaternions of sub-ids 0 and 1", {true, false, false, true, {0, 1}}, 2},
        {"quaternions of sub-ids 1 and 0", {true, false, false, true, {1, 0}}, 2},
        {"quaternions of one sub-id", {true, false, false, true, {0, 0}}, 3},
        {"nothing of skinning", {true, false, false, false, {0, 0}}, 3},
    };
    const boost::intrusive_ptr<CSkinnedMesh> mesh =
        buildSkin("choice.bdae", core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), softwareMaterial());
    ASSERT_TRUE(mesh);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One mesh goes through all the cases, so each also covers the switch from the technique
        // before it. The buffer must still be there after every switch.
        mesh->setMaterial(0, material(c.kind), 0);
        mesh->updateTechnique(0);
        EXPECT_EQ(mesh->getTechniqueIndex(0), c.technique);
        EXPECT_TRUE(mesh->getMeshBuffer(0));
    }
}

TEST_F(ColladaSkinnedMeshTest, BoneTexturesHoldOneRowOfFourTexelsPerJoint) {
    using detail::CColladaHardwareTextureSkinTechnique;
    // A joint takes four texels, one for each row of its matrix. Three joints need 12, rounded up
    // to 16 unless the second argument allows widths that are not a power of two; four joints need
    // 16 either way.
    EXPECT_EQ(CColladaHardwareTextureSkinTechnique::getTextureWidth(3, false), 16u);
    EXPECT_EQ(CColladaHardwareTextureSkinTechnique::getTextureWidth(3, true), 12u);
    EXPECT_EQ(CColladaHardwareTextureSkinTechnique::getTextureWidth(4, false), 16u);

    // A row of texels is not square.
    m_driver->setFeature(video::EVDF_TEXTURE_NSQUARE, true);
    putSkin("texture.bdae", twoJoints());
    const MaterialPtr textured = material({true, true, true, false, {0, 0}});
    const boost::intrusive_ptr<CSkinnedMesh> mesh =
        buildSkin("texture.bdae", core::vector3df(1, 2, 3), core::vector3df(1, 0, 0), textured);
    ASSERT_TRUE(mesh && mesh->getTechniqueIndex(0) == 0);
    // Fills the texture without a draw, as the technique writes it when it skins. The texture sits
    // in the mesh's cache and not in the material.
    mesh->skin(0);
    const boost::intrusive_ptr<video::ITexture>& texture = mesh->getCache().boneTexture;
    ASSERT_TRUE(texture);
    // Two joints: eight texels, a power of two already.
    EXPECT_EQ(texture->getWidth(), 8u);
    // The texels are matrix elements, so any filtering between neighbours would mix the rows of a
    // matrix or even two joints.
    EXPECT_EQ(texture->getMinFilter(), video::ETFT_NEAREST);
    f32 texelSize = 0;
    ASSERT_TRUE(textured->getParameter(textured->getMaterialRenderer()->getParameterID(video::ESPT_BONE_TEXTURE_PARAMS),
                                       0, texelSize));
    // The shader gets the width of one texel in texture coordinates, so it can step from row to
    // row: 1/8 for eight texels.
    EXPECT_FLOAT_EQ(texelSize, 1.0f / 8);
    // Row r of joint 0's matrix: texel 0 is (1, 0, 0, 1), the x translation last.
    const f32* texels = static_cast<const f32*>(texture->map(video::EBMA_READ_CHEAPEST));
    ASSERT_TRUE(texels);
    // These 16 floats are joint 0's four texels, half of the texture's 32. The matrix is stored
    // turned over, so its translation (1, 2, 3) ends up in the fourth component of the first three
    // texels.
    EXPECT_EQ(std::vector<f32>(texels, texels + 16),
              std::vector<f32>({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
    texture->unmap();
}

TEST_F(ColladaSkinnedMeshTest, DualQuaternionsEncodeTheRigidSkinMatrix) {
    using detail::CColladaHardwareQuatSkinTechnique;
    core::matrix4 translation;
    translation.setTranslation(core::vector3df(2, 0, 0));
    // 90 degrees about z, then moved by (0, 0, 4): x goes to y.
    core::matrix4 turn(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 1);
    // The dual part is half the translation multiplied by the real part. For the last case the
    // half is (0, 0, 2): dual z is 2 x 0.7071 = 1.4142, and dual w is minus 2 x -0.7071, again
    // 1.4142. The real z is negative for a turn that takes x to y.
    const struct {
        const char* what;
        core::matrix4 m;
        f32 real[4], dual[4];
    } cases[] = {
        {"identity", core::matrix4(), {0, 0, 0, 1}, {0, 0, 0, 0}},
        {"translation by (2, 0, 0)", translation, {0, 0, 0, 1}, {1, 0, 0, 0}},
        {"turn and lift", turn, {0, 0, -0.70710677f, 0.70710677f}, {0, 0, 1.4142135f, 1.4142135f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SDualQuaternion d = CColladaHardwareQuatSkinTechnique::toDualQuaternion(c.m);
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_NEAR(d.real[k], c.real[k], 1e-5f);
            EXPECT_NEAR(d.dual[k], c.dual[k], 1e-5f);
        }
    }

    // Through the material: real parts to sub-id 0, dual parts to sub-id 1.
    putSkin("quat.bdae", twoJoints());
    // The array of sub-id 1 is declared first, so the parts cannot be told apart by the order of
    // the parameters.
    const MaterialPtr quats = material({true, false, false, true, {1, 0}});
    const boost::intrusive_ptr<CSkinnedMesh> mesh =
        buildSkin("quat.bdae", core::vector3df(0, 0, 0), core::vector3df(3, 0, 0), quats);
    ASSERT_TRUE(mesh && mesh->getTechniqueIndex(0) == 2);
    mesh->skin(0);
    const video::CMaterialRenderer& renderer = *quats->getMaterialRenderer();
    const u16 first = renderer.getParameterID(video::ESPT_BONE_QUATERNIONS);
    // The search continues behind the first hit, which is how the second parameter of the same
    // type is reached.
    const u16 second = renderer.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(first + 1));
    // Which of the two holds the real parts is read from the sub-id and not assumed from the
    // order, so the checks hold for either declaration.
    const bool firstIsReal = renderer.getParameterDef(first)->subId == 0;
    core::vector4df real, dual;
    ASSERT_TRUE(quats->getParameter(firstIsReal ? first : second, 1, real));
    ASSERT_TRUE(quats->getParameter(firstIsReal ? second : first, 1, dual));
    // Joint 1 at (3, 0, 0) less its bind offset of one: a move by (2, 0, 0).
    EXPECT_EQ(real, core::vector4df(0, 0, 0, 1));
    EXPECT_EQ(dual, core::vector4df(1, 0, 0, 0));
}

TEST_F(ColladaSkinnedMeshTest, SkinningOffDrawsTheBindPoseAtNodeTimesBindShape) {
    SSkinRecipe recipe = twoJoints();
    // The bind shape moves along z and the node below along x, so each can be recognised in the
    // combined translation (5, 0, 10).
    recipe.bindShape = core::vector3df(0, 0, 10);
    putSkin("bind.bdae", recipe);
    const boost::intrusive_ptr<CSkinnedMesh> mesh =
        buildSkin("bind.bdae", core::vector3df(1, 2, 3), core::vector3df(2, 2, 8), softwareMaterial());
    ASSERT_TRUE(mesh);
    CSkinnedMeshSceneNode* node =
        colladatest::adopt(m_root.get(), m_database.getFactory()->createSkinNode(m_database, mesh, 0));
    EXPECT_EQ(static_cast<u32>(node->getType()), 0x73656164u);
    node->setPosition(core::vector3df(5, 0, 0));
    node->updateAbsolutePosition(false);
    // Skinned vertices are in world space already.
    EXPECT_TRUE(node->getAbsoluteTransformation().isIdentity());
    // The qualified call steps past the node's override and passes its plain transformation, with
    // the 5 along x still in it. The mesh discards it while skinning is on, since applying it
    // would move the world-space vertices a second time.
    EXPECT_TRUE(mesh->getTransform(node->ISceneNode::getAbsoluteTransformation()).isIdentity());
    // The skeleton's box is in world space too, so the transformed box equals the untransformed
    // one even though the node stands at (5, 0, 0).
    expectVector(node->getTransformedBoundingBox().MinEdge, node->getBoundingBox().MinEdge);

    // The unskinned vertices are in the source's space. Node and mesh now both answer the node's
    // transformation times the bind shape: (5, 0, 0) and (0, 0, 10) make (5, 0, 10).
    node->setIsSkinningEnabled(false);
    EXPECT_FALSE(mesh->isSkinningEnabled());
    expectVector(node->getAbsoluteTransformation().getTranslation(), core::vector3df(5, 0, 10));
    expectVector(mesh->getTransform(node->ISceneNode::getAbsoluteTransformation()).getTranslation(),
                 core::vector3df(5, 0, 10));
    // The proxy reads the source's own positions, and nothing is prepared.
    const video::CVertexStreams& proxy = *mesh->getMeshBuffer(0)->getVertexStreams();
    const video::CVertexStreams& source = *mesh->getSource()->getMeshBuffer(0)->getVertexStreams();
    EXPECT_EQ(proxy.getStream(video::EVA_POSITION)->getBuffer(), source.getStream(video::EVA_POSITION)->getBuffer());
    // EPBR_READY instead of EPBR_PROCESS_BUFFER: there is no process buffer to release afterwards.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 0), u32(EPBR_READY));

    node->setIsSkinningEnabled(true);
    // Switching back marks the matrices dirty and takes the source's position buffer out of the
    // proxy. Until the next draw the stream has no storage, so its positions must not be read
    // before then.
    EXPECT_TRUE(mesh->getCache().dirty & SSkinCache::ED_SKIN_MATRICES);
    EXPECT_FALSE(proxy.getStream(video::EVA_POSITION)->getBuffer());
    const std::vector<core::vector3df> positions = drawAndRead(*mesh, 0);
    ASSERT_EQ(positions.size(), 4u);
    // The bind shape lifts the source by 10 before the joints move it.
    expectVector(positions[1], core::vector3df(2, 2, 18));
}

// The box is the union of the joints' places, or of their boxes moved there. The inverse bind
// matrices take no part: joint 1 at (0, 2, 0) counts at x = 0 and not at -1.
TEST_F(ColladaSkinnedMeshTest, TheBoxFollowsTheJoints) {
    const struct {
        bool boxes;
        core::aabbox3df expected;
    } cases[] = {
        // The joints' own positions.
        {false, core::aabbox3df(core::vector3df(0, 0, 0), core::vector3df(0, 2, 0))},
        // Their boxes of half a unit about them.
        {true, core::aabbox3df(core::vector3df(-0.5f, -0.5f, -0.5f), core::vector3df(0.5f, 2.5f, 0.5f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boxes);
        SSkinRecipe recipe = twoJoints();
        recipe.boxes = c.boxes;
        // Each case writes a file of its own name, so the second cannot be served by the database
        // loaded for the first.
        const std::string name = c.boxes ? "boxes.bdae" : "points.bdae";
        putSkin(name, recipe);
        const boost::intrusive_ptr<CSkinnedMesh> mesh =
            buildSkin(name.c_str(), core::vector3df(0, 0, 0), core::vector3df(0, 2, 0), softwareMaterial());
        ASSERT_TRUE(mesh);
        colladatest::expectBox(mesh->getBoundingBox(), c.expected);
        // Asking for the box computed and cached it. A joint moved after this does not show in it
        // until onAnimate marks the box dirty again.
        EXPECT_FALSE(mesh->getCache().dirty & SSkinCache::ED_BOUNDING_BOX);
        // A move shows after the next frame's animation.
        moveJoint(1, core::vector3df(0, 4, 0));
        mesh->onAnimate(33);
        EXPECT_NEAR(mesh->getBoundingBox().MaxEdge.Y, c.boxes ? 4.5f : 4.0f, 1e-5f);
    }
}

// Three faults found at three moments: a missing joint when the skin is attached, too many buffers
// when the mesh is built, and a joint index out of range once the source's vertices can be read.
TEST_F(ColladaSkinnedMeshTest, SkinsThatCannotBeDrawnSafelyAreRefusedWithALine) {
    // A joint the scene does not have: logged once, never drawn, no joint read.
    {
        // Only the second joint is wrong. The mesh still exists afterwards, but a skin with one
        // joint missing is not drawn at all.
        SSkinRecipe recipe = twoJoints();
        recipe.joints[1] = "nosuch";
        putSkin("missing.bdae", recipe);
        CCaptureLogger log(ELL_ERROR);
        const boost::intrusive_ptr<CSkinnedMesh> mesh =
            buildSkin("missing.bdae", core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), softwareMaterial());
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(log.contains("joint \"nosuch\" is not in the scene", ELL_ERROR));
        EXPECT_FALSE(mesh->hasAllJoints());
        mesh->onAnimate(0);
        EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_REGISTER, m_driver.get(), 0), u32(EPBR_DONT_REGISTER));
        EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 0), u32(EPBR_DONT_REGISTER));
        // These two calls have no result to compare. They are made because both would read the
        // joints, and one of them is null here.
        mesh->skin(0);
        mesh->getBoundingBox();
    }
    // More buffers than the prepared bits cover.
    {
        // One bit per buffer in a 32-bit word records which buffers are prepared, so a 33rd would
        // have none. The mesh is refused as a whole, and the caller gets null.
        putSkin("wide.bdae", twoJoints(), 33);
        CCaptureLogger log(ELL_ERROR);
        const CColladaDatabase database("wide.bdae");
        EXPECT_FALSE(database.constructController(m_driver.get(), "skin", 0));
        EXPECT_TRUE(log.contains("33 buffers, more than the 32", ELL_ERROR));
    }
    // An influence past the joints, over a morph the load does not look into.
    {
        SSkinRecipe recipe = twoJoints();
        recipe.source = "#morph";
        // Vertex 2 now names joint 2, while a skin of two joints ends at index 1.
        recipe.jointIndices[2] = {0, 2};
        ColladaDbWriter db;
        kvwriters::writeGeometries(db, {quad("g", QuadPositions)});
        // Two controller records of 12 bytes side by side: the morph first, the skin at byte 12.
        const uint32_t controllers = db.library(ColladaDbWriter::CONTROLLERS, 2, 12);
        writeMorph(db, controllers, 0, {}, {});
        writeSkin(db, controllers + 12, recipe);
        put("index.bdae", db);
        CCaptureLogger log(ELL_ERROR);
        const CColladaDatabase database("index.bdae");
        ASSERT_TRUE(database.isValid());
        // The morph's buffers exist once it is initialised: the skin checks then.
        const MeshPtr mesh = database.constructController(m_driver.get(), "skin", 0);
        // Construction succeeds although the data is bad, so a non-null mesh is no proof of a good
        // one here. After init a caller has to look at isValid, or finds a mesh without buffers.
        ASSERT_TRUE(mesh);
        mesh->init(m_driver.get(), true);
        EXPECT_TRUE(log.contains("vertex 2 names joint 2 of 2", ELL_ERROR));
        EXPECT_FALSE(static_cast<CSkinnedMesh&>(*mesh).isValid());
        EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
        EXPECT_EQ(mesh->onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 0), u32(EPBR_DONT_REGISTER));
    }
}

TEST_F(ColladaSkinnedMeshTest, ADatabaseSceneShowsItsSkinThroughTheSkinNode) {
    kvwriters::SStaticSceneFixture fixture;
    fixture.skinned = true;
    put("scene.bdae", fixture.write());
    boost::intrusive_ptr<CRootSceneNode> root(
        CColladaDatabase::constructScene(m_driver.get(), "scene.bdae", false, 0), false);
    ASSERT_TRUE(root);
    // constructScene has already attached the skins it queued, so nobody has to call onPostLoad
    // here as buildSkin does.
    EXPECT_EQ(root->getPendingSkinCount(), 0u);
    const scene::ISceneNode* n0 = root->getChildren().front();
    const CSkinnedMeshSceneNode* node = 0;
    // The skin's node hangs under n0 beside other children, so it is picked by its type before the
    // cast, which does not check anything itself.
    for (const scene::ISceneNode* child : n0->getChildren())
        if (child->getType() == asSceneNodeType(ECSNT_SKINNED_MESH))
            node = static_cast<const CSkinnedMeshSceneNode*>(child);
    ASSERT_TRUE(node);
    const CSkinnedMesh& mesh = static_cast<const CSkinnedMesh&>(*node->getColladaMesh());
    EXPECT_TRUE(mesh.hasAllJoints());
    EXPECT_EQ(node->getRenderingLayer(), 2);
    EXPECT_EQ(node->getAutomaticCulling(), scene::ECT_FRUSTUM_BOX);
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    EXPECT_TRUE(mesh.getMeshBuffer(0));
    EXPECT_TRUE(node->getAbsoluteTransformation().isIdentity());
}

// Morphs: base g (the quad) and targets t1 (raised by 1) and t2 (by 2,
// without normals).
class ColladaMorphingMeshTest : public ColladaSkinnedMeshTest {
protected:
    boost::intrusive_ptr<CMorphingMesh> buildMorph(int32_t method, const std::vector<int32_t>& targets,
                                                   const std::vector<float>& weights) {
        // A fresh name for each call, so that no case can be answered by a database loaded earlier
        // under the same name.
        const std::string name = "morph" + std::to_string(m_files++) + ".bdae";
        ColladaDbWriter db;
        std::vector<float> raised(QuadPositions), higher(QuadPositions);
        // Only z changes: 1 for the first target and 2 for the second. In a blended position z
        // then tells what the targets added, and x how much weight was summed over all.
        for (u32 v = 0; v < 4; ++v) {
            raised[3 * v + 2] = 1;
            higher[3 * v + 2] = 2;
        }
        kvwriters::writeGeometries(db, {quad("g", QuadPositions), quad("t1", raised), quad("t2", higher, 1, false)});
        writeMorph(db, db.library(ColladaDbWriter::CONTROLLERS, 1, 12), method, targets, weights);
        put(name, db);
        m_database = CColladaDatabase(name.c_str());
        m_root = boost::intrusive_ptr<CRootSceneNode>(m_database.getFactory()->createScene(m_database), false);
        const MeshPtr mesh = m_database.constructController(m_driver.get(), "morph", m_root.get());
        boost::intrusive_ptr<CMorphingMesh> morph(static_cast<CMorphingMesh*>(mesh.get()));
        if (morph) {
            // The blend runs in software, so a material without skinning parameters is enough. As
            // with skins it is set before init.
            morph->setMaterial(0, softwareMaterial(), 0);
            morph->init(m_driver.get(), true);
        }
        return morph;
    }
    // Vertex 0's position and normal after one draw.
    std::pair<core::vector3df, core::vector3df> draw(CMorphingMesh& mesh) {
        EXPECT_EQ(mesh.onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 0), u32(EPBR_PROCESS_BUFFER));
        const video::CVertexStreams& streams = *mesh.getMeshBuffer(0)->getVertexStreams();
        std::pair<core::vector3df, core::vector3df> out;
        {
            const video::SVertexStream::SMapBuffer<const core::vector3df> p(*streams.getStream(video::EVA_POSITION),
                                                                          video::EBRMA_CHEAPEST);
            const video::SVertexStream::SMapBuffer<const core::vector3df> n(*streams.getStream(video::EVA_NORMAL),
                                                                          video::EBRMA_CHEAPEST);
            // Vertex 1 is read because its x is 1 in the base and in both targets. Its blended x
            // is therefore the sum of the weights, which would stay 0 at vertex 0.
            out = std::make_pair(p[1], n[1]);
        }
        mesh.releaseProcessBuffer(m_driver.get(), 0);
        return out;
    }
    u32 m_files = 0;
};

TEST_F(ColladaMorphingMeshTest, WeightsBlendPositionsAndNormals) {
    // Method 0 gives the base what the targets leave of 1: at 0.25 the z is 0.75 x 0 + 0.25 x 1.
    // Method 1 keeps the base whole, so 0.5 of a target adds to it: x is 1 + 0.5, and the normal
    // grows to 1.5 because it is not normalised again.
    const struct {
        const char* what;
        int32_t method;
        std::vector<int32_t> targets;
        std::vector<float> weights;
        core::vector3df position, normal;
    } cases[] = {
        {"method 0, one target at 1: a copy of it", 0, {1}, {1.0f}, {1, 0, 1}, {0, 0, 1}},
        {"method 0 shares the weight with the base", 0, {1}, {0.25f}, {1, 0, 0.25f}, {0, 0, 1}},
        {"other methods add to the whole base", 1, {1}, {0.5f}, {1.5f, 0, 0.5f}, {0, 0, 1.5f}},
        {"no targets: the base", 0, {}, {}, {1, 0, 0}, {0, 0, 1}},
        {"a weight of 0 is not read", 1, {1, 2}, {0.5f, 0.0f}, {1.5f, 0, 0.5f}, {0, 0, 1.5f}},
        {"a target without normals adds positions only", 1, {2}, {0.5f}, {1.5f, 0, 1}, {0, 0, 1}},
        // Base weight 1 - 1 - 0.0000005: the base is skipped as the first
        // contribution, the tiny target is added after the first one.
        {"a tiny weight starts nothing but adds", 0, {1, 2}, {1.0f, 0.0000005f}, {1, 0, 1.000001f}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const boost::intrusive_ptr<CMorphingMesh> mesh = buildMorph(c.method, c.targets, c.weights);
        ASSERT_TRUE(mesh && mesh->getMeshBufferCount() == 1);
        EXPECT_EQ(mesh->getType(), IMesh::EMT_MORPHING);
        // The mesh registered itself with the root under its controller id. Animations find the
        // weights to drive through this entry.
        EXPECT_EQ(m_root->getMorphingMesh("morph"), mesh.get());
        const std::pair<core::vector3df, core::vector3df> v = draw(*mesh);
        expectVector(v.first, c.position);
        expectVector(v.second, c.normal);
        // The blend leaves the base's box.
        colladatest::expectBox(mesh->getBoundingBox(), mesh->getTargets()[0].mesh->getBoundingBox());
    }
    // Weights written between draws show at the next one; the registry
    // forgets a mesh that goes.
    boost::intrusive_ptr<CMorphingMesh> mesh = buildMorph(1, {1}, {0.0f});
    *mesh->getWeight(0) = 2.0f;
    // The base is whole under method 1, so (1, 0, 0) plus 2 x (1, 0, 1) gives (3, 0, 2). The
    // weight was written through the pointer alone; no call tells the mesh about it.
    expectVector(draw(*mesh).first, core::vector3df(3, 0, 2));
    EXPECT_FALSE(mesh->getWeight(1));
    // The registry holds no reference that would keep the mesh, so dropping the last pointer here
    // destroys it and its entry has to vanish with it.
    mesh.reset();
    EXPECT_FALSE(m_root->getMorphingMesh("morph"));
}

TEST_F(ColladaMorphingMeshTest, MorphWeightChannelsBindToTheRegisteredMeshsWeight) {
    kvwriters::SStaticSceneFixture fixture;
    fixture.animated = true;
    fixture.morphed = true;
    // Both animations aim at the controller id "morph" and differ in the channel's index, which
    // selects the target whose weight they drive.
    kvwriters::SAnimationRecipe weight = kvtest::animationRecipe("w", "morph", 14, {0}, {0.0f});
    kvwriters::SAnimationRecipe other = kvtest::animationRecipe("w1", "morph", 14, {0}, {0.0f});
    other.channels[0].index = 1;
    fixture.animations = {weight, other};
    put("animated.bdae", fixture.write());
    m_database = CColladaDatabase("animated.bdae");
    m_root = boost::intrusive_ptr<CRootSceneNode>(m_database.getFactory()->createScene(m_database), false);
    // The mesh has to be built before the animator is added, because the channels look it up in
    // the root's registry when they bind.
    const MeshPtr mesh = m_database.constructController(m_driver.get(), "morph", m_root.get());
    ASSERT_TRUE(mesh);
    CMorphingMesh& morph = static_cast<CMorphingMesh&>(*mesh);
    EXPECT_FLOAT_EQ(*morph.getWeight(0), 0.5f);
    const boost::intrusive_ptr<CSceneNodeAnimator> animator(
        new CSceneNodeAnimator(m_database, m_database.getAnimationClipLibrary()), false);
    animator->addAnimationTrack(m_database.getAnimation(0u), &CFloatEx::s_Instance);
    animator->addAnimationTrack(m_database.getAnimation(1u), &CFloatEx::s_Instance);
    // Adding the animator to the root binds its tracks. A track gets the address of the weight
    // itself, so what it writes is what the next blend reads; a channel without a matching target
    // binds to null.
    m_root->addAnimator(animator.get());
    // Target 0's weight; the mesh has no target 1.
    EXPECT_EQ(animator->getTarget(0), morph.getWeight(0));
    EXPECT_EQ(animator->getTarget(1), nullptr);
    m_root->removeAnimator(animator.get());
}

// Modular skins: modules grouped by material into merged or own buffers,
// skinned into the merged storage, rebuilt only on change; and the scene a
// database builds with its modular node, whose attributes name the modules.

typedef boost::intrusive_ptr<ISkinnedMesh> ModulePtr;
typedef boost::intrusive_ptr<CModularSkinnedMesh> ModularPtr;

// Every vertex follows joint 0 alone.
SSkinRecipe rigid(u32 vertices, const std::vector<std::string>& joints = {"j0", "j1"}) {
    SSkinRecipe r;
    r.joints = joints;
    // The second entry names joint 0 again with a weight of 0, which fills the second influence
    // without adding to the vertex.
    r.jointIndices.assign(vertices, {0, 0});
    r.weights.assign(vertices, {1.0f, 0.0f});
    return r;
}

class ModularSkinnedMeshTest : public ColladaSkinnedMeshTest {
protected:
    // Two files for the module tests: a skin whose joints both exist, and one whose second joint
    // is in no scene, so that it loads but cannot be skinned.
    ModularSkinnedMeshTest() {
        putSkin("skin.bdae", twoJoints());
        putSkin("lost.bdae", rigid(4, {"j0", "nowhere"}));
    }

    // The controller "skin" of each file under one root with the joints j0
    // and j1, with the given materials, attached and initialised per draw.
    std::vector<ModulePtr> modules(const std::vector<std::pair<const char*, MaterialPtr>>& list) {
        m_database = CColladaDatabase("skin.bdae");
        m_root = boost::intrusive_ptr<CRootSceneNode>(m_database.getFactory()->createScene(m_database), false);
        m_joints[0] = colladatest::adopt(m_root.get(), new CJointNode("j0"));
        m_joints[1] = colladatest::adopt(m_root.get(), new CJointNode("j1"));
        // Joint 1 stands where its inverse bind matrix expects it, so until a test moves it both
        // skin matrices are the identity.
        m_joints[1]->setPosition(core::vector3df(1, 0, 0));
        std::vector<ModulePtr> out;
        // The modules come from separate databases but are queued with the same root. One
        // onPostLoad then gives them the same two joint nodes.
        for (const auto& entry : list) {
            const CColladaDatabase database(entry.first);
            const MeshPtr mesh = database.constructController(m_driver.get(), "skin", m_root.get());
            out.push_back(ModulePtr(static_cast<ISkinnedMesh*>(mesh.get())));
        }
        m_root->onPostLoad();
        for (size_t i = 0; i < out.size(); ++i) {
            // A file that failed to load keeps its null entry, so positions in the result match
            // those in the list. Callers check the entries they use.
            if (!out[i])
                continue;
            out[i]->setMaterial(0, list[i].second, 0);
            out[i]->init(m_driver.get(), true);
        }
        return out;
    }
    ModularPtr modular(std::vector<ModulePtr> meshes) {
        // The instance record is empty, so the mesh starts without categories and gets its modules
        // from setModules alone.
        ModularPtr mesh(new CModularSkinnedMesh(m_database, db::SInstanceModularSkinRecord(), m_root.get(), -1, true, 0));
        if (!meshes.empty())
            mesh->setModules(meshes.data(), u32(meshes.size()));
        return mesh;
    }
    // The software material's shader under another render state.
    MaterialPtr withState(const MaterialPtr& like, const video::detail::renderpass::SRenderState& state) {
        // Builds a second renderer around the very same shader. The two materials then differ in
        // nothing but the render state, which must already keep their modules apart.
        video::CMaterialRendererManager& manager = *m_driver->getMaterialRendererManager();
        const boost::intrusive_ptr<video::IShader> shader = like->getMaterialRenderer()->getTechnique(0).passes[0].shader;
        const std::string name = "Other" + std::to_string(++m_renderers);
        const u16 id = kvtest::makeRendererThroughProtocol(manager, name.c_str(), {}, {{"T", {{shader, state, {}}}}});
        return video::CMaterial::allocate(manager.get(id));
    }
    static std::vector<u16> indicesOf(const scene::CMeshBuffer& buffer) {
        const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
        const video::IBuffer& storage = *primitives.getIndexBuffer();
        // Reads from the start of the index storage without regard to an offset, which suits a
        // buffer that has the storage to itself. The copy is made before unmap ends the pointer's
        // life.
        const u16* data = static_cast<const u16*>(storage.map(video::EBRMA_CHEAPEST));
        std::vector<u16> out(data, data + primitives.getIndexCount());
        storage.unmap();
        return out;
    }

    u32 m_renderers = 0;
};

TEST_F(ModularSkinnedMeshTest, ModulesGroupByInterchangeableMaterialAndOutputBuffer) {
    const MaterialPtr a = softwareMaterial();
    // A second material object of the same renderer. It shows that modules are grouped by what
    // their materials are and not by the pointer.
    const MaterialPtr same = video::CMaterial::allocate(a->getMaterialRenderer());
    video::detail::renderpass::SRenderState blended;
    blended.setFlag(video::detail::renderpass::SRenderState::BlendEnable, true);
    const MaterialPtr otherState = withState(a, blended);
    const MaterialPtr hardware = matrixMaterial();

    // Buffers come in the order of their first slot. In the last case slots 0 and 2 merge across
    // the hardware module between them, and the hardware module keeps a buffer of its own. A
    // software module gets merged storage even when it is alone.
    const struct SCase {
        const char* what;
        std::vector<MaterialPtr> materials;
        // Per buffer: merged, and its slots.
        std::vector<std::pair<bool, std::vector<u32>>> buffers;
    } cases[] = {
        {"interchangeable", {a, same}, {{true, {0, 1}}}},
        {"other render state", {a, otherState}, {{true, {0}}, {true, {1}}}},
        {"hardware apart", {a, hardware, same}, {{true, {0, 2}}, {false, {1}}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<const char*, MaterialPtr>> list;
        for (const MaterialPtr& m : c.materials)
            list.push_back({"skin.bdae", m});
        const std::vector<ModulePtr> parts = modules(list);
        const ModularPtr mesh = modular(parts);
        EXPECT_EQ(mesh->getType(), IMesh::EMT_MODULAR_SKINNED);
        ASSERT_EQ(mesh->getMeshBufferCount(), u32(c.buffers.size()));
        for (u32 i = 0; i < c.buffers.size(); ++i) {
            const CModularSkinnedMesh::SModularBuffer& buffer = mesh->getModularBuffer(i);
            EXPECT_EQ(buffer.merged, c.buffers[i].first) << i;
            EXPECT_EQ(buffer.modules, c.buffers[i].second) << i;
            // The first module's material.
            EXPECT_EQ(mesh->getMaterial(i), c.materials[c.buffers[i].second[0]]) << i;
            if (!buffer.merged) {
                EXPECT_EQ(mesh->getMeshBuffer(i), parts[c.buffers[i].second[0]]->getMeshBuffer(0));
                continue;
            }
            // Four vertices a module; the later module's indices rebased.
            const u32 n = u32(c.buffers[i].second.size());
            const boost::intrusive_ptr<scene::CMeshBuffer> merged = mesh->getMeshBuffer(i);
            ASSERT_TRUE(merged);
            EXPECT_EQ(merged->getVertexStreams()->getVertexCount(), 4 * n);
            // Each module's indices are raised by the vertices placed before it: for the second
            // module 0, 1, 2, 0, 2, 3 become 4, 5, 6, 4, 6, 7.
            std::vector<u16> expected;
            for (u16 k = 0; k < n; ++k)
                for (u16 index : {0, 1, 2, 0, 2, 3})
                    expected.push_back(u16(index + 4 * k));
            EXPECT_EQ(indicesOf(*merged), expected);
        }
        // True as soon as one buffer is merged, which holds in each of the cases; the hardware
        // module next to it does not change that.
        EXPECT_EQ(mesh->needOutputBuffer(), true);
    }
}

TEST_F(ModularSkinnedMeshTest, RebuildsOnlyWhenTheModulesChange) {
    const MaterialPtr a = softwareMaterial();
    const std::vector<ModulePtr> parts = modules({{"skin.bdae", a}, {"skin.bdae", a}, {"skin.bdae", a}});
    const ModularPtr mesh = modular({parts[0], parts[1]});
    // Holding the old buffer keeps its address occupied. A rebuilt one is then certain to have
    // another address, and comparing pointers tells whether a rebuild took place.
    const boost::intrusive_ptr<scene::CMeshBuffer> first = mesh->getMeshBuffer(0);
    mesh->setModule(1, parts[1]);
    EXPECT_EQ(mesh->getMeshBuffer(0), first);
    // Growing adds empty slots without a rebuild; shrinking rebuilds.
    mesh->setModuleCount(4, true);
    EXPECT_EQ(mesh->getSlotCount(), 4u);
    EXPECT_EQ(mesh->getMeshBuffer(0), first);
    mesh->setModule(1, parts[2]);
    const boost::intrusive_ptr<scene::CMeshBuffer> second = mesh->getMeshBuffer(0);
    EXPECT_NE(second, first);
    // Slots 1 to 3 go away and slot 1 still held a module, so the merged buffer has to be built
    // again from slot 0 alone.
    mesh->setModuleCount(1, true);
    EXPECT_NE(mesh->getMeshBuffer(0), second);
    EXPECT_EQ(mesh->getModularBuffer(0).modules, std::vector<u32>({0}));

    // No module at all: no buffer, and the box it had.
    const ModularPtr empty = modular({});
    EXPECT_EQ(empty->getMeshBufferCount(), 0u);
    colladatest::expectBox(empty->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
}

// Three modules share one merged buffer and the middle one lacks a joint. While they are skinned
// their streams are pointed at their part of the merged storage, and afterwards each must have its
// own buffer and offset back.
TEST_F(ModularSkinnedMeshTest, ModulesSkinIntoTheMergedBufferAndGetTheirStreamsBack) {
    const MaterialPtr a = softwareMaterial();
    const std::vector<ModulePtr> parts = modules({{"skin.bdae", a}, {"lost.bdae", a}, {"skin.bdae", a}});
    ASSERT_TRUE(parts[0] && parts[1] && parts[2]);
    // Joint 1 one unit further along x.
    moveJoint(1, core::vector3df(2, 0, 0));
    // The reference: the same skin drawn by itself, with the joint already moved so that the
    // result differs from the bind pose.
    const std::vector<core::vector3df> alone = drawAndRead(static_cast<CSkinnedMesh&>(*parts[0]), 0);
    ASSERT_EQ(alone.size(), 4u);

    const ModularPtr mesh = modular(parts);
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    std::vector<boost::intrusive_ptr<video::IBuffer>> before;
    std::vector<u32> offsets;
    for (const ModulePtr& part : parts) {
        const video::SVertexStream& p = *part->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION);
        before.push_back(p.getBuffer());
        offsets.push_back(p.getOffset());
    }
    mesh->onAnimate(0);
    ASSERT_EQ(mesh->onPrepareBufferForRendering(EPBS_DRAW, m_driver.get(), 0), u32(EPBR_PROCESS_BUFFER));
    EXPECT_TRUE(mesh->isBufferPrepared(0));
    {
        const video::SVertexStream& merged = *mesh->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION);
        const video::SVertexStream::SMapBuffer<const core::vector3df> values(merged, video::EBRMA_CHEAPEST);
        ASSERT_TRUE(values);
        // The modules lie one after the other with four vertices each, so the third starts at
        // vertex 8. The middle one keeps its place at 4 to 7, but its values are not compared.
        for (u32 v = 0; v < 4; ++v) {
            expectVector(values[v], alone[v]);
            expectVector(values[8 + v], alone[v]);
        }
    }
    // Every module's streams are its own again, also the one whose skinning
    // gave up for a missing joint.
    for (size_t m = 0; m < parts.size(); ++m) {
        const video::SVertexStream& p = *parts[m]->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION);
        EXPECT_EQ(p.getBuffer(), before[m]) << m;
        EXPECT_EQ(p.getOffset(), offsets[m]) << m;
    }
    mesh->releaseProcessBuffer(m_driver.get(), 0);
    EXPECT_FALSE(mesh->isBufferPrepared(0));
}

TEST_F(ModularSkinnedMeshTest, MergedBuffersStayWithinSixteenBitIndices) {
    // 32,769 vertices in a row, one triangle: two of them pass 65,536.
    const u32 count = 32769;
    std::vector<float> positions;
    for (u32 v = 0; v < count; ++v) {
        // Pairs of points climbing along y, which gives distinct positions. Only the number of
        // vertices matters here, so a single triangle is enough.
        positions.push_back(float(v % 2));
        positions.push_back(float(v / 2));
        positions.push_back(0);
    }
    SGeometryShape big;
    big.id = "g";
    big.sources.push_back(SGeometrySource::floats(3, positions));
    SGeometryGroup group;
    group.highest = count - 1;
    group.indices = {0, 1, count - 1};
    big.groups.push_back(group);
    ColladaDbWriter db;
    kvwriters::writeGeometries(db, {big});
    writeSkin(db, db.library(ColladaDbWriter::CONTROLLERS, 1, 12), rigid(count));
    put("big.bdae", db);

    const MaterialPtr a = softwareMaterial();
    const std::vector<ModulePtr> parts = modules({{"big.bdae", a}, {"big.bdae", a}, {"skin.bdae", a}});
    ASSERT_TRUE(parts[0] && parts[1]);
    // Set up before the modular mesh is made, since the line is logged while the buffers are
    // grouped.
    CCaptureLogger log;
    const ModularPtr mesh = modular(parts);
    EXPECT_TRUE(log.contains("more than 16-bit indices reach", ELL_ERROR));
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    // Slots 0 and 1 would need 65,538 vertices together, so slot 1 opens a second buffer. Slot 2
    // has the same material and returns to the first, where 32,769 + 4 = 32,773 still fit.
    EXPECT_EQ(mesh->getModularBuffer(0).modules, std::vector<u32>({0, 2}));
    EXPECT_EQ(mesh->getModularBuffer(1).modules, std::vector<u32>({1}));
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_TRUE(mesh->getModularBuffer(i).merged);
        EXPECT_LE(mesh->getMeshBuffer(i)->getVertexStreams()->getVertexCount(), CModularSkinnedMesh::MAX_MERGED_VERTICES);
    }
    // The small module's triangles follow the big one's vertices.
    const std::vector<u16> indices = indicesOf(*mesh->getMeshBuffer(0));
    // Three indices of the big triangle and six of the quad. The quad's first index 0 is rebased
    // to 32,769, beyond the signed 16-bit range but within the unsigned one.
    ASSERT_EQ(indices.size(), 9u);
    EXPECT_EQ(indices[3], u16(count));
}

typedef kvwriters::SModularSkinCategory SModularCategory;

// A node record at `at` (80 bytes): id and scope id, at position, visible.
void writeNode(ColladaDbWriter& db, uint32_t at, const std::string& id, float x) {
    db.text(at, id);
    db.text(at + 4, id);
    db.text(at + 8, id);
    // Position, a rotation that turns nothing, and a scale of one: ten floats that fill bytes 12
    // to 51, right up to the flag at 52.
    const float transform[10] = {x, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    for (uint32_t i = 0; i < 10; ++i)
        db.f32(at + 12 + 4 * i, transform[i]);
    db.u32(at + 52, 1);
}

// Geometries g (the quad) and g2 (two units along x), the skins "skinA" and
// "skinC" over g and "skinB" over g2, effect "fx" and material "mat", and
// one visual scene whose node "body" holds the joints j0 and j1 and an
// instance of kind 13 (layer 3) over the categories, the last extraSlots of
// them beyond the named ones; every module has the material "mat".
// storedCount, when not 0, is written as the named category count.
std::vector<unsigned char> modularDatabase(const std::vector<SModularCategory>& categories, uint32_t extraSlots = 0,
                                           uint32_t storedCount = 0) {
    ColladaDbWriter db = kvwriters::effectSample();
    std::vector<float> shifted(QuadPositions);
    for (u32 v = 0; v < 4; ++v)
        shifted[3 * v] += 2;
    kvwriters::writeGeometries(db, {quad("g", QuadPositions), quad("g2", shifted)});
    const uint32_t controllers = db.library(ColladaDbWriter::CONTROLLERS, 3, 12);
    const char* const skins[3][2] = {{"skinA", "#g"}, {"skinB", "#g2"}, {"skinC", "#g"}};
    for (uint32_t k = 0; k < 3; ++k) {
        // The default joints j0 and j1 are those of the scene written below. Each vertex follows
        // j0, which stands at the origin, so the modules stay where their geometry is.
        SSkinRecipe recipe = rigid(4);
        recipe.source = skins[k][1];
        writeSkin(db, controllers + 12 * k, recipe, skins[k][0]);
    }

    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "scene");
    const uint32_t body = db.array(1, 80);
    db.counted(scene + 8, 1, body);
    writeNode(db, body, "body", 0);
    // The two joint nodes must lie next to each other, because the parent stores a count and one
    // pointer to the first.
    const uint32_t joints = db.array(2, 80);
    writeNode(db, joints, "j0", 0);
    writeNode(db, joints + 80, "j1", 1);
    db.counted(body + 56, 2, joints);

    kvwriters::SModularSkinRecipe modular;
    modular.categories = categories;
    modular.extraSlots = extraSlots;
    modular.storedCount = storedCount;
    modular.layer = 3;
    kvwriters::writeModularSkin(db, body, modular);

    const uint32_t sceneEntry = db.array(1, 8);
    const uint32_t sceneInstance = db.array(1, 12);
    db.u32(sceneEntry, 6);
    db.pointer(sceneEntry + 4, sceneInstance);
    // The reference has a leading "#" where the scene's own id has none. The same holds for the
    // skins: a module "#skinA" means the controller "skinA".
    db.text(sceneInstance + 4, "#scene");
    db.counted(db.root() + ColladaDbWriter::SCENE, 1, sceneEntry);
    return db.build();
}

// Three slots with different fates: head starts with the first of its two modules, hat has a
// single one, and cape starts empty because its default is not among the modules.
const std::vector<SModularCategory> BodyParts = {
    {"head", "#skinA", {"#skinA", "#skinB"}},
    {"hat", "#skinC", {"#skinC"}},
    // Its default is nowhere; its one module is also the head's second.
    {"cape", "#missing", {"#skinB"}},
};

// Searches depth first and returns the first match, or null if the tree has none. The node asked
// about counts as well.
CModularSkinnedMeshSceneNode* findModularNode(scene::ISceneNode* node) {
    if (node->getType() == asSceneNodeType(ECSNT_MODULAR_SKINNED_MESH))
        return static_cast<CModularSkinnedMeshSceneNode*>(node);
    for (scene::ISceneNode* child : node->getChildren())
        if (CModularSkinnedMeshSceneNode* found = findModularNode(child))
            return found;
    return 0;
}

// The scene a database of these bytes builds, kept in m_root, and its modular node.
class ModularSceneTest : public ColladaSkinnedMeshTest {
protected:
    CModularSkinnedMeshSceneNode* modularScene(const char* file, const std::vector<unsigned char>& bytes) {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(kvtest::writeFile(std::string("app/native/data/") + file, bytes));
        m_root = boost::intrusive_ptr<CRootSceneNode>(CColladaDatabase::constructScene(m_driver.get(), file, false, 0),
                                                      false);
        // The node belongs to m_root. The next call replaces the scene, and with it goes the node
        // returned before.
        return m_root ? findModularNode(m_root.get()) : 0;
    }
};

std::vector<std::string> literalsOf(const io::IAttributes& attributes, const char* name) {
    io::stringc_array literals;
    attributes.getAttributeEnumerationLiteralsOfEnumeration(name, literals);
    std::vector<std::string> out;
    for (u32 i = 0; i < literals.size(); ++i)
        out.push_back(literals[i].c_str());
    return out;
}

TEST_F(ModularSceneTest, ADatabaseBuildsItsModularSkinWithTheDefaultModules) {
    CModularSkinnedMeshSceneNode* node = modularScene("body.bdae", modularDatabase(BodyParts));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getRenderingLayer(), 3);
    EXPECT_EQ(node->getAutomaticCulling(), scene::ECT_FRUSTUM_BOX);
    EXPECT_TRUE(node->getAbsoluteTransformation().isIdentity());

    // Names and the defaults of each category.
    ASSERT_EQ(node->getCategoryCount(), 3u);
    EXPECT_STREQ(node->getCategoryName(1), "hat");
    EXPECT_EQ(node->getCategoryName(3), nullptr);
    // Category names are compared with their case, so "Cape" is unknown and answers -1.
    EXPECT_EQ(node->getCategoryId("cape"), 2);
    EXPECT_EQ(node->getCategoryId("Cape"), -1);
    EXPECT_EQ(node->getCategoryModuleCount(0), 2u);
    EXPECT_STREQ(node->getModuleName(0, 1), "#skinB");
    EXPECT_EQ(node->getModuleName(0, 2), nullptr);
    // The earlier category's index wins.
    EXPECT_EQ(node->getModuleId("#skinB"), 1);
    EXPECT_EQ(node->getCurrentModuleId(0), 0);
    EXPECT_STREQ(node->getCurrentModuleName(1), "#skinC");
    EXPECT_EQ(node->getCurrentModuleId(2), -1);
    EXPECT_EQ(node->getCurrentModuleName(2), nullptr);

    // Both defaults share the material: one merged buffer of both quads.
    CModularSkinnedMesh& mesh = node->mesh();
    ASSERT_TRUE(mesh.getModuleMesh(0) && mesh.getModuleMesh(1));
    EXPECT_TRUE(static_cast<CSkinnedMesh&>(*mesh.getModuleMesh(0)).hasAllJoints());
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    EXPECT_TRUE(mesh.getModularBuffer(0).merged);
    EXPECT_EQ(mesh.getModularBuffer(0).modules, std::vector<u32>({0, 1}));
    // The modules use the scene's own "mat" object, not a copy, so a change made through the root
    // reaches the modular skin.
    EXPECT_EQ(mesh.getMaterial(0), m_root->getMaterial("mat", 0));

    // Choosing by name rebuilds; choosing the same again does not.
    node->setCategoryModule("head", "#skinB");
    EXPECT_EQ(node->getCurrentModuleId(0), 1);
    const boost::intrusive_ptr<scene::CMeshBuffer> rebuilt = mesh.getMeshBuffer(0);
    // Index 1 of the head is "#skinB", the module just chosen by name, so the buffer built for
    // that choice stays.
    node->setCategoryModule(0, 1);
    EXPECT_EQ(mesh.getMeshBuffer(0), rebuilt);
    node->setCategoryModule(1, -1);
    EXPECT_EQ(node->getCurrentModuleId(1), -1);
    EXPECT_EQ(mesh.getModularBuffer(0).modules, std::vector<u32>({0}));
    // A category nobody knows changes nothing.
    node->setCategoryModule("tail", "#skinA");
    EXPECT_EQ(node->getCurrentModuleId(0), 1);
}

// The node writes one enumeration per category, named after it, with the category's modules and an
// entry for an empty slot as literals. Reading goes the other way: the chosen literal selects the
// module.
TEST_F(ModularSceneTest, ModularNodeAttributesNameTheModulesOfEveryCategory) {
    CModularSkinnedMeshSceneNode* node = modularScene("body.bdae", modularDatabase(BodyParts));
    ASSERT_TRUE(node);

    // createEmptyAttributes hands over a reference each time; the four objects of this test are
    // dropped together at its end.
    io::IAttributes* written = m_fs->createEmptyAttributes();
    node->serializeAttributes(written);
    EXPECT_EQ(literalsOf(*written, "head"), std::vector<std::string>({"#skinA", "#skinB", "not used (-1)"}));
    EXPECT_EQ(literalsOf(*written, "hat"), std::vector<std::string>({"#skinC", "not used (-1)"}));
    EXPECT_STREQ(written->getEnum("head"), "#skinA");
    // The empty cape is written as -1: no literal.
    EXPECT_EQ(written->getEnum("cape", 0), -1);

    // Reading back what was written changes nothing, not even the buffers.
    const boost::intrusive_ptr<scene::CMeshBuffer> before = node->mesh().getMeshBuffer(0);
    node->deserializeAttributes(written);
    EXPECT_EQ(node->mesh().getMeshBuffer(0), before);
    EXPECT_EQ(node->getCurrentModuleId(0), 0);
    EXPECT_EQ(node->getCurrentModuleId(1), 0);

    // "not used (-1)" empties a slot; a category without an attribute keeps
    // its module.
    io::IAttributes* edited = m_fs->createEmptyAttributes();
    edited->addEnum("head", "#skinB", 0, false);
    edited->addEnum("hat", "not used (-1)", 0, false);
    node->deserializeAttributes(edited);
    EXPECT_EQ(node->getCurrentModuleId(0), 1);
    EXPECT_EQ(node->getCurrentModuleId(1), -1);
    io::IAttributes* headOnly = m_fs->createEmptyAttributes();
    headOnly->addEnum("head", "#skinA", 0, false);
    // Puts the hat back on first. Reading attributes that mention only the head must then leave it
    // at 0, which an empty slot could not show.
    node->setCategoryModule(1, 0);
    node->deserializeAttributes(headOnly);
    EXPECT_EQ(node->getCurrentModuleId(0), 0);
    EXPECT_EQ(node->getCurrentModuleId(1), 0);
    // And the round trip of an empty slot.
    node->setCategoryModule(1, -1);
    io::IAttributes* again = m_fs->createEmptyAttributes();
    node->serializeAttributes(again);
    // The slot is filled again after it was written as empty, so the -1 at the end can only come
    // from the attributes.
    node->setCategoryModule(1, 0);
    node->deserializeAttributes(again);
    EXPECT_EQ(node->getCurrentModuleId(1), -1);
    for (io::IAttributes* a : {written, edited, headOnly, again})
        a->drop();
}

// What tool_ColladaDb --modular writes: the skinned static scene whose node
// instances a modular skin of its one skin in place of the skin itself.
TEST_F(ModularSceneTest, TheSkinnedSceneWithAModularInstanceShowsItsSkinAsAModule) {
    kvwriters::SStaticSceneFixture fixture;
    fixture.skinned = true;
    // Receives the places of the fixture's records, so the modular instance can be written onto a
    // node that already exists in the finished database.
    kvwriters::SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    kvwriters::SModularSkinRecipe recipe;
    recipe.categories = {{"body", "#skin", {"#skin"}}};
    recipe.layer = 5;
    kvwriters::writeModularSkin(db, at.node, recipe);
    CModularSkinnedMeshSceneNode* node = modularScene("modular.bdae", db.build());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getRenderingLayer(), 5);
    ASSERT_EQ(node->getCategoryCount(), 1u);
    EXPECT_STREQ(node->getCurrentModuleName(0), "#skin");
    ASSERT_TRUE(node->mesh().getModuleMesh(0));
    // The module was asked for as "#skin", while the mesh reports the controller's id without the
    // "#".
    EXPECT_STREQ(node->mesh().getModuleMesh(0)->getObjectId(), "skin");
    EXPECT_TRUE(static_cast<CSkinnedMesh&>(*node->mesh().getModuleMesh(0)).hasAllJoints());
}

TEST_F(ModularSceneTest, ModularSkinRecordsThatDoNotFitAreRefused) {
    CCaptureLogger log;
    // The stored count is checked against the file before an entry is read. The first runs past
    // the few entries that exist; the second is so large that its size in bytes, at 16 or more per
    // entry, no longer fits 32 bits.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"count past the entries", modularDatabase(BodyParts, 0, 1000)},
        {"count past every offset", modularDatabase(BodyParts, 0, 0x10000000u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the line of the case before, which would otherwise satisfy the check of this
        // one.
        log.clear();
        ASSERT_TRUE(kvtest::writeFile("app/native/data/broken.bdae", c.bytes));
        const CColladaDatabase database("broken.bdae");
        EXPECT_FALSE(database.isValid());
        EXPECT_TRUE(log.contains("modular skin categories of node")) << c.what;
        // Both cases use one file name. Unloading it makes the next case read the new bytes
        // instead of what the manager has kept.
        m_manager->unload("broken.bdae", true);
    }
    // Extra slots take their default only from a named category.
    CModularSkinnedMeshSceneNode* node =
        modularScene("extra.bdae", modularDatabase({{"head", "#skinA", {"#skinA"}}, {"spare", "#skinA", {"#skinC"}}}, 1));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getCategoryCount(), 1u);
    // Two entries were written, one of them beyond the named count. It has a slot but no name, so
    // the category count is 1 while the slot count is 2.
    EXPECT_EQ(node->mesh().getSlotCount(), 2u);
    // "#skinA" is module 0 of the head: the spare slot builds its own module 0.
    EXPECT_STREQ(node->mesh().getModuleMesh(1)->getObjectId(), "skinC");
}

} // namespace
