// A corona drawn for real on llvmpipe: the database's mesh quad stands
// between the camera and the corona's node, and the corona still shows
// over it because it is drawn with the depth test set to "always"; hidden
// by its blocked test, the quad shows there instead.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CCoronasSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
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

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SStaticSceneFixture;

namespace {

const int W = 96, H = 96;
const uint32_t Clear = 0x0000FFu, Red = 0xFF0000u, Green = 0x00FF00u;

const char* const VertexShader = "attribute vec3 position;\n"
                                 "uniform mat4 WorldViewProjectionMatrix;\n"
                                 "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
const char* const RedShader = "precision mediump float;\n"
                              "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const GreenShader = "precision mediump float;\n"
                                "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// The static scene's quad (0, 0)-(1, 1) under n0 at (1, 2, 3) with material
// "solid"; a child "lamp" of n0 five units behind the quad's centre shows
// the corona "glow" (0.1 x 0.1) with material "glow".
std::vector<unsigned char> coronaBehindAQuad() {
    SStaticSceneFixture fixture;
    SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    const uint32_t materials = db.library(ColladaDbWriter::MATERIALS, 2, 36);
    db.text(materials, "solid");
    db.text(materials + 12, "#fx");
    db.text(materials + 36, "glow");
    db.text(materials + 36 + 12, "#fx");
    kvwriters::writeCoronas(db, {{"glow", "Glow", 0.1f, 0.1f, 0, 0}});
    const uint32_t lamp = db.array(1, 80);
    const float position[3] = {0.5f, 0.5f, 5};
    kvwriters::writeCoronasNode(db, lamp, "lamp", position, {{"#glow", {{"#glow", 1}}}});
    db.counted(at.node + 56, 1, lamp);
    return db.build();
}

// Material "glow" draws green and blended (so after the solid pass), every
// other one red and solid; both with the depth test on.
class CColourFactory : public CColladaFactory {
public:
    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase&, video::IVideoDriver* driver,
                                                          const db::SMaterialRecord& material,
                                                          CRootSceneNode*) override {
        const bool glow = std::strcmp(material.id(), "glow") == 0;
        boost::intrusive_ptr<video::CMaterialRenderer>& renderer = glow ? m_glow : m_solid;
        if (!renderer)
            renderer = make(driver, glow);
        return renderer ? video::CMaterial::allocate(renderer, material.id()) : boost::intrusive_ptr<video::CMaterial>();
    }
    void reset() {
        m_glow.reset();
        m_solid.reset();
    }

private:
    static boost::intrusive_ptr<video::CMaterialRenderer> make(video::IVideoDriver* driver, bool glow) {
        const char* name = glow ? "corona-glow" : "corona-solid";
        const boost::intrusive_ptr<video::IShader> shader = driver->getShaderManager()->createShaderFromSources(
            name, VertexShader, glow ? GreenShader : RedShader);
        if (!shader)
            return boost::intrusive_ptr<video::CMaterialRenderer>();
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
        state.setFlag(video::detail::renderpass::SRenderState::BlendEnable, glow);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        return manager.get(kvtest::makeRendererThroughProtocol(manager, name, {}, {{"Main", {{shader, state, {}}}}}));
    }

    boost::intrusive_ptr<video::CMaterialRenderer> m_glow, m_solid;
};

uint32_t rgb(const kvtest::HeadlessGL& gl, int x, int y) { return gl.pixel(x, y) >> 8; }

} // namespace

TEST(ColladaCoronasScreenshot, TheCoronaShowsOverGeometryBetweenItAndTheCamera) {
    kvtest::TempDataDir dir;
    const video::SEngineRun engine;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/corona.bdae", coronaBehindAQuad()));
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
        CResFileManager* files = new CResFileManager(fs.get());
        const boost::intrusive_ptr<scene::CSceneManager> smgr(new scene::CSceneManager(driver, fs), false);
        files->setSceneManager(smgr.get());
        CRootSceneNode* root = CColladaDatabase::constructScene(driver, "corona.bdae", &factory);
        ASSERT_TRUE(root);
        smgr->getRootSceneNode()->addChild(root);
        root->drop();
        scene::ISceneNode* lamp = root->getSceneNodeFromUID("lamp");
        ASSERT_TRUE(lamp && !lamp->getChildren().empty());
        CCoronasSceneNode* corona = static_cast<CCoronasSceneNode*>(*lamp->getChildren().begin());
        ASSERT_EQ(corona->getType(), asSceneNodeType(ECSNT_CORONAS));
        ASSERT_TRUE(corona->getMaterial(0));

        // The camera 1.2 units in front of the quad's centre, the corona's
        // node 5 units behind it on the same line.
        scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(-1, core::vector3df(1.5f, 2.5f, 1.8f),
                                                                      core::vector3df(1.5f, 2.5f, 3), false);
        camera->setAspectRatio(1.0f);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);

        bool hidden = false;
        corona->setBlockedTest([&hidden](const core::line3df&) { return hidden; });
        const auto frame = [&]() {
            smgr->update(0);
            driver->setClearColor(video::SColor(0, 0, 255, 255));
            driver->beginScene();
            driver->clearBuffers(3);
            smgr->drawAll();
            driver->endScene();
        };

        frame();
        // The quad covers the middle of the view; the corona, a small square
        // in its middle, is drawn over it although the quad is nearer.
        EXPECT_EQ(rgb(gl, W / 2, H / 2), Green);
        int red = 0, green = 0;
        for (int x = 0; x < W; ++x) {
            const uint32_t c = rgb(gl, x, H / 2);
            red += c == Red;
            green += c == Green;
        }
        EXPECT_GT(red, 8) << "the quad around the corona";
        EXPECT_GT(green, 2);
        EXPECT_LT(green, red);
        EXPECT_EQ(rgb(gl, 1, 1), Clear);

        // Hidden: the quad shows where the corona was.
        hidden = true;
        frame();
        EXPECT_EQ(rgb(gl, W / 2, H / 2), Red);

        corona->setBlockedTest(CCoronasSceneNode::BlockedTest());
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
