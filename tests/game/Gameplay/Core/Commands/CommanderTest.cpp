/*
 * Checks the commander's path for a command: taken in, stamped with a time, queued, run on a tick,
 * and saved and loaded with the match. A test takes a command from the fixture, passes it to
 * Input, InputFromPeer or straight to Execute, and moves the clock with RunTo. Kinds given to
 * Probe leave an entry in runs when they reach their effect, so runs shows what ran, when and on
 * which entities. What was sent to the session is read from mp, and what was recorded for the
 * replay from host.replay. The save tests write the commander to a stream and compare bytes, state
 * hashes and later runs.
 */
#include "CommandMatchFixture.h"

#include "Gameplay/Core/Commands/PeerCommandCheck.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Application/Data/RTSStream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

namespace {

// Adds the shared kinds and the clock to the match fixture. Tests that need other kinds to show up
// in runs, such as Spawn or Death, call Probe for them themselves.
class CommanderTest : public CommandMatchTest {
protected:
    void SetUp() override {
        CommandMatchTest::SetUp();
        Probe(CMD_MOVE);
        Probe(CMD_HOLD);
        Probe(CMD_CANCEL_BUILD_START);
        Probe(CMD_RESEARCH);
    }
    // A move of the player, from the local input, at the time.
    Command& Move(int player, quarn::u32 time = 0, quarn::u32 flags = Command::FLAG_LOCAL_INPUT) {
        // The command comes from the fixture's prototype, so a test that keeps two moves apart
        // inputs the first before it asks for the second.
        Command& move = Prototype(CMD_MOVE, flags);
        move.SetPlayerId(player);
        move.SetTime(time);
        return move;
    }
    // Runs the ticks up to and including the one whose time is t.
    void RunTo(int t) {
        // Steps whole ticks, so the clock can pass t when t is no multiple of the step: from 0,
        // RunTo(500) stops at 528. A t at or before the current time runs nothing. The time moves
        // before Update and the tick count after it, so the commander sees the new time with the
        // old count.
        while (game->m_time < t) {
            game->m_time += Commander::TICK_MS;
            commander->Update(Commander::TICK_MS);
            ++game->m_tickCount;
        }
    }
    // The times keep the order of the runs, so comparing them checks the sequence as well as the
    // stamps.
    std::vector<quarn::u32> RunTimes() const {
        std::vector<quarn::u32> times;
        for (const SProbeRun& run : runs)
            times.push_back(run.time);
        return times;
    }
};

TEST_F(CommanderTest, SinglePlayerCommandRunsOnTheNextTick) {
    // Tick 100 of 66 ms each is time 6600, so clock and count agree.
    game->m_time = 6600;
    game->m_tickCount = 100;
    commander->Input(Move(1), true);
    ASSERT_EQ(1u, commander->GetPending().size());
    // The move was made with time 0; local input in single player is stamped with the current time
    // plus one, 6600 + 1. That puts it past the tick in progress and due on the next one, at 6666.
    EXPECT_EQ(6601u, (*commander->GetPending().begin())->GetTime());
    commander->Update(Commander::TICK_MS); // T still 6600
    EXPECT_TRUE(runs.empty());
    RunTo(6666);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(6601u, runs[0].time);
    EXPECT_TRUE(commander->GetPending().empty());
    // The replay holds the command once it has been put in, with the flags it came with.
    ASSERT_EQ(1u, host.replay->saved.size());
    EXPECT_EQ(Command::FLAG_LOCAL_INPUT, host.replay->saved[0].flags);
}

TEST_F(CommanderTest, ReplayedAndMultiplayerCopiesKeepTheirTimes) {
    game->m_time = 660;
    // A replay flag or a multiplayer flag marks a time already settled elsewhere, so even local
    // input keeps it instead of getting 661. The third move is not local input and keeps its time
    // without any flag.
    commander->Input(Move(1, 5000, Command::FLAG_REPLAY), true);
    commander->Input(Move(1, 4000, Command::FLAG_MULTIPLAYER | Command::FLAG_LOCAL_INPUT), true);
    commander->Input(Move(1, 3000, 0), false);
    // They arrive as 5000, 4000, 3000 and are read back ascending: the queue is ordered by time,
    // not by arrival.
    EXPECT_EQ((std::vector<quarn::u32>{3000, 4000, 5000}),
              (std::vector<quarn::u32>{(*commander->GetPending().begin())->GetTime(),
                                       (*std::next(commander->GetPending().begin()))->GetTime(),
                                       (*commander->GetPending().rbegin())->GetTime()}));
}

TEST_F(CommanderTest, HostStampsTheFirstTickOfTheTurnAfterTheDelay) {
    mp.inGame = true;
    mp.server = true;
    mp.turnDelay = 2;
    game->m_tickCount = 10;
    game->m_time = 660;
    commander->Input(Move(0), true);
    ASSERT_EQ(1u, mp.sent.size());
    // 1385 is one below 21 * 66 = 1386, so the stamp falls between tick 20 at 1320 and tick 21.
    // The clients are sent the same time the host queues, which keeps both running it on the same
    // tick.
    EXPECT_EQ(1385u, mp.sent[0].time);
    ASSERT_EQ(1u, commander->GetPending().size());
    EXPECT_EQ(1385u, (*commander->GetPending().begin())->GetTime());
    EXPECT_FALSE(mp.lateFlag);
    ASSERT_FALSE(mp.lines.empty());
    EXPECT_EQ(IRTSMpManager::LOG_INFO, mp.lines[0].first);
    // At tick 20 the clock reads 1320, still short of 1385, so nothing may have run.
    RunTo(1320);
    EXPECT_TRUE(runs.empty());
    RunTo(1386); // tick 21, the first of turn 5
    EXPECT_EQ(std::vector<quarn::u32>{1385}, RunTimes());
}

TEST_F(CommanderTest, ClientSendsItsOwnCommandAndQueuesOnlyWhatComesBack) {
    mp.inGame = true;
    mp.localPlayer = 1;
    game->m_time = 660;
    commander->Input(Move(1), true);
    ASSERT_EQ(1u, mp.sent.size());
    EXPECT_EQ(1, mp.sent[0].player);
    // Queuing the command here would run it at a time the host did not choose, and a second time
    // when the host's copy arrives. It is not recorded for the replay yet either, for the same
    // reason.
    EXPECT_TRUE(commander->GetPending().empty());
    EXPECT_TRUE(host.replay->saved.empty());
    // The host's stamped copy comes back through the network.
    commander->Input(Move(1, 1385, Command::FLAG_LOCAL_INPUT | Command::FLAG_MULTIPLAYER), false);
    EXPECT_EQ(1u, commander->GetPending().size());
    EXPECT_EQ(1u, host.replay->saved.size());
}

TEST_F(CommanderTest, StalledSessionDropsLocalInput) {
    mp.inGame = true;
    mp.stalled = true;
    commander->Input(Move(0), true);
    EXPECT_TRUE(commander->GetPending().empty());
    EXPECT_TRUE(mp.sent.empty());
    // The stall stops only what this device issues. A command received from the session is still
    // queued, since the other devices will run it too.
    commander->Input(Move(2, 1000), false);
    EXPECT_EQ(1u, commander->GetPending().size());
}

TEST_F(CommanderTest, LateReceivedCommandsAreRecordedOnceAndStillRun) {
    mp.inGame = true;
    game->m_tickCount = 0;
    commander->Input(Move(2, 0), false); // frame 0: nothing is late
    EXPECT_FALSE(mp.lateFlag);
    // From here the clock stands at 6600, so times 1000 and 2000 have passed. The move of time 0
    // is still queued, because no tick has been run since.
    game->m_tickCount = 100;
    game->m_time = 6600;
    commander->Input(Move(2, 1000), false);
    commander->Input(Move(3, 2000), false);
    EXPECT_TRUE(mp.lateFlag);
    // The first late command is the one kept, with its time, its name and the clock at receipt;
    // the second, at 2000, adds an error line but does not overwrite it. That is why two error
    // lines go with a single recorded time.
    EXPECT_EQ(1000u, mp.lateTime);
    EXPECT_EQ(6600, mp.lateCurrentTime);
    EXPECT_EQ("Move", mp.lateName);
    EXPECT_EQ(2, std::count_if(mp.lines.begin(), mp.lines.end(),
                               [](const std::pair<int, std::string>& l) { return l.first == IRTSMpManager::LOG_ERROR; }));
    // One tick makes all three due together, and they run by their own times rather than being
    // dropped.
    RunTo(6666);
    EXPECT_EQ((std::vector<quarn::u32>{0, 1000, 2000}), RunTimes());
}

TEST_F(CommanderTest, DueCommandsRunByTimeThenPlayerThenCopyOrder) {
    commander->Input(Move(2, 500, 0), false);
    commander->Input(Move(1, 500, 0), false);
    Command& first = Move(3, 500, 0);
    // The unit in the list is what tells this copy from the second one, which has the same player
    // and time.
    first.Entities().AddEntity(Spawn(3)->m_id);
    commander->Input(first, false);
    Command& second = Move(3, 500, 0);
    commander->Input(second, false);
    commander->Input(Move(3, 400, 0), false);
    // The move of time 400 is due at 462 and those of time 500 at 528, so the last tick takes four
    // commands, sorted by player 1, 2, 3, 3.
    RunTo(528);
    ASSERT_EQ(5u, runs.size());
    EXPECT_EQ((std::vector<int>{3, 1, 2, 3, 3}),
              (std::vector<int>{runs[0].player, runs[1].player, runs[2].player, runs[3].player, runs[4].player}));
    EXPECT_EQ(400u, runs[0].time);
    EXPECT_EQ(1u, runs[3].entities.size()) << "the earlier copy of player 3 runs first";
    EXPECT_TRUE(runs[4].entities.empty()) << "an empty list still reaches the effect";
}

// The run order against an ordered set of the same copies, for arrivals in
// order, in reverse, by player within a tick, and at random (fixed seeds):
// every arrival position the queue's search can take.
TEST_F(CommanderTest, PendingOrderIsTheOrderedSetsForEveryArrivalPattern) {
    struct SArrival {
        int player;
        quarn::u32 time;
    };
    // Enough copies that an insertion point can fall at the front, at the back and at many places
    // between.
    const int kCount = 300;
    std::vector<std::pair<const char*, std::vector<SArrival>>> patterns(4);
    patterns[0].first = "in order";
    patterns[1].first = "reversed";
    patterns[2].first = "players cycling within a tick";
    patterns[3].first = "random";
    quarn::u32 seed = 2024;
    for (int i = 0; i < kCount; ++i) {
        patterns[0].second.push_back({1, quarn::u32(10 * i)});
        // Times fall from 3000 to 10, so each new copy belongs in front of the whole queue.
        patterns[1].second.push_back({2, quarn::u32(10 * (kCount - i))});
        // Fifty copies share each of the six times 1, 67, 133, 199, 265 and 331, and their players
        // go round 1, 2, 3. Each copy has to be placed among equal times by player, and behind the
        // earlier copies of the same player.
        patterns[2].second.push_back({1 + i % 3, quarn::u32(66 * (i / 50) + 1)});
        // The unsigned arithmetic wraps, so the fixed start value gives the same arrivals on every
        // run of the test.
        seed = seed * 1103515245u + 12345u;
        // Three players and the times 0 to 39 make 120 different pairs for 300 copies, so ties
        // that only the copy order can settle are certain to occur.
        patterns[3].second.push_back({1 + int((seed >> 8) % 3), (seed >> 16) % 40});
    }
    for (const auto& pattern : patterns) {
        for (const SArrival& arrival : pattern.second)
            commander->Input(Move(arrival.player, arrival.time, 0), false);
        // The set sorts the very pointers the queue holds, using the commander's own comparison.
        const std::set<Command*, Commander::Before> expected(commander->GetPending().begin(),
                                                             commander->GetPending().end());
        // A set drops elements it finds equivalent, so the full count shows that the comparison
        // tells every two copies apart, even with the same player and time.
        ASSERT_EQ(size_t(kCount), expected.size()) << pattern.first;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), commander->GetPending().begin())) << pattern.first;
        std::vector<std::pair<int, quarn::u32>> order;
        // Players and times are copied out before the ticks, because running the commands empties
        // the queue these pointers belong to.
        for (const Command* command : expected)
            order.emplace_back(command->GetPlayerId(), command->GetTime());
        runs.clear();
        // 200 ticks are 13200 ms, well past the largest time of 3000. From the second pattern on
        // the clock starts beyond every time, so all 300 copies are due on the first tick and the
        // queue's order alone decides the sequence.
        RunTo(game->m_time + Commander::TICK_MS * 200);
        ASSERT_TRUE(commander->GetPending().empty()) << pattern.first;
        std::vector<std::pair<int, quarn::u32>> ran;
        for (const SProbeRun& run : runs)
            ran.emplace_back(run.player, run.time);
        EXPECT_EQ(order, ran) << pattern.first;
    }
}

TEST_F(CommanderTest, ExecutionDropsGoneAndBusyEntitiesWithTheirExceptions) {
    const quarn::u32 worker = (1u << EEK_UNIT) | (1u << EEK_WORKER);
    ManagedPtr<Entity> idle = Spawn(1);
    ManagedPtr<Entity> busy = Spawn(1);
    ManagedPtr<Entity> building = Spawn(1, worker);
    ManagedPtr<Entity> lockedWorker = Spawn(1, worker);
    // Puts a running action that refuses interruption at the front of the unit's queue, which is
    // what makes the unit busy for a command.
    auto lock = [](const ManagedPtr<Entity>& e) {
        ScriptedAction* order = new ScriptedAction(2, Action::E_RESULT_RUNNING);
        order->interruptible = false;
        e->m_actions.push_front(order);
    };
    lock(busy);
    lock(lockedWorker);
    // The build action goes in first and the lock is then pushed in front of it, so this worker is
    // busy but still has a build in its queue. lockedWorker has the lock alone, and that
    // difference decides the Hold case below.
    building->m_actions.push_back(new ScriptedAction(ACTION_BUILD, Action::E_RESULT_RUNNING));
    lock(building);
    // 999 stands for an entity that is gone. It sits in the middle of the list, so a removal must
    // leave the ids on both sides in their order.
    const std::vector<int> all = {idle->m_id, busy->m_id, 999, building->m_id, lockedWorker->m_id};
    const struct {
        int kind;
        std::vector<int> kept;
    } cases[] = {
        {CMD_MOVE, {idle->m_id}},
        {CMD_HOLD, {idle->m_id, building->m_id}},
        {CMD_CANCEL_BUILD_START, {idle->m_id, busy->m_id, building->m_id, lockedWorker->m_id}},
    };
    // Move keeps only the idle unit. Hold also keeps the busy worker that has a build queued, but
    // not the one without. Cancelling a build start keeps all the busy ones, and only the gone id
    // leaves the list.
    for (const auto& c : cases) {
        runs.clear();
        // Prototype takes a template index, and for Hold that is T_HOLD rather than the number of
        // the kind.
        Command& command = Prototype(c.kind == CMD_HOLD ? (int)T_HOLD : c.kind);
        command.SetPlayerId(1);
        for (int id : all)
            command.Entities().AddEntity(id);
        // Execute is called directly, so neither the queue nor the stamping takes part, and the
        // effect sees the time passed here.
        commander->Execute(command, 1234);
        ASSERT_EQ(1u, runs.size()) << c.kind;
        EXPECT_EQ(c.kept, runs[0].entities) << c.kind;
        EXPECT_EQ(1234u, runs[0].time);
    }
}


// A peer lists its own unit and the id the match hands out next; the check
// at receipt passes it (no entity has the id yet), then another player's
// unit takes the id. A queued command runs on its player's own units only,
// whatever flag bits it carries: received ones lose the bits of this
// device's own logic at receipt, and none widens what a command touches.
TEST_F(CommanderTest, QueuedCommandsRunOnlyOnTheirPlayersEntities) {
    const int mine = Spawn(2)->m_id;
    const quarn::u32 sent = Command::FLAG_MULTIPLAYER | Command::FLAG_LOCAL_INPUT;
    const struct {
        const char* what;
        quarn::u32 flags;
        bool local;
    } cases[] = {
        {"a peer's move", sent, false},
        {"a peer's move marked as game logic", sent | Command::FLAG_GAME_LOGIC, false},
        {"a peer's move marked as a script's", sent | Command::FLAG_SCRIPT, false},
        {"a peer's move marked as a death's", sent | Command::FLAG_DEATH, false},
        {"a peer's move marked unchecked", sent | Command::FLAG_UNCHECKED, false},
        {"a peer's move with every bit", 0xFFFFFFFFu, false},
        {"a replayed move", Command::FLAG_REPLAY | Command::FLAG_LOCAL_INPUT, true},
        {"a replayed move marked as game logic", Command::FLAG_REPLAY | Command::FLAG_GAME_LOGIC, true},
        {"a local order marked as a script's", Command::FLAG_SCRIPT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runs.clear();
        // Predicts the id the next spawn will get. Nothing else may spawn between this line and
        // the Spawn below, or the assertion on the id fails.
        const int next = Entity::s_uniqueId + 1;
        Command& move = Move(2, (quarn::u32)game->m_time + 1, c.flags);
        move.Entities().AddEntity(mine).AddEntity(next);
        // The input has to come before the spawn: at this point the listed id belongs to no
        // entity, so only the check on the tick can find that it went to player 3.
        commander->Input(move, c.local);
        ASSERT_EQ(next, Spawn(3)->m_id);
        RunTo(game->m_time + Commander::TICK_MS);
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ(std::vector<int>{mine}, runs[0].entities);
        // Local and replayed commands may carry those bits, so the clearing is checked only for
        // what came from another device.
        if (!c.local) {
            EXPECT_EQ(0u, runs[0].flags & PeerCommandCheck::LOCAL_ONLY_FLAGS) << "cleared at receipt";
        }
    }
}

// Every command from another device passes the receipt check inside the
// commander's input: a kind no player issues is refused however it comes
// (a wire record included), a host takes a client's command only for that
// client's player, and the check refuses nothing a state could make valid.
TEST_F(CommanderTest, CommandsFromOtherDevicesPassTheReceiptCheckInTheInput) {
    Probe(CMD_SPAWN);
    Probe(CMD_DEATH);
    // The unit belongs to player 3 while most cases command for player 2. Ownership is no ground
    // for refusal at receipt, so those moves are still queued and run, and the verdict rests on
    // kind and sender alone.
    const int theirs = Spawn(3)->m_id;
    const quarn::u32 sent = Command::FLAG_MULTIPLAYER | Command::FLAG_LOCAL_INPUT;
    enum E_ROAD { RELAYED, FROM_CLIENT_2, HOST_WITHOUT_SENDER, WIRE_RECORD };
    const struct {
        const char* what;
        E_ROAD road;
        int kind;
        int player;
        bool queued;
    } cases[] = {
        {"a relayed move of any player", RELAYED, CMD_MOVE, 3, true},
        {"a relayed spawn", RELAYED, CMD_SPAWN, 2, false},
        {"a relayed death", RELAYED, CMD_DEATH, 2, false},
        {"a spawn read from the wire", WIRE_RECORD, CMD_SPAWN, 2, false},
        {"a move read from the wire", WIRE_RECORD, CMD_MOVE, 2, true},
        {"a client's own move at the host", FROM_CLIENT_2, CMD_MOVE, 2, true},
        {"a client's move for another player", FROM_CLIENT_2, CMD_MOVE, 3, false},
        {"a client's spawn at the host", FROM_CLIENT_2, CMD_SPAWN, 2, false},
        {"a command at the host without its sender", HOST_WITHOUT_SENDER, CMD_MOVE, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runs.clear();
        // Only the two roads that end at a host need a session; the relayed and wire cases are put
        // in outside one.
        mp.inGame = c.road == FROM_CLIENT_2 || c.road == HOST_WITHOUT_SENDER;
        mp.server = mp.inGame;
        Command& command = Prototype(c.kind, sent);
        command.SetPlayerId(c.player);
        command.SetTime((quarn::u32)game->m_time + 1);
        command.Entities().AddEntity(theirs);
        CGameLogCapture log;
        if (c.road == FROM_CLIENT_2) {
            // This entry names the sending client, here 2, which lets the host compare it with the
            // command's player. Plain Input at a host gives no sender, and the last case shows it
            // is refused even for an ordinary move.
            commander->InputFromPeer(command, 2);
        } else if (c.road == WIRE_RECORD) {
            const Bytes record = Write(command);
            Command::E_RECORD result;
            unsigned int size = 0;
            Command* read = commander->Deserialize(record.data(), (unsigned int)record.size(), result, size);
            // Reading the record succeeds for a spawn too: the reader does not judge the kind, so
            // the refusal has to come from the Input that follows.
            ASSERT_NE(nullptr, read);
            commander->Input(*read, false);
        } else {
            commander->Input(command, false);
        }
        EXPECT_EQ(c.queued ? 1u : 0u, commander->GetPending().size());
        EXPECT_EQ(!c.queued, log.contains("refused", quarn::ELL_ERROR));
        // The session ends before the tick, so a queued command runs as in single player and the
        // next case starts from the same state.
        mp.inGame = mp.server = false;
        RunTo(game->m_time + Commander::TICK_MS);
        EXPECT_EQ(c.queued ? 1u : 0u, runs.size());
    }
}

// A host's own input goes out to clients that check it as they check any:
// the host runs only what they will run, and without the bits they clear.
TEST_F(CommanderTest, AHostQueuesItsOwnInputAsItsClientsWillReceiveIt) {
    Probe(CMD_SPAWN);
    mp.inGame = true;
    mp.server = true;
    Command& spawn = Prototype(CMD_SPAWN, Command::FLAG_LOCAL_INPUT);
    spawn.SetPlayerId(1);
    commander->Input(spawn, true);
    // The refused spawn is neither queued nor sent. Running it on the host alone would make its
    // match differ from those of the clients.
    EXPECT_TRUE(commander->GetPending().empty());
    EXPECT_TRUE(mp.sent.empty());
    commander->Input(Move(1, 0, Command::FLAG_LOCAL_INPUT | Command::FLAG_SCRIPT), true);
    ASSERT_EQ(1u, commander->GetPending().size());
    // The script bit is gone from the host's own copy as well, so the flags match what a client
    // keeps after its check.
    EXPECT_EQ(Command::FLAG_LOCAL_INPUT, (*commander->GetPending().begin())->GetFlags());
    ASSERT_EQ(1u, mp.sent.size());
}

// Repeated ids stay where they stand: only gone and busy entities leave.
TEST_F(CommanderTest, ExecutionKeepsRepeatedIds) {
    const int a = Spawn(1)->m_id;
    const int b = Spawn(1)->m_id;
    const int c = Spawn(1)->m_id;
    ManagedPtr<Entity> busy = Spawn(1);
    ScriptedAction* order = new ScriptedAction(2, Action::E_RESULT_RUNNING);
    order->interruptible = false;
    busy->m_actions.push_front(order);
    Command& command = Prototype(CMD_MOVE);
    command.SetPlayerId(1);
    // The list as it came over the wire: AddEntity would fold the repeats.
    command.Entities().SetIds({a, b, b, busy->m_id, c, 999, a});
    // Seven ids go in and five come out: the busy unit and 999 are taken out, while both copies of
    // b and the second a keep their places.
    commander->Execute(command, 100);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ((std::vector<int>{a, b, b, c, a}), runs[0].entities);
}

TEST_F(CommanderTest, DisabledCommandsDoNotRun) {
    Command& research = Prototype(CMD_RESEARCH);
    research.SetPlayerId(1);
    // The player's command bits have not been set yet, so Research counts as disabled and stops
    // before its effect.
    commander->Execute(research, 100);
    EXPECT_TRUE(runs.empty());
    // Sets the first command bit for player 1 only. The next call still fails because a reset
    // command belongs to player 0, and the last one passes with the player set again.
    game->GetPlayerById(1, false)->commandBits.assign(1, true);
    commander->Execute(Prototype(CMD_RESEARCH).Reset(), 100);
    EXPECT_TRUE(runs.empty()) << "player 0 after the reset";
    Command& enabled = Prototype(CMD_RESEARCH);
    enabled.SetPlayerId(1);
    commander->Execute(enabled, 100);
    EXPECT_EQ(1u, runs.size());
}

// A parameter naming a unit template must name one of the database: out of
// the table the command is refused, with a log line, before its effect.
TEST_F(CommanderTest, TemplateParametersOutsideTheTableAreRefused) {
    // Enables Research first, so that a command that does not run can only have been stopped by
    // its template index.
    game->GetPlayerById(1, false)->commandBits.assign(1, true);
    const struct {
        int kind;
        int32_t templateIndex;
        bool runs;
    } cases[] = {
        {CMD_RESEARCH, 0, true},
        {CMD_RESEARCH, UNIT_TEMPLATES - 1, true},
        {CMD_RESEARCH, UNIT_TEMPLATES, false},
        {CMD_RESEARCH, 123456789, false},
        {CMD_RESEARCH, -1, false},
        {CMD_SPAWN, UNIT_TEMPLATES - 1, true},
        {CMD_SPAWN, INT32_MIN, false},
    };
    Probe(CMD_SPAWN);
    // The cases sit on the edges of the table: 0 and UNIT_TEMPLATES - 1 are the first and last
    // valid indices, UNIT_TEMPLATES is the first one past it, and -1 and INT32_MIN must not slip
    // through as signed values below the limit.
    for (const auto& c : cases) {
        runs.clear();
        Command& command = Prototype(c.kind);
        command.SetPlayerId(1);
        ASSERT_NE(nullptr, command.IntValue(0));
        *command.IntValue(0) = c.templateIndex;
        CGameLogCapture log;
        commander->Execute(command, 100);
        EXPECT_EQ(c.runs ? 1u : 0u, runs.size()) << c.kind << " " << c.templateIndex;
        // The log line must appear exactly when the command is refused, and must name both the
        // index and the table size.
        EXPECT_EQ(!c.runs, log.contains(("names unit template " + std::to_string(c.templateIndex) + " of " +
                                         std::to_string(int(UNIT_TEMPLATES))).c_str(),
                                        quarn::ELL_ERROR))
            << c.kind << " " << c.templateIndex;
    }
}

TEST_F(CommanderTest, NumberedGroupsAreTheCommandersOwnAndSlotZeroIsThePlayers) {
    EntityList mine(5);
    commander->SetSelectionList(0, &mine);
    // Slot 0 hands back the very list it was given, so the caller has to keep that list alive
    // while it is set.
    EXPECT_EQ(&mine, commander->GetSelectionList(0));
    EntityList numbered(777);
    commander->SetSelectionList(3, &numbered);
    // Changing the list after setting it does not reach slot 3, which shows that a numbered group
    // is a copy.
    numbered.AddEntity(778);
    EXPECT_EQ(std::vector<int>{777}, commander->GetSelectionList(3)->GetIds());
    // Numbered groups end at 99; a slot past them gives null, not an empty list.
    EXPECT_EQ(nullptr, commander->GetSelectionList(100));
    EntityList parsed;
    game->parse_entity_list("SELECTION 3", parsed);
    EXPECT_EQ(std::vector<int>{777}, parsed.GetIds());
}

// Adds a save and a load of the commander alone, through a named stream file.
class CommanderSaveTest : public CommanderTest {
protected:
    kvtest::TempDataDir m_dir;

    bool SaveTo(const char* name) {
        RTSStream out(RTSStream::MODE_WRITE, name);
        out << *commander;
        return out.Close();
    }
    bool LoadFrom(const char* name) {
        RTSStream in(RTSStream::MODE_READ, name);
        // Calls Load directly to get its result; the stream operator has a test of its own further
        // down.
        return commander->Load(in);
    }
};

TEST_F(CommanderSaveTest, EmptyCommanderIsACountAndNinetyNineEmptyLists) {
    ASSERT_TRUE(SaveTo("empty.svd"));
    // Four bytes of count and two bytes for each of the 99 groups make 202 bytes, all zero when
    // nothing is queued and no group is set.
    Bytes expected(4 + 2 * 99, 0);
    EXPECT_EQ(expected, kvtest::readFile("data/empty.svd"));
    // Loading replaces the queue instead of adding to it, so this move must be gone afterwards.
    commander->Input(Move(1, 50, 0), false);
    ASSERT_TRUE(LoadFrom("empty.svd"));
    EXPECT_TRUE(commander->GetPending().empty());
}

TEST_F(CommanderSaveTest, PendingOrderLongRecordsFlagsAndGroupsSurviveALoad) {
    commander->Input(Move(2, 900, 0), false);
    const int first = Spawn(1)->m_id;
    const int second = Spawn(1)->m_id;
    Command& a = Move(1, 700, Command::FLAG_LOCAL_INPUT);
    a.Entities().AddEntity(first);
    commander->Input(a, false);
    // Same player and time as the move before, so only the order of arrival separates the two, and
    // the save has to preserve it. Their different units show which is which after the load.
    Command& b = Move(1, 700, Command::FLAG_LOCAL_INPUT);
    b.Entities().AddEntity(second);
    commander->Input(b, false);
    // A 200-byte record: its size takes two bytes. A script query no peer
    // may send, so it is queued as a replay's record (which keeps its time).
    Command& query = Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE, Command::FLAG_REPLAY);
    query.SetPlayerId(3);
    query.SetTime(800);
    for (int i = 0; i < 43; ++i)
        query.Entities().AddEntity(2000 + i);
    ASSERT_EQ(200u, query.compute_serialize_size());
    commander->Input(query, true);
    EntityList group(31);
    group.AddEntity(32);
    // The first and the last numbered slot are filled, so a save that left out either end would
    // change the result.
    commander->SetSelectionList(1, &group);
    commander->SetSelectionList(99, &group);
    const uint64_t before = HashMatch(*game);
    ASSERT_TRUE(SaveTo("game.svd"));

    // Clears a saved group, and the next line adds a move, so the state differs from the save
    // before the load. The equal hash then shows the load put it back, not that nothing had
    // changed.
    commander->SetSelectionList(1, nullptr);
    commander->Input(Move(0, 10, 0), false); // discarded by the load
    ASSERT_TRUE(LoadFrom("game.svd"));
    EXPECT_EQ(before, HashMatch(*game));
    ASSERT_EQ(4u, commander->GetPending().size());
    EXPECT_EQ((std::vector<int>{31, 32}), commander->GetSelectionList(99)->GetIds());
    const size_t recorded = host.replay->saved.size();
    // 924 is tick 14, the first at or past the last time, 900. The probed moves run as the two of
    // time 700 and then the one of 900; the query at 800 leaves no entry.
    RunTo(924);
    ASSERT_EQ(3u, runs.size()) << "the query's kind has no effect yet";
    EXPECT_EQ(std::vector<int>{first}, runs[0].entities);
    EXPECT_EQ(std::vector<int>{second}, runs[1].entities);
    EXPECT_EQ(2, runs[2].player);
    EXPECT_EQ(recorded, host.replay->saved.size()) << "loaded commands are not recorded again";
}

TEST_F(CommanderSaveTest, RefusedRecordsAreSkippedAndBrokenSavesChangeNothing) {
    Bytes unknown = Write(Move(1, 300, 0));
    // The first byte of a record is its template index. TEMPLATE_COUNT is the first value past the
    // table.
    unknown[0] = TEMPLATE_COUNT;
    Bytes damaged = Write(Move(1, 300, 0));
    damaged[13] = 5; // parameter count
    const Bytes good = Write(Move(2, 300, 0));
    {
        RTSStream out(RTSStream::MODE_WRITE, "skip.svd");
        // The count covers the refused records too, and the good one comes last: it can only be
        // reached if the loader steps over the first two by their sizes.
        out << quarn::u32(3);
        for (const Bytes* record : std::vector<const Bytes*>{&unknown, &damaged, &good}) {
            std::memcpy(out.Lock((unsigned int)record->size()), record->data(), record->size());
            out.Unlock();
        }
        for (int i = 0; i < 99; ++i)
            EntityList().Write(out);
        ASSERT_TRUE(out.Close());
        RTSStream cut(RTSStream::MODE_WRITE, "cut.svd");
        // Announces two records but holds one and no groups, so the data ends in the middle of the
        // section.
        cut << quarn::u32(2);
        std::memcpy(cut.Lock((unsigned int)good.size()), good.data(), good.size());
        cut.Unlock();
        ASSERT_TRUE(cut.Close());
    }
    CGameLogCapture log;
    ASSERT_TRUE(LoadFrom("skip.svd"));
    ASSERT_EQ(1u, commander->GetPending().size());
    EXPECT_EQ(2, (*commander->GetPending().begin())->GetPlayerId());
    EXPECT_TRUE(log.contains("Command record refused (unknown template index)", quarn::ELL_ERROR));
    EXPECT_TRUE(log.contains("Command record refused (bad parameter block)", quarn::ELL_ERROR));

    const uint64_t before = HashMatch(*game);
    // The first record in this file is good, yet the hash must not move: a load takes effect as a
    // whole or not at all.
    EXPECT_FALSE(LoadFrom("cut.svd"));
    EXPECT_EQ(before, HashMatch(*game));
}

// A record whose size is smaller than its own header is refused with the
// whole section; the stream itself is still readable, so the operator must
// put it in error or the next section would start inside this one.
TEST_F(CommanderSaveTest, RefusedSectionLeavesTheStreamInError) {
    Bytes record = Write(Move(1, 300, 0));
    record[5] = 2; // the size byte
    {
        RTSStream out(RTSStream::MODE_WRITE, "bad.svd");
        out << quarn::u32(1);
        std::memcpy(out.Lock((unsigned int)record.size()), record.data(), record.size());
        out.Unlock();
        for (int i = 0; i < 99; ++i)
            EntityList().Write(out);
        // Something follows the section, as in a full save, so the stream does not simply end
        // where the lists do.
        out << quarn::u32(0xC0FFEE);
        ASSERT_TRUE(out.Close());
    }
    CGameLogCapture log;
    // Reads through the operator instead of LoadFrom, because the error state of the stream is
    // what is tested here.
    RTSStream in(RTSStream::MODE_READ, "bad.svd");
    in >> *commander;
    EXPECT_TRUE(in.HasError());
    EXPECT_TRUE(log.contains("Saved commands refused: record 0 of 1 has size 2", quarn::ELL_ERROR));
}

} // namespace
