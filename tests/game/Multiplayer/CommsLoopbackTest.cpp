// The transport over real UDP sockets on the loopback address: two threads,
// each with its own transport and the system's monotonic clock; and the
// receive path, which must not allocate.
#include "CommsTestSupport.h"

#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/CUdpSocket.h"
#include "Multiplayer/GamePacket.h"
#include "Multiplayer/UDPPacket.h"

#include "support/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using namespace mptest;

// EXPECT is used because ASSERT needs a void function. A failed open is therefore reported here
// and still returns null, and the caller has to check for it.
std::unique_ptr<CUdpSocket> loopbackSocket() {
    CUdpSocket::SOptions options;
    options.bind = true;
    options.bindAddress = SSocketAddress::LOOPBACK;
    int errorNumber = 0;
    const char* step = "";
    std::unique_ptr<CUdpSocket> socket = CUdpSocket::open(options, errorNumber, step);
    EXPECT_NE(nullptr, socket) << step << " failed: errno " << errorNumber;
    return socket;
}

// The transport is built on references to clock and services, so comms is declared after them and
// destroyed before them. Once the threads run, each SPeer belongs to one thread, and the test
// reads it only after the join.
struct SPeer {
    CMonotonicClock clock;
    CRecordingServices services;
    std::unique_ptr<Comms> comms;
    int peer = 0;
    int sent = 0;
    std::vector<int> received;
};

// The host enters its own record before the other side's, so the index of the peer differs between
// the two sides and is kept in side.peer. The small starting round-trip time of 20 ms makes lost
// datagrams come again soon, well inside the ten seconds of the test.
void open(SPeer& side, std::unique_ptr<CUdpSocket> socket, const SSocketAddress& own, const SSocketAddress& other,
          bool host) {
    side.comms.reset(new Comms(side.services, side.clock));
    side.services.comms = side.comms.get();
    side.comms->SetLogPriority(Comms::LOG_WARNING);
    side.comms->AttachSocket(std::move(socket), Comms::CONNECTION_LOCAL_WIFI, host);
    if (host)
        side.comms->AddDevice(peerRecord(own, "host"));
    side.peer = side.comms->AddDevice(peerRecord(other));
    side.comms->Connected(side.peer);
    side.comms->InitRtt(side.peer, 20);
    side.comms->EnterGame();
}

// The buffer holds the 13 header bytes and a 7-byte message: one type byte, two length bytes and
// the four bytes of the number. drain() relies on this layout.
int sendNumbered(SPeer& side, int number) {
    UDPPacket packet(13 + 7);
    packet.InitMessageType(mp::MP_MESSAGE_COMMANDS);
    packet.addInt(number);
    packet.setMessageSize();
    packet.packMessage();
    return side.comms->PutMessageInQueue(packet.getMessageBody(), packet.getMessageLen(), side.peer, true, false);
}

// Reads every waiting message without allocating.
void drain(SPeer& side, std::vector<int>& into) {
    quarn::s32 length = 0;
    int device = -1;
    // A message of another type or length is skipped by the continue, which goes on to the next
    // RecvData, so the loop ends only when nothing is waiting. The one thing here that may grow is
    // the vector, so a caller that counts allocations reserves its room first.
    while (quarn::u8* message = side.comms->RecvData(length, device)) {
        if (message[0] != mp::MP_MESSAGE_COMMANDS || length != 7)
            continue;
        GamePacket packet(message + 3, 4);
        into.push_back(packet.getInt());
    }
}

// An ASSERT inside openPair() leaves only that function, so the tests look at ok to learn whether
// both sides are open.
struct SOpenPair {
    SPeer host;
    SPeer client;
    bool ok = false;
};

void openPair(SOpenPair& pair) {
    std::unique_ptr<CUdpSocket> hostSocket = loopbackSocket();
    std::unique_ptr<CUdpSocket> clientSocket = loopbackSocket();
    if (!hostSocket || !clientSocket)
        return;
    // Both sockets are bound before either side opens, since each needs the other's port. The
    // addresses are read now because the sockets are moved away below.
    const SSocketAddress hostAddress = hostSocket->localAddress();
    const SSocketAddress clientAddress = clientSocket->localAddress();
    ASSERT_NE(0, hostAddress.port);
    open(pair.host, std::move(hostSocket), hostAddress, clientAddress, true);
    open(pair.client, std::move(clientSocket), clientAddress, hostAddress, false);
    pair.ok = true;
}

TEST(CommsLoopbackTest, TwoThreadsExchangeReliableMessages) {
    SOpenPair pair;
    openPair(pair);
    ASSERT_TRUE(pair.ok);
    const int count = 500;
    const auto run = [count](SPeer& side) {
        // At most ten seconds, whatever happens.
        const quarn::u32 start = side.clock.nowMs();
        // The unsigned difference stays right when the millisecond counter wraps. With a sleep of
        // at least 1 ms each, 20000 frames last 20 seconds or more, so the time limit normally
        // ends the loop and the frame limit covers a clock that stands still.
        for (int frame = 0; frame < 20000 && side.clock.nowMs() - start < 10000; ++frame) {
            // At most 31 messages are left unacknowledged, the number the transport sends without
            // holding any back. The numbers run from 0 to 499.
            while (side.sent < count && side.comms->GetSentQueueLength(side.peer) < 31)
                if (sendNumbered(side, side.sent++) != Comms::SEND_OK)
                    return;
            side.comms->update();
            drain(side, side.received);
            if (side.received.size() >= static_cast<size_t>(count) && side.sent == count &&
                side.comms->AllMessagesAcked())
                // Linger a little so the other side's last messages get their acknowledgements.
                for (int linger = 0; linger < 300; ++linger) {
                    side.comms->update();
                    drain(side, side.received);
                    usleep(1000);
                }
            // The linger loop is the whole body of the if above, so the condition is tested again
            // to leave the function.
            if (side.received.size() >= static_cast<size_t>(count) && side.sent == count &&
                side.comms->AllMessagesAcked())
                return;
            usleep(1000);
        }
    };
    // Each thread touches only its own side, so the two meet only through the sockets and need no
    // lock.
    std::thread host([&] { run(pair.host); });
    std::thread client([&] { run(pair.client); });
    host.join();
    client.join();
    for (SPeer* side : {&pair.host, &pair.client}) {
        std::vector<int> expected(count);
        for (int i = 0; i < count; ++i)
            expected[i] = i;
        std::vector<int> received = side->received;
        // Arrival order is not part of this test. Sorting still shows a loss or a duplicate: 0, 2,
        // 1 passes as 0, 1, 2, while 0, 1, 1 does not.
        std::sort(received.begin(), received.end());
        EXPECT_EQ(expected, received);
        EXPECT_TRUE(side->comms->AllMessagesAcked());
        // The first error stays until it is reset, so zero here covers the whole run.
        EXPECT_EQ(0, side->comms->GetFirstErr());
    }
}

TEST(CommsLoopbackTest, ReceivingAllocatesNothing) {
    SOpenPair pair;
    openPair(pair);
    ASSERT_TRUE(pair.ok);
    // A full window: all of it is in the client's socket at once.
    const int count = 31;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(Comms::SEND_OK, sendNumbered(pair.host, i));

    std::vector<int> received;
    // Reserved before the counter starts, so that push_back in drain() does not count as an
    // allocation.
    received.reserve(count);
    int allocations = -1;
    {
        // Only the client's updates and drains run while the counter lives. The result is copied
        // out and checked after the block, where assertions may allocate freely.
        const kvtest::CAllocationCounter counter;
        for (int frame = 0; frame < 2000 && received.size() < static_cast<size_t>(count); ++frame) {
            pair.client.comms->update();
            drain(pair.client, received);
            usleep(500);
        }
        // The client's acknowledgements go out in the same frames.
        for (int frame = 0; frame < 3; ++frame) {
            usleep(50000);
            pair.client.comms->update();
        }
        allocations = counter.allocations();
    }
    EXPECT_EQ(count, static_cast<int>(received.size()));
    EXPECT_EQ(0, allocations);
    // The host has not been updated since it sent, so its own work stays out of the count. It now
    // reads the acknowledgements that have been waiting in its socket.
    for (int frame = 0; frame < 2000 && !pair.host.comms->AllMessagesAcked(); ++frame) {
        pair.host.comms->update();
        usleep(500);
    }
    EXPECT_TRUE(pair.host.comms->AllMessagesAcked());
}

} // namespace
