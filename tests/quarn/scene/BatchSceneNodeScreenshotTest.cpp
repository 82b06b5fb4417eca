// A batch scene node drawn for real: three quads of one solid batch seen
// from a camera on llvmpipe, the middle one disabled in the first frame and
// enabled in the second (the visible-index cache rebuilt), the pixels read
// back at each quad's centre.
#include "BatchMeshSupport.h"
#include "SceneNodeFixture.h"

#include "GLSceneSupport.h"

#include "quarn/core/Timer.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>


namespace quarn {
namespace scene {
namespace {

// The pair sets the GL surface size, the camera's aspect ratio and the scale from clip space to
// pixels in drawAndRead, so the three stay in step when either number changes.
const int W = 96, H = 64;

const char* const FlatVertex = "attribute vec3 position;\n"
                               "uniform mat4 WorldViewProjectionMatrix;\n"
                               "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
const char* const RedFragment = "precision mediump float;\n"
                                "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

class BatchSceneNodeScreenshot : public test::SceneNodeTest {};

TEST_F(BatchSceneNodeScreenshot, VisibleSegmentsOfASolidBatchReachTheScreen) {
    test::GLScene gl;
    if (!gl.open(m_fileSystem, W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    ASSERT_TRUE(gl.driver);
    video::IVideoDriver* driver = gl.driver;
    {
        // The references taken in this block are released at its closing brace, before gl.close()
        // ends the context their GPU objects were made in.
        const boost::intrusive_ptr<CSceneManager> smgr = gl.smgr;
        const boost::intrusive_ptr<video::IShader> shader =
            driver->getShaderManager()->createShaderFromSources("flatRed", FlatVertex, RedFragment);
        ASSERT_TRUE(shader);
        video::detail::renderpass::SRenderState state;
        // With face culling off, the quads show whichever way their winding faces the camera.
        state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, "flatRed", {}, {{"Main", {{shader, state, {}}}}});

        // With half-size 1 the quads span x -4 to -2, -1 to 1 and 2 to 4, so a sample at one
        // centre cannot hit a neighbour.
        const core::vector3df centres[3] = {{-3, 0, 10}, {0, 0, 10}, {3, 0, 10}};
        boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        test::addQuadBatch(*mesh, *driver, {centres[0], centres[1], centres[2]}, manager.getMaterialInstance(id));
        CBatchSceneNode* node = new CBatchSceneNode(-1, mesh, smgr.get());
        smgr->getRootSceneNode()->addChild(node);
        node->drop();
        node->setup(false, driver);
        CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false);
        // The cast forces a float division: 96 / 64 gives 1.5, where integers would give 1.
        camera->setAspectRatio(static_cast<f32>(W) / H);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);

        const auto drawAndRead = [&]() {
            // Segments are listed once per engine tick, so a frame drawn without a new tick would
            // find them already listed.
            ++os::Timer::TickCount;
            // The clear colour has no red and full blue, so an uncovered centre fails both halves
            // of the test on rgba below.
            driver->setClearColor(video::SColor(0, 0, 255, 255));
            driver->beginScene();
            driver->clearBuffers(3);
            smgr->drawAll();
            driver->endScene();
            const core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
            std::vector<bool> red;
            for (const core::vector3df& c : centres) {
                f32 clip[4];
                viewProjection.transformVect(clip, c);
                // The divide by w gives -1 to 1, which is then scaled to pixels. The middle quad
                // lies on the view axis, so 0 becomes (0 + 1) * 0.5 * 96 = 48 across and 32 up.
                const int px = static_cast<int>((clip[0] / clip[3] + 1) * 0.5f * W);
                const int py = static_cast<int>((clip[1] / clip[3] + 1) * 0.5f * H);
                const std::vector<u8> rgba = gl.readPixels(px, py, 1, 1);
                red.push_back(rgba[0] > 200 && rgba[2] < 50);
            }
            return red;
        };
        mesh->getSegment(1).enabled = 0;
        EXPECT_EQ(std::vector<bool>({true, false, true}), drawAndRead()) << "the disabled quad shows the clear colour";
        mesh->getSegment(1).enabled = 1;
        EXPECT_EQ(std::vector<bool>({true, true, true}), drawAndRead()) << "the cache rebuilt with all three";
        EXPECT_EQ(std::vector<bool>({true, true, true}), drawAndRead()) << "and drawn again from the cache";
    }
    gl.close();
}

} // namespace
} // namespace scene
} // namespace quarn
