// The classic particle node on GL ES 2 through llvmpipe: it runs and
// registers for drawing while it has particles, but draws nothing, so the
// frame keeps the clear colour even with its particles right in front of
// the camera and a material that would paint them red.
#include "SceneNodeFixture.h"

#include "GLSceneSupport.h"

#include "quarn/core/Timer.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CParticleSystemSceneNode.h"
#include "quarn/scene/IParticleBoxEmitter.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>


namespace quarn {
namespace scene {
namespace {

const int W = 64, H = 48;

// Positions go through the full world-view-projection matrix, so the camera set up in the test
// decides where a particle would land on screen.
const char* const RedVertex = "attribute vec3 position;\n"
                              "uniform mat4 WorldViewProjectionMatrix;\n"
                              "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
// Constant red has no blue, so a pixel painted by this shader fails the blue check at the end of
// the test.
const char* const RedFragment = "precision mediump float;\n"
                                "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

class ParticleSystemScreenshot : public test::SceneNodeTest {};

TEST_F(ParticleSystemScreenshot, RunsButDrawsNothing) {
    test::GLScene gl;
    if (!gl.open(m_fileSystem, W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    ASSERT_TRUE(gl.driver);
    video::IVideoDriver* driver = gl.driver;
    {
        // These smart pointers live in an inner block so that their references are released before
        // gl.close() runs.
        const boost::intrusive_ptr<CSceneManager> smgr = gl.smgr;
        const boost::intrusive_ptr<video::IShader> shader =
            driver->getShaderManager()->createShaderFromSources("redParticles", RedVertex, RedFragment);
        ASSERT_TRUE(shader);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, "redParticles", {},
                                                           {{"Main", {{shader, {}, {}}}}});

        CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3df(0, 0, -20), core::vector3df(), false);
        // The cast forces float division: 64 / 48 in integers would give 1 instead of about 1.33.
        camera->setAspectRatio(static_cast<f32>(W) / H);
        smgr->getRootSceneNode()->addChild(camera);
        // The root node keeps the camera alive after this drop, so the raw pointer is still valid
        // for setActiveCamera.
        camera->drop();
        smgr->setActiveCamera(camera);

        ISceneNode* made = smgr->addSceneNode("particleSystem");
        ASSERT_TRUE(made);
        // The cast is unchecked and relies on the name "particleSystem" producing this node type.
        CParticleSystemSceneNode* node = static_cast<CParticleSystemSceneNode*>(made);
        node->getMaterial(0) = manager.getMaterialInstance(id);
        // A zero direction gives the particles no velocity, and the box is centred on the point
        // the camera looks at.
        IParticleBoxEmitter* box = node->createBoxEmitter(core::aabbox3df(-5, -5, -5, 5, 5, 5), core::vector3df(),
                                                          100, 100, video::SColor(255, 0, 0, 255),
                                                          video::SColor(255, 0, 0, 255), 10000, 10000, 0);
        node->setEmitter(box);
        box->drop();

        // The 1000 ms between the two updates at 100 particles per second account for the 100
        // expected below; lifetimes of 10000 ms mean none expires in between.
        os::Timer::setTime(1000);
        smgr->update(CSceneManager::TimerTime);
        os::Timer::setTime(2000);
        smgr->update(CSceneManager::TimerTime);
        // This must hold before drawing, since an empty node would leave the frame blue and prove
        // nothing.
        ASSERT_EQ(node->getNumberOfParticles(), 100u);
        EXPECT_TRUE(node->getBoundingBox().isPointInside(core::vector3df(0, 0, 0)));

        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->beginScene();
        driver->clearBuffers(3);
        smgr->drawAll();
        driver->endScene();

        const std::vector<u8> rgba = gl.readPixels(0, 0, W, H);
        // Four bytes per pixel, 64 * 48 * 4 = 12288; the loop below indexes up to i + 2 on the
        // strength of this.
        ASSERT_EQ(rgba.size(), static_cast<size_t>(W * H * 4));
        size_t cleared = 0;
        // Alpha is left out of the comparison; all 3072 pixels must match.
        for (size_t i = 0; i < rgba.size(); i += 4)
            cleared += rgba[i] == 0 && rgba[i + 1] == 0 && rgba[i + 2] == 255;
        EXPECT_EQ(cleared, static_cast<size_t>(W * H)) << "no particle pixel";
        // The timer is static state, so it is set back to 0 for whatever runs next in the process.
        os::Timer::setTime(0);
    }
    gl.close();
}

} // namespace
} // namespace scene
} // namespace quarn
