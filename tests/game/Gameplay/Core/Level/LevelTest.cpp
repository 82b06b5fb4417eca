/*
 * Drives a level through its public calls and checks the match's counters and the log of its
 * recording services. The first tests cover creation, the next the fixed tick fed by a time
 * accumulator, and the rest the whole frame: requests, pause, end of mission, defeat and buttons.
 * A test sets the answers of the services, calls start() for a running level, then calls
 * UpdateGameLogic for ticks alone or Update for a full frame. Tests that compare the whole log
 * rely on start() leaving it empty. Loops that build a level for each case delete it and clear the
 * pointer before the next one.
 */
#include "LevelMatchFixture.h"

#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/MatchState.h"

namespace {

class LevelTest : public LevelMatchFixture {};

// --- Lifetime.

TEST_F(LevelTest, ASecondLevelDeletesTheFirstBeforeItRegisters) {
    services.tag = "first";
    start();
    // Must outlive the replacement level, which logs to it even while being deleted; hence the
    // explicit delete at the end of the test.
    RecordingLevelServices second;
    second.tag = "second";
    CLevel* replacement = CLevel::CreateLevel(&second);
    EXPECT_EQ(replacement, CLevel::m_instance);
    EXPECT_EQ(1, services.log.Count("destroy script host first"));
    EXPECT_EQ(1, second.log.Count("create script host second"));
    EXPECT_EQ(nullptr, Game::s_game) << "the first level took its match with it";
    EXPECT_EQ(12u, second.tables.size());
    delete replacement;
    // The fixture's pointer still names the first level, which CreateLevel has already deleted.
    level = nullptr;
}

TEST_F(LevelTest, InitCreatesOneControllerAndTheCameraOfItsLevel) {
    struct {
        const char* package;
        const char* controller;
        const char* camera;
    } cases[] = {
        {"mission.gla", "controller 0 spawn -1", "camera 6024"},
        {"ending.gla", "controller 0 spawn -1", "camera 6023 ending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        services.levels[0].package = c.package;
        level = CLevel::CreateLevel(&services);
        level->SetLevelFile("levels/mission.lvc", 0);
        // Drops what creation logged, so that the positions checked below count from Init.
        services.log.Clear();
        level->Init();
        EXPECT_EQ(0, services.log.IndexOf(c.controller));
        EXPECT_EQ(1, services.log.IndexOf(c.camera));
        level->CreatePlayers(3);
        // The count spans Init and CreatePlayers: the controller at 0, the camera at 1 and two
        // events more.
        EXPECT_EQ(4u, services.log.Events().size()) << "one controller at a time";
        delete level;
        level = nullptr;
    }
}

// --- The fixed tick.

TEST_F(LevelTest, TicksRunInWholeStepsOfTheAccumulator) {
    struct {
        bool skipping;
        unsigned int elapsed;
        int ticks;
        // What remains after the whole ticks are taken out: 200 ms is 3 * 66 = 198, which leaves
        // 2.
        int accumulator;
    } cases[] = {
        {false, 65, 0, 65},  // not a whole tick yet
        {false, 66, 1, 0},   //
        {false, 132, 2, 0},  // two ticks in one frame, nothing left over
        {false, 200, 3, 2},  //
        {true, 399, 0, 399}, // a skipped cinematic ticks every 400 ms
        {true, 800, 2, 0},   //
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        // The level is shared by the cases, so the remainder of 2 from the 200 ms case would
        // otherwise add to the 399 that follows.
        game->m_timeAccumulator = 0;
        game->m_time = 0;
        game->m_tickCount = 0;
        game->m_lastTickLength = 0;
        level->SetSkippingCinematic(c.skipping);
        EXPECT_EQ(0, level->UpdateGameLogic(c.elapsed));
        const int tick = c.skipping ? 400 : 66;
        EXPECT_EQ(c.ticks, game->m_tickCount);
        EXPECT_EQ(c.ticks * tick, game->m_time);
        EXPECT_EQ(c.accumulator, game->m_timeAccumulator);
        EXPECT_EQ(c.ticks ? tick : 0, game->m_lastTickLength);
        EXPECT_EQ(c.ticks > 0, level->HasTickRun());
        // The flag outlasts the call that set it; without this the 399 ms case, which runs no
        // tick, would still see the tick of the case before.
        level->ClearTickRan();
    }
}

TEST_F(LevelTest, EachTickStartsTheScriptFunctionThenUpdatesTheScript) {
    start();
    level->SetPerTickFunction(7);
    level->UpdateGameLogic(132);
    // 132 ms is two ticks of 66, and the function starts once per tick, ahead of the script
    // update, not once per call.
    const std::vector<std::string> expected = {"start function 7", "script 66", "start function 7", "script 66"};
    EXPECT_EQ(expected, services.log.Events());

    services.log.Clear();
    // -1 means no function: the script is still updated but nothing is started.
    level->SetPerTickFunction(-1);
    level->UpdateGameLogic(66);
    EXPECT_EQ(std::vector<std::string>{"script 66"}, services.log.Events());
}

TEST_F(LevelTest, AReplayFrameTimeSetsKeepsOrStopsTheTick) {
    struct {
        // The length the replay gives for the tick. Of the 140 ms passed in, two usual ticks take
        // 132 and leave 8, while two recorded ticks of 70 take it whole.
        int recorded;
        int ticks;
        int time;
        int accumulator;
    } cases[] = {
        {0, 2, 132, 8},  // the usual tick
        {70, 2, 140, 0}, // the recorded length
        {-1, 0, 0, 0},   // the replay has ended: no tick runs, no time waits
    };
    // CreateReplay answers from this flag and returns null while it is off, so it is set before
    // the level starts.
    services.replayPlayingBack = true;
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorded);
        services.replayFrameTime = c.recorded;
        game->m_timeAccumulator = 0;
        game->m_time = 0;
        game->m_tickCount = 0;
        EXPECT_EQ(0, level->UpdateGameLogic(140));
        EXPECT_EQ(c.ticks, game->m_tickCount);
        EXPECT_EQ(c.time, game->m_time);
        EXPECT_EQ(c.accumulator, game->m_timeAccumulator);
    }
}

TEST_F(LevelTest, MultiplayerFastForwardAddsTicksAndTellsTheApplication) {
    start();
    services.fastForward = true;
    // Starts as true so that a level which wrongly cleared it outside a session would be noticed.
    services.applicationFastForward = true;
    level->UpdateGameLogic(0);
    EXPECT_TRUE(services.applicationFastForward) << "outside multiplayer the flag is left alone";
    EXPECT_EQ(0, game->m_tickCount);

    services.applicationFastForward = false;
    services.multiplayer.inGame = true;
    game->m_timeAccumulator = 0;
    // No time is passed in, so the 132 ms, two ticks of 66, come from the fast forward alone.
    level->UpdateGameLogic(0);
    EXPECT_TRUE(services.applicationFastForward);
    EXPECT_EQ(132, game->m_time) << "132 ms more each frame while behind";

    services.fastForward = false;
    level->UpdateGameLogic(0);
    EXPECT_FALSE(services.applicationFastForward);
}

TEST_F(LevelTest, AMultiplayerTickTakenBackOrLostEndsTheTicks) {
    services.multiplayer.inGame = true;
    start();
    services.multiplayer.turnComplete = false;
    // 140 ms would normally give two ticks and leave 8. With the turn missing, the tick is undone
    // and the accumulator is emptied as well.
    EXPECT_EQ(0, level->UpdateGameLogic(140));
    EXPECT_EQ(0, game->m_time) << "the missing turn's tick was taken back";
    EXPECT_EQ(0, game->m_tickCount);
    EXPECT_EQ(0, game->m_timeAccumulator);
    // A missing turn ends this call's loop without leaving the stop flag set for later frames.
    EXPECT_FALSE(game->m_stopTicking);

    services.multiplayer.turnComplete = true;
    services.multiplayer.connected = false;
    services.multiplayer.local = false;
    services.frameTime = 140.f;
    level->Update();
    EXPECT_EQ(std::vector<int>{4}, services.stateStack.connectionLost);
    EXPECT_EQ(0, game->m_tickCount) << "the loop stops at once";
    // The controllers and camera record a dt whenever they are updated, so an empty list shows the
    // frame never got that far.
    EXPECT_TRUE(services.presentationDt.empty()) << "and so does the frame";
}

// --- The frame.

TEST_F(LevelTest, TheFrameTimeScalesBySpeedAndUpdatesAndStopsWhilePaused) {
    services.frameTime = 33.f;
    services.updatesPerFrame = 2;
    services.gameSpeed = 1.5f;
    start();
    // The frame is 33 ms * 2 updates * 1.5 speed = 99 ms. One tick of 66 leaves 33 in the
    // accumulator, and the screen fade loses the full 99.
    level->Update();
    EXPECT_EQ(1, game->m_tickCount) << "99 ms of frame: one tick";
    EXPECT_EQ(33, game->m_timeAccumulator);
    EXPECT_EQ(3000 - 99, level->GetScreenFadeRemaining());
    ASSERT_EQ(1u, services.presentationDt.size());
    EXPECT_FLOAT_EQ(99.f, services.presentationDt[0]);

    level->SetPendingRequest(CLevel::E_REQUEST_PAUSE);
    level->Update();
    level->Update();
    EXPECT_TRUE(level->IsPaused());
    EXPECT_EQ(1, game->m_tickCount);
    // Controllers and camera are still updated during a pause, but with no time passing.
    EXPECT_FLOAT_EQ(0.f, services.presentationDt.back());
    EXPECT_EQ(3000 - 99, level->GetScreenFadeRemaining());

    level->SetPendingRequest(CLevel::E_REQUEST_RESUME);
    level->Update();
    EXPECT_FALSE(level->IsPaused());
    // The resumed frame ticks at once: 33 + 99 = 132 gives two ticks on top of the first one.
    EXPECT_EQ(3, game->m_tickCount) << "33 ms left over and 99 ms more";
}

TEST_F(LevelTest, TheEndOfAMissionFollowsTheCountdownAndTheEventText) {
    struct {
        int eventText;
        const char* outcome;
    } cases[] = {
        {1360, "push end level 0"},
        {1361, "object ended"},
        {0, "object ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventText);
        start();
        services.gameEnded = true;
        level->SetEventText(c.eventText, 0);
        // 5000 / 60 is a little over 83, so the 84th frame uses up the countdown and the 85th acts
        // on it.
        EXPECT_EQ(85, framesUntil(c.outcome, 200)) << "5000 ms in steps of 60, decided on the next frame";
        EXPECT_EQ(c.eventText == 1360 ? 1 : 0, services.log.Count("completed 0"));
        delete level;
        level = nullptr;
        services.log.Clear();
    }
}

// An alert's text is this device's: shown in a slot of its own, it leaves
// the event text that ends the mission (and the peer hash) alone.
TEST_F(LevelTest, AnAlertDuringTheEndCountdownLeavesTheVictoryText) {
    start();
    services.gameEnded = true;
    services.frameTime = 100.f;
    level->SetEventText(1360, 0);
    // Taken after the event text is set, so the alert is the one thing that could change it.
    const uint64_t peer = HashMatch(*game, IStateSink::VIEW_PEER);
    Game::AlertEvent alert;
    alert.type = ALERT_NODE_LOW;
    alert.time = 1000;
    game->AddEvent(alert);
    EXPECT_EQ(2199, level->GetAlertTextId());
    EXPECT_EQ(4000, level->GetAlertTextTime());
    EXPECT_EQ(1360, level->GetEventTextId());
    EXPECT_EQ(peer, HashMatch(*game, IStateSink::VIEW_PEER));
    level->Update();
    EXPECT_EQ(3900, level->GetAlertTextTime()) << "counted down by the frame";
    // The Update above was the first of the 85 frames, although it lasted 100 ms, so framesUntil
    // has to return 84 here.
    EXPECT_EQ(85, framesUntil("push end level 0", 200) + 1) << "the mission still ends in victory";
}

TEST_F(LevelTest, TheCountdownWaitsWhileTheInGameMenuIsOnTop) {
    start();
    services.gameEnded = true;
    level->SetEventText(1360, 0);
    services.inGameMenuOnTop = true;
    EXPECT_EQ(-1, framesUntil("push end level 0", 200));
    services.inGameMenuOnTop = false;
    // The full 85 frames are still needed: the 200 frames under the menu took nothing off the
    // countdown.
    EXPECT_EQ(85, framesUntil("push end level 0", 200));
}

TEST_F(LevelTest, VictoryPushesTheStateOfItsGameMode) {
    struct {
        bool campaign;
        bool skirmish;
        const char* file;
        const char* state;
    } cases[] = {
        {true, false, "mission.lvc", "push end level 0"},
        {false, true, "mission.lvc", "push statistics 0"},
        {true, false, "ending.lvc", "replace stack menu loading "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        services.levels[0].campaignLevel = c.campaign;
        services.levels[0].skirmishMap = c.skirmish;
        services.levels[0].levelFile = c.file;
        start();
        level->SetPendingRequest(CLevel::E_REQUEST_VICTORY);
        level->Update();
        // The order is part of the check: progress is marked first and the next state comes last,
        // after the level's checkpoint file has been deleted.
        const std::vector<std::string> expected = {"completed 0 unlock next", "disable interface",
                                                   "unload icons_units_consortium.bsprite",
                                                   "delete data/sav_checkpoint_0.gamesaved", c.state};
        EXPECT_EQ(expected, services.log.Events());
        EXPECT_EQ(0, level->GetPendingRequest());
        EXPECT_EQ(0, game->m_tickCount) << "the frame ends with the request";
        delete level;
        level = nullptr;
    }
}

TEST_F(LevelTest, SaveAndCheckpointRequestsNameTheirFiles) {
    start();
    level->SetPendingRequest(CLevel::E_REQUEST_SAVE);
    level->Update();
    level->SetPendingRequest(CLevel::E_REQUEST_CHECKPOINT);
    level->Update();
    // A plain save is named from the services' date and the level file's base name, a checkpoint
    // from the level's id, 0.
    const std::vector<std::string> expected = {"save date__mission.svd", "save sav_checkpoint_0.gamesaved checkpoint"};
    EXPECT_EQ(expected, services.log.Events());
}

TEST_F(LevelTest, TheInGameMenuRequestWaitsForTheCinematicSkipToEnd) {
    start();
    level->SetSkippingCinematic(true);
    level->SetPendingRequest(CLevel::E_REQUEST_INGAME_MENU);
    level->Update();
    // The request is kept rather than dropped, so that the frame after the skip can still serve
    // it.
    EXPECT_EQ(CLevel::E_REQUEST_INGAME_MENU, level->GetPendingRequest());
    EXPECT_EQ(-1, services.log.IndexOf("in-game menu -1"));

    level->SetSkippingCinematic(false);
    level->Update();
    EXPECT_EQ(0, level->GetPendingRequest());
    EXPECT_EQ(0, services.log.IndexOf("in-game menu -1"));
}

TEST_F(LevelTest, ADefeatedHostWatchesOnWhileAnotherPlayerRemains) {
    services.multiplayer.inGame = true;
    services.multiplayer.server = true;
    start();
    game->AddPlayer(2, 2, 1);
    // A team unlike the one the player started with, so that the check below can tell that the
    // observer took over this player's team.
    game->GetPlayerById(1, true)->team = 3;

    level->SetPendingRequest(CLevel::E_REQUEST_DEFEAT);
    level->Update();
    EXPECT_TRUE(game->m_observing);
    EXPECT_EQ(CLevel::OBSERVER_PLAYER_ID, game->m_mainPlayerId);
    EXPECT_FALSE(game->m_fogOfWar);
    EXPECT_TRUE(game->GetPlayerById(1, true)->quit);
    GamePlayer* observer = game->GetPlayerById(CLevel::OBSERVER_PLAYER_ID, true);
    ASSERT_NE(nullptr, observer);
    EXPECT_EQ(3, observer->team);
    EXPECT_EQ(-1, services.log.IndexOf("object ended"));

    // The observer and one player left: the defeat screen follows.
    game->GetPlayerById(2, true)->Quit();
    level->Update();
    // The main player goes back from the observer to the defeated player before the local game
    // ends.
    EXPECT_EQ(1, game->m_mainPlayerId);
    EXPECT_TRUE(level->IsLocalObjectEnded());
    EXPECT_EQ(1, services.log.Count("object ended"));
}

TEST_F(LevelTest, ADefeatWithNoOtherPlayerEndsTheLocalGame) {
    services.multiplayer.inGame = true;
    services.multiplayer.server = true;
    start();
    level->SetPendingRequest(CLevel::E_REQUEST_DEFEAT);
    level->Update();
    EXPECT_FALSE(game->m_observing);
    EXPECT_TRUE(level->IsLocalObjectEnded());
}

TEST_F(LevelTest, RestartKeepsAFixedRaceAndDrawsARandomOneAgain) {
    // The 0x40 bit marks a race to be drawn again on a restart; the other player's value has no
    // such bit.
    services.loading.localRaceMinusOne = 0x40 | 2;
    services.loading.aiRaceMinusOne = 1;
    services.presentationRandom = 7;
    start();
    level->RestartLevel(false);
    // The draw of 7 turns race 2 into 1, and the bit stays set so the race still counts as random.
    EXPECT_EQ(0x40 | 1, services.loading.localRaceMinusOne);
    EXPECT_EQ(1, services.loading.aiRaceMinusOne);
    EXPECT_EQ(0, services.log.IndexOf("replace stack loading levels/mission.lvc"));
}

TEST_F(LevelTest, TheButtonsOpenTheMenuOrTheConnectionLostScreen) {
    services.levels[0].skirmishMap = true;
    start();
    services.pausePressed = true;
    level->Update();
    services.disconnectPressed = true;
    level->Update();
    services.objectivesPressed = true;
    level->Update();
    // The presses are taken one per frame, in the order they were set. On a skirmish map the
    // objectives button opens the same menu as the pause button.
    const std::vector<std::string> expected = {"in-game menu 0 button", "disable interface", "push connection lost 5",
                                               "in-game menu 0 button"};
    EXPECT_EQ(expected, services.log.Events());
}

TEST_F(LevelTest, TheReplayButtonTogglesTheFog) {
    services.levels[0].campaignLevel = false;
    services.replayPlayingBack = true;
    start();
    ASSERT_TRUE(game->m_fogOfWar);
    services.objectivesPressed = true;
    level->Update();
    EXPECT_FALSE(game->m_fogOfWar);
    // The level cleared the first press when it took it, so a second press has to be set again.
    services.objectivesPressed = true;
    level->Update();
    EXPECT_TRUE(game->m_fogOfWar);
    const std::vector<std::string> expected = {"objectives frames 430 431", "objectives frames 432 433"};
    EXPECT_EQ(expected, services.log.Events());
}

TEST_F(LevelTest, TheLevelUpdateSwitchStopsTheWholeFrame) {
    // Exactly one tick's worth of time, so a count of 0 is due to the switch and not to a short
    // frame.
    services.frameTime = 66.f;
    services.levelUpdate = false;
    start();
    level->SetPendingRequest(CLevel::E_REQUEST_PAUSE);
    level->Update();
    EXPECT_EQ(0, game->m_tickCount);
    EXPECT_FALSE(level->IsPaused());
}

} // namespace
