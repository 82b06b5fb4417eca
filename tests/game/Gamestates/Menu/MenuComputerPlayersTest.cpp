// The program's own level load (the menu load, whose level is the
// catalogue's first when it names no menu level) on a data root holding the
// contested skirmish alone: its services seat a computer player on every
// seat but the device's, and that player plays the match's ticks.

#include <gtest/gtest.h>

#include "Gamestates/Menu/CMenuLevelServices.h"
#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Gamestates/Menu/GS_Splash.h"

#include "Application/Application.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"
#include "quarn/core/Timer.h"

#include <set>
#include <string>

namespace {

quarn::u32 s_menuAiNow = 0;
quarn::u32 menuAiClock() { return s_menuAiNow; }

// The ticks of three minutes of match time.
const int kThreeMinutesOfTicks = 180000 / 66 + 1;
// The buildings a computer player puts up: a factory, then refineries.
const int kFactory = kvwriters::SKIRMISH_FACTORY, kRefinery = kvwriters::SKIRMISH_REFINERY;

// The ids of the player's units and buildings.
std::set<int> IdsOf(const GamePlayer& player) {
    std::set<int> ids;
    for (const CHandleList* list : {&player.buildings, &player.units})
        for (const ManagedPtr<Entity>& handle : *list)
            if (const Entity* entity = handle.get())
                ids.insert(entity->GetId());
    return ids;
}

class MenuComputerPlayersTest : public kvtest::TempDataDirTest {
protected:
    MenuComputerPlayersTest() : app(*Application::GetInstance()) {
        s_menuAiNow = 1000;
        quarn::os::Timer::setRealTimeSource(&menuAiClock);
        app.Update();
    }
    ~MenuComputerPlayersTest() override {
        app.Quit();
        quarn::os::Timer::setRealTimeSource(nullptr);
    }
    void frame() {
        s_menuAiNow += 33;
        app.Update();
    }
    // The skirmish's level, description, object library and database as
    // loose files of the read-only data root, the only level of its catalogue.
    bool writeSkirmishRoot() {
        const std::string root = "app/native/data/";
        const kvwriters::SampleLevel level = kvwriters::BuildSkirmishLevel(true);
        const kvwriters::GameDbSample database = kvwriters::BuildSkirmishGameDb(1, true);
        kvwriters::SLevelDescription description;
        description.skirmish = description.multiplayer = description.unlocked = true;
        description.playerCount = 2;
        return kvtest::writeFile(root + "levels.txt", std::string("skirmish\n")) &&
               kvtest::writeFile(root + "skirmish.lvc", level.level) && kvtest::writeFile(root + "gol.bin", level.library) &&
               kvtest::writeFile(root + "skirmish.info", kvwriters::WriteLevelDescription(description)) &&
               kvtest::writeFile(root + "gamedb.gamedb", database.database) &&
               kvtest::writeFile(root + "GlobalStringTable.gst", database.strings);
    }
    Application& app;
};

TEST_F(MenuComputerPlayersTest, TheProgramsLevelLoadSeatsAComputerPlayerThatBuildsTrainsAndAttacks) {
    ASSERT_TRUE(writeSkirmishRoot());
    ASSERT_TRUE(app.InitLevelInfo());
    const LevelInfo* info = app.GetLevelCatalogue().GetLevelInfo(0);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->skirmishMap);
    CGameLogCapture log;
    app.PushState(new GS_MenuLoading(false));
    for (int i = 0; i < 2000 && app.CurrentState()->isKindOf(GS_MenuLoading::KIND); ++i)
        frame();
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Splash::KIND));
    Game* game = Game::s_game;
    ASSERT_TRUE(game);
    ASSERT_EQ(2, game->m_playerCount);
    EXPECT_EQ(1, game->m_mainPlayerId);
    EXPECT_EQ(nullptr, game->m_aiExecutors[1]) << "the device's own player is not a computer player";
    ASSERT_NE(nullptr, game->m_aiExecutors[2]);
    EXPECT_TRUE(log.contains("skirmish: 1 computer players seated"));
    EXPECT_TRUE(log.contains("Init AI player 2"));

    // The building pattern a skirmish's script registers, and the start
    // of the contested skirmish's match (a computer player that expects to
    // win trains with 300 energy in hand; the map has no energy source).
    // The seated player is made again so that it takes the pattern.
    for (int set = 0; set < CTechTables::PATTERN_SET_COUNT; ++set)
        game->GetDatabase()->Tech().AddBuildingPattern(set, {1, kFactory, kRefinery, kRefinery});
    for (GamePlayer* player : game->m_players)
        player->SetResourcesValue(500, 300, player->supplyUsed, player->supplyCap);
    ASSERT_TRUE(CMenuLevelServices::Instance().SeatComputerPlayers(*game, info) == 0)
        << "a seat that has a computer player keeps it";
    delete game->m_aiExecutors[2];
    game->m_aiExecutors[2] = nullptr;
    ASSERT_EQ(1, CMenuLevelServices::Instance().SeatComputerPlayers(*game, info));
    MatchTally::Current().Reset();
    const GamePlayer* computer = game->GetPlayerById(2, true);
    ASSERT_TRUE(computer);
    const std::set<int> atStart = IdsOf(*computer);
    CLevel* level = app.GetMenuLevel();
    ASSERT_TRUE(level);
    for (int tick = 0; tick < kThreeMinutesOfTicks; ++tick)
        level->UpdateGameLogic(66);
    const MatchTally& tally = MatchTally::Current();
    // It built its pattern's buildings, trained units and sent them at the
    // other base, which fell: the device's player has no computer player
    // and gives no orders.
    int built = 0, trained = 0;
    for (const CHandleList* list : {&computer->buildings, &computer->units})
        for (const ManagedPtr<Entity>& handle : *list)
            if (const Entity* entity = handle.get())
                if (!atStart.count(entity->GetId()) && entity->m_constructionLeft == 0)
                    ++(list == &computer->buildings ? built : trained);
    EXPECT_GT(built, 0);
    EXPECT_GT(trained, 0);
    EXPECT_GT(tally.Get(MatchTally::ATTACK_WAVE), 0);
    const GamePlayer* device = game->GetPlayerById(1, true);
    ASSERT_TRUE(device);
    EXPECT_GT(device->unitsLost, 0);
    std::printf("after three minutes: the computer player has %d new buildings and %d new units, launched %d attack "
                "waves; the device's player lost %d units and has %d buildings left\n",
                built, trained, tally.Get(MatchTally::ATTACK_WAVE), device->unitsLost, int(device->buildings.size()));
}

// The program seats the skirmish's computer player as the headless match
// runner does: from the same match state, with a building pattern and
// payout periods of its own at each difficulty (as a level's script gives
// them), its level services and the runner's call (the easiest level, the
// runner's) leave the whole match in the same state at the program's
// default difficulty; another difficulty would not.
TEST_F(MenuComputerPlayersTest, TheProgramSeatsTheComputerPlayerTheRunnerSeats) {
    ASSERT_TRUE(writeSkirmishRoot());
    ASSERT_TRUE(app.InitLevelInfo());
    const LevelInfo* info = app.GetLevelCatalogue().GetLevelInfo(0);
    ASSERT_TRUE(info);
    app.PushState(new GS_MenuLoading(false));
    for (int i = 0; i < 2000 && app.CurrentState()->isKindOf(GS_MenuLoading::KIND); ++i)
        frame();
    Game* game = Game::s_game;
    ASSERT_TRUE(game);
    ASSERT_EQ(0, game->m_difficulty);
    for (int set = 0; set < CTechTables::PATTERN_SET_COUNT; ++set) {
        std::vector<int32_t> pattern = {1, kFactory};
        pattern.insert(pattern.end(), size_t(set + 1), kRefinery);
        game->GetDatabase()->Tech().AddBuildingPattern(set, pattern);
        game->m_aiMineralIncome[set] = 1000 + 100 * set;
        game->m_aiEnergyIncome[set] = 800 + 100 * set;
    }
    const quarn::u32 seed = game->m_seed.GetSeed();
    const auto seatedState = [&](int runnerDifficulty) {
        delete game->m_aiExecutors[2];
        game->m_aiExecutors[2] = nullptr;
        game->m_seed.SetSeed(seed);
        const bool seated = runnerDifficulty < 0 ? CMenuLevelServices::Instance().SeatComputerPlayers(*game, info) == 1
                                                 : AI_Executor::SeatSkirmishPlayer(*game, 2, runnerDifficulty);
        CStateDump dump(IStateSink::VIEW_PEER);
        if (seated && game->m_aiExecutors[2])
            VisitMatch(dump, *game);
        return dump.GetText();
    };
    const std::string program = seatedState(-1);
    const std::string runner = seatedState(0);
    ASSERT_NE("", program);
    EXPECT_EQ(runner, program) << CStateDump::FirstDifference(runner, program);
    EXPECT_NE(seatedState(3), program) << "the difficulty shows in the seated player's state";
    EXPECT_EQ(nullptr, game->m_aiExecutors[1]);
}

} // namespace
