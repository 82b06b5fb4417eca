// Reliable messages between a host and a client through a network that
// loses, duplicates, delays and reorders datagrams: each arrives exactly
// once. The transport does not reorder, so order holds only when the
// network keeps it.
#include "CommsTestSupport.h"

#include "Multiplayer/GamePacket.h"
#include "Multiplayer/UDPPacket.h"

#include <gtest/gtest.h>

namespace {

using namespace mptest;

// Sends 10,000 numbered messages each way between two Comms objects and checks that every number
// comes out once at the other end. Both sides share one simulated network and one settable clock.
// A frame feeds new messages into both send queues, moves the clock by 16 ms, updates both sides
// and drains their rings into the received lists. The run ends when both lists are long enough and
// nothing waits for an acknowledgement; the lists are judged only then.
const SSocketAddress kHost{0x0A000001, 7891};
const SSocketAddress kClient{0x0A000002, 40001};
const int kMessages = 10000;

// One end of the link. peer is the slot of the other end, next the number its next message will
// carry, and received the numbers that came in, in order of arrival.
struct SSide {
    CRecordingServices services;
    std::unique_ptr<Comms> comms;
    int peer = 0;
    int next = 0;
    std::vector<int> received;
};

void open(SSide& side, CImpairedNetwork& network, const CFakeClock& clock, bool host) {
    side.comms.reset(new Comms(side.services, clock));
    side.services.comms = side.comms.get();
    // Every held datagram is an information line; warnings and errors stay.
    side.comms->SetLogPriority(Comms::LOG_WARNING);
    side.comms->AttachSocket(network.endpoint(host ? kHost : kClient), Comms::CONNECTION_LOCAL_WIFI, host);
    // The host's own record must go in first to take slot 0, so its peer gets slot 1; on the
    // client the host is slot 0.
    if (host)
        side.comms->AddDevice(peerRecord(kHost, "host"));
    side.peer = side.comms->AddDevice(peerRecord(host ? kClient : kHost));
    side.comms->Connected(side.peer);
    side.comms->InitRtt(side.peer, 60);
    side.comms->EnterGame();
}

// Keeps a few dozen numbered commands messages waiting to go.
void feed(SSide& side) {
    // The limit of 40 unacknowledged messages holds sending back while losses are repaired, and is
    // tested again before each message.
    for (int n = 0; n < 8 && side.next < kMessages && side.comms->GetSentQueueLength(side.peer) < 40; ++n) {
        UDPPacket packet(13 + 7);
        packet.InitMessageType(mp::MP_MESSAGE_COMMANDS);
        packet.addInt(side.next);
        packet.setMessageSize();
        packet.packMessage();
        ASSERT_FALSE(packet.isPacketError());
        ASSERT_EQ(Comms::SEND_OK, side.comms->PutMessageInQueue(packet.getMessageBody(), packet.getMessageLen(),
                                                               side.peer, true, false));
        ++side.next;
    }
}

void drain(SSide& side) {
    quarn::s32 length = 0;
    int device = -1;
    while (quarn::u8* message = side.comms->RecvData(length, device)) {
        ASSERT_EQ(side.peer, device);
        ASSERT_EQ(7, length);
        ASSERT_EQ(mp::MP_MESSAGE_COMMANDS, message[0]);
        // The number follows three bytes of type and size, which makes the 7 bytes checked above.
        GamePacket packet(message + 3, 4);
        side.received.push_back(packet.getInt());
    }
}

void expectEachOnce(const std::vector<int>& received, bool ordered, const char* direction) {
    std::vector<int> count(kMessages, 0);
    for (int index : received) {
        ASSERT_GE(index, 0) << direction;
        ASSERT_LT(index, kMessages) << direction;
        ++count[index];
    }
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(1, count[i]) << direction << ": message " << i;
    if (!ordered)
        return;
    // Indexing is in range here: every number was found exactly once, so the list has exactly
    // 10,000 entries.
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(i, received[i]) << direction;
    }
}

TEST(CommsImpairmentTest, ReliableMessagesArriveExactlyOnce) {
    struct SCase {
        const char* what;
        SImpairment impairment;
        bool ordered;
    };
    const SCase cases[] = {
        {"10% loss, duplication and reordering", SImpairment{0.1, 0.1, 0.1, 20, 120}, false},
        {"10% duplication, in order", SImpairment{0.0, 0.1, 0.0, 20, 0}, true},
    };
    const unsigned seed = 20261217;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
        CFakeClock clock;
        clock.time = 5000;
        CImpairedNetwork network(clock, c.impairment, seed);
        SSide host;
        SSide client;
        open(host, network, clock, true);
        open(client, network, clock, false);

        int frames = 0;
        for (; frames < 200000; ++frames) {
            // Tests for at least the full number, so that surplus copies end the loop too and are
            // then reported by expectEachOnce.
            if (host.received.size() >= kMessages && client.received.size() >= kMessages &&
                host.comms->AllMessagesAcked() && client.comms->AllMessagesAcked())
                break;
            feed(host);
            feed(client);
            clock.time += 16;
            host.comms->update();
            client.comms->update();
            drain(host);
            drain(client);
            // An ASSERT that fails in feed or drain leaves only that helper, so the loop has to
            // look for it and stop the test.
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
        ASSERT_LT(frames, 200000);
        expectEachOnce(client.received, c.ordered, "host to client");
        expectEachOnce(host.received, c.ordered, "client to host");
        EXPECT_TRUE(host.services.removed.empty());
        EXPECT_TRUE(client.services.removed.empty());
        EXPECT_EQ(0, host.comms->GetFirstErr());
        EXPECT_EQ(0, client.comms->GetFirstErr());
        if (c.impairment.loss > 0) {
            // Proves that the network really did harm: 20,000 messages at 10% should lose about
            // 2000, so 1000 leaves a wide margin.
            EXPECT_GT(network.lost, 1000);
        }
        EXPECT_GT(network.duplicated, 1000);
        // The host's pings measured the link on the way.
        EXPECT_TRUE(host.comms->IsRttMeasured(host.peer));
        EXPECT_LT(host.comms->GetRtt(host.peer), 60 + 120);
    }
}

} // namespace
