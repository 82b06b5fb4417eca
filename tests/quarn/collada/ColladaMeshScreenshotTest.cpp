// The static-mesh scene drawn for real: the database's scene built under a
// root, its mesh drawn by the scene manager through the GL ES 2 driver on
// llvmpipe with the effect's own shader files, and the pixels read back.
// Renderers from effects are not built by the default factory yet, so the
// test's factory makes the effect's renderer from its GL ES 2 pass and
// gives the material the texture its sampler names.

#include "ColladaGLFrame.h"
#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/IShaderManager.h"
#include "support/HeadlessGL.h"
#include "support/PngFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "animation/AnimationFixture.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::SStaticSceneFixture;

namespace collada_mesh_screenshot_test {
namespace {

const int W = 96, H = 96;

const char* const VertexShader = "attribute vec3 position;\n"
                                 "attribute vec2 texcoord0;\n"
                                 "uniform mat4 WorldViewProjectionMatrix;\n"
                                 "varying vec2 uv;\n"
                                 "void main() { uv = texcoord0;\n"
                                 "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
const char* const FragmentShader = "precision mediump float;\n"
                                   "uniform sampler2D diffuse;\n"
                                   "varying vec2 uv;\n"
                                   "void main() { gl_FragColor = texture2D(diffuse, uv); }\n";

// Two texels: red on the left (u below 0.5), green on the right.
std::vector<unsigned char> redGreenPng() {
    kvtest::PngFileFields f;
    f.width = 2;
    f.height = 2;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    return kvtest::makePng(f);
}

// The texture and the effect's shader files the fixture's material names.
void writeMaterialFiles() {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/tex.png", redGreenPng()));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/test.vsh", std::string(VertexShader)));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/test.fsh", std::string(FragmentShader)));
}

std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The effect's renderer from its first GL ES 2 pass, the shader read from
// the files that pass names, with the "diffuse" sampler bound; its
// materials get the texture of the image their sampler names.
class CGles2TestFactory : public CColladaFactory {
public:
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&,
                                                                          video::IVideoDriver* driver,
                                                                          const db::SEffectRecord& effect,
                                                                          const char*, const char*,
                                                                          CRootSceneNode*) override {
        if (m_renderer || !effect)
            return m_renderer;
        const db::SPassRecord pass = passOf(effect);
        if (!pass)
            return m_renderer;
        const std::string vertex = text(kvtest::readFile(std::string("app/native/data/") + pass.vertexShader()));
        const std::string fragment = text(kvtest::readFile(std::string("app/native/data/") + pass.fragmentShader()));
        const boost::intrusive_ptr<video::IShader> shader =
            driver->getShaderManager()->createShaderFromSources(effect.id(), vertex.c_str(), fragment.c_str());
        if (!shader)
            return m_renderer;
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(
            manager, effect.id(), {{"diffuse", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 1}},
            {{"Main", {{shader, state, {{"diffuse", "diffuse"}}}}}});
        m_renderer = manager.get(id);
        return m_renderer;
    }

    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                          const db::SMaterialRecord& material,
                                                          CRootSceneNode* root) override {
        const boost::intrusive_ptr<video::CMaterial> made = CColladaFactory::createMaterial(database, driver, material, root);
        const SRecordArray parameters = material.setParameters();
        if (!made || parameters.count == 0)
            return made;
        db::SSetParamRecord sampler;
        static_cast<SRecord&>(sampler) = parameters[0];
        const db::SImageRecord image = database.getSamplerImage(sampler, 0);
        const s32 index = database.getDatabaseImage()->getIndex(db::EL_IMAGES, image);
        video::ITexture* texture = index < 0 ? 0 : database.getTexture(static_cast<u32>(index));
        if (!texture)
            return made;
        // The two texels without mip levels: a mipmapped filter would leave the texture incomplete.
        texture->setMinFilter(video::ETFT_NEAREST);
        texture->setMagFilter(video::ETFT_NEAREST);
        made->setParameter(made->getMaterialRenderer()->getParameterID("diffuse"), 0,
                               boost::intrusive_ptr<video::ITexture>(texture));
        return made;
    }

    void reset() { m_renderer.reset(); }

private:
    static db::SPassRecord passOf(const db::SEffectRecord& effect) {
        const SRecordArray techniques = effect.profile(db::SEffectRecord::EP_GLES2).techniques();
        db::SPassRecord pass;
        if (techniques.count == 0)
            return pass;
        db::STechniqueRecord technique;
        static_cast<SRecord&>(technique) = techniques[0];
        const SRecordArray passes = technique.passes(db::SEffectRecord::passSize(db::SEffectRecord::EP_GLES2));
        if (passes.count)
            static_cast<SRecord&>(pass) = passes[0];
        return pass;
    }

    boost::intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

struct SSpan {
    int first = -1, last = -2;
    int length() const { return last - first + 1; }
};

// The pixels of the middle row (or column) that are not the clear colour.
SSpan coveredSpan(const kvtest::HeadlessGL& gl, bool row) {
    SSpan span;
    const int count = row ? W : H;
    for (int i = 0; i < count; ++i) {
        const uint32_t rgb = (row ? gl.pixel(i, H / 2) : gl.pixel(W / 2, i)) >> 8;
        if (rgb == 0x0000FFu)
            continue;
        if (span.first < 0)
            span.first = i;
        span.last = i;
    }
    return span;
}

TEST(ColladaMeshScreenshot, TheFixtureMeshShowsItsTextureOnLlvmpipe) {
    kvtest::TempDataDir dir;
    const video::SEngineRun engine;
    writeMaterialFiles();
    kvtest::CColladaGLFrame frame;
    if (!frame.open(W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    const kvtest::HeadlessGL& gl = frame.gl;
    CGles2TestFactory factory;
    {
        // Separate sources and the interleaved block with quantised
        // positions and texture coordinates must draw alike.
        SSpan floatAcross, floatDown;
        for (bool interleaved : {false, true}) {
            SCOPED_TRACE(interleaved ? "interleaved" : "separate sources");
            SStaticSceneFixture fixture;
            fixture.interleaved = interleaved;
            const std::string name = interleaved ? "interleaved.bdae" : "separate.bdae";
            ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, fixture.write().build()));
            CRootSceneNode* root = CColladaDatabase::constructScene(frame.driver, name.c_str(), &factory);
            ASSERT_TRUE(root);
            frame.smgr->getRootSceneNode()->addChild(root);
            root->drop();
            // The quad (0, 0)-(1, 1) under node n0 at (1, 2, 3), seen face on.
            scene::CCameraSceneNode* camera =
                frame.addCamera(core::vector3df(1.5f, 2.5f, 1), core::vector3df(1.5f, 2.5f, 3));
            frame.draw(video::SColor(0, 0, 255, 255));

            // The camera looks at the quad's centre: its span across the
            // middle row and column; quantised positions must cover the
            // same pixels as float ones.
            const SSpan across = coveredSpan(gl, true), down = coveredSpan(gl, false);
            ASSERT_GT(across.length(), 8) << across.first << " .. " << across.last;
            ASSERT_GT(down.length(), 8) << down.first << " .. " << down.last;
            EXPECT_LE(across.first, W / 2);
            EXPECT_GE(across.last, W / 2);
            EXPECT_LE(down.first, H / 2);
            EXPECT_GE(down.last, H / 2);
            if (interleaved) {
                EXPECT_EQ(across.first, floatAcross.first);
                EXPECT_EQ(across.last, floatAcross.last);
                EXPECT_EQ(down.first, floatDown.first);
                EXPECT_EQ(down.last, floatDown.last);
            }
            floatAcross = across;
            floatDown = down;
            // Texture coordinates from the file: one half of the quad shows
            // each texel. (Quantised texture coordinates need a shader that
            // expands them, which the test's shader is not.)
            if (!interleaved) {
                const uint32_t left = gl.pixel(across.first + across.length() / 4, H / 2) >> 8;
                const uint32_t right = gl.pixel(across.last - across.length() / 4, H / 2) >> 8;
                EXPECT_TRUE((left == 0xFF0000u && right == 0x00FF00u) || (left == 0x00FF00u && right == 0xFF0000u))
                    << std::hex << left << " " << right;
            }
            // Off the quad: the clear colour.
            EXPECT_EQ(gl.pixel(1, 1) >> 8, 0x0000FFu);
            root->remove();
            camera->remove();
        }
    }
}

TEST(ColladaMeshScreenshot, AnAnimatedNodeMovesBetweenTwoFrames) {
    kvtest::TempDataDir dir;
    const video::SEngineRun engine;
    writeMaterialFiles();
    kvtest::CColladaGLFrame frame;
    if (!frame.open(W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    CAnimationStreamingManager streaming;
    // Node n0 slides from (1, 2, 3) to (2, 2, 3) over the first clip's second.
    SStaticSceneFixture fixture;
    fixture.animated = true;
    fixture.animations.push_back(kvtest::animationRecipe("slide", "n0", 1, {0, 1000}, {1, 2, 3, 2, 2, 3}, 3));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/slide.bdae", fixture.write().build()));
    CGles2TestFactory factory;
    CRootSceneNode* root = CColladaDatabase::constructScene(frame.driver, "slide.bdae", &factory);
    ASSERT_TRUE(root);
    frame.smgr->getRootSceneNode()->addChild(root);
    root->drop();
    frame.addCamera(core::vector3df(1.5f, 2.5f, 1), core::vector3df(1.5f, 2.5f, 3));

    // The covered pixels of the column through the middle of a row's span.
    auto columnHeight = [&](const SSpan& row) {
        int covered = 0;
        for (int y = 0; y < H; ++y)
            covered += (frame.gl.pixel((row.first + row.last) / 2, y) >> 8) != 0x0000FFu;
        return covered;
    };
    frame.draw(video::SColor(0, 0, 255, 255));
    const SSpan before = coveredSpan(frame.gl, true);
    const int beforeHeight = columnHeight(before);
    frame.smgr->update(500);
    frame.draw(video::SColor(0, 0, 255, 255));
    const SSpan after = coveredSpan(frame.gl, true);

    // Half a quad's width along x; nothing moves up or down.
    ASSERT_GT(before.length(), 8);
    EXPECT_NEAR(after.length(), before.length(), 1);
    EXPECT_GE(std::abs(after.first - before.first), before.length() / 3)
        << before.first << " .. " << before.last << " then " << after.first << " .. " << after.last;
    EXPECT_GT(beforeHeight, 8);
    EXPECT_EQ(columnHeight(after), beforeHeight);
}

} // namespace
} // namespace collada_mesh_screenshot_test
