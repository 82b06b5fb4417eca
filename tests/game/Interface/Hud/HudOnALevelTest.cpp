// The HUD as the level frame's layers over a sample level loaded through
// the level's load path: the selected units get their health bars where
// they stand, in the row of their health, and the resources panel reads
// the local player's real resources as they change.
#include "Interface/Hud/CLevelHud.h"

#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Interface/Widgets/CDialogTextBox.h"
#include "headlessmatch/CMatchRunner.h"
#include "HudTestSelection.h"
#include "HudTestStrings.h"

#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace quarn;

namespace {

// World to screen: a tenth of the ground coordinates.
bool tenth(const core::vector3df& p, int& x, int& y) {
    x = int(p.X / 10.f);
    y = int(p.Y / 10.f);
    return true;
}

// The same, with height lifting a point up the screen.
bool tenthRaised(const core::vector3df& p, int& x, int& y) {
    x = int(p.X / 10.f);
    y = int((p.Y - p.Z) / 10.f);
    return true;
}

} // namespace

class HudOnALevel : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 10, {10002, 10003});
        ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
        ASSERT_TRUE(kvtest::writeFile("gol.bin", level.library));
        const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24, nullptr, nullptr);
        CMatchRunner::SSetup setup;
        setup.levelFile = "sample.lvc";
        setup.libraryFile = "gol.bin";
        setup.database = database.database;
        setup.strings = database.strings;
        ASSERT_TRUE(runner.Load(setup));
        runner.Tick();
        game = runner.GetGame();
        ASSERT_TRUE(runner.GetLevel()->HasTickRun());
        selection = new CTestSelection(); // the match deletes it
        selection->SetCurrentSelection(&selected);
        delete game->m_selection;
        game->m_selection = selection;
    }
    // The entities with bars, own or another player's.
    std::vector<Entity*> entitiesOf(bool own) const {
        std::vector<Entity*> out;
        for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities())
            if (entity && !entity->IsResource() && !entity->IsEnergyResource() && entity->m_health > 0.f &&
                (entity->m_playerId == game->m_mainPlayerId) == own)
                out.push_back(entity.get());
        return out;
    }

    CMatchRunner runner;
    Game* game = nullptr;
    EntityList selected;
    CTestSelection* selection = nullptr;
};

TEST_F(HudOnALevel, TheFrameDrawsTheSelectedUnitsBarsAndThePanelReadsTheMatch) {
    // Select every entity with bars: two get hurt.
    std::vector<Entity*> units;
    for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities()) {
        if (!entity || entity->IsResource() || entity->IsEnergyResource() || entity->m_health <= 0.f)
            continue;
        entity->m_visible = 1;
        selected.AddEntity(entity->GetId());
        units.push_back(entity.get());
    }
    ASSERT_GE(units.size(), 3u);
    units[0]->m_health = units[0]->m_maxHealth * 0.25f;
    units[1]->m_health = units[1]->m_maxHealth * 0.6f;
    video::SDriverHolder<> driver;
    driver->logCalls(true);
    CLevelHud hud(CLevelHud::SSetup{});
    hud.SetProjector(&tenth);
    CLevelRenderFrame frame(&hud);
    CLevelRenderFrame::SContext context;
    context.driver = driver.get();
    hud.SetFrameContext(context);
    frame.Render(*runner.GetLevel(), context);

    // Two rectangles per unit (background, then health), each left-aligned
    // in the unit's slot at its projected place.
    // (The level's opening fade covers the screen before them; the worker
    // bars of the player's buildings come after them, from lower rows.)
    std::vector<video::CRecordingDriver::S2DRectangle> drawn;
    for (const video::CRecordingDriver::S2DRectangle& r : driver->get2DRectangles())
        if (r.destination != core::rect<s32>(0, 0, 1024, 600) &&
            r.source.UpperLeftCorner.Y <= 9 * CUnitBars::ROW_HEALTH_BACKGROUND)
            drawn.push_back(r);
    ASSERT_EQ(drawn.size(), 2 * units.size());
    const int atlasRows[] = {CUnitBars::ROW_HEALTH_LOW, CUnitBars::ROW_HEALTH_HIGH, CUnitBars::ROW_HEALTH_FULL};
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        const video::CRecordingDriver::S2DRectangle& background = drawn[2 * i];
        const video::CRecordingDriver::S2DRectangle& health = drawn[2 * i + 1];
        int x = 0, y = 0;
        tenth(units[i]->m_position, x, y);
        CUnitBars::SLifebarInfo info;
        ASSERT_TRUE(CUnitBars::GetEntityLifebarInfo(*units[i], &tenth, info));
        EXPECT_EQ(background.source.UpperLeftCorner.Y, 9 * CUnitBars::ROW_HEALTH_BACKGROUND);
        EXPECT_EQ(background.destination.UpperLeftCorner.X, x - int(info.size * 113.f * 0.5f));
        EXPECT_EQ(background.destination.UpperLeftCorner.Y, info.y);
        EXPECT_EQ(health.source.UpperLeftCorner.Y, 9 * atlasRows[std::min<size_t>(i, 2)]);
        EXPECT_LE(health.destination.getWidth(), background.destination.getWidth());
    }
    EXPECT_EQ(hud.GetUnitBars().GetLastHealthRow(), CUnitBars::HealthRow(units.back()->m_health /
                                                                         units.back()->m_maxHealth));

    // The resources panel's texts follow the local player's purse.
    GamePlayer* player = game->GetMainPlayer();
    ASSERT_TRUE(player);
    player->SetResourcesValue(120, 45, 40, 40);
    CLevelInterfaceNormal::SResources resources;
    ASSERT_TRUE(CLevelInterfaceNormal::GetResources(game, resources));
    EXPECT_EQ(resources.minerals, "120");
    EXPECT_EQ(resources.energy, "45");
    EXPECT_EQ(resources.supply, "40/40");
    EXPECT_TRUE(resources.supplyFull);
    player->AddResources(30, 5);
    ASSERT_TRUE(CLevelInterfaceNormal::GetResources(game, resources));
    EXPECT_EQ(resources.minerals, "150");
    EXPECT_EQ(resources.energy, "50");

    // Disabling the interface takes the panels off; the bars stay, as they
    // are the world's.
    hud.GetControl().EnableInterface(false);
    EXPECT_FALSE(hud.GetInterface().IsResourcesPanelShown());

    // The level keeps the mask of a HUD made on it, for its saved games.
    CLevelHud::SSetup onLevel;
    onLevel.control.maskStorage = &runner.GetLevel()->InterfaceMask();
    CLevelHud levelHud(onLevel);
    EXPECT_EQ(runner.GetLevel()->GetInterfaceMask(), CLevelInterfaceControl::INITIAL_MASK);
    levelHud.GetControl().EnableInterface(false);
    EXPECT_EQ(runner.GetLevel()->GetInterfaceMask(), CLevelInterfaceControl::INITIAL_MASK & ~0xF7DE);
}

TEST_F(HudOnALevel, AStealthedUnitsEnergyStripStandsAboveItAndTheCinematicBandsHideEveryBar) {
    const std::vector<Entity*> own = entitiesOf(true);
    ASSERT_GE(own.size(), 2u);
    for (Entity* e : {own[0], own[1]}) {
        e->m_visible = 1;
        selected.AddEntity(e->GetId());
    }
    own[0]->m_stealthed = 1;
    own[0]->m_stealthProgress = 0.55f;
    ASSERT_FALSE(CUnitBars::CarriesStealthBar(*own[1]));
    // The camera at 6000: the strip 600 world units above the unit.
    const core::vector3df eye(0.f, 0.f, 6000.f);
    CLevelHud::SSetup setup;
    setup.cameraEye = [&eye] { return &eye; };
    CLevelHud hud(setup);
    hud.SetProjector(&tenthRaised);
    CLevelRenderFrame frame(&hud);
    hud.SetFrameBands(&frame.Bands());
    video::SDriverHolder<> driver;
    driver->logCalls(true);
    CLevelRenderFrame::SContext context;
    context.driver = driver.get();
    hud.SetFrameContext(context);
    auto strips = [&driver] {
        std::vector<video::CRecordingDriver::S2DRectangle> out;
        for (const video::CRecordingDriver::S2DRectangle& r : driver->get2DRectangles())
            if (r.source.UpperLeftCorner.Y == 142)
                out.push_back(r);
        return out;
    };
    auto healthBars = [&driver] {
        int n = 0;
        for (const video::CRecordingDriver::S2DRectangle& r : driver->get2DRectangles())
            n += r.source.UpperLeftCorner.Y == 9 * CUnitBars::ROW_HEALTH_BACKGROUND ? 1 : 0;
        return n;
    };

    struct {
        float energy;
        int width;
    } const cases[] = {{0.55f, 11}, {0.999f, 19}, {1.f, 20}, {0.f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.energy);
        own[0]->m_stealthProgress = c.energy;
        driver->clearRecords();
        frame.Render(*runner.GetLevel(), context);
        const std::vector<video::CRecordingDriver::S2DRectangle> drawn = strips();
        ASSERT_EQ(drawn.size(), 1u) << "only the stealthed unit's";
        int x = 0, y = 0;
        tenthRaised(own[0]->m_position + core::vector3df(0.f, 0.f, 600.f), x, y);
        EXPECT_EQ(drawn[0].source, core::rect<s32>(0, 142, c.width, 149));
        EXPECT_EQ(drawn[0].destination, core::rect<s32>(x - 10, y, x - 10 + c.width, y + 8));
        EXPECT_EQ(healthBars(), 2);
    }
    EXPECT_FLOAT_EQ(CUnitBars::StealthLift(3000.f), 400.f);
    EXPECT_EQ(CUnitBars::StealthBar(100, 50, 1.f, 800).source, core::rect<s32>(0, 142, 20, 149));
    EXPECT_EQ(CUnitBars::StealthBar(100, 50, 1.f, 480).source, core::rect<s32>(0, 153, 13, 159));

    // Bands closing over the screen hide the bars; fully open bands do not.
    frame.Bands().active = true;
    frame.Bands().current = 250.f;
    driver->clearRecords();
    frame.Render(*runner.GetLevel(), context);
    EXPECT_EQ(healthBars(), 0);
    EXPECT_TRUE(strips().empty());
    frame.Bands().current = 0.f;
    driver->clearRecords();
    frame.Render(*runner.GetLevel(), context);
    EXPECT_EQ(healthBars(), 2);
}

TEST_F(HudOnALevel, TheSelectionPanelShowsOwnUnitsIconsAndOnlyTheNameOfOneEnemy) {
    CLevelInterfaceNormal panel;
    panel.SetSelectionPanelShown(true);
    const std::vector<Entity*> own = entitiesOf(true);
    const std::vector<Entity*> others = entitiesOf(false);
    ASSERT_GE(own.size(), 2u);
    ASSERT_GE(others.size(), 2u);

    // Own units: a run per icon, as many as selected.
    for (Entity* e : own)
        selected.AddEntity(e->GetId());
    panel.Draw(255);
    int counted = 0;
    for (const CLevelInterfaceNormal::SIconRun& run : panel.GetDrawnRuns())
        counted += run.count;
    EXPECT_EQ(counted, int(own.size()));

    // One enemy: its name and health, no icons and no job.
    selected.Clear();
    selected.AddEntity(others[0]->GetId());
    panel.Draw(255);
    EXPECT_TRUE(panel.GetDrawnRuns().empty());
    EXPECT_EQ(panel.GetDrawnJobBar().getWidth(), 0);
    // Several enemies: nothing at all.
    selected.AddEntity(others[1]->GetId());
    panel.Draw(255);
    EXPECT_TRUE(panel.GetDrawnRuns().empty());
    // A selection whose entities are gone draws nothing either.
    selected.Clear();
    selected.AddEntity(999999);
    panel.Draw(255);
    EXPECT_TRUE(panel.GetDrawnRuns().empty());
}

// Without the interface and dialogue sheets (no sprites at all), a level
// message still stands right of the portrait's place, shows its words at
// once, pages on and ends; each missing sheet is one warning.
TEST_F(HudOnALevel, WithoutItsSheetsALevelMessageShowsItsWordsAtOnceAndEndsAfterItsPages) {
    CHudTestStrings strings(2, {{"STR_BRIEFING_1", "First words"}, {"STR_BRIEFING_2", "Second words"}});
    CGameLogCapture log;
    CLevelHud::SSetup setup;
    setup.control.screenWidth = 1024;
    setup.control.screenHeight = 600;
    CLevelHud hud(setup);
    ILevelMessage& message = hud.GetLevelMessage();
    const core::rect<short> box = message.GetTextBox()->GetRect();
    EXPECT_GT(box.UpperLeftCorner.X, 0);
    EXPECT_GT(box.getWidth(), ILevelMessage::TEXT_BOX_EXTRA_WIDTH);
    EXPECT_GT(box.getHeight(), 0);
    EXPECT_LE(box.LowerRightCorner.X, 1024);
    EXPECT_LE(box.LowerRightCorner.Y, 600);

    game->m_lastTickLength = 1000;
    const std::vector<int> pages = {strings.id(0), strings.id(1)};
    ASSERT_TRUE(message.Init(pages, CDialogTextBox::WAIT_FOR_TAP, 148));
    ASSERT_TRUE(message.Init(pages, CDialogTextBox::WAIT_FOR_TAP, 148));
    hud.UpdateInterface(16.f, false);
    ASSERT_TRUE(message.IsEnabled());
    EXPECT_EQ(message.GetTextBox()->GetText(), "First words");
    EXPECT_TRUE(message.GetTextBox()->IsFullyShown()) << "no frame to wait for";

    runner.GetLevel()->SetSkippingCinematic(true);
    hud.UpdateInterface(16.f, false);
    EXPECT_EQ(message.GetTextBox()->GetText(), "Second words");
    hud.UpdateInterface(16.f, false);
    hud.UpdateInterface(16.f, false);
    EXPECT_FALSE(message.IsEnabled()) << "ended after its last page";
    runner.GetLevel()->SetSkippingCinematic(false);

    int noTextBox = 0, noFrame = 0;
    for (const CGameLogCapture::SEntry& e : log.entries()) {
        if (e.level != ELL_WARNING)
            continue;
        noTextBox += e.text.find("frame module 311") != std::string::npos ? 1 : 0;
        noFrame += e.text.find(ILevelMessage::DIALOG_SPRITE) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(noTextBox, 1);
    EXPECT_EQ(noFrame, 1) << "one warning for the two messages";
}

TEST(LevelInterfacePanels, TheJobBarGrowsWithTheJobAndIsTwoPixelsHighPer480OfScreenWidth) {
    struct {
        int screen, height;
    } const screens[] = {{1024, 4}, {800, 2}, {480, 2}, {960, 4}};
    for (const auto& c : screens) {
        const quarn::core::rect<int> bar = CLevelInterfaceNormal::JobBar(600, 30, 24, 100, c.screen, 50);
        EXPECT_EQ(bar.getHeight(), c.height) << c.screen;
        EXPECT_EQ(bar.LowerRightCorner.Y, 100 + 12 - 3);
        EXPECT_EQ(bar.UpperLeftCorner.X, 600 - 113 - 30 - 15);
    }
    EXPECT_EQ(CLevelInterfaceNormal::JobBar(600, 30, 24, 100, 1024, 0).getWidth(), 0);
    EXPECT_EQ(CLevelInterfaceNormal::JobBar(600, 30, 24, 100, 1024, 50).getWidth(), 15);
    EXPECT_EQ(CLevelInterfaceNormal::JobBar(600, 30, 24, 100, 1024, 100).getWidth(), 30);
    // The health text's colours follow the bar rows.
    EXPECT_EQ(CLevelInterfaceNormal::HealthFont(0), 0x08FFBC02u);
    EXPECT_EQ(CLevelInterfaceNormal::HealthFont(2), 0x08C20001u);
    EXPECT_EQ(CLevelInterfaceNormal::HealthFont(3), 0x0803BA02u);
}
