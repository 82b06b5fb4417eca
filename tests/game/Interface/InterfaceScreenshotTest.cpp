// A sprite frame and a line of text drawn by CSprite and CFont through the
// GL ES 2 driver on llvmpipe, read back and compared with the boxes the
// sheets give: ink inside each box, none in the gaps between them.
#include "InterfaceFixtures.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"

#include "support/HeadlessGL.h"
#include "support/Builtin2DEffects.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <string>

using namespace quarn;
using namespace kvinterface;

namespace {

const int W = 128, H = 64;

// The one texture both sheets cut: glyph ink (white, 16 x 12) at the
// origin, a red block (16 x 8) at x 16 and a green one at x 32; the rest
// transparent.
std::vector<u8> sheetTexels() {
    std::vector<u8> rgba(64 * 16 * 4, 0);
    auto fill = [&](int x0, int w, int h, u8 r, u8 g, u8 b) {
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                u8* p = &rgba[(y * 64 + x) * 4];
                p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
            }
    };
    fill(0, 16, 12, 255, 255, 255);
    fill(16, 16, 8, 255, 0, 0);
    fill(32, 16, 8, 0, 255, 0);
    return rgba;
}

class InterfaceScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        if (!m_gl.open(W, H))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
        m_fileSystem = new io::CFileSystem();
        video::SDriverCreationParameters p = parametersFor(m_device, m_fileSystem.get());
        p.windowSize = core::dimension2di(W, H);
        {
#if defined(__SANITIZE_ADDRESS__)
            // llvmpipe keeps the code it compiles for the first clear.
            __lsan::ScopedDisabler mesaCaches;
#endif
            m_driver = video::createOpenGLES2Driver(p);
        }
        ASSERT_TRUE(m_driver);
        m_driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        m_drawer = new video::C2DDriver(m_driver);
        m_device.driver = m_driver;
        m_device.drawer = m_drawer;
        m_driver->setClearColor(video::SColor(0, 0, 0, 255));

        video::STextureDesc desc;
        desc.pixelFormat = video::EPF_R8G8B8A8;
        desc.width = 64;
        desc.height = 16;
        m_texture = m_driver->createTexture("sheet", desc);
        ASSERT_TRUE(m_texture);
        const std::vector<u8> texels = sheetTexels();
        void* data = m_texture->lock();
        ASSERT_TRUE(data);
        std::memcpy(data, texels.data(), texels.size());
        m_texture->unmap();
        m_texture->setMinFilter(video::ETFT_NEAREST);
        m_texture->setMagFilter(video::ETFT_NEAREST);
    }
    void TearDown() override {
        m_texture.reset();
        if (m_drawer) {
            m_drawer->freeTextures();
            m_drawer->drop();
        }
        if (m_driver) {
            // Batch materials hold the last textures drawn; they go while
            // the GL side of the driver is whole.
            m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->removeAllBatchBaker();
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
            m_driver->drop();
        }
        m_fileSystem.reset();
        m_gl.close();
        quarn::exit();
    }

    // Loads a sheet with the texture into a sprite or a font; the status.
    template <class TSprite>
    int load(TSprite& sprite, const kvwriters::SSpriteSheet& sheet, int (TSprite::*loader)(io::IReadFile*, const std::vector<CSprite::TTexture>&)) {
        const std::vector<unsigned char> bytes = kvwriters::writeSpriteSheet(sheet);
        io::IReadFile* file = memoryFile(bytes, "sheet.bsprite");
        const int status = (sprite.*loader)(file, {m_texture});
        file->drop();
        return status;
    }

    // RGB at (x, y), y down from the top of the screen.
    u32 rgb(int x, int y) const { return m_gl.pixel(x, H - 1 - y) >> 8; }
    // Every pixel of the rows [y0, y1) between x0 and x1 is colour, or none is when colour is 0.
    void expectSpan(int x0, int x1, int y0, int y1, u32 colour, const char* what) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (rgb(x, y) != colour) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << rgb(x, y)
                                  << ", expected " << colour;
                    return;
                }
    }

    kvtest::HeadlessGL m_gl;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    CTestDevice m_device;
    video::IVideoDriver* m_driver = 0;
    video::C2DDriver* m_drawer = 0;
    boost::intrusive_ptr<video::ITexture> m_texture;
};

TEST_F(InterfaceScreenshot, AFrameAndALineOfTextInkTheirBoxesOnly) {
    // A frame of the red block and the green one 24 right, 4 down.
    kvwriters::SSpriteSheet frameSheet;
    frameSheet.modules = {{0, 0, 0, 16, 0, 16, 8}, {0, 0, 0, 32, 0, 16, 8}};
    frameSheet.fmodules = {{0, 0, 0, 0}, {1, 0, 24, 4}};
    frameSheet.frames = {{2, 0, 0}};
    CSprite sprite(m_driver);
    ASSERT_EQ(0, load(sprite, frameSheet, &CSprite::LoadSprite));

    // Every glyph cuts the ink from the origin at its own width, so each
    // box is solid; spacing 3 leaves an empty gap after each.
    const int widths[] = {5, 6, 9, 4};
    const int G_A = 'A' - 32, G_B = 'B' - 32, G_C = 'C' - 32;
    CFont font(m_driver);
    ASSERT_EQ(0, load(font, fontSheet(221, [&](int g) {
                          return g == G_A ? widths[1] : g == G_B ? widths[2] : g == G_C ? widths[3] : widths[0];
                      }, 0), &CFont::LoadFont));
    font.SetCharSpacing(3);

#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler mesaCaches;
#endif
    m_driver->setOption(video::IVideoDriver::EO_BATCHING, true);
    m_driver->beginScene();
    m_driver->clearBuffers(1);
    m_driver->beginScene2D();
    sprite.PaintFrame(0, 10, 4, 0, 0, 0, 255);
    font.DrawString("ABCA", 20, 30);
    m_driver->endScene2D();
    m_driver->endScene();

    const u32 Red = 0xFF0000, Green = 0x00FF00, White = 0xFFFFFF, None = 0;
    // The frame: red at (10, 4), green at (34, 8), nothing between or round them.
    expectSpan(10, 26, 4, 12, Red, "red module");
    expectSpan(34, 50, 8, 16, Green, "green module");
    expectSpan(26, 34, 4, 16, None, "between the modules");
    expectSpan(10, 34, 12, 16, None, "under the red module");
    expectSpan(0, W, 0, 4, None, "above the frame");
    expectSpan(0, 10, 4, 16, None, "left of the frame");

    // The text: each glyph's box inked, each gap of spacing 3 empty.
    struct SBox {
        char c;
        int x0, x1;
    };
    const SBox boxes[] = {{'A', 20, 26}, {'B', 29, 38}, {'C', 41, 45}, {'A', 48, 54}};
    int previousEnd = 0;
    for (const SBox& b : boxes) {
        SCOPED_TRACE(std::string("glyph ") + b.c + " at x " + std::to_string(b.x0));
        expectSpan(b.x0, b.x1, 30, 42, White, "glyph box");
        expectSpan(previousEnd, b.x0, 30, 42, None, "before the glyph");
        previousEnd = b.x1;
    }
    expectSpan(previousEnd, W, 30, 42, None, "after the text");
    expectSpan(0, W, 16, 30, None, "above the text");
    expectSpan(0, W, 42, H, None, "below the text");
}

} // namespace
