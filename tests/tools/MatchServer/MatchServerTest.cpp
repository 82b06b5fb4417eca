// The match server against online clients of the session manager over real
// loopback datagrams, all on one settable clock: joining, the patch files,
// start loading, clock synchronisation and the start, the turns with the
// clients' commands stamped and relayed, and the ends (everyone gone, not
// everyone came, a stranger).
#include "matchhost/CLoopbackSockets.h"
#include "matchhost/CMatchServer.h"

#include "Multiplayer/MpManager.h"
#include "support/GameDbSample.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace matchservertest {

using Bytes = std::vector<quarn::u8>;

// SMatch::frame moves the clock by this much, so every frame bound below converts to clock time:
// 100 frames are 1600 ms and 400 frames are 6400 ms.
constexpr quarn::u32 FRAME_MS = 16;

// The server and all clients take a reference to the same instance, so time stands still until
// SMatch::frame adds to it. Time limits and turn lengths therefore pass without any real waiting.
class CSettableClock : public IClock {
public:
    quarn::u32 nowMs() const override { return time; }
    quarn::u32 time = 500000;
};

// One online client, stepped by hand as the waiting and match states do.
struct SClient {
    // The order is part of the contract: SMatch::until and the last test compare steps with >= and
    // <, so a new step has to go in at its place in the progress.
    enum E_STEP { DISCOVERING, JOINING, PATCHING, WAITING, LOADING, PLAYING };

    SClient(const IClock& clock, const char* name) : manager(clock), name(name) {}

    // Takes the port the server is listening on, so the server must have been started first. The
    // ASSERT leaves only this function when the client cannot start; the log and name calls after
    // it need the Comms that a successful start provides.
    void open(quarn::u16 port) {
        manager.SetMatchServer("127.0.0.1", port);
        ASSERT_TRUE(manager.MP_StartClient(false));
        comms().SetLogPriority(Comms::LOG_ERROR);
        comms().SetLocalDeviceName(name.c_str());
    }
    Comms& comms() { return *manager.GetComms(); }

    // Handles one step per call, so a client moves on by at most one step a frame. Network updates
    // come first, so that the step sees what has just arrived.
    void frame(quarn::u32 now) {
        // A match goes on stepping its clients after MP_EndCommunication, and a manager without
        // Comms has nothing to update.
        if (!manager.GetComms())
            return;
        comms().update();
        switch (step) {
        case DISCOVERING:
            // The count is checked first so that index 0 exists. A failed connect leaves the step
            // alone and is tried again next frame.
            if (comms().GetDevicesNo() > 0 && comms().ConnectToServer_LocalWiFi(0)) {
                step = JOINING;
                joinedAt = now;
            }
            break;
        case JOINING:
            // The wait must exceed 320 ms, so with 16 ms frames the request goes out on the 21st
            // frame after joining, at 336 ms.
            if (now - joinedAt > 20 * FRAME_MS) {
                manager.MP_InitReceivePatch();
                manager.MP_SendPatchRequest(1, 0);
                step = PATCHING;
            }
            break;
        case PATCHING:
            // Here the manager reads the incoming messages itself. From WAITING on, the client
            // takes them straight from Comms, so the two readers never compete within a step.
            manager.MP_HandleIncomingMessages();
            if (manager.MP_IsPatchingFinished())
                step = WAITING;
            break;
        case WAITING:
            readStartLoading();
            break;
        case LOADING:
            // Polled each frame until it reports the start. startedAt is this client's own zero
            // point, from which readTurns counts the turns it reports.
            if (manager.MP_SyncPlayers()) {
                step = PLAYING;
                startedAt = now;
            }
            break;
        case PLAYING:
            readTurns(now);
            break;
        }
    }

    void readStartLoading() {
        quarn::s32 length = 0;
        int device = 0;
        // Messages of other types and unreadable ones are taken off and dropped. The first good
        // one ends the loop at once, so that whatever follows it stays queued for the loading
        // step.
        while (const quarn::u8* message = comms().RecvData(length, device)) {
            if (message[0] != mp::MP_MESSAGE_STARTLOADING || !mpmsg::read(message, length, loading))
                continue;
            // Player ids count from 1: the tests find a player's own entry at records[playerId -
            // 1].
            manager.SetLocalPlayerId(loading.playerId);
            comms().EnterGame();
            step = LOADING;
            return;
        }
    }

    // What the match's turn messages bring; every fourth frame the client's
    // own empty turn with its current turn, as a running client reports it.
    void readTurns(quarn::u32 now) {
        quarn::s32 length = 0;
        int device = 0;
        while (const quarn::u8* message = comms().RecvData(length, device)) {
            mpmsg::SCommands commands;
            if (message[0] == mp::MP_MESSAGE_COMMANDS && mpmsg::read(message, length, commands)) {
                // A repeated or late label is ignored along with its entries, so no command is
                // recorded twice. After 4 and 5, a second 5 is skipped; if 7 came before 6, the 6
                // would be skipped too and show up as a gap in labels.
                if (labels.empty() || commands.label > labels.back()) {
                    labels.push_back(commands.label);
                    for (const Bytes& entry : commands.entries)
                        received.push_back({commands.label, entry});
                }
            } else if (message[0] == mp::MP_MESSAGE_EMPTYTURN) {
                // Counted per message, with no check for repeats, so tests can only ask for a
                // lower bound.
                ++emptyTurns;
            } else if (message[0] == mp::MP_MESSAGE_TURNHASH) {
                mpmsg::STurnHash hash;
                if (mpmsg::read(message, length, hash))
                    agreedHashes.push_back(hash);
            } else if (message[0] == mp::MP_MESSAGE_OUTOFSYNC) {
                mpmsg::SOutOfSync found;
                if (mpmsg::read(message, length, found))
                    outOfSync.push_back(found);
            }
        }
        // Only frames spent in PLAYING count, so a report goes out every 64 ms of play.
        if (++frames % 4 == 0) {
            mpmsg::SEmptyTurn empty;
            empty.size = 4;
            // The division rounds down, so the label stays 0 until a whole TURN_MS has passed
            // since this client's start.
            empty.label = static_cast<quarn::s32>((now - startedAt) / CMatchServer::TURN_MS);
            Bytes datagram = mpmsg::datagram(empty);
            comms().PutMessageInQueue(datagram.data(), static_cast<quarn::s32>(datagram.size()), 0, false, false);
        }
    }

    void sendCommands(const std::vector<Bytes>& entries) {
        mpmsg::SCommands commands;
        // The client does not choose the turn. The label and the time inside each record that come
        // back are the server's.
        commands.label = 0;
        commands.entries = entries;
        Bytes datagram = mpmsg::datagram(commands);
        ASSERT_FALSE(datagram.empty());
        ASSERT_EQ(Comms::SEND_OK,
                  comms().PutMessageInQueue(datagram.data(), static_cast<quarn::s32>(datagram.size()), 0, true, false));
    }

    void sendHash(quarn::s32 turn, quarn::u64 value) {
        mpmsg::STurnHash hash;
        hash.turn = turn;
        hash.hash = value;
        Bytes datagram = mpmsg::datagram(hash);
        ASSERT_EQ(Comms::SEND_OK,
                  comms().PutMessageInQueue(datagram.data(), static_cast<quarn::s32>(datagram.size()), 0, true, false));
    }

    // Keeps the label of the message that carried the record, so that the time stamped in the
    // record can be checked against its turn.
    struct SReceived {
        quarn::s32 label;
        Bytes record;
    };

    MpManager manager;
    std::string name;
    E_STEP step = DISCOVERING;
    quarn::u32 joinedAt = 0;
    quarn::u32 startedAt = 0;
    int frames = 0;
    mpmsg::SStartLoading loading;
    // Also holds labels of command messages without entries: the first test expects at least five
    // labels but a single received record.
    std::vector<quarn::s32> labels;
    std::vector<SReceived> received;
    int emptyTurns = 0;
    std::vector<mpmsg::STurnHash> agreedHashes;
    std::vector<mpmsg::SOutOfSync> outOfSync;
};

// A command record of the short form: template 1, time 0, size 11, the
// multiplayer flag, the player, no entities or parameters.
Bytes commandOf(quarn::u8 player) {
    // Byte 0 is the template, bytes 1 to 4 the time, 5 to 8 the size with the low byte first, 9
    // the flag and 10 the player. That makes 11 bytes, matching the size field.
    return Bytes{1, 0, 0, 0, 0, 11, 0, 0, 0, 0x80, player};
}

quarn::u32 timeOf(const Bytes& record) {
    // Low byte first: 0x2C, 0x01, 0, 0 gives 300. The last byte is widened to unsigned before its
    // shift, since a value of 0x80 or more would not fit a signed int.
    return record[1] | record[2] << 8 | record[3] << 16 | static_cast<quarn::u32>(record[4]) << 24;
}

// Member order matters: the server is constructed from the clock and the sockets, so both stand
// before it. The clients come last and are therefore destroyed first, while the clock they refer
// to still exists.
struct SMatch {
    explicit SMatch(const CMatchServer::SSettings& settings) : server(clock, &sockets, settings) {}

    void add(const char* name) {
        clients.emplace_back(new SClient(clock, name));
        clients.back()->open(server.GetPort());
    }
    // The clock moves first, then the server runs, then the clients in the order they were added.
    // What a client sends in one frame reaches the server in the next frame at the earliest.
    void frame() {
        clock.time += FRAME_MS;
        server.Update();
        for (auto& client : clients)
            client->frame(clock.time);
    }
    // Frames until every client reached the step (bounded).
    bool until(SClient::E_STEP step, int maxFrames = 3000) {
        // The default bound is 48 seconds of clock time. Clients already past the step count as
        // having reached it, and without clients the answer is true at once. The steps are tested
        // before each frame, so one reached only in the very last frame still returns false.
        for (int f = 0; f < maxFrames; ++f) {
            bool all = true;
            for (auto& client : clients)
                all = all && client->step >= step;
            if (all)
                return true;
            frame();
        }
        return false;
    }

    CSettableClock clock;
    CLoopbackSockets sockets;
    CMatchServer server;
    // Held by pointer, so references such as ann stay valid when another client is added and the
    // vector grows.
    std::vector<std::unique_ptr<SClient>> clients;
};

TEST(MatchServerTest, AMatchFromJoiningToRelayedTurns) {
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(2);
    CMatchServer::SSettings settings;
    settings.players = 2;
    settings.level = 9;
    settings.seed = 4242;
    settings.patches[MpManager::PATCH_GAME_DATABASE].assign(sample.database.begin(), sample.database.end());
    // More than two chunks means at least three, so the comparison below also covers putting the
    // pieces together in order.
    ASSERT_GT(sample.database.size(), 2u * mpmsg::PATCH_CHUNK_SIZE) << "the patch spans several chunks";
    SMatch match(settings);
    ASSERT_TRUE(match.server.Start());
    ASSERT_NE(0, match.server.GetPort());
    match.add("ann");
    match.add("bob");

    ASSERT_TRUE(match.until(SClient::LOADING));
    EXPECT_EQ(CMatchServer::PHASE_LOADING, match.server.GetPhase());
    for (auto& client : match.clients) {
        SCOPED_TRACE(client->name);
        ASSERT_NE(nullptr, client->manager.GetPatch(MpManager::PATCH_GAME_DATABASE));
        EXPECT_EQ(settings.patches[MpManager::PATCH_GAME_DATABASE], *client->manager.GetPatch(MpManager::PATCH_GAME_DATABASE));
        // No string table was put in the settings, so the client must end patching without one.
        EXPECT_EQ(nullptr, client->manager.GetPatch(MpManager::PATCH_STRING_TABLE));
        EXPECT_EQ(9, client->loading.levelId);
        const mpmsg::SPlayerRecord& own = client->loading.records[client->loading.playerId - 1];
        EXPECT_STREQ(client->name.c_str(), own.name);
    }
    EXPECT_NE(match.clients[0]->loading.playerId, match.clients[1]->loading.playerId);

    ASSERT_TRUE(match.until(SClient::PLAYING));
    // The clients' start moment is the server's, read through their clock offsets.
    for (int f = 0; f < 8 && match.server.GetPhase() != CMatchServer::PHASE_PLAYING; ++f)
        match.frame();
    EXPECT_EQ(CMatchServer::PHASE_PLAYING, match.server.GetPhase());
    // The times are unsigned, so the smaller is taken from the larger; the plain difference would
    // wrap to a huge value if Ann started first.
    const quarn::u32 spread = match.clients[0]->startedAt > match.clients[1]->startedAt
                                  ? match.clients[0]->startedAt - match.clients[1]->startedAt
                                  : match.clients[1]->startedAt - match.clients[0]->startedAt;
    EXPECT_LE(spread, static_cast<quarn::u32>(CMatchServer::TICK_MS));
    for (auto& client : match.clients) {
        EXPECT_EQ(4242, client->manager.GetReceivedSeed());
        EXPECT_EQ(match.server.GetTurnDelay(), client->manager.GetReceivedTurnDelay());
        EXPECT_GE(client->manager.GetReceivedTurnDelay(), 1);
    }

    // Ann's own command travels; one claiming Bob's player is dropped.
    SClient& ann = *match.clients[0];
    const quarn::u8 annPlayer = ann.loading.playerId;
    const quarn::u8 bobPlayer = match.clients[1]->loading.playerId;
    for (int f = 0; f < 40; ++f)
        match.frame();
    // Both records travel in one message, so the counts of one relayed and one refused show that
    // records are judged singly: a bad one does not take its neighbour down.
    ann.sendCommands({commandOf(annPlayer), commandOf(bobPlayer)});
    for (int f = 0; f < 100; ++f)
        match.frame();

    EXPECT_EQ(1, match.server.GetCommandsRelayed());
    EXPECT_EQ(1, match.server.GetCommandsRefused());
    EXPECT_GT(match.server.GetTick(), 30);
    for (auto& client : match.clients) {
        SCOPED_TRACE(client->name);
        // Ann gets her own command back through the server just as Bob does.
        ASSERT_EQ(1u, client->received.size());
        const SClient::SReceived& got = client->received[0];
        EXPECT_EQ(annPlayer, got.record[10]);
        // 65 ms into the turn the message is labelled with.
        EXPECT_EQ(static_cast<quarn::u32>(got.label) * CMatchServer::TURN_MS + 65, timeOf(got.record));
        ASSERT_GE(client->labels.size(), 5u);
        for (size_t i = 1; i < client->labels.size(); ++i)
            EXPECT_EQ(client->labels[i - 1] + 1, client->labels[i]) << "labels without gaps";
        // With a turn delay of 2, for example, the first label would be 3.
        EXPECT_EQ(client->labels[0], match.server.GetTurnDelay() + 1);
        EXPECT_GT(client->emptyTurns, 10);
    }

    for (auto& client : match.clients)
        client->manager.MP_EndCommunication();
    for (int f = 0; f < 20 && match.server.GetPhase() != CMatchServer::PHASE_OVER; ++f)
        match.frame();
    EXPECT_EQ(CMatchServer::PHASE_OVER, match.server.GetPhase());
}

// The server has no match to hash: it holds each turn's hashes until every
// player's is in, hands an agreed one back to all, and tells all when two
// differ, after which it judges no more.
TEST(MatchServerTest, JudgesThePlayersTurnHashes) {
    CMatchServer::SSettings settings;
    settings.players = 2;
    SMatch match(settings);
    ASSERT_TRUE(match.server.Start());
    match.add("ann");
    match.add("bob");
    ASSERT_TRUE(match.until(SClient::PLAYING));
    for (int f = 0; f < 20; ++f)
        match.frame();
    SClient& ann = *match.clients[0];
    SClient& bob = *match.clients[1];

    // The order of the rows matters: the row that falls out of sync ends the judging, so the rows
    // that need a verdict or its absence must precede it.
    const struct {
        quarn::s32 turn;
        quarn::u64 annHash, bobHash;
        bool bobSends;
    } kTurns[] = {
        {3, 0x1111, 0x1111, true},   // alike: agreed
        {4, 0x2222, 0x2222, false},  // bob's is missing: no verdict yet
        {5, 0x3333, 0x3334, true},   // apart: out of sync
        {6, 0x4444, 0x4444, true},   // after that, no verdict
    };
    for (const auto& t : kTurns) {
        ann.sendHash(t.turn, t.annHash);
        if (t.bobSends)
            bob.sendHash(t.turn, t.bobHash);
        // 480 ms for the hashes to arrive and a verdict to return before the next turn's are sent.
        for (int f = 0; f < 30; ++f)
            match.frame();
    }
    for (SClient* client : {&ann, &bob}) {
        SCOPED_TRACE(client->name);
        // Turn 3 alone qualifies: turn 4 lacks a hash, turn 5 differs and turn 6 comes after the
        // split.
        ASSERT_EQ(1u, client->agreedHashes.size());
        EXPECT_EQ(3, client->agreedHashes[0].turn);
        EXPECT_EQ(0x1111u, client->agreedHashes[0].hash);
        ASSERT_EQ(1u, client->outOfSync.size());
        EXPECT_EQ(5, client->outOfSync[0].turn);
        EXPECT_EQ(mpmsg::SOutOfSync::CAUSE_HASH, client->outOfSync[0].cause);
    }
    EXPECT_EQ(1, match.server.GetTurnsAgreed());
    EXPECT_EQ(5, match.server.GetTurnOutOfSync());
}

TEST(MatchServerTest, GivesUpWhenThePlayersDoNotAllCome) {
    CMatchServer::SSettings settings;
    settings.players = 2;
    settings.startLimitMs = 3000;
    SMatch match(settings);
    ASSERT_TRUE(match.server.Start());
    match.add("ann");
    // The 3000 ms limit equals 188 frames, well within the 400 allowed, and the loop stops as soon
    // as the phase changes.
    for (int f = 0; f < 400 && match.server.GetPhase() == CMatchServer::PHASE_GATHERING; ++f)
        match.frame();
    EXPECT_EQ(SClient::WAITING, match.clients[0]->step) << "patched, waiting for the second player";
    EXPECT_EQ(CMatchServer::PHASE_FAILED, match.server.GetPhase());
}

TEST(MatchServerTest, OnlyTheRoomsPlayersMayJoin) {
    CMatchServer::SSettings settings;
    settings.players = 1;
    settings.names = {"ann"};
    SMatch match(settings);
    ASSERT_TRUE(match.server.Start());
    match.add("eve");
    // Eve gets 1600 ms alone with the server, so her failure to connect cannot be put down to a
    // full room.
    for (int f = 0; f < 100; ++f)
        match.frame();
    EXPECT_EQ(0, match.server.GetComms()->GetConnectedDevicesNo());
    EXPECT_EQ(CMatchServer::PHASE_GATHERING, match.server.GetPhase());
    match.add("ann");
    // Waits for Ann alone. The until helper would wait for Eve as well and run through its whole
    // bound.
    for (int f = 0; f < 400 && match.clients[1]->step < SClient::LOADING; ++f)
        match.frame();
    EXPECT_EQ(SClient::LOADING, match.clients[1]->step);
    EXPECT_LT(match.clients[0]->step, SClient::LOADING) << "the stranger never loads";
}

} // namespace matchservertest
