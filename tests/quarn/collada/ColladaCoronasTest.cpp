// Coronas nodes: size and attributes, registration and the blocked test,
// the quad laid out in front of the camera and turned by distance, the draw
// with the depth test set to "always", and the nodes a database builds from
// instances of kind 11 with the last of their materials.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CCoronasSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/IShaderManager.h"
#include "NodeTestSupport.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/CRecordingDriver.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using namespace colladatest;
using kvwriters::ColladaDbWriter;
using kvwriters::SCoronasEntry;
using kvwriters::SCoronasInstance;
using kvwriters::SStaticSceneFixture;

namespace {

typedef core::vector3df V;
const f32 Pi = 3.1415927f;

// The static scene with two materials on effect "fx" in place of "mat",
// the coronas below, and node n0 given a child "lamp" at (0, 5, 0) with
// three coronas instances: "glow" with materials A then B, one naming no
// coronas, "spin" with B then A.
std::vector<unsigned char> coronasDatabase() {
    // The fixture writes the common scene first and reports in `at` where its records lie. The
    // writer stays open, so the records added below extend that scene before build() turns it all
    // into bytes.
    SStaticSceneFixture fixture;
    SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    // Two records of 36 bytes each: the id is written at the start of a record and the effect
    // reference 12 bytes in, so matB's texts go to offsets 36 and 48.
    const uint32_t materials = db.library(ColladaDbWriter::MATERIALS, 2, 36);
    for (uint32_t m = 0; m < 2; ++m) {
        db.text(materials + 36 * m, m ? "matB" : "matA");
        db.text(materials + 36 * m + 12, "#fx");
    }
    // After id and name come width, height, rotation factor and angle offset. The order of entries
    // matters: the last test fetches "flat" by its index, 4. "spin" and "back" differ only in name
    // and the sign of the factor, which lets their quads be compared corner by corner.
    kvwriters::writeCoronas(db, {{"glow", "Glow", 0.5f, 0.25f, 0, 0},
                                 {"spin", "Spin", 0.5f, 0.25f, 1, 0},
                                 {"back", "Back", 0.5f, 0.25f, -1, 0},
                                 {"offset", "", 0.5f, 0.25f, 0, 0.3f},
                                 {"flat", "Flat", 0, 3, 0, 0}});
    // The position is relative to n0. As n0 stands at (1, 2, 3), anything placed on the lamp ends
    // up at (1, 7, 3), which the last test checks.
    const uint32_t lamp = db.array(1, 80);
    const float position[3] = {0, 5, 0};
    // "glow" and "spin" list the same two materials in opposite orders. A builder that took the
    // first one, or always the one with the higher number, would fail for one of them.
    kvwriters::writeCoronasNode(db, lamp, "lamp", position,
                                {{"#glow", {{"#matA", 0}, {"#matB", 1}}}, {"#none", {}},
                                 {"#spin", {{"#matB", 1}, {"#matA", 0}}}});
    db.counted(at.node + 56, 1, lamp);
    return db.build();
}

// Keeps the depth function (the null driver has none) and what it was at
// each draw.
class CDepthRecordingDriver : public video::CRecordingDriver {
public:
    using CRecordingDriver::CRecordingDriver;
    // Gives back whatever was set last, so code that saves the function, changes it and puts it
    // back can be followed through this driver.
    video::E_COMPARE_FUNC getDepthFunc() const override { return m_depth; }
    void setDepthFunc(video::E_COMPARE_FUNC func) override {
        m_depth = func;
        depthChanges.push_back(func);
    }
    u32 drawImpl(const video::CVertexStreams& streams, const video::CPrimitiveStream& primitives,
                 video::CDriverBinding** bindingSlot) override {
        // Noted before the base class handles the draw, so each entry is the function in force
        // when the draw was issued.
        depthAtDraws.push_back(m_depth);
        return CRecordingDriver::drawImpl(streams, primitives, bindingSlot);
    }

    // Both lists are emptied by the fixture's frame(), but m_depth is not: a function left
    // unrestored would carry over into the next frame.
    std::vector<video::E_COMPARE_FUNC> depthChanges, depthAtDraws;

private:
    // The starting value is what the tests expect to see restored after a corona's draw.
    video::E_COMPARE_FUNC m_depth = video::ECF_LEQUAL;
};

// What one registration call was given, without its material and position. The node pointer is not
// counted, so an entry is good only while the scene still holds the node.
struct SRegistration {
    scene::ISceneNode* node;
    void* renderData;
    scene::E_SCENE_NODE_RENDER_PASS pass;
    s32 layer;
};

// A scene manager that notes how coronas register themselves and otherwise behaves as its base
// does.
class CRegistrations : public scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;
    bool registerNodeForRendering(scene::ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3df* position, s32 layer) override {
        // Only coronas are listed, so the camera or other nodes can't disturb the counts in the
        // tests. The entry is made before the base class answers, so it shows that the node asked,
        // not that it was accepted.
        if (node->getType() == asSceneNodeType(ECSNT_CORONAS))
            list.push_back(SRegistration{node, renderData, pass, layer});
        // Every call is passed on, listed or not. Without this drawAll() would have nothing
        // registered to draw, and the tests that count draws would fail.
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    }
    std::vector<SRegistration> list;
};

// One renderer for every effect: a shader without parameters.
class CCoronasTestFactory : public CColladaFactory {
public:
    // The effect record is ignored and the renderer is made on the first call only. Later calls
    // share it, which suits matA and matB since both refer to the effect "fx".
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&,
                                                                          video::IVideoDriver* driver,
                                                                          const db::SEffectRecord&,
                                                                          const char* effectId, const char*,
                                                                          CRootSceneNode*) override {
        if (!m_renderer) {
            video::IShaderManager* shaders = driver->getShaderManager();
            // The shader needs an id from the manager it is then inserted into, so the id is asked
            // for first.
            const boost::intrusive_ptr<video::IShader> shader(
                new kvtest::CFixedShader(shaders->getNextId(), "coronas-test", {}));
            shaders->insert("coronas-test", shader);
            video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
            // The helper yields an id, not a pointer; the manager turns it into the renderer. It
            // has one technique, "Main", with a single pass in the default render state.
            const u16 id = kvtest::makeRendererThroughProtocol(
                manager, effectId, {}, {{"Main", {{shader, video::detail::renderpass::SRenderState(), {}}}}});
            m_renderer = manager.get(id);
        }
        return m_renderer;
    }

private:
    boost::intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

// Holds a driver that records, a scene that notes registrations and the open test database. A test
// usually calls look(), then corona(), then frame(), and reads the records and the node's vertices
// afterwards.
class ColladaCoronasTest : public kvtest::TempDataDirTest {
protected:
    // The driver's parameters use m_fs, so m_fs must stay declared before m_driver. The `false`
    // makes the pointer take over the reference that `new` created instead of adding a second one.
    ColladaCoronasTest()
        : m_fs(new io::CFileSystem()), m_driver(new CDepthRecordingDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_manager = new CResFileManager(m_fs.get());
        m_scenes = boost::intrusive_ptr<CRegistrations>(new CRegistrations(m_driver.get(), m_fs), false);
        // The file has to be on disk before the database below is opened by name.
        EXPECT_TRUE(kvtest::writeFile("app/native/data/coronas.bdae", coronasDatabase()));
        m_database = CColladaDatabase("coronas.bdae", &m_factory);
        EXPECT_TRUE(m_database.isValid());
    }
    ~ColladaCoronasTest() override {
        // Members are destroyed only after this body has run. The database and the scene are
        // therefore let go by hand here, so that both are gone before the resource manager is
        // dropped.
        m_database = CColladaDatabase();
        m_scenes.reset();
        m_manager->drop();
    }
    // The active camera at position looking at target, up +Y.
    void look(const V& position, const V& target = V(0, 0, 0)) {
        // The camera is created and made active on the first call only; later calls just move it.
        // After a test has set the active camera to null, look() does not bring it back.
        if (!m_camera) {
            m_camera = adopt(m_scenes->getRootSceneNode(), new scene::CCameraSceneNode(-1, position, target, false));
            m_scenes->setActiveCamera(m_camera);
        }
        m_camera->setPosition(position);
        m_camera->setTarget(target);
    }
    // A corona of the file in the scene at position.
    CCoronasSceneNode* corona(const char* id, const V& position = V(0, 0, 0)) {
        // The root argument is 0, so the node gets no material. The id must be one that
        // coronasDatabase() writes, because the result is used without a check.
        CCoronasSceneNode* node =
            adopt(m_scenes->getRootSceneNode(), m_database.constructCoronas(id, m_driver.get(), 0));
        node->setPosition(position);
        return node;
    }
    // The records are cleared after the update and before drawAll(), so they hold what drawing did
    // in this one frame.
    void frame() {
        m_scenes->update(0);
        m_driver->clearRecords();
        m_driver->depthChanges.clear();
        m_driver->depthAtDraws.clear();
        m_scenes->list.clear();
        m_scenes->drawAll();
    }
    // The quad's half sides and centre from its four corners.
    static V halfWidth(const CCoronasSceneNode& node) {
        // Vertices 0 and 1 lie on one side, 2 and 3 on the other, so the height cancels out. For x
        // values -1, -1, 1, 1 the sum is -4 and the result (-1, 0, 0): half the width, pointing
        // from the centre to the side of vertices 0 and 1.
        const CCoronasSceneNode::SVertex* v = node.getVertices();
        return (v[0].position + v[1].position - v[2].position - v[3].position) / 4;
    }
    static V centre(const CCoronasSceneNode& node) {
        const CCoronasSceneNode::SVertex* v = node.getVertices();
        return (v[0].position + v[1].position + v[2].position + v[3].position) / 4;
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<CDepthRecordingDriver> m_driver;
    // A plain pointer to a counted object: the destructor gives up the reference taken at its
    // creation.
    CResFileManager* m_manager;
    boost::intrusive_ptr<CRegistrations> m_scenes;
    CCoronasTestFactory m_factory;
    CColladaDatabase m_database;
    scene::CCameraSceneNode* m_camera = 0;
};

TEST_F(ColladaCoronasTest, ANewNodeTakesTheRecordAndAZeroSideBecomesOne) {
    CCoronasSceneNode* glow = corona("glow");
    EXPECT_EQ(glow->getType(), asSceneNodeType(ECSNT_CORONAS));
    EXPECT_EQ(glow->getID(), -1);
    EXPECT_STREQ(glow->getName(), "Glow");
    EXPECT_EQ(glow->getSize(), core::dimension2df(0.5f, 0.25f));
    EXPECT_EQ(glow->getRotationFactor(), 0.0f);
    // The box is two units wide whatever the size; here the corona is only 0.5 x 0.25.
    EXPECT_EQ(glow->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    EXPECT_FALSE(glow->getMaterial(0));
    const core::vector2df uvs[4] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(glow->getVertices()[i].texCoord, uvs[i]) << "vertex " << i;
        EXPECT_EQ(glow->getVertices()[i].color, video::SColor(0xFFFFFFFFu)) << "vertex " << i;
    }
    // The streams read the node's own vertices.
    const video::CVertexStreams& streams = *glow->getVertexStreams();
    EXPECT_EQ(streams.getVertexCount(), 4u);
    const video::SVertexStream* positions = streams.getStream(video::EVA_POSITION);
    ASSERT_TRUE(positions && positions->getBuffer());
    EXPECT_EQ(positions->getBuffer()->getData(), static_cast<const void*>(glow->getVertices()));
    // Four vertices of 36 bytes: position 12, normal 12, colour 4 and texture coordinates 8.
    EXPECT_EQ(positions->getBuffer()->getSize(), 144u);

    EXPECT_EQ(corona("flat")->getSize(), core::dimension2df(1, 3)) << "a zero width from the file";
    const struct {
        core::dimension2df given, stored;
    } cases[] = {{{0, 3}, {1, 3}}, {{2, 0}, {2, 1}}, {{0, 0}, {1, 1}}, {{-2, 0.5f}, {-2, 0.5f}}};
    // Each side is judged by itself, and only an exact zero becomes one: {2, 0} is stored as {2,
    // 1}, while the negative width -2 is kept.
    for (const auto& c : cases) {
        glow->setSize(c.given);
        EXPECT_EQ(glow->getSize(), c.stored) << c.given.Width << " x " << c.given.Height;
    }
    EXPECT_EQ(glow->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1)) << "the box never changes";
}

TEST_F(ColladaCoronasTest, AttributesAreTheSizeAndTheFirstVertexColourOnly) {
    CCoronasSceneNode* glow = corona("glow", V(1, 2, 3));
    io::IAttributes* attributes = io::createAttributes();
    glow->serializeAttributes(attributes);
    ASSERT_EQ(attributes->getAttributeCount(), 3) << "nothing of the node's own";
    EXPECT_FLOAT_EQ(attributes->getFloat("Width"), 0.5f);
    EXPECT_FLOAT_EQ(attributes->getFloat("Height"), 0.25f);
    EXPECT_EQ(attributes->getColor("VColor"), video::SColor(0xFFFFFFFFu));

    // The same collection is emptied and filled anew. The zero width shows that reading attributes
    // applies the same rule as setSize(), and "Name" is there to show that it is ignored.
    attributes->clear();
    attributes->addFloat("Width", 0, false);
    attributes->addFloat("Height", 3, false);
    attributes->addColor("VColor", video::SColor(0xFF00FF00u), false);
    attributes->addString("Name", "renamed", false);
    glow->deserializeAttributes(attributes);
    EXPECT_EQ(glow->getSize(), core::dimension2df(1, 3));
    EXPECT_EQ(glow->getVertices()[0].color, video::SColor(0xFF00FF00u));
    // Low byte of the colour first in the vertex, as the driver reads it.
    const u8* bytes = reinterpret_cast<const u8*>(&glow->getVertices()[0].color);
    // 0xFF00FF00 gives the bytes 00 FF 00 FF from the low end and FF 00 FF 00 from the high end,
    // so the first two already tell the orders apart.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    for (u32 i = 1; i < 4; ++i)
        EXPECT_EQ(glow->getVertices()[i].color, video::SColor(0xFFFFFFFFu)) << "vertex " << i;
    EXPECT_STREQ(glow->getName(), "Glow");
    expectVector(glow->getPosition(), V(1, 2, 3));
    attributes->drop();
}

TEST_F(ColladaCoronasTest, AHiddenCoronaIsNeitherRegisteredNorDrawnNorLaidOut) {
    look(V(0, 0, -10));
    CCoronasSceneNode* glow = corona("glow", V(0, 0, 4));
    std::vector<core::line3df> asked;
    bool hidden = true;
    // The test captures locals by reference, so no frame may be drawn with it once they are out of
    // scope. Changing `hidden` later changes its answer without setting the test again.
    glow->setBlockedTest([&](const core::line3df& segment) {
        asked.push_back(segment);
        return hidden;
    });
    frame();
    // Asked once per frame, with the segment running from the corona to the camera.
    ASSERT_EQ(asked.size(), 1u);
    expectVector(asked[0].start, V(0, 0, 4));
    expectVector(asked[0].end, V(0, 0, -10));
    EXPECT_TRUE(m_scenes->list.empty());
    EXPECT_TRUE(m_driver->getDraws().empty());
    for (u32 i = 0; i < 4; ++i)
        expectVector(glow->getVertices()[i].position, V(0, 0, 0));

    hidden = false;
    frame();
    ASSERT_EQ(m_scenes->list.size(), 1u);
    EXPECT_EQ(m_scenes->list[0].pass, scene::ESNRP_AUTOMATIC);
    // The value serves as a mark that is not null: render() draws when given it and only lays out
    // the quad when given 0, as the next test shows.
    EXPECT_EQ(m_scenes->list[0].renderData, reinterpret_cast<void*>(1));
    // This is the largest s32.
    EXPECT_EQ(m_scenes->list[0].layer, 0x7FFFFFFF) << "the node's own layer";
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    EXPECT_NE(glow->getVertices()[0].position, V(0, 0, 0));
}

TEST_F(ColladaCoronasTest, TheQuadStandsTwoUnitsInFrontOfTheCameraAndIsDrawnOverEverything) {
    look(V(0, 0, -10));
    CCoronasSceneNode* glow = corona("glow");
    frame();
    // Looking along +Z with +Y up the screen's x axis is -X: half sides of
    // 2 x width and 2 x height around (0, 0, -8).
    const V corners[4] = {V(-1, -0.5f, -8), V(-1, 0.5f, -8), V(1, -0.5f, -8), V(1, 0.5f, -8)};
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    const video::CRecordingDriver::SDraw& draw = m_driver->getDraws()[0];
    EXPECT_EQ(draw.primitiveType, video::EPT_TRIANGLE_STRIP);
    EXPECT_FALSE(draw.indexed);
    EXPECT_EQ(draw.indexType, 255u);
    EXPECT_EQ(draw.indexCount, 4u);
    EXPECT_EQ(draw.vertexStart, 0u);
    EXPECT_EQ(draw.vertexEnd, 4u);
    ASSERT_EQ(draw.positions.size(), 4u);
    // The positions come from the driver's record of the draw, the normals from the node itself.
    // The normals point back along -Z, towards the camera.
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectVector(draw.positions[i], corners[i], 1e-4f);
        expectVector(glow->getVertices()[i].normal, V(0, 0, -1));
    }
    // The corners are already in world space, so any other world transform would move the quad a
    // second time.
    EXPECT_TRUE(m_driver->getTransform(video::ETS_WORLD).isIdentity());
    // "Always" for the draw, then the function the driver had.
    EXPECT_EQ(m_driver->depthAtDraws, (std::vector<video::E_COMPARE_FUNC>{video::ECF_ALWAYS}));
    EXPECT_EQ(m_driver->depthChanges, (std::vector<video::E_COMPARE_FUNC>{video::ECF_ALWAYS, video::ECF_LEQUAL}));

    // Far away on the same line of sight: the same quad, the same size on screen.
    glow->setPosition(V(0, 0, 90));
    // The node is now 100 units from the camera instead of 10, yet the quad stays two units in
    // front of it with the same corners.
    frame();
    for (u32 i = 0; i < 4; ++i)
        expectVector(glow->getVertices()[i].position, corners[i], 1e-4f);

    // Nearer than the near plane (1 unit) or behind the camera the node has
    // no place on the screen: nothing is laid out or drawn.
    glow->setSize(core::dimension2df(2, 2));
    // The size was changed just before, so a new layout would give other corners; finding the old
    // ones proves that none took place. The three places are half a unit in front of the camera,
    // exactly at it, and 20 units behind it.
    for (const f32 z : {-9.5f, -10.0f, -30.0f}) {
        SCOPED_TRACE(z);
        glow->setPosition(V(0, 0, z));
        frame();
        EXPECT_TRUE(m_driver->getDraws().empty());
        // Registration doesn't look at the place on the screen; the node is turned away later,
        // when it is rendered.
        EXPECT_TRUE(m_scenes->list.size() == 1u) << "still registered";
        for (u32 i = 0; i < 4; ++i)
            expectVector(glow->getVertices()[i].position, corners[i], 1e-4f);
    }
    // In view again, so the single draw counted below is this node's.
    glow->setPosition(V(0, 0, 0));

    // A node built without a driver is laid out but has nothing to draw from.
    CCoronasSceneNode* bare = adopt(m_scenes->getRootSceneNode(), m_database.constructCoronas("spin", 0, 0));
    frame();
    EXPECT_EQ(m_driver->getDraws().size(), 1u);
    // At distance 10 "spin" is turned by Pi / 5, so only the length is compared: 2 x 0.5 = 1.
    EXPECT_NEAR(halfWidth(*bare).getLength(), 1.0f, 1e-4f);
    bare->remove();

    // Laid out without render data, drawn only with it; nothing without a camera.
    look(V(0, 0, -20));
    frame();
    // Drops the draws of the frame, so that the check below sees only the direct call to render().
    m_driver->clearRecords();
    glow->setSize(core::dimension2df(2, 2));
    glow->render(0);
    EXPECT_TRUE(m_driver->getDraws().empty());
    expectVector(centre(*glow), V(0, 0, -18), 1e-4f);
    // Half the width is 2 x 2 = 4, and the centre lies at -20 + 2 = -18.
    expectVector(halfWidth(*glow), V(-4, 0, 0), 1e-4f);
    // With a size of 3 a fresh layout would give -6. The -4 left from before shows that render()
    // stops before the layout when no camera is active.
    m_scenes->setActiveCamera(0);
    glow->setSize(core::dimension2df(3, 3));
    glow->render(reinterpret_cast<void*>(1));
    EXPECT_TRUE(m_driver->getDraws().empty());
    expectVector(halfWidth(*glow), V(-4, 0, 0), 1e-4f);
}

TEST_F(ColladaCoronasTest, TheQuadTurnsWithTheDistanceToTheCamera) {
    // The angle between the quad's width and the screen's x axis (-X here).
    const auto turn = [](const CCoronasSceneNode& node) {
        // Unturned, h is (-1, 0, 0) and the angle atan2(0, 1) = 0; after half a turn it is (1, 0,
        // 0) and the angle Pi. The absolute value drops the direction, so results lie between 0
        // and Pi.
        const V h = halfWidth(node);
        return std::atan2(std::fabs(h.Y), -h.X);
    };
    // The angles for "spin" grow by Pi / 50 per unit of distance: 25 units give Pi / 2 and 10 give
    // Pi / 5. "back" has the factor -1 and so the same angles with a minus sign.
    const struct {
        const char* id;
        f32 distance, angle;
    } cases[] = {
        {"offset", 10, 0.3f}, {"offset", 100, 0.3f}, // factor 0: the offset alone
        {"spin", 25, Pi / 2}, {"spin", 50, Pi},      {"spin", 10, Pi / 5},
        {"back", 25, Pi / 2}, {"back", 10, Pi / 5}, // negative angles by their magnitude
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.distance));
        look(V(0, 0, -c.distance));
        CCoronasSceneNode* node = corona(c.id);
        frame();
        // getAngle() keeps the sign, so "back" (picked out by its first letter) gives -Pi / 2 at
        // 25 units. The quad checked on the next line shows just the magnitude.
        EXPECT_NEAR(node->getAngle(c.distance), c.id[0] == 'b' ? -c.angle : c.angle, 1e-5f);
        EXPECT_NEAR(turn(*node), c.angle, 1e-4f);
        EXPECT_NEAR(halfWidth(*node).getLength(), 1.0f, 1e-4f);
        node->remove();
    }

    // A negative angle turns exactly as the positive one of its magnitude.
    look(V(0, 0, -15));
    CCoronasSceneNode* spin = corona("spin");
    CCoronasSceneNode* back = corona("back");
    frame();
    // At 15 units the angles are 0.3 Pi and -0.3 Pi. Comparing whole corners also catches a turn
    // in the opposite direction, which turn() can't see.
    for (u32 i = 0; i < 4; ++i)
        expectVector(back->getVertices()[i].position, spin->getVertices()[i].position, 1e-5f);
}

TEST_F(ColladaCoronasTest, TheAngleIsLoggedAtDebugLevelOnly) {
    look(V(0, 0, -50));
    corona("spin");
    {
        // The inner scope ends this logger before the one for debug level is created.
        CCaptureLogger log(ELL_INFORMATION);
        frame();
        EXPECT_TRUE(log.entries().empty());
    }
    CCaptureLogger log(ELL_DEBUG);
    frame();
    // Factor 1 at a distance of 50 gives an angle of Pi, found in the log with six decimals.
    EXPECT_TRUE(log.contains("3.141593", ELL_DEBUG));
    EXPECT_FALSE(log.contains("3.141593", ELL_INFORMATION));
}

TEST_F(ColladaCoronasTest, TheDatabaseBuildsCoronasUnderTheirNodeWithTheLastMaterial) {
    // constructScene() hands over a reference, which the pointer takes without adding another.
    const boost::intrusive_ptr<CRootSceneNode> root(CColladaDatabase::constructScene(m_driver.get(), "coronas.bdae", &m_factory),
                                                    false);
    ASSERT_TRUE(root);
    scene::ISceneNode* lamp = root->getSceneNodeFromUID("lamp");
    ASSERT_TRUE(lamp);
    ASSERT_STREQ(lamp->getParent()->getUID(), "n0");
    // "#none" names no coronas: two nodes, in instance order.
    std::vector<CCoronasSceneNode*> built;
    for (scene::ISceneNode* child : lamp->getChildren()) {
        ASSERT_EQ(child->getType(), asSceneNodeType(ECSNT_CORONAS));
        built.push_back(static_cast<CCoronasSceneNode*>(child));
    }
    // The lamp has three instances. The unresolved one is skipped without stopping the one after
    // it.
    ASSERT_EQ(built.size(), 2u);
    EXPECT_STREQ(built[0]->getName(), "Glow");
    EXPECT_STREQ(built[1]->getName(), "Spin");
    EXPECT_EQ(built[1]->getSize(), core::dimension2df(0.5f, 0.25f));
    EXPECT_EQ(built[1]->getRotationFactor(), 1.0f);
    for (CCoronasSceneNode* node : built) {
        EXPECT_EQ(node->getRoot(), root.get());
        ASSERT_TRUE(node->getMaterial(0));
        // Placed where its node puts it: n0 at (1, 2, 3), the lamp 5 above.
        expectVector(node->getAbsolutePosition(), V(1, 7, 3));
    }
    // "glow" lists A then B and "spin" B then A, so it is the place in the list that decides.
    EXPECT_STREQ(built[0]->getMaterial(0)->getName().c_str(), "matB");
    EXPECT_STREQ(built[1]->getMaterial(0)->getName().c_str(), "matA");
    // The root's materials, shared with the mesh of n0.
    EXPECT_EQ(built[1]->getMaterial(0), root->hasMaterial("matA"));
    // Pointers are compared, not names: the corona must hold the root's own material object and
    // not a copy.
    EXPECT_EQ(built[0]->getMaterial(0), root->hasMaterial("matB"));

    // By record and id without a root: no material; an unknown id builds nothing.
    EXPECT_FALSE(m_database.constructCoronas("nothing", m_driver.get(), 0));
    // A default-constructed record refers to no data and is turned down like an unknown id.
    EXPECT_FALSE(m_database.constructCoronas(db::SCoronasRecord(), m_driver.get(), 0));
    // Index 4 is the fifth entry written, "flat".
    CCoronasSceneNode* alone = m_database.constructCoronas(m_database.getCoronas(4u), m_driver.get(), 0);
    ASSERT_TRUE(alone);
    EXPECT_STREQ(alone->getName(), "Flat");
    EXPECT_FALSE(alone->getMaterial(0));
    EXPECT_FALSE(alone->getRoot());
    // This node was never added to a parent, so the test holds the reference and must drop it.
    alone->drop();
}

} // namespace
