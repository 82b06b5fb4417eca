// One scene frame end to end on llvmpipe: the scene manager over the GL
// driver with a camera, a light, a procedural cube in the solid pass that
// takes its colour from the light, and a half-transparent plane over the
// upper half of the view, read back pixel by pixel.
#include "GLDriverFixture.h"

#include "CGLSLShaderManager.h"

#include "support/RendererMaker.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <cstring>

namespace quarn {
namespace video {
namespace {

using detail::renderpass::SRenderState;

const char* const PositionVertex = "attribute vec3 position;\n"
                                   "uniform mat4 WorldViewProjectionMatrix;\n"
                                   "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
// The colour of the first dynamic light.
const char* const LitFragment = "precision mediump float;\n"
                                "uniform vec4 light0_diffuse_color;\n"
                                "void main() { gl_FragColor = vec4(light0_diffuse_color.rgb, 1.0); }\n";
const char* const HalfBlueFragment = "precision mediump float;\n"
                                     "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 0.5); }\n";

class SceneFrameTest : public kvtest::GLDriverTest {
protected:
    void SetUp() override {
        kvtest::GLDriverTest::SetUp();
        driver = startDriver();
        ASSERT_TRUE(driver);
        driver->setClearColor(SColor(0, 0, 0, 255));
        smgr = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(driver, m_fileSystem), false);
    }
    void TearDown() override {
        smgr.reset();
        kvtest::GLDriverTest::TearDown();
    }

    boost::intrusive_ptr<CMaterial> material(const char* name, const char* fragment, const SRenderState& state) {
        const boost::intrusive_ptr<IShader> shader =
            driver->getGLSLShaderManager()->createShader(name, PositionVertex, "", fragment, "");
        EXPECT_TRUE(shader) << name;
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, name, {}, {{"Main", {{shader, state, {}}}}});
        return manager.getMaterialInstance(id);
    }
    // A quad of two triangles at depth z over x in [-3, 3], y in [0, 3].
    boost::intrusive_ptr<scene::CMeshBuffer> upperQuad(f32 z) {
        const f32 xyz[] = {-3, 0, z, 3, 0, z, 3, 3, z, -3, 0, z, 3, 3, z, -3, 3, z};
        u8* data = new u8[sizeof(xyz)];
        std::memcpy(data, xyz, sizeof(xyz));
        const boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof(xyz), data, true);
        const SVertexStream stream(buffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12);
        return boost::intrusive_ptr<scene::CMeshBuffer>(
            new scene::CMeshBuffer(CVertexStreams::allocate(6, 1u << EVA_POSITION, 0, 1, &stream, 0),
                                   CPrimitiveStream(0, 0, 6, 0, 6, EIT_16BIT, EPT_TRIANGLES)));
    }
    static void expectPixel(int x, int y, int r, int g, int b, const char* what) {
        u8 rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_NEAR(r, rgba[0], 4) << what << " at " << x << "," << y;
        EXPECT_NEAR(g, rgba[1], 4) << what << " at " << x << "," << y;
        EXPECT_NEAR(b, rgba[2], 4) << what << " at " << x << "," << y;
    }

    kvtest::CFlushCountingDriver* driver = 0;
    boost::intrusive_ptr<scene::CSceneManager> smgr;
};

TEST_F(SceneFrameTest, LitCubeUnderABlendedPlane) {
    // The cube: 1 unit wide at the origin, seen from 2 units in front.
    const boost::intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(1u << EVA_POSITION, driver, 1);
    ASSERT_TRUE(cube);
    ASSERT_EQ(1u, cube->getMeshBufferCount());
    cube->setMaterial(0, material("lit", LitFragment, SRenderState()), 0);
    smgr->addMeshSceneNode(cube);

    SRenderState blended;
    blended.setFlag(SRenderState::BlendEnable, true);
    blended.set(SRenderState::BlendFactorSrc, EBF_SRC_ALPHA);
    blended.set(SRenderState::BlendFactorDest, EBF_ONE_MINUS_SRC_ALPHA);
    const boost::intrusive_ptr<scene::CMesh> plane(new scene::CMesh());
    plane->addMeshBuffer(upperQuad(-0.7f), material("halfBlue", HalfBlueFragment, blended), 0);
    plane->recalculateBoundingBox();
    smgr->addMeshSceneNode(plane);

    smgr->addLightSceneNode(0, core::vector3df(0, 0, -3), SColorf(1, 0, 0, 1), 1000);

    scene::CCameraSceneNode* camera =
        new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -2), core::vector3df(0, 0, 0), false);
    smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    smgr->setActiveCamera(camera);

    {
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe keeps the code it compiles for the first draws.
        __lsan::ScopedDisabler mesaCaches;
#endif
        driver->beginScene();
        driver->clearBuffers(3);
        smgr->update(0);
        smgr->drawAll();
        driver->endScene();
    }
    EXPECT_EQ(1u, driver->getDynamicLightCount());
    EXPECT_EQ(2u, driver->getDrawCallCount()) << "the cube, then the plane";

    // The cube spans about 11 pixels round the centre (32, 24).
    expectPixel(32, 17, 255, 0, 0, "cube below the plane: the light's red");
    expectPixel(32, 31, 128, 0, 128, "cube through the plane");
    expectPixel(4, 4, 0, 0, 0, "background");
    expectPixel(4, 43, 0, 0, 128, "plane over the background");
    expectPixel(60, 30, 0, 0, 128, "plane over the background, right");
    expectPixel(50, 17, 0, 0, 0, "beside the cube");
}

} // namespace
} // namespace video
} // namespace quarn
