// A match from the menus to its end on the application's instance without
// a device (nothing is drawn): the loading state's phases on a skirmish of
// loose files in the data root, the state ended in each phase, saved games
// that load or are refused, the running state's end, and the single-player
// road driven by touches on its buttons, from the main menu into a running
// skirmish whose computer player gives orders.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "Gamestates/Game/CMatchLevelServices.h"
#include "Gamestates/Game/GS_EndLevel.h"
#include "Gamestates/Game/GS_InGameMenu.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/CRatedMatchResult.h"
#include "Gamestates/Game/GS_MultiplayerMenuStatistics.h"
#include "Gamestates/Game/GS_PlayerDead.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/GS_RunGame.h"
#include "Gamestates/Game/ReplayControl.h"
#include "Multiplayer/RTSReplay.h"
#include "headlessmatch/CMatchRunner.h"
#include "Gamestates/Menu/CMenuServices.h"
#include "Gamestates/Menu/GS_Confirm.h"
#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Gamestates/Menu/GS_SelectCampaign.h"
#include "Gamestates/Menu/GS_SelectDifficulty.h"
#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Gamestates/Menu/GS_SinglePlayer.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Data/RTSStream.h"
#include "Interface/Widgets/CSlider.h"
#include "Sound/CorvaSoundManager.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"
#include "Application/Input/TouchScreenBase.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "platform/keycodes.h"
#include "support/video/SDriverHolder.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Gameplay/Core/Level/ILevelCatalogueSource.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/IEntitySounds.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "content/CContentBuilder.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Controls/BaseFullScreenControl.h"
#include "Interface/Controls/CButtonMinimap.h"
#include "Interface/Controls/CommandButtonsManager.h"
#include "Interface/CSpriteManager.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Interface/Controls/GroupBtnControl.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/Hud/CMinimapPings.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/MpManager.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/RTSMpManager.h"
#include "Interface/Selection/SelectionManager.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "writers/SpriteSheet.h"
#include "../../Interface/Controls/PanelSheet.h"
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Hud/CLevelInterfaceControl.h"
#include "Interface/Hud/CObjectivesDisplay.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CTab.h"
#include "Interface/Widgets/CTabControl.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "support/CGameLogCapture.h"
#include "support/GlaPacker.h"
#include "support/TempDataDir.h"
#include "writers/WavWriter.h"
#include "platform/control.h"
#include "corva/CorvaEngine.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"
#include "writers/SampleLevelScripts.h"
#include "writers/StringPackCompiler.h"
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Camera/CPlayerController.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Interface/Selection/CLevelSelection.h"
#include "Interface/Selection/SelectionManager.h"
#include "quarn/core/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

quarn::u32 s_now = 0;

// Where the player's units stand, by id.
std::map<int, quarn::core::vector2df> unitPlaces(const GamePlayer& player) {
    std::map<int, quarn::core::vector2df> places;
    for (const ManagedPtr<Entity>& handle : player.units)
        if (const Entity* unit = handle.get())
            places[unit->GetId()] = unit->GetPos2D();
    return places;
}

// Everything of a kind the match counted, over its types.
int total(MatchTally::E_KIND kind) {
    int sum = 0;
    for (int type = 0; type < MatchTally::TYPE_SLOTS; ++type)
        sum += MatchTally::Current().Get(kind, type);
    return sum;
}
quarn::u32 testClock() { return s_now; }

// A small "rts_menu_in_game.bsprite" for the pause menu's tabs, on plain
// boxes: the tab control's frame 41 (600 x 400), the headers 34/35 and,
// 170 pixels to their right, 38/39 (160 x 44), the objectives' arrows 30
// to 33 and their background tile 115 (40 x 40).
kvwriters::SSpriteSheet pauseMenuSheet() {
    kvwriters::SSpriteSheet s;
    s.modules = {{0, 0, 0, 0, 0, 600, 400}, {0, 0, 0, 0, 0, 160, 44}, {0, 0, 0, 0, 0, 40, 40}};
    std::vector<std::vector<kvwriters::SSpriteSheet::SFModule>> frames(130);
    frames[41] = {{0, 0, 0, 0}};
    for (int f : {34, 35})
        frames[size_t(f)] = {{1, 0, 0, 0}};
    for (int f : {38, 39})
        frames[size_t(f)] = {{1, 0, 170, 0}};
    for (int f : {30, 31, 32, 33, 115})
        frames[size_t(f)] = {{2, 0, 0, 0}};
    for (const auto& frame : frames) {
        s.frames.push_back({uint8_t(frame.size()), uint16_t(s.fmodules.size()), 0});
        s.fmodules.insert(s.fmodules.end(), frame.begin(), frame.end());
    }
    return s;
}

// A catalogue from descriptions in memory: one entry a name, the texts
// given (a campaign name makes a campaign level of it).
class CFakeCatalogue : public ILevelCatalogueSource {
public:
    struct SEntry {
        std::string name;
        kvwriters::SLevelDescription description;
        std::string campaign;
    };
    explicit CFakeCatalogue(std::vector<SEntry> entries) : m_entries(std::move(entries)) {}
    bool ReadLevelList(std::vector<uint8_t>& text) override {
        std::string list;
        for (const SEntry& e : m_entries)
            list += e.name + "\n";
        text.assign(list.begin(), list.end());
        return true;
    }
    bool ReadDescription(const std::string& baseName, std::vector<uint8_t>& info) override {
        for (const SEntry& e : m_entries) {
            if (e.name != baseName)
                continue;
            const std::vector<unsigned char> bytes = kvwriters::WriteLevelDescription(e.description);
            info.assign(bytes.begin(), bytes.end());
            return true;
        }
        return false;
    }
    void ReadTexts(const std::string& baseName, const std::string&, SLevelTexts& texts) override {
        texts.name = baseName;
        for (const SEntry& e : m_entries)
            if (e.name == baseName && !e.campaign.empty()) {
                texts.campaignFound = true;
                texts.campaign = e.campaign;
            }
    }
    bool UsesHighResolution2D() const override { return false; }

private:
    std::vector<SEntry> m_entries;
};

CFakeCatalogue::SEntry skirmishEntry(const std::string& name, bool unlocked = true) {
    CFakeCatalogue::SEntry entry;
    entry.name = name;
    entry.description.skirmish = entry.description.multiplayer = true;
    entry.description.unlocked = unlocked;
    entry.description.playerCount = 2;
    return entry;
}

CFakeCatalogue::SEntry campaignEntry(const std::string& name, const std::string& campaign, bool unlocked) {
    CFakeCatalogue::SEntry entry;
    entry.name = name;
    entry.description.campaign = true;
    entry.description.unlocked = unlocked;
    entry.description.playerRace = 2;
    entry.campaign = campaign;
    return entry;
}

class MatchStatesTest : public kvtest::TempDataDirTest {
protected:
    MatchStatesTest() : app(*Application::GetInstance()) {
        s_now = 1000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        app.SetServices(&CMenuServices::Instance());
        GS_LoadingParam::GetInstance()->Reset();
        app.Update();
    }
    ~MatchStatesTest() override {
        app.ClearStateStack();
        app.Quit();
        app.SetServices(nullptr);
        app.GetSavedGames().clear();
        GS_LoadingParam::GetInstance()->Reset();
        quarn::os::Timer::setRealTimeSource(nullptr);
    }
    void frame() {
        s_now += 33;
        app.Update();
    }
    // Record 0 (never offered) and the entries given.
    void catalogue(std::vector<CFakeCatalogue::SEntry> entries) {
        CFakeCatalogue::SEntry menu;
        menu.name = "menu";
        menu.description.menu = true;
        entries.insert(entries.begin(), menu);
        CFakeCatalogue source(std::move(entries));
        app.GetLevelCatalogue().Clear();
        ASSERT_TRUE(app.GetLevelCatalogue().InitLevelInfo(source));
    }
    // The contested skirmish's level, library and database as loose files
    // of the data root.
    void skirmishFiles() {
        const std::string root = "app/native/data/";
        const kvwriters::SampleLevel level = kvwriters::BuildSkirmishLevel(true);
        const kvwriters::GameDbSample database = kvwriters::BuildSkirmishGameDb(1, true);
        ASSERT_TRUE(kvtest::writeFile(root + "skirmish.lvc", level.level));
        ASSERT_TRUE(kvtest::writeFile(root + "gol.bin", level.library));
        ASSERT_TRUE(kvtest::writeFile(root + "gamedb.gamedb", database.database));
        ASSERT_TRUE(kvtest::writeFile(root + "GlobalStringTable.gst", database.strings));
    }
    // The contested skirmish, catalogue level 1 ("skirmish").
    void skirmishRoot() {
        skirmishFiles();
        catalogue({skirmishEntry("skirmish")});
        GS_LoadingParam::GetInstance()->m_levelId = 1;
    }
    // The contested skirmish's map as campaign level 1 ("skirmish") of "The
    // Iron Coast", with the sample campaign's mission script and texts.
    void campaignRoot() {
        skirmishFiles();
        const std::string root = "app/native/data/";
        // The level's name comes first in its pack, as in the sample content.
        kvwriters::StringPackCompiler::Strings texts = {{"STR_LEVEL_NAME", "Harbour at dusk"}};
        for (int t = 0; t < kvwriters::SAMPLE_CAMPAIGN_TEXT_COUNT; ++t)
            texts.push_back({kvwriters::SAMPLE_CAMPAIGN_TEXTS[t][0], kvwriters::SAMPLE_CAMPAIGN_TEXTS[t][1]});
        kvwriters::StringPackCompiler::SFiles pack;
        ASSERT_TRUE(kvwriters::StringPackCompiler::compile(texts, pack));
        ASSERT_TRUE(kvwriters::StringPackCompiler::write(root, "skirmish", Application::GetStringSuffix(-1), pack));
        CFakeCatalogue::SEntry entry = campaignEntry("skirmish", "The Iron Coast", true);
        entry.description.playerCount = 2;
        entry.description.levelNumber = 7;
        entry.description.script = kvwriters::CompileScriptChunk(kvwriters::SampleCampaignChunkSource(7, 61, 62), "skirmish");
        ASSERT_FALSE(entry.description.script.empty());
        catalogue({entry});
        GS_LoadingParam::GetInstance()->m_levelId = 1;
    }
    // Runs frames until the state on top is no longer the loading state or
    // it has loaded; the loading state on top, or null.
    GS_Loading* loadUntilLoaded(int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            GS_Loading* loading = dynamic_cast<GS_Loading*>(app.CurrentState());
            if (!loading || loading->IsLoaded())
                return loading;
            frame();
        }
        return dynamic_cast<GS_Loading*>(app.CurrentState());
    }
    void tapScreen(GS_Loading& loading, bool lift) {
        EvTouchScreenPress touch(500, 300, 0, !lift);
        loading.onEvent(&touch, nullptr);
    }
    // A press and release on the button's centre, then frames until the
    // state on top changes (at most 30).
    void press(CButton* button) {
        ASSERT_NE(button, nullptr);
        gxGameState* before = app.CurrentState();
        const auto centre = button->GetRect().getCenter();
        const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
        button->touchBegan(at, 0);
        button->touchEnded(at, 0);
        for (int i = 0; i < 30 && app.CurrentState() == before; ++i)
            frame();
    }
    // A press and release on the button's centre, then frames until done()
    // (at most 30).
    void pressUntil(CButton* button, const std::function<bool()>& done) {
        ASSERT_NE(button, nullptr);
        const auto centre = button->GetRect().getCenter();
        const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
        button->touchBegan(at, 0);
        button->touchEnded(at, 0);
        for (int i = 0; i < 30 && !done(); ++i)
            frame();
        EXPECT_TRUE(done());
    }
    // The question on top is answered yes through its button.
    void answerYes(int question) {
        auto* confirm = dynamic_cast<GS_Confirm*>(app.CurrentState());
        ASSERT_NE(nullptr, confirm) << "question " << question;
        press(confirm->GetYesButton());
    }
    // Plays the loaded state into the running state.
    GS_RunGame* startMatch() {
        GS_Loading* loading = loadUntilLoaded();
        if (!loading)
            return nullptr;
        tapScreen(*loading, true);
        frame();
        return dynamic_cast<GS_RunGame*>(app.CurrentState());
    }
    Application& app;
};

TEST_F(MatchStatesTest, TheLoadingStatesPhasesRunInOrderAndATouchReleaseStartsTheMatch) {
    skirmishRoot();
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    param->m_playerColor = 3;
    param->m_aiColor = 1;
    param->m_playerRace = 2;
    param->m_aiRace = 0x41;
    param->m_difficulty = 2;
    CGameLogCapture log;
    GS_Loading* loading = new GS_Loading();
    GS_Loading::Start(loading);
    ASSERT_EQ(app.CurrentState(), loading);
    EXPECT_EQ(GS_Loading::PHASE_FREE_MENUS, loading->GetPhase());

    // Frame 1: the menus go, nothing of the level yet.
    frame();
    EXPECT_EQ(GS_Loading::PHASE_CREATE_LEVEL, loading->GetPhase());
    EXPECT_EQ(1.f, loading->GetProgress());
    EXPECT_EQ(nullptr, CLevel::m_instance);
    EXPECT_EQ(nullptr, Game::s_game);

    // Frame 2: the level, the match and its players, the loader's start
    // and its first step.
    frame();
    EXPECT_EQ(GS_Loading::PHASE_STEPS, loading->GetPhase());
    ASSERT_NE(nullptr, CLevel::m_instance);
    ASSERT_NE(nullptr, Game::s_game);
    EXPECT_GT(loading->GetProgressTotal(), 0.f);
    EXPECT_EQ(12.f, loading->GetProgress());
    Game* game = Game::s_game;
    EXPECT_EQ(2, game->m_difficulty) << "the match takes the difficulty of the parameters";
    ASSERT_EQ(2, game->m_playerCount);
    const GamePlayer* player = game->GetPlayerById(1, true);
    const GamePlayer* opponent = game->GetPlayerById(2, true);
    ASSERT_TRUE(player && opponent);
    EXPECT_EQ(1, game->m_mainPlayerId);
    EXPECT_EQ(3, player->colour);
    EXPECT_EQ(3, player->race);
    EXPECT_EQ(1, opponent->colour);
    EXPECT_EQ(0x42, opponent->race);
    EXPECT_FALSE(loading->IsLoaded());

    // Steps, one a frame, then the finish; the state waits for the tap.
    loading = loadUntilLoaded();
    ASSERT_NE(nullptr, loading);
    ASSERT_TRUE(loading->IsLoaded());
    EXPECT_GE(GS_Loading::BarPercent(loading->GetProgress(), loading->GetProgressTotal()), 100.f);
    EXPECT_NE(nullptr, game->m_aiExecutors[2]) << "the skirmish's opponent is a computer player";
    EXPECT_EQ(nullptr, game->m_aiExecutors[1]);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(app.CurrentState(), loading) << "the loaded state waits for the player";
    tapScreen(*loading, false);
    frame();
    EXPECT_EQ(app.CurrentState(), loading) << "a finger still down starts nothing";
    tapScreen(*loading, true);
    frame();
    GS_RunGame* run = dynamic_cast<GS_RunGame*>(app.CurrentState());
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(1, app.GetStateCount());
    EXPECT_EQ(run->GetLevel(), CLevel::m_instance);
    EXPECT_EQ(20, app.GetTargetFPS());
    EXPECT_FALSE(log.contains("cannot be played"));
    // The level made its HUD, and the frame draws it as its 2D layers.
    ASSERT_NE(nullptr, CMatchLevelServices::Instance().GetHud());
    frame();
    EXPECT_FALSE(log.contains("heads-up display layer is not built"));
    EXPECT_FALSE(log.contains("unit bars layer is not built"));

    // The match runs: the computer player's orders move its units.
    const int before = game->m_tickCount;
    const std::map<int, quarn::core::vector2df> placed = unitPlaces(*opponent);
    MatchTally::Current().Reset();
    for (int i = 0; i < 300; ++i)
        frame();
    EXPECT_GT(game->m_tickCount, before);
    EXPECT_GT(total(MatchTally::ORDER_TYPE), 0);
    EXPECT_NE(placed, unitPlaces(*opponent));
    // The HUD goes with its level.
    app.ClearStateStack();
    EXPECT_EQ(nullptr, CMatchLevelServices::Instance().GetHud());
}

TEST_F(MatchStatesTest, EndingTheLoadingStateInAnyPhaseLeavesNothingBehind) {
    skirmishRoot();
    // 0: before its first update; 1 and 2: the first phases; 3 and 6: the
    // steps; 400: loaded and waiting.
    for (int frames : {0, 1, 2, 3, 6, 400}) {
        GS_Loading* loading = new GS_Loading();
        GS_Loading::Start(loading);
        for (int i = 0; i < frames && app.CurrentState() == loading && !loading->IsLoaded(); ++i)
            frame();
        ASSERT_EQ(app.CurrentState(), loading) << frames;
        app.ClearStateStack();
        EXPECT_EQ(nullptr, CLevel::m_instance) << frames;
        EXPECT_EQ(nullptr, Game::s_game) << frames;
        frame();
    }
}

TEST_F(MatchStatesTest, ALevelThatCannotBeReadGoesBackToTheMenusWithTheReason) {
    skirmishRoot();
    ASSERT_EQ(0, std::remove("app/native/data/skirmish.lvc"));
    CGameLogCapture log;
    GS_Loading::Start(new GS_Loading());
    frame();
    frame();
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
    EXPECT_TRUE(log.contains("level 'skirmish.lvc' cannot be played: its files cannot be read"));
    EXPECT_EQ(nullptr, Game::s_game);
}

// A match saved after some ticks loads into a new match from the list of
// saved games; the same file with a damaged body is refused by the match
// and the player is back in the menus, the file kept.
TEST_F(MatchStatesTest, ASavedGameFromTheListLoadsAndADamagedOneReturnsToTheMenus) {
    skirmishRoot();
    GS_LoadingParam::GetInstance()->m_aiRace = 0x42;
    GS_RunGame* run = (GS_Loading::Start(new GS_Loading()), startMatch());
    ASSERT_NE(nullptr, run);
    // The match starts with the whole HUD, but the skip button's bit waits
    // for a cinematic; a script puts the next-event button away, and the
    // save keeps it so.
    const auto hudControl = [] { return &CMatchLevelServices::Instance().GetHud()->GetControl(); };
    const int skipBit = 1 << CLevelInterfaceControl::BIT_SKIP, nextEventBit = 1 << CLevelInterfaceControl::BIT_NEXT_EVENT;
    EXPECT_EQ(0, hudControl()->GetMask() & skipBit);
    hudControl()->EnablePartialInterface(false, nextEventBit);
    for (int i = 0; i < 60; ++i)
        frame();
    ASSERT_EQ(0, Game::s_game->SaveGame("saved.svd", true));
    const int savedTime = int(Game::s_game->m_time);
    const int savedAiRace = Game::s_game->GetPlayerById(2, true)->race;
    ASSERT_EQ(0x43, savedAiRace);
    ASSERT_GT(savedTime, 1);
    app.GetSavedGames().push_back({"saved.svd", 1, false});
    const std::vector<unsigned char> good = kvtest::readFile("data/saved.svd");
    ASSERT_GT(good.size(), 100u);

    GS_LoadingParam::GetInstance()->m_levelId = 0;
    GS_Loading* loading = GS_Loading::ForSavedGame(0);
    ASSERT_NE(nullptr, loading);
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_levelId) << "the header names the level";
    EXPECT_EQ(2, GS_LoadingParam::GetInstance()->m_playerCount);
    // The saved table's races come back into the parameters, minus one with
    // the random mark kept.
    GS_LoadingParam::GetInstance()->m_aiRace = 0;
    GS_Loading::Start(loading);
    run = startMatch();
    ASSERT_NE(nullptr, run);
    ASSERT_NE(nullptr, Game::s_game);
    EXPECT_EQ(savedTime, int(Game::s_game->m_time)) << "the match goes on from the saved time";
    EXPECT_EQ(0, hudControl()->GetMask() & (skipBit | nextEventBit));
    EXPECT_FALSE(hudControl()->GetNextEventButton()->IsEnabled()) << "the saved HUD comes back";
    EXPECT_EQ(0, hudControl()->GetInterfaceState() & nextEventBit);
    EXPECT_TRUE(hudControl()->GetMenuButton()->IsEnabled());
    EXPECT_EQ(2, Game::s_game->m_playerCount);
    EXPECT_EQ(savedAiRace - 1, GS_LoadingParam::GetInstance()->m_aiRace);
    EXPECT_EQ(0x40, GS_LoadingParam::GetInstance()->m_aiRace & 0x40);

    std::vector<unsigned char> damaged = good;
    damaged[damaged.size() - 5] ^= 0x5A;
    ASSERT_TRUE(kvtest::writeFile("data/saved.svd", damaged));
    CGameLogCapture log;
    loading = GS_Loading::ForSavedGame(0);
    ASSERT_NE(nullptr, loading) << "the header is whole";
    GS_Loading::Start(loading);
    EXPECT_EQ(nullptr, loadUntilLoaded());
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
    EXPECT_TRUE(log.contains("saved game 'saved.svd' could not be loaded"));
    EXPECT_EQ(nullptr, Game::s_game) << "no half-built match is left";
    EXPECT_EQ(damaged, kvtest::readFile("data/saved.svd"));

    EXPECT_EQ(nullptr, GS_Loading::ForSavedGame(1)) << "outside the list";
}

TEST_F(MatchStatesTest, AFinishedSkirmishShowsItsStatisticsAndContinuesToTheMenus) {
    EXPECT_STREQ("GS_MultiplayerMenuStatistics", GS_RunGame::EndScreenOf(Game::E_GAME_MODE_SKIRMISH));
    EXPECT_STREQ("GS_MultiplayerMenuStatistics", GS_RunGame::EndScreenOf(Game::E_GAME_MODE_MULTIPLAYER));
    EXPECT_STREQ("GS_PlayerDead", GS_RunGame::EndScreenOf(Game::E_GAME_MODE_CAMPAIGN));

    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    for (int i = 0; i < 20; ++i)
        frame();
    ASSERT_EQ(app.CurrentState(), run);
    Game* game = Game::s_game;
    game->GetPlayerById(2, true)->stats[GamePlayer::STAT_UNITS_PRODUCED] += 5000;
    game->GetMainPlayer()->SetDefeated(game->m_time);
    CGameLogCapture log;
    // The local player's game ends (the level's defeat): the statistics
    // come over the frozen level.
    CMatchLevelServices::Instance().SetLocalObjectEnded();
    frame();
    auto* statistics = dynamic_cast<GS_MultiplayerMenuStatistics*>(app.CurrentState());
    ASSERT_NE(nullptr, statistics);
    EXPECT_EQ(2, app.GetStateCount()) << "the match stays beneath";
    const int frozen = game->m_tickCount;
    frame();
    EXPECT_EQ(frozen, game->m_tickCount);
    EXPECT_EQ((std::vector<int>{1, 0}), statistics->GetRowOrder()) << "the computer player scored more";
    // The category tabs choose the score; continue leaves.
    for (int i = 0; i < 3 && statistics->GetAchievements().IsShowing(); ++i) {
        CButton* panel = statistics->GetAchievements().GetButton();
        const auto centre = panel->GetRect().getCenter();
        panel->touchBegan({short(centre.X), short(centre.Y)}, 0);
        panel->touchEnded({short(centre.X), short(centre.Y)}, 0);
        frame();
    }
    ASSERT_FALSE(statistics->GetAchievements().IsShowing());
    press(statistics->GetTab(GS_MultiplayerMenuStatistics::CATEGORY_RESOURCES));
    EXPECT_EQ(GS_MultiplayerMenuStatistics::CATEGORY_RESOURCES, statistics->GetCategory());
    press(statistics->GetContinueButton());
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
    EXPECT_EQ(nullptr, Game::s_game);
    // The new match was recorded, and its replay is kept in the save folder.
    EXPECT_TRUE(log.contains("the match is kept as the replay"));
    EXPECT_FALSE(log.contains("is not part of this build"));
    std::vector<std::string> replays;
    for (const auto& entry : std::filesystem::directory_iterator("data"))
        if (entry.path().extension() == ".rpl")
            replays.push_back(entry.path().string());
    ASSERT_EQ(1u, replays.size());
    const SReplayHeader* header = RTSReplay::ReadReplayInfo(replays[0]);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(Game::E_GAME_MODE_SKIRMISH, header->gameMode);
    EXPECT_NE(std::string::npos, header->levelFile.find("skirmish")) << header->levelFile;

    // A match that ends before its first tick goes straight back.
    GS_Loading::Start(new GS_Loading());
    run = startMatch();
    ASSERT_NE(nullptr, run);
    Game::s_game->m_time = 1;
    CMatchLevelServices::Instance().PushState(ILevelServices::E_STATE_STATISTICS, 0);
    frame();
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_MultiplayerMenuStatistics::KIND));
    frame();
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
}

// The leaderboard as a test service: it keeps the requests in order and
// answers when the test says so.
class CAnsweringBoard : public IRatedResultBoard {
public:
    int GetState() const override { return state; }
    void SetState(int s) override { state = s; }
    void GetPlayingRating(int& rating, int& board, int& subBoard) const override {
        rating = -1;
        board = subBoard = 0;
    }
    int GetOpponentRating() const override { return opponentRating; }
    void UploadScore(int board, int subBoard, int opponent, int win) override {
        requests.push_back("score " + std::to_string(board) + " " + std::to_string(subBoard) + " " +
                           std::to_string(opponent) + " " + std::to_string(win));
        state = STATE_SCORE_SENDING;
    }
    void SendPlayingRating(int rating, int matchType, int race) override {
        requests.push_back("rating " + std::to_string(rating) + " " + std::to_string(matchType) + " " +
                           std::to_string(race));
        opponentRating = rating;
        state = 12;
    }
    int GetRoomMatchType() const override { return 2; }

    int state = STATE_RECEIVED;
    int opponentRating = 0;
    std::vector<std::string> requests;
};

// A rated match (the session in game, its rated flag set): its statistics
// book the win and hold continue until the board has answered both
// requests, or for 7 s at most.
TEST_F(MatchStatesTest, ARatedMatchBooksItsResultBeforeTheStatisticsLetThePlayerGo) {
    CMonotonicClock clock;
    RTSMpManager session(clock);
    RTSMpManager::SetSingleton(&session);
    CAnsweringBoard board;
    CRatedMatchResult::s_board = &board;
    skirmishRoot();
    for (const bool answered : {true, false}) {
        session.MP_BeginCommunication();
        session.MP_ResetPlayersDetails();
        const quarn::u8 own[mpmsg::CHOICES_SIZE] = {1 | CRatedMatchResult::RANDOM_RACE_BIT, 0, 1, 0xDC, 0x05};
        const quarn::u8 other[mpmsg::CHOICES_SIZE] = {0, 1, 2, 0x40, 0x06};
        ASSERT_TRUE(session.MP_AddPlayerDetails("alice", 0, 1, own));
        ASSERT_TRUE(session.MP_AddPlayerDetails("bob", 1, 2, other));
        session.SetLocalPlayerId(1);
        session.SetRatedMatch(true);
        board = CAnsweringBoard();
        GS_Loading::Start(new GS_Loading());
        GS_RunGame* run = startMatch();
        ASSERT_NE(nullptr, run);
        // The session in game, as a networked match's is; the start of the
        // match has told the board of the opponents' rating.
        session.GetComms()->EnterGame();
        board.state = IRatedResultBoard::STATE_RATING_SENT;
        board.opponentRating = 1600;
        for (int i = 0; i < 20; ++i)
            frame();
        Game::s_game->GetMainPlayer()->SetVictorious(Game::s_game->m_time);
        CMatchLevelServices::Instance().SetLocalObjectEnded();
        frame();
        auto* statistics = dynamic_cast<GS_MultiplayerMenuStatistics*>(app.CurrentState());
        ASSERT_NE(nullptr, statistics);
        ASSERT_EQ(1u, board.requests.size());
        EXPECT_EQ("score 2 2 1600 1", board.requests[0]) << "a win on the type's board of the race";
        EXPECT_FALSE(statistics->GetContinueButton()->IsEnabled());
        if (answered) {
            board.state = IRatedResultBoard::STATE_SCORE_SENT;
            frame();
            ASSERT_EQ(2u, board.requests.size());
            EXPECT_EQ("rating -1 0 0", board.requests[1]) << "no match is played any more";
            EXPECT_FALSE(statistics->GetContinueButton()->IsEnabled());
            board.state = IRatedResultBoard::STATE_RATING_SENT;
            frame();
            EXPECT_TRUE(statistics->GetContinueButton()->IsEnabled());
        } else {
            // No answer: continue comes back after 7 s.
            for (int i = 0; i < 7000 / 33 - 2; ++i)
                frame();
            EXPECT_FALSE(statistics->GetContinueButton()->IsEnabled());
            for (int i = 0; i < 4; ++i)
                frame();
            EXPECT_TRUE(statistics->GetContinueButton()->IsEnabled());
            EXPECT_EQ(1u, board.requests.size());
        }
        app.ClearStateStack();
        session.MP_EndCommunication();
        EXPECT_FALSE(session.IsRatedMatch());
    }
    CRatedMatchResult::s_board = nullptr;
    RTSMpManager::SetSingleton(nullptr);
}

TEST_F(MatchStatesTest, TheStatisticsSortByCategoryAndKeepThePlayerOrderOnTies) {
    using S = GS_MultiplayerMenuStatistics::SScore;
    auto score = [](int u1, int u2, int r1, int r2, int b1, int b2, int b3) {
        S s;
        s.unitsTrained = u1, s.unitsDestroyed = u2, s.resource1 = r1, s.resource2 = r2;
        s.buildingsBuilt = b1, s.buildingsDestroyed = b2, s.research = b3;
        return s;
    };
    const std::vector<S> scores = {
        score(10, 0, 0, 0, 0, 0, 0), // 10 in units
        score(0, 0, 5, 5, 0, 0, 0),  // 10 in resources
        score(0, 0, 0, 0, 4, 4, 4),  // 12 in buildings
        score(5, 5, 0, 0, 0, 0, 0),  // 10 in units
    };
    struct SCase {
        int category;
        std::vector<int> rows;
    } cases[] = {
        {GS_MultiplayerMenuStatistics::CATEGORY_TOTAL, {2, 0, 1, 3}},
        {GS_MultiplayerMenuStatistics::CATEGORY_UNITS, {0, 3, 1, 2}},
        {GS_MultiplayerMenuStatistics::CATEGORY_RESOURCES, {1, 0, 2, 3}},
        {GS_MultiplayerMenuStatistics::CATEGORY_BUILDINGS, {2, 0, 1, 3}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.rows, GS_MultiplayerMenuStatistics::OrderByScore(scores, c.category)) << c.category;
    EXPECT_EQ(22, GS_MultiplayerMenuStatistics::CategoryValue(score(1, 2, 3, 4, 5, 6, 1), 0));
    EXPECT_TRUE(GS_MultiplayerMenuStatistics::OrderByScore({}, 0).empty());
}

TEST_F(MatchStatesTest, NextWalksTheCampaignThenTheFollowingCampaignThenFallsBack) {
    // 1-3 North, 4-5 South, 6 a skirmish map.
    catalogue({campaignEntry("n1", "North", true), campaignEntry("n2", "North", true),
               campaignEntry("n3", "North", true), campaignEntry("s1", "South", true),
               campaignEntry("s2", "South", false), skirmishEntry("k1")});
    const CLevelCatalogue& levels = app.GetLevelCatalogue();
    ASSERT_EQ(2u, levels.GetCampaignNames().size());
    struct SCase {
        const char* what;
        int current;
        std::vector<int> unlocked, completed;
        int next;
    } cases[] = {
        {"the first unfinished level of the campaign", 1, {1, 2, 3}, {1}, 2},
        {"an earlier unfinished level comes first", 3, {1, 2, 3}, {1, 3}, 2},
        {"a finished campaign moves on to the next", 3, {1, 2, 3, 4}, {1, 2, 3}, 4},
        {"a locked level is passed over for the first unlocked one after this", 3, {1, 2, 3, 4}, {1, 2, 3, 4}, 4},
        {"everything finished: the first unlocked level after this one", 1, {1, 2, 3, 4}, {1, 2, 3, 4}, 2},
        {"the last campaign has none after it", 5, {4, 5}, {4, 5}, -1},
        {"a level outside the catalogue", 40, {1}, {}, -1},
    };
    for (const SCase& c : cases) {
        auto in = [](const std::vector<int>& ids) {
            return [ids](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        };
        EXPECT_EQ(c.next, GS_EndLevel::NextLevelId(levels, c.current, in(c.unlocked), in(c.completed))) << c.what;
    }
}

TEST_F(MatchStatesTest, AWonLevelIsMarkedCompletedAndOpensTheNextOneForTheNextButton) {
    catalogue({campaignEntry("n1", "North", true), campaignEntry("n2", "North", false),
               campaignEntry("n3", "North", false)});
    CGameSettings own;
    own.m_unlocked = {false, true, false, false};
    own.m_completed = {false, false, false, false};
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    // The mission script's success marks the level, the victory opens the next.
    services.MarkLevelCompleted(1, false);
    EXPECT_TRUE(own.m_completed[1]);
    EXPECT_FALSE(own.m_unlocked[2]);
    EXPECT_EQ(-1, GS_EndLevel::NextLevelId(1)) << "the next level is still locked";
    services.MarkLevelCompleted(1, true);
    EXPECT_TRUE(own.m_unlocked[2]);
    EXPECT_EQ(2, GS_EndLevel::NextLevelId(1));
    // The last level opens nothing beyond the list; an id outside the
    // catalogue marks nothing.
    services.MarkLevelCompleted(3, true);
    services.MarkLevelCompleted(40, true);
    services.MarkLevelCompleted(-1, true);
    EXPECT_EQ(4u, own.m_unlocked.size());
    EXPECT_EQ(4u, own.m_completed.size());
    EXPECT_TRUE(own.m_completed[3]);
    // The progress is in the settings file.
    CGameSettings stored;
    ASSERT_TRUE(stored.Load());
    ASSERT_EQ(4u, stored.m_completed.size());
    EXPECT_EQ(own.m_completed, stored.m_completed);
    EXPECT_EQ(own.m_unlocked, stored.m_unlocked);
}

TEST_F(MatchStatesTest, ThePauseMenuOpenedOverAnAchievementToastCutsItShortAtFullSpeed) {
    skirmishRoot();
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::instance())
        ownSettings.reset(new CGameSettings());
    CGameSettings& settings = *CGameSettings::instance();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    ASSERT_NE(nullptr, services.GetHud());
    CAchievementToast& toast = services.GetHud()->GetToast();
    toast.Queue(CAchievementsManager::ACH_FIRST_SKIRMISH_WIN);
    frame();
    ASSERT_TRUE(toast.IsNoticeShown());
    pressUntil(services.GetHud()->GetControl().GetNoticeButton(), [&] { return toast.IsToastOpen(); });
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_TRUE(toast.IsToastOpen());
    ASSERT_LT(services.GetHudSpeed(), 0.9f) << "the toast slows play";
    settings.m_timeFactor = 0.5f;
    // The menu opened for the player (as on coming back to the program)
    // while the toast is open.
    CLevel::m_instance->SetPendingRequest(CLevel::E_REQUEST_INGAME_MENU);
    for (int i = 0; i < 5 && app.CurrentState() == run; ++i)
        frame();
    auto* menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_LT(toast.GetToastTimer(), 0.f);
    EXPECT_FLOAT_EQ(1.f, services.GetHudSpeed());
    EXPECT_FLOAT_EQ(1.f, settings.m_timeFactor);
    press(menu->GetResumeButton());
    ASSERT_EQ(run, app.CurrentState());
    frame();
    EXPECT_FALSE(toast.IsToastOpen()) << "the toast is over once the match runs again";
}

// The toast's slow motion reaches the match: while it opens, the game speed
// falls towards a tenth and the match runs fewer ticks per frame; pressed
// once it may be, it ends and play is back at full speed.
TEST_F(MatchStatesTest, AnAchievementToastSlowsTheMatchUntilItEnds) {
    skirmishRoot();
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::instance())
        ownSettings.reset(new CGameSettings());
    CGameSettings& settings = *CGameSettings::instance();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    ASSERT_NE(nullptr, services.GetHud());
    const auto ticksOver = [&](int frames) {
        const int before = Game::s_game->m_tickCount;
        for (int i = 0; i < frames; ++i)
            frame();
        return Game::s_game->m_tickCount - before;
    };
    const int fullSpeed = ticksOver(40);
    EXPECT_GE(fullSpeed, 18) << "33 ms frames, 66 ms ticks";

    CAchievementToast& toast = services.GetHud()->GetToast();
    toast.Queue(CAchievementsManager::ACH_FIRST_SKIRMISH_WIN);
    frame();
    ASSERT_TRUE(toast.IsNoticeShown());
    pressUntil(services.GetHud()->GetControl().GetNoticeButton(), [&] { return toast.IsToastOpen(); });
    frame();
    EXPECT_LE(settings.m_timeFactor, 0.9f);
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_LT(settings.m_timeFactor, 0.7f) << "slower as the toast opens";
    EXPECT_LT(ticksOver(40), fullSpeed * 2 / 3) << "the match runs slower";
    for (int i = 0; i < 400 && toast.GetToastTimer() > CAchievementToast::TOAST_MS - CAchievementToast::TOAST_LOCKED_MS;
         ++i)
        frame();
    EXPECT_NEAR(0.1f, settings.m_timeFactor, 0.05f);
    services.GetHud()->PressToast();
    frame();
    ASSERT_FALSE(toast.IsToastOpen());
    EXPECT_FLOAT_EQ(1.f, settings.m_timeFactor);
    EXPECT_GE(ticksOver(40), fullSpeed - 1) << "back at full speed";
}

TEST_F(MatchStatesTest, AVictoryTheLevelAsksForShowsTheEndOfLevelScreenAfterItsDelay) {
    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    CGameLogCapture log;
    // The mission script's end text is the screen's result.
    CMatchLevelServices::Instance().SetMissionEndText(true, "The outpost is ours");
    CMatchLevelServices::Instance().PushState(ILevelServices::E_STATE_END_LEVEL, 0);
    frame();
    auto* end = dynamic_cast<GS_EndLevel*>(app.CurrentState());
    ASSERT_NE(nullptr, end);
    EXPECT_EQ("The outpost is ours", end->ResultText());
    EXPECT_TRUE(end->IsWaiting());
    for (int i = 0; i < 40 && end->IsWaiting(); ++i)
        frame();
    EXPECT_FALSE(end->IsWaiting()) << "input waits one second";
    EXPECT_TRUE(end->GetMainMenuButton()->IsEnabled());
    press(end->GetMainMenuButton());
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
    EXPECT_FALSE(log.contains("is not part of this build"));
}

TEST_F(MatchStatesTest, ACampaignDefeatOffersItsButtonsAfterOneSecondAndRetryLoadsTheLevelAgain) {
    skirmishRoot();
    CFakeCatalogue::SEntry level = skirmishEntry("skirmish");
    level.description.skirmish = level.description.multiplayer = false;
    level.description.campaign = true;
    level.campaign = "North";
    catalogue({level});
    std::remove(("data/" + GS_PlayerDead::CheckpointFile(1)).c_str());
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    ASSERT_EQ(Game::E_GAME_MODE_CAMPAIGN, Game::s_game->GetGameMode());
    frame();
    CMatchLevelServices::Instance().SetLocalObjectEnded();
    frame();
    auto* dead = dynamic_cast<GS_PlayerDead*>(app.CurrentState());
    ASSERT_NE(nullptr, dead);
    EXPECT_NE("The outpost held", dead->ResultText()) << "no mission text yet";
    ASSERT_NE(nullptr, dead->GetRetryButton()) << "not a multiplayer match";
    EXPECT_EQ(nullptr, dead->GetCheckpointButton()) << "the level has no checkpoint";
    // Disabled for the first second, then enabled together.
    int frames = 0;
    for (; frames < 40 && !dead->GetMainMenuButton()->IsEnabled(); ++frames) {
        EXPECT_FALSE(dead->GetRetryButton()->IsEnabled());
        frame();
    }
    EXPECT_GE(frames * 33, 1000 - 33);
    EXPECT_LE(frames * 33, 1000 + 66);
    EXPECT_TRUE(dead->GetRetryButton()->IsEnabled());
    press(dead->GetRetryButton());
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_Loading::KIND));

    // A checkpoint of the level is offered; main menu leaves.
    run = startMatch();
    ASSERT_NE(nullptr, run);
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_EQ(0, Game::s_game->SaveGame(GS_PlayerDead::CheckpointFile(1).c_str(), true));
    // The campaign's pause menu offers the checkpoint and quits to the menus.
    CMatchLevelServices::Instance().OpenInGameMenu(1, true);
    frame();
    auto* menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(GS_InGameMenu::QUIT_TEXT, menu->GetQuitButton()->GetCaptionId());
    EXPECT_NE(nullptr, menu->GetRowButton(GS_InGameMenu::CHECKPOINT_TEXT));
    press(menu->GetResumeButton());
    ASSERT_EQ(app.CurrentState(), run);
    CMatchLevelServices::Instance().SetMissionEndText(false, "The outpost held");
    CMatchLevelServices::Instance().SetLocalObjectEnded();
    frame();
    dead = dynamic_cast<GS_PlayerDead*>(app.CurrentState());
    ASSERT_NE(nullptr, dead);
    EXPECT_EQ("The outpost held", dead->ResultText());
    EXPECT_NE(nullptr, dead->GetCheckpointButton());
    for (int i = 0; i < 40; ++i)
        frame();
    press(dead->GetMainMenuButton());
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MenuLoading::KIND));
}

TEST_F(MatchStatesTest, EachAchievementTheMatchEarnedTakesATapBeforeTheButtons) {
    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    ASSERT_NE(nullptr, startMatch());
    CAchievementsManager manager;
    CAchievementsManager* achievements = &manager;
    for (int id : {3, 4, 5})
        achievements->ActivateAchievementById(id, SAchievementContext());
    ASSERT_EQ(3u, achievements->GetNewlyUnlocked().size());
    CMatchLevelServices::Instance().PushState(ILevelServices::E_STATE_END_LEVEL, 0);
    frame();
    auto* end = dynamic_cast<GS_EndLevel*>(app.CurrentState());
    ASSERT_NE(nullptr, end);
    for (int i = 0; i < 40; ++i)
        frame();
    CButton* panel = end->GetAchievements().GetButton();
    const auto centre = panel->GetRect().getCenter();
    for (int tap = 0; tap < 3; ++tap) {
        EXPECT_TRUE(end->GetAchievements().IsShowing()) << tap;
        EXPECT_FALSE(end->GetMainMenuButton()->IsEnabled()) << tap;
        panel->touchBegan({short(centre.X), short(centre.Y)}, 0);
        panel->touchEnded({short(centre.X), short(centre.Y)}, 0);
        frame();
    }
    EXPECT_FALSE(end->GetAchievements().IsShowing());
    EXPECT_TRUE(end->GetMainMenuButton()->IsEnabled());
    app.ClearStateStack();
}

TEST_F(MatchStatesTest, ThePauseMenusMainPageFollowsTheSituation) {
    using S = GS_InGameMenu::SSituation;
    auto situation = [](bool multiplayer, bool replay, bool ending, bool checkpoint, bool saves, bool cheats) {
        S s;
        s.multiplayer = multiplayer, s.replay = replay, s.endingLevel = ending;
        s.checkpointValid = checkpoint, s.savedGames = saves, s.cheats = cheats;
        return s;
    };
    enum { R = GS_InGameMenu::RESTART_TEXT, SV = GS_InGameMenu::SAVE_TEXT, C = GS_InGameMenu::CHECKPOINT_TEXT };
    enum { L = GS_InGameMenu::LOAD_TEXT, O = GS_InGameMenu::OPTIONS_TEXT, H = GS_InGameMenu::HELP_TEXT };
    enum { D = GS_InGameMenu::DEBUG_TEXT };
    struct SCase {
        const char* what;
        S situation;
        std::vector<int> rows;
    } cases[] = {
        {"a plain match", situation(false, false, false, false, false, false), {R, SV, O, H}},
        {"everything offered", situation(false, false, false, true, true, true), {R, SV, C, L, O, H, D}},
        {"multiplayer: nothing that stops the match", situation(true, false, false, true, true, true), {O, H}},
        {"a replay: no restart or save", situation(false, true, false, true, false, false), {C, O, H}},
        {"the ending level: no save", situation(false, false, true, false, false, false), {R, O, H}},
        {"saved games: load", situation(false, false, false, false, true, false), {R, SV, L, O, H}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.rows, GS_InGameMenu::MainPageRows(c.situation)) << c.what;

    EXPECT_EQ(GS_InGameMenu::SURRENDER_TEXT, GS_InGameMenu::QuitText(Game::E_GAME_MODE_SKIRMISH, false));
    EXPECT_EQ(GS_InGameMenu::SURRENDER_TEXT, GS_InGameMenu::QuitText(Game::E_GAME_MODE_MULTIPLAYER, false));
    EXPECT_EQ(GS_InGameMenu::QUIT_TEXT, GS_InGameMenu::QuitText(Game::E_GAME_MODE_SKIRMISH, true));
    EXPECT_EQ(GS_InGameMenu::QUIT_TEXT, GS_InGameMenu::QuitText(Game::E_GAME_MODE_CAMPAIGN, false));
    // A level name cannot lead a save out of its folder, and a long one
    // (128 characters or more) is cut.
    for (size_t length : {127u, 128u, 129u, 200u}) {
        const std::string name = GS_InGameMenu::NewSaveName("../../x/" + std::string(length, 'a'));
        EXPECT_EQ(std::string::npos, name.find('/')) << name;
        EXPECT_LT(name.size(), 100u) << length;
        EXPECT_EQ(".svd", name.substr(name.size() - 4)) << length;
    }
}

TEST_F(MatchStatesTest, TheHudsMenuButtonPausesTheMatchAndTheMenuSavesResumesAndSurrenders) {
    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    frame();
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    ASSERT_NE(nullptr, hud);
    press(hud->GetControl().GetMenuButton());
    auto* menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(GS_InGameMenu::SURRENDER_TEXT, menu->GetQuitButton()->GetCaptionId());
    EXPECT_FALSE(menu->HasObjectivesTab()) << "a skirmish level has no objectives";
    EXPECT_EQ(1, menu->GetTabControl()->GetTabCount());
    EXPECT_EQ(0, menu->GetSettingsSlot());
    EXPECT_NE(nullptr, menu->GetRowButton(GS_InGameMenu::RESTART_TEXT));
    EXPECT_EQ(nullptr, menu->GetRowButton(GS_InGameMenu::CHECKPOINT_TEXT)) << "no checkpoint was saved";
    Game* game = Game::s_game;
    const int paused = game->m_tickCount;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(paused, game->m_tickCount) << "the match stands still under the menu";

    // A save that cannot be written says so and leaves the older save.
    ASSERT_EQ(0, game->SaveGame("older.svd", true));
    const std::vector<unsigned char> older = kvtest::readFile("data/older.svd");
    // The name carries the wall clock's second and the menu names its save
    // anew when it comes back from the question, so the folders stand in
    // the way of this second's name and the next few.
    const std::string level = menu->GetSaveName().substr(menu->GetSaveName().find("__", 11));
    std::vector<std::string> blocked;
    for (std::time_t t = std::time(nullptr), last = t + 3; t <= last; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char date[32];
        std::strftime(date, sizeof(date), "%Y_%m_%d__%H%M%S", &local);
        blocked.push_back("data/" + std::string(date) + level);
        std::filesystem::create_directories(blocked.back());
    }
    press(menu->GetRowButton(GS_InGameMenu::SAVE_TEXT));
    answerYes(GS_InGameMenu::SAVE_QUESTION);
    ASSERT_EQ(menu, app.CurrentState()) << "back on the menu after the question";
    EXPECT_EQ(GS_InGameMenu::SAVE_FAILED_TEXT, menu->GetMessage());
    EXPECT_TRUE(app.GetSavedGames().empty());
    EXPECT_EQ(older, kvtest::readFile("data/older.svd"));
    for (const std::string& folder : blocked)
        std::filesystem::remove(folder);
    press(menu->GetRowButton(GS_InGameMenu::SAVE_TEXT));
    answerYes(GS_InGameMenu::SAVE_QUESTION);
    EXPECT_EQ(GS_InGameMenu::SAVED_TEXT, menu->GetMessage());
    ASSERT_EQ(1u, app.GetSavedGames().size());
    EXPECT_EQ(menu->GetSaveName(), app.GetSavedGames()[0].fileName);

    press(menu->GetResumeButton());
    ASSERT_EQ(app.CurrentState(), run);
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_GT(game->m_tickCount, paused) << "resumed";

    // Surrender ends the match into its statistics.
    press(hud->GetControl().GetMenuButton());
    menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    press(menu->GetQuitButton());
    answerYes(GS_InGameMenu::SURRENDER_QUESTION);
    for (int i = 0; i < 5 && !app.CurrentState()->isKindOf(GS_MultiplayerMenuStatistics::KIND); ++i)
        frame();
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MultiplayerMenuStatistics::KIND));
    EXPECT_GT(game->GetMainPlayer()->defeatTime, 0);
}

TEST_F(MatchStatesTest, TheDebugPagesUnlockSequenceRestartsOnAWrongTapOrAfter15Seconds) {
    const std::vector<int> right(GS_InGameMenu::m_cheatSequence, GS_InGameMenu::m_cheatSequence + 12);
    struct STap {
        int zone, gapMs;
    };
    auto run = [](const std::vector<STap>& taps, int& step) {
        GS_InGameMenu::CCheatSequence cheats;
        bool done = false;
        for (const STap& tap : taps) {
            for (int ms = tap.gapMs; ms > 0; ms -= 100)
                cheats.Step(0, std::min(ms, 100));
            done = cheats.Step(tap.zone, 0);
        }
        step = cheats.GetStep();
        return done;
    };
    auto sequence = [&](size_t count, int gapMs) {
        std::vector<STap> taps;
        for (size_t i = 0; i < count; ++i)
            taps.push_back({right[i], gapMs});
        return taps;
    };
    const int wrong = 3 - right[5];
    struct SCase {
        const char* what;
        std::vector<STap> taps;
        bool done;
        int step;
    } cases[] = {
        {"the whole sequence", sequence(12, 1000), true, 0},
        {"eleven taps", sequence(11, 1000), false, 11},
        {"just 15 s between taps", sequence(12, 15000), true, 0},
        {"a wrong sixth tap", [&] {
             std::vector<STap> taps = sequence(5, 500);
             taps.push_back({wrong, 500});
             return taps;
         }(), false, 0},
        {"a pause of more than 15 s before the last tap", [&] {
             std::vector<STap> taps = sequence(11, 500);
             taps.push_back({right[11], 15100});
             return taps;
         }(), false, right[11] == right[0] ? 1 : 0},
    };
    for (const SCase& c : cases) {
        int step = -1;
        EXPECT_EQ(run(c.taps, step), c.done) << c.what;
        EXPECT_EQ(step, c.step) << c.what;
    }
}

TEST_F(MatchStatesTest, TheAudioPageResumesTheMusicAndLeavingItPausesTheSoundsAgain) {
    using M = GS_InGameMenu;
    const int all = CorvaSoundManager::ALL_GROUPS;
    struct SCase {
        M::E_SOUND_MOVE move;
        bool multiplayer;
        int pause, resume;
    } cases[] = {
        {M::SOUND_ENTER_AUDIO, false, 0, 6},        {M::SOUND_LEAVE_AUDIO, false, all, 0},
        {M::SOUND_QUIT_FROM_AUDIO, false, all, 0},  {M::SOUND_RESUME_BUTTON, false, 0, all},
        {M::SOUND_ENTER_AUDIO, true, 0, 0},         {M::SOUND_LEAVE_AUDIO, true, 0, 0},
        {M::SOUND_RESUME_BUTTON, true, 0, 0},
    };
    for (const SCase& c : cases) {
        const M::SSoundChange change = M::SoundsFor(c.move, c.multiplayer);
        EXPECT_EQ(change.pauseMask, c.pause) << c.move << " " << c.multiplayer;
        EXPECT_EQ(change.resumeMask, c.resume) << c.move << " " << c.multiplayer;
    }
}

// Every page of the pause menu of a running skirmish, through its buttons.
TEST_F(MatchStatesTest, ThePauseMenusPagesChangeTheSettingsAndResumeAppliesTheScheme) {
    skirmishRoot();
    GS_InGameMenu::s_cheatsEnabled = false;
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    frame();
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    ASSERT_NE(nullptr, hud);
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::instance())
        ownSettings.reset(new CGameSettings());
    CGameSettings& settings = *CGameSettings::instance();
    settings.m_controlScheme = 1;
    press(hud->GetControl().GetMenuButton());
    auto* menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    using M = GS_InGameMenu;
    auto on = [&](M::E_PAGE page) { return [menu, page] { return menu->GetPage() == page; }; };
    EXPECT_FALSE(menu->GetBackButton()->IsEnabled()) << "no back from the main page";
    EXPECT_EQ(nullptr, menu->GetRowButton(M::DEBUG_TEXT));

    // Options: audio, whose music slider sets the music groups' gain at once.
    pressUntil(menu->GetRowButton(M::OPTIONS_TEXT), on(M::PAGE_OPTIONS));
    EXPECT_TRUE(menu->GetBackButton()->IsEnabled());
    pressUntil(menu->GetPageButton(M::PAGE_OPTIONS, M::AUDIO_TEXT), on(M::PAGE_AUDIO));
    menu->GetMusicSlider()->SetValue(0.5f);
    frame();
    EXPECT_FLOAT_EQ(settings.m_musicVolume, 0.5f);
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance()) {
        EXPECT_NEAR(sound->GetSoundVolume(1), 0.35f, 1e-6);
    }
    pressUntil(menu->GetBackButton(), on(M::PAGE_OPTIONS));

    // Controls: either scheme button swaps the choice; the switch flips at once.
    pressUntil(menu->GetPageButton(M::PAGE_OPTIONS, M::CONTROLS_TEXT), on(M::PAGE_CONTROLS));
    pressUntil(menu->GetSchemeButton(1), [&] { return menu->GetChosenScheme() == 2; });
    const bool attackMove = settings.m_optionFlag7;
    pressUntil(menu->GetSwitch(), [&] { return settings.m_optionFlag7 != attackMove; });
    menu->GetSpeedSlider()->SetValue(1.0f);
    frame();
    EXPECT_FLOAT_EQ(settings.m_scrollSensitivity, 1.0f);
    pressUntil(menu->GetBackButton(), on(M::PAGE_OPTIONS));

    // HUD: the opacity.
    pressUntil(menu->GetPageButton(M::PAGE_OPTIONS, M::HUD_TEXT), on(M::PAGE_HUD));
    menu->GetOpacitySlider()->SetValue(0.5f);
    frame();
    EXPECT_FLOAT_EQ(settings.m_interfaceOpacity, 0.5f);
    pressUntil(menu->GetBackButton(), on(M::PAGE_OPTIONS));

    // The unlock sequence on the options page's edge zones adds the debug row.
    for (int i = 0; i < M::CHEAT_LENGTH; ++i) {
        const int zone = M::m_cheatSequence[i];
        pressUntil(menu->GetCheatZone(zone), [&] { return menu->GetCheats().GetStep() == (i + 1) % M::CHEAT_LENGTH; });
    }
    EXPECT_TRUE(M::s_cheatsEnabled);
    pressUntil(menu->GetBackButton(), on(M::PAGE_MAIN));
    ASSERT_NE(nullptr, menu->GetRowButton(M::DEBUG_TEXT));
    pressUntil(menu->GetRowButton(M::DEBUG_TEXT), on(M::PAGE_DEBUG));
    GamePlayer* player = Game::s_game->GetMainPlayer();
    const int minerals = player->minerals;
    pressUntil(menu->GetPageButton(M::PAGE_DEBUG, 1107), [&] { return player->minerals != minerals; });
    EXPECT_EQ(player->minerals, minerals + 2000);
    pressUntil(menu->GetPageButton(M::PAGE_DEBUG, M::DEBUG_PRINT_TEXT), on(M::PAGE_DEBUG_PRINT));
    pressUntil(menu->GetBackButton(), on(M::PAGE_MAIN));

    // Help: sixteen pages on, no further.
    pressUntil(menu->GetRowButton(M::HELP_TEXT), on(M::PAGE_HELP));
    EXPECT_FALSE(menu->GetHelpArrow(false)->IsEnabled());
    for (int page = 1; page <= M::LAST_HELP_PAGE; ++page)
        pressUntil(menu->GetHelpArrow(true), [&] { return menu->GetHelpPage() == page; });
    EXPECT_FALSE(menu->GetHelpArrow(true)->IsEnabled());
    pressUntil(menu->GetHelpArrow(false), [&] { return menu->GetHelpPage() == 15; });
    pressUntil(menu->GetBackButton(), on(M::PAGE_MAIN));

    // The restart question; no closes it and the menu is built again.
    press(menu->GetRowButton(M::RESTART_TEXT));
    auto* question = dynamic_cast<GS_Confirm*>(app.CurrentState());
    ASSERT_NE(nullptr, question);
    press(question->GetNoButton());
    ASSERT_EQ(menu, app.CurrentState());

    press(menu->GetResumeButton());
    ASSERT_EQ(run, app.CurrentState());
    EXPECT_EQ(settings.m_controlScheme, 2);
    EXPECT_EQ(hud->GetControl().GetControlSchemeIndex(), 2) << "the chosen scheme applies on resume";
    M::s_cheatsEnabled = false;
}

// A campaign level's pause menu: the objectives tab beside the settings
// tab, opened on the tab the level asks for (the menu button the
// settings, the objectives button the objectives), the player's choice
// kept; the objectives scroll by arrow and drag within their list; the HUD
// shows only its minimap under the menu and everything again on resume.
TEST_F(MatchStatesTest, ACampaignPauseMenuHoldsTheObjectivesTabAndTheHudComesBackOnResume) {
    campaignRoot();
    ASSERT_TRUE(kvtest::writeFile("app/native/data/rts_menu_in_game.bsprite",
                                  kvwriters::writeSpriteSheet(pauseMenuSheet())));
    ASSERT_EQ(nullptr, CSpriteManager::Singleton);
    CSpriteManager sprites(app.GetVideoDriver(), g_FileSystem.get());
    // Buttons take touches through the state on top, as in the program.
    TouchScreenBase::SetReceiverSource([this] { return app.CurrentTouchReceivers(); });
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::instance())
        ownSettings.reset(new CGameSettings());
    CGameSettings& settings = *CGameSettings::instance();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    for (int i = 0; i < 200 && (!services.GetHud() || !services.IsLevelMessageShown()); ++i)
        frame();
    services.EndLevelMessage();
    frame();
    // Enough objectives, in alternating groups, for the list to scroll.
    for (int i = 0; i < 30; ++i)
        services.AddObjective(services.GetObjectives()[0].textId, i % 2 == 0);
    const size_t objectiveCount = services.GetObjectives().size();
    CLevelInterfaceControl& control = services.GetHud()->GetControl();
    CLevel* level = CLevel::m_instance;
    const int shown = control.GetInterfaceState(), mask = level->GetInterfaceMask();
    ASSERT_TRUE(control.GetMenuButton()->IsEnabled());

    press(control.GetMenuButton());
    auto* menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    using M = GS_InGameMenu;
    ASSERT_TRUE(menu->HasObjectivesTab());
    EXPECT_EQ(2, menu->GetTabControl()->GetTabCount());
    EXPECT_EQ(M::TAB_SETTINGS, menu->GetSettingsSlot());
    EXPECT_FALSE(menu->IsObjectivesTabSelected()) << "the menu button opens the settings";
    EXPECT_EQ(M::QUIT_TEXT, menu->GetQuitButton()->GetCaptionId());
    // Under the menu the HUD shows its minimap only; the level's mask, which
    // a save from the menu stores, is the match's.
    EXPECT_EQ(shown, menu->GetSavedHudMask());
    EXPECT_EQ(shown & 1, control.GetInterfaceState());
    EXPECT_FALSE(control.GetMenuButton()->IsEnabled());
    EXPECT_EQ(mask, level->GetInterfaceMask());

    // The settings tab's header follows its page.
    pressUntil(menu->GetRowButton(M::OPTIONS_TEXT), [&] { return menu->GetPage() == M::PAGE_OPTIONS; });
    pressUntil(menu->GetPageButton(M::PAGE_OPTIONS, M::HUD_TEXT), [&] { return menu->GetPage() == M::PAGE_HUD; });
    ASSERT_NE(nullptr, menu->GetSettingsTab());
    EXPECT_TRUE(menu->GetSettingsTab()->IsOpen());

    // The objectives: the page's controls and the back button step aside.
    pressUntil(menu->GetObjectivesTab(), [&] { return menu->IsObjectivesTabSelected(); });
    EXPECT_EQ(M::TAB_OBJECTIVES, settings.m_lastMenuTab) << "the choice is kept";
    EXPECT_FALSE(menu->GetOpacitySlider()->IsEnabled());
    EXPECT_FALSE(menu->GetBackButton()->IsEnabled());
    CObjectivesDisplay* display = menu->GetObjectivesDisplay();
    ASSERT_NE(nullptr, display);
    size_t texts = 0;
    for (const CObjectivesDisplay::SRow& row : display->GetLayout().rows)
        texts += row.header < 0;
    EXPECT_EQ(objectiveCount, texts) << "the list holds the level's objectives";
    ASSERT_LT(display->GetMinScroll(), 0);
    EXPECT_EQ(0, display->GetScrollPosY());
    EXPECT_FALSE(menu->GetObjectivesArrow(false)->IsEnabled()) << "at the top";
    ASSERT_TRUE(menu->GetObjectivesArrow(true)->IsEnabled());

    // Held, the down arrow scrolls half a pixel a millisecond.
    CButtonSpr* down = menu->GetObjectivesArrow(true);
    const auto centre = down->GetRect().getCenter();
    const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
    down->touchBegan(at, 0);
    for (int i = 0; i < 4; ++i)
        frame();
    down->touchEnded(at, 0);
    frame();
    EXPECT_LT(display->GetScrollPosY(), -30);
    EXPECT_GE(display->GetScrollPosY(), -5 * 33 / 2);
    EXPECT_TRUE(menu->GetObjectivesArrow(false)->IsEnabled());
    // A long drag stops at either end of the list.
    CScrollBar* bar = menu->GetObjectivesScrollBar();
    const auto middle = bar->GetRect().getCenter();
    bar->touchBegan(quarn::core::position2d<short>(short(middle.X), short(middle.Y)), 1);
    bar->touchMoved(quarn::core::position2d<short>(short(middle.X), short(middle.Y - 5000)), 1);
    frame();
    EXPECT_EQ(display->GetMinScroll(), display->GetScrollPosY());
    EXPECT_FALSE(menu->GetObjectivesArrow(true)->IsEnabled()) << "at the end";
    bar->touchMoved(quarn::core::position2d<short>(short(middle.X), short(middle.Y + 5000)), 1);
    frame();
    bar->touchEnded(quarn::core::position2d<short>(short(middle.X), short(middle.Y + 5000)), 1);
    EXPECT_EQ(0, display->GetScrollPosY());

    // Back on the settings, the page it showed; resume brings the HUD back.
    pressUntil(menu->GetTabControl()->GetTab(M::TAB_SETTINGS), [&] { return !menu->IsObjectivesTabSelected(); });
    EXPECT_EQ(M::PAGE_HUD, menu->GetPage());
    EXPECT_TRUE(menu->GetOpacitySlider()->IsEnabled());
    EXPECT_EQ(M::TAB_SETTINGS, settings.m_lastMenuTab);
    press(menu->GetResumeButton());
    ASSERT_EQ(run, app.CurrentState());
    EXPECT_EQ(shown, control.GetInterfaceState());
    EXPECT_TRUE(control.GetMenuButton()->IsEnabled());
    const std::vector<TouchScreenBase*>& receivers = run->GetTouchReceivers();
    EXPECT_NE(receivers.end(), std::find(receivers.begin(), receivers.end(), control.GetMenuButton()))
        << "the menu button takes touches in the match again";
    const int follow = 1 << CLevelInterfaceControl::BIT_FOLLOW;
    ASSERT_NE(0, mask & follow);
    EXPECT_NE(0, level->GetInterfaceMask() & follow) << "the follow button, never reported, stays";

    // The objectives button opens the menu on the objectives.
    ASSERT_TRUE(control.GetObjectivesButton()->IsEnabled());
    press(control.GetObjectivesButton());
    menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(menu->IsObjectivesTabSelected());
    press(menu->GetResumeButton());
    EXPECT_EQ(run, app.CurrentState());
}

// The running match puts its control scheme's gesture layer under the HUD:
// a finger dragged across the battlefield scrolls the match's camera in the
// first scheme, a two-finger move does in the second; the same frames
// without the touches leave it where it was.
TEST_F(MatchStatesTest, ADragOnTheBattlefieldOfARunningMatchScrollsItsCamera) {
    skirmishRoot();
    // Without a device the application makes no bus: the program's one here.
    EventManager bus;
    CLevelCameraRig& rig = CMatchLevelServices::Instance().Cameras();
    const auto at = [](int x, int y) { return quarn::core::position2d<short>(short(x), short(y)); };
    // How far the controller and the camera went over the frames of a drag.
    const auto run = [&](int scheme, bool touch) {
        if (CGameSettings* settings = app.GetSettings())
            settings->m_controlScheme = scheme;
        GS_Loading::Start(new GS_Loading());
        GS_RunGame* match = startMatch();
        EXPECT_NE(nullptr, match);
        BaseFullScreenControl* gestures = match ? match->GetGestures() : nullptr;
        EXPECT_NE(nullptr, gestures);
        if (!gestures || !rig.GetController() || !rig.GetCamera())
            return std::make_pair(0.f, 0.f);
        EXPECT_EQ(scheme == 2, dynamic_cast<FullScreenControl2*>(gestures) != nullptr);
        EXPECT_TRUE(gestures->IsEnabled());
        // The frame's bus update applies the new controller's subscriptions.
        bus.update(0.f);
        for (int i = 0; i < 30; ++i)
            frame();
        const quarn::core::vector3df controllerAt = rig.GetController()->GetPosition();
        const quarn::core::vector3df cameraAt = rig.GetCamera()->GetPosition();
        const int fingers = touch ? scheme : 0;
        for (int f = 0; f < fingers; ++f)
            gestures->touchBegan(at(300, 300 + 100 * f), f);
        frame();
        for (int x = 330; x <= 630; x += 30) {
            for (int f = 0; f < fingers; ++f)
                gestures->touchMoved(at(x, 300 + 100 * f), f);
            frame();
        }
        for (int f = 0; f < fingers; ++f)
            gestures->touchEnded(at(630, 300 + 100 * f), f);
        for (int i = 0; i < 30; ++i)
            frame();
        EXPECT_EQ(match, app.CurrentState());
        const std::pair<float, float> went((rig.GetController()->GetPosition() - controllerAt).getLength(),
                                           (rig.GetCamera()->GetPosition() - cameraAt).getLength());
        app.ClearStateStack();
        return went;
    };
    for (int scheme : {1, 2}) {
        // The settings are gone once an earlier test quit the application:
        // the match then plays the first scheme.
        if (scheme == 2 && !app.GetSettings())
            continue;
        const std::pair<float, float> still = run(scheme, false);
        const std::pair<float, float> dragged = run(scheme, true);
        EXPECT_LT(still.first, 1.f) << "scheme " << scheme;
        EXPECT_GT(dragged.first, 100.f) << "scheme " << scheme;
        EXPECT_GT(dragged.second, 100.f) << "scheme " << scheme;
    }
    if (CGameSettings* settings = app.GetSettings())
        settings->m_controlScheme = 1;
}

// A press on the running match's minimap takes the camera to the world
// point under the finger; a drag that leaves the minimap goes on to the
// extrapolated point, and nothing moves while the minimap is slid out.
TEST_F(MatchStatesTest, ATouchOnTheMinimapOfARunningMatchMovesTheCameraThere) {
    skirmishRoot();
    EventManager bus;
    CLevelCameraRig& rig = CMatchLevelServices::Instance().Cameras();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* match = startMatch();
    ASSERT_NE(nullptr, match);
    CButtonMinimap* minimap = match->GetMinimap();
    ASSERT_NE(nullptr, minimap);
    EXPECT_EQ(CButtonMinimap::PRIORITY, minimap->m_priority);
    bus.update(0.f);
    for (int i = 0; i < 30; ++i)
        frame();
    ASSERT_NE(nullptr, rig.GetController());
    const SMinimapLayout& layout = minimap->Layout();
    const auto at = [](int x, int y) { return quarn::core::position2d<short>(short(x), short(y)); };
    const auto settle = [&] {
        for (int i = 0; i < 60; ++i)
            frame();
    };
    const auto near = [&](const quarn::core::vector2df& world) {
        const quarn::core::vector3df p = rig.GetController()->GetPosition();
        return std::fabs(p.X - world.X) < 50.f && std::fabs(p.Y - world.Y) < 50.f;
    };
    const quarn::core::vector2df first = layout.PixelToWorld(layout.x0 + layout.width / 4, layout.y0 + layout.height / 4);
    ASSERT_FALSE(near(first));
    minimap->touchBegan(at(layout.x0 + layout.width / 4, layout.y0 + layout.height / 4), 0);
    frame();
    minimap->touchEnded(at(layout.x0 + layout.width / 4, layout.y0 + layout.height / 4), 0);
    settle();
    EXPECT_TRUE(near(first)) << rig.GetController()->GetPosition().X << "," << rig.GetController()->GetPosition().Y;

    // A drag follows the finger, and out of the minimap's left edge the
    // extrapolated point lies beyond the map: the controller goes on
    // towards it up to the edge its bounds keep.
    const int startX = layout.x0 + layout.width / 2, startY = layout.y0 + layout.height / 2;
    minimap->touchBegan(at(startX, startY), 0);
    frame();
    const quarn::core::vector2df inside = layout.PixelToWorld(layout.x0 + 10, startY);
    minimap->touchMoved(at(layout.x0 + 10, startY), 0);
    settle();
    EXPECT_TRUE(near(inside));
    minimap->touchMoved(at(layout.x0 - 40, startY), 0);
    settle();
    minimap->touchEnded(at(layout.x0 - 40, startY), 0);
    frame();
    EXPECT_NEAR(inside.X, rig.GetController()->GetPosition().X, 50.f);
    EXPECT_GT(rig.GetController()->GetPosition().Y, inside.Y + 100.f);

    // Slid out: a touch on its former area moves nothing.
    minimap->ToggleSlide();
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_TRUE(minimap->Slide().IsOut());
    const quarn::core::vector3df before = rig.GetController()->GetPosition();
    minimap->touchBegan(at(layout.x0 + layout.width / 2, layout.y0 + layout.height / 2), 0);
    minimap->touchEnded(at(layout.x0 + layout.width / 2, layout.y0 + layout.height / 2), 0);
    settle();
    EXPECT_LT((rig.GetController()->GetPosition() - before).getLength(), 1.f);
    app.ClearStateStack();
}

// The running match's command panel and group panel: a slot button of a selected building
// gives its command (the sample data's slot-2 command, pending without a
// target), and a group button stores the selection and recalls it later.
TEST_F(MatchStatesTest, ACommandButtonGivesItsCommandAndAGroupButtonRecallsAStoredGroup) {
    skirmishRoot();
    ASSERT_TRUE(kvtest::writeFile("app/native/data/rts_interface.bsprite",
                                  kvwriters::writeSpriteSheet(panelsheet::panelSheet())));
    // The application of these tests loads no sheets: the panels' one
    // through a sprite manager of the test's.
    ASSERT_EQ(nullptr, CSpriteManager::Singleton);
    CSpriteManager sprites(app.GetVideoDriver(), g_FileSystem.get());
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* match = startMatch();
    ASSERT_NE(nullptr, match);
    Game* game = Game::s_game;
    CommandButtonsManager* panel = match->GetCommandButtons();
    GroupBtnControl* groups = match->GetGroupButtons();
    ASSERT_NE(nullptr, game->m_commandButtons);
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, panel->GetSlotButton(1));
    ASSERT_TRUE(groups && groups->IsBuilt());
    SelectionManager* selection = dynamic_cast<SelectionManager*>(game->m_selection);
    ASSERT_NE(nullptr, selection);
    // This application runs without a device, so nothing drains the
    // platform's touch ring: the touches go to the buttons as it would
    // hand them on.
    const auto tap = [&](CButton& button) {
        const auto centre = button.GetRect().getCenter();
        const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
        button.touchBegan(at, 0);
        frame();
        button.touchEnded(at, 0);
        frame();
    };
    // The local player's building: the selection change refreshes the panel.
    ManagedPtr<Entity> building;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerBuildingsById(game->m_mainPlayerId))
        if (e && e->m_constructionLeft == 0)
            building = e;
    ASSERT_TRUE(building);
    selection->GetCurrentSelection()->Clear();
    selection->GetCurrentSelection()->AddEntity(building);
    frame();
    ASSERT_EQ(2, panel->GetSlotData(1).commandId);
    tap(*panel->GetSlotButton(1));
    ASSERT_NE(nullptr, game->m_pendingCommand);
    EXPECT_EQ(2, game->m_pendingCommand->GetIndex());
    EXPECT_EQ(std::vector<int>{building->GetId()}, game->m_pendingCommand->Entities().GetIds());

    // Two of the player's units into group 1, then another selection, then
    // group 1 again.
    std::vector<int> units;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerUnitsById(game->m_mainPlayerId))
        if (e && units.size() < 2)
            units.push_back(e->GetId());
    ASSERT_EQ(2u, units.size());
    tap(*groups->GetToggle());
    for (int i = 0; i < 10 && groups->GetState() != GroupBtnControl::STATE_OPEN; ++i)
        frame();
    ASSERT_EQ(GroupBtnControl::STATE_OPEN, groups->GetState());
    selection->GetCurrentSelection()->SetIds(units);
    tap(*groups->GetGroupButton(0));
    EXPECT_EQ(2, selection->StoredGroup(0).Size());
    selection->GetCurrentSelection()->Clear();
    selection->GetCurrentSelection()->AddEntity(building);
    frame();
    tap(*groups->GetGroupButton(0));
    std::vector<int> recalled = selection->GetCurrentSelection()->GetIds();
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units, recalled);
    EXPECT_EQ(-1, panel->GetSlotData(1).commandId) << "the panel follows the recalled units";
    building = ManagedPtr<Entity>();
    app.ClearStateStack();
}

// Pings need a running multiplayer game of more than two seated players.
// A finger held still on the skirmish's minimap sends none; the ping the
// match sends is run through its command and shows on the HUD's minimap
// pings at the controller's position after its delay.
TEST_F(MatchStatesTest, TheMinimapPingReachesTheHudsPingsOnlyInGamesOfMoreThanTwoPlayers) {
    CMonotonicClock clock;
    MpManager seats(clock);
    const quarn::u8 choices[mpmsg::CHOICES_SIZE] = {0, 0, 0, 0, 0};
    for (int player = 1; player <= 3; ++player) {
        EXPECT_FALSE(GS_RunGame::MinimapPingsAllowed(true, &seats)) << player - 1 << " seated";
        ASSERT_TRUE(seats.MP_AddPlayerDetails("p", player, player, choices));
    }
    EXPECT_TRUE(GS_RunGame::MinimapPingsAllowed(true, &seats));
    EXPECT_FALSE(GS_RunGame::MinimapPingsAllowed(false, &seats));

    skirmishRoot();
    ASSERT_TRUE(kvtest::writeFile("app/native/data/rts_interface.bsprite",
                                  kvwriters::writeSpriteSheet(panelsheet::panelSheet())));
    CSpriteManager sprites(app.GetVideoDriver(), g_FileSystem.get());
    EventManager bus;
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* match = startMatch();
    ASSERT_NE(nullptr, match);
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    ASSERT_NE(nullptr, hud);
    const auto active = [&] {
        int count = 0;
        for (const CMinimapPings::MINIMAP_PING& ping : hud->GetPings().GetPings())
            count += ping.active ? 1 : 0;
        return count;
    };
    CButtonMinimap* minimap = match->GetMinimap();
    ASSERT_NE(nullptr, minimap);
    const SMinimapLayout& layout = minimap->Layout();
    const quarn::core::position2d<short> at(short(layout.x0 + layout.width / 2), short(layout.y0 + layout.height / 2));
    minimap->touchBegan(at, 0);
    for (int i = 0; i < 60; ++i)
        frame();
    minimap->touchEnded(at, 0);
    frame();
    EXPECT_EQ(0, active()) << "a skirmish of two players sends no ping";

    // The ping's signal, of a sound pack with it alone, on the null output.
    kvtest::GlaPacker pack;
    ASSERT_TRUE(pack.add("sounds.xml", std::string(R"(<?xml version="1.0"?>
<soundpack>
  <sounds size="1">
    <sound uid="0" label="sfx_under_attack_map_signal" format="pcm" group="3" loadingflags="load to ram"/>
  </sounds>
  <groups size="1"><group uid="3" name="interface" bus="ui"/></groups>
  <banks size="1"/>
  <events size="0"/>
</soundpack>
)")));
    std::vector<int16_t> tone(2 * 24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(int(i * 37 % 20000) - 10000);
    ASSERT_TRUE(pack.add("sfx_under_attack_map_signal.wav", kvwriters::WavWriter().format16(2, 48000).data16(tone).build()));
    ASSERT_TRUE(pack.write("app/native/data/sounds.gla"));
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
    CorvaSoundManager::CreateInstance();
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    ASSERT_NE(nullptr, sound);
    EXPECT_FALSE(sound->IsSoundPlaying("sfx_under_attack_map_signal"));

    match->SendMinimapPing();
    for (int i = 0; i < 12 && active() == 0; ++i)
        frame();
    ASSERT_EQ(1, active());
    EXPECT_TRUE(sound->IsSoundPlaying("sfx_under_attack_map_signal")) << "the ping sounds its signal";
    CorvaSoundManager::DeleteInstance();
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
    kvplatform::setAudioOutput(kvplatform::EAO_AUTO);
    const CPlayerController* controller = CMatchLevelServices::Instance().Cameras().GetController();
    ASSERT_NE(nullptr, controller);
    for (const CMinimapPings::MINIMAP_PING& ping : hud->GetPings().GetPings())
        if (ping.active) {
            // Its animation plays from the interface sheet.
            EXPECT_EQ(sprites.GetSprite("rts_interface.bsprite"), ping.animation->m_sprite);
            EXPECT_NEAR(controller->GetPosition().X, ping.position.X, 1.f);
            EXPECT_NEAR(controller->GetPosition().Y, ping.position.Y, 1.f);
        }
    app.ClearStateStack();
}

// The match's positioned sounds reach the device: a unit's voice answering
// an order (the controller's acknowledgement through the entity's own
// voice), a building's rally point (a command's positioned event) and a
// unit's attack sound, paused with the game; each of a sound pack with
// them alone, on the null output.
TEST_F(MatchStatesTest, AnOrdersVoiceAndARallyPointsSoundPlayInTheRunningMatch) {
    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    ASSERT_NE(nullptr, startMatch());
    Game* game = Game::s_game;
    ManagedPtr<Entity> unit, other, building;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerUnitsById(game->m_mainPlayerId))
        if (e && e->m_props && e->m_props->typeName)
            (unit ? other : unit) = e;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerBuildingsById(game->m_mainPlayerId))
        if (e && e->m_constructionLeft == 0)
            building = e;
    ASSERT_TRUE(unit && other && building);
    std::string voice = std::string("sfx_") + unit->m_props->typeName + "_command";
    std::transform(voice.begin(), voice.end(), voice.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string attack = voice.substr(0, voice.size() - std::string("command").size()) + "attack";

    kvtest::GlaPacker pack;
    std::string xml = R"(<?xml version="1.0"?>
<soundpack>
  <sounds size="3">
    <sound uid="0" label=")" + voice + R"(" format="pcm" group="5" loadingflags="load to ram"/>
    <sound uid="1" label="sfx_building_set_waypoint" format="pcm" group="4" loadingflags="load to ram"/>
    <sound uid="2" label=")" + attack + R"(" format="pcm" group="4" loadingflags="load to ram"/>
  </sounds>
  <groups size="2"><group uid="4" name="close" bus="sfx"/><group uid="5" name="far" bus="sfx"/></groups>
  <banks size="1"/>
  <events size="0"/>
</soundpack>
)";
    ASSERT_TRUE(pack.add("sounds.xml", xml));
    std::vector<int16_t> tone(2 * 24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(int(i * 37 % 20000) - 10000);
    const std::vector<unsigned char> wav = kvwriters::WavWriter().format16(2, 48000).data16(tone).build();
    ASSERT_TRUE(pack.add(voice + ".wav", wav));
    ASSERT_TRUE(pack.add("sfx_building_set_waypoint.wav", wav));
    ASSERT_TRUE(pack.add(attack + ".wav", wav));
    ASSERT_TRUE(pack.write("app/native/data/sounds.gla"));
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
    CorvaSoundManager::CreateInstance();
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    ASSERT_NE(nullptr, sound);
    const auto give = [&](const char* name, const ManagedPtr<Entity>& actor, const std::function<void(Command&)>& fill) {
        // A script's order: the player's own would send a worker only to
        // the buildings it delivers to.
        Command* command = game->m_commander->GetStaticCommand(name, 0);
        ASSERT_NE(nullptr, command) << name;
        fill(*command);
        command->SetPlayerId(game->m_mainPlayerId);
        command->Entities().AddEntity(actor);
        game->m_commander->Input(*command, true);
        for (int i = 0; i < 10; ++i)
            frame();
    };
    EXPECT_FALSE(sound->IsSoundPlaying(voice.c_str()));
    give("Follow", unit, [&](Command& c) { *c.Params().IntValue(0) = other->GetId(); });
    EXPECT_TRUE(sound->IsSoundPlaying(voice.c_str())) << "the unit answers the order in its own voice";

    EXPECT_FALSE(sound->IsSoundPlaying("sfx_building_set_waypoint"));
    give("SetRallyPoint", building, [&](Command& c) {
        *c.Params().PositionValue(0) = building->m_position + quarn::core::vector3df(300.f, 0.f, 0.f);
        *c.Params().IntValue(1) = -1;
    });
    EXPECT_TRUE(sound->IsSoundPlaying("sfx_building_set_waypoint")) << "the rally point sounds where it is set";

    // The entities' handles: a paused sound outlives the next start, so it
    // resumes; a stopped one is gone; an unknown event gives no handle.
    IEntitySounds* voices = game->m_entityManager->GetSounds();
    ASSERT_NE(nullptr, voices);
    const int handle = voices->PlayEvent(voice.c_str(), unit->m_position);
    ASSERT_NE(0, handle);
    EXPECT_TRUE(voices->IsPlaying(handle));
    voices->Pause(handle);
    EXPECT_FALSE(voices->IsPlaying(handle));
    const int next = voices->PlayEvent("sfx_building_set_waypoint", unit->m_position);
    EXPECT_NE(handle, next);
    voices->Resume(handle);
    EXPECT_TRUE(voices->IsPlaying(handle));
    voices->Stop(handle);
    EXPECT_FALSE(voices->IsPlaying(handle));
    EXPECT_EQ(0, voices->PlayEvent("sfx_no_such_sound", unit->m_position));

    // A unit's attack sound pauses with the level's play and goes on after.
    unit->PlayAttackSound(*game->m_entityManager, ANIM_ATTACK, false, true);
    EXPECT_TRUE(sound->IsSoundPlaying(attack.c_str()));
    CMatchLevelServices::Instance().PauseAttackSounds();
    EXPECT_FALSE(sound->IsSoundPlaying(attack.c_str())) << "paused with the game";
    CMatchLevelServices::Instance().ResumeAttackSounds();
    EXPECT_TRUE(sound->IsSoundPlaying(attack.c_str()));
    CorvaSoundManager::DeleteInstance();
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
    kvplatform::setAudioOutput(kvplatform::EAO_AUTO);
    unit = other = building = ManagedPtr<Entity>();
    app.ClearStateStack();
}

TEST_F(MatchStatesTest, ARestartLoadsTheLevelAgainWithItsRandomRacesDrawnAgain) {
    skirmishRoot();
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    param->m_playerRace = 1;
    param->m_aiRace = 0x40;
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    std::vector<int> drawn;
    for (int restart = 0; restart < 8; ++restart) {
        ASSERT_NE(nullptr, run);
        run->GetLevel()->RestartLevel(false);
        frame();
        ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Loading::KIND)) << "the level's update returns before the reload";
        EXPECT_EQ(1, param->m_playerRace) << "a chosen race stays";
        EXPECT_EQ(0x40, param->m_aiRace & 0x40);
        EXPECT_LT(param->m_aiRace & 0x3F, 3);
        drawn.push_back(param->m_aiRace);
        run = startMatch();
    }
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn.front()), long(drawn.size())) << "drawn again each time";
}

TEST_F(MatchStatesTest, TheLoadingScreensFiguresAndWhatEachLoadRestores) {
    // The bar is capped although the progress keeps growing while waiting.
    EXPECT_EQ(50.f, GS_Loading::BarPercent(50.f, 100.f));
    EXPECT_EQ(100.f, GS_Loading::BarPercent(340.f, 100.f));
    EXPECT_EQ(0.f, GS_Loading::BarPercent(10.f, 0.f));
    EXPECT_EQ(GS_Loading::SegmentCount(100.f, 210, 10), 20);
    EXPECT_EQ(GS_Loading::SegmentCount(50.f, 210, 10), 10);
    EXPECT_TRUE(GS_Loading::PromptShownAt(1499));
    EXPECT_FALSE(GS_Loading::PromptShownAt(1500));

    struct SCase {
        int kind;
        bool replay;
        bool records;
        const char* file;
    } cases[] = {
        {GS_Loading::LOAD_NEW, false, true, ""},
        {GS_Loading::LOAD_NEW, true, false, ""},
        {GS_Loading::LOAD_CHECKPOINT, false, false, "sav_checkpoint_4.gamesaved"},
        {GS_Loading::LOAD_SAVED_GAME, false, false, "b.svd"},
        {GS_Loading::LOAD_INTERRUPTION, false, false, "interrupt.state"},
    };
    app.GetSavedGames().push_back({"a.svd", 1, false});
    app.GetSavedGames().push_back({"b.svd", 1, false});
    for (const SCase& c : cases) {
        EXPECT_EQ(c.records, GS_Loading::RecordsReplay(c.kind, c.replay)) << c.kind;
        EXPECT_EQ(c.file, GS_Loading::SaveFileOf(c.kind, 4, 1)) << c.kind;
    }
}

TEST_F(MatchStatesTest, TheCampaignLevelChoiceOpensOnTheFirstUnlockedUnfinishedLevelAndShowsTheLock) {
    catalogue({campaignEntry("c1", "North", true), campaignEntry("c2", "North", true),
               campaignEntry("c3", "North", true), campaignEntry("c4", "North", false),
               campaignEntry("s1", "South", true), skirmishEntry("k1"), skirmishEntry("k2"), skirmishEntry("k3")});
    CGameSettings own;
    CGameSettings* settings = &own;
    settings->m_unlocked.assign(16, false);
    settings->m_completed.assign(16, false);
    settings->m_completed[1] = true;

    GS_SelectLevel* campaign = new GS_SelectLevel(GS_SelectLevel::MODE_CAMPAIGN, "North");
    app.PushState(campaign);
    EXPECT_EQ(2, campaign->GetSelectedLevel());
    EXPECT_TRUE(campaign->GetPreviousArrow()->IsEnabled());
    frame();
    // Level 4 is locked: the play button is off and shows the lock.
    press(campaign->GetNextArrow());
    press(campaign->GetNextArrow());
    EXPECT_EQ(4, campaign->GetSelectedLevel());
    EXPECT_FALSE(campaign->GetPlayButton()->IsEnabled());
    EXPECT_TRUE(campaign->GetPlayButton()->IsIconShown());
    EXPECT_FALSE(campaign->GetNextArrow()->IsEnabled()) << "the campaign's last level";
    app.ClearStateStack();

    // Every unlocked level completed: the campaign's first.
    settings->m_completed[2] = settings->m_completed[3] = true;
    campaign = new GS_SelectLevel(GS_SelectLevel::MODE_CAMPAIGN, "North");
    app.PushState(campaign);
    EXPECT_EQ(1, campaign->GetSelectedLevel());
    EXPECT_FALSE(campaign->GetPreviousArrow()->IsEnabled());
    // Playing a campaign level starts its load at once, with its race.
    press(campaign->GetPlayButton());
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Loading::KIND));
    EXPECT_EQ(1, app.GetStateCount());
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_levelId);
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_playerRace);
    EXPECT_EQ(0, GS_LoadingParam::GetInstance()->m_gameKind);
    app.ClearStateStack();

    // Skirmish mode: the first skirmish level, clamped at both ends.
    GS_SelectLevel* skirmish = new GS_SelectLevel(GS_SelectLevel::MODE_SKIRMISH, "North");
    app.PushState(skirmish);
    EXPECT_EQ(6, skirmish->GetSelectedLevel());
    EXPECT_FALSE(skirmish->GetPreviousArrow()->IsEnabled());
    frame();
    for (int i = 0; i < 4; ++i)
        press(skirmish->GetNextArrow());
    EXPECT_EQ(8, skirmish->GetSelectedLevel());
    EXPECT_FALSE(skirmish->GetNextArrow()->IsEnabled());
    EXPECT_TRUE(skirmish->GetPreviousArrow()->IsEnabled());
    app.ClearStateStack();

    // A campaign level between two skirmish maps: the arrows step over it.
    catalogue({skirmishEntry("k1"), campaignEntry("c1", "North", true), skirmishEntry("k2")});
    skirmish = new GS_SelectLevel(GS_SelectLevel::MODE_SKIRMISH, "North");
    app.PushState(skirmish);
    EXPECT_EQ(1, skirmish->GetSelectedLevel());
    frame();
    press(skirmish->GetNextArrow());
    EXPECT_EQ(3, skirmish->GetSelectedLevel());
    EXPECT_FALSE(skirmish->GetNextArrow()->IsEnabled());
    frame();
    press(skirmish->GetPreviousArrow());
    EXPECT_EQ(1, skirmish->GetSelectedLevel());
}

TEST_F(MatchStatesTest, TheCampaignChoiceWrapsItsArrowsAndOpensTheCampaignsLevels) {
    EXPECT_EQ("sfx_menu_action", GS_SelectCampaign::TapSound(0, true));
    EXPECT_EQ("sfx_gunner_spawn", GS_SelectCampaign::TapSound(1, false));
    EXPECT_EQ("sfx_mangler_selection", GS_SelectCampaign::TapSound(2, true));
    EXPECT_EQ("sfx_chronomancer_spawn", GS_SelectCampaign::TapSound(3, false));

    // One campaign: the range is 0 to 0 and the arrows keep it there.
    catalogue({campaignEntry("c1", "North", true), campaignEntry("c2", "North", true), skirmishEntry("k1")});
    GS_SelectCampaign* choice = new GS_SelectCampaign();
    app.PushState(choice);
    EXPECT_EQ(0, choice->GetLastIndex());
    frame();
    press(choice->GetNextArrow());
    frame();
    EXPECT_EQ(0, choice->GetSelectedCampaign());
    press(choice->GetPlayButton());
    GS_SelectLevel* levels = dynamic_cast<GS_SelectLevel*>(app.CurrentState());
    ASSERT_NE(nullptr, levels);
    EXPECT_EQ(1, levels->GetSelectedLevel());
    app.ClearStateStack();

    // Two campaigns: next from the last wraps to the first.
    catalogue({campaignEntry("c1", "North", true), campaignEntry("s1", "South", true)});
    choice = new GS_SelectCampaign();
    app.PushState(choice);
    EXPECT_EQ(1, choice->GetLastIndex());
    frame();
    press(choice->GetNextArrow());
    frame();
    EXPECT_EQ(1, choice->GetSelectedCampaign());
    press(choice->GetNextArrow());
    frame();
    EXPECT_EQ(0, choice->GetSelectedCampaign());
}

TEST_F(MatchStatesTest, TheCarouselsPicturesScaleAndFadeWithTheFinger) {
    struct SCase {
        int slot;
        float a;
        float scale;
        int alpha;
    } cases[] = {
        {0, 0.5f, 0.875f, 255}, {-1, 0.5f, 0.875f, 255}, {1, 0.5f, 0.625f, 127}, {-2, 0.5f, 0.375f, 127},
        {2, 0.5f, 0.f, 127},    {0, 0.f, 1.f, 255},      {1, -0.5f, 0.875f, 255}, {-1, -0.5f, 0.625f, 127},
    };
    for (const SCase& c : cases) {
        float scale = -1.f;
        int alpha = -1;
        GS_SelectLevel::SlotLook(c.slot, c.a, scale, alpha);
        EXPECT_FLOAT_EQ(c.scale, scale) << c.slot << " " << c.a;
        EXPECT_EQ(c.alpha, alpha) << c.slot << " " << c.a;
    }
}

TEST_F(MatchStatesTest, TheFactionPicksColoursAndRaces) {
    // The opponent's preset colour is never the player's.
    for (int draw = 0; draw < 10; ++draw)
        for (int player = 0; player < 5; ++player)
            EXPECT_NE(player, GS_MultiplayerMenuSelectFaction::StartColour(draw, true, player)) << draw;
    EXPECT_EQ(2, GS_MultiplayerMenuSelectFaction::StartColour(7, false, 2));
    EXPECT_EQ(55 + 2 * 3, GS_MultiplayerMenuSelectFaction::ColourFrame(3, true, false));
    EXPECT_EQ(54 + 2 * 3, GS_MultiplayerMenuSelectFaction::ColourFrame(3, false, false));
    EXPECT_EQ(160 + 3, GS_MultiplayerMenuSelectFaction::ColourFrame(3, false, true));

    GS_LoadingParam::GetInstance()->m_playerColor = 2;
    GS_MultiplayerMenuSelectFaction* second = new GS_MultiplayerMenuSelectFaction(0, true);
    app.PushState(second);
    EXPECT_NE(2, second->GetColour());
    EXPECT_FALSE(second->GetColourButton(2)->IsEnabled());
    EXPECT_TRUE(second->GetColourButton(1)->IsEnabled());
    EXPECT_EQ(3, second->GetRace()) << "random at first";
    // The arrows wrap: right from random to the first race, left back.
    press(second->GetRightArrow());
    frame();
    EXPECT_EQ(0, second->GetRace());
    press(second->GetLeftArrow());
    frame();
    EXPECT_EQ(3, second->GetRace());
}

// The program's road in its states: main menu, single player, skirmish,
// the first map, a difficulty, the player's faction and the opponent's
// (random), then the loading screen and the running match, whose computer
// player gives orders.
TEST_F(MatchStatesTest, FromTheMainMenuThroughTheSkirmishChoicesIntoARunningMatch) {
    skirmishRoot();
    app.PushState(new GS_MainMenu());
    GS_MainMenu* mainMenu = dynamic_cast<GS_MainMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, mainMenu);
    frame();
    press(mainMenu->GetButtons()->GetButton(0));
    GS_SinglePlayer* single = dynamic_cast<GS_SinglePlayer*>(app.CurrentState());
    ASSERT_NE(nullptr, single);
    press(single->GetButtons()->GetButton(1));
    GS_SelectLevel* level = dynamic_cast<GS_SelectLevel*>(app.CurrentState());
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(1, level->GetSelectedLevel());
    frame();
    press(level->GetPlayButton());
    GS_SelectDifficulty* difficulty = dynamic_cast<GS_SelectDifficulty*>(app.CurrentState());
    ASSERT_NE(nullptr, difficulty);
    press(difficulty->GetDifficultyButton(1));
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_difficulty);
    GS_MultiplayerMenuSelectFaction* first = dynamic_cast<GS_MultiplayerMenuSelectFaction*>(app.CurrentState());
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(first->IsSecondPick());
    press(first->GetRightArrow());
    frame();
    press(first->GetColourButton(4));
    frame();
    press(first->GetOkButton());
    EXPECT_EQ(0, GS_LoadingParam::GetInstance()->m_playerRace);
    EXPECT_EQ(4, GS_LoadingParam::GetInstance()->m_playerColor);
    GS_MultiplayerMenuSelectFaction* second = dynamic_cast<GS_MultiplayerMenuSelectFaction*>(app.CurrentState());
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(second->IsSecondPick());
    const auto tapped = std::chrono::steady_clock::now();
    press(second->GetOkButton());
    GS_Loading* loading = dynamic_cast<GS_Loading*>(app.CurrentState());
    ASSERT_NE(nullptr, loading);
    EXPECT_EQ(1, app.GetStateCount()) << "the menus are gone";
    const int aiRace = GS_LoadingParam::GetInstance()->m_aiRace;
    EXPECT_EQ(0x40, aiRace & 0x40) << "a random race keeps its mark";
    EXPECT_LT(aiRace & 0x3F, 3);
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_gameKind);
    EXPECT_NE(4, GS_LoadingParam::GetInstance()->m_aiColor);

    loading = loadUntilLoaded();
    ASSERT_NE(nullptr, loading);
    tapScreen(*loading, true);
    frame();
    GS_RunGame* run = dynamic_cast<GS_RunGame*>(app.CurrentState());
    ASSERT_NE(nullptr, run);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tapped).count();
    std::printf("from the last choice to the match's first frame: %.0f ms (sanitizer build, no device)\n", ms);
    Game* game = Game::s_game;
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(1, game->m_difficulty);
    EXPECT_EQ(4, game->GetPlayerById(1, true)->colour);
    EXPECT_EQ(1, game->GetPlayerById(1, true)->race);
    ASSERT_NE(nullptr, game->m_aiExecutors[2]);
    const std::map<int, quarn::core::vector2df> placed = unitPlaces(*game->GetPlayerById(2, true));
    MatchTally::Current().Reset();
    for (int i = 0; i < 300; ++i)
        frame();
    EXPECT_GT(total(MatchTally::ORDER_TYPE), 0);
    EXPECT_NE(placed, unitPlaces(*game->GetPlayerById(2, true)));
}


TEST_F(MatchStatesTest, TheCampaignLevelsScriptListsItsObjectivesAndBriefsThroughTheHud) {
    campaignRoot();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    for (int i = 0; i < 200 && (!services.GetHud() || !services.IsLevelMessageShown()); ++i)
        frame();
    ASSERT_EQ(app.CurrentState(), run);
    ASSERT_TRUE(services.IsLevelMessageShown()) << "the briefing opens after the camera's flight";
    // The flight ended on the second base's way point.
    const CWayPointObject* flightEnd = CLevel::m_instance->GetWayPoint(62);
    ASSERT_NE(nullptr, flightEnd);
    const CPlayerController* controller = services.Cameras().GetController();
    ASSERT_NE(nullptr, controller);
    EXPECT_NEAR(flightEnd->m_position[0], controller->GetPosition().X, 1.f);
    EXPECT_NEAR(flightEnd->m_position[1], controller->GetPosition().Y, 1.f);
    EXPECT_FALSE(controller->IsInCinematic());
    EXPECT_EQ(148, services.GetHud()->GetLevelMessage().GetPortraitFrame()) << "the gunner speaks";
    const std::vector<CObjectivesDisplay::SObjective>& objectives = services.GetObjectives();
    ASSERT_EQ(2u, objectives.size());
    EXPECT_EQ(services.GetStringIdFromName("STR_OBJ_HOLD_HARBOUR"), objectives[0].textId);
    EXPECT_EQ(1, objectives[0].group);
    EXPECT_EQ(services.GetStringIdFromName("STR_OBJ_SPARE_DEPOT"), objectives[1].textId);
    EXPECT_EQ(0, objectives[1].group);
    EXPECT_STREQ("Hold the harbour until the convoy lands.", services.GetString(objectives[0].textId));
    // The log of the level's messages keeps the briefing's two pages.
    const std::vector<logMessage>& said = services.GetHud()->GetMessageLog();
    ASSERT_EQ(1u, said.size());
    EXPECT_EQ(2u, said[0].textIds.size());
    // Closed, the box lets the script go on; a new match starts with none.
    services.EndLevelMessage();
    for (int i = 0; i < 10 && services.GetScriptHost()->GetGlobalInt("briefed") != 1; ++i)
        frame();
    EXPECT_FALSE(services.IsLevelMessageShown());
    EXPECT_EQ(1, services.GetScriptHost()->GetGlobalInt("briefed"));
    services.Reset();
    EXPECT_TRUE(services.GetObjectives().empty());
}


// The saved-games road end to end: a save made from the pause menu, the
// match left through its surrender and statistics into the menus, then the
// single-player menu's saved games, whose load restores the save into a
// running match.
TEST_F(MatchStatesTest, ASaveFromThePauseMenuLoadsFromTheSavedGamesScreenIntoARunningMatch) {
    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    ASSERT_NE(nullptr, startMatch());
    for (int i = 0; i < 20; ++i)
        frame();
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    ASSERT_NE(nullptr, hud);
    press(hud->GetControl().GetMenuButton());
    auto* pause = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, pause);
    const int savedTime = int(Game::s_game->m_time);
    ASSERT_GT(savedTime, 1);
    press(pause->GetRowButton(GS_InGameMenu::SAVE_TEXT));
    answerYes(GS_InGameMenu::SAVE_QUESTION);
    ASSERT_EQ(1u, app.GetSavedGames().size());
    const std::string saveName = pause->GetSaveName();

    press(pause->GetQuitButton());
    answerYes(GS_InGameMenu::SURRENDER_QUESTION);
    for (int i = 0; i < 5 && !app.CurrentState()->isKindOf(GS_MultiplayerMenuStatistics::KIND); ++i)
        frame();
    auto* statistics = dynamic_cast<GS_MultiplayerMenuStatistics*>(app.CurrentState());
    ASSERT_NE(nullptr, statistics);
    for (int i = 0; i < 3 && statistics->GetAchievements().IsShowing(); ++i) {
        CButton* panel = statistics->GetAchievements().GetButton();
        const auto centre = panel->GetRect().getCenter();
        panel->touchBegan({short(centre.X), short(centre.Y)}, 0);
        panel->touchEnded({short(centre.X), short(centre.Y)}, 0);
        frame();
    }
    press(statistics->GetContinueButton());
    ASSERT_EQ(nullptr, Game::s_game);
    for (int i = 0; i < 300 && !app.CurrentState()->isKindOf(GS_MainMenu::KIND); ++i)
        frame();
    auto* mainMenu = dynamic_cast<GS_MainMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, mainMenu);
    ASSERT_EQ(1u, app.GetSavedGames().size()) << "the save outlived the match";
    EXPECT_EQ(saveName, app.GetSavedGames()[0].fileName);

    press(mainMenu->GetButtons()->GetButton(0));
    auto* single = dynamic_cast<GS_SinglePlayer*>(app.CurrentState());
    ASSERT_NE(nullptr, single);
    ASSERT_EQ(3, single->GetButtons()->GetCount()) << "saved games are offered";
    press(single->GetButtons()->GetButton(2));
    auto* screen = dynamic_cast<GS_LoadSavedLevel*>(app.CurrentState());
    ASSERT_NE(nullptr, screen);
    EXPECT_FALSE(screen->ShowsReplays());
    frame();
    EXPECT_EQ(0, screen->GetSelection());
    press(screen->GetLoadButton());
    auto* loading = dynamic_cast<GS_Loading*>(app.CurrentState());
    ASSERT_NE(nullptr, loading);
    EXPECT_EQ(GS_Loading::LOAD_SAVED_GAME, loading->GetLoadKind());
    EXPECT_EQ(1, app.GetStateCount()) << "the menus are gone";
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    ASSERT_NE(nullptr, Game::s_game);
    EXPECT_EQ(savedTime, int(Game::s_game->m_time)) << "the match goes on from the saved time";
    const int resumed = Game::s_game->m_tickCount;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_GT(Game::s_game->m_tickCount, resumed) << "and runs";
}

// A mission script's switches reach the running match: the HUD's parts
// (minimap and zoom bar, mask 66), a group of the selection manager, and a
// ping on the minimap until the script stops it.
TEST_F(MatchStatesTest, AMissionScriptSwitchesTheHudsPartsFillsAGroupAndPingsTheMinimap) {
    skirmishRoot();
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    frame();
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    CLevelHud* hud = services.GetHud();
    ASSERT_NE(nullptr, hud);
    ASSERT_NE(nullptr, services.GetScriptHost());
    const int mask = hud->GetControl().GetMask();
    ASSERT_EQ(66, mask & 66);
    ASSERT_EQ(0, services.GetScriptHost()->LoadFromString(
                     "EnablePartialInterface(false, 'LEVEL_INTERFACE_MINIMAP;LEVEL_INTERFACE_ZOOM_BAR')\n"
                     "SelectIntoGroup(1, 102, '101')\n"
                     "grouped = GetGroupSelection(1) == '101;102'\n"
                     "slot = MinimapPing(61, 1, 2000, 0, 3)\n"
                     "scheme = SetCurrentControlScheme(0)"));
    EXPECT_EQ(hud->GetControl().GetControlSchemeIndex(), services.GetScriptHost()->GetGlobalInt("scheme"))
        << "0 answers the stored scheme and keeps it";
    EXPECT_EQ(mask & ~66, hud->GetControl().GetMask());
    EXPECT_EQ(mask & ~66, CLevel::m_instance->GetInterfaceMask()) << "the level keeps the mask for its saves";
    EXPECT_FALSE(hud->GetControl().IsPanelEnabled(CLevelInterfaceControl::PANEL_MINIMAP));
    SelectionManager* selection = CLevelSelection::Manager();
    ASSERT_NE(nullptr, selection);
    EXPECT_EQ((std::vector<int>{101, 102}), selection->GetSelectionGroup(1)->GetIds());
    EXPECT_TRUE(services.GetScriptHost()->GetGlobalBool("grouped"));
    const int slot = services.GetScriptHost()->GetGlobalInt("slot");
    ASSERT_GE(slot, 0);
    ASSERT_LT(size_t(slot), hud->GetPings().GetPings().size());
    EXPECT_TRUE(hud->GetPings().GetPings()[size_t(slot)].active);
    ASSERT_EQ(0, services.GetScriptHost()->LoadFromString("StopAllMinimapPing()"));
    EXPECT_FALSE(hud->GetPings().GetPings()[size_t(slot)].active);
    EXPECT_EQ(0, hud->GetPings().GetPings()[size_t(slot)].repeatDelay);
}

// The mission scripts' presentation on the running match: the script
// message placed and waited out, the objective panel, the event text, the
// movie bars, the sound distances and the credits, none of it (nor the
// looks of units) changing the match's state hash.
TEST_F(MatchStatesTest, AMissionScriptsMessagePanelEventTextBarsAndCreditsReachTheHud) {
    // The sound manager the program makes at its start, for this test alone.
    struct SOwnSound {
        const bool own = CorvaSoundManager::GetInstance() == nullptr;
        SOwnSound() {
            if (own)
                CorvaSoundManager::CreateInstance();
        }
        ~SOwnSound() {
            if (own)
                CorvaSoundManager::DeleteInstance();
        }
    } sound;
    skirmishRoot();
    kvwriters::StringPackCompiler::Strings texts = {{"STR_LEVEL_NAME", "Contested"},
                                                    {"STR_TAKE_BRIDGE", "Take the bridge"}};
    kvwriters::StringPackCompiler::SFiles pack;
    ASSERT_TRUE(kvwriters::StringPackCompiler::compile(texts, pack));
    ASSERT_TRUE(kvwriters::StringPackCompiler::write("app/native/data/", "skirmish", Application::GetStringSuffix(-1),
                                                     pack));
    GS_Loading::Start(new GS_Loading());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    frame();
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    CLevelHud* hud = services.GetHud();
    CLuaScriptManager* host = services.GetScriptHost();
    ASSERT_NE(nullptr, hud);
    ASSERT_NE(nullptr, host);
    CScriptOverlays& overlays = hud->GetScriptOverlays();
    const int bridge = services.GetStringIdFromName("STR_TAKE_BRIDGE");
    ASSERT_GE(bridge, 0);

    // What only this device shows leaves the match as it was.
    const uint64_t before = HashMatch(*Game::s_game);
    ASSERT_EQ(0, host->LoadFromString("SetMovieBars(true) SetCutsceneMinMaxDistance(2, 500)\n"
                                      "PaintFramePosition('rts_interface.bsprite', 3, 10, 10, 500)\n"
                                      "SetUnitColor(101, 2) Blink(101, 2, 200) StartEffect(-1, 'fx_none')\n"
                                      "SetMaterialParameter('water', 'speed', '1')\n"
                                      "ShowMessageEx('STR_TAKE_BRIDGE', 30000, 240, 160, 200, true, false, 'A_TOP', "
                                      "'A_LEFT', false)"));
    EXPECT_EQ(before, HashMatch(*Game::s_game));
    EXPECT_EQ("Take the bridge", overlays.GetMessage().text);
    EXPECT_EQ(512, overlays.GetMessage().x);
    EXPECT_EQ(300, overlays.GetMessage().y);
    EXPECT_EQ(500, overlays.GetFrameRemaining());
    ASSERT_NE(nullptr, CorvaSoundManager::GetInstance());
    EXPECT_EQ(2.f, CorvaSoundManager::GetInstance()->GetOverrideMinimum());
    EXPECT_EQ(500.f, CorvaSoundManager::GetInstance()->GetOverrideMaximum());
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_EQ(1500.f, overlays.GetMovieBars().current) << "the bars have slid in";
    EXPECT_EQ(0, overlays.GetFrameRemaining());

    // The waits: the message's time, the panel's announcement, the event
    // text's time and a second, the credits' roll.
    ASSERT_EQ(0, host->LoadFromString(
                     "function scene() step = 1 EndShowMessageEx()\n"
                     "ShowMessageEx('free text', 500, 0, 0, 100, false, true) step = 2\n"
                     "AddPanelObjective('STR_TAKE_BRIDGE', 300) step = 3\n"
                     "DisplayEventStringFromScript('STR_TAKE_BRIDGE', 200) step = 4\n"
                     "StartCredits() step = 5 end"));
    host->StartFunction(host->GetFuncRef("scene"), 0, nullptr, true);
    auto runUntil = [&](int step, int frames) {
        for (int i = 0; i < frames && host->GetGlobalInt("step") < step; ++i)
            frame();
        return host->GetGlobalInt("step");
    };
    frame();
    EXPECT_EQ(1, host->GetGlobalInt("step"));
    EXPECT_EQ("free text", overlays.GetMessage().text);
    EXPECT_EQ(2, runUntil(2, 60));
    EXPECT_EQ(bridge, overlays.GetPanelTextId());
    EXPECT_EQ("rts_interface.bsprite", overlays.GetAnimationSheet());
    EXPECT_EQ(3, runUntil(3, 200));
    EXPECT_EQ(bridge, overlays.GetEventTextId());
    EXPECT_EQ(bridge, CLevel::m_instance->GetEventTextId());
    EXPECT_EQ(4, runUntil(4, 100));
    EXPECT_TRUE(overlays.AreCreditsRolling());
    EXPECT_EQ(5, runUntil(5, 400)) << "the thread goes on once the credits have rolled";
    EXPECT_FALSE(overlays.AreCreditsRolling());

    ASSERT_EQ(0, host->LoadFromString("EndCinematic() ResetCutsceneMinMaxDistance()"));
    EXPECT_EQ(0.f, overlays.GetMovieBars().target) << "the bars leave with the cinematic";
    EXPECT_EQ(1.f, CorvaSoundManager::GetInstance()->GetOverrideMinimum());
}

// The match's state hash by game time, taken after the frame whose tick
// reached that time (the first frame at a time keeps it).
typedef std::map<quarn::u32, uint64_t> THashes;

void noteHash(THashes& hashes) {
    if (Game::s_game) {
        hashes.emplace(Game::s_game->m_time, HashMatch(*Game::s_game));
    }
}

// A press and release on a button, without waiting for the state to change.
void tap(CButton* button) {
    ASSERT_NE(button, nullptr);
    const auto centre = button->GetRect().getCenter();
    const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
    button->touchBegan(at, 0);
    button->touchEnded(at, 0);
}

// The main player's units sent to a point as the player's own taps give orders.
void orderMainPlayerUnits(float x, float y) {
    Game* game = Game::s_game;
    ASSERT_NE(nullptr, game);
    ICommander* commander = game->m_commander;
    Command* command = commander ? commander->GetStaticCommand("Move", Command::FLAG_LOCAL_INPUT) : nullptr;
    ASSERT_NE(nullptr, command);
    quarn::core::vector3df* point = command->Params().PositionValue(0);
    ASSERT_NE(nullptr, point);
    *point = quarn::core::vector3df(x, y, 0.f);
    command->SetPlayerId(game->m_mainPlayerId);
    int units = 0;
    for (const ManagedPtr<Entity>& unit : game->m_entityManager->GetPlayerUnitsById(game->m_mainPlayerId))
        if (unit && unit->IsUnit()) {
            command->Entities().AddEntity(unit);
            ++units;
        }
    ASSERT_GT(units, 0);
    commander->Input(*command, true);
}

class ReplayPlaybackTest : public MatchStatesTest {
protected:
    ReplayPlaybackTest() {
        GS_MainMenu::s_replayVersion = GS_Loading::ReplayVersionOf;
        GS_MainMenu::s_replayLevel = GS_Loading::ReplayLevelOf;
    }
    ~ReplayPlaybackTest() override {
        app.ClearStateStack();
        app.GetReplays().clear();
        GS_MainMenu::s_replayVersion = nullptr;
        GS_MainMenu::s_replayLevel = nullptr;
    }
    // From the statistics over a finished match to the main menu.
    GS_MainMenu* statisticsToMainMenu() {
        auto* statistics = dynamic_cast<GS_MultiplayerMenuStatistics*>(app.CurrentState());
        if (!statistics)
            return nullptr;
        for (int i = 0; i < 3 && statistics->GetAchievements().IsShowing(); ++i) {
            tap(statistics->GetAchievements().GetButton());
            frame();
        }
        press(statistics->GetContinueButton());
        for (int i = 0; i < 300 && !app.CurrentState()->isKindOf(GS_MainMenu::KIND); ++i)
            frame();
        return dynamic_cast<GS_MainMenu*>(app.CurrentState());
    }
    // The main menu's replay button into the replay list.
    GS_LoadSavedLevel* openReplayList(GS_MainMenu& menu) {
        const std::vector<int> texts = menu.GetColumnTexts();
        const auto at = std::find(texts.begin(), texts.end(), int(GS_MainMenu::REPLAYS_TEXT));
        if (at == texts.end())
            return nullptr;
        press(menu.GetButtons()->GetButton(int(at - texts.begin())));
        auto* screen = dynamic_cast<GS_LoadSavedLevel*>(app.CurrentState());
        if (screen)
            frame();
        return screen;
    }
    // A new skirmish of 120 frames, the player's units sent off twice;
    // afterFrame runs after each frame.
    void playSkirmish(const std::function<void()>& afterFrame) {
        skirmishRoot();
        GS_Loading::Start(new GS_Loading());
        ASSERT_NE(nullptr, startMatch());
        for (int i = 0; i < 120; ++i) {
            if (i == 10)
                orderMainPlayerUnits(20.f, 20.f);
            if (i == 50)
                orderMainPlayerUnits(5.f, 30.f);
            frame();
            afterFrame();
        }
    }
};

TEST_F(ReplayPlaybackTest, ARecordedSkirmishPlaysBackFromTheReplayListTickForTickWithItsBar) {
    THashes recorded;
    ASSERT_NO_FATAL_FAILURE(playSkirmish([&] { noteHash(recorded); }));
    ASSERT_GE(recorded.size(), 55u);
    CMatchLevelServices::Instance().SetLocalObjectEnded();
    frame();
    GS_MainMenu* menu = statisticsToMainMenu();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(1u, app.GetReplays().size()) << "the kept replay is listed";
    GS_LoadSavedLevel* screen = openReplayList(*menu);
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(screen->ShowsReplays());
    press(screen->GetLoadButton());
    auto* loading = dynamic_cast<GS_Loading*>(app.CurrentState());
    ASSERT_NE(nullptr, loading);
    EXPECT_TRUE(loading->IsReplay());
    GS_RunGame* run = startMatch();
    ASSERT_NE(nullptr, run);
    ReplayControl* bar = run->GetReplayControl();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(ReplayControl::BUTTON_PLAY, bar->GetActiveButton());
    const RTSReplay* replay = dynamic_cast<const RTSReplay*>(Game::s_game->m_replay);
    ASSERT_NE(nullptr, replay);
    EXPECT_EQ(int(recorded.rbegin()->first), replay->GetTotalDuration()) << "1 ms plus every recorded tick";

    THashes played;
    for (int i = 0; i < 20; ++i) {
        frame();
        noteHash(played);
    }
    // Pause holds the game time; 2x runs a tick every frame, twice the pace.
    tap(bar->GetButton(ReplayControl::BUTTON_PAUSE));
    frame();
    EXPECT_EQ(ReplayControl::BUTTON_PAUSE, bar->GetActiveButton());
    const quarn::u32 paused = Game::s_game->m_time;
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_EQ(paused, Game::s_game->m_time);
    tap(bar->GetButton(ReplayControl::BUTTON_2X));
    frame();
    noteHash(played);
    EXPECT_EQ(2, run->GetUpdatesPerFrame());
    const int before = Game::s_game->m_tickCount;
    for (int i = 0; i < 10; ++i) {
        frame();
        noteHash(played);
    }
    EXPECT_EQ(10, Game::s_game->m_tickCount - before);
    tap(bar->GetButton(ReplayControl::BUTTON_PLAY));
    frame();
    EXPECT_EQ(1, run->GetUpdatesPerFrame());
    noteHash(played);
    // The keyboard's shortcut key presses Play: out of a pause the replay runs on.
    tap(bar->GetButton(ReplayControl::BUTTON_PAUSE));
    frame();
    noteHash(played);
    ASSERT_EQ(ReplayControl::BUTTON_PAUSE, bar->GetActiveButton());
    const quarn::u32 held = Game::s_game->m_time;
    AppPlaybook::instance().setApplicationCalls(AppPlaybook::applicationCalls());
    AppPlaybook::instance().onKeyDown(' ');
    for (int i = 0; i < 2; ++i) {
        frame();
        noteHash(played);
    }
    EXPECT_EQ(ReplayControl::BUTTON_PLAY, bar->GetActiveButton());
    EXPECT_FALSE(app.GetKeyFlag(Application::KEY_REPLAY_SHORTCUT));
    EXPECT_LT(held, Game::s_game->m_time);
    // To the end: the statistics follow the replay's last tick.
    for (int i = 0; i < 400 && app.CurrentState() == run; ++i) {
        frame();
        noteHash(played);
    }
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_MultiplayerMenuStatistics::KIND));
    EXPECT_EQ(recorded.rbegin()->first, Game::s_game->m_time) << "the whole replay ran, and no tick more";
    EXPECT_EQ(recorded.rbegin()->second, HashMatch(*Game::s_game)) << "the replay ends in the match's last state";
    EXPECT_EQ(ReplayControl::FillRight(0, 100, Game::s_game->m_time, replay->GetTotalDuration()), 100);
    EXPECT_EQ(recorded.size(), played.size());
    int differing = 0;
    for (const auto& tick : recorded) {
        const auto at = played.find(tick.first);
        if (at == played.end() || at->second != tick.second)
            ++differing;
    }
    EXPECT_EQ(0, differing) << "of " << recorded.size() << " ticks";
    // Nothing is recorded while a replay plays.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("data"))
        files += entry.path().extension() == ".rpl";
    EXPECT_EQ(1, files);
}

// The headless runner plays the program's replay as the program plays it:
// the same players, computer players and seed, every tick's state alike.
TEST_F(ReplayPlaybackTest, TheMatchRunnerPlaysTheProgramsReplayTickForTick) {
    THashes recorded;
    // After each tick; the runner draws no minimap and keeps no fog of this
    // device's, so the view of a peer is compared.
    ASSERT_NO_FATAL_FAILURE(playSkirmish([&] {
        if (Game::s_game->m_timeAccumulator == 0)
            recorded.emplace(Game::s_game->m_time, HashMatch(*Game::s_game, IStateSink::VIEW_PEER));
    }));
    ASSERT_GE(Game::s_game->m_players.size(), 2u);
    ASSERT_NE(nullptr, Game::s_game->m_aiExecutors[2]) << "the opponent is a computer player";
    CMatchLevelServices::Instance().SetLocalObjectEnded();
    frame();
    ASSERT_NE(nullptr, statisticsToMainMenu());
    ASSERT_EQ(1u, app.GetReplays().size());
    const std::string replay = "data/" + app.GetReplays().front().fileName;
    app.ClearStateStack();
    app.SetMenuLevel(nullptr);
    ASSERT_EQ(nullptr, CLevel::m_instance);

    // The runner reads the level from the catalogue of the data root.
    kvwriters::SLevelDescription description;
    description.skirmish = description.multiplayer = description.unlocked = true;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/levels.txt", std::string("skirmish\n")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/skirmish.info", kvwriters::WriteLevelDescription(description)));
    CMatchRunner::SSetup setup;
    setup.dataRoot = "app/native/data/";
    setup.levelName = "skirmish";
    setup.clipsFromDataRoot = true;
    setup.replayFile = replay;
    setup.replayFromProgram = true;
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    THashes played;
    for (int i = 0; i < 1000 && !runner.GetReplay()->HasEnded(); ++i) {
        runner.Tick();
        if (!runner.GetReplay()->HasEnded())
            played.emplace(runner.GetGame()->m_time, runner.Hash(IStateSink::VIEW_PEER));
    }
    ASSERT_TRUE(runner.GetReplay()->HasEnded());
    ASSERT_GE(recorded.size(), 55u);
    EXPECT_EQ(recorded.rbegin()->first, played.rbegin()->first) << "as long as the match";
    EXPECT_EQ(recorded.size(), played.size());
    int differing = 0;
    quarn::u32 first = 0;
    for (const auto& tick : recorded) {
        const auto at = played.find(tick.first);
        if (at == played.end() || at->second != tick.second) {
            if (differing++ == 0)
                first = tick.first;
        }
    }
    EXPECT_EQ(0, differing) << "of " << recorded.size() << " ticks, the first at game time " << first;
}

TEST_F(ReplayPlaybackTest, ADamagedReplayStaysOnTheListWithTheReasonLogged) {
    skirmishRoot();
    std::filesystem::create_directories("data");
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than its header", std::vector<uint8_t>(40, 7)},
        {"of another version", [] {
             std::vector<uint8_t> bytes(RTSReplay::HEADER_BYTES + 4, 0);
             bytes[0] = 0x0B, bytes[1] = 0x02, bytes[12] = 1;
             return bytes;
         }()},
        {"a player table of 255", [] {
             std::vector<uint8_t> bytes(RTSReplay::HEADER_BYTES + 4, 0);
             bytes[0] = 0x0C, bytes[1] = 0x02, bytes[12] = 1, bytes[14] = 1;
             bytes[RTSReplay::HEADER_BYTES] = 255;
             return bytes;
         }()},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "2026_01_01__000000__skirmish.rpl";
        ASSERT_TRUE(kvtest::writeFile("data/" + name, c.bytes));
        app.GetReplays().clear();
        Application::savedLevelStruct entry;
        entry.fileName = name;
        entry.levelId = 1;
        app.GetReplays().push_back(entry);
        app.ClearStateStack();
        app.PushState(new GS_LoadSavedLevel(true, true));
        frame();
        auto* screen = dynamic_cast<GS_LoadSavedLevel*>(app.CurrentState());
        ASSERT_NE(nullptr, screen);
        CGameLogCapture log;
        tap(screen->GetLoadButton());
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_EQ(screen, app.CurrentState()) << "the list stays";
        EXPECT_TRUE(log.contains("cannot be played; it is left as it is"));
        EXPECT_EQ(nullptr, Game::s_game);
        EXPECT_TRUE(std::filesystem::exists("data/" + name));
    }
}

TEST(ReplayControlTest, TheShortcutKeyPressesNothingWhileNoReplayPlays) {
    RTSReplay idle;
    ReplayControl bar(idle);
    bar.Init(1024, 600);
    tap(bar.GetButton(ReplayControl::BUTTON_PAUSE));
    bar.Update();
    ASSERT_EQ(ReplayControl::BUTTON_PAUSE, bar.GetActiveButton());
    Application& app = *Application::GetInstance();
    app.SetKeyFlag(Application::KEY_REPLAY_SHORTCUT, true);
    bar.Update();
    EXPECT_EQ(ReplayControl::BUTTON_PAUSE, bar.GetActiveButton());
    EXPECT_TRUE(app.GetKeyFlag(Application::KEY_REPLAY_SHORTCUT)) << "left for whoever else reads it";
    app.ClearKeyFlags();
}

TEST(ReplayControlTest, TheBarsTextAndFillFollowTheGameTime) {
    EXPECT_EQ("00:00:00 / 00:01:06", ReplayControl::TimeText(1, 66001));
    EXPECT_EQ("01:02:03 / 02:00:00", ReplayControl::TimeText(3723999, 7200000));
    EXPECT_EQ(10, ReplayControl::FillRight(10, 110, 0, 0)) << "no length: empty";
    EXPECT_EQ(60, ReplayControl::FillRight(10, 110, 500, 1000));
    EXPECT_EQ(110, ReplayControl::FillRight(10, 110, 5000, 1000)) << "never past the end";
}

// The skirmish running on the panels' small sheet, its local player's
// command panel, cursor and selection at hand.
class CommandRoadTest : public MatchStatesTest {
protected:
    enum { CMD_TRAINING = 9, CMD_BUILD = 14 };
    void startRoad() {
        skirmishRoot();
        ASSERT_TRUE(kvtest::writeFile("app/native/data/rts_interface.bsprite",
                                      kvwriters::writeSpriteSheet(panelsheet::panelSheet())));
        sprites.reset(new CSpriteManager(app.GetVideoDriver(), g_FileSystem.get()));
        GS_Loading::Start(new GS_Loading());
        GS_RunGame* match = startMatch();
        ASSERT_NE(nullptr, match);
        panel = match->GetCommandButtons();
        cursor = RTSCursor::Current();
        selection = dynamic_cast<SelectionManager*>(Game::s_game->m_selection);
        ASSERT_TRUE(panel && cursor && selection);
    }
    void TearDown() override {
        app.ClearStateStack();
        sprites.reset();
        MatchStatesTest::TearDown();
    }
    // Selects the entity alone and taps the panel's first slot; the
    // command the slot offered.
    int tapFirstSlotOf(const ManagedPtr<Entity>& entity) {
        selection->GetCurrentSelection()->Clear();
        selection->GetCurrentSelection()->AddEntity(entity);
        frame();
        CButton& slot = *panel->GetSlotButton(0);
        const auto centre = slot.GetRect().getCenter();
        const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
        slot.touchBegan(at, 0);
        slot.touchEnded(at, 0);
        frame();
        return panel->GetSlotData(0).commandId;
    }

    // One of the local player's workers; empty when none is left.
    static ManagedPtr<Entity> localWorker() {
        Game* game = Game::s_game;
        ManagedPtr<Entity> worker;
        for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerUnitsById(game->m_mainPlayerId))
            if (e && e->m_props && (e->m_props->typeId == kvwriters::SKIRMISH_WORKER ||
                                    e->m_props->typeId == kvwriters::SKIRMISH_WORKER + kvwriters::SKIRMISH_RACE2))
                worker = e;
        return worker;
    }
    // The local worker's build slot: its chooser is open after a frame.
    void openWorkersChooser() {
        const ManagedPtr<Entity> worker = localWorker();
        ASSERT_TRUE(worker);
        ASSERT_EQ(CMD_BUILD, tapFirstSlotOf(worker));
        ASSERT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
        frame();
    }
    // Loads the saved game through the list of saved games; the running
    // state, or null when the load was refused.
    GS_RunGame* loadSaved(const std::string& name) {
        // A save is read from a running level: after a refused load the
        // menus' level is gone too, and a new match stands in for it.
        if (!CLevel::m_instance) {
            catalogue({skirmishEntry("skirmish")});
            GS_LoadingParam::GetInstance()->m_levelId = 1;
            GS_Loading::Start(new GS_Loading());
            if (!startMatch())
                return nullptr;
        }
        app.GetSavedGames().push_back({name, 1, false});
        GS_Loading* loading = GS_Loading::ForSavedGame(int(app.GetSavedGames().size()) - 1);
        if (!loading)
            return nullptr;
        GS_Loading::Start(loading);
        return startMatch();
    }

    std::unique_ptr<CSpriteManager> sprites;
    CommandButtonsManager* panel = nullptr;
    RTSCursor* cursor = nullptr;
    SelectionManager* selection = nullptr;
};

// The player's road to a new building through the command panel and the
// command cursor in the running match: the worker's first slot opens the
// building chooser, its item the placement ghost, and confirming it on
// free ground starts a construction of the player's.
TEST_F(CommandRoadTest, AWorkersBuildSlotOpensTheChooserAndItsPlacedBuildingStartsAConstruction) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    Game* game = Game::s_game;
    ManagedPtr<Entity> worker = localWorker();
    ASSERT_TRUE(worker);
    ASSERT_EQ(CMD_BUILD, tapFirstSlotOf(worker));
    ASSERT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    int site = -1;
    for (int item : cursor->GetItems())
        if (item >= 0 && site < 0)
            site = item;
    ASSERT_GE(site, 0) << "the worker's chooser lists a building";
    cursor->PressItem(site);
    for (int i = 0; i < 10 && cursor->GetMode() != RTSCursor::MODE_PLACE_BUILDING; ++i)
        frame();
    ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
    // The ghost stands where the camera looks: the camera moves to free
    // ground a few tiles from the worker, as a drag would take it.
    CPlayerController* controller = CMatchLevelServices::Instance().Cameras().GetController();
    ASSERT_NE(nullptr, controller);
    bool placed = false;
    for (int step = 2; step <= 12 && !placed; ++step) {
        const float d = 200.f * float(step);
        for (const quarn::core::vector3df offset : {quarn::core::vector3df(d, 0, 0), quarn::core::vector3df(-d, 0, 0),
                                                    quarn::core::vector3df(0, d, 0), quarn::core::vector3df(0, -d, 0)}) {
            controller->SetPosition(worker->m_position + offset);
            cursor->MarkDirty();
            frame();
            if (cursor->IsPlacementValid()) {
                placed = true;
                break;
            }
        }
    }
    ASSERT_TRUE(placed) << "no free ground near the worker";
    const auto started = [&] {
        for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerBuildingsById(game->m_mainPlayerId))
            if (e && e->m_props && e->m_props->typeId == site && e->m_constructionLeft > 0)
                return true;
        return false;
    };
    ASSERT_FALSE(started());
    cursor->PressConfirm();
    frame();
    frame();
    // The order pays at once (and shows a translucent placeholder where
    // the template has a model, which this database's do not); the worker
    // walks to the site, and only there the construction starts, with the
    // worker locked into it.
    ASSERT_TRUE(worker);
    const int workerId = worker->m_id;
    const quarn::core::vector3df from = worker->m_position;
    const ActionBuildLockUnit* order = ActionBuildLockUnit::Of(*worker);
    ASSERT_NE(nullptr, order) << "the worker carries the build order";
    EXPECT_FALSE(started()) << "no construction before the worker arrives";
    for (int i = 0; i < 900 && !started(); ++i) {
        if (i == 10 && worker) {
            EXPECT_GT((worker->m_position - from).getLength(), 1.f) << "the worker walks";
        }
        frame();
    }
    EXPECT_TRUE(started()) << "no construction of template " << site;
    EXPECT_FALSE(game->m_entityManager->FindEntity(workerId)) << "the builder is locked into its building";
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    worker = ManagedPtr<Entity>();
    app.ClearStateStack();
}

// A placement confirmed on blocked ground, in the running match over the
// sample content's race alerts: the cursor stays in placement and the
// local race's "no_build" alert is heard, no other alert.
TEST_F(CommandRoadTest, APlacementRefusedOnBlockedGroundSoundsTheRacesNoBuildAlert) {
    // The sample pack's alert sounds, on the null output.
    const std::vector<std::string>& alerts = kvcontent::raceAlertLabels();
    std::string xml = "<?xml version=\"1.0\"?>\n<soundpack>\n  <sounds size=\"" + std::to_string(alerts.size()) + "\">\n";
    kvtest::GlaPacker pack;
    std::vector<int16_t> tone(2 * 24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(int(i * 37 % 20000) - 10000);
    const std::vector<unsigned char> wav = kvwriters::WavWriter().format16(2, 48000).data16(tone).build();
    for (size_t i = 0; i < alerts.size(); ++i) {
        xml += "    <sound uid=\"" + std::to_string(i) + "\" label=\"" + alerts[i] + "\" format=\"pcm\" group=\"" +
               std::to_string(int(kvcontent::SOUND_ALERTS_GROUP)) + "\" loadingflags=\"load to ram\"/>\n";
        ASSERT_TRUE(pack.add(alerts[i] + ".wav", wav));
    }
    xml += "  </sounds>\n  <groups size=\"1\"><group uid=\"" + std::to_string(int(kvcontent::SOUND_ALERTS_GROUP)) +
           "\" name=\"alerts\" bus=\"sfx\"/></groups>\n  <banks size=\"1\"/>\n  <events size=\"0\"/>\n</soundpack>\n";
    ASSERT_TRUE(pack.add("sounds.xml", xml));
    ASSERT_TRUE(pack.write("app/native/data/sounds.gla"));
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
    struct SSound {
        SSound() { CorvaSoundManager::CreateInstance(); }
        ~SSound() {
            CorvaSoundManager::DeleteInstance();
            corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
            kvplatform::setAudioOutput(kvplatform::EAO_AUTO);
        }
    } own;
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    ASSERT_NE(nullptr, sound);

    ASSERT_NO_FATAL_FAILURE(startRoad());
    Game* game = Game::s_game;
    const GamePlayer* player = game->GetMainPlayer();
    ASSERT_NE(nullptr, player);
    const RaceProps* race = game->GetDatabase()->Tech().GetRace(player->race & ~CTechTables::RACE_MARK);
    ASSERT_TRUE(race && race->name);
    std::string refused = std::string("sfx_") + race->name + "_alert_no_build";
    std::transform(refused.begin(), refused.end(), refused.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    ASSERT_NE(alerts.end(), std::find(alerts.begin(), alerts.end(), refused)) << "the sample pack has " << refused;

    ASSERT_NO_FATAL_FAILURE(openWorkersChooser());
    int site = -1;
    for (int item : cursor->GetItems())
        if (item >= 0 && site < 0)
            site = item;
    ASSERT_GE(site, 0);
    cursor->PressItem(site);
    for (int i = 0; i < 10 && cursor->GetMode() != RTSCursor::MODE_PLACE_BUILDING; ++i)
        frame();
    ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
    // The ghost on the player's own building.
    ManagedPtr<Entity> building;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerBuildingsById(game->m_mainPlayerId))
        if (e && !building)
            building = e;
    ASSERT_TRUE(building);
    CPlayerController* controller = CMatchLevelServices::Instance().Cameras().GetController();
    ASSERT_NE(nullptr, controller);
    controller->SetPosition(building->m_position);
    cursor->MarkDirty();
    frame();
    ASSERT_FALSE(cursor->IsPlacementValid());
    for (const std::string& alert : alerts)
        EXPECT_FALSE(sound->IsSoundPlaying(alert.c_str())) << alert;
    const int minerals = player->minerals;
    cursor->PressConfirm();
    frame();
    EXPECT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode()) << "the placement stays";
    EXPECT_EQ(minerals, player->minerals);
    for (const std::string& alert : alerts)
        EXPECT_EQ(alert == refused, sound->IsSoundPlaying(alert.c_str())) << alert;
    building = ManagedPtr<Entity>();
    app.ClearStateStack();
}

// A producing building's first slot (the headquarters', which trains
// workers) opens the unit chooser in the running match: its item queues a job that costs its minerals, cancelling the job from the
// queue gives them back, and a job left to run brings out the unit.
TEST_F(CommandRoadTest, AHeadquartersTrainSlotQueuesAUnitThatCancelRefundsAndThatAppearsAfterItsTime) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    Game* game = Game::s_game;
    ManagedPtr<Entity> factory;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerBuildingsById(game->m_mainPlayerId))
        if (e && e->m_props && e->m_constructionLeft == 0 &&
            (e->m_props->typeId == kvwriters::SKIRMISH_HQ ||
             e->m_props->typeId == kvwriters::SKIRMISH_HQ + kvwriters::SKIRMISH_RACE2))
            factory = e;
    ASSERT_TRUE(factory);
    ASSERT_EQ(CMD_TRAINING, tapFirstSlotOf(factory));
    ASSERT_EQ(RTSCursor::MODE_CHOOSE_UNIT_TYPE, cursor->GetMode());
    int unit = -1;
    for (int item : cursor->GetItems())
        if (item >= 0 && unit < 0)
            unit = item;
    ASSERT_GE(unit, 0) << "the headquarters' chooser lists a unit";
    const auto units = [&] {
        int n = 0;
        for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerUnitsById(game->m_mainPlayerId))
            n += e && e->m_props && e->m_props->typeId == unit ? 1 : 0;
        return n;
    };
    const int before = units();
    GamePlayer* player = game->GetMainPlayer();
    ASSERT_NE(nullptr, player);
    const int minerals = player->minerals;
    cursor->PressItem(unit);
    for (int i = 0; i < 10 && player->minerals == minerals; ++i)
        frame();
    EXPECT_LT(player->minerals, minerals) << "the job costs its minerals";
    for (int i = 0; i < 10 && cursor->Queue().EnabledSlots() == 0; ++i)
        frame();
    ASSERT_GT(cursor->Queue().EnabledSlots(), 0);
    ASSERT_FALSE(cursor->Queue().Slots().empty());
    cursor->Queue().PressSlot(0);
    for (int i = 0; i < 10 && player->minerals < minerals; ++i)
        frame();
    EXPECT_GE(player->minerals, minerals) << "the cancelled job gives its minerals back";
    cursor->PressItem(unit);
    for (int i = 0; i < 1500 && units() == before; ++i)
        frame();
    EXPECT_EQ(before + 1, units()) << "the trained unit came out";
    factory = ManagedPtr<Entity>();
    app.ClearStateStack();
}

// A chooser panel takes the screen: the HUD but its menu, skip and
// resources panel goes, and the battlefield's gestures with it; closing it
// brings back what was shown, the follow button too. A game saved while it
// is open loads with the panel closed and the interface as it was before.
TEST_F(CommandRoadTest, SavingWithAPanelOpenRestoresTheInterfaceOnLoad) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    Game* game = Game::s_game;
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    ASSERT_NE(nullptr, hud);
    using C = CLevelInterfaceControl;
    const int shown = hud->GetControl().GetInterfaceState();
    ASSERT_TRUE(hud->GetControl().GetFollowButton()->IsEnabled());
    ASSERT_TRUE(shown & (1 << C::BIT_COMMAND_BUTTONS));
    ASSERT_NO_FATAL_FAILURE(openWorkersChooser());
    const auto match = [this] { return dynamic_cast<GS_RunGame*>(app.CurrentState()); };
    ASSERT_NE(nullptr, match());
    // The skip button shows whenever the mask is applied and its bit is set,
    // which the mask's start leaves: it is left out of the comparisons.
    const int skip = 1 << C::BIT_SKIP;
    const int open = hud->GetControl().GetInterfaceState();
    EXPECT_EQ((1 << C::BIT_RESOURCES_PANEL) | (1 << C::BIT_MENU), open & ~skip);
    EXPECT_FALSE(panel->GetEnabled()) << "the command buttons go with the interface";
    EXPECT_FALSE(hud->GetControl().GetFollowButton()->IsEnabled());
    EXPECT_TRUE(CLevel::m_instance->AreControlsDisabled());
    ASSERT_NE(nullptr, match()->GetGestures());
    EXPECT_FALSE(match()->GetGestures()->IsEnabled()) << "no scrolling under the panel";
    EXPECT_EQ(shown | (1 << C::BIT_FOLLOW), cursor->GetSavedInterfaceState());
    ASSERT_EQ(0, game->SaveGame("panel.svd", true));

    // Closed: everything as it was.
    cursor->PressClose();
    for (int i = 0; i < 5 && cursor->GetMode() != RTSCursor::MODE_DEFAULT; ++i)
        frame();
    frame();
    ASSERT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    EXPECT_EQ(shown & ~skip, hud->GetControl().GetInterfaceState() & ~skip);
    EXPECT_TRUE(hud->GetControl().GetFollowButton()->IsEnabled()) << "a panel does not take the follow button away";
    EXPECT_TRUE(panel->GetEnabled());
    EXPECT_FALSE(CLevel::m_instance->AreControlsDisabled());
    EXPECT_TRUE(match()->GetGestures()->IsEnabled());
    EXPECT_EQ(0, cursor->GetSavedInterfaceState());

    // Loaded: the panel is closed and the interface is the one before it opened.
    ASSERT_NE(nullptr, loadSaved("panel.svd"));
    frame();
    hud = CMatchLevelServices::Instance().GetHud();
    cursor = RTSCursor::Current();
    ASSERT_TRUE(hud && cursor && match());
    EXPECT_FALSE(cursor->IsFullScreen());
    EXPECT_EQ(shown & ~skip, hud->GetControl().GetInterfaceState() & ~skip);
    EXPECT_TRUE(hud->GetControl().GetFollowButton()->IsEnabled());
    EXPECT_EQ(0, cursor->GetSavedInterfaceState());
    EXPECT_FALSE(CLevel::m_instance->AreControlsDisabled());
    ASSERT_NE(nullptr, match()->GetCommandButtons());
    EXPECT_TRUE(match()->GetCommandButtons()->GetEnabled());
    EXPECT_TRUE(match()->GetGestures()->IsEnabled());
    app.ClearStateStack();
}

// The cursor's block in a save: a file without it (a match without a
// cursor writes the flag 0 alone, as saves did before the block) loads; a
// damaged flag or mask in a sealed file is refused by the block's name.
TEST_F(CommandRoadTest, ASaveWithoutTheCursorsBlockLoadsAndADamagedOneIsRefusedByName) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    Game* game = Game::s_game;
    ASSERT_NO_FATAL_FAILURE(openWorkersChooser());
    const int saved = cursor->GetSavedInterfaceState();
    ASSERT_NE(0, saved);
    ASSERT_EQ(0, game->SaveGame("panel.svd", true));
    cursor->PressClose();
    for (int i = 0; i < 5 && cursor->GetMode() != RTSCursor::MODE_DEFAULT; ++i)
        frame();
    IRTSCursor* kept = game->m_cursor;
    game->m_cursor = nullptr;
    ASSERT_EQ(0, game->SaveGame("older.svd", true));
    game->m_cursor = kept;

    // The block: the flag 1, padding to 4, the mask (little-endian).
    const std::vector<unsigned char> good = kvtest::readFile("data/panel.svd");
    size_t flag = std::string::npos;
    int found = 0;
    for (size_t at = 4; at + 4 <= good.size(); at += 4) {
        if (good[at] != (saved & 0xFF) || good[at + 1] != ((saved >> 8) & 0xFF) || good[at + 2] || good[at + 3])
            continue;
        // The flag stands in one of the four bytes before, zeros after it.
        size_t f = at - 1;
        while (f + 4 > at && good[f] == 0)
            --f;
        if (good[f] == 1) {
            flag = f;
            ++found;
        }
    }
    ASSERT_EQ(1, found) << "the block is found once";
    const size_t mask = (flag + 4) & ~size_t(3);
    const struct {
        const char* what;
        size_t at;
        unsigned char value;
        const char* line;
    } cases[] = {
        {"a flag of 2", flag, 2, "saved game refused: the command cursor: the flag"},
        {"a mask past 16 bits", mask + 2, 1, "saved game refused: the command cursor: the saved interface state"},
        {"a negative mask", mask + 3, 0x80, "saved game refused: the command cursor: the saved interface state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> damaged = good;
        damaged[c.at] = c.value;
        const quarn::u32 seal = RTSStream::Checksum(damaged.data(), damaged.size() - RTSStream::SEAL_SIZE);
        for (int i = 0; i < 4; ++i)
            damaged[damaged.size() - RTSStream::SEAL_SIZE + size_t(i)] = (unsigned char)(seal >> (8 * i));
        ASSERT_TRUE(kvtest::writeFile("data/damaged.svd", damaged));
        CGameLogCapture log;
        EXPECT_EQ(nullptr, loadSaved("damaged.svd"));
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(nullptr, Game::s_game);
    }

    ASSERT_NE(nullptr, loadSaved("older.svd"));
    ASSERT_NE(nullptr, Game::s_game);
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    ASSERT_NE(nullptr, hud);
    EXPECT_TRUE(hud->GetControl().GetInterfaceState() & (1 << CLevelInterfaceControl::BIT_COMMAND_BUTTONS));
    EXPECT_FALSE(CLevel::m_instance->AreControlsDisabled());
    app.ClearStateStack();
}

// The cursor's unit icons (the local race's sheet) go when the local
// player's game ends, and with the match when it is left; the HUD and the
// screen after it keep drawing without them.
TEST_F(CommandRoadTest, TheUnitIconSheetIsUnloadedWhenTheMatchEnds) {
    const char* const icons = "icons_units_consortium.bsprite";
    ASSERT_TRUE(kvtest::writeFile(std::string("app/native/data/") + icons,
                                  kvwriters::writeSpriteSheet(panelsheet::panelSheet())));
    ASSERT_NO_FATAL_FAILURE(startRoad());
    ASSERT_STREQ(icons, Game::s_game->GetIconsUnitsSpriteName());
    ASSERT_NE(nullptr, sprites->GetSprite(icons));
    ASSERT_TRUE(cursor->HoldsUnitIcons(icons));
    CLevel::m_instance->SetPendingRequest(CLevel::E_REQUEST_DEFEAT);
    for (int i = 0; i < 5 && sprites->GetSprite(icons); ++i)
        frame();
    EXPECT_EQ(nullptr, sprites->GetSprite(icons)) << "the defeat unloads the icons";
    EXPECT_FALSE(cursor->HoldsUnitIcons(icons));
    for (int i = 0; i < 10; ++i)
        frame();
    app.ClearStateStack();

    // Left without an end: the cursor takes its sheet with it.
    ASSERT_NO_FATAL_FAILURE(startRoad());
    ASSERT_NE(nullptr, sprites->GetSprite(icons));
    app.ClearStateStack();
    EXPECT_EQ(nullptr, RTSCursor::Current());
    EXPECT_EQ(nullptr, sprites->GetSprite(icons));
}

// While a script holds the controls off, the panels forget their touches
// every frame: a finger already down on a command slot gives nothing when
// it is lifted, a minimap tap moves nothing; once the controls are back a
// tap on the slot gives its command.
TEST_F(CommandRoadTest, APressHeldWhileAScriptLocksTheControlsGivesNothing) {
    // Without a device the application makes no bus: the program's one here.
    EventManager bus;
    ASSERT_NO_FATAL_FAILURE(startRoad());
    bus.update(0.f);
    Game* game = Game::s_game;
    ManagedPtr<Entity> worker = localWorker();
    ASSERT_TRUE(worker);
    selection->GetCurrentSelection()->Clear();
    selection->GetCurrentSelection()->AddEntity(worker);
    frame();
    CButton& slot = *panel->GetSlotButton(0);
    const auto centre = slot.GetRect().getCenter();
    const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));

    // Down, locked, up: nothing. (t in frames of 33 ms.)
    slot.touchBegan(at, 0);
    frame();
    CMatchLevelServices::Instance().EnableScriptControls(false);
    for (int i = 0; i < 3; ++i)
        frame();
    slot.touchEnded(at, 0);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode()) << "the slot gave its command";
    EXPECT_EQ(nullptr, game->m_pendingCommand);

    // Nor does the minimap take the camera anywhere.
    GS_RunGame* match = dynamic_cast<GS_RunGame*>(app.CurrentState());
    ASSERT_TRUE(match && match->GetMinimap());
    CPlayerController* controller = CMatchLevelServices::Instance().Cameras().GetController();
    ASSERT_NE(nullptr, controller);
    const SMinimapLayout& layout = match->GetMinimap()->Layout();
    const quarn::core::position2d<short> corner(short(layout.x0 + layout.width / 8),
                                                short(layout.y0 + layout.height / 8));
    const quarn::core::vector3df from = controller->GetPosition();
    match->GetMinimap()->touchBegan(corner, 0);
    frame();
    match->GetMinimap()->touchEnded(corner, 0);
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_LT((controller->GetPosition() - from).getLength(), 1.f) << "the minimap moved the camera";

    // Unlocked: a tap gives the command.
    CMatchLevelServices::Instance().EnableScriptControls(true);
    frame();
    slot.touchBegan(at, 0);
    slot.touchEnded(at, 0);
    for (int i = 0; i < 3 && cursor->GetMode() == RTSCursor::MODE_DEFAULT; ++i)
        frame();
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    worker = ManagedPtr<Entity>();
    app.ClearStateStack();
}


// The HUD's select-on-screen button, and its key while the cursor is in its
// default mode, select the player's units the screen shows; the deselect
// key empties the selection.
TEST_F(CommandRoadTest, SelectOnScreenTakesWhatTheScreenShowsAndDeselectEmptiesTheSelection) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    CLevelInterfaceControl& control = CMatchLevelServices::Instance().GetHud()->GetControl();
    ASSERT_TRUE(control.GetSelectButton()->IsEnabled());
    EntityList& current = *selection->GetCurrentSelection();
    const auto onScreenUnits = [&] {
        int count = 0;
        for (int id : current.GetIds())
            if (const ManagedPtr<Entity> e = Game::s_game->m_entityManager->FindEntity(id))
                count += e->IsUnit() && e->m_playerId == Game::s_game->m_mainPlayerId;
        return count;
    };
    for (int i = 0; i < 10; ++i)
        frame();
    current.Clear();
    frame();
    CButton& select = *control.GetSelectButton();
    const auto centre = select.GetRect().getCenter();
    const quarn::core::position2d<short> at(short(centre.X), short(centre.Y));
    // A press held while a script locks the controls gives nothing.
    select.touchBegan(at, 0);
    frame();
    CMatchLevelServices::Instance().EnableScriptControls(false);
    frame();
    select.touchEnded(at, 0);
    frame();
    EXPECT_EQ(0, current.Size());
    CMatchLevelServices::Instance().EnableScriptControls(true);
    frame();
    select.touchBegan(at, 0);
    select.touchEnded(at, 0);
    frame();
    const int tapped = onScreenUnits();
    EXPECT_GT(tapped, 0) << "the button selects the units in view";

    app.OnKeyDown('d');
    frame();
    EXPECT_EQ(0, current.Size()) << "the deselect key";
    app.OnKeyDown('a');
    frame();
    EXPECT_EQ(tapped, onScreenUnits()) << "the select-on-screen key";

    // With the chooser open the cursor is not in its default mode: the key
    // leaves the worker alone selected.
    ASSERT_NO_FATAL_FAILURE(openWorkersChooser());
    app.OnKeyDown('a');
    frame();
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    EXPECT_EQ(1, current.Size());
}

// The skip button the mask keeps shows only in a cinematic: an open chooser
// does not bring it up, a cinematic does, and there its key skips it.
TEST_F(CommandRoadTest, TheSkipButtonShowsOnlyInACinematicWhereItsKeySkips) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    CButton& skip = *services.GetHud()->GetControl().GetSkipButton();
    frame();
    EXPECT_FALSE(skip.IsEnabled());
    ASSERT_NO_FATAL_FAILURE(openWorkersChooser());
    frame();
    EXPECT_FALSE(skip.IsEnabled()) << "an open chooser shows no skip button";
    cursor->SetCursorMode(RTSCursor::MODE_DEFAULT);
    frame();

    CLevel* level = CLevel::m_instance;
    app.OnKeyDown(KEYCODE_RETURN);
    frame();
    EXPECT_FALSE(level->IsSkippingCinematic()) << "nothing to skip outside a cinematic";
    services.StartScriptCinematic();
    frame();
    EXPECT_TRUE(skip.IsEnabled());
    app.OnKeyDown(KEYCODE_RETURN);
    frame();
    EXPECT_TRUE(level->IsSkippingCinematic());
    services.EndScriptCinematic();
    frame();
    EXPECT_FALSE(skip.IsEnabled());
}

// A script's cinematic ends the player's command mode, switches the HUD to
// its buttons (the menu, even one a script had put away, and the skip
// button; no objectives, no follow) and holds the battlefield: a drag, a
// minimap tap and a command slot's tap do nothing until it ends, when the
// buttons and controls are back.
TEST_F(CommandRoadTest, ACinematicShowsItsButtonsAndHoldsTheBattlefieldUntilItEnds) {
    // Without a device the application makes no bus: the program's one here.
    EventManager bus;
    ASSERT_NO_FATAL_FAILURE(startRoad());
    GS_RunGame* match = dynamic_cast<GS_RunGame*>(app.CurrentState());
    ASSERT_NE(nullptr, match);
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    CLevelInterfaceControl& control = services.GetHud()->GetControl();
    CPlayerController* controller = services.Cameras().GetController();
    BaseFullScreenControl* gestures = match->GetGestures();
    CButtonMinimap* minimap = match->GetMinimap();
    ASSERT_TRUE(controller && gestures && minimap);
    bus.update(0.f);
    for (int i = 0; i < 30; ++i)
        frame();
    CButton& follow = *control.GetFollowButton();
    ASSERT_TRUE(follow.IsEnabled());
    const int cinematicOff = (1 << CLevelInterfaceControl::BIT_OBJECTIVES) | (1 << CLevelInterfaceControl::BIT_FOLLOW);
    ASSERT_EQ(cinematicOff, control.GetMask() & cinematicOff);

    const auto at = [](int x, int y) { return quarn::core::position2d<short>(short(x), short(y)); };
    // How far a drag across the battlefield, then a tap in a corner of the
    // minimap, take the controller.
    const auto moved = [&] {
        const quarn::core::vector3df from = controller->GetPosition();
        gestures->touchBegan(at(300, 300), 0);
        frame();
        for (int x = 330; x <= 630; x += 30) {
            gestures->touchMoved(at(x, 300), 0);
            frame();
        }
        gestures->touchEnded(at(630, 300), 0);
        const SMinimapLayout& layout = minimap->Layout();
        const auto corner = at(layout.x0 + layout.width / 8, layout.y0 + layout.height / 8);
        minimap->touchBegan(corner, 0);
        frame();
        minimap->touchEnded(corner, 0);
        for (int i = 0; i < 30; ++i)
            frame();
        return (controller->GetPosition() - from).getLength();
    };
    const ManagedPtr<Entity> worker = localWorker();
    ASSERT_TRUE(worker);

    CLuaScriptManager* host = services.GetScriptHost();
    ASSERT_NE(nullptr, host);
    // Told not to, the cinematic leaves the command mode alone.
    ASSERT_NO_FATAL_FAILURE(openWorkersChooser());
    ASSERT_EQ(0, host->LoadFromString("StartCinematic(false)"));
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    ASSERT_EQ(0, host->LoadFromString("EndCinematic()"));
    frame();

    control.EnablePartialInterface(false, 1 << CLevelInterfaceControl::BIT_MENU);
    ASSERT_EQ(0, host->LoadFromString("StartCinematic()"));
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    frame();
    EXPECT_TRUE(control.GetMenuButton()->IsEnabled());
    EXPECT_TRUE(control.GetSkipButton()->IsEnabled());
    EXPECT_FALSE(follow.IsEnabled());
    EXPECT_EQ(0, control.GetMask() & cinematicOff);
    EXPECT_FALSE(gestures->IsEnabled()) << "the gesture layer takes no touches in the cinematic";
    EXPECT_LT(moved(), 1.f) << "the battlefield took a touch in the cinematic";
    tapFirstSlotOf(worker);
    frame();
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode()) << "a command slot took a tap in the cinematic";

    ASSERT_EQ(0, host->LoadFromString("EndCinematic()"));
    frame();
    EXPECT_TRUE(control.GetMenuButton()->IsEnabled());
    EXPECT_FALSE(control.GetSkipButton()->IsEnabled());
    EXPECT_TRUE(follow.IsEnabled());
    EXPECT_EQ(cinematicOff, control.GetMask() & cinematicOff);
    EXPECT_TRUE(gestures->IsEnabled());
    EXPECT_GT(moved(), 100.f);
    EXPECT_EQ(CMD_BUILD, tapFirstSlotOf(worker));
    for (int i = 0; i < 3 && cursor->GetMode() == RTSCursor::MODE_DEFAULT; ++i)
        frame();
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
}

// The minimap follows the interface mask's minimap bit, a script's or the
// pause menu's: hidden, it neither takes touches nor draws.
TEST_F(CommandRoadTest, TheMinimapHiddenByTheInterfaceMaskNeitherDrawsNorTakesTouches) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    GS_RunGame* match = dynamic_cast<GS_RunGame*>(app.CurrentState());
    ASSERT_NE(nullptr, match);
    CButtonMinimap* minimap = match->GetMinimap();
    ASSERT_NE(nullptr, minimap);
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    CLevelHud* hud = services.GetHud();
    quarn::video::SDriverHolder<> driver;
    CLevelRenderFrame::SContext context;
    context.driver = driver.get();
    hud->SetFrameContext(context);
    // Whether one HUD draw painted the minimap: a drawn minimap builds its
    // picture anew, at its full size, from the match.
    const auto drawn = [&] {
        minimap->Image().Resize(1, 1);
        hud->DrawInterface(255);
        return minimap->Image().Width() == minimap->Layout().width;
    };
    frame();
    EXPECT_TRUE(minimap->IsEnabled());
    EXPECT_TRUE(drawn());

    services.EnableScriptPartialInterface(false, 1 << CLevelInterfaceControl::BIT_MINIMAP);
    frame();
    EXPECT_FALSE(minimap->IsEnabled());
    EXPECT_FALSE(drawn()) << "hidden, the minimap draws nothing";

    services.EnableScriptPartialInterface(true, 1 << CLevelInterfaceControl::BIT_MINIMAP);
    frame();
    EXPECT_TRUE(minimap->IsEnabled());
    EXPECT_TRUE(drawn());

    // Under the pause menu, whose mask hides it, the match below draws no
    // minimap either.
    app.OnKeyDown(KEYCODE_ESCAPE);
    for (int i = 0; i < 5 && !dynamic_cast<GS_InGameMenu*>(app.CurrentState()); ++i)
        frame();
    ASSERT_NE(nullptr, dynamic_cast<GS_InGameMenu*>(app.CurrentState()));
    EXPECT_FALSE(drawn());
    hud->SetFrameContext(CLevelRenderFrame::SContext());
}

// The next-event key jumps the view to the next alert of the history; the
// menu key opens the pause menu.
TEST_F(CommandRoadTest, TheNextEventKeyJumpsToTheAlertAndTheMenuKeyPauses) {
    ASSERT_NO_FATAL_FAILURE(startRoad());
    Game* game = Game::s_game;
    CPlayerController* controller = CMatchLevelServices::Instance().Cameras().GetController();
    ASSERT_NE(nullptr, controller);
    ManagedPtr<Entity> target;
    for (const ManagedPtr<Entity>& e : game->m_entityManager->GetPlayerBuildingsById(game->m_mainPlayerId))
        target = e;
    ASSERT_TRUE(target);
    frame();
    // No alert yet: the key moves nothing.
    const quarn::core::vector3df start = controller->GetPosition();
    app.OnKeyDown('n');
    frame();
    EXPECT_LT((controller->GetPosition() - start).getLength(), 1.f);

    Game::AlertEvent alert;
    alert.type = ALERT_BASE_UNDER_ATTACK;
    alert.entity = target;
    alert.time = game->m_time;
    alert.position = target->m_position;
    game->AddEvent(alert);
    app.OnKeyDown('n');
    frame();
    EXPECT_NEAR(target->m_position.X, controller->GetPosition().X, 1.f);
    EXPECT_NEAR(target->m_position.Y, controller->GetPosition().Y, 1.f);
    EXPECT_GT(CLevel::m_instance->GetAlertJumpCountdown(), 0);
    alert = Game::AlertEvent();
    target = ManagedPtr<Entity>();

    app.OnKeyDown(KEYCODE_ESCAPE);
    for (int i = 0; i < 5 && !dynamic_cast<GS_InGameMenu*>(app.CurrentState()); ++i)
        frame();
    EXPECT_NE(nullptr, dynamic_cast<GS_InGameMenu*>(app.CurrentState())) << "the menu key pauses the match";
}

// In a campaign the objectives key opens the pause menu on its objectives tab.
TEST_F(MatchStatesTest, TheObjectivesKeyOpensACampaignsPauseMenuOnItsObjectives) {
    campaignRoot();
    ASSERT_TRUE(kvtest::writeFile("app/native/data/rts_menu_in_game.bsprite",
                                  kvwriters::writeSpriteSheet(pauseMenuSheet())));
    CSpriteManager sprites(app.GetVideoDriver(), g_FileSystem.get());
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::instance())
        ownSettings.reset(new CGameSettings());
    GS_Loading::Start(new GS_Loading());
    ASSERT_NE(nullptr, startMatch());
    CMatchLevelServices& services = CMatchLevelServices::Instance();
    for (int i = 0; i < 200 && (!services.GetHud() || !services.IsLevelMessageShown()); ++i)
        frame();
    services.EndLevelMessage();
    frame();
    ASSERT_TRUE(services.GetHud()->GetControl().GetObjectivesButton()->IsEnabled());
    app.OnKeyDown(KEYCODE_TAB);
    for (int i = 0; i < 5 && !dynamic_cast<GS_InGameMenu*>(app.CurrentState()); ++i)
        frame();
    auto* menu = dynamic_cast<GS_InGameMenu*>(app.CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(menu->IsObjectivesTabSelected());
    app.ClearStateStack();
}

} // namespace
