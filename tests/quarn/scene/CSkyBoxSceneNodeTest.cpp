// The sky box node: its six face materials and their textures, the fans it
// draws around the camera, the one face an orthographic camera sees, the
// clone's shared materials, and a driver without the built-in renderer.
#include "quarn/scene/CSkyBoxSceneNode.h"

#include "SceneNodeFixture.h"
#include "TexturedEffects.h"

#include "support/CCaptureLogger.h"

#include "support/CBareDevice.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/image/STextureDesc.h"

#include <string>

namespace quarn {
namespace scene {
namespace {

typedef core::vector3df V;
typedef boost::intrusive_ptr<video::ITexture> TexturePtr;
typedef core::rect<s32> TRect;

// Keeps the rectangles the 2D driver hands over.
class CSkyDriver : public test::CTransformRecordingDriver {
public:
    struct SRectangle {
        TRect destination;
        TRect source;
    };
    explicit CSkyDriver(const video::SDriverCreationParameters& parameters) : CTransformRecordingDriver(parameters) {}
    // Nothing is drawn. The colours and the clip rectangle are dropped, and returning true reports
    // a successful draw to the caller.
    bool draw2DRectangle(const TRect& destination, const TRect& source, const video::SColor*,
                         const TRect*) override {
        rectangles.push_back({destination, source});
        return true;
    }
    // In call order; frame() empties it before it draws, so it holds the rectangles of the last
    // frame.
    std::vector<SRectangle> rectangles;
};

typedef kvtest::CBareDevice CDevice;

// The window size matters to the orthographic test, which expects the face to be stretched over
// 320 x 200.
video::SDriverCreationParameters parametersFor(CDevice& device) {
    video::SDriverCreationParameters parameters;
    parameters.device = &device;
    parameters.windowSize = core::dimension2di(320, 200);
    return parameters;
}

// Builds a scene manager over a recording driver. The effects are prepared here but not installed:
// a test calls install() itself, before it adds the sky box, and the last test leaves it out to
// see the node without a renderer.
class SkyBoxSceneNodeTest : public ::testing::Test {
protected:
    SkyBoxSceneNodeTest()
        : m_driver(parametersFor(m_device)), m_fileSystem(new io::CFileSystem()),
          m_smgr(new CSceneManager(m_driver.get(), m_fileSystem), false) {
        // The device can be completed only now, as the driver itself was made from the device's
        // parameters.
        m_device.driver = m_driver.get();
        m_device.drawer = new video::C2DDriver(m_driver.get());
        // The face textures need both features: 8 x 4 is not square, and 9 x 5 is not a power of
        // two either.
        m_driver->setFeature(video::EVDF_TEXTURE_NSQUARE, true);
        m_driver->setFeature(video::EVDF_TEXTURE_NPOT, true);
        m_effects.types = {video::EMT_UNLIT_TEXTURED_NO_DEPTH};
        // Face f's texture measures (8 + f) x (4 + f): a 2D draw names its face.
        for (u32 face = 0; face < CSkyBoxSceneNode::FaceCount; ++face) {
            video::STextureDesc desc;
            desc.width = 8 + face;
            desc.height = 4 + face;
            m_faces[face] = m_driver->createTexture(("face" + std::to_string(face)).c_str(), desc);
        }
    }
    // Gives back the reference from the new in the constructor. The driver is a member and so
    // still alive while this body runs.
    ~SkyBoxSceneNodeTest() override { m_device.drawer->drop(); }

    // Textures by face; the constructor takes them as top, bottom, left,
    // right, front, back.
    CSkyBoxSceneNode* addSkyBox(const TexturePtr (&faces)[6]) {
        // In terms of faces, 0 is front, 1 left, 2 back, 3 right, 4 top and 5 bottom. With this
        // order a test that passes m_faces can expect face f to hold m_faces[f].
        return m_smgr->addSkyBoxSceneNode(faces[4], faces[5], faces[1], faces[3], faces[0], faces[2]);
    }
    CCameraSceneNode* addCamera(const V& position, const V& target) {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target, false);
        m_smgr->getRootSceneNode()->addChild(camera);
        // The root node now holds the camera, so the returned pointer stays usable without a
        // reference of its own.
        camera->drop();
        m_smgr->setActiveCamera(camera);
        return camera;
    }
    void frame() {
        m_smgr->update(0);
        // The records are cleared between update and draw, so that a test sees what drawAll()
        // alone produced.
        m_driver->clearRecords();
        m_driver->worlds.clear();
        m_driver->rectangles.clear();
        m_smgr->drawAll();
    }
    // Reads the texture from the face's material, which must exist; without the renderer
    // getMaterial() gives null.
    static TexturePtr heldTexture(const CSkyBoxSceneNode& node, u32 face) {
        TexturePtr held;
        node.getMaterial(face)->getParameter(node.getTextureParameterId(), 0, held);
        return held;
    }

    // The order of the members counts: the driver is built from the device, and the scene manager
    // from the driver and the file system. They are destroyed the other way round.
    CDevice m_device;
    video::SDriverHolder<CSkyDriver> m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    boost::intrusive_ptr<CSceneManager> m_smgr;
    test::STexturedEffects m_effects;
    TexturePtr m_faces[6];
};

TEST_F(SkyBoxSceneNodeTest, EachFaceMaterialHoldsItsTextureClampedToEdge) {
    m_effects.install(*m_driver);
    CSkyBoxSceneNode* node = addSkyBox(m_faces);
    EXPECT_EQ(ESNT_SKY_BOX, node->getType());
    // The bounding box is a single point and says nothing about what the cube covers, so the node
    // must not be culled by it.
    EXPECT_EQ(0, node->getAutomaticCulling());
    EXPECT_EQ(core::aabbox3df(0, 0, 0, 0, 0, 0), node->getBoundingBox());
    ASSERT_EQ(6u, node->getMaterialCount());
    EXPECT_NE(0, node->getTextureParameterId()) << "the fixture's texture is its renderer's second parameter";
    for (u32 face = 0; face < 6; ++face) {
        ASSERT_TRUE(node->getMaterial(face)) << face;
        EXPECT_EQ(m_faces[face], heldTexture(*node, face)) << face;
        // The wrap mode is set on the texture itself. With repeat, filtering at a border would mix
        // in texels from the opposite edge and show the seams of the cube.
        EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, m_faces[face]->getWrapS()) << face;
        EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, m_faces[face]->getWrapT()) << face;
    }
    EXPECT_NE(node->getMaterial(0), node->getMaterial(1)) << "one instance per face";
}

TEST_F(SkyBoxSceneNodeTest, DrawsOneFanPerTexturedFaceCentredOnTheCamera) {
    m_effects.install(*m_driver);
    TexturePtr faces[6] = {m_faces[0], m_faces[1], TexturePtr(), m_faces[3], m_faces[4], m_faces[5]};
    CSkyBoxSceneNode* node = addSkyBox(faces);
    CCameraSceneNode* camera = addCamera(V(3, 4, 5), V(3, 4, 50));
    frame();

    const std::vector<video::CRecordingDriver::SDraw>& draws = m_driver->getDraws();
    ASSERT_EQ(5u, draws.size()) << "face 2 has no texture";
    // Maps the draws back to their faces, since the skipped face 2 moves the later ones up: draw 2
    // is face 3.
    const u32 drawnFaces[5] = {0, 1, 3, 4, 5};
    for (u32 i = 0; i < 5; ++i) {
        const u32 face = drawnFaces[i];
        EXPECT_EQ(video::EPT_TRIANGLE_FAN, draws[i].primitiveType) << face;
        EXPECT_FALSE(draws[i].indexed);
        EXPECT_EQ(255u, draws[i].indexType);
        // For a draw without indices this is the number of vertices.
        EXPECT_EQ(4u, draws[i].indexCount);
        // The six faces share one buffer of 24 vertices, four each. Face 3 uses 12 to 16 whether
        // or not face 2 was drawn.
        EXPECT_EQ(4 * face, draws[i].vertexStart);
        EXPECT_EQ(4 * face + 4, draws[i].vertexEnd);
        EXPECT_EQ(24u, draws[i].streamVertexCount);
        EXPECT_EQ(node->getMaterial(face).get(), draws[i].material) << face;
    }
    // Face 1 lies in x = +10, corners with texture coordinates 0 and 1 only.
    const V face1[4] = {V(10, -10, -10), V(10, -10, 10), V(10, 10, 10), V(10, 10, -10)};
    const core::vector2df uv[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    // Draw 1 is face 1, as both faces before the gap are drawn.
    ASSERT_EQ(4u, draws[1].positions.size());
    ASSERT_EQ(4u, draws[1].texCoords.size());
    for (u32 v = 0; v < 4; ++v) {
        EXPECT_EQ(face1[v], draws[1].positions[v]) << v;
        EXPECT_EQ(uv[v], draws[1].texCoords[v]) << v;
    }
    ASSERT_FALSE(m_driver->worlds.empty());
    EXPECT_EQ(V(3, 4, 5), m_driver->worlds.back().getTranslation());

    // The cube moves with the camera, and turns with the node about it.
    camera->setPosition(V(-7, 0, 2));
    // The quaternion is (0, sin 45°, 0, cos 45°), a turn by 90 degrees about Y.
    node->setRotation(core::quaternion(0, 0.70710678f, 0, 0.70710678f));
    frame();
    ASSERT_FALSE(m_driver->worlds.empty());
    const core::matrix4& world = m_driver->worlds.back();
    EXPECT_EQ(V(-7, 0, 2), world.getTranslation());
    // The X axis must end up along Z. The sign is left open, so the check does not depend on the
    // sense of the turn.
    V turned(1, 0, 0);
    world.rotateVect(turned);
    EXPECT_NEAR(0, turned.X, 1e-5f);
    EXPECT_NEAR(1, std::fabs(turned.Z), 1e-5f) << "a quarter turn about Y";
}

TEST_F(SkyBoxSceneNodeTest, AnOrthographicCameraSeesTheFaceItLooksAtOverTheWholeTarget) {
    m_effects.install(*m_driver);
    addSkyBox(m_faces);
    struct SCase {
        V look;
        u32 face;
    };
    // The face whose plane the view direction meets; equal largest
    // components go to X, then Y.
    const SCase cases[] = {{V(1, 0, 0), 1},  {V(-1, 0, 0), 3}, {V(0, 1, 0), 4},  {V(0, -1, 0), 5},
                           {V(0, 0, 1), 2},  {V(0, 0, -1), 0}, {V(1, 1, 0), 1},  {V(0, -2, 2), 5},
                           {V(-3, 1, 2), 3}};
    CCameraSceneNode* camera = addCamera(V(0, 0, 0), V(0, 0, 1));
    for (const SCase& c : cases) {
        // Away from the origin, so that a face picked from the target's position instead of the
        // view direction would be wrong.
        camera->setPosition(V(1, 2, 3));
        camera->setTarget(V(1, 2, 3) + c.look);
        // The matrix is the identity; it is the true that marks the camera as orthographic.
        camera->setProjectionMatrix(core::matrix4(), true);
        frame();
        // The rectangle replaces the fans, it does not come on top of them.
        EXPECT_TRUE(m_driver->getDraws().empty());
        ASSERT_EQ(1u, m_driver->rectangles.size()) << c.look.X << "," << c.look.Y << "," << c.look.Z;
        const CSkyDriver::SRectangle& r = m_driver->rectangles[0];
        EXPECT_EQ(TRect(0, 0, 320, 200), r.destination);
        // The source is the whole texture, and its size gives the face away: a look along (-3, 1,
        // 2) must show face 3 and so 11 x 7.
        EXPECT_EQ(TRect(0, 0, 8 + c.face, 4 + c.face), r.source)
            << "face " << c.face << " along " << c.look.X << "," << c.look.Y << "," << c.look.Z;
    }
}

TEST_F(SkyBoxSceneNodeTest, WithoutTexturesItRegistersButDrawsNothing) {
    m_effects.install(*m_driver);
    const TexturePtr none[6];
    addSkyBox(none);
    CCameraSceneNode* camera = addCamera(V(0, 0, 0), V(0, 0, 1));
    m_smgr->update(0);
    // Registering on its own, without drawing, makes the count of the sky box pass readable.
    m_smgr->registerSceneNodes();
    EXPECT_EQ(1u, m_smgr->getRegisteredCount(ESNRP_SKY_BOX));
    frame();
    EXPECT_TRUE(m_driver->getDraws().empty());
    // The same node again through the 2D path, which has to skip a face without a texture too.
    camera->setProjectionMatrix(core::matrix4(), true);
    frame();
    EXPECT_TRUE(m_driver->rectangles.empty());
}

TEST_F(SkyBoxSceneNodeTest, AClonesSharesTheFaceMaterials) {
    m_effects.install(*m_driver);
    CSkyBoxSceneNode* node = addSkyBox(m_faces);
    node->setPosition(V(1, 2, 3));
    // The clone comes with a reference of its own, which false adopts.
    boost::intrusive_ptr<ISceneNode> copy(node->clone(), false);
    ASSERT_EQ(ESNT_SKY_BOX, copy->getType());
    EXPECT_EQ(V(1, 2, 3), copy->getPosition());
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(node->getMaterial(face), copy->getMaterial(face)) << face;
    // A texture changed through the copy is the original's too.
    copy->getMaterial(2)->setParameter(node->getTextureParameterId(), 0, m_faces[0]);
    EXPECT_EQ(m_faces[0], heldTexture(*node, 2));
}

TEST_F(SkyBoxSceneNodeTest, WithoutTheBuiltInRendererItLogsOnceAndDrawsNothing) {
    // Made before the node, so that a line logged while the node is being added is caught as well.
    CCaptureLogger log;
    CSkyBoxSceneNode* node = addSkyBox(m_faces);
    CCameraSceneNode* camera = addCamera(V(0, 0, 0), V(0, 0, 1));
    frame();
    frame();
    // The third frame takes the orthographic path, which must also cope with the missing
    // materials.
    camera->setProjectionMatrix(core::matrix4(), true);
    frame();
    EXPECT_TRUE(m_driver->getDraws().empty());
    EXPECT_TRUE(m_driver->rectangles.empty());
    for (u32 face = 0; face < 6; ++face)
        EXPECT_FALSE(node->getMaterial(face)) << face;
    u32 lines = 0;
    // Lines are counted by the effect's name, so other messages do not disturb the result. Six
    // faces and three frames must still add up to one line.
    for (const CCaptureLogger::SEntry& entry : log.entries())
        lines += entry.text.find("Unlit Textured No Depth") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1u, lines);
}

} // namespace
} // namespace scene
} // namespace quarn
