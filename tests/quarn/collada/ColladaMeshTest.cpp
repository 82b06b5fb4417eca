// Static meshes from geometry records and the node that shows them: the
// buffers a geometry becomes, sharing between builds, the factory's
// policies, refused mesh records, registration and drawing through the
// recording driver, and the file kept loaded by what was built from it.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CMesh.h"
#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CSceneNode.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CFakeBufferDriver.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneNodeAnimator.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "NodeTestSupport.h"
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

namespace collada_mesh_test {
namespace {

typedef boost::intrusive_ptr<video::CMaterial> MaterialPtr;
typedef boost::intrusive_ptr<IMesh> MeshPtr;

// One registration call reduced to values that can be compared. The render data is kept as an
// integer so expected lists can be written with plain numbers, and the material is compared by
// address: two materials of equal state still count as different. The pointer owns nothing, so a
// test must hold its materials while it compares.
struct SRegistration {
    uintptr_t renderData;
    scene::E_SCENE_NODE_RENDER_PASS pass;
    s32 layer;
    const video::CMaterial* material;
    bool operator==(const SRegistration& o) const {
        return renderData == o.renderData && pass == o.pass && layer == o.layer && material == o.material;
    }
};

// Keeps what nodes register, then registers as usual.
class CRegistrationRecorder : public scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;
    // Records the call before passing it on, so an entry appears whatever the base class answers.
    // The base class still does its own registration, which lets the same scene manager draw a
    // whole frame.
    bool registerNodeForRendering(scene::ISceneNode* node, const MaterialPtr& material, void* renderData,
                                  scene::E_SCENE_NODE_RENDER_PASS pass, const core::vector3df* position,
                                  s32 layer) override {
        // Cameras and other node types are passed on unrecorded, so a test can compare the whole
        // list with what its mesh nodes registered.
        if (node->getType() == asSceneNodeType(ECSNT_MESH))
            registrations.push_back({reinterpret_cast<uintptr_t>(renderData), pass, layer, material.get()});
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    }
    std::vector<SRegistration> registrations;
};

class CCountingMesh : public CMesh {
public:
    using CMesh::CMesh;
    // Replaces the base method without calling it: the count is the only effect of animating this
    // mesh.
    void onAnimate(u32) override { ++animations; }
    u32 animations = 0;
};

// Answers its preparation questions as told and counts them.
class CPreparingMesh : public CMesh {
public:
    using CMesh::CMesh;
    // Gives the same answer for both registration and drawing and notes which step asked. A test
    // that wants only the drawing questions must clear the list after registering.
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver*, u32 buffer) override {
        asked.push_back({step, buffer});
        return answer;
    }
    void releaseProcessBuffer(video::IVideoDriver*, u32 buffer) override { released.push_back(buffer); }
    // Counts the request, then returns the real box. The counter is mutable because the method is
    // const.
    const core::aabbox3df& getBoundingBox() const override {
        ++boxRequests;
        return CMesh::getBoundingBox();
    }
    // Overwrites the whole set at once. Bit i stands for buffer i, so 1u << 31 marks buffer 31
    // alone, and a 32-bit set has no bit for buffer 32.
    void setPrepared(u32 bits) { m_preparedBuffers = bits; }

    u32 answer = EPBR_READY;
    std::vector<std::pair<u32, u32>> asked; // step, buffer
    std::vector<u32> released;
    mutable u32 boxRequests = 0;
};

class CCountingAnimator : public scene::ISceneNodeAnimator {
public:
    void animateNode(scene::ISceneNode*, u32) override { ++runs; }
    scene::ISceneNodeAnimator* createClone() override { return 0; }
    u32 runs = 0;
};

class CNotSharingFactory : public CColladaFactory {
public:
    bool isSharingMeshBuffers(const CColladaDatabase&, const db::SGeometryRecord&) override { return false; }
};

// Changes the usage of vertex buffers only. Index buffers keep the default configuration, so a
// test can see that the two policies are asked for separately.
class CStaticVerticesFactory : public CColladaFactory {
public:
    SBufferConfig getVertexBufferConfig(const CColladaDatabase&, const db::SGeometryRecord&) override {
        SBufferConfig config;
        config.usage = video::EBU_STATIC;
        return config;
    }
};

// Lays the vertices out in two columns, row by row, with z left at zero: 0 is (0, 0), 1 is (1, 0),
// 2 is (0, 1), 3 is (1, 1). Three vertices therefore make a right triangle, and the tests that
// check drawn positions rely on this order.
SGeometrySource positions(u32 vertices) {
    std::vector<float> values(3 * vertices);
    for (u32 v = 0; v < vertices; ++v) {
        values[3 * v] = static_cast<float>(v % 2);
        values[3 * v + 1] = static_cast<float>(v / 2);
    }
    return SGeometrySource::floats(3, values);
}

// Both ends of the vertex range are inclusive, and the indices count from the start of the source,
// not from lowest. Nothing is checked here, so a test can also describe a broken group. The
// group's sources stay at their defaults, which give it positions and no other attribute.
SGeometryGroup triangles(u32 lowest, u32 highest, std::vector<u32> indices) {
    SGeometryGroup group;
    group.lowest = lowest;
    group.highest = highest;
    group.indices = indices;
    return group;
}

// Three vertices, one triangle per group.
SGeometryShape plainGeometry(const char* id, u32 groups = 1) {
    SGeometryShape shape;
    shape.id = id;
    shape.sources.push_back(positions(3));
    // The groups are identical and read the same source, so buffers of one mesh can be told apart
    // only by their index or by the material a test gives them.
    for (u32 i = 0; i < groups; ++i)
        shape.groups.push_back(triangles(0, 2, {0, 1, 2}));
    return shape;
}

// Sets up a file system, a recording driver, a resource file manager and a recording scene manager
// for each test. Databases are then opened by file name alone, and their files show up in this
// manager's file count.
class ColladaMeshTest : public kvtest::TempDataDirTest {
protected:
    ColladaMeshTest()
        : m_fs(new io::CFileSystem()), m_driver(colladatest::driverParameters(m_fs.get())),
          m_shader(new shaderTest::CTestShader(7, "plain", {{"p", video::EVA_POSITION, 0}}, {})) {
        m_manager = new CResFileManager(m_fs.get());
        // Passing false makes the pointer take over a reference that already exists instead of
        // adding one, so the reset in the destructor can let the scene manager go.
        m_scenes = boost::intrusive_ptr<CRegistrationRecorder>(new CRegistrationRecorder(m_driver.get(), m_fs), false);
        m_manager->setSceneManager(m_scenes.get());
    }
    ~ColladaMeshTest() override {
        // The node tree goes first: its nodes hold meshes, and a mesh keeps its file loaded in the
        // manager. The file manager is dropped only after that, while the driver and the file
        // system, being members, outlive both.
        m_scenes.reset();
        m_manager->drop();
    }
    static void put(const std::string& name, const ColladaDbWriter& db) {
        // A failed ASSERT_TRUE returns from this helper only. The failure is recorded, but the
        // calling test runs on and meets a missing file.
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, db.build()));
    }
    static void putGeometries(const std::string& name, const std::vector<SGeometryShape>& geometries) {
        ColladaDbWriter db;
        kvwriters::writeGeometries(db, geometries);
        put(name, db);
    }
    // The blend flag of the single pass is what later puts a buffer in the transparent or the
    // solid render pass. Tests keep the returned pointer, because registrations and draws are
    // compared with it by address.
    MaterialPtr material(bool blended) {
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::BlendEnable, blended);
        video::CMaterialRendererManager& manager = *m_driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, blended ? "Blended" : "Solid", {},
                                                           {{"T", {{m_shader, state, {}}}}});
        return video::CMaterial::allocate(manager.get(id));
    }
    // A mesh node of the default factory under the scene's root.
    CMeshSceneNode* addNode(const CColladaDatabase& database, const MeshPtr& mesh) {
        CMeshSceneNode* node = database.getFactory()->createMeshNode(database, mesh, 0);
        m_scenes->getRootSceneNode()->addChild(node);
        // The parent now holds the node, so the creating reference is given up. The returned
        // pointer is borrowed and must not be used once the node has been removed from the tree.
        node->drop();
        return node;
    }
    // Looks along +z at (0.5, 0.5, 0), the middle of the unit square in which the first four
    // vertices of positions() lie. Tests call it before drawAll; those that call render directly
    // do without a camera.
    void addCamera() {
        scene::CCameraSceneNode* camera =
            new scene::CCameraSceneNode(-1, core::vector3df(0.5f, 0.5f, -5), core::vector3df(0.5f, 0.5f, 0), false);
        m_scenes->getRootSceneNode()->addChild(camera);
        camera->drop();
        m_scenes->setActiveCamera(camera);
    }

    // Declared ahead of the driver because the driver's parameters are built from it: members are
    // initialised in declaration order and destroyed in reverse.
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    // Its buffers keep the usage they are given, so policies can be seen.
    video::SDriverHolder<scene::test::CFakeBufferDriver> m_driver;
    boost::intrusive_ptr<shaderTest::CTestShader> m_shader;
    // A plain pointer to a counted object: the fixture owns one reference and gives it back with
    // drop() in the destructor.
    CResFileManager* m_manager;
    boost::intrusive_ptr<CRegistrationRecorder> m_scenes;
};

const video::SVertexStream* stream(const scene::CMeshBuffer& buffer, u32 attribute) {
    return buffer.getVertexStreams()->getStream(attribute);
}

TEST_F(ColladaMeshTest, GroupsBecomeBuffersOverTheFileMemory) {
    SGeometryShape shape;
    shape.id = "shape";
    // Ten vertices of three floats make the 120 bytes expected of the position buffer below. The
    // colour source beside it has four bytes for each of the same ten vertices, 40 in all.
    shape.sources.push_back(positions(10));
    shape.sources.push_back(SGeometrySource::unsignedBytes(4, std::vector<u8>(40, 200)));
    SGeometryGroup faces = triangles(0, 2, {0, 1, 2});
    faces.sources[SGeometryGroup::COLOR0] = 1;
    // The second group starts at vertex 3 and has no colours, so vertex range, primitive type and
    // attribute mask must each come from the group and not from the geometry as a whole.
    SGeometryGroup lines = triangles(3, 9, {3, 9});
    lines.primitive = 2;
    shape.groups = {faces, lines};
    const float box[6] = {-2, -3, -4, 5, 6, 7};
    std::copy(box, box + 6, shape.box);
    // A geometry with a source but no groups is valid: it gives a mesh without buffers, unlike an
    // unknown id, which gives a null pointer.
    SGeometryShape empty;
    empty.id = "empty";
    empty.sources.push_back(positions(3));
    putGeometries("shapes.bdae", {shape, empty});
    const CColladaDatabase database("shapes.bdae");
    ASSERT_TRUE(database.isValid());

    const MeshPtr mesh = database.constructGeometry(m_driver.get(), "shape");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getType(), IMesh::EMT_STATIC);
    EXPECT_STREQ(mesh->getObjectId(), "shape");
    EXPECT_EQ(mesh->getBoundingBox().MinEdge, core::vector3df(-2, -3, -4));
    EXPECT_EQ(mesh->getBoundingBox().MaxEdge, core::vector3df(5, 6, 7));
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    const scene::CMeshBuffer& first = *mesh->getMeshBuffer(0);
    const scene::CMeshBuffer& second = *mesh->getMeshBuffer(1);
    EXPECT_EQ(first.getPrimitiveStream().getPrimitiveType(), video::EPT_TRIANGLES);
    EXPECT_EQ(second.getPrimitiveStream().getPrimitiveType(), video::EPT_LINES);
    EXPECT_EQ(second.getPrimitiveStream().getVertexStart(), 3u);
    // The group's highest vertex is inclusive and the stream's end is exclusive, so 9 becomes 10.
    EXPECT_EQ(second.getPrimitiveStream().getVertexEnd(), 10u);
    EXPECT_EQ(second.getPrimitiveStream().getIndexCount(), 2u);
    EXPECT_EQ(first.getVertexStreams()->getAttributeMask(), (1u << video::EVA_POSITION) | (1u << video::EVA_COLOR0));
    EXPECT_EQ(second.getVertexStreams()->getAttributeMask(), 1u << video::EVA_POSITION);
    // Non-interleaved sources: the set has no vertex count of its own.
    EXPECT_EQ(first.getVertexStreams()->getVertexCount(), 0u);
    // 4 x unsigned byte per vertex over the position source's 10 vertices.
    const video::IBuffer& colors = *stream(first, video::EVA_COLOR0)->getBuffer();
    EXPECT_EQ(colors.getSize(), 40u);
    EXPECT_EQ(stream(first, video::EVA_POSITION)->getBuffer()->getSize(), 120u);
    // No copies: the default buffers stay in client memory, over the file's bytes.
    EXPECT_EQ(colors.getUsage(), u32(video::IBuffer::USAGE_CLIENT_MEMORY));
    // The buffer borrows the file's bytes instead of owning a copy, so its data is valid only
    // while the file stays loaded.
    EXPECT_FALSE(colors.hasFlag(video::IBuffer::EF_OWNS_DATA));
    EXPECT_EQ(static_cast<const u8*>(colors.getData())[0], 200);

    const MeshPtr none = database.constructGeometry(m_driver.get(), "empty");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getMeshBufferCount(), 0u);
    // The box comes from the record and is not computed from the vertices: all of them have z = 0,
    // yet the box reaches z = 1.
    EXPECT_EQ(none->getBoundingBox().MaxEdge, core::vector3df(1, 1, 1));
    EXPECT_FALSE(database.constructGeometry(m_driver.get(), "missing"));
    // Geometries can also be picked by position. The file has two, so 2 is the first position past
    // the end and gives null, while 0 is the first geometry.
    EXPECT_FALSE(database.constructGeometry(m_driver.get(), 2u));
    EXPECT_TRUE(database.constructGeometry(m_driver.get(), 0u));
}

TEST_F(ColladaMeshTest, IndicesWidenPastTheSixteenBitRange) {
    // The index width follows the group's highest vertex. 65535 is the largest value 16 bits can
    // hold, so 65536 is the first that needs 32 bits.
    const struct {
        u32 highest;
        video::E_INDEX_TYPE type;
        u32 indexBytes;
    } cases[] = {{65535, video::EIT_16BIT, 2}, {65536, video::EIT_32BIT, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highest);
        SGeometryShape shape;
        shape.id = "big";
        // Vertices 0 to 65536 must exist, or the second case would be refused because its highest
        // vertex lies past the source.
        shape.sources.push_back(positions(65537));
        shape.groups.push_back(triangles(0, c.highest, {0, c.highest, 1}));
        // Each case gets a file name of its own, so the second cannot be answered from a file
        // loaded for the first.
        const std::string name = "big" + std::to_string(c.highest) + ".bdae";
        putGeometries(name, {shape});
        const CColladaDatabase database(name.c_str());
        const MeshPtr mesh = database.constructGeometry(m_driver.get(), "big");
        ASSERT_TRUE(mesh && mesh->getMeshBufferCount() == 1);
        const video::CPrimitiveStream& primitives = mesh->getMeshBuffer(0)->getPrimitiveStream();
        EXPECT_EQ(primitives.getIndexType(), c.type);
        // Three indices take 6 bytes in the first case and 12 in the second.
        EXPECT_EQ(primitives.getIndexBuffer()->getSize(), 3 * c.indexBytes);
        EXPECT_EQ(primitives.getVertexEnd(), c.highest + 1);
    }
}

TEST_F(ColladaMeshTest, TextureCoordinatesStopAtTheFirstMissingSet) {
    SGeometryShape shape = plainGeometry("uv");
    for (int i = 0; i < 3; ++i)
        shape.sources.push_back(SGeometrySource::floats(2, std::vector<float>(6, 0.5f)));
    // Source 0 holds the positions and 1 to 3 hold coordinates. The -1 in the third slot ends the
    // search, so the fourth slot is ignored although source 3 exists, and only the first two sets
    // reach the attribute mask.
    const s8 sets[4] = {1, 2, -1, 3};
    std::copy(sets, sets + 4, shape.groups[0].sources + SGeometryGroup::TEXCOORD0);
    putGeometries("uv.bdae", {shape});
    const CColladaDatabase database("uv.bdae");
    const MeshPtr mesh = database.constructGeometry(m_driver.get(), "uv");
    ASSERT_TRUE(mesh && mesh->getMeshBufferCount() == 1);
    EXPECT_EQ(mesh->getMeshBuffer(0)->getVertexStreams()->getAttributeMask(),
              (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_TEXCOORD1));
}

TEST_F(ColladaMeshTest, BuildsShareMeshBuffersButNotMaterials) {
    putGeometries("shared.bdae", {plainGeometry("g", 2)});
    const CColladaDatabase database("shared.bdae");
    const MeshPtr a = database.constructGeometry(m_driver.get(), "g");
    const MeshPtr b = database.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getMeshBuffer(0), b->getMeshBuffer(0));
    EXPECT_EQ(a->getMeshBuffer(1), b->getMeshBuffer(1));
    const MaterialPtr solid = material(false);
    // Materials belong to the mesh and not to the mesh buffers. If they sat in the shared buffers,
    // the material set on one build would show up in the other.
    a->setMaterial(0, solid, 0);
    EXPECT_EQ(a->getMaterial(0), solid);
    EXPECT_FALSE(b->getMaterial(0));

    // Without sharing: mesh buffers of its own over the same driver buffers.
    CNotSharingFactory separate;
    // The same file is opened through a factory that refuses sharing. The mesh buffers and their
    // vertex streams become separate objects, while the index buffer underneath is still the one
    // the first build uses.
    const CColladaDatabase own("shared.bdae", &separate);
    const MeshPtr c = own.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(c && c->getMeshBufferCount() == 2);
    EXPECT_NE(c->getMeshBuffer(0), a->getMeshBuffer(0));
    EXPECT_NE(c->getMeshBuffer(0)->getVertexStreams(), a->getMeshBuffer(0)->getVertexStreams());
    EXPECT_EQ(c->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer(),
              a->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer());

    // A policy override reaches the default createGeometry.
    putGeometries("static.bdae", {plainGeometry("g")});
    // A separate file is used here, so no earlier build has made driver buffers for it with the
    // default usage. Only the vertex policy is overridden, which is why the index buffer is still
    // expected in client memory.
    CStaticVerticesFactory uploading;
    const CColladaDatabase stored("static.bdae", &uploading);
    const MeshPtr d = stored.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(d && d->getMeshBufferCount() == 1);
    EXPECT_EQ(stream(*d->getMeshBuffer(0), video::EVA_POSITION)->getBuffer()->getUsage(), u32(video::EBU_STATIC));
    EXPECT_EQ(d->getMeshBuffer(0)->getPrimitiveStream().getIndexBuffer()->getUsage(),
              u32(video::IBuffer::USAGE_CLIENT_MEMORY));
}

TEST_F(ColladaMeshTest, ClonesAndIndicesPastTheBuffers) {
    putGeometries("clone.bdae", {plainGeometry("g", 2)});
    const CColladaDatabase database("clone.bdae");
    const MeshPtr mesh = database.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(mesh);
    const MaterialPtr solid = material(false);
    mesh->setMaterial(1, solid, 0);
    // The mesh has two buffers, so setting a material at 5 does nothing, and the getters called
    // with indices past the end return null.
    mesh->setMaterial(5, material(true), 0);
    EXPECT_FALSE(mesh->getMaterial(0));
    EXPECT_EQ(mesh->getMaterial(1), solid);
    EXPECT_FALSE(mesh->getMaterial(5));
    EXPECT_FALSE(mesh->getMeshBuffer(2));
    EXPECT_FALSE(mesh->getMaterialVertexAttributeMap(2));

    const boost::intrusive_ptr<scene::IMesh> copy = mesh->clone();
    // The cast to a reference throws if the clone is not a mesh of this library's own kind, which
    // fails the test at once. The clone shares buffers and materials with its source but starts
    // with an empty id and nothing marked as prepared.
    const IMesh& clone = dynamic_cast<const IMesh&>(*copy);
    EXPECT_STREQ(clone.getObjectId(), "");
    EXPECT_EQ(clone.getMeshBuffer(1), mesh->getMeshBuffer(1));
    EXPECT_EQ(clone.getMaterial(1), solid);
    EXPECT_EQ(clone.getPreparedBuffers(), 0u);
}

// One fault written into the first geometry's group or source.
struct SMeshFault {
    const char* name;
    void (*apply)(SGeometryShape& shape);
    // Text expected straight after "refused: " in the log line. It ends in 0 because the fault
    // always sits in the first geometry's first group or source.
    const char* logged;
};

// Each entry changes one field of a geometry with three vertices, one source and one group over
// vertices 0 to 2. So 3 is the smallest index above the highest, the smallest highest vertex past
// the source, and the smallest lowest vertex above the highest.
const SMeshFault MeshFaults[] = {
    {"index above the highest", [](SGeometryShape& s) { s.groups[0].indices[1] = 3; }, "geometry group index 0"},
    {"highest past the vertices", [](SGeometryShape& s) { s.groups[0].highest = 3; },
     "geometry group index range 0"},
    {"lowest above the highest", [](SGeometryShape& s) { s.groups[0].lowest = 3; }, "geometry group index range 0"},
    {"source past the sources", [](SGeometryShape& s) { s.groups[0].sources[SGeometryGroup::NORMAL] = 4; },
     "geometry group source 0"},
    {"no positions", [](SGeometryShape& s) { s.groups[0].sources[SGeometryGroup::POSITION] = -1; },
     "geometry group without positions 0"},
    {"values past the data", [](SGeometryShape& s) { s.sources[0].valueCount = 1000; },
     "geometry source values 0"},
    {"primitive kind", [](SGeometryShape& s) { s.groups[0].primitive = 5; }, "geometry primitive kind 0"},
};

// One broken geometry refuses its file whole, naming the record and the
// field: a file that loaded without some of its meshes would draw wrong.
TEST_F(ColladaMeshTest, BadMeshRecordsRefuseTheWholeFile) {
    for (const SMeshFault& fault : MeshFaults) {
        SCOPED_TRACE(fault.name);
        SGeometryShape bad = plainGeometry("bad");
        fault.apply(bad);
        // The difference of addresses is the entry's position in the table, giving fault0.bdae,
        // fault1.bdae and so on. It works only because the loop variable is a reference; a copy
        // would not lie inside the array.
        const std::string name = std::string("fault") + std::to_string(&fault - MeshFaults) + ".bdae";
        // A new capture for each fault, so a line logged for an earlier entry cannot satisfy this
        // one.
        CCaptureLogger log;
        // The second geometry is sound, so the refusal shows that one bad record costs the whole
        // file.
        putGeometries(name, {bad, plainGeometry("good")});
        const CColladaDatabase database(name.c_str());
        EXPECT_FALSE(database.isValid());
        const std::string line = name + " refused: " + fault.logged;
        EXPECT_TRUE(log.contains(line.c_str(), ELL_ERROR)) << line;
        EXPECT_EQ(m_manager->getFileCount(), 0u);
    }
}

TEST_F(ColladaMeshTest, GeometryInAnotherFile) {
    putGeometries("other.bdae", {plainGeometry("far")});
    putGeometries("near.bdae", {plainGeometry("g")});
    // With automatic unloading a file leaves as soon as nothing holds it, so the file counts below
    // tell who is still holding one.
    m_manager->setAutoUnload(true);
    const CColladaDatabase database("near.bdae");
    CCaptureLogger log;
    MeshPtr mesh = database.constructGeometry(m_driver.get(), "other.bdae", "far");
    ASSERT_TRUE(mesh);
    EXPECT_STREQ(mesh->getObjectId(), "far");
    EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    // The mesh keeps the other file; it goes with the mesh.
    EXPECT_EQ(m_manager->getFileCount(), 2u);
    mesh.reset();
    EXPECT_EQ(m_manager->getFileCount(), 1u);

    EXPECT_FALSE(database.constructGeometry(m_driver.get(), "missing.bdae", "far"));
    EXPECT_TRUE(log.contains("File not found", ELL_ERROR));
    EXPECT_TRUE(log.contains("missing.bdae", ELL_ERROR));
    // Here the file itself loads and only the id is unknown, so the other error is logged. The
    // file must leave again, which the last count checks: only near.bdae, held by the database,
    // remains.
    EXPECT_FALSE(database.constructGeometry(m_driver.get(), "other.bdae", "nothing"));
    EXPECT_TRUE(log.contains("Geometry not found", ELL_ERROR));
    EXPECT_TRUE(log.contains("nothing", ELL_ERROR));
    // A file that gave no mesh is not kept.
    EXPECT_EQ(m_manager->getFileCount(), 1u);
}

TEST_F(ColladaMeshTest, BuffersRegisterInTheirMaterialsPasses) {
    putGeometries("three.bdae", {plainGeometry("g", 3)});
    const CColladaDatabase database("three.bdae");
    const MeshPtr mesh = database.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(mesh);
    const MaterialPtr solid = material(false), blended = material(true);
    mesh->setMaterial(0, solid, 0);
    mesh->setMaterial(1, blended, 0);
    mesh->setMaterial(2, solid, 0);
    CMeshSceneNode* node = addNode(database, mesh);
    const s32 own = scene::CSceneManager::NodeLayer;
    const scene::E_SCENE_NODE_RENDER_PASS Solid = scene::ESNRP_SOLID, Transparent = scene::ESNRP_TRANSPARENT,
                                          Shadow = scene::ESNRP_SHADOW_RECEIVER;

    EXPECT_TRUE(node->onRegisterSceneNode());
    // The render data is the buffer's index plus one, so buffers 0, 1 and 2 register as 1, 2 and 3
    // and a null pointer never names a buffer.
    EXPECT_EQ(m_scenes->registrations, (std::vector<SRegistration>{{1, Solid, own, solid.get()},
                                                                   {2, Transparent, own, blended.get()},
                                                                   {3, Solid, own, solid.get()}}));
    m_scenes->registrations.clear();
    // With this flag every buffer registers twice in a row: first in the pass its material asks
    // for, then in the shadow receiver pass with the same render data and material.
    node->setNodeHierarchyAsShadowCaster(true);
    node->onRegisterSceneNode();
    EXPECT_EQ(m_scenes->registrations,
              (std::vector<SRegistration>{{1, Solid, own, solid.get()}, {1, Shadow, own, solid.get()},
                                          {2, Transparent, own, blended.get()}, {2, Shadow, own, blended.get()},
                                          {3, Solid, own, solid.get()}, {3, Shadow, own, solid.get()}}));
    // A buffer without a material is left out.
    m_scenes->registrations.clear();
    node->setNodeHierarchyAsShadowCaster(false);
    // A null material clears the slot. The remaining buffers keep their numbers, so the list goes
    // from 1 to 3 without closing the gap.
    mesh->setMaterial(1, 0, 0);
    node->onRegisterSceneNode();
    EXPECT_EQ(m_scenes->registrations,
              (std::vector<SRegistration>{{1, Solid, own, solid.get()}, {3, Solid, own, solid.get()}}));
}

TEST_F(ColladaMeshTest, RenderDrawsTheOneBufferItIsGiven) {
    SGeometryShape shape = plainGeometry("g", 2);
    shape.sources[0] = positions(4);
    // Six indices over vertices 1 to 3 differ from the first group's three, so the recorded draw
    // shows which buffer was drawn. The fourth vertex is there because the group's highest is 3.
    shape.groups[1] = triangles(1, 3, {1, 2, 3, 3, 2, 1});
    putGeometries("draw.bdae", {shape});
    const CColladaDatabase database("draw.bdae");
    const MeshPtr mesh = database.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(mesh);
    const MaterialPtr first = material(false), second = material(true);
    mesh->setMaterial(0, first, 0);
    mesh->setMaterial(1, second, 0);
    CMeshSceneNode* node = addNode(database, mesh);
    node->setPosition(core::vector3df(4, 0, 0));
    // render is called directly below, without a scene update, so the absolute transform has to be
    // brought up to date by hand.
    node->updateAbsolutePosition(false);
    // Starts from the identity, so the translation found afterwards can only have been set by
    // render. Null render data still sets the world transform but draws nothing.
    m_driver->setTransform(video::ETS_WORLD, core::matrix4());

    node->render(0);
    EXPECT_TRUE(m_driver->getDraws().empty());
    EXPECT_EQ(m_driver->getTransform(video::ETS_WORLD).getTranslation(), core::vector3df(4, 0, 0));
    node->render(CMeshSceneNode::renderDataOf(1));
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    EXPECT_EQ(m_driver->getDraws()[0].material, second.get());
    EXPECT_EQ(m_driver->getDraws()[0].indices, (std::vector<u16>{1, 2, 3, 3, 2, 1}));
    // The mesh has two buffers, so index 7 draws nothing and the count stays at one.
    node->render(CMeshSceneNode::renderDataOf(7));
    EXPECT_EQ(m_driver->getDraws().size(), 1u);

    // A whole frame: the solid buffer, then the blended one.
    m_driver->clearRecords();
    addCamera();
    m_scenes->drawAll();
    ASSERT_EQ(m_driver->getDraws().size(), 2u);
    EXPECT_EQ(m_driver->getDraws()[0].material, first.get());
    // The third index of the first buffer is 2, and vertex 2 is (0, 1, 0). The node stands at x =
    // 4, so the recorded positions are those of the buffer, before the world transform.
    EXPECT_EQ(m_driver->getDraws()[0].positions[2], core::vector3df(0, 1, 0));
    EXPECT_EQ(m_driver->getDraws()[1].material, second.get());
}

TEST_F(ColladaMeshTest, PreparationAnswersDecideRegistrationDrawingAndRelease) {
    // 33 buffers: one more than the prepared set can mark.
    putGeometries("prepare.bdae", {plainGeometry("g", 33)});
    const CColladaDatabase database("prepare.bdae");
    const MaterialPtr solid = material(false);
    // Each row pairs the mesh's answer and its prepared bits with four outcomes: whether the
    // buffers register, whether drawing asks again, whether the buffer is released after drawing,
    // and whether registering asks for the bounding box.
    const struct {
        const char* name;
        u32 answer;
        u32 prepared;
        bool registers, asksToDraw, releases, asksBox;
    } cases[] = {
        {"ready", EPBR_READY, 0, true, true, false, false},
        {"process storage", EPBR_PROCESS_BUFFER, 0, true, true, true, false},
        {"already prepared", EPBR_PROCESS_BUFFER, 1u << 31, true, true, true, false},
        {"do not register", EPBR_DONT_REGISTER, 0, false, true, false, false},
        {"box only", EPBR_BOX_ONLY, 0, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly and not through the database, because the test needs its own mesh class.
        // A new mesh for each row also starts the box counter at zero.
        const boost::intrusive_ptr<CPreparingMesh> mesh(new CPreparingMesh(
            database, m_driver.get(), database.getGeometry("g"), SBufferConfig(), SBufferConfig(), true));
        ASSERT_EQ(mesh->getMeshBufferCount(), 33u);
        for (u32 i = 0; i < 33; ++i)
            mesh->setMaterial(i, solid, 0);
        mesh->answer = c.answer;
        mesh->setPrepared(c.prepared);
        CMeshSceneNode* node = addNode(database, mesh);
        m_scenes->registrations.clear();
        node->onRegisterSceneNode();
        EXPECT_EQ(m_scenes->registrations.size(), c.registers ? 33u : 0u);
        // In the box-only case the box is requested once for each of the 33 buffers, although none
        // of them registers.
        EXPECT_EQ(mesh->boxRequests, c.asksBox ? 33u : 0u);
        for (u32 buffer : {31u, 32u}) {
            mesh->asked.clear();
            mesh->released.clear();
            m_driver->clearRecords();
            // Called without regard to registration, so even a buffer that refused to register is
            // expected to draw once.
            node->render(CMeshSceneNode::renderDataOf(buffer));
            // Bit 31 is the last one the set holds; buffer 32 is never marked prepared.
            const bool prepared = buffer == 31 && c.prepared;
            EXPECT_EQ(mesh->asked.size(), !prepared && c.asksToDraw ? 1u : 0u) << buffer;
            if (!mesh->asked.empty()) {
                EXPECT_EQ(mesh->asked[0], std::make_pair(u32(EPBS_DRAW), buffer));
            }
            // A buffer marked as prepared is drawn without being asked about and is not released.
            // In the "already prepared" row buffer 31 therefore records nothing, while buffer 32,
            // which has no bit, is still asked about and released.
            EXPECT_EQ(mesh->released, c.releases && !prepared ? std::vector<u32>{buffer} : std::vector<u32>()) << buffer;
            EXPECT_EQ(m_driver->getDraws().size(), 1u) << buffer;
        }
        node->remove();
    }
}

TEST_F(ColladaMeshTest, NodeAnswersFromItsMesh) {
    putGeometries("node.bdae", {plainGeometry("g", 2)});
    const CColladaDatabase database("node.bdae");
    const MeshPtr mesh = database.constructGeometry(m_driver.get(), "g");
    ASSERT_TRUE(mesh);
    const MaterialPtr solid = material(false);
    mesh->setMaterial(1, solid, 0);
    CMeshSceneNode* node = addNode(database, mesh);
    EXPECT_EQ(node->getType(), scene::E_SCENE_NODE_TYPE(0x6D656164));
    EXPECT_STREQ(node->getUID(), "g");
    EXPECT_EQ(node->getMaterialCount(), 2u);
    EXPECT_EQ(node->getMaterial(1), solid);
    EXPECT_EQ(node->getID(), -1);
    EXPECT_EQ(node->getAutomaticCulling(), scene::ECT_FRUSTUM_BOX);
    // Addresses are compared: the node hands out the mesh's own box and not a copy.
    EXPECT_EQ(&node->getBoundingBox(), &mesh->getBoundingBox());
    EXPECT_EQ(node->getRenderVertexCount(CMeshSceneNode::renderDataOf(0)), 0);
    // A null mesh is ignored, and the node keeps the one it has.
    node->setMesh(0);
    EXPECT_EQ(node->getMesh(), mesh);
}

TEST_F(ColladaMeshTest, AnInvisibleNodeAnimatesNothing) {
    putGeometries("anim.bdae", {plainGeometry("g")});
    const CColladaDatabase database("anim.bdae");
    // The visible case shows that both counters do run, which gives the zeros of the invisible
    // case their meaning.
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible);
        const boost::intrusive_ptr<CCountingMesh> mesh(
            new CCountingMesh(database, m_driver.get(), database.getGeometry("g"), SBufferConfig(), SBufferConfig(),
                              true));
        CMeshSceneNode* node = addNode(database, mesh);
        CCountingAnimator* animator = new CCountingAnimator();
        node->addAnimator(animator);
        animator->drop();
        node->setVisible(visible);
        node->onAnimate(100);
        // Both counts are read before the node is removed: after drop() only the node holds the
        // animator, while the mesh is also held by the local pointer.
        EXPECT_EQ(mesh->animations, visible ? 1u : 0u);
        EXPECT_EQ(animator->runs, visible ? 1u : 0u);
        node->remove();
    }
}

TEST_F(ColladaMeshTest, AParentBoxHoldsTheTurnedMesh) {
    putGeometries("box.bdae", {plainGeometry("g")});
    const CColladaDatabase database("box.bdae");
    CSceneNode* parent = new CSceneNode(database, db::SNodeRecord());
    m_scenes->getRootSceneNode()->addChild(parent);
    parent->drop();
    CMeshSceneNode* node = database.getFactory()->createMeshNode(
        database, database.constructGeometry(m_driver.get(), "g"), 0);
    parent->addChild(node);
    node->drop();
    node->setPosition(core::vector3df(10, 0, 0));
    core::quaternion turn;
    // The mesh's box runs from -1 to 1 on each axis. A quarter turn about y maps it onto itself,
    // and the move by 10 along x gives 9 to 11. The turned corners carry rounding errors, hence
    // the tolerance in the comparison.
    turn.fromAngleAxis(core::PI / 2, core::vector3df(0, 1, 0));
    node->setRotation(turn);
    parent->computeBoundingBox();
    const core::aabbox3df& box = parent->getBoundingBox();
    const core::vector3df low(9, -1, -1), high(11, 1, 1);
    EXPECT_TRUE(box.MinEdge.equals(low, 1e-5f)) << box.MinEdge.X << " " << box.MinEdge.Y << " " << box.MinEdge.Z;
    EXPECT_TRUE(box.MaxEdge.equals(high, 1e-5f)) << box.MaxEdge.X << " " << box.MaxEdge.Y << " " << box.MaxEdge.Z;
}

TEST_F(ColladaMeshTest, WhatWasBuiltKeepsTheFileLoaded) {
    ColladaDbWriter db;
    kvwriters::writeGeometries(db, {plainGeometry("g")});
    put("kept.bdae", db);
    // Without automatic unloading the file could stay loaded with nobody holding it, and the count
    // of one below would prove nothing.
    m_manager->setAutoUnload(true);
    CMeshSceneNode* node = 0;
    {
        const CColladaDatabase database("kept.bdae");
        const MeshPtr mesh = database.constructGeometry(m_driver.get(), "g");
        ASSERT_TRUE(mesh);
        // The test keeps no pointer to this material, so the mesh has to hold it until the frame
        // is drawn.
        mesh->setMaterial(0, material(false), 0);
        node = addNode(database, mesh);
    }
    // The handle is gone; the node's mesh still holds the file.
    EXPECT_EQ(m_manager->getFileCount(), 1u);
    // An explicit unload is refused as well while the mesh still uses the file's memory.
    EXPECT_EQ(m_manager->unload("kept.bdae"), CResFileManager::EUR_IN_USE);
    addCamera();
    m_scenes->drawAll();
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    // Read from the file's memory, which must still be there.
    EXPECT_EQ(m_driver->getDraws()[0].positions,
              (std::vector<core::vector3df>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Removing the node releases the last holder of the mesh, and with the mesh goes the last hold
    // on the file, so it is unloaded.
    node->remove();
    EXPECT_EQ(m_manager->getFileCount(), 0u);
}

} // namespace
} // namespace collada_mesh_test
