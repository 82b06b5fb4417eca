// A billboard emitter of a database drawn for real on llvmpipe: the scene
// built through the factory and the root, advanced and drawn by the scene
// manager, shows its particles where the emitter's node stands, and
// nothing before the first particle is born.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/particles/CQuarnNewParticleSystemSceneNode.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/IShaderManager.h"
#include "support/HeadlessGL.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "writers/ColladaDbWriter.h"
#include "writers/ParticleDbWriter.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;

namespace collada_particle_screenshot_test {
namespace {

const int W = 96, H = 96;
// Both colours are in the form rgb() returns, 0xRRGGBB without alpha. Clear has to match the
// SColor(0, 0, 255, 255) that each frame clears to, or the corner checks fail.
const uint32_t Clear = 0x0000FFu, Green = 0x00FF00u;

const char* const VertexShader = "attribute vec3 position;\n"
                                 "uniform mat4 WorldViewProjectionMatrix;\n"
                                 "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
const char* const RedShader = "precision mediump float;\n"
                              "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const GreenShader = "precision mediump float;\n"
                                "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// The static scene (its quad under n0 at (1, 2, 3) with material "solid"),
// a second material "spark", and a child "fx" of n0 twenty units in front
// of the quad showing the QNPS billboard emitter "sparks" with "spark":
// still particles of size 2 born in a sphere of radius 0.5.
std::vector<unsigned char> sparksInFrontOfAQuad() {
    kvwriters::SStaticSceneFixture fixture;
    kvwriters::SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    // Writes two material records of 36 bytes, each with its id at offset 0 and its effect
    // reference at offset 12. Their order counts: the emitter instance below picks its material by
    // index, and index 1 is "spark".
    const uint32_t materials = db.library(ColladaDbWriter::MATERIALS, 2, 36);
    db.text(materials, "solid");
    db.text(materials + 12, "#fx");
    db.text(materials + 36, "spark");
    db.text(materials + 36 + 12, "#fx");
    kvwriters::SQNPSEmitterRecipe sparks;
    sparks.id = "sparks";
    sparks.dimensions = {0.5f};
    sparks.birthRate = 40;
    sparks.maxParticles = 12;
    sparks.life = 100;
    sparks.targetSize = 2;
    kvwriters::writeQNPSEmitters(db, {sparks});
    kvwriters::SParticleInstance instance;
    instance.url = "#sparks";
    instance.materials = {1};
    const uint32_t fx = db.array(1, 80);
    // The position is relative to n0, so (1, 2, 3) + (0.5, 0.5, 20) puts the emitter at (1.5, 2.5,
    // 23). The camera in the test aims at exactly that point, so the two have to change together.
    const float position[3] = {0.5f, 0.5f, 20};
    kvwriters::writeParticleNode(db, fx, "fx", position, {instance});
    // Offset 56 of the n0 record holds the count and position of its children. This makes "fx" its
    // one child.
    db.counted(at.node + 56, 1, fx);
    return db.build();
}

// "spark" draws green, every other material red; both solid, both sides.
class CColourFactory : public CColladaFactory {
public:
    // The record's id alone picks the colour. The reference below names one of the two cached
    // members, so a renderer made on the first call is kept for later materials of the same
    // colour. If none can be made the result is a null material and the cache stays empty.
    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase&, video::IVideoDriver* driver,
                                                          const db::SMaterialRecord& material,
                                                          CRootSceneNode*) override {
        const bool spark = std::strcmp(material.id(), "spark") == 0;
        boost::intrusive_ptr<video::CMaterialRenderer>& renderer = spark ? m_spark : m_solid;
        if (!renderer)
            renderer = make(driver, spark);
        return renderer ? video::CMaterial::allocate(renderer, material.id()) : boost::intrusive_ptr<video::CMaterial>();
    }
    // The factory lives outside the scene's block, so its cached references have to be given up by
    // hand before the renderer manager clears its unused instances.
    void reset() {
        m_spark.reset();
        m_solid.reset();
    }

private:
    static boost::intrusive_ptr<video::CMaterialRenderer> make(video::IVideoDriver* driver, bool spark) {
        const char* name = spark ? "particle-spark" : "particle-solid";
        const boost::intrusive_ptr<video::IShader> shader = driver->getShaderManager()->createShaderFromSources(
            name, VertexShader, spark ? GreenShader : RedShader);
        if (!shader)
            return boost::intrusive_ptr<video::CMaterialRenderer>();
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        return manager.get(kvtest::makeRendererThroughProtocol(manager, name, {}, {{"Main", {{shader, state, {}}}}}));
    }

    boost::intrusive_ptr<video::CMaterialRenderer> m_spark, m_solid;
};

// pixel() keeps alpha in the low byte, so the shift leaves 0xRRGGBB: an opaque green 0x00FF00FF
// becomes 0x00FF00.
uint32_t rgb(const kvtest::HeadlessGL& gl, int x, int y) { return gl.pixel(x, y) >> 8; }

// Counts exact matches only. The fragment shaders write constant colours without lighting or
// blending of their own, so a covered pixel is expected to be pure green.
int countGreen(const kvtest::HeadlessGL& gl) {
    int green = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            green += rgb(gl, x, y) == Green;
    return green;
}

TEST(ColladaParticleScreenshot, ABillboardEmitterOfADatabasePutsParticlesOnScreen) {
    kvtest::TempDataDir dir;
    // Locals die in reverse order, so the engine run declared here outlasts the GL context, the
    // file system and the factory below.
    const video::SEngineRun engine;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/sparks.bdae", sparksInFrontOfAQuad()));
    kvtest::HeadlessGL gl;
    if (!gl.open(W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps the code it compiles for the first draws.
    __lsan::ScopedDisabler mesaCaches;
#endif
    const boost::intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs.get();
    parameters.windowSize = core::dimension2di(W, H);
    video::IVideoDriver* driver = video::createOpenGLES2Driver(parameters);
    ASSERT_TRUE(driver);
    CColourFactory factory;
    {
        // The file manager is a raw pointer dropped by hand at the end of the block. The scene
        // manager's pointer takes over the reference from new (the false), so it is released when
        // the block ends, before the driver is dropped.
        CResFileManager* files = new CResFileManager(fs.get());
        const boost::intrusive_ptr<scene::CSceneManager> smgr(new scene::CSceneManager(driver, fs), false);
        files->setSceneManager(smgr.get());
        CRootSceneNode* root = CColladaDatabase::constructScene(driver, "sparks.bdae", &factory);
        ASSERT_TRUE(root);
        // After addChild() the scene holds the root, so the reference from constructScene() is
        // given back at once. The raw pointer is good until root->remove().
        smgr->getRootSceneNode()->addChild(root);
        root->drop();
        ASSERT_EQ(root->getParticleSystems().size(), 2u) << "the QNPS node lists itself twice";
        IParticleSystemSceneNode* sparks = root->getParticleSystem("sparks");
        ASSERT_TRUE(sparks && sparks->hasParticleSystem());

        // The camera ten units in front of the emitter, looking at it and
        // past it at the quad.
        scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(-1, core::vector3df(1.5f, 2.5f, 33),
                                                                      core::vector3df(1.5f, 2.5f, 23), false);
        // The target is square, 96 by 96, so a ratio of 1 keeps the quads from being stretched.
        camera->setAspectRatio(1.0f);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);
        // The update comes before the drawing because particles are born in it; the draw then
        // shows the state of that same moment.
        const auto frame = [&](f32 timeMs) {
            smgr->update(timeMs);
            driver->setClearColor(video::SColor(0, 0, 255, 255));
            driver->beginScene();
            driver->clearBuffers(3);
            smgr->drawAll();
            driver->endScene();
        };

        // Before the first birth only the quad, far behind, shows.
        frame(0);
        EXPECT_EQ(sparks->getParticleCount(), 0u);
        EXPECT_EQ(countGreen(gl), 0);
        EXPECT_EQ(rgb(gl, 1, 1), Clear);

        frame(500);
        EXPECT_GT(sparks->getParticleCount(), 0u);
        // The camera looks straight at the emitter, so the emitter projects to the middle pixel,
        // (48, 48).
        EXPECT_EQ(rgb(gl, W / 2, H / 2), Green) << "the particles cover the emitter's place";
        const int green = countGreen(gl);
        EXPECT_GT(green, 100);
        // The bounds are loose because the birth positions vary inside the sphere. The upper one
        // is 96 * 96 / 2 = 4608 pixels, which would be passed if the particles filled more than
        // half the view.
        EXPECT_LT(green, W * H / 2) << "size-2 quads ten units away";
        EXPECT_EQ(rgb(gl, 1, 1), Clear);

        // Everything that can hold a material lets go here while the scene manager and driver
        // still live: the nodes, the driver's current material, then the factory's renderers. Only
        // after that can the renderer manager find them unused.
        root->remove();
        camera->remove();
        driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
        factory.reset();
        files->drop();
    }
    driver->getMaterialRendererManager()->clearUnusedInstances();
    driver->drop();
    gl.close();
}

} // namespace
} // namespace collada_particle_screenshot_test
