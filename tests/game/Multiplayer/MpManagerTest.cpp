// The session manager: its player table, and whole sessions of one host and
// up to three clients on the in-process network, each device with a clock
// of its own (offset from the others) and links slower one way than the
// other: discovery, joining, clock synchronisation and the start, which
// must come within one tick on every device.
#include "CommsTestSupport.h"

#include "Multiplayer/MpManager.h"
#include "Multiplayer/PatchValidation.h"

#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "support/GameDbSample.h"
#include "support/GlobalStringTableWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mpmanagertest {

using namespace mptest;
using kvtest::BuildGameDbSample;
using kvtest::GameDbSample;
using kvtest::GlobalStringTableWriter;

// Simulated milliseconds per frame. Nothing moves between frames, so limits in this file are frame
// counts: 100 frames are 1600 ms of session time and take no real waiting.
constexpr quarn::u32 FRAME_MS = 16;
// The tolerance for a common start. Start times are read once per frame, so two of them differ by
// a multiple of 16: a gap of four frames (64) passes, one of five (80) fails.
constexpr int TICK_MS = 66;

// One simulated machine. The member order matters: the manager is given the clock and a pointer to
// the sockets, so both must be built before it and destroyed after it.
struct SDevice {
    SDevice(const CFakeClock& base, quarn::u32 offset, CImpairedNetwork& network, quarn::u32 address)
        : clock(base, offset), sockets(network, address), manager(clock, &sockets), address(address) {}
    COffsetClock clock;
    CNetworkSockets sockets;
    MpManager manager;
    quarn::u32 address;
    // Filled in by SSession::start(). The start time is taken from the session's base clock, not
    // from this device's offset clock, so that the times of different devices can be compared.
    bool started = false;
    quarn::u32 startTime = 0;
    // Dereferences without a check, so use it after MP_StartServer or MP_StartClient has
    // succeeded; frame() tests GetComms() first for that reason.
    Comms& comms() { return *manager.GetComms(); }
};

// The host's address; client i gets this value plus i. The patch test gives the same address to
// SetMatchServer as text, so the two must change together.
constexpr quarn::u32 HOST_ADDRESS = 0x0A000001u;

// The port depends on the role, so the flag must match how the device was started. A wrong flag
// gives a key that no datagram matches, and a delay or drop rule that silently does nothing.
SSocketAddress addressOf(const SDevice& device, bool host) {
    return SSocketAddress{device.address, static_cast<quarn::u16>(host ? mp::HOST_PORT : mp::CLIENT_PORT)};
}

// One session on the in-process network, up to the match start.
struct SSession {
    // Declared first because the network and the devices refer to it, and so must be destroyed
    // before it.
    CFakeClock time;
    CImpairedNetwork network{time, SImpairment(), 7};
    // Index 0 is the host, the rest are clients in opening order. They are held by pointer so that
    // a growing vector does not move an SDevice, whose manager points at its sockets.
    std::vector<std::unique_ptr<SDevice>> devices;

    SDevice& host() { return *devices[0]; }

    // Time moves first, then each running transport is updated at that one instant. Messages are
    // delivered to the transports but not handled: a test that wants the manager to react calls
    // MP_HandleIncomingMessages or MP_SyncPlayers itself.
    void frame() {
        time.time += FRAME_MS;
        for (auto& device : devices)
            if (device->manager.GetComms())
                device->comms().update();
    }

    // Host and clients, with the clock offsets given (the host's first).
    void open(const std::vector<quarn::u32>& offsets) {
        // Set before the first device is made, so that none of them sees the time jump.
        time.time = 100000;
        for (size_t i = 0; i < offsets.size(); ++i) {
            devices.emplace_back(new SDevice(time, offsets[i], network, HOST_ADDRESS + static_cast<quarn::u32>(i)));
            devices.back()->manager.SetLoadingParameters(3, 5);
        }
        // A failed ASSERT leaves just this helper, not the test that called it, and it needs a
        // function returning void. start() returns a bool instead and leaves the assertion to its
        // caller.
        ASSERT_TRUE(host().manager.MP_StartServer(true));
        host().comms().SetLogPriority(Comms::LOG_ERROR);
        for (size_t i = 1; i < devices.size(); ++i) {
            ASSERT_TRUE(devices[i]->manager.MP_StartClient(true));
            devices[i]->comms().SetLogPriority(Comms::LOG_ERROR);
        }
    }

    // Needs open() first. It lets discovery run, connects each client, fills the host's player
    // table and puts the transports into the game. The clients' own tables stay as they are; a
    // test that needs records there adds them by hand.
    void join() {
        for (int f = 0; f < 100; ++f)
            frame();
        for (size_t i = 1; i < devices.size(); ++i) {
            // With exactly one device listed, index 0 in the connect call below can be no other
            // than the host.
            ASSERT_EQ(1, devices[i]->comms().GetDevicesNo()) << "client " << i << " lists the host";
            ASSERT_TRUE(devices[i]->comms().ConnectToServer_LocalWiFi(0));
        }
        for (int f = 0; f < 100; ++f)
            frame();
        // Checked before the table is filled, because the loop below skips an unconnected slot and
        // would leave a player out without any error.
        ASSERT_EQ(static_cast<int>(devices.size()) - 1, host().comms().GetConnectedDevicesNo());
        const quarn::u8 choices[5] = {0, 0, 0, 0, 0};
        host().manager.MP_AddPlayerDetails("host", 0, 1, choices);
        int player = 2;
        // Player numbers follow the slot order and have no gaps, even if a slot is empty: the host
        // is player 1 on device 0, the devices in slots 1 and 2 become players 2 and 3.
        for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
            if (host().comms().IsDeviceConnected(d))
                host().manager.MP_AddPlayerDetails(host().comms().GetDeviceDetails(d)->name, d, player++, choices);
        for (auto& device : devices)
            device->comms().EnterGame();
    }

    // Frames of clock synchronisation until every device (but the one left
    // out, if any) started; bounded.
    bool start(size_t leftOut = 0, int maxFrames = 2000) {
        // The default bound of 2000 frames is 32 seconds of session time. The loop ends in the
        // first frame in which the awaited devices have all started.
        for (int f = 0; f < maxFrames; ++f) {
            frame();
            bool all = true;
            for (size_t i = 0; i < devices.size(); ++i) {
                SDevice& device = *devices[i];
                // A device that has started is not asked again, so its recorded time is that of
                // the first true answer. Devices that start in the same frame get equal times,
                // whatever their place in the list.
                if (!device.started && device.manager.MP_SyncPlayers()) {
                    device.started = true;
                    device.startTime = time.time;
                }
                // Zero can stand for "nobody left out" because index 0 is the host. The device
                // left out is still stepped above, so it has its chance to start, and the caller
                // must check that it did not.
                all = all && (device.started || (leftOut != 0 && i == leftOut));
            }
            if (all)
                return true;
        }
        return false;
    }

    // Makes sense once start() has returned true with nobody left out, since a device that has not
    // started still has time 0. Starts at 103200, 103200 and 103248 give 48, which is three
    // frames.
    quarn::u32 startSpread() const {
        quarn::u32 first = devices[0]->startTime, last = first;
        for (const auto& device : devices) {
            first = std::min(first, device->startTime);
            last = std::max(last, device->startTime);
        }
        return last - first;
    }
};

// Looks at a raw datagram as the network sees it, where the message type is the byte at index 13.
// Messages taken from RecvData have it at index 0 instead. The size test comes first, so a shorter
// datagram is no match rather than a read past its end.
bool isMessage(const Bytes& bytes, int type) {
    return bytes.size() > 13 && bytes[13] == type;
}

// Runs a complete session for each case: open, set the delays and the loss rule, join,
// synchronise, then compare the starts on the base clock and the session times on the devices' own
// clocks.
TEST(MpManagerTest, EveryDeviceStartsWithinOneTick) {
    struct SCase {
        const char* what;
        // One clock offset per device, the host's first; the length of the list decides how many
        // clients take part.
        std::vector<quarn::u32> offsets;
        // Extra delay towards the host and towards each client.
        quarn::u32 toHost;
        quarn::u32 toClient;
        // The start messages lost on their way to the first client.
        int lostStarts;
    };
    // The offset 4000000000 is above 2147483647, the largest signed 32-bit value, so clock
    // differences have to hold modulo 2^32. Uneven links are the hard part: with 60 one way and 5
    // the other, half the round trip is 32.5, which is 27.5 away from the true delay in either
    // direction, yet still within a tick.
    const SCase cases[] = {
        {"one client, same clock, quick links", {0, 0}, 0, 0, 0},
        {"three clients, clocks apart, slower towards the clients", {0, 123456, 4000000000u, 777}, 10, 50, 0},
        {"three clients, slower towards the host", {5000, 0, 99999, 31}, 60, 5, 0},
        {"the first start messages lost", {0, 250000, 3}, 20, 40, 1},
        {"the first six start messages lost", {0, 250000, 3}, 20, 40, 6},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SSession session;
        session.open(c.offsets);
        // Delays are keyed by destination, so this one entry slows the traffic from all clients to
        // the host. It needs the opened session, as the address is read from the device.
        session.network.delayTo[CImpairedNetwork::key(addressOf(session.host(), true))] = c.toHost;
        for (size_t i = 1; i < session.devices.size(); ++i)
            session.network.delayTo[CImpairedNetwork::key(addressOf(*session.devices[i], false))] = c.toClient;
        // Counts the datagrams dropped in this case. The filter holds it by reference, so the
        // check after the start sees the final count.
        int lost = 0;
        const SSocketAddress first = addressOf(*session.devices[1], false);
        // Returning true loses the datagram. Just start messages to the first client are hit, and
        // no more than the case asks for; with lostStarts at 0 the filter lets everything through.
        session.network.drop = [&](const SSocketAddress&, const SSocketAddress& to, const Bytes& bytes) {
            if (to != first || !isMessage(bytes, mp::MP_MESSAGE_STARTGAME) || lost >= c.lostStarts)
                return false;
            ++lost;
            return true;
        };
        session.join();
        ASSERT_TRUE(session.start());
        // Shows that the loss really took place. For the last case the host must have sent the
        // start to this client at least six times, so this also covers its repeating.
        EXPECT_EQ(c.lostStarts, lost);
        EXPECT_LE(session.startSpread(), static_cast<quarn::u32>(TICK_MS));
        // Every client reads the host's session time from its own clock.
        for (size_t i = 1; i < session.devices.size(); ++i) {
            // No frame runs between the two readings, so the difference is the error of the
            // client's estimate and not time that has passed.
            const int difference = session.devices[i]->manager.GetSessionTime() - session.host().manager.GetSessionTime();
            EXPECT_LE(std::abs(difference), TICK_MS) << "client " << i;
        }
    }
}

TEST(MpManagerTest, AClientWhoseClockRepliesAreAllLostIsRemoved) {
    SSession session;
    session.open({0, 1000, 2000});
    // The third device, which join() enters as player 3.
    const SSocketAddress silent = addressOf(*session.devices[2], false);
    session.join();
    // Installed after join(), so discovery and connecting are not disturbed. It matches on the
    // sender and on clock messages alone: the host's requests still arrive and the client's other
    // traffic still gets through, so the host has to notice the missing replies themselves.
    session.network.drop = [&](const SSocketAddress& from, const SSocketAddress&, const Bytes& bytes) {
        return from == silent && isMessage(bytes, mp::MP_MESSAGE_CLOCK);
    };
    // The host removes it after its 50 requests and 20 frames of grace, then
    // starts with the other; the removed client waits until its transport
    // gives up on the host.
    ASSERT_TRUE(session.start(2));
    // start(2) would also return true if this device had started, so that has to be ruled out
    // here.
    EXPECT_FALSE(session.devices[2]->started);
    EXPECT_EQ(1, session.host().comms().GetConnectedDevicesNo());
    // 255 is the answer for a player who is not in the table.
    EXPECT_EQ(255, session.host().manager.MP_GetDeviceIndexForPlayer(3));
    EXPECT_EQ(nullptr, session.host().manager.MP_GetPlayerNameForPlayer(3));
}

// An online client takes the two patch files from its match server (a host
// transport here) chunk by chunk, out of order and twice, and keeps only
// what the readers take.
TEST(MpManagerTest, PatchFilesFromTheMatchServer) {
    const GameDbSample sample = BuildGameDbSample(2);
    // The texts a patched table is measured against: for a key that exists here, the new text must
    // keep the same conversions. It is declared outside the case loop because each client is given
    // a pointer to it.
    GlobalStringTable packaged;
    GlobalStringTableWriter packagedWriter;
    packagedWriter.add(7, "Player %s has joined");
    packagedWriter.add(8, "%d seconds");
    const std::vector<unsigned char> packagedBytes = packagedWriter.build();
    ASSERT_TRUE(packaged.Load(packagedBytes.data(), static_cast<unsigned int>(packagedBytes.size())));
    // Builds a table with new texts for the packaged keys 7 and 8. Key 9 has no packaged
    // counterpart, so the cases use it for an added text; nullptr leaves it out.
    const auto strings = [](const char* seven, const char* eight, const char* extra) {
        GlobalStringTableWriter writer;
        writer.add(7, seven);
        writer.add(8, eight);
        if (extra)
            writer.add(9, extra);
        const std::vector<unsigned char> built = writer.build();
        return Bytes(built.begin(), built.end());
    };
    // Cut before it is split into chunks, so the chunk sizes agree with the shorter file and the
    // transfer itself completes. What has to refuse it is the check of the contents.
    Bytes damagedDatabase(sample.database.begin(), sample.database.end());
    damagedDatabase.resize(damagedDatabase.size() - 3);

    struct SCase {
        const char* what;
        Bytes database;
        Bytes strings;
        // Whether the client should end up finished with the patch or refusing it; the checks
        // below expect exactly one of the two.
        bool accepted;
    };
    // The accepted table changes a width (%3d for %d) and adds a text whose %% is a plain percent
    // sign. The refused ones swap %s for %d under key 7, or bring conversions under the new key 9,
    // where there is no packaged text to compare with.
    const SCase cases[] = {
        {"a database and a string table", Bytes(sample.database.begin(), sample.database.end()),
         strings("%s joined the match", "%3d s", "no conversion, 100%%"), true},
        {"an empty string table keeps the packaged one", Bytes(sample.database.begin(), sample.database.end()), Bytes(),
         true},
        {"a cut database", damagedDatabase, strings("%s", "%d", nullptr), false},
        {"a text with another conversion", Bytes(sample.database.begin(), sample.database.end()),
         strings("%d joined", "%d", nullptr), false},
        {"a new text with a conversion", Bytes(sample.database.begin(), sample.database.end()),
         strings("%s", "%d", "%s%s%n"), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SSession session;
        // Opens the host alone. The client is added by hand because it needs its match server and
        // packaged table before it is started, and it is started with false where open() passes
        // true.
        session.open({0});
        session.devices.emplace_back(new SDevice(session.time, 5555, session.network, HOST_ADDRESS + 1));
        SDevice& client = *session.devices.back();
        client.manager.SetMatchServer("10.0.0.1", mp::HOST_PORT);
        client.manager.SetPackagedStringTable(&packaged);
        ASSERT_TRUE(client.manager.MP_StartClient(false));
        client.comms().SetLogPriority(Comms::LOG_ERROR);
        for (int f = 0; f < 20 && client.comms().GetDevicesNo() == 0; ++f)
            session.frame();
        ASSERT_TRUE(client.comms().ConnectToServer_LocalWiFi(0));
        for (int f = 0; f < 20; ++f)
            session.frame();
        // Slot 1 is the device number the chunks are queued for below, so it must be taken by now.
        ASSERT_TRUE(session.host().comms().IsDeviceConnected(1));
        // Comes before the first chunk is queued, so that the client is ready to receive.
        client.manager.MP_InitReceivePatch();

        // Each file's chunks from the last down, all but the first twice, the
        // first last: it completes the file.
        const Bytes* files[2] = {&c.database, &c.strings};
        for (const Bytes* file : files) {
            const int size = static_cast<int>(file->size());
            // Rounds up: 2500 bytes make (2500 + 1023) / 1024 = 3 chunks. An empty file still gets
            // one chunk, number 0 with nothing in it, since the client would otherwise not learn
            // that the file is there.
            const int chunks = std::max(1, (size + 1023) / 1024);
            // For three chunks the order is 2, 1, 2, 1, 0.
            std::vector<int> order;
            for (int round = 0; round < 2; ++round)
                for (int n = chunks - 1; n >= 1; --n)
                    order.push_back(n);
            order.push_back(0);
            for (int n : order) {
                mpmsg::SPatchChunk chunk;
                chunk.number = static_cast<quarn::u8>(n);
                // Counts the bytes from this chunk to the end of the file, its own included, so
                // 1024 * number + remaining gives the file size from any chunk: for 2500 bytes,
                // chunk 2 carries 452. The field has 16 bits, so a sample file must stay below
                // 65536 bytes.
                chunk.remaining = static_cast<quarn::u16>(size - 1024 * n);
                std::copy_n(file->begin() + 1024 * n, std::min(1024, size - 1024 * n), chunk.data);
                Bytes datagram = mpmsg::datagram(chunk);
                ASSERT_EQ(Comms::SEND_OK, session.host().comms().PutMessageInQueue(
                                              datagram.data(), static_cast<quarn::s32>(datagram.size()), 1, true, false));
            }
            // Lets the client finish this file before the next one is sent. The fields set above
            // name no file, and both files number their chunks from 0.
            for (int f = 0; f < 10; ++f) {
                session.frame();
                client.manager.MP_HandleIncomingMessages();
            }
        }
        // The host's manager has not handled any messages in this test, so the client's
        // confirmations are still waiting in the host's transport and can be counted here.
        int confirmations = 0;
        quarn::s32 length = 0;
        int device = 0;
        while (const quarn::u8* message = session.host().comms().RecvData(length, device))
            confirmations += message[0] == mp::MP_MESSAGE_PATCHRECEIVED ? 1 : 0;

        EXPECT_EQ(c.accepted, client.manager.MP_IsPatchingFinished());
        EXPECT_EQ(!c.accepted, client.manager.MP_IsPatchRefused());
        if (c.accepted) {
            // One for each file, although the chunks after the first were sent twice.
            EXPECT_EQ(2, confirmations);
            ASSERT_NE(nullptr, client.manager.GetPatch(MpManager::PATCH_GAME_DATABASE));
            EXPECT_EQ(c.database, *client.manager.GetPatch(MpManager::PATCH_GAME_DATABASE));
            // No patch is stored for an empty table, which is how the packaged one stays in use.
            if (c.strings.empty())
                EXPECT_EQ(nullptr, client.manager.GetPatch(MpManager::PATCH_STRING_TABLE));
            else
                EXPECT_EQ(c.strings, *client.manager.GetPatch(MpManager::PATCH_STRING_TABLE));
        } else {
            // A refusal may come at the first file or at the second, so one confirmation is still
            // allowed.
            EXPECT_LT(confirmations, 2);
        }
    }
}

// The host's room and loading messages reach the clients whole, and the
// reactions the session manager owns (pings, a player's leaving) change
// its table.
TEST(MpManagerTest, RoomMessagesAndTheirReactions) {
    SSession session;
    session.open({0, 10, 20});
    session.join();
    MpManager& host = session.host().manager;
    SDevice& client = *session.devices[2];
    // Empties the device's transport and copies each message, so they can be compared after
    // further RecvData calls. The client's manager does not see what is taken here, which is why
    // its table is filled by hand further down.
    const auto ringOf = [](SDevice& device) {
        std::vector<Bytes> messages;
        quarn::s32 length = 0;
        int from = 0;
        // The ping round's messages aside.
        while (const quarn::u8* message = device.comms().RecvData(length, from))
            if (message[0] != mp::MP_MESSAGE_PINGS)
                messages.emplace_back(message, message + length);
        return messages;
    };
    // Must come before the two sends, which carry these values: the 3 returns as levelId in both
    // messages.
    host.MP_UpdateGameDetails(1, 2, 3, 1, 0x1234);
    host.MP_ServerSendLocalLobbyDetails(2, 5);
    host.MP_ServerSendStartLoading(2);
    for (int f = 0; f < 10; ++f)
        session.frame();
    const std::vector<Bytes> received = ringOf(client);
    // Fatal, because the checks below index both entries; they are expected in the order they were
    // sent.
    ASSERT_EQ(2u, received.size());
    mpmsg::SLobbyDetails lobby;
    ASSERT_TRUE(mpmsg::read(received[0].data(), static_cast<quarn::s32>(received[0].size()), lobby));
    EXPECT_EQ(5, lobby.revision);
    // Counts the two clients without the host.
    EXPECT_EQ(2, lobby.count);
    EXPECT_EQ(2, lobby.position) << "the second connected device";
    EXPECT_EQ(3, lobby.levelId);
    EXPECT_EQ(1, lobby.hostDetails[0]);
    mpmsg::SStartLoading loading;
    ASSERT_TRUE(mpmsg::read(received[1].data(), static_cast<quarn::s32>(received[1].size()), loading));
    // Device 2 holds player 3 since join(): player numbers begin at 1 with the host, device
    // numbers at 0.
    EXPECT_EQ(3, loading.playerId);
    EXPECT_EQ(3, loading.levelId);
    EXPECT_STREQ("host", loading.records[0].name);

    // The host lets player 2 go: the clients hear of it, the other client
    // removes that player from its table (filled here as its room would).
    const quarn::u8 choices[5] = {};
    client.manager.MP_AddPlayerDetails("host", 0, 1, choices);
    client.manager.MP_AddPlayerDetails("first", 1, 2, choices);
    // The argument is the device number: device 1 is player 2, as the lookup below confirms.
    host.MP_RemovePlayer(1, false);
    EXPECT_EQ(1, session.host().comms().GetConnectedDevicesNo());
    EXPECT_EQ(nullptr, host.MP_GetPlayerNameForPlayer(2));
    for (int f = 0; f < 10; ++f) {
        session.frame();
        client.manager.MP_HandleIncomingMessages();
        host.MP_HandleIncomingMessages();
    }
    EXPECT_EQ(nullptr, client.manager.MP_GetPlayerNameForPlayer(2));
    EXPECT_STREQ("host", client.manager.MP_GetPlayerNameForPlayer(1)) << "the host's record stays";

    // Pings: the host's round-trip samples, stored in its own table too.
    host.MP_ServerSendPings(2);
    for (int f = 0; f < 10; ++f) {
        session.frame();
        client.manager.MP_HandleIncomingMessages();
    }
    // Just the low byte of the sample is compared, so a round trip of 300 would be stored as 44.
    // Record 0 is the host's, the first one added to this client's table.
    EXPECT_EQ(client.comms().GetLastRttSample(0) & 0xFF, client.manager.GetPlayer(0).ping);
}

// Clock values wrap: a client far from the host's clock, or told anything at
// all by its host, computes its start without overflowing.
TEST(MpManagerTest, ClockValuesFromTheHostWrapInsteadOfOverflowing) {
    SSession session;
    // Half the 32-bit range apart, the worst distance: as a signed value it is the smallest there
    // is, and negating it overflows.
    session.open({0, 0x80000000u});
    session.join();
    SDevice& client = *session.devices[1];
    // The extreme values are written into messages directly, so the client has to compute with
    // numbers no real link would give. As signed integers, remaining plus sessionTime does not
    // fit; modulo 2^32 it is 0xFFFFFFEF.
    mpmsg::STimeSync sync;
    sync.roundTrip = 0x7FFFFFFF;
    sync.offset = -0x7FFFFFFF;
    mpmsg::SStartGame start;
    start.remaining = 0x7FFFFFFF;
    start.sessionTime = 0x7FFFFFF0;
    // The clock values go first, so that the client has them when the start message arrives. The
    // host's own synchronisation is not stepped in this test and cannot replace them.
    for (Bytes datagram : {mpmsg::datagram(sync), mpmsg::datagram(start)})
        ASSERT_EQ(Comms::SEND_OK, session.host().comms().PutMessageInQueue(
                                      datagram.data(), static_cast<quarn::s32>(datagram.size()), 1, true, false));
    for (int f = 0; f < 20; ++f) {
        session.frame();
        client.manager.MP_SyncPlayers();
    }
    // The frames above cover just 320 ms, while the announced start is far ahead. A client that
    // had lost its way in the arithmetic could have started already.
    EXPECT_EQ(MpManager::SYNC_CLIENT_WAITING, client.manager.GetSyncState());
}

// A client whose host is gone while it waits for the start never starts:
// it reports the lost host, whether the host said it quit or went silent.
TEST(MpManagerTest, AClientWaitingForTheStartWithoutItsHostNeverStarts) {
    for (const bool quits : {true, false}) {
        SCOPED_TRACE(quits ? "the host quits" : "the host goes silent");
        SSession session;
        session.open({0, 0});
        session.join();
        SDevice& client = *session.devices[1];
        // The first call takes the client into its waiting state, which the test needs before the
        // host goes away.
        EXPECT_FALSE(client.manager.MP_SyncPlayers());
        ASSERT_EQ(MpManager::SYNC_CLIENT_WAITING, client.manager.GetSyncState());
        EXPECT_FALSE(client.manager.HasLostTheHostBeforeStart());
        if (quits)
            session.host().manager.MP_QuitMultiplayerGame();
        else
            session.host().manager.MP_EndCommunication();
        bool started = false;
        // The frames are made by hand, since frame() would also update the host's transport, and
        // the host must stay quiet. The bound is 64 seconds of session time, enough for the
        // transport to give up on a silent host.
        for (int f = 0; f < 4000 && !client.manager.HasLostTheHostBeforeStart(); ++f) {
            session.time.time += FRAME_MS;
            client.comms().update();
            started = started || client.manager.MP_SyncPlayers();
        }
        // Another 3.2 seconds without updating the transport: once the host is lost, passing time
        // alone must not bring a start.
        for (int f = 0; f < 200; ++f) {
            session.time.time += FRAME_MS;
            started = started || client.manager.MP_SyncPlayers();
        }
        EXPECT_FALSE(started);
        EXPECT_TRUE(client.manager.HasLostTheHostBeforeStart());
    }
}

// A trial load of a patched database leaves the process-wide values of the
// database in use as they were, and a database already in use (its
// commands linked, as the program's always are) does not make a good patch
// read as a bad one.
TEST(MpManagerTest, CheckingAPatchedDatabaseKeepsTheOneInUse) {
    const GameDbSample sample = BuildGameDbSample(2);
    const Bytes patch(sample.database.begin(), sample.database.end());
    // Marker values that differ from the zero of a reset, so a trial load that overwrites or
    // clears the shared values shows up either way.
    CGameDatabase::Unit.values[0] = 17;
    SCommandTemplate::enabledIndexCount = 5;
    EXPECT_TRUE(PatchValidation::checkGameDatabase(patch));
    EXPECT_EQ(17, CGameDatabase::Unit.values[0]);
    EXPECT_EQ(5, SCommandTemplate::enabledIndexCount);
    // Removes the markers, so the second half starts from clean statics.
    CGameDatabase::ResetStatics();
    SCommandTemplate::enabledIndexCount = 0;

    {
        // Loads and links a database in the order the calls need: BeginMatch, LoadAll, then
        // FinishLoadingTemplates. The block ends its life before the statics are reset below.
        CGameDatabase inUse;
        inUse.BeginMatch();
        ASSERT_TRUE(CGameDbReader::LoadAll(inUse, sample.database.data(), sample.database.size()));
        std::vector<int16_t> unitLimits, researchLimits;
        inUse.FinishLoadingTemplates(unitLimits, researchLimits, false);
        // Fatal, because without linked commands the check below would not test what it is meant
        // to.
        ASSERT_TRUE(CCommandTables::sCommandValid);
        // Taken from the real load rather than written as numbers, so the test does not depend on
        // the contents of the sample.
        const int enabled = SCommandTemplate::enabledIndexCount;
        const bool categories = CCommandTables::sCategory.flag;
        EXPECT_TRUE(PatchValidation::checkGameDatabase(patch));
        EXPECT_TRUE(CCommandTables::sCommandValid);
        EXPECT_TRUE(CCommandTables::sCommandButtonValid);
        EXPECT_EQ(categories, CCommandTables::sCategory.flag);
        EXPECT_EQ(enabled, SCommandTemplate::enabledIndexCount);
    }
    CGameDatabase::ResetStatics();
    SCommandTemplate::enabledIndexCount = 0;
}

// The rule behind accepting patched texts. A printf-style call reads its arguments as the text
// tells it to, so a %s in the place of a %d would take a number for a pointer.
TEST(MpManagerTest, FormatsMustKeepTheirConversions) {
    struct SCase {
        const char* text;
        const char* expected;
        bool same;
    };
    // Flags and widths may differ and %% counts as no conversion, but kind, number and order must
    // agree. Some texts fail whatever they are compared with: %n, a lone % at the end, and the
    // unknown %y even against itself.
    const SCase cases[] = {
        {"%s has %d", "%s got %d", true},     {"%-5s %03d", "%s %d", true}, {"100%% done", "done", true},
        {"%d has %s", "%s has %d", false},    {"%s%s", "%s", false},        {"%n", "", false},
        {"%ld", "%d", false},                 {"ends in %", "", false},     {"%y", "%y", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.same, PatchValidation::sameConversions(c.text, c.expected)) << c.text << " / " << c.expected;
}

// Uses a manager without sockets, as the table needs no transport.
TEST(MpManagerTest, PlayerTableLookupsAndTheFullTable) {
    CFakeClock clock;
    MpManager manager(clock);
    const quarn::u8 choices[5] = {0x41, 1, 2, 0x10, 0x02};
    EXPECT_TRUE(manager.MP_AddPlayerDetails("host", 0, 1, choices));
    EXPECT_TRUE(manager.MP_AddPlayerDetails("a-name-of-twenty-chars", 1, 2, choices));
    EXPECT_TRUE(manager.MP_AddPlayerDetails("second", 2, 3, choices));
    EXPECT_TRUE(manager.MP_AddPlayerDetails("third", 3, 4, choices));
    // Four records are all there is; the fifth player is turned away and leaves no trace in the
    // lookups.
    EXPECT_FALSE(manager.MP_AddPlayerDetails("fifth", 4, 5, choices));
    EXPECT_EQ(nullptr, manager.MP_GetPlayerNameForPlayer(5));

    // Lookups go both ways between device numbers, which start at 0, and player numbers, which
    // start at 1.
    EXPECT_EQ(1, manager.MP_GetPlayerIndexForDevice(0)) << "the host's own record";
    EXPECT_EQ(3, manager.MP_GetDeviceIndexForPlayer(4));
    // Names are cut to 20 characters; this one has 22.
    EXPECT_STREQ("a-name-of-twenty-cha", manager.MP_GetPlayerNameForPlayer(2));
    EXPECT_EQ(255, manager.MP_GetPlayerIndexForDevice(9));
    EXPECT_EQ(255, manager.MP_GetDeviceIndexForPlayer(7));
    // Reads the last two choices back as one number: 0x10 + 256 * 0x02 = 0x210, so both bytes were
    // kept in their places.
    EXPECT_EQ(0x210, manager.GetPlayer(0).record.choices[3] + 256 * manager.GetPlayer(0).record.choices[4]);

    // A disconnected player's record is not reused; a removed one is.
    manager.MP_SetPlayerDisconnected(2);
    // The disconnected player still occupies a record, so the table is as full as before.
    EXPECT_FALSE(manager.MP_AddPlayerDetails("late", 5, 2, choices));
    manager.MP_RemovePlayerDetails(3);
    EXPECT_TRUE(manager.MP_AddPlayerDetails("late", 5, 3, choices));
    EXPECT_EQ(5, manager.MP_GetDeviceIndexForPlayer(3));

    manager.MP_AddPingValueToPlayer(3, 42);
    EXPECT_EQ(42, manager.GetPlayer(3).ping);
}

// Kind -1 marks a free slot. A new message takes a free slot and is dropped when there is none.
TEST(MpManagerTest, ConnectionMessagesFillThirtyTwoSlots) {
    CFakeClock clock;
    MpManager manager(clock);
    // A null text must be ignored without using up a slot.
    manager.AddNewConnectionMsg(nullptr, 1);
    EXPECT_EQ(-1, manager.GetConnectionMsg(0).kind);
    // Kinds 0 to 32 go in, so slot i holds kind i; slot 31 still showing 31 proves that the last
    // message replaced nothing.
    for (int i = 0; i < 33; ++i)
        manager.AddNewConnectionMsg("a text longer than twenty bytes", i);
    EXPECT_EQ(31, manager.GetConnectionMsg(31).kind) << "the 33rd is dropped";
    EXPECT_STREQ("a text longer than t", manager.GetConnectionMsg(0).text);
    EXPECT_EQ(4000, manager.GetConnectionMsg(0).timeLeft);
    // Frees a slot in the middle of a full list; the next message must land there.
    manager.RemoveConnectionMsg(4);
    manager.AddNewConnectionMsg("again", 99);
    EXPECT_EQ(99, manager.GetConnectionMsg(4).kind);
}

} // namespace mpmanagertest
