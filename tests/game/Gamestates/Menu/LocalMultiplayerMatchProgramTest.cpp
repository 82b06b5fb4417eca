// The program under a private virtual X server hosts a local game from its
// main menu, as the room test does; the test's client is a real match of
// its own (the headless runner on the same sample level, its players as
// the session's records seat them, the session's load seed). Once the
// client has heard the start-loading message and loaded, the two sync
// their clocks until the host starts; the program's loading state then
// hands its match to the session and the running state plays it in
// lockstep with the client's, each turn's state hash compared by both. The
// client moves its units through its commander, as a tap on the ground
// does: the order goes to the host and comes back stamped, and both
// matches walk the units there with every turn's hash still equal.
// Skipped without Xvfb or without a network beside the loopback one.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "headlessmatch/CMatchRunner.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gameplay/Core/Match/Game.h"
#include "Multiplayer/CGameLockstepMatch.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"

// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "game/Gamestates/Menu/LocalGameProgram.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;
using namespace kvtest::localgame;

class LocalMultiplayerMatchProgramTest : public LocalGameProgramTest {
protected:
    // The program's recording in its save folder: named when the match
    // ended, else still under its working name; "" when there is none.
    static std::string hostRecording() {
        std::string found;
        if (DIR* folder = opendir("data")) {
            while (const dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rpl") == 0)
                    found = "data/" + name;
            }
            closedir(folder);
        }
        if (found.empty() && access("data/replay.dat", R_OK) == 0)
            found = "data/replay.dat";
        return found;
    }
};

struct SMoveOrder {
    quarn::core::vector3df target;
    std::vector<int> units;
    // How far each unit stood from the target, how near it came, and
    // whether its own block hemmed it in on every side.
    std::vector<float> start, nearest;
    std::vector<bool> hemmedIn;
};

// How far the order sends the units from the middle of their block, towards
// the map's middle: farther than a unit comes to count as arrived, so that
// every one of them has to walk, and a walk that fits the test's turns.
const float MoveDistance = 800.f;
const float ArrivedWithin = 500.f;
// A unit inside its block, its eight neighbours within this (the block's
// rows lie 100 apart): its first step is taken while the units round it
// still stand, so it may stay where it is.
const float HemmedWithin = 150.f;

// Every unit of the player that offers a move, sent from where they stand
// together towards the map's middle: the local input of the match's
// commander, as the player's selection and a tap give it.
SMoveOrder orderMoveTowardsTheMiddle(Game& game, int playerId) {
    SMoveOrder order;
    ICommander* commander = game.m_commander;
    Command* command = commander ? commander->GetStaticCommand("Move", Command::FLAG_LOCAL_INPUT) : nullptr;
    if (!command || !command->PositionValue(0))
        return order;
    command->SetPlayerId(playerId);
    quarn::core::vector3df middle;
    for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetPlayerUnitsById(playerId))
        if (unit && unit->IsUnit() && !unit->IsDying() && unit->HasCommand(game, command->GetIndex(), 0)) {
            command->Entities().AddEntity(unit);
            order.units.push_back(unit->GetId());
            middle += unit->m_position;
        }
    if (order.units.empty())
        return order;
    middle /= float(order.units.size());
    quarn::core::vector3df towardsMiddle(-middle.X, -middle.Y, 0.f);
    towardsMiddle.normalize();
    order.target = quarn::core::vector3df(middle.X, middle.Y, 0.f) + towardsMiddle * MoveDistance;
    for (int id : order.units) {
        const quarn::core::vector3df at = game.m_entityManager->FindEntity(id)->m_position;
        order.start.push_back(at.getDistanceFrom(order.target));
        int neighbours = 0;
        for (int other : order.units)
            neighbours += other != id && game.m_entityManager->FindEntity(other)->m_position.getDistanceFrom(at) <
                                             HemmedWithin;
        order.hemmedIn.push_back(neighbours == 8);
    }
    order.nearest.assign(order.units.size(), 1e9f);
    *command->PositionValue(0) = order.target;
    commander->Input(*command, true);
    return order;
}

TEST_F(LocalMultiplayerMatchProgramTest, AHostAndAClientPlayTheSessionsMatchInLockstepWithEqualTurnHashes) {
    startOrSkip();
    if (IsSkipped() || HasFatalFailure())
        return;

    tapIntoHostRoom(program);
    if (HasFatalFailure())
        return;
    SClient client;
    joinHostRoom(program, client);
    if (HasFatalFailure())
        return;
    readyAndStart(program, client);
    if (HasFatalFailure())
        return;

    // The client's match: the same level, its players as the records seat
    // them in the program (by player id; a colour nobody chose is the
    // player's own), this device playing the record's player.
    ASSERT_TRUE(program.WaitForLine("skirmish_1.lvc loaded", 1, 30000)) << program.ReadLog();
    const mpmsg::SStartLoading& loading = client.startLoading;
    ASSERT_EQ(2, loading.playerId);
    client.mp.GetComms()->EnterGame();
    client.mp.MP_ResetGameDetails();
    client.mp.SetLocalPlayerId(loading.playerId);
    CMatchRunner::SSetup setup;
    setup.dataRoot = "app/native/data";
    setup.levelName = "skirmish_1";
    setup.clipsFromDataRoot = true;
    setup.players.clear();
    for (const mpmsg::SPlayerRecord& record : loading.records) {
        if (record.state == mpmsg::SPlayerRecord::STATE_FREE)
            continue;
        client.mp.MP_AddPlayerDetails(record.name, record.device, record.playerId, record.choices);
        const int race = record.choices[0] & 0x3F;
        setup.players.push_back({record.playerId, (race < 3 ? race : 0) + 1,
                                 record.choices[1] < 8 ? record.choices[1] : (record.playerId - 1) % 8});
    }
    std::sort(setup.players.begin(), setup.players.end(),
              [](const CMatchRunner::SPlayer& a, const CMatchRunner::SPlayer& b) { return a.id < b.id; });
    ASSERT_EQ(2u, setup.players.size());
    setup.localPlayerId = loading.playerId;
    setup.seed = GS_Loading::SessionLoadSeed(loading.levelId, loading.records, mpmsg::MAX_PLAYERS);
    setup.multiplayer = &client.mp;
    std::unique_ptr<CMatchRunner> runner(new CMatchRunner);
    ASSERT_TRUE(runner->Load(setup));
    // The program's new match starts its clock at 1, as its loading state does.
    runner->GetGame()->m_time = 1;
    CGameLockstepMatch match(*runner->GetGame());
    client.mp.SetMatch(&match);
    client.mp.SetDumpFolder(".");

    // Loaded: the peers sync their clocks until the host starts the match.
    Comms& comms = *client.mp.GetComms();
    bool synced = false;
    for (int waited = 0; waited < 60000 && !synced && comms.IsConnected(); waited += 5) {
        comms.update();
        synced = client.mp.MP_SyncPlayers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(synced) << program.ReadLog();
    ASSERT_TRUE(comms.IsConnected()) << program.ReadLog();
    ASSERT_TRUE(program.WaitForLine("multiplayer match starts: player 1", 1, 10000)) << program.ReadLog();
    EXPECT_TRUE(program.WaitForLine("the match's first frame", 1, 10000)) << program.ReadLog();

    // Both play in lockstep, a frame of the protocol's tick at a time: each
    // turn's state hash goes to the other peer, and the client counts the
    // host's that agreed with its own. The client's move goes out in the
    // first frame, while its units stand together in their corner.
    const int wantedTurns = 30;
    Game& game = *runner->GetGame();
    SMoveOrder move;
    std::map<int, quarn::u64> tickHashes;
    for (int frame = 0; frame < 900 && client.mp.GetComparedTurns() < wantedTurns && !client.mp.IsOutOfSync();
         ++frame) {
        comms.update();
        if (frame == 0)
            move = orderMoveTowardsTheMiddle(game, loading.playerId);
        const int before = game.m_tickCount;
        runner->Tick();
        if (game.m_tickCount != before)
            tickHashes[game.m_tickCount] = runner->Hash(IStateSink::VIEW_LOCKSTEP);
        for (size_t u = 0; u < move.units.size(); ++u)
            if (const ManagedPtr<Entity> unit = game.m_entityManager->FindEntity(move.units[u]))
                move.nearest[u] = std::min(move.nearest[u], unit->m_position.getDistanceFrom(move.target));
        std::this_thread::sleep_for(std::chrono::milliseconds(RTSMpManager::TICK_MS));
    }
    EXPECT_FALSE(client.mp.IsOutOfSync()) << client.mp.GetOutOfSyncReason() << "\n" << program.ReadLog();
    EXPECT_GE(client.mp.GetComparedTurns(), wantedTurns)
        << "client at tick " << game.m_tickCount << ", last turn received " << client.mp.GetLastTurnReceived()
        << "\n" << program.ReadLog();
    EXPECT_EQ(std::string::npos, program.ReadLog().find("out of sync")) << program.ReadLog();
    EXPECT_EQ(std::string::npos, program.ReadLog().find("cannot be played")) << program.ReadLog();
    EXPECT_EQ(1, client.mp.GetCommandsSent()) << "the client's move went to the host";

    // The order's units came where they were sent, their formation round
    // the point, unless a fight killed them on the way; from there they may
    // have gone on to a fight of their own. One hemmed in by its block may
    // have stayed in its place, but not set off and stopped short.
    ASSERT_FALSE(move.units.empty());
    int arrived = 0;
    for (size_t u = 0; u < move.units.size(); ++u) {
        EXPECT_GT(move.start[u], ArrivedWithin) << "unit " << move.units[u] << " stood there already";
        if (move.nearest[u] < ArrivedWithin) {
            ++arrived;
            continue;
        }
        if (move.hemmedIn[u] && move.nearest[u] > move.start[u] - 1.f)
            continue;
        const ManagedPtr<Entity> unit = game.m_entityManager->FindEntity(move.units[u]);
        EXPECT_TRUE(!unit || unit->IsDying()) << "unit " << move.units[u] << " lives but never came near "
                                              << move.target.X << ", " << move.target.Y << " (nearest "
                                              << move.nearest[u] << " from " << move.start[u] << ")";
    }
    EXPECT_GT(arrived, 0) << "none of the " << move.units.size() << " units sent came there";
    client.mp.SetMatch(nullptr);
    client.mp.MP_QuitMultiplayerGame();
    client.mp.MP_EndCommunication();
    runner.reset();

    // The host's recording, once the program has ended, plays back as the
    // client's match went, tick by tick: it holds the seed every peer
    // loaded and started from.
    const std::string log = program.ReadLog();
    program.Finish();
    const std::string recording = hostRecording();
    ASSERT_FALSE(recording.empty()) << "the host kept no recording\n" << log;
    CMatchRunner playback;
    CMatchRunner::SSetup replay;
    replay.dataRoot = "app/native/data";
    replay.levelName = "skirmish_1";
    replay.clipsFromDataRoot = true;
    replay.replayFile = recording;
    ASSERT_TRUE(playback.Load(replay)) << recording;
    ASSERT_FALSE(tickHashes.empty());
    int compared = 0;
    for (const auto& tick : tickHashes) {
        while (playback.GetGame()->m_tickCount < tick.first && playback.GetTick() < tick.first + 100)
            playback.Tick();
        ASSERT_EQ(tick.first, playback.GetGame()->m_tickCount) << "the recording ended early";
        ASSERT_EQ(tick.second, playback.Hash(IStateSink::VIEW_LOCKSTEP)) << "the recording went apart after tick "
                                                                          << tick.first;
        ++compared;
    }
    // Every tick the client played: about the turns it compared (the host's
    // hash of a turn may come before the client has played all of it).
    EXPECT_GE(compared, (wantedTurns - 2) * RTSMpManager::TURN_TICKS);
}

// Two more programs, each in a data folder of its own under a virtual X
// server of its own, are the clients: the host chooses the map for four in
// its map choice and opens its room; each client goes from its main menu to
// the local search, joins the room, chooses its team and is ready. The host
// room lists both, the host starts, and all three load and play the match
// in lockstep, each finding the others' turn hashes alike. The session uses
// the protocol's own ports and the search a broadcast: a room that another
// program on this machine opens meanwhile answers too. With
// KV_SCREENSHOT_DIR set, the search, the full room and the match's start
// are kept there.
TEST_F(LocalMultiplayerMatchProgramTest, TwoProgramsJoinTheRoomForFourAndAllThreePlayTheMatchInLockstep) {
    startOrSkip();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::string error;
    CProgramUnderXvfb clients[2];
    const char* const folders[2] = {"second", "third"};
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(0, mkdir(folders[c], 0755));
        kvcontent::SContentOptions options;
        options.root = std::string(folders[c]) + "/app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;
        clients[c].SetFolder(folders[c]);
        ASSERT_EQ(CProgramUnderXvfb::STARTED, clients[c].Start(KVGAME_PROGRAM, error)) << error << clients[c].ReadLog();
    }
    const auto logs = [&] {
        return program.ReadLog() + "\n----- the second program\n" + clients[0].ReadLog() +
               "\n----- the third program\n" + clients[1].ReadLog();
    };

    // The host: the map choice's next arrow steps from the first map to the
    // one for four, the catalogue's last multiplayer map.
    tapIntoLocalMenu(program);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program.TapUntil(HostX, HostY, "New state is: 31", 1)) << program.ReadLog();
    for (int step = 0; step < 2; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        program.Tap(NextMapX, NextMapY);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(program.TapUntil(OkX, OkY, "New state is: 41", 1)) << program.ReadLog();

    for (CProgramUnderXvfb& client : clients) {
        tapIntoSearch(client);
        if (HasFatalFailure())
            return;
    }
    // The first row is the host's once it has answered; each joins it.
    for (int c = 0; c < 2; ++c) {
        CProgramUnderXvfb& client = clients[c];
        ASSERT_TRUE(client.WaitForLine("Comms: StartClient_WiFi", 1, 5000)) << client.ReadLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        if (c == 1)
            kvtest::keepScreenshot(client.Screenshot(), "local_search");
        bool joined = false;
        for (int tries = 0; tries < 10 && !joined; ++tries) {
            client.Tap(FirstRowX, FirstRowY);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            client.Tap(SearchJoinX, SearchJoinY);
            joined = client.WaitForLine("New state is: 41", 1, 2500);
        }
        ASSERT_TRUE(joined) << logs();
    }
    // The host took both in slots of their own, and its room's details,
    // which every client's room shows, list both clients beside the host.
    std::set<std::string> joinedSlots;
    const std::string hostLog = program.ReadLog();
    const std::string joinLine = "Comms:OnNewConnection: client(";
    for (size_t at = hostLog.find(joinLine); at != std::string::npos; at = hostLog.find(joinLine, at + 1))
        joinedSlots.insert(hostLog.substr(at + joinLine.size(), hostLog.find(')', at) - at - joinLine.size()));
    EXPECT_EQ(2u, joinedSlots.size()) << logs();
    for (const CProgramUnderXvfb& client : clients)
        EXPECT_TRUE(client.WaitForLine("MP_MESSAGE_LOBBYDETAILS m_nbPlayers 2", 1, 5000)) << logs();
    EXPECT_EQ(std::string::npos, logs().find("Server full")) << logs();
    // The room's button of each opens the team choice; the host takes team
    // 1, the clients team 2; the button then marks each ready.
    std::vector<CProgramUnderXvfb*> peers = {&program, &clients[0], &clients[1]};
    for (int step = 0; step < 3; ++step) {
        for (size_t p = 0; p < peers.size(); ++p) {
            if (step == 1)
                peers[p]->Tap(TeamChoiceX, TeamChoiceY + TeamChoiceStep * (p == 0 ? 0 : 1));
            else
                peers[p]->Tap(StartX, StartY);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
    kvtest::keepScreenshot(program.Screenshot(), "local_host_room");
    ASSERT_TRUE(program.TapUntil(StartX, StartY, "New state is: 6", 1, 2000)) << logs();
    for (CProgramUnderXvfb& client : clients)
        ASSERT_TRUE(client.WaitForLine("New state is: 6", 1, 10000)) << logs();
    ASSERT_TRUE(program.WaitForLine(std::string(kvcontent::FourPlayerMapName) + ".lvc loaded", 1, 60000)) << logs();

    // The host is player 1, the clients 2 and 3 in the order they joined.
    ASSERT_TRUE(program.WaitForLine("multiplayer match starts: player 1", 1, 60000)) << logs();
    for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(clients[c].WaitForLine("multiplayer match starts: player " + std::to_string(c + 2), 1, 60000))
            << logs();
    EXPECT_TRUE(program.WaitForLine("the match's first frame", 1, 10000)) << logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kvtest::keepScreenshot(program.Screenshot(), "local_match_start");
    // Each compares every turn's hash with the others' and logs how many agreed.
    const std::string agreed =
        "Multiplayer: " + std::to_string(RTSMpManager::AGREED_TURNS_LOGGED) + " turn hashes agreed";
    EXPECT_TRUE(program.WaitForLine(agreed, 1, 60000)) << logs();
    for (const CProgramUnderXvfb& client : clients)
        EXPECT_TRUE(client.WaitForLine(agreed, 1, 60000)) << logs();
    for (const CProgramUnderXvfb* peer : {&program, &clients[0], &clients[1]}) {
        EXPECT_EQ(std::string::npos, peer->ReadLog().find("out of sync")) << logs();
        EXPECT_EQ(std::string::npos, peer->ReadLog().find("ConnectionLost")) << logs();
    }
}

} // namespace

#endif
