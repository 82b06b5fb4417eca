// Reliable delivery, acknowledgements, round-trip times, pings and idle
// peers, on a scripted socket and a settable clock.
#include "CommsTestSupport.h"

#include "Multiplayer/GamePacket.h"
#include "Multiplayer/UDPPacket.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace mptest;
using quarn::u32;
using quarn::u8;

const SSocketAddress kHostAddress{0x0A000001, 7891};
const SSocketAddress kPeerAddress{0x0A000002, 40000};

// Runs one transport by hand. send() goes through the transport into socket->sent, receive() fills
// socket->inbox, and nothing is read or resent until frame() moves the clock and calls update().
// The tests then look at the sent headers, the drained messages and the calls noted in services.
class CommsTest : public ::testing::Test {
protected:
    void SetUp() override { open(true); }

    // Starts from a fresh transport each time, so a test can call it again to change from host to
    // client. As host, the transport lists itself as device 0 and the peer after it. As client,
    // the host is the only device.
    void open(bool host) {
        clock.time = 100000;
        comms.reset(new Comms(services, clock));
        services.comms = comms.get();
        std::unique_ptr<CScriptedSocket> owned(new CScriptedSocket);
        // The transport owns the socket from here on. The raw pointer is for scripting it and is
        // valid only until the transport closes it or open() runs again.
        socket = owned.get();
        comms->AttachSocket(std::move(owned), Comms::CONNECTION_LOCAL_WIFI, host);
        if (host) {
            ASSERT_EQ(0, comms->AddDevice(peerRecord(kHostAddress, "host")));
            peer = comms->AddDevice(peerRecord(kPeerAddress, "client"));
        } else {
            peer = comms->AddDevice(peerRecord(kHostAddress, "host"));
        }
        comms->Connected(peer);
        comms->EnterGame();
    }

    // Sends a message of a single type byte. A negative device stands for the peer.
    int send(u8 type, bool reliable, int device = -1) {
        Bytes bytes = datagram({type});
        return comms->PutMessageInQueue(bytes.data(), static_cast<quarn::s32>(bytes.size()), device < 0 ? peer : device,
                                        reliable, false);
    }
    // What reached the socket with this first message type.
    std::vector<SDatagramHeader> sentOfType(u8 type) const {
        // The message type is the first byte after the 13 header bytes, and a datagram without a
        // message is passed over. Resends count as entries of their own, while a send refused by
        // the socket leaves none.
        std::vector<SDatagramHeader> headers;
        for (const SDatagram& d : socket->sent)
            if (d.bytes.size() > 13 && d.bytes[13] == type)
                headers.push_back(headerOf(d.bytes));
        return headers;
    }
    void receive(const SDatagramHeader& header, const Bytes& message) {
        socket->inbox.push_back(SDatagram{peerAddress(), withHeader(header, message)});
    }
    SSocketAddress peerAddress() const { return comms->GetDeviceDetails(peer)->address; }
    bool frame(u32 ms) {
        clock.time += ms;
        return comms->update();
    }
    // Each message is copied out, since RecvData hands back a pointer into memory the transport
    // keeps.
    std::vector<Bytes> drain() {
        std::vector<Bytes> messages;
        quarn::s32 length = 0;
        int device = -1;
        while (u8* message = comms->RecvData(length, device))
            messages.emplace_back(message, message + length);
        return messages;
    }
    // With the default mask of 0 the datagram acknowledges nothing.
    static SDatagramHeader reliable(u32 sequence, u32 highest = 0, u32 mask = 0) {
        SDatagramHeader h;
        h.reliable = true;
        h.sequence = sequence;
        h.highest = highest;
        h.mask = mask;
        return h;
    }
    // Bit n of the mask stands for the number highest - n. So highest 1 with mask 3 acknowledges 1
    // and 0, and highest 31 with mask 1 acknowledges 31 alone.
    static SDatagramHeader acking(u32 highest, u32 mask) {
        SDatagramHeader h;
        h.highest = highest;
        h.mask = mask;
        return h;
    }
    static Bytes ping(int number, int value) {
        // One type byte and two integers of four bytes make 9 bytes.
        GamePacket packet(9);
        packet.addByte(mp::MP_MESSAGE_PING);
        packet.addInt(number);
        packet.addInt(value);
        return Bytes(packet.getMessageBody(), packet.getMessageBody() + 9);
    }

    // clock and services come before comms, which holds references to them and so has to be
    // destroyed first.
    CFakeClock clock;
    CRecordingServices services;
    std::unique_ptr<Comms> comms;
    CScriptedSocket* socket = nullptr;
    int peer = -1;
};

TEST_F(CommsTest, The32ndUnacknowledgedDatagramWaitsForAnAcknowledgement) {
    // The last of the 32 also gives SEND_OK, because a held datagram counts as accepted. Only the
    // numbers 0 to 30 reach the socket.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(Comms::SEND_OK, send(mp::MP_MESSAGE_KICK, true));
    ASSERT_EQ(31u, sentOfType(mp::MP_MESSAGE_KICK).size());
    EXPECT_EQ(30u, sentOfType(mp::MP_MESSAGE_KICK).back().sequence);
    // Time alone does not release the held datagram.
    frame(1);
    EXPECT_EQ(31u, sentOfType(mp::MP_MESSAGE_KICK).size());

    receive(acking(0, 1), {mp::MP_MESSAGE_ACK});
    frame(1);
    const std::vector<SDatagramHeader> sent = sentOfType(mp::MP_MESSAGE_KICK);
    ASSERT_EQ(32u, sent.size());
    EXPECT_EQ(31u, sent.back().sequence);
    EXPECT_TRUE(sent.back().reliable);
    // Of 32 queued datagrams number 0 is acknowledged, which makes room for number 31 and leaves
    // 31 waiting.
    EXPECT_EQ(31, comms->GetSentQueueLength(peer));
}

TEST_F(CommsTest, ResendComesAtTheFirstFrameAfterRoundTripPlus132) {
    comms->InitRtt(peer, 100);
    const u32 start = clock.time;
    send(mp::MP_MESSAGE_KICK, true);
    // The limit of 1000 ms ends the loop if the resend never comes.
    while (sentOfType(mp::MP_MESSAGE_KICK).size() == 1 && clock.time < start + 1000)
        frame(1);
    // 100 + 132 is 232, and at exactly 232 ms the datagram still waits. The first frame past it is
    // at 233.
    EXPECT_EQ(start + 233, clock.time);
    const std::vector<SDatagramHeader> sent = sentOfType(mp::MP_MESSAGE_KICK);
    ASSERT_EQ(2u, sent.size());
    // A resend keeps its number, which is how the receiver knows it for a duplicate.
    EXPECT_EQ(sent[0].sequence, sent[1].sequence);
}

TEST_F(CommsTest, DuplicateIsDroppedWithoutApplyingItsAcknowledgements) {
    send(mp::MP_MESSAGE_KICK, true);
    send(mp::MP_MESSAGE_KICK, true);
    // The first copy acknowledges number 0 and leaves one datagram queued. The second has the same
    // number 0 but acknowledges 1 and 0. Had its header been applied, the queue would be empty
    // instead of holding one.
    receive(reliable(0, 0, 1), {mp::MP_MESSAGE_FINISHEDLOADING});
    receive(reliable(0, 1, 3), {mp::MP_MESSAGE_FINISHEDLOADING});
    ASSERT_TRUE(frame(1));
    EXPECT_EQ(1u, drain().size());
    EXPECT_EQ(1, comms->GetSentQueueLength(peer));
}

TEST_F(CommsTest, AcknowledgementsRemoveOnlyDatagramsReallySent) {
    for (int i = 0; i < 32; ++i)
        send(mp::MP_MESSAGE_KICK, true);
    // Number 31 is still held: an acknowledgement naming it is not believed.
    receive(acking(31, 1), {mp::MP_MESSAGE_ACK});
    frame(1);
    EXPECT_EQ(32, comms->GetSentQueueLength(peer));
    EXPECT_EQ(31u, sentOfType(mp::MP_MESSAGE_KICK).size());
}

TEST_F(CommsTest, ReliableNumbersOutsideTheWindowAreRefused) {
    // Each message is drained at once so the ring does not fill up. Afterwards 299 is the highest
    // number received.
    for (u32 n = 0; n < 300; ++n) {
        receive(reliable(n), {mp::MP_MESSAGE_FINISHEDLOADING});
        frame(1);
        drain();
    }
    struct SCase {
        const char* what;
        u32 sequence;
        size_t delivered;
    };
    // The order of the cases matters. Number 332 is refused while 299 is the highest, being 33
    // ahead, and the same number is taken in the last case, after 300 has arrived and it is only
    // 32 ahead.
    const SCase cases[] = {
        {"older than the remembered numbers", 10, 0},
        {"remembered duplicate", 200, 0},
        {"too far ahead", 299 + 33, 0},
        {"next", 300, 1},
        {"ahead inside the window", 300 + 32, 1},
    };
    for (const SCase& c : cases) {
        receive(reliable(c.sequence), {mp::MP_MESSAGE_FINISHEDLOADING});
        frame(1);
        EXPECT_EQ(c.delivered, drain().size()) << c.what;
    }
}

TEST_F(CommsTest, FullRingRefusesADatagramWithoutAcknowledgingIt) {
    SDatagramHeader unreliable;
    // 255 messages fill the ring. They are unreliable, so no reliable number has been used up when
    // number 0 arrives.
    for (int i = 0; i < 255; ++i)
        receive(unreliable, {mp::MP_MESSAGE_FINISHEDLOADING});
    ASSERT_TRUE(frame(1));
    EXPECT_TRUE(comms->QueueIsFull());

    receive(reliable(0), {mp::MP_MESSAGE_FINISHEDLOADING});
    // update() reports the refused datagram with false, and the 255 messages already stored are
    // untouched.
    EXPECT_FALSE(frame(1));
    EXPECT_EQ(255u, drain().size());
    // Not acknowledged, so the sender's copy arrives and is taken.
    send(mp::MP_MESSAGE_KICK, false);
    // Every datagram carries the acknowledgement fields, so an unreliable send shows what the
    // transport has noted as received. A mask of 0 means number 0 was not.
    EXPECT_EQ(0u, sentOfType(mp::MP_MESSAGE_KICK).back().mask);
    receive(reliable(0), {mp::MP_MESSAGE_FINISHEDLOADING});
    ASSERT_TRUE(frame(1));
    EXPECT_EQ(1u, drain().size());
}

TEST_F(CommsTest, BareAcknowledgementOnlyToAPeerThatSentReliably) {
    receive(SDatagramHeader(), {mp::MP_MESSAGE_EMPTYTURN, 0, 0, 0, 0, 0, 0});
    // Two seconds pass without an acknowledgement, because nothing reliable has come in.
    for (int i = 0; i < 100; ++i)
        frame(20);
    EXPECT_TRUE(sentOfType(mp::MP_MESSAGE_ACK).empty());

    receive(reliable(0), {mp::MP_MESSAGE_FINISHEDLOADING});
    receive(reliable(2), {mp::MP_MESSAGE_FINISHEDLOADING});
    // Within 200 ms a single acknowledgement covers both datagrams.
    for (int i = 0; i < 10; ++i)
        frame(20);
    const std::vector<SDatagramHeader> acks = sentOfType(mp::MP_MESSAGE_ACK);
    ASSERT_EQ(1u, acks.size());
    EXPECT_FALSE(acks[0].reliable);
    EXPECT_EQ(2u, acks[0].highest);
    // Binary 101 with highest 2: bit 0 is number 2, bit 2 is number 0, and the clear bit 1 is
    // number 1, which never came.
    EXPECT_EQ(0x5u, acks[0].mask);
}

TEST_F(CommsTest, PingRoundsEveryThreeSecondsMeasureTheRoundTrip) {
    ASSERT_TRUE(frame(1));
    ASSERT_EQ(1u, sentOfType(mp::MP_MESSAGE_PING).size());
    EXPECT_EQ((std::vector<int>{peer}), services.pingSummaries);
    // The 30 frames add up to exactly 3000 ms, which is not yet enough. One more millisecond
    // starts the second round.
    for (int i = 0; i < 30; ++i)
        frame(100);
    EXPECT_EQ(1u, sentOfType(mp::MP_MESSAGE_PING).size());
    frame(1);
    EXPECT_EQ(2u, sentOfType(mp::MP_MESSAGE_PING).size());

    // Not yet measured: samples are kept, the round-trip time is not.
    receive(SDatagramHeader(), ping(1, 0));
    // The answer is read 200 ms after the second round went out, and that is the sample. Rounds
    // are numbered from 0, so the second one is answered with 1.
    frame(200);
    EXPECT_EQ(200, comms->GetLastRttSample(peer));
    EXPECT_EQ(1000, comms->GetRtt(peer));
    EXPECT_FALSE(comms->IsRttMeasured(peer));

    // A measured 1000 is still a measurement.
    comms->InitRtt(peer, 1000);
    // InitRtt also puts the ping number back to 0, so the next round is answered with 0.
    EXPECT_EQ(0, comms->GetPingNumber());
    frame(3001);
    receive(SDatagramHeader(), ping(0, 0));
    frame(200);
    // A new sample weighs a tenth: (90000 + 2000) / 100 gives 920.
    EXPECT_EQ((1000 * 90 + 200 * 10) / 100, comms->GetRtt(peer));
    // An answer to an older round is not a sample.
    receive(SDatagramHeader(), ping(7, 0));
    frame(50);
    EXPECT_EQ(920, comms->GetRtt(peer));

    // While loading, a round still reports its summary but sends no ping.
    services.loading = true;
    services.pingSummaries.clear();
    const size_t pings = sentOfType(mp::MP_MESSAGE_PING).size();
    frame(3001);
    EXPECT_EQ(pings, sentOfType(mp::MP_MESSAGE_PING).size());
    EXPECT_EQ((std::vector<int>{peer}), services.pingSummaries);
}

TEST_F(CommsTest, IdlePeersGoAfterFortySecondsOfSilence) {
    // 50 seconds are more than the limit, but the silence is only counted from a first message.
    for (int i = 0; i < 50; ++i)
        frame(1000);
    EXPECT_TRUE(services.removed.empty()) << "a peer never heard from stays";

    receive(SDatagramHeader(), {mp::MP_MESSAGE_ACK});
    frame(1);
    // 40 frames of 1000 ms reach exactly 40 seconds of silence and the peer stays. The next
    // millisecond removes it.
    for (int i = 0; i < 40; ++i)
        frame(1000);
    EXPECT_TRUE(services.removed.empty());
    frame(1);
    ASSERT_EQ(1u, services.removed.size());
    // The flag is true for a peer dropped for silence. After a lost connection it is false, as the
    // ErrorCodes test shows.
    EXPECT_EQ(std::make_pair(peer, true), services.removed[0]);
    EXPECT_FALSE(comms->IsDeviceKnown(peer));
}

TEST_F(CommsTest, ClientAnswersThePingOfItsHost) {
    open(false);
    receive(SDatagramHeader(), ping(5, 120));
    ASSERT_TRUE(frame(1));
    const std::vector<SDatagram>& sent = socket->sent;
    ASSERT_EQ(1u, sent.size());
    // Skips the 13 header bytes. The cast is there because GamePacket takes a pointer to bytes it
    // may write, though the answer is only read here.
    GamePacket answer(const_cast<u8*>(sent[0].bytes.data()) + 13, 9);
    EXPECT_EQ(mp::MP_MESSAGE_PING, answer.getByte());
    // The answer repeats the number of the ping with a value of 0, while the 120 that came with
    // the ping becomes the client's own sample.
    EXPECT_EQ(5, answer.getInt());
    EXPECT_EQ(0, answer.getInt());
    EXPECT_EQ(120, comms->GetLastRttSample(0));

    // A hostile sample cannot make the resend time negative.
    comms->InitRtt(0, 100);
    receive(SDatagramHeader(), ping(6, -2000000000));
    frame(1);
    // The negative value is taken as 0, so the average is (100 * 90 + 0 * 10) / 100, which is 90.
    EXPECT_EQ(0, comms->GetLastRttSample(0));
    EXPECT_EQ(90, comms->GetRtt(0));
}

TEST_F(CommsTest, ShutdownInsideTheReceiveLoopEndsIt) {
    open(false);
    // The ping's answer finds no room to send: the transport shuts down and
    // its socket is gone before the next datagram would be read.
    receive(SDatagramHeader(), ping(5, 120));
    receive(SDatagramHeader(), {mp::MP_MESSAGE_FINISHEDLOADING});
    socket->wait = IDatagramSocket::WAIT_TIMEOUT;
    // The transport destroys the socket during the next frame, so the pointer is given up
    // beforehand.
    socket = nullptr;
    EXPECT_FALSE(frame(1));
    EXPECT_EQ(Comms::COMMS_IDLE, comms->GetState());
    EXPECT_EQ(Comms::ERR_SEND_TIMEOUT, comms->GetFirstErr());
    // The second datagram was already in the inbox, and an empty queue shows that the loop stopped
    // before reading it.
    EXPECT_TRUE(comms->QueueIsEmpty());
}

TEST_F(CommsTest, ErrorCodes) {
    // The first error stays until reset, the last is replaced, all are counted.
    comms->SetErrCode(Comms::ERR_RECEIVE);
    comms->SetErrCode(Comms::ERR_MESSAGE_TOO_LONG);
    // The numbers are written out, so a change in the values of the error codes fails here.
    EXPECT_EQ(25, comms->GetFirstErr());
    EXPECT_EQ(26, comms->GetLastErr());
    EXPECT_EQ(2, comms->GetErrorCount());
    comms->ResetErrorCode();
    EXPECT_EQ(0, comms->GetFirstErr());

    struct SReceiveCase {
        const char* what;
        Bytes datagram;
        int error;
    };
    // The two bytes after the type are the length, high byte first: 0x0900 is 2304 bytes. With the
    // 3 bytes in front the message has 2307, more than a ring slot holds.
    Bytes longCommands = {mp::MP_MESSAGE_COMMANDS, 0x09, 0x00};
    longCommands.resize(3 + 0x900, 7);
    const SReceiveCase receives[] = {
        {"invalid type", withHeader(SDatagramHeader(), {30}), Comms::ERR_INVALID_MESSAGE_TYPE},
        {"cut short", withHeader(SDatagramHeader(), {mp::MP_MESSAGE_PING, 0}), Comms::ERR_INCOMPLETE_MESSAGE},
        {"header only", withHeader(SDatagramHeader(), {}), Comms::ERR_INCOMPLETE_MESSAGE},
        {"shorter than a header", Bytes(5, 0), Comms::ERR_INCOMPLETE_MESSAGE},
        {"longer than a ring slot", withHeader(SDatagramHeader(), longCommands), Comms::ERR_MESSAGE_TOO_LONG},
    };
    for (const SReceiveCase& c : receives) {
        comms->ResetErrorCode();
        socket->inbox.push_back(SDatagram{peerAddress(), c.datagram});
        frame(1);
        EXPECT_EQ(c.error, comms->GetLastErr()) << c.what;
    }
    // Only the overlong message is stored, cut to the 2048 bytes of a slot. The other four cases
    // leave nothing in the ring.
    std::vector<Bytes> stored = drain();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(2048u, stored[0].size());

    // Receive failure.
    comms->ResetErrorCode();
    socket->receiveError = EIO;
    frame(1);
    EXPECT_EQ(Comms::ERR_RECEIVE, comms->GetLastErr());
    socket->receiveError = 0;

    // A passing refusal of an unreliable send is reported; a reliable one is kept and sent again.
    socket->sendError = ENOBUFS;
    EXPECT_EQ(Comms::SEND_NOT_SENT, send(mp::MP_MESSAGE_REQCLOCK, false));
    EXPECT_EQ(Comms::SEND_OK, send(mp::MP_MESSAGE_KICK, true));
    EXPECT_EQ(1, comms->GetSentQueueLength(peer));
    socket->sendError = 0;
    // The round-trip time is still the unmeasured 1000, so the resend is due after 1132 ms and
    // 2000 ms are enough. The refused first attempt left no entry, which is why one is expected.
    frame(2000);
    EXPECT_EQ(1u, sentOfType(mp::MP_MESSAGE_KICK).size());

    // A lost connection removes the client (on a host).
    socket->sendError = EPIPE;
    EXPECT_EQ(Comms::SEND_UNREACHABLE, send(mp::MP_MESSAGE_REQCLOCK, false));
    EXPECT_EQ(Comms::ERR_SEND_CONNECTION, comms->GetLastErr());
    ASSERT_EQ(1u, services.removed.size());
    EXPECT_EQ(std::make_pair(peer, false), services.removed[0]);
    socket->sendError = 0;
}

TEST_F(CommsTest, SocketThatCannotSendShutsTheTransportDown) {
    struct SCase {
        IDatagramSocket::E_WAIT wait;
        int error;
    };
    const SCase cases[] = {{IDatagramSocket::WAIT_FAILED, Comms::ERR_SEND_WAIT},
                           {IDatagramSocket::WAIT_TIMEOUT, Comms::ERR_SEND_TIMEOUT}};
    for (const SCase& c : cases) {
        // The failure in each case shuts the transport down, so the next case needs a new one.
        open(true);
        socket->wait = c.wait;
        EXPECT_EQ(Comms::SEND_TRANSPORT_FAILED, send(mp::MP_MESSAGE_REQCLOCK, false));
        EXPECT_EQ(c.error, comms->GetFirstErr());
        EXPECT_EQ(Comms::COMMS_IDLE, comms->GetState());
        // The shutdown drops the device list, including the host's own record.
        EXPECT_EQ(0, comms->GetDevicesNo());
    }
}

TEST_F(CommsTest, ThirteenByteDatagramAppliesItsAcknowledgements) {
    send(mp::MP_MESSAGE_KICK, true);
    // The header acknowledges number 0 but no message follows. The frame reports an incomplete
    // message, yet the acknowledgement has been applied and the queue is empty.
    socket->inbox.push_back(SDatagram{peerAddress(), withHeader(acking(0, 1), {})});
    EXPECT_FALSE(frame(1));
    EXPECT_EQ(Comms::ERR_INCOMPLETE_MESSAGE, comms->GetLastErr());
    EXPECT_EQ(0, comms->GetSentQueueLength(peer));
}

TEST_F(CommsTest, ResendLastMessageSendsTheNewestCommandsAgain) {
    // Nothing of this type has been sent, so there is nothing to repeat.
    EXPECT_FALSE(comms->ResendLastMessage(mp::MP_MESSAGE_COMMANDS));
    send(mp::MP_MESSAGE_KICK, true);
    Bytes commands = datagram({mp::MP_MESSAGE_COMMANDS, 0, 0});
    comms->PutMessageInQueue(commands.data(), static_cast<quarn::s32>(commands.size()), peer, true, false);
    EXPECT_TRUE(comms->ResendLastMessage(mp::MP_MESSAGE_COMMANDS));
    const std::vector<SDatagramHeader> sent = sentOfType(mp::MP_MESSAGE_COMMANDS);
    ASSERT_EQ(2u, sent.size());
    // The kick took number 0 and the commands number 1. The second copy goes out under the same
    // number instead of a new one.
    EXPECT_EQ(1u, sent[1].sequence);
    EXPECT_FALSE(comms->AllMessagesAcked());
    // Mask 3 with highest 1 covers both numbers, and one acknowledgement is enough for the two
    // copies of number 1.
    receive(acking(1, 3), {mp::MP_MESSAGE_ACK});
    frame(1);
    EXPECT_TRUE(comms->AllMessagesAcked());
}

TEST_F(CommsTest, GameMessagesReachTheRingInOrderWithTheirDevice) {
    // Two messages share one datagram. They are split by the length that belongs to each type: one
    // byte for the first, and two for the second with its argument 3.
    Bytes two = {mp::MP_MESSAGE_FINISHEDLOADING, mp::MP_MESSAGE_PLAYER_QUIT, 3};
    receive(reliable(0), two);
    ASSERT_TRUE(frame(1));
    quarn::s32 length = 0;
    int device = -1;
    const u8* first = comms->RecvData(length, device);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(mp::MP_MESSAGE_FINISHEDLOADING, first[0]);
    EXPECT_EQ(peer, device);
    const u8* second = comms->RecvData(length, device);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(mp::MP_MESSAGE_PLAYER_QUIT, second[0]);
    EXPECT_EQ(2, length);
    EXPECT_EQ(nullptr, comms->RecvData(length, device));
}

} // namespace
