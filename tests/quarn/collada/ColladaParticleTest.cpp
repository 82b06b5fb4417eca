// Collada particle nodes without a screen: the billboard and generic bakes,
// the shared billboard buffers, the records written into the systems'
// parameters, the factory's kinds and shapes, the force nodes bound by the
// root's attach, and the frame drawn through the recording driver.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/particles/CForceSceneNode.h"
#include "quarn/collada/particles/CParticleSystemSceneNode.h"
#include "quarn/collada/particles/CQuarnNewParticleSystemSceneNode.h"
#include "quarn/collada/particles/PRenderDataModel.h"
#include "quarn/collada/particles/SSharedBillboard.h"
#include "quarn/collada/particles/crossedQuadsMesh.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/particlesystem/BehaviorModels/PForcesModel.h"
#include "quarn/particlesystem/IParticleSystem.h"
#include "quarn/particlesystem/SOverLifeSlot.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/IShaderManager.h"
#include "NodeTestSupport.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/CRecordingDriver.h"
#include "writers/ColladaDbWriter.h"
#include "writers/ParticleDbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using namespace colladatest;
using kvwriters::ColladaDbWriter;
using kvwriters::SEmitterRecipe;
using kvwriters::SForceRecipe;
using kvwriters::SParticleInstance;
using kvwriters::SQNPSEmitterRecipe;
using kvwriters::SStaticSceneFixture;

namespace {

typedef core::vector3df V;

// A shader without parameters behind every effect.
boost::intrusive_ptr<video::CMaterialRenderer> plainRenderer(video::IVideoDriver* driver, const char* name) {
    // The shader takes its id from the manager and is inserted under its name before the renderer
    // refers to it. Its parameter list is empty, so a material needs no values to draw with it.
    video::IShaderManager* shaders = driver->getShaderManager();
    const boost::intrusive_ptr<video::IShader> shader(new kvtest::CFixedShader(shaders->getNextId(), name, {}));
    shaders->insert(name, shader);
    video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    return manager.get(kvtest::makeRendererThroughProtocol(
        manager, name, {}, {{"Main", {{shader, video::detail::renderpass::SRenderState(), {}}}}}));
}

class CPlainFactory : public CColladaFactory {
public:
    // Ignores the effect it is asked for and hands out one cached renderer, so meshes and
    // particles of a test scene draw with the same one. Tests that count draws compare against a
    // count without particles for that reason.
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&,
                                                                          video::IVideoDriver* driver,
                                                                          const db::SEffectRecord&, const char*,
                                                                          const char*, CRootSceneNode*) override {
        if (!m_renderer)
            m_renderer = plainRenderer(driver, "particle-test");
        return m_renderer;
    }
    // Called by the fixture's destructor while the driver still exists, since the renderer came
    // from the driver's manager.
    void reset() { m_renderer.reset(); }

private:
    boost::intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

// A system of the render model alone, whose particles a test places.
template <class P, class RenderData>
class CBakeSystem : public ps::IParticleSystem<P>, public RenderData {
public:
    // Opens the inherited particle array, so a test can place particles with exact positions and
    // velocities and no emitter, birth or movement disturbs them. The this-> is needed because the
    // base class depends on the template parameter.
    typename ps::IParticleContext<P>::ParticleArray& particles() { return this->m_particles; }
};

// Bakes a system's particles into scratch memory of the driver and hands
// back the positions of every vertex.
template <class System>
std::vector<V> bakePositions(video::IVideoDriver& driver, System& system, u32 mask, const core::matrix4& view) {
    *static_cast<core::matrix4*>(system.getParameter("ViewMatrix")) = view;
    // One copy of the template mesh per particle: one billboard gives 1 * 4 = 4 vertices, two
    // crossed-quad particles give 2 * 24 = 48. The view matrix is set before the bake because
    // camera-facing corners are computed from it.
    const u32 vertices = system.getParticleCount() * system.getRenderMesh()->getVertexStreams()->getVertexCount();
    boost::intrusive_ptr<video::CVertexStreams> streams(system.getRenderVertexStreams(), false);
    std::vector<V> out;
    // The scratch memory has to be attached to the streams before getRenderData() writes into
    // them. On failure the result is an empty vector, so callers check its size before they index
    // it.
    if (driver.getProcessBuffer(video::EPBT_SCRATCH, 0, vertices, mask, *streams, 0, false) != video::EDAR_ALLOCATED)
        return out;
    system.getRenderData(0);
    const video::SVertexStream* p = streams->getStream(video::EVA_POSITION);
    const u8* data = static_cast<const u8*>(p->getBuffer()->map(video::EBRMA_CHEAPEST));
    for (u32 i = 0; i < vertices; ++i) {
        V v;
        // Vertices may be interleaved, so vertex i is found at the stream's offset plus i strides.
        // The memcpy avoids reading a vector through a pointer that need not be aligned for it.
        std::memcpy(&v, data + p->getAddressOffset() + i * p->getStride(), sizeof(v));
        out.push_back(v);
    }
    // The buffer is unmapped before its scratch memory goes back to the driver; the positions have
    // been copied out by then.
    p->getBuffer()->unmap();
    driver.releaseProcessBuffer(video::EPBT_SCRATCH, streams.get(), 0, mask, 0);
    return out;
}

class ColladaParticleTest : public kvtest::TempDataDirTest {
protected:
    // The initialisers rely on the order of the members: the driver's parameters use m_fs, which
    // is declared before m_driver. The file manager is then told about the scene manager, which
    // must exist first.
    ColladaParticleTest()
        : m_fs(new io::CFileSystem()),
          m_driver(new video::CRecordingDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_files = new CResFileManager(m_fs.get());
        m_scenes = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        m_files->setSceneManager(m_scenes.get());
    }
    // Releases what depends on the driver and the file manager before they go. The database lets
    // go of its file first, then the material, the scene and the factory's renderer, and last the
    // raw file manager pointer is dropped. The driver follows as a member. A test may have reset
    // m_scenes already; a second reset does nothing.
    ~ColladaParticleTest() override {
        m_database = CColladaDatabase();
        m_material.reset();
        m_scenes.reset();
        m_factory.reset();
        m_files->drop();
    }

    // Loads bytes as a file of its own (the file manager keeps loaded files
    // by name).
    void load(const std::vector<unsigned char>& bytes) {
        // Lets go of the previous file before the next is opened. The counter gives
        // "particles0.bdae", "particles1.bdae" and so on, so a test that loads in a loop reads its
        // new bytes and not a kept file. The method returns void because the ASSERT macros need
        // that.
        m_database = CColladaDatabase();
        const std::string name = "particles" + std::to_string(m_loads++) + ".bdae";
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
        m_database = CColladaDatabase(name.c_str(), &m_factory);
        ASSERT_TRUE(m_database.isValid());
    }
    // The static scene with the particle libraries and, under n0, the
    // nodes given.
    static ColladaDbWriter scene(const std::vector<SQNPSEmitterRecipe>& qnps, const std::vector<SEmitterRecipe>& basic,
                                 const std::vector<SForceRecipe>& forces,
                                 const std::vector<std::pair<std::string, std::vector<SParticleInstance>>>& nodes) {
        SStaticSceneFixture fixture;
        SStaticSceneFixture::Offsets at;
        ColladaDbWriter db = fixture.write(&at);
        // A library is written only if the test gives it entries, so a file without emitters of
        // one kind carries no library for that kind.
        if (!qnps.empty())
            kvwriters::writeQNPSEmitters(db, qnps);
        if (!basic.empty())
            kvwriters::writeEmitters(db, basic);
        if (!forces.empty())
            kvwriters::writeForces(db, forces);
        const uint32_t count = static_cast<uint32_t>(nodes.size());
        // The node records lie one after another, 80 bytes each, so node i starts at children + 80
        // * i. All of them stand at the origin of n0.
        const uint32_t children = db.array(count, 80);
        const float origin[3] = {0, 0, 0};
        for (uint32_t i = 0; i < count; ++i)
            kvwriters::writeParticleNode(db, children + 80 * i, nodes[i].first, origin, nodes[i].second);
        // Hangs the records under n0 through the child count and position at offset 56 of its
        // record. The writer is returned unbuilt, so a caller can still add a library, as the
        // scale curve test does, before build().
        db.counted(at.node + 56, count, children);
        return db;
    }
    // Returns a borrowed pointer: the scene's root node keeps the new root alive after the drop.
    // Returns null if the database could not build the scene, which callers check.
    CRootSceneNode* buildScene() {
        CRootSceneNode* root = m_database.constructScene(m_driver.get());
        if (root) {
            m_scenes->getRootSceneNode()->addChild(root);
            root->drop();
        }
        return root;
    }
    // Looks only at the direct children of the node with the given uid and returns the first whose
    // type code is that of Node, which is what makes the static_cast valid. Returns null if the
    // holder or such a child does not exist.
    template <class Node>
    static Node* particleNode(CRootSceneNode* root, const char* holder) {
        scene::ISceneNode* node = root->getSceneNodeFromUID(holder);
        if (!node)
            return 0;
        for (scene::ISceneNode* child : node->getChildren())
            if (child->getType() == Node::Type)
                return static_cast<Node*>(child);
        return 0;
    }
    // Made on first use and then shared by the bakes of one test; the fixture's destructor
    // releases it.
    boost::intrusive_ptr<video::CMaterial> material() {
        if (!m_material)
            m_material = video::CMaterial::allocate(plainRenderer(m_driver.get(), "bake-test"), "bake");
        return m_material;
    }
    // A render system over the shared template of a local set of buffers.
    template <class System>
    void prepare(System& system, SSharedBillboard& shared, s32 count) {
        // Fills the template for count billboards and hands its mesh, a material and the index
        // buffer to the system by parameter name. getParameter() gives an untyped pointer, so each
        // cast has to name the parameter's exact type, raw pointer or intrusive_ptr. All three are
        // set before init().
        ASSERT_TRUE(shared.prepare(m_driver.get(), count));
        *static_cast<scene::CMeshBuffer**>(system.getParameter("RenderMesh")) = shared.getMesh().get();
        *static_cast<boost::intrusive_ptr<video::CMaterial>*>(system.getParameter("RenderMaterial")) = material();
        *static_cast<boost::intrusive_ptr<video::IBuffer>*>(system.getParameter("OutIndexBuffer")) =
            shared.getIndexBuffer();
        system.init();
    }

    // Members are destroyed from the bottom up, so the engine scope comes first to outlast the
    // file system, the driver and everything made from them.
    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CRecordingDriver> m_driver;
    // A raw pointer that owns a reference; the destructor drops it after the database and the
    // scene are gone.
    CResFileManager* m_files;
    boost::intrusive_ptr<scene::CSceneManager> m_scenes;
    CPlainFactory m_factory;
    CColladaDatabase m_database;
    boost::intrusive_ptr<video::CMaterial> m_material;
    int m_loads = 0;
};

// One system for each render model: billboards over the QNPS particle and whole meshes over the
// basic one. Neither has an emitter or a force model, so the particles stay as the test pushed
// them.
typedef CBakeSystem<ps::QNPSParticle, ps::PRenderDataBillboard<ps::QNPSParticle>> QBillboards;
typedef CBakeSystem<ps::SParticle, ps::PRenderDataGeneric<ps::SParticle>> BasicMeshes;

// Builds a particle with the fields the billboard tests rely on. The velocity matters only when
// the system aligns to motion, so it defaults to rest.
ps::QNPSParticle quad(const V& position, f32 size, const V& velocity = V(0, 0, 0)) {
    ps::QNPSParticle p;
    p.Position = position;
    p.Size = size;
    p.Velocity = velocity;
    p.Life = 10;
    return p;
}

// Corners of the template in order: top left, bottom left, bottom right,
// top right, each half the size from the centre along camera-facing axes
// or the locked ones.
TEST_F(ColladaParticleTest, BillboardCornersFollowTheCameraOrTheLockedAxes) {
    struct SCase {
        const char* name;
        int lock; // bit 0: axis 0 locked, bit 1: axis 1
        V axis0, axis1;
        V right, up; // expected half axes times 2 for size 1
    };
    // With an identity view the expected axes obey right = (0, 0, 1) x up, which for up = (0, 1,
    // 0) gives (-1, 0, 0). One locked axis replaces its own direction and the other is derived
    // square to it. With both locked, each is taken as given. The lengths 4, sqrt(2), 2 and 3 of
    // the inputs vanish, which shows that locked axes are normalised.
    const SCase cases[] = {
        {"camera facing", 0, V(), V(), V(-1, 0, 0), V(0, 1, 0)},
        {"axis 0 locked", 1, V(0, 4, 0), V(), V(0, 1, 0), V(1, 0, 0)},
        {"axis 1 locked", 2, V(), V(1, 1, 0), V(-std::sqrt(0.5f), std::sqrt(0.5f), 0),
         V(std::sqrt(0.5f), std::sqrt(0.5f), 0)},
        {"both locked", 3, V(0, 0, 2), V(0, 3, 0), V(0, 0, 1), V(0, 1, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        QBillboards system;
        SSharedBillboard shared;
        prepare(system, shared, 4);
        // The lock value is read as two bits, so 3 locks both axes and 0 leaves the quad facing
        // the camera.
        if (c.lock & 1)
            system.lockAxis(0, c.axis0);
        if (c.lock & 2)
            system.lockAxis(1, c.axis1);
        system.particles().push_back(quad(V(1, 2, 3), 2.0f));
        const std::vector<V> v = bakePositions(*m_driver, system, 0x60003u, core::matrix4());
        ASSERT_EQ(v.size(), 4u);
        // Size 2: the corners lie one half axis (times 2) from the centre.
        const V a = c.right * 0.5f * 2.0f, b = c.up * 0.5f * 2.0f;
        // For the camera-facing case a = (-1, 0, 0) and b = (0, 1, 0), so the first corner is (1,
        // 2, 3) + (0, 1, 0) + (1, 0, 0) = (2, 3, 3) and the third, opposite one is (0, 1, 3).
        expectVector(v[0], V(1, 2, 3) + b - a);
        expectVector(v[1], V(1, 2, 3) - a - b);
        expectVector(v[2], V(1, 2, 3) + a - b);
        expectVector(v[3], V(1, 2, 3) + a + b);
    }
}

TEST_F(ColladaParticleTest, AlignToMotionTurnsTheQuadAlongTheVelocityAndCollapsesItAtRest) {
    QBillboards system;
    SSharedBillboard shared;
    prepare(system, shared, 4);
    // Axis 1 is only flagged as locked and gets no direction here; aligning to motion supplies one
    // for each particle from its velocity.
    system.setAxisLockFlag(1, true);
    system.setAlignToMotion(true);
    system.particles().push_back(quad(V(0, 0, 0), 1.0f, V(0, 5, 0)));
    // A particle at rest has no direction to align to. All four of its corners are expected at its
    // centre, a quad without area that covers no pixels.
    system.particles().push_back(quad(V(4, 0, 0), 1.0f));
    const std::vector<V> v = bakePositions(*m_driver, system, 0x60003u, core::matrix4());
    // Two particles of four corners each: 0 to 3 belong to the moving one, 4 to 7 to the resting
    // one. The diagonal from corner 1 to corner 3 is right plus up at size 1, here (-1, 0, 0) +
    // (0, 1, 0) = (-1, 1, 0). The speed of 5 does not enter into it.
    ASSERT_EQ(v.size(), 8u);
    // Up along the motion (+Y), right square to it and the camera's back.
    expectVector(v[3] - v[1], V(-1, 1, 0));
    for (u32 i = 4; i < 8; ++i)
        expectVector(v[i], V(4, 0, 0));
}

TEST_F(ColladaParticleTest, GenericBakeTurnsTheMeshAlongTheVelocity) {
    BasicMeshes system;
    // The parameter takes a raw mesh pointer, so this local reference keeps the mesh alive for the
    // bake. Unlike the billboards, the system is given no index buffer, as only positions are read
    // back.
    const boost::intrusive_ptr<scene::CMeshBuffer> mesh = createCrossedQuadsMesh(m_driver.get());
    *static_cast<scene::CMeshBuffer**>(system.getParameter("RenderMesh")) = mesh.get();
    *static_cast<boost::intrusive_ptr<video::CMaterial>*>(system.getParameter("RenderMaterial")) = material();
    system.init();
    ps::SParticle moving;
    moving.Position = V(10, 0, 0);
    moving.Velocity = V(0, 3, 0);
    moving.Life = 1;
    ps::SParticle down = moving;
    // Straight against the template's +Z there is no single axis to turn about, since any
    // perpendicular one would do. The expected result is the unturned mesh, so this case guards
    // against a degenerate rotation.
    down.Velocity = V(0, 0, -2);
    system.particles().push_back(moving);
    system.particles().push_back(down);
    const std::vector<V> v = bakePositions(*m_driver, system, 0x20003u, core::matrix4());
    // The bake lays the particles out one after another, 24 vertices each, so vertex 16 of the
    // second particle is at 24 + 16 = 40.
    ASSERT_EQ(v.size(), 48u);
    // Vertex 16 lies at (0, -0.5, -0.5): +Z turned into +Y takes -Z to -Y
    // and Y to Z.
    expectVector(v[16], V(10, -0.5f, 0.5f));
    // Moving along -Z the template keeps its orientation.
    expectVector(v[24 + 16], V(10, -0.5f, -0.5f));
}

TEST_F(ColladaParticleTest, TheSharedIndexBufferGrowsForTheLargestSystemAndTheSceneManagerFreesIt) {
    // The shared billboard is static and may still hold the buffers of an earlier test in the same
    // process. Starting from nothing is what makes the exact size after the first emitter
    // predictable.
    CQuarnNewParticleSystemSceneNode::deleteSharedBuffer();
    SRecordArray none;
    SQNPSEmitterRecipe small, large;
    small.id = "small";
    small.maxParticles = 50;
    large.id = "large";
    large.maxParticles = 80;
    load(scene({small, large}, {}, {}, {}).build());
    // The construct calls return a reference the caller owns, so the pointer takes it over without
    // adding another (the false).
    const boost::intrusive_ptr<IParticleSystemSceneNode> first(
        m_database.constructQNPSEmitter(m_database.getQNPSEmitter("small"), m_driver.get(), none, 0), false);
    SSharedBillboard& shared = CQuarnNewParticleSystemSceneNode::sharedBillboard();
    ASSERT_TRUE(shared.getIndexBuffer());
    // Fifty billboards of 6 indices at 2 bytes each are 600 bytes, sized by the first emitter
    // alone.
    EXPECT_EQ(shared.getIndexBuffer()->getSize(), 50u * 6 * 2);
    const boost::intrusive_ptr<IParticleSystemSceneNode> second(
        m_database.constructQNPSEmitter(m_database.getQNPSEmitter("large"), m_driver.get(), none, 0), false);
    // The larger emitter raises the buffer to 80 * 6 = 480 indices, 960 bytes. A smaller one built
    // later would have no need to change it.
    ASSERT_EQ(shared.getIndexBuffer()->getSize(), 480u * 2);
    const u16* indices = static_cast<const u16*>(shared.getIndexBuffer()->getData());
    // The last entry, index 6 * 79 + 5 = 479, names the last corner of quad 79: 4 * 79 + 3 = 319.
    EXPECT_EQ(indices[6 * 79 + 5], 4 * 79 + 3);
    // Both systems draw with the one buffer.
    const auto out = [](IParticleSystemSceneNode* node) {
        return *static_cast<boost::intrusive_ptr<video::IBuffer>*>(node->getParticleSystemParameter("OutIndexBuffer"));
    };
    // The first node was built when the buffer had room for only 50 quads, so this checks that its
    // parameter still leads to the grown buffer and not to an old one.
    EXPECT_EQ(out(first.get()), shared.getIndexBuffer());
    EXPECT_EQ(out(second.get()), shared.getIndexBuffer());

    // Both emitter nodes are still alive here. Destroying the scene manager alone has to empty the
    // shared billboard, so that nothing of the driver's stays in the static.
    m_scenes.reset();
    EXPECT_FALSE(shared.getIndexBuffer());
    EXPECT_FALSE(shared.getMesh());
    EXPECT_EQ(shared.getMaxParticles(), 0);
}

// Counts from the record are added wide and clamped: the largest count and
// a variation above it ask for the most billboards 16-bit indices reach.
TEST_F(ColladaParticleTest, TheLargestMaximumAndItsVariationAskForTheLargestSharedBuffer) {
    // Without this, a buffer left by another test could already be large and hide how this emitter
    // sizes it.
    CQuarnNewParticleSystemSceneNode::deleteSharedBuffer();
    SQNPSEmitterRecipe huge;
    huge.id = "huge";
    // This is the largest signed 32-bit value, so adding the variation of 5 in 32 bits would
    // overflow. Added in a wider type, the sum is simply above the limit and is cut down to
    // MaxQuads.
    huge.maxParticles = 2147483647;
    huge.maxParticlesVariation = 5;
    load(scene({huge}, {}, {}, {}).build());
    const boost::intrusive_ptr<IParticleSystemSceneNode> node(
        m_database.constructQNPSEmitter(m_database.getQNPSEmitter("huge"), m_driver.get(), SRecordArray(), 0), false);
    ASSERT_TRUE(node);
    EXPECT_EQ(CQuarnNewParticleSystemSceneNode::sharedBillboard().getMaxParticles(), SSharedBillboard::MaxQuads);
}

// Every field of the older emitter lands in its parameter.
TEST_F(ColladaParticleTest, BasicEmitterFieldsMapToTheirParameters) {
    // The float values checked below all differ, so a field read from a neighbour's offset shows
    // up as a wrong number instead of passing by chance.
    SEmitterRecipe e;
    e.id = "basic";
    e.emitterType = 0;
    e.dimensions = {1.5f, 2.5f, 3.5f};
    e.maxParticles = 77;
    e.birthRate = 12;
    e.life = 3;
    e.lifeVariation = 0.25f;
    e.targetSize = 4;
    e.sizeVariation = 0.5f;
    e.sizeGrowthTime = 0.75f;
    e.sizeFadeTime = 0.125f;
    e.speed = 6;
    e.speedVariation = 0.375f;
    e.directionMode = 1;
    // In direction mode 1 the first three numbers are the direction and the fourth is its
    // variation. The spin axis further down is packed the same way, with 0.9 as its variation.
    e.direction = {{0, 1, 0, 0.625f}};
    e.animOffset = 0.1f;
    e.animOffsetVariation = 0.2f;
    e.animKeyMappingType = 1;
    e.animLength = 0.3f;
    e.animLengthVariation = 0.4f;
    e.animScaleMultiplier = 2;
    e.animScaleMultiplierVariation = 0.6f;
    e.spinTime = 7;
    e.spinVariation = 0.7f;
    e.spinPhase = 8;
    e.spinPhaseVariation = 0.8f;
    e.spinAxisType = 1;
    e.spinAxis = {{1, 0, 0, 0.9f}};
    load(scene({}, {e}, {}, {}).build());
    const boost::intrusive_ptr<IParticleSystemSceneNode> node(
        m_database.constructEmitter(m_database.getEmitter("basic"), m_driver.get(), SRecordArray(), 0), false);
    ASSERT_TRUE(node && node->hasParticleSystem());
    EXPECT_STREQ(node->getUID(), "basic");
    EXPECT_EQ(node->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'p'));

    // The offset is that of the field in the emitter record and is used only in the failure trace.
    // The lookup goes by the parameter's name.
    struct SFloat {
        u32 offset;
        const char* name;
        f32 value;
    };
    // The three dimensions share offset 12 because they come from one list in the record: 1.5, 2.5
    // and 3.5 become RadiusLength, Width and Height in that order.
    const SFloat floats[] = {
        {12, "RadiusLength", 1.5f}, {12, "Width", 2.5f}, {12, "Height", 3.5f}, {32, "BirthRate", 12},
        {40, "Life", 3}, {44, "LifeVariation", 0.25f}, {48, "TargetSize", 4}, {52, "SizeVariation", 0.5f},
        {56, "SizeGrowthTime", 0.75f}, {60, "SizeFadeTime", 0.125f}, {64, "Speed", 6},
        {68, "SpeedVariation", 0.375f}, {76, "DirectionVariation", 0.625f}, {92, "AnimOffset", 0.1f},
        {96, "AnimOffsetVariation", 0.2f}, {104, "AnimLength", 0.3f}, {108, "AnimLengthVariation", 0.4f},
        {112, "AnimScaleMultiplier", 2}, {116, "AnimScaleMultiplierVariation", 0.6f}, {120, "SpinTime", 7},
        {124, "SpinVariation", 0.7f}, {128, "SpinPhase", 8}, {132, "SpinPhaseVariation", 0.8f},
        {140, "SpinAxisVariation", 0.9f},
    };
    for (const SFloat& f : floats) {
        SCOPED_TRACE(std::string(f.name) + " from offset " + std::to_string(f.offset));
        const f32* value = static_cast<const f32*>(node->getParticleSystemParameter(f.name));
        ASSERT_TRUE(value);
        // Compared exactly: the values are carried over without scaling or unit conversion, so no
        // rounding is allowed for.
        EXPECT_EQ(*value, f.value);
    }
    struct SInt {
        u32 offset;
        const char* name;
        s32 value;
    };
    // Kept apart from the floats because the parameters are untyped pointers; reading an integer
    // through a float pointer would give a meaningless number.
    const SInt ints[] = {{8, "EmitterType", 0}, {24, "MaxParticles", 77}, {100, "AnimKeyMappingType", 1},
                         {136, "SpinAxisType", 1}};
    for (const SInt& i : ints) {
        SCOPED_TRACE(i.name);
        EXPECT_EQ(*static_cast<const s32*>(node->getParticleSystemParameter(i.name)), i.value);
    }
    expectVector(*static_cast<const V*>(node->getParticleSystemParameter("Direction")), V(0, 1, 0));
    expectVector(*static_cast<const V*>(node->getParticleSystemParameter("SpinAxis")), V(1, 0, 0));
}

TEST_F(ColladaParticleTest, DirectionModesAndAZeroAnimScaleMultiplier) {
    // A variation of -1 marks a case whose spread is not checked.
    struct SCase {
        s32 mode;
        V direction;
        f32 variation;
    };
    // Mode 7 writes neither: the model's own direction and spread.
    const SCase cases[] = {{7, V(), -1}, {0, V(0, 0, 0), -1}, {1, V(0, 0, 5), 0.5f}, {2, V(), 0.25f}};
    V modelDirection;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.mode);
        SEmitterRecipe e;
        e.id = "dir";
        e.directionMode = c.mode;
        e.direction = {{0, 0, 5, 0.5f}};
        // In mode 2 the spread is the second number, 0.25, and not the fourth. The other numbers
        // are distinct, so a read from the wrong place is noticed.
        if (c.mode == 2)
            e.direction = {{1, 0.25f, 3, 4}};
        // A multiplier of 0 in the record is replaced: each case expects the parameter to be 1.
        e.animScaleMultiplier = 0;
        load(scene({}, {e}, {}, {}).build());
        const boost::intrusive_ptr<IParticleSystemSceneNode> node(
            m_database.constructEmitter(m_database.getEmitter("dir"), m_driver.get(), SRecordArray(), 0), false);
        ASSERT_TRUE(node && node->hasParticleSystem());
        V* direction = static_cast<V*>(node->getParticleSystemParameter("Direction"));
        f32* variation = static_cast<f32*>(node->getParticleSystemParameter("DirectionVariation"));
        if (c.mode == 7)
            modelDirection = *direction;
        else if (c.mode == 2)
            expectVector(*direction, modelDirection);
        else
            expectVector(*direction, c.direction);
        if (c.variation >= 0) {
            EXPECT_EQ(*variation, c.variation);
        }
        EXPECT_EQ(*static_cast<f32*>(node->getParticleSystemParameter("AnimScaleMultiplier")), 1.0f);
        m_database = CColladaDatabase();
    }
}

TEST_F(ColladaParticleTest, MeshParticlesGetAnIndexBufferOfTheirOwn) {
    SEmitterRecipe e;
    e.id = "quads";
    // Shape 2 builds the crossed quads, so the node has a mesh of 24 vertices and cannot use the
    // shared billboard indices, which count four vertices to a particle.
    e.shape = 2;
    e.maxParticles = 100;
    load(scene({}, {e}, {}, {}).build());
    const boost::intrusive_ptr<IParticleSystemSceneNode> node(
        m_database.constructEmitter(m_database.getEmitter("quads"), m_driver.get(), SRecordArray(), 0), false);
    CParticleSystemSceneNode* basic = static_cast<CParticleSystemSceneNode*>(node.get());
    ASSERT_TRUE(basic->hasParticleSystem());
    EXPECT_FALSE(basic->isBillboard());
    ASSERT_TRUE(basic->getParticleMesh());
    EXPECT_EQ(basic->getParticleMesh()->getVertexStreams()->getVertexCount(), 24u);
    const boost::intrusive_ptr<video::IBuffer>& indices = basic->getMeshIndexBuffer();
    ASSERT_TRUE(indices);
    // One hundred copies of the mesh's 36 indices make 3600, at 2 bytes each 7200 bytes.
    ASSERT_EQ(indices->getSize(), 3600u * 2);
    const u16* data = static_cast<const u16*>(indices->getData());
    // The last copy: the crossed quads' last triangle (20, 22, 23) moved by 99 x 24.
    EXPECT_EQ(data[3599], 23 + 2376);
    // The last copy starts at entry 3600 - 36 = 3564. Its first index is the mesh's 0 moved by the
    // 99 * 24 = 2376 vertices of the copies before it.
    EXPECT_EQ(data[3600 - 36], 0 + 2376);
    EXPECT_EQ(basic->getVertexAttributeMask(), CParticleSystemSceneNode::MeshAttributes);
}

// What each particle kind and shape builds; unknown ones give an inert node.
TEST_F(ColladaParticleTest, TheFactoryBuildsBySystemKindAndShape) {
    // A vertex count of 0 means the count is not checked, either because no system is built or,
    // for shape 7, because the test only asks that a mesh exists.
    struct SBasicCase {
        s32 kind, shape;
        bool system, billboard;
        u32 meshVertices;
    };
    const SBasicCase basics[] = {
        {0, 1, true, false, 24}, {0, 2, true, false, 24}, {0, 3, true, true, 4}, {0, 4, true, true, 4},
        {0, 7, true, false, 0},  {0, 5, false, false, 0}, {0, 6, false, false, 0}, {0, 99, false, false, 0},
        {1, 3, false, false, 0}, {2, 0, false, false, 0}, // no node gives the geometry
    };
    for (const SBasicCase& c : basics) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " shape " + std::to_string(c.shape));
        SEmitterRecipe e;
        e.id = "e";
        e.particleKind = c.kind;
        e.shape = c.shape;
        // The url names no node in the scene. It is given in all the cases, and the rows with
        // kinds 1 and 2 expect it to leave them without a system.
        e.shapeNodeUrl = "#nowhere";
        load(scene({}, {e}, {}, {}).build());
        const boost::intrusive_ptr<IParticleSystemSceneNode> node(
            m_database.constructEmitter(m_database.getEmitter("e"), m_driver.get(), SRecordArray(), 0), false);
        ASSERT_TRUE(node);
        // The cast holds for inert nodes too: an emitter that cannot be built still gives a node
        // of the same class, only without a system.
        const CParticleSystemSceneNode* basic = static_cast<const CParticleSystemSceneNode*>(node.get());
        EXPECT_EQ(basic->hasParticleSystem(), c.system);
        if (!c.system) {
            // Inert: nothing to count, register, draw or look up.
            EXPECT_EQ(node->getParticleCount(), 0u);
            EXPECT_FALSE(node->getParticleSystemParameter("MaxParticles"));
            // The scene calls these on whatever node it gets, so an inert node has to come through
            // both, even with a null root, without a system to work on.
            node->init();
            node->attach(0);
            continue;
        }
        EXPECT_EQ(basic->isBillboard(), c.billboard);
        ASSERT_TRUE(basic->getParticleMesh());
        if (c.meshVertices) {
            EXPECT_EQ(basic->getParticleMesh()->getVertexStreams()->getVertexCount(), c.meshVertices);
        }
        m_database = CColladaDatabase();
    }
    // Render kind 0 gives billboards, 1 a system that is not a billboard, and 2 a node without a
    // system.
    for (u8 kind : {u8(0), u8(1), u8(2)}) {
        SCOPED_TRACE("render kind " + std::to_string(kind));
        SQNPSEmitterRecipe q;
        q.id = "q";
        q.renderKind = kind;
        load(scene({q}, {}, {}, {}).build());
        const boost::intrusive_ptr<IParticleSystemSceneNode> node(
            m_database.constructQNPSEmitter(m_database.getQNPSEmitter("q"), m_driver.get(), SRecordArray(), 0), false);
        ASSERT_TRUE(node);
        const CQuarnNewParticleSystemSceneNode* qnps = static_cast<const CQuarnNewParticleSystemSceneNode*>(node.get());
        EXPECT_EQ(qnps->hasParticleSystem(), kind != 2);
        EXPECT_EQ(qnps->isBillboard(), kind == 0);
        m_database = CColladaDatabase();
    }
}

TEST_F(ColladaParticleTest, QNPSOrientationSetsTheLockedAxes) {
    struct SCase {
        u8 mode, option, use0, use1;
        bool lock0, lock1, align, local;
    };
    // Mode 0 locks axis 1 and aligns it to the motion, mode 1 locks axis 1 alone, and in mode 2
    // the two use flags choose the axes while the option switches them to local space.
    const SCase cases[] = {
        {0, 0, 0, 0, false, true, true, false},
        {1, 0, 0, 0, false, true, false, false},
        {2, 1, 1, 0, true, false, false, true},
        {2, 0, 0, 1, false, true, false, false},
        {2, 1, 0, 0, false, false, false, true}, // neither axis: only the local-space switch
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        SQNPSEmitterRecipe q;
        q.id = "q";
        q.orientationEnabled = 1;
        q.orientationMode = c.mode;
        q.orientationOption = c.option;
        q.useAxis0 = c.use0;
        q.useAxis1 = c.use1;
        q.axis0 = {{0, 0, 3}};
        load(scene({q}, {}, {}, {}).build());
        const boost::intrusive_ptr<IParticleSystemSceneNode> node(
            m_database.constructQNPSEmitter(m_database.getQNPSEmitter("q"), m_driver.get(), SRecordArray(), 0), false);
        const ps::PRenderDataModelBase<ps::QNPSParticle>* model =
            static_cast<CQuarnNewParticleSystemSceneNode*>(node.get())->getRenderModel();
        // The model pointer is null when the node has no render model, so it is checked before the
        // flags are read.
        ASSERT_TRUE(model);
        EXPECT_EQ(model->isAxisLocked(0), c.lock0);
        EXPECT_EQ(model->isAxisLocked(1), c.lock1);
        EXPECT_EQ(model->alignsToMotion(), c.align);
        EXPECT_EQ(model->axesInLocalSpace(), c.local);
        if (c.lock0) {
            // The record's (0, 0, 3) comes back as (0, 0, 0.5): the axis is normalised and halved
            // when it is locked. Multiplied by a particle's size it then reaches from the centre
            // to the edge of the quad.
            expectVector(model->getLockAxis(0), V(0, 0, 0.5f));
        }
        m_database = CColladaDatabase();
    }
}

// After a load the root attaches every node it lists: the basic node once,
// the QNPS node twice, so a QNPS emitter holds each of its forces twice.
TEST_F(ColladaParticleTest, TheRootsAttachBindsTheListedForceNodes) {
    SQNPSEmitterRecipe q;
    q.id = "q";
    SEmitterRecipe b;
    b.id = "b";
    SForceRecipe gravity, wind, deflector, odd;
    gravity.id = "g";
    gravity.kind = 0;
    gravity.parameters = {2.0f, 0.5f};
    gravity.type = 1;
    wind.id = "w";
    wind.kind = 1;
    wind.parameters = {1, 2, 3, 4, 5};
    deflector.id = "d";
    deflector.kind = 2;
    deflector.parameters = {1, 2, 3, 4, 5, 6, 7};
    odd.id = "odd";
    // No force node is built for kind 9 in the force library. It is unrelated to the instance kind
    // 9 used below, which selects the basic emitter.
    odd.kind = 9;
    SParticleInstance qi, bi;
    qi.url = "#q";
    qi.materials = {0};
    // The second uid belongs to no node in the scene. It has to be passed over without a force and
    // without spoiling the first.
    qi.forceUids = {"#pull", "#missing"};
    bi.kind = 9;
    bi.url = "#b";
    bi.materials = {0};
    bi.forceUids = {"#pull"};
    SParticleInstance gi, wi, di, oi;
    // Instance kind 12 places a force from the force library under its node, so "pull" is given
    // four of them.
    gi.kind = wi.kind = di.kind = oi.kind = 12;
    gi.url = "#g";
    wi.url = "#w";
    di.url = "#d";
    oi.url = "#odd";
    load(scene({q}, {b}, {gravity, wind, deflector, odd}, {{"fx", {qi, bi}}, {"pull", {gi, wi, di, oi}}}).build());
    CRootSceneNode* root = buildScene();
    ASSERT_TRUE(root);

    scene::ISceneNode* pull = root->getSceneNodeFromUID("pull");
    ASSERT_TRUE(pull);
    ASSERT_EQ(pull->getChildren().size(), 3u) << "the unknown force kind builds no node";
    for (scene::ISceneNode* child : pull->getChildren())
        EXPECT_EQ(child->getType(), 0x66656164u);
    // The children keep the order of the instances, so the first is the gravity force and the cast
    // to its class is valid.
    const CGravityForceSceneNode* g = static_cast<const CGravityForceSceneNode*>(*pull->getChildren().begin());
    EXPECT_EQ(g->getParams().Strength, 2.0f);
    EXPECT_EQ(g->getParams().Decay, 0.5f);
    EXPECT_EQ(g->getParams().Type, 1);
    // The parameters point at the node's own absolute transformation instead of holding a copy, so
    // the force follows its node as it moves. It also means the node has to outlive any use of
    // those parameters.
    EXPECT_EQ(g->getParams().Transform, &g->getAbsoluteTransformation());

    CQuarnNewParticleSystemSceneNode* qnode = particleNode<CQuarnNewParticleSystemSceneNode>(root, "fx");
    CParticleSystemSceneNode* bnode = particleNode<CParticleSystemSceneNode>(root, "fx");
    ASSERT_TRUE(qnode && bnode);
    // The list has two entries for the QNPS node and one for the basic node.
    EXPECT_EQ(root->getParticleSystems().size(), 3u);
    // The id in the file is "q", so finding it as "Q" shows that the lookup ignores case.
    EXPECT_EQ(root->getParticleSystem("Q"), qnode);
    // Works for both node classes by taking the particle type from the node itself. The force
    // model is a sibling base of the system interface, which only a dynamic_cast can reach.
    const auto forces = [](auto* node) {
        typedef typename std::remove_pointer<decltype(node)>::type::Particle P;
        return dynamic_cast<ps::PForcesModel<P>*>(node->getParticleSystem())->getForceCount();
    };
    // "pull" holds three force nodes. Attached twice, the QNPS emitter has 2 * 3 = 6 bindings,
    // while the basic emitter attached once has 3. A change to how often a node is listed shows up
    // here first.
    EXPECT_EQ(forces(qnode), 6u);
    EXPECT_EQ(forces(bnode), 3u);
    EXPECT_EQ(qnode->getMaterialCount(), 1u);
}

TEST_F(ColladaParticleTest, ForceAttributesRoundTripWithoutTheGravityType) {
    SForceRecipe gravity;
    gravity.id = "g";
    gravity.parameters = {3.0f, 0.25f};
    gravity.type = 1;
    // Starts as a copy and then differs in all three values, so anything that ends up equal to the
    // first force must have come through the attributes.
    SForceRecipe other = gravity;
    other.id = "h";
    other.type = 0;
    other.parameters = {0, 0};
    load(scene({}, {}, {gravity, other}, {}).build());
    const boost::intrusive_ptr<CForceSceneNode> a(m_database.constructForce(m_database.getForce("g")), false);
    const boost::intrusive_ptr<CForceSceneNode> b(m_database.constructForce(m_database.getForce("h")), false);
    ASSERT_TRUE(a && b);
    // The attributes object is returned with a reference the caller owns, so it is dropped by hand
    // once both nodes are done with it.
    io::IAttributes* attributes = io::createAttributes();
    a->serializeAttributes(attributes);
    b->deserializeAttributes(attributes);
    attributes->drop();
    const ps::SGravityForceParams& p = static_cast<CGravityForceSceneNode*>(b.get())->getParams();
    EXPECT_EQ(p.Strength, 3.0f);
    EXPECT_EQ(p.Decay, 0.25f);
    // The first force has type 1, yet the second keeps its own 0: the type is not among the values
    // that are written and read back.
    EXPECT_EQ(p.Type, 0);
}

// One frame through the recording driver: one draw of four vertices and
// six indices per particle; a node without particles registers nothing.
TEST_F(ColladaParticleTest, AFrameDrawsEveryParticleInOneDraw) {
    SQNPSEmitterRecipe q;
    q.id = "q";
    // With a birth rate of 0 the node is complete but stays empty until the test raises the rate,
    // which allows the same node to be drawn with and without particles.
    q.birthRate = 0;
    q.maxParticles = 20;
    SParticleInstance qi;
    qi.url = "#q";
    qi.materials = {0};
    load(scene({q}, {}, {}, {{"fx", {qi}}}).build());
    CRootSceneNode* root = buildScene();
    ASSERT_TRUE(root);
    CQuarnNewParticleSystemSceneNode* node = particleNode<CQuarnNewParticleSystemSceneNode>(root, "fx");
    ASSERT_TRUE(node);
    m_scenes->setActiveCamera(
        adopt(m_scenes->getRootSceneNode(), new scene::CCameraSceneNode(-1, V(0, 0, -10), V(0, 0, 0), false)));
    // With culling off, the draw counts do not depend on where the camera looks or on the bounds
    // of the particles.
    m_scenes->setCullingEnabled(false);

    // The scene's mesh draws too (with the same shared material): the
    // particles add one draw to it.
    node->setVisible(false);
    m_scenes->update(100);
    // Cleared after the update and right before drawAll(), so that only the draws of this one
    // frame are counted.
    m_driver->clearRecords();
    m_scenes->drawAll();
    // The count with the node hidden is the baseline. The same number with the node visible but
    // empty shows that an empty system adds no draw at all.
    const std::size_t meshDraws = m_driver->getDraws().size();
    node->setVisible(true);
    m_scenes->update(150);
    EXPECT_EQ(node->getParticleCount(), 0u);
    m_driver->clearRecords();
    m_scenes->drawAll();
    EXPECT_EQ(m_driver->getDraws().size(), meshDraws) << "no particles, nothing registered or drawn";

    *static_cast<f32*>(node->getParticleSystemParameter("BirthRate")) = 50;
    // The rate of 50 was written straight into the live parameter, so this update is the first
    // that gives birth. At least two particles are needed to tell one draw for the system from one
    // draw for each particle.
    m_scenes->update(300);
    const u32 n = node->getParticleCount();
    ASSERT_GT(n, 1u);
    m_driver->clearRecords();
    m_scenes->drawAll();
    const std::vector<video::CRecordingDriver::SDraw>& draws = m_driver->getDraws();
    ASSERT_EQ(draws.size(), meshDraws + 1);
    // The particles' draw is taken to be the last of the frame, after those of the mesh.
    const video::CRecordingDriver::SDraw& draw = draws.back();
    // Seven particles, for example, would give 28 vertices and 42 indices in this single draw.
    EXPECT_EQ(draw.streamVertexCount, 4 * n);
    EXPECT_EQ(draw.indexCount, 6 * n);
    EXPECT_EQ(draw.primitiveType, video::EPT_TRIANGLES);
}

// A QNPS emitter whose size scale follows a curve over life takes the
// animation named after its uid in place of the constant.
TEST_F(ColladaParticleTest, AScaleCurveNamedAfterTheEmitterReplacesTheConstantScale) {
    SQNPSEmitterRecipe q;
    q.id = "q";
    // The flag says the size scale follows a curve. The constant 7 is still written, so a node
    // that ignored the curve would show it.
    q.sizeScaleOverLife = 1;
    q.sizeScale = 7;
    q.speedScale = 3;
    SParticleInstance qi;
    qi.url = "#q";
    qi.materials = {0};
    ColladaDbWriter db = scene({q}, {}, {}, {{"fx", {qi}}});
    kvwriters::SAnimationRecipe curve;
    // The name is built from the emitter's uid "q" and a fixed ending; this is how the curve is
    // found for the size scale.
    curve.id = "q_particle_size_scale";
    curve.channels = {{"q", 53, "", 0}};
    // Two keys, 0 at time 0 and 2 at time 1000, so a linear reading at 500 gives 1.
    curve.times = {{0, 1000}};
    curve.values = {{0, 2}};
    kvwriters::writeAnimations(db, {curve}, 2000);
    // The animation library had to be added before this build, which is why scene() hands back the
    // writer and not finished bytes.
    load(db.build());
    CRootSceneNode* root = buildScene();
    ASSERT_TRUE(root);
    CQuarnNewParticleSystemSceneNode* node = particleNode<CQuarnNewParticleSystemSceneNode>(root, "fx");
    ASSERT_TRUE(node);
    // Only the size scale was marked as a curve, so only its flag is set; speed keeps its constant
    // of 3.
    EXPECT_TRUE(node->getScaleFlag(IParticleSystemSceneNode::ESF_SIZE));
    EXPECT_FALSE(node->getScaleFlag(IParticleSystemSceneNode::ESF_SPEED));

    const ps::SOverLifeSlot* size = static_cast<const ps::SOverLifeSlot*>(node->getParticleSystemParameter("SizeScale"));
    ASSERT_TRUE(size && size->getCurve());
    // The parameter holds a pointer to the key data, hence the extra level of indirection. A curve
    // is only readable together with that data.
    const void* keyData = *static_cast<const void* const*>(node->getParticleSystemParameter("AnimationDatabase"));
    // The length is that of the curve's own keys, 1000, and not the 2000 passed when the library
    // was written.
    EXPECT_EQ(node->getAnimations().getLength(size->getCurve(), keyData, 0), 1000);
    f32 value = 0;
    s32 hint = 0;
    node->getAnimations().getValue(size->getCurve(), keyData, 500, &value, hint, true);
    EXPECT_NEAR(value, 1.0f, 1e-4f);
    // A scale without a curve keeps the record's constant.
    EXPECT_EQ(static_cast<const ps::SOverLifeSlot*>(node->getParticleSystemParameter("SpeedScale"))->getConstant(), 3.0f);
    // No colour or texture animation for the material: the tracks stay null.
    EXPECT_FALSE(*static_cast<const void* const*>(node->getParticleSystemParameter("DiffuseColorTrack")));
    EXPECT_FALSE(node->hasTextureTransformTrack());
}

} // namespace
