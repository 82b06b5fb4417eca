// A screen of widgets on the sample content, drawn by the application's
// frame through the GL ES 2 driver on llvmpipe and read back: a sprite
// button on the grid panels of a sample interface sheet with its caption
// in the big font, and a text button on its translucent box. The sprite button is pressed
// through the platform's touch ring and the application's dispatch, and
// shows its pressed panel while held.
#include "../InterfaceFixtures.h"

#include "content/CContentBuilder.h"

#include "Application/Application.h"
#include "Application/Input/TouchScreenBase.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CFont.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonText.h"
#include "Quarn/Io/CCustomFileSystem.h"

#include "support/Builtin2DEffects.h"
#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"

#include "quarn/core/Timer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <memory>
#include <string>

using namespace quarn;

namespace {

const int W = 1024, H = 600;
quarn::u32 s_now = 0;
quarn::u32 clock() { return s_now; }

// The interface sheets' panels: frame n fills its cell of a 16 x 12 grid
// (64 x 50 on this screen, less 2) in the n-th of eight colours.
const u32 PanelColours[] = {0x2E4A62, 0x3D6B45, 0x6B3D3D, 0x5A5A2E, 0x4A3D6B, 0x2E5A5A, 0x6B5A3D, 0x505050};
int cellX(int frame) { return (frame % 16) * 64; }
int cellY(int frame) { return ((frame / 16) % 12) * 50; }

// A state that updates and draws the screen's widgets.
class CScreenState : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 8; }
    void Update() override {
        for (CButton* widget : widgets)
            widget->Update();
        pressed = pressed || (button && button->Pressed());
    }
    // The widgets' pixels are read here, before the frame's grey veil goes over them.
    void Render() override {
        m_driver->beginScene2D();
        for (CButton* widget : widgets)
            widget->Draw(255);
        m_driver->endScene2D();
        if (gl)
            pixels = gl->readPixels();
    }
    const kvtest::HeadlessGL* gl = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<CButton*> widgets;
    CButton* button = nullptr;
    bool pressed = false;
    video::IVideoDriver* m_driver = nullptr;
};

class WidgetScreen : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;
        ASSERT_TRUE(quarn::init());
        if (!m_gl.open(W, H))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
        video::SDriverCreationParameters p = kvinterface::parametersFor(m_device, g_FileSystem.get());
        p.windowSize = core::dimension2di(W, H);
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler mesaCaches;
#endif
            m_driver = video::createOpenGLES2Driver(p);
        }
        ASSERT_TRUE(m_driver);
        kvplatform::keepGraphicsDriverLoaded();
        m_driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::build2DEffect, 0);
        m_drawer = new video::C2DDriver(m_driver);
        m_device.driver = m_driver;
        m_device.drawer = m_drawer;

        s_now = 1000;
        os::Timer::setRealTimeSource(&clock);
        TouchScreenBase::DropPendingTouches();
        // The application mounts the sprite package of its width, with the
        // sheets and the fonts.
        m_app = Application::GetInstance();
        m_device.grab();
        m_app->Init(&m_device);
        m_sprites.reset(new CSpriteManager(m_driver, g_FileSystem.get()));
        ASSERT_EQ(CSpriteManager::ER_LOADED, m_sprites->LoadSprite("korean_objects.bsprite", false));
        ASSERT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
        Game::s_game = new Game(nullptr);
        m_state = new CScreenState();
        m_state->m_driver = m_driver;
        m_state->gl = &m_gl;
        m_app->PushState(m_state);
    }
    void TearDown() override {
        if (m_app) {
            m_app->Quit();
            m_sprites.reset();
        }
        delete Game::s_game;
        Game::s_game = nullptr;
        os::Timer::setRealTimeSource(nullptr);
        TouchScreenBase::DropPendingTouches();
        if (m_drawer) {
            m_drawer->freeTextures();
            m_drawer->drop();
        }
        if (m_driver) {
            m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            m_driver->getMaterialRendererManager()->removeAllBatchBaker();
            m_driver->getMaterialRendererManager()->clearUnusedInstances();
            m_driver->drop();
        }
        for (const std::string& name : kvcontent::contentFiles())
            g_FileSystem->removeFileArchive(name.c_str());
        m_gl.close();
        quarn::exit();
    }

    void frame() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        s_now += 33;
        m_app->Update();
    }
    // RGB at (x, y), y down from the top, as the widgets left it.
    u32 rgb(int x, int y) const {
        const std::vector<uint8_t>& p = m_state->pixels;
        const size_t at = (size_t(H - 1 - y) * W + size_t(x)) * 4;
        return at + 3 < p.size() ? (u32(p[at]) << 16) | (u32(p[at + 1]) << 8) | p[at + 2] : 0xFFFFFFFFu;
    }
    // Within a few steps per channel (the panels' edges are filtered).
    static bool near(u32 a, u32 b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
                return false;
        return true;
    }
    void expectColour(int x, int y, u32 colour, const char* what) const {
        EXPECT_TRUE(near(rgb(x, y), colour)) << what << ": (" << x << ", " << y << ") is " << std::hex << rgb(x, y)
                                             << ", expected about " << colour;
    }
    // Whether the rectangle holds near-white caption ink.
    bool inked(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (near(rgb(x, y), 0xFFFFFF))
                    return true;
        return false;
    }

    kvtest::HeadlessGL m_gl;
    kvinterface::CTestDevice m_device;
    video::IVideoDriver* m_driver = nullptr;
    video::C2DDriver* m_drawer = nullptr;
    Application* m_app = nullptr;
    std::unique_ptr<CSpriteManager> m_sprites;
    CScreenState* m_state = nullptr;
};

TEST_F(WidgetScreen, ButtonsOfTheSampleSheetsDrawTheirPanelsAndCaptionsAndPressThroughTheDispatch) {
    CSprite* menu = m_sprites->GetSprite("korean_objects.bsprite");
    ASSERT_TRUE(menu);
    const int normal = 17, pressedFrame = 18;
    // The sheet's frames carry their screen places: the button is built at (0, 0).
    CButtonSpr button(0, 0, menu, normal, pressedFrame, "OK", CButton::TYPE_MENU,
                      CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 0, 0);
    CButtonText text(700, 400, "MENU", true, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 0);
    m_state->widgets = {&button, &text};
    m_state->button = &button;
    ASSERT_EQ(cellX(normal), button.GetRect().UpperLeftCorner.X);
    ASSERT_EQ(cellY(normal), button.GetRect().UpperLeftCorner.Y);

    frame();
    const int x = cellX(normal), y = cellY(normal);
    // The panel below its number and away from the centred caption; the
    // caption's ink at the centre; nothing where the pressed panel would be.
    expectColour(x + 4, y + 44, PanelColours[normal % 8], "the button's panel");
    expectColour(x + 58, y + 44, PanelColours[normal % 8], "the button's panel, right");
    EXPECT_TRUE(inked(x + 16, y + 12, x + 48, y + 40)) << "the caption";
    expectColour(cellX(pressedFrame) + 30, cellY(pressedFrame) + 44, 0x000000, "no pressed panel yet");
    // The text button: its box in (183, 104, 0) (the 2D effects of these
    // tests do not blend, so translucent fills show their own colour), and
    // the text's ink.
    const quarn::core::rect<short>& box = text.GetRect();
    expectColour(box.UpperLeftCorner.X + 3, box.UpperLeftCorner.Y + 3, 0xB76800, "the text button's box");
    EXPECT_TRUE(inked(box.UpperLeftCorner.X + 10, box.UpperLeftCorner.Y + 5, box.LowerRightCorner.X - 10,
                      box.LowerRightCorner.Y - 5))
        << "the text button's text";

    // Held: the pressed panel at its own place, the normal one gone.
    TouchScreenBase::AddTouchEvent(ETK_BEGAN, x + 30, y + 24, 0);
    frame();
    EXPECT_NE(0u, button.IsActive());
    expectColour(cellX(pressedFrame) + 30, cellY(pressedFrame) + 44, PanelColours[pressedFrame % 8],
                 "the pressed panel");
    expectColour(x + 4, y + 44, 0x000000, "the normal panel while held");
    EXPECT_FALSE(m_state->pressed);

    TouchScreenBase::AddTouchEvent(ETK_ENDED, x + 30, y + 24, 0);
    frame();
    EXPECT_TRUE(m_state->pressed);
    expectColour(x + 4, y + 44, PanelColours[normal % 8], "the panel after the release");
}

} // namespace
