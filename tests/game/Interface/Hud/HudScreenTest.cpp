// The HUD on the sample content, drawn through the GL ES 2 driver on
// llvmpipe and read back, at both screen sizes the tablet family has: the
// selected units' health bars in their rows' colours, the resources panel's
// values in the small font with the supply at its limit in red. The level's
// button layout comes from the content's "interface.dat".
#include "../InterfaceFixtures.h"

#include "content/CContentBuilder.h"

#include "Application/Application.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Controls/CButtonMinimap.h"
#include "Interface/FontHelper.h"
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Widgets/CSlider.h"
#include "Interface/Hud/CObjectiveArrowPointer.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CDialogTextBox.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "headlessmatch/CMatchRunner.h"
#include "HudTestSelection.h"
#include "HudTestStrings.h"

#include "support/Builtin2DEffects.h"
#include "support/HeadlessGL.h"
#include "support/PngFixtures.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/HudAtlasWriter.h"
#include "writers/SampleLevel.h"
#include "writers/SampleStrings.h"

#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/texture/CTextureManager.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace quarn;

namespace {

// World to screen: an eighth, about the screen's centre.
int s_width = 1024, s_height = 600;
bool screenTenth(const core::vector3df& p, int& x, int& y) {
    x = s_width / 2 + int(p.X / 8.f);
    y = s_height / 2 + int(p.Y / 8.f);
    return true;
}

} // namespace

// A state that draws the level frame with the HUD as its layers.
class CHudScreenState : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 2; }
    void Update() override {}
    void Render() override {
        frame->Render(*level, context);
        if (gl)
            pixels = gl->readPixels();
    }
    CLevelRenderFrame* frame = nullptr;
    CLevel* level = nullptr;
    CLevelRenderFrame::SContext context;
    const kvtest::HeadlessGL* gl = nullptr;
    std::vector<uint8_t> pixels;
};

struct SScreen {
    int width, height;
};

class HudScreen : public kvtest::TempDataDirTest, public ::testing::WithParamInterface<SScreen> {
protected:
    void SetUp() override {
        W = s_width = GetParam().width;
        H = s_height = GetParam().height;
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;

        const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 10, {10002, 10003});
        ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
        ASSERT_TRUE(kvtest::writeFile("gol.bin", level.library));
        const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24, nullptr, nullptr);
        CMatchRunner::SSetup setup;
        setup.levelFile = "sample.lvc";
        setup.libraryFile = "gol.bin";
        setup.database = database.database;
        setup.strings = database.strings;
        ASSERT_TRUE(m_runner.Load(setup));
        m_runner.Tick();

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
        m_app = Application::GetInstance();
        m_device.grab();
        m_app->Init(&m_device);
        m_sprites.reset(new CSpriteManager(m_driver, g_FileSystem.get()));
        ASSERT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
    }
    void TearDown() override {
        m_hud.reset();
        if (m_app) {
            m_app->Quit();
            m_sprites.reset();
        }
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

    // The state that draws the level frame with the HUD and reads it back
    // (pushed by the test).
    void makeState(CLevelRenderFrame& levelFrame, CLevel* level) {
        m_state = new CHudScreenState();
        m_state->frame = &levelFrame;
        m_state->level = level;
        m_state->gl = &m_gl;
        m_state->context.driver = m_driver;
        m_state->context.screenWidth = W;
        m_state->context.screenHeight = H;
        m_state->context.interfaceOpacity = 1.f;
        m_hud->SetFrameContext(m_state->context);
    }
    void frame() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        m_app->Update();
    }
    // With KV_HUD_SCREENSHOT_DIR set, the frame read back is kept there as
    // "hud-<width>x<height>.png" to look at.
    void keepScreenshot() const {
        const char* dir = std::getenv("KV_HUD_SCREENSHOT_DIR");
        if (!dir || m_state->pixels.size() < size_t(W) * size_t(H) * 4)
            return;
        kvtest::PngFileFields png;
        png.width = uint32_t(W);
        png.height = uint32_t(H);
        png.colorType = 2; // RGB
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const u32 c = rgb(x, y);
                png.rows.insert(png.rows.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        const std::vector<unsigned char> bytes = kvtest::makePng(png);
        std::ofstream(std::string(dir) + "/hud-" + std::to_string(W) + "x" + std::to_string(H) + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 rgb(int x, int y) const {
        const std::vector<uint8_t>& p = m_state->pixels;
        const size_t at = (size_t(H - 1 - y) * size_t(W) + size_t(x)) * 4;
        return at + 3 < p.size() ? (u32(p[at]) << 16) | (u32(p[at + 1]) << 8) | p[at + 2] : 0xFFFFFFFFu;
    }
    static bool near(u32 a, u32 b, int tolerance) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }
    // Pixels near the colour in the rectangle.
    int count(int x0, int y0, int x1, int y1, u32 colour, int tolerance) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(W, x1); ++x)
                n += near(rgb(x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    int W = 1024, H = 600;
    CMatchRunner m_runner;
    kvtest::HeadlessGL m_gl;
    kvinterface::CTestDevice m_device;
    video::IVideoDriver* m_driver = nullptr;
    video::C2DDriver* m_drawer = nullptr;
    Application* m_app = nullptr;
    std::unique_ptr<CSpriteManager> m_sprites;
    std::unique_ptr<CLevelHud> m_hud;
    CHudScreenState* m_state = nullptr;
};

TEST_P(HudScreen, BarsInTheirRowsColoursAndTheResourcesOfThePlayer) {
    Game* game = m_runner.GetGame();
    CLevel* level = m_runner.GetLevel();
    // Three selected units at 25 %, 60 % and full health.
    EntityList selected;
    std::vector<Entity*> units;
    for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities()) {
        if (!entity || !entity->IsUnit() || entity->m_health <= 0.f || units.size() == 3)
            continue;
        entity->m_visible = 1;
        selected.AddEntity(entity->GetId());
        units.push_back(entity.get());
    }
    ASSERT_EQ(units.size(), 3u);
    for (size_t i = 0; i < units.size(); ++i)
        units[i]->m_position = core::vector3df(1000.f * (float(i) - 1.f), 0.f, 0.f);
    units[0]->m_health = units[0]->m_maxHealth * 0.25f;
    units[1]->m_health = units[1]->m_maxHealth * 0.6f;
    CTestSelection* selection = new CTestSelection();
    selection->SetCurrentSelection(&selected);
    delete game->m_selection;
    game->m_selection = selection;
    game->GetMainPlayer()->SetResourcesValue(1234, 567, 40, 40);

    // The content's layout, as a player's saved one stands, on the
    // program's 1024 x 600 screen; the other screen has none and keeps
    // its built-in places.
    const bool programScreen = W == 1024;
    if (programScreen) {
        ASSERT_TRUE(kvtest::writeFile("data/interface.dat", kvtest::readFile("app/native/data/interface.dat")));
    }
    CLevelHud::SSetup setup;
    setup.control.screenWidth = W;
    setup.control.screenHeight = H;
    // A campaign: the objectives button, and with it the objective arrows.
    setup.control.campaign = true;
    // On the program's screen the interface sheet is loaded with the level,
    // and the buttons are drawn from it.
    if (programScreen) {
        ASSERT_EQ(CSpriteManager::ER_LOADED, m_sprites->LoadSprite(ILevelMessage::INTERFACE_SPRITE, false));
    }
    m_hud.reset(new CLevelHud(setup));
    m_hud->SetProjector(&screenTenth);
    m_hud->CreateInterface(m_driver, g_FileSystem.get());
    EXPECT_EQ(m_hud->GetControl().GetLastLoadResult(),
              programScreen ? CInterfaceFile::EIR_OK : CInterfaceFile::EIR_NO_FILE);
    EXPECT_EQ(m_hud->GetControl().GetSkipButton()->GetPosX(), W - 10);
    EXPECT_EQ(m_hud->GetControl().GetFollowButton()->GetPosY(), H);

    CLevelRenderFrame levelFrame(m_hud.get());
    makeState(levelFrame, level);
    // An objective far below the screen: its arrow stands on the edge
    // polyline, unturned, pointing down at it.
    SObjectiveArrow arrow;
    arrow.id = 77;
    arrow.kind = 2;
    arrow.position = core::vector3df(0.f, 8.f * 4000.f, 0.f);
    ASSERT_TRUE(game->m_objectiveArrows.Add(arrow));
    level->SetScreenFadeRemaining(0);
    m_app->PushState(m_state);
    frame();
    ASSERT_FALSE(m_state->pixels.empty());
    keepScreenshot();

    const int rows[] = {CUnitBars::ROW_HEALTH_LOW, CUnitBars::ROW_HEALTH_HIGH, CUnitBars::ROW_HEALTH_FULL};
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        CUnitBars::SLifebarInfo info;
        ASSERT_TRUE(CUnitBars::GetEntityLifebarInfo(*units[i], &screenTenth, info));
        const CUnitBars::SBar health = CUnitBars::LifeBar(info.x, info.y, info.row, info.size * info.fill, info.size,
                                                          CUnitBars::STEP_HEALTH, W);
        const CUnitBars::SBar background = CUnitBars::LifeBar(info.x, info.y, CUnitBars::ROW_HEALTH_BACKGROUND,
                                                              info.size, info.size, CUnitBars::STEP_HEALTH, W);
        const int mid = health.destination.UpperLeftCorner.Y + health.destination.getHeight() / 2;
        const int x1 = health.destination.UpperLeftCorner.X;
        EXPECT_TRUE(near(rgb(x1 + 1, mid), kvwriters::BarRowColour(rows[i]), 12))
            << std::hex << rgb(x1 + 1, mid) << std::dec << " at " << x1 + 1 << "," << mid << " size " << info.size;
        if (health.destination.LowerRightCorner.X + 2 < background.destination.LowerRightCorner.X) {
            EXPECT_TRUE(near(rgb(background.destination.LowerRightCorner.X - 2, mid),
                             kvwriters::BarRowColour(CUnitBars::ROW_HEALTH_BACKGROUND), 12))
                << "the background beyond the health";
        }
    }

    {
        int x = 0, y = 0;
        screenTenth(arrow.position, x, y);
        const core::vector2df at = CObjectiveArrowPointer::Place(core::vector2df(float(W / 2), float(H / 2)),
                                                                 core::vector2df(float(x), float(y)), true);
        const core::rect<int> cell = CObjectiveArrowPointer::Destination(m_hud->GetBobCounter(), true);
        const int ax = int(at.X), top = int(at.Y) + cell.UpperLeftCorner.Y, bottom = int(at.Y) + cell.LowerRightCorner.Y;
        const u32 ink = kvwriters::ArrowKindColour(arrow.kind);
        EXPECT_TRUE(near(rgb(ax, top + 10), ink, 12)) << "the shaft, " << std::hex << rgb(ax, top + 10);
        EXPECT_TRUE(near(rgb(ax, bottom - 6), ink, 12)) << "the tip, " << std::hex << rgb(ax, bottom - 6);
        EXPECT_FALSE(near(rgb(ax - 30, bottom - 6), ink, 12)) << "the head narrows to its tip";
        EXPECT_FALSE(near(rgb(ax, bottom + 6), ink, 12)) << "nothing below the edge point";
    }

    // The values in white ink, the full supply in red.
    const int* at = m_hud->GetInterface().GetValuePositions();
    const int lineHeight = 20;
    EXPECT_GT(count(at[0], at[1] - lineHeight, at[0] + 80, at[1] + lineHeight, 0xFFFFFF, 40), 10) << "minerals";
    EXPECT_GT(count(at[2], at[3] - lineHeight, at[2] + 80, at[3] + lineHeight, 0xFFFFFF, 40), 10) << "energy";
    EXPECT_GT(count(at[4], at[5] - lineHeight, at[4] + 80, at[5] + lineHeight, 0xFF4444, 40), 10) << "supply in red";
    EXPECT_EQ(count(at[4], at[5] - lineHeight, at[4] + 80, at[5] + lineHeight, 0xFFFFFF, 40), 0);

    // One under the limit: the supply turns white.
    game->GetMainPlayer()->SetResourcesValue(1234, 567, 39, 40);
    frame();
    EXPECT_EQ(count(at[4], at[5] - lineHeight, at[4] + 80, at[5] + lineHeight, 0xFF4444, 40), 0);
    EXPECT_GT(count(at[4], at[5] - lineHeight, at[4] + 80, at[5] + lineHeight, 0xFFFFFF, 40), 10);

    if (!programScreen)
        return;
    // A new alert: the next-event button lights up amber round its symbol
    // while bit 9 of its 2000 ms timer is set (from 2000 down to 1536 and
    // from 1023 to 512) and shows its plain face between and after.
    const core::rect<short> button = m_hud->GetControl().GetNextEventButton()->GetRect();
    const int cx = (button.UpperLeftCorner.X + button.LowerRightCorner.X) / 2;
    const int cy = (button.UpperLeftCorner.Y + button.LowerRightCorner.Y) / 2;
    const int reach = (button.LowerRightCorner.X - button.UpperLeftCorner.X) / 4;
    const auto amber = [&] { return count(cx - reach, cy - reach, cx + reach, cy + reach, 0xE8A33C, 16); };
    const int area = 4 * reach * reach;
    EXPECT_EQ(0, amber()) << "no alert yet";
    m_hud->RestartNewAlertIndicator(2000);
    // (ms of the update, lit after it): 1900, 1400, 900, 500, 0.
    const std::pair<float, bool> steps[] = {{100.f, true}, {500.f, false}, {500.f, true}, {400.f, false},
                                            {600.f, false}};
    for (const auto& step : steps) {
        m_hud->UpdateInterface(step.first, false);
        frame();
        SCOPED_TRACE(m_hud->GetNextEventBlink());

        if (step.second)
            EXPECT_GT(amber(), area / 2);
        else
            EXPECT_EQ(0, amber());
    }
}

// The match's minimap in the HUD's interface pass: the unexplored fog over
// the whole square, a dot of each player's colour at its unit's mapped
// pixel, the camera's outline in white; and nothing once slid out.
TEST_P(HudScreen, MinimapShowsFogDotsAndTheCameraOutline) {
    Game* game = m_runner.GetGame();
    CLevel* level = m_runner.GetLevel();
    Terrain* terrain = game->m_terrain;
    ASSERT_TRUE(terrain);
    const float* b = terrain->GetBounds();
    const auto world = [b](float fx, float fy) {
        return core::vector3df(b[0] + fx * (b[3] - b[0]), b[1] + fy * (b[4] - b[1]), 0.f);
    };
    CButtonMinimap minimap(CButtonMinimap::LayoutFor(b, terrain->GetWidth(), terrain->GetHeight(), W, H));
    const SMinimapLayout& layout = minimap.Layout();
    // Unexplored everywhere, drawn opaque so that the probe reads black.
    minimap.Image().SetVisibilityAlpha(1, 255);
    terrain->InitMinimapData(layout.width);
    game->m_fogOfWar = true;

    // A unit of the local player and one of another player (an enemy) in sight.
    std::vector<Entity*> units;
    for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities())
        if (entity && entity->IsUnit() && entity->m_health > 0.f && units.size() < 2)
            units.push_back(entity.get());
    ASSERT_EQ(units.size(), 2u);
    Entity* own = units[0];
    Entity* enemy = units[1];
    own->m_playerId = game->m_mainPlayerId;
    enemy->m_playerId = game->m_mainPlayerId == 1 ? 2 : 1;
    ASSERT_TRUE(game->GetMainPlayer()->IsPlayerEnemy(enemy->m_playerId));
    // Other entities out of the way: only the two dots are checked.
    for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities())
        if (entity && entity.get() != own && entity.get() != enemy)
            entity->m_visible = 0;
    own->m_visible = enemy->m_visible = 1;
    own->m_stealthed = enemy->m_stealthed = 0;
    own->m_position = world(0.3f, 0.3f);
    enemy->m_position = world(0.7f, 0.7f);
    const auto dotAt = [&](const Entity& entity) {
        int tx = 0, ty = 0;
        terrain->GetCoordFromPos(entity.m_position.X, entity.m_position.Y, tx, ty);
        return layout.TileToPixel(tx, ty);
    };
    const core::vector3df corners[4] = {world(0.4f, 0.6f), world(0.6f, 0.6f), world(0.4f, 0.4f),
                                        world(0.6f, 0.4f)};
    const CMinimapView::SOutline outline = CMinimapView::OutlineOf(layout, *terrain, corners);

    CLevelHud::SSetup setup;
    setup.control.screenWidth = W;
    setup.control.screenHeight = H;
    m_hud.reset(new CLevelHud(setup));
    m_hud->SetProjector(&screenTenth);
    m_hud->CreateInterface(m_driver, g_FileSystem.get());
    // A grey ground under the square (the screen behind it is black), so
    // that the fog shows.
    const core::rect<int> square(layout.x0, layout.y0, layout.x0 + layout.width, layout.y0 + layout.height);
    m_hud->SetMinimapDrawer([&](video::IVideoDriver* driver, int alpha) {
        video::C2DDriver::set2DTexture(driver, boost::intrusive_ptr<video::ITexture>(), true);
        video::C2DDriver::draw2DRectangle(driver, video::SColor(128, 128, 128, 255), square);
        minimap.DrawUnitsAndRect(driver, alpha, *game, level, corners);
    });
    // The sample sheet's ping animations are blank: the pings the HUD hands
    // on are recorded on their way to the minimap.
    std::vector<core::vector3df> pingsDrawn;
    m_hud->SetPingDrawer([&](const core::vector3df& at, const CSpriteInstance* ping) {
        pingsDrawn.push_back(at);
        minimap.RenderMinimapPing(at, ping);
    });
    // A white ping near the minimap's top edge.
    ASSERT_EQ(CSpriteManager::ER_LOADED, m_sprites->LoadSprite(ILevelMessage::INTERFACE_SPRITE, false));
    CSprite* sheet = m_sprites->GetSprite(ILevelMessage::INTERFACE_SPRITE);
    ASSERT_TRUE(sheet);
    m_hud->GetPings().SetSheet(sheet);
    const core::vector3df pingAt = world(0.9f, 0.5f);
    ASSERT_GE(m_hud->GetPings().AddMinimapPing(-1, pingAt, CMinimapPings::PING_WHITE, 0, 0, 0), 0);
    m_hud->UpdateInterface(16.f, false);
    CLevelRenderFrame levelFrame(m_hud.get());
    makeState(levelFrame, level);
    level->SetScreenFadeRemaining(0);
    m_app->PushState(m_state);
    // What is shown is the picture of the frame before.
    frame();
    EXPECT_FALSE(minimap.View().Shown());
    frame();
    ASSERT_TRUE(minimap.View().Shown());
    keepScreenshot();

    const int fogX = layout.x0 + 2, fogY = layout.y0 + layout.height - 3;
    EXPECT_TRUE(near(rgb(fogX, fogY), 0x000000, 8)) << std::hex << rgb(fogX, fogY);
    const core::vector2di ownAt = dotAt(*own), enemyAt = dotAt(*enemy);
    EXPECT_TRUE(near(rgb(ownAt.X, ownAt.Y), 0x00FF00, 12)) << std::hex << rgb(ownAt.X, ownAt.Y);
    EXPECT_TRUE(near(rgb(enemyAt.X, enemyAt.Y), 0xFF0000, 12)) << std::hex << rgb(enemyAt.X, enemyAt.Y);
    ASSERT_TRUE(outline.valid);
    for (const auto& line : {std::make_pair(0, 1), std::make_pair(1, 3), std::make_pair(3, 2), std::make_pair(2, 0)}) {
        const core::vector2di a = outline.corners[line.first], c = outline.corners[line.second];
        const int mx = (a.X + c.X) / 2, my = (a.Y + c.Y) / 2;
        EXPECT_GT(count(mx - 1, my - 1, mx + 2, my + 2, 0xFFFFFF, 16), 0)
            << "the outline's side " << line.first << "-" << line.second << " at " << mx << "," << my;
    }

    ASSERT_EQ(pingsDrawn.size(), 2u) << "the active ping, once a frame";
    EXPECT_EQ(pingsDrawn[1], pingAt);

    // Slid out: the square shows only the ground behind it.
    minimap.ToggleSlide();
    for (int i = 0; i < 10; ++i)
        minimap.Update(16);
    ASSERT_TRUE(minimap.Slide().IsOut());
    frame();
    EXPECT_EQ(count(layout.x0, layout.y0, layout.x0 + layout.width, layout.y0 + layout.height, 0x808080, 8),
              layout.width * layout.height);
}

// The mission script's message where the script placed it (already in
// screen pixels), typed out letter by letter: nothing before its first
// letters, the whole line once typed, nothing once its time has run out.
TEST_P(HudScreen, TheScriptMessageIsDrawnWhereItWasPlacedAndTypedOut) {
    CLevel* level = m_runner.GetLevel();
    CLevelHud::SSetup setup;
    setup.control.screenWidth = W;
    setup.control.screenHeight = H;
    m_hud.reset(new CLevelHud(setup));
    m_hud->SetProjector(&screenTenth);
    m_hud->CreateInterface(m_driver, g_FileSystem.get());
    SScriptMessage message;
    message.text = "HOLD THE BRIDGE";
    message.timeMs = 2000;
    message.x = W / 2;
    message.y = H / 2;
    message.splitWidth = W / 2;
    message.letterByLetter = true;
    m_hud->GetScriptOverlays().ShowMessage(message);
    CLevelRenderFrame levelFrame(m_hud.get());
    makeState(levelFrame, level);
    level->SetScreenFadeRemaining(0);
    m_app->PushState(m_state);
    const int lineTop = H / 2, lineBottom = H / 2 + 40;
    const auto lit = [&](int x0, int x1) { return (x1 - x0) * 40 - count(x0, lineTop, x1, lineBottom, 0x000000, 24); };
    frame();
    frame();
    EXPECT_EQ(0, lit(W / 2, W)) << "no letter typed yet";

    m_hud->UpdateInterface(1000.f, false);
    frame();
    frame();
    keepScreenshot();
    EXPECT_GT(lit(W / 2, W / 2 + 200), 40) << "the line starts at the message's place";
    EXPECT_EQ(0, lit(W / 4, W / 2 - 4)) << "and nothing stands left of it";

    m_hud->UpdateInterface(1000.f, false);
    frame();
    frame();
    EXPECT_EQ(0, lit(W / 2, W)) << "gone once its time has run out";
}

// The campaign's briefing: the sample dialogue box opens behind the text
// box, the words are typed into the box (bright glyph pixels inside it,
// none before the box is open), the next page follows, and after the last
// one the whole dialogue is gone.
TEST_P(HudScreen, TheLevelMessagesWordsAreDrawnInItsBoxAndItEndsAfterItsPages) {
    CHudTestStrings strings(2, {{"STR_BRIEFING_1", "Destroy the outpost"}, {"STR_BRIEFING_2", "Good luck"}});
    // The sample interface pack, which names the speakers.
    kvtest::StringPackCompiler::Strings interfaceTexts;
    for (const std::string& text : kvwriters::sampleEnglishTexts("Interface"))
        interfaceTexts.push_back({"STR_" + std::to_string(interfaceTexts.size()), text});
    strings.AddPack(kvwriters::sampleStringSlot("Interface"), interfaceTexts);
    for (const char* sheet : {ILevelMessage::INTERFACE_SPRITE, ILevelMessage::DIALOG_SPRITE})
        ASSERT_EQ(CSpriteManager::ER_LOADED, m_sprites->LoadSprite(sheet, false)) << sheet;
    CLevelHud::SSetup setup;
    setup.control.screenWidth = W;
    setup.control.screenHeight = H;
    setup.texts = [](int id) {
        const char* text = CWidgetContext::GetString(id);
        return std::string(text ? text : "");
    };
    m_hud.reset(new CLevelHud(setup));
    m_hud->CreateInterface(m_driver, g_FileSystem.get());
    CLevel* level = m_runner.GetLevel();
    CLevelRenderFrame levelFrame(m_hud.get());
    makeState(levelFrame, level);
    level->SetScreenFadeRemaining(0);
    m_app->PushState(m_state);
    Game::s_game->m_lastTickLength = 1000;

    ILevelMessage& message = m_hud->GetLevelMessage();
    const core::rect<short> box = message.GetTextBox()->GetRect();
    ASSERT_GT(box.getWidth(), ILevelMessage::TEXT_BOX_EXTRA_WIDTH);
    ASSERT_GT(box.getHeight(), 0);
    const auto glyphs = [&] {
        return count(box.UpperLeftCorner.X, box.UpperLeftCorner.Y, box.LowerRightCorner.X, box.LowerRightCorner.Y,
                     0xFFFFFF, 40);
    };
    ASSERT_TRUE(message.Init({strings.id(0), strings.id(1)}, CDialogTextBox::WAIT_FOR_TAP, 148));
    // What is shown is the picture of the frame before.
    m_hud->UpdateInterface(16.f, false);
    frame();
    frame();
    EXPECT_EQ(glyphs(), 0) << "the box is still opening";
    for (int i = 0; i < 8; ++i)
        m_hud->UpdateInterface(16.f, false);
    ASSERT_TRUE(message.GetTextBox()->IsFullyShown());
    frame();
    frame();
    keepScreenshot();
    const int firstPage = glyphs();
    EXPECT_GT(firstPage, 40) << "the words in the box";
    // Above the box, the speaker's name (checked on the wide screen only:
    // this fixture's application mounts the 1024-wide sheets at every
    // width, and the name's place on the narrow screens assumes their own).
    EXPECT_EQ("Gunner", message.SpeakerName());
    if (W == 1024) {
        EXPECT_GT(count(box.UpperLeftCorner.X - 40, box.UpperLeftCorner.Y - H / 10, box.UpperLeftCorner.X + 200,
                        box.UpperLeftCorner.Y, 0xFFFFFF, 40),
                  20)
            << "the speaker's name";
    }
    const int leftOfBox = box.UpperLeftCorner.X - 4;
    EXPECT_GT(count(0, box.UpperLeftCorner.Y, leftOfBox, box.LowerRightCorner.Y, 0x000000, 8), 0);
    EXPECT_LT(count(0, box.UpperLeftCorner.Y, leftOfBox, box.LowerRightCorner.Y, 0x000000, 8),
              leftOfBox * box.getHeight()) << "the portrait and the dialogue box are drawn";

    level->SetSkippingCinematic(true);
    m_hud->UpdateInterface(16.f, false);
    level->SetSkippingCinematic(false);
    m_hud->UpdateInterface(16.f, false);
    ASSERT_TRUE(message.IsEnabled());
    EXPECT_EQ(message.GetTextBox()->GetText(), "Good luck");
    frame();
    frame();
    EXPECT_GT(glyphs(), 0);
    EXPECT_LT(glyphs(), firstPage) << "the shorter second page";
    level->SetSkippingCinematic(true);
    m_hud->UpdateInterface(16.f, false);
    level->SetSkippingCinematic(false);
    EXPECT_FALSE(message.IsEnabled());
    frame();
    frame();
    EXPECT_EQ(glyphs(), 0);
    const int top = box.UpperLeftCorner.Y - H / 10;
    EXPECT_EQ(count(0, top, box.LowerRightCorner.X, box.LowerRightCorner.Y, 0x000000, 8),
              box.LowerRightCorner.X * (box.LowerRightCorner.Y - top))
        << "nothing of the dialogue is left";
}

// The zoom slider and the camera's zoom: a knob the player moves sets the
// zoom; a zoom set elsewhere (a loaded game's camera, a script) is not
// overwritten by the knob, which follows it, from the first frame on.
TEST_P(HudScreen, TheZoomSliderSetsTheCamerasZoomAndFollowsAZoomSetElsewhere) {
    ASSERT_EQ(CSpriteManager::ER_LOADED, m_sprites->LoadSprite(ILevelMessage::INTERFACE_SPRITE, false));
    CLevelHud::SSetup setup;
    setup.control.screenWidth = W;
    setup.control.screenHeight = H;
    setup.control.defaultZoom = 0.5f;
    m_hud.reset(new CLevelHud(setup));
    m_hud->CreateInterface(m_driver, g_FileSystem.get());
    CSlider* slider = m_hud->GetControl().GetZoomSlider();
    ASSERT_NE(nullptr, slider);
    float zoom = 0.25f;
    m_hud->SetCameraZoom([&zoom]() { return &zoom; });
    m_hud->UpdateInterface(16.f, false);
    EXPECT_FLOAT_EQ(0.25f, zoom) << "the loaded camera's zoom stays";
    EXPECT_FLOAT_EQ(0.25f, slider->GetValue()) << "and the knob stands at it";

    slider->SetValue(0.75f);
    m_hud->UpdateInterface(16.f, false);
    EXPECT_FLOAT_EQ(0.75f, zoom) << "the moved knob zooms";

    zoom = 0.1f;
    m_hud->UpdateInterface(16.f, false);
    m_hud->UpdateInterface(16.f, false);
    EXPECT_FLOAT_EQ(0.1f, zoom) << "a script's zoom is not taken back";
    EXPECT_FLOAT_EQ(0.1f, slider->GetValue());
}

INSTANTIATE_TEST_SUITE_P(Screens, HudScreen, ::testing::Values(SScreen{1024, 600}, SScreen{800, 480}),
                         [](const ::testing::TestParamInfo<SScreen>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
