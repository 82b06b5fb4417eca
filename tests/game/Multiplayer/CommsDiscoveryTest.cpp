// Discovery, joining, the full room and leaving: one host and several
// clients in this process over real loopback sockets (the search
// broadcasts to 127.255.255.255, the host listens on a port the system
// picks), and the host's care with strangers on a scripted socket and a
// settable clock. Every loop is bounded in frames and time.
#include "CommsTestSupport.h"

#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/CUdpSocket.h"
#include "Multiplayer/UDPPacket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace commsdiscoverytest {

using namespace mptest;

// Runs whole Comms objects from search to join to goodbye, and counts datagrams where the exact
// traffic matters. The loopback tests start the host or listener first, because the client needs
// the port the system gave it, and then call update() on the devices in turn; a device left out of
// the frame loop takes in nothing. Where the answer interval or the join timeout matters, the host
// gets a settable clock that the test moves by hand. GetDevicesNo counts the host's own slot and
// devices that have not joined, while GetConnectedDevicesNo counts the joined clients.
constexpr quarn::u32 LOOPBACK_BROADCAST = 0x7FFFFFFFu;
// At most this many frames of a millisecond each wait for a condition.
constexpr int MAX_FRAMES = 3000;

// One player with a Comms, clock and services of its own, so several can live in one process. The
// comms member stands last and is destroyed first, while what it refers to still exists.
struct SLoopbackDevice {
    CMonotonicClock clock;
    CRecordingServices services;
    std::unique_ptr<Comms> comms;

    explicit SLoopbackDevice(int maxPlayers) {
        comms.reset(new Comms(services, clock));
        services.comms = comms.get();
        services.maxPlayers = maxPlayers;
        comms->SetLogPriority(Comms::LOG_ERROR);
    }
    // Game messages waiting in the ring, by type.
    std::vector<int> drainTypes() {
        std::vector<int> types;
        quarn::s32 length = 0;
        int device = 0;
        while (quarn::u8* message = comms->RecvData(length, device))
            types.push_back(message[0]);
        return types;
    }
};

// Starts a host on a port the system picks: 0 must be set before StartServer_WiFi, and GetHostPort
// gives the real one afterwards. The checks are EXPECTs because an ASSERT cannot stand in a
// function that returns a value.
std::unique_ptr<SLoopbackDevice> startHost(int maxPlayers, const char* name = "host") {
    std::unique_ptr<SLoopbackDevice> host(new SLoopbackDevice(maxPlayers));
    Comms::SNetworkOptions options;
    options.hostPort = 0;
    host->comms->SetNetworkOptions(options);
    host->comms->SetLocalDeviceName(name);
    EXPECT_TRUE(host->comms->StartServer_WiFi(true));
    EXPECT_EQ(Comms::COMMS_CONNECTING, host->comms->GetState());
    EXPECT_NE(0, host->comms->GetHostPort());
    return host;
}

// The options go in before the start, which sets the search going towards this port on the
// loopback broadcast address.
std::unique_ptr<SLoopbackDevice> startClient(quarn::u16 hostPort, const char* name) {
    std::unique_ptr<SLoopbackDevice> client(new SLoopbackDevice(4));
    Comms::SNetworkOptions options;
    options.hostPort = hostPort;
    options.broadcastAddress = LOOPBACK_BROADCAST;
    client->comms->SetNetworkOptions(options);
    client->comms->SetLocalDeviceName(name);
    EXPECT_TRUE(client->comms->StartClient_WiFi(true));
    EXPECT_EQ(Comms::COMMS_DISCOVERING, client->comms->GetState());
    return client;
}

// Frames of every device until done holds; false when it never did.
bool runUntil(const std::vector<SLoopbackDevice*>& devices, const std::function<bool()>& done) {
    // The deadline backs up the frame limit, since a sleep of a millisecond can take much longer
    // on a busy machine. The condition is tested after every device had its turn in the frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int frame = 0; frame < MAX_FRAMES && std::chrono::steady_clock::now() < deadline; ++frame) {
        for (SLoopbackDevice* device : devices)
            device->comms->update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Has no condition to wait for, so it suits checks that something does not happen, or happens an
// exact number of times.
void runFrames(const std::vector<SLoopbackDevice*>& devices, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        for (SLoopbackDevice* device : devices)
            device->comms->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(CommsDiscoveryTest, ClientsFindTheHostJoinAndTheRoomRefusesOneTooMany) {
    struct SCase {
        const char* what;
        int maxPlayers;
        int clients;
    };
    // The host takes one of the places, so there is one client too many in both cases: three of
    // four may join in the first, one of two in the second.
    const SCase cases[] = {
        {"four-player room, four clients", 4, 4},
        {"two-player room, two clients", 2, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SLoopbackDevice> host = startHost(c.maxPlayers);
        std::vector<std::unique_ptr<SLoopbackDevice>> clients;
        std::vector<SLoopbackDevice*> all{host.get()};
        for (int i = 0; i < c.clients; ++i) {
            clients.push_back(startClient(host->comms->GetHostPort(), i == 0 ? "first" : "other"));
            all.push_back(clients.back().get());
        }
        ASSERT_TRUE(runUntil(all, [&] {
            for (auto& client : clients)
                if (client->comms->GetDevicesNo() != 1)
                    return false;
            return true;
        })) << "every client lists the host once";
        for (auto& client : clients)
            EXPECT_STREQ("host", client->comms->GetDeviceDetails(0)->name);

        const int allowed = c.maxPlayers - 1;
        for (int i = 0; i < allowed; ++i)
            ASSERT_TRUE(clients[i]->comms->ConnectToServer_LocalWiFi(0));
        ASSERT_TRUE(runUntil(all, [&] { return host->comms->GetConnectedDevicesNo() == allowed; }));
        EXPECT_EQ(Comms::COMMS_CONNECTING, clients[0]->comms->GetState());
        EXPECT_TRUE(clients[0]->comms->IsDeviceConnected(0));

        SLoopbackDevice& refused = *clients.back();
        // The call succeeds here as well, because the client cannot know yet that the room is
        // full; the refusal comes back as a message in its ring.
        ASSERT_TRUE(refused.comms->ConnectToServer_LocalWiFi(0));
        std::vector<int> refusedTypes;
        // Draining empties the ring, so the types are gathered across frames instead of being
        // looked at once.
        ASSERT_TRUE(runUntil(all, [&] {
            for (int type : refused.drainTypes())
                refusedTypes.push_back(type);
            return !refusedTypes.empty();
        }));
        EXPECT_EQ(mp::MP_MESSAGE_SERVER_FULL, refusedTypes.front());
        // The connected clients keep sending their details (16 in all) and are
        // taken again each time, never refused.
        runFrames(all, 40);
        EXPECT_EQ(allowed, host->comms->GetConnectedDevicesNo());
        for (int i = 0; i < allowed; ++i)
            for (int type : clients[i]->drainTypes())
                EXPECT_NE(mp::MP_MESSAGE_SERVER_FULL, type) << "client " << i;
        // Slot 0 is the host's own. The client named first runs its frames ahead of the others, so
        // its search reaches the host first and takes slot 1.
        const SDeviceDetails* first = host->comms->GetDeviceDetails(1);
        ASSERT_NE(nullptr, first);
        EXPECT_STREQ("first", first->name);
    }
}

// A listener on the host's port counts what one search sends.
TEST(CommsDiscoveryTest, ALocalSearchSendsFifteenDiscoveryDatagrams) {
    CUdpSocket::SOptions options;
    options.bind = true;
    int errorNumber = 0;
    const char* step = "";
    std::unique_ptr<CUdpSocket> listener = CUdpSocket::open(options, errorNumber, step);
    ASSERT_NE(nullptr, listener) << step << " errno " << errorNumber;
    std::unique_ptr<SLoopbackDevice> client = startClient(listener->localAddress().port, "searcher");

    // Empties the listener's socket and counts what was in it, so a second call sees only what
    // came since. The limit of 1000 keeps a flood from holding the test.
    const auto countDatagrams = [&] {
        int count = 0;
        quarn::u8 buffer[64];
        std::size_t length = 0;
        SSocketAddress from;
        for (int i = 0; i < 1000; ++i) {
            if (listener->receiveFrom(buffer, sizeof buffer, length, from, errorNumber) !=
                IDatagramSocket::RECEIVE_DATAGRAM)
                break;
            EXPECT_EQ(4u, length);
            // The top byte is widened before its shift, since a value of 0x80 or more shifted by
            // 24 does not fit a signed int.
            const quarn::u32 key = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (quarn::u32(buffer[3]) << 24);
            EXPECT_EQ(mp::GAME_KEY, key) << "the key, little-endian";
            ++count;
        }
        return count;
    };
    runFrames({client.get()}, 60);
    EXPECT_EQ(15, countDatagrams());
    runFrames({client.get()}, 20);
    EXPECT_EQ(0, countDatagrams()) << "then it only listens";
    client->comms->ResetDiscover();
    runFrames({client.get()}, 60);
    EXPECT_EQ(15, countDatagrams());
}

// An online client's match server by name: looked up once, off the main
// thread, then one discovery datagram a frame goes to it. ("localhost"
// resolves from the hosts file; the test asks no name server.)
TEST(CommsDiscoveryTest, AnOnlineClientLooksTheServerUpOnceAndSendsEveryFrame) {
    CUdpSocket::SOptions options;
    options.bind = true;
    options.bindAddress = SSocketAddress::LOOPBACK;
    int errorNumber = 0;
    const char* step = "";
    std::unique_ptr<CUdpSocket> server = CUdpSocket::open(options, errorNumber, step);
    ASSERT_NE(nullptr, server) << step << " errno " << errorNumber;

    SLoopbackDevice client(4);
    client.comms->SetMatchServer("localhost", server->localAddress().port);
    ASSERT_TRUE(client.comms->StartClient_WiFi(false));
    int frames = 0;
    int received = 0;
    quarn::u8 buffer[64];
    std::size_t length = 0;
    SSocketAddress from;
    // Until the name is known nothing goes out; then one datagram a frame.
    ASSERT_TRUE(runUntil({&client}, [&] {
        ++frames;
        while (server->receiveFrom(buffer, sizeof buffer, length, from, errorNumber) == IDatagramSocket::RECEIVE_DATAGRAM)
            ++received;
        return received >= 20;
    }));
    // Frames in which the name was still being looked up sent nothing, so the count may lag behind
    // the frames but not pass them.
    EXPECT_LE(received, frames);
    // The condition emptied the server's socket after the last update, so nothing old is left and
    // the next 30 frames must add exactly 30.
    const int before = received;
    runFrames({&client}, 30);
    while (server->receiveFrom(buffer, sizeof buffer, length, from, errorNumber) == IDatagramSocket::RECEIVE_DATAGRAM)
        ++received;
    EXPECT_EQ(before + 30, received) << "every frame while discovering";
    EXPECT_EQ(0, client.comms->GetErrorCount());
}

TEST(CommsDiscoveryTest, AHostThatQuitsLeavesTheListAndTheSearchStartsAgain) {
    std::unique_ptr<SLoopbackDevice> host = startHost(4);
    std::unique_ptr<SLoopbackDevice> client = startClient(host->comms->GetHostPort(), "client");
    // Waits for the search to run out as well as for the host to be listed; otherwise a high
    // counter at the end would not prove that a new search began.
    ASSERT_TRUE(runUntil({host.get(), client.get()}, [&] {
        return client->comms->GetDevicesNo() == 1 && client->comms->GetDiscoveryCounter() == 0;
    }));

    quarn::u8 quit[mp::HEADER_SIZE + 1] = {};
    quit[mp::HEADER_SIZE] = mp::MP_MESSAGE_QUIT;
    // The client has not joined, so the host only knows it; without the last argument a send to
    // all devices would pass it by.
    EXPECT_EQ(Comms::SEND_OK, host->comms->PutMessageInQueue(quit, sizeof quit, mp::ALL_DEVICES, false, true));
    host->comms->CleanUp(true);
    ASSERT_TRUE(runUntil({client.get()}, [&] { return client->comms->GetDevicesNo() == 0; }));
    // The update that drops the host may already have sent the first datagram of the new search,
    // so one less than the full count is accepted too.
    EXPECT_GE(client->comms->GetDiscoveryCounter(), Comms::DISCOVERY_COUNT - 1) << "a new search of 15";
}

// --- The host and strangers, on a scripted socket -----------------------------

class CScriptedSockets : public IDatagramSocketFactory {
public:
    // Hands the socket over to the caller and keeps a raw pointer for the test. The port asked for
    // is reported as the bound one, as no system is there to pick another.
    std::unique_ptr<IDatagramSocket> open(bool, bool, quarn::u16 port, int&, const char*&,
                                          SSocketAddress& bound) override {
        std::unique_ptr<CScriptedSocket> opened(new CScriptedSocket());
        socket = opened.get();
        bound = SSocketAddress{0, port};
        return opened;
    }
    CScriptedSocket* socket = nullptr;
};

// A host whose socket the test scripts.
struct CScriptedHost : public CScriptedSockets, public Comms {
    // The factory base is listed first, so it is complete when its pointer goes to Comms and is
    // still there while Comms is destroyed.
    CScriptedHost(ICommsServices& services, const IClock& clock) : Comms(services, clock, this) {}
};

// Lowest byte first, as the search sends it: a key of 0x11223344 would become 44 33 22 11.
Bytes discoveryKey() {
    return Bytes{static_cast<quarn::u8>(mp::GAME_KEY), static_cast<quarn::u8>(mp::GAME_KEY >> 8),
                 static_cast<quarn::u8>(mp::GAME_KEY >> 16), static_cast<quarn::u8>(mp::GAME_KEY >> 24)};
}

SSocketAddress stranger(int i) {
    return SSocketAddress{0x0A000002u + static_cast<quarn::u32>(i), 7890};
}

// Counts over everything sent so far, so the expected numbers are running totals. Byte 13 is the
// message type behind the header, and the size check guards the read.
int answersTo(const CScriptedSocket& socket, const SSocketAddress& to) {
    int count = 0;
    for (const SDatagram& sent : socket.sent)
        if (sent.peer == to && sent.bytes.size() > 13 && sent.bytes[13] == mp::MP_MESSAGE_DEVICE_DETAILS)
            ++count;
    return count;
}

TEST(CommsDiscoveryTest, AHostAnswersStrangersSparinglyAndForgetsThoseThatDoNotJoin) {
    CFakeClock clock;
    clock.time = 1000;
    CRecordingServices services;
    CScriptedHost host(services, clock);
    services.comms = &host;
    host.SetLogPriority(Comms::LOG_ERROR);
    host.SetLocalDeviceName("host");
    ASSERT_TRUE(host.StartServer_WiFi(true));
    ASSERT_NE(nullptr, host.socket);

    // One stranger's key three times: answered at once and again after a second.
    host.socket->inbox.push_back(SDatagram{stranger(0), discoveryKey()});
    host.update();
    EXPECT_EQ(2, host.GetDevicesNo());
    EXPECT_EQ(1, answersTo(*host.socket, stranger(0)));
    clock.time += 500;
    host.socket->inbox.push_back(SDatagram{stranger(0), discoveryKey()});
    host.update();
    EXPECT_EQ(1, answersTo(*host.socket, stranger(0))) << "not twice within a second";
    // The first answer went out at 1000. The key at 1500 came too early, while this one at 2100 is
    // 1100 ms after that answer.
    clock.time += 600;
    host.socket->inbox.push_back(SDatagram{stranger(0), discoveryKey()});
    host.update();
    EXPECT_EQ(2, answersTo(*host.socket, stranger(0)));
    EXPECT_EQ(2, host.GetDevicesNo()) << "one slot per address";

    // Bytes that are not the key take no slot.
    host.socket->inbox.push_back(SDatagram{stranger(1), Bytes{1, 2, 3, 4}});
    host.update();
    EXPECT_EQ(2, host.GetDevicesNo());

    // At most eight devices wait to join.
    for (int i = 1; i <= 12; ++i)
        host.socket->inbox.push_back(SDatagram{stranger(i), discoveryKey()});
    // Stranger 0 is still waiting, so 13 addresses compete for eight places: strangers 1 to 7 get
    // in, 8 to 12 do not, and the host's own slot makes nine.
    host.update();
    EXPECT_EQ(1 + Comms::MAX_PENDING_JOINS, host.GetDevicesNo());

    // None joined: five seconds later all are forgotten, the host's own slot stays.
    clock.time += Comms::JOIN_TIMEOUT_MS + 1;
    host.update();
    EXPECT_EQ(1, host.GetDevicesNo());
    EXPECT_TRUE(host.IsDeviceKnown(0));
}

TEST(CommsDiscoveryTest, ADeviceThatJoinsIsNotForgotten) {
    CFakeClock clock;
    clock.time = 1000;
    CRecordingServices services;
    CScriptedHost host(services, clock);
    services.comms = &host;
    host.SetLogPriority(Comms::LOG_ERROR);
    ASSERT_TRUE(host.StartServer_WiFi(true));
    host.socket->inbox.push_back(SDatagram{stranger(0), discoveryKey()});
    host.update();

    UDPPacket details(13 + 34);
    details.addByte(mp::MP_MESSAGE_DEVICE_DETAILS);
    details.addInt(static_cast<quarn::s32>(mp::GAME_KEY));
    const quarn::u8 game[9] = {};
    details.addBytes(game, 9);
    // Twenty letters without the literal's terminator, so the name read back below is a proper
    // string only if the receiver ends it itself.
    details.addBytes("ABCDEFGHIJKLMNOPQRST", 20);
    details.packMessage();
    host.socket->inbox.push_back(
        SDatagram{stranger(0), Bytes(details.getMessageBody(), details.getMessageBody() + details.getMessageLen())});
    host.update();
    ASSERT_TRUE(host.IsDeviceConnected(1));
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRST", host.GetDeviceDetails(1)->name) << "all twenty characters kept";
    clock.time += Comms::JOIN_TIMEOUT_MS + 1;
    host.update();
    EXPECT_TRUE(host.IsDeviceConnected(1));
}

} // namespace commsdiscoverytest

namespace commsdiscoverytest {

// A player who stays on the search for longer than the host waits for a
// join still joins: the host forgot the device its discovery made known,
// and the join's game key makes it known again.
TEST(CommsDiscoveryTest, AClientThatJoinsAfterTheHostForgotItStillJoins) {
    // Only the host runs on the settable clock; the client keeps real time, so the host's wait can
    // end at once without disturbing the client's search.
    CFakeClock clock;
    clock.time = 1000;
    CRecordingServices services;
    services.maxPlayers = 4;
    Comms host(services, clock);
    services.comms = &host;
    host.SetLogPriority(Comms::LOG_ERROR);
    Comms::SNetworkOptions options;
    options.hostPort = 0;
    host.SetNetworkOptions(options);
    host.SetLocalDeviceName("host");
    ASSERT_TRUE(host.StartServer_WiFi(true));
    std::unique_ptr<SLoopbackDevice> client = startClient(host.GetHostPort(), "late");
    // The host is a bare Comms on another clock, which runUntil cannot take, so this loop updates
    // both sides itself.
    const auto run = [&](const std::function<bool()>& done) {
        for (int frame = 0; frame < MAX_FRAMES; ++frame) {
            host.update();
            client->comms->update();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(run([&] { return client->comms->GetDevicesNo() == 1 && host.GetDevicesNo() == 2; }));
    // The discovery's last datagrams answered, the host's wait runs out.
    runFrames({client.get()}, 30);
    // Reads the search datagrams that piled up during the client's 30 frames, before the clock
    // moves. One left over until after the timeout could make the device known again and spoil the
    // count of 1.
    host.update();
    clock.time += Comms::JOIN_TIMEOUT_MS + 1;
    host.update();
    ASSERT_EQ(1, host.GetDevicesNo()) << "the host forgot the device";

    ASSERT_TRUE(client->comms->ConnectToServer_LocalWiFi(0));
    ASSERT_TRUE(run([&] { return host.GetConnectedDevicesNo() == 1; })) << "the late join was dropped";
    EXPECT_STREQ("late", host.GetDeviceDetails(1)->name);
}

} // namespace commsdiscoverytest
