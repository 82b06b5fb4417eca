/*
 * Checks the lobby protocol from the bytes of one packet up to a connection and the room parameter
 * set, with a fake socket and a fake clock in place of network and time. Packet tests write fields
 * and compare whole frames, or load raw bytes and read them back. Connection tests queue inbound
 * bytes or limit the socket, call the connection's update methods by hand, and look at what was
 * sent and whether the connection survived. Each call moves the work on by one step, so the number
 * and order of calls matter.
 */
#include "Online/CLobbyParameterAndQuery.h"
#include "Online/ConnectionLobby.h"
#include "Online/DataPacketLobby.h"
#include "Online/OnlineConfigLines.h"

#include "FakeClock.h"
#include "FakeLobbySocket.h"
#include "LobbyConfigFolder.h"

#include <gtest/gtest.h>


using kvtest::FakeLobbySocket;
using kvtest::LobbyBody;
using Bytes = std::vector<uint8_t>;

namespace {

// The packet has to be packed before its bytes are copied. The copy is owned by the caller, so the
// result does not depend on the packet's buffer afterwards.
Bytes frameOf(DataPacketLobby& packet) {
    packet.packMessage();
    return Bytes(packet.getMessageBody(), packet.getMessageBody() + packet.getMessageLen());
}

// A connection on a fake socket, connected.
struct Connected {
    // Members are built in this order: the clock is in place before the connection starts, and
    // last() is asked only after the connection has been given the fake's factory.
    kvtest::FakeOnlineClock clock{1000};
    ConnectionLobby connection{"lobby.test", 7000, &FakeLobbySocket::make};
    FakeLobbySocket* socket = FakeLobbySocket::last();
    Connected() {
        connection.connect();
        // Connecting takes two calls here: the first starts it and the second reports 1 once the
        // connection stands.
        EXPECT_EQ(1, connection.connect());
        // Emptied so that a test's first takeSent() returns only what the test itself caused.
        socket->takeSent(); // the establish message
    }
};

} // namespace

// Pins the byte layout field by field. Floats go out little-endian while shorts and ints go out
// big-endian, so the two must not share one conversion. Strings and blobs also differ: an empty or
// null string leaves no bytes at all, but a null, negative or empty blob still writes its two-byte
// zero length.
TEST(LobbyFrame, FieldEncodingsOnTheWire) {
    struct Case {
        const char* name;
        void (*write)(DataPacketLobby&);
        Bytes fields;
    };
    const Case cases[] = {
        {"no fields", [](DataPacketLobby&) {}, {}},
        {"float 1.0 little-endian", [](DataPacketLobby& p) { p.addFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"short and int big-endian", [](DataPacketLobby& p) { p.addShort(-2); p.addInt(0x01020304); },
         {0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04}},
        {"empty short string writes nothing", [](DataPacketLobby& p) { p.addShortLenString("", 0); }, {}},
        {"null short string writes nothing", [](DataPacketLobby& p) { p.addShortLenString(nullptr, 4); }, {}},
        {"short string", [](DataPacketLobby& p) { p.addShortLenString("ab"); }, {0x00, 0x02, 'a', 'b'}},
        {"null blob is a zero length", [](DataPacketLobby& p) { p.addBlob(nullptr, 3); }, {0x00, 0x00}},
        {"negative blob length is a zero length", [](DataPacketLobby& p) { p.addBlob("x", -1); }, {0x00, 0x00}},
        {"empty blob", [](DataPacketLobby& p) { p.addBlob("", 0); }, {0x00, 0x00}},
        {"raw bytes, none for null",
         [](DataPacketLobby& p) { p.addQueryString("xy", 2); p.addQueryString(nullptr, 5); },
         {'x', 'y'}},
    };
    for (const Case& c : cases) {
        DataPacketLobby packet;
        packet.InitMessage(9);
        c.write(packet);
        // The length counts what follows it: two fixed bytes, the four-byte type and the fields.
        // For the short and int row that is 6 + 6 = 12 in a frame of 14 bytes. The high byte can
        // stay 0 because these rows are short.
        Bytes expected = {static_cast<uint8_t>(0), static_cast<uint8_t>(6 + c.fields.size()), 0x01, 0x02, 0, 0, 0, 9};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(expected, frameOf(packet)) << c.name;
    }
}

TEST(LobbyFrame, ReadsAreBoundedByTheMessage) {
    const Bytes body = LobbyBody(6).i32(0).str("name").u8(7).bytes;
    DataPacketLobby packet;
    packet.setMessageBody(body.data(), body.size());
    int32_t type = 0;
    // Starts at -1 so that the 0 checked below must come from the message.
    int32_t code = -1;
    std::string text;
    uint8_t byte = 0;
    ASSERT_TRUE(packet.readHeader(type));
    EXPECT_EQ(6, type);
    EXPECT_TRUE(packet.getInt(code));
    EXPECT_EQ(0, code);
    EXPECT_TRUE(packet.getShortLenString(text));
    EXPECT_EQ("name", text);
    EXPECT_TRUE(packet.getByte(byte));
    EXPECT_EQ(7, byte);
    int16_t value = 5;
    // All bytes are used up by now, so the read fails, and it also overwrites the 5 with 0; a
    // caller cannot count on its old value surviving a failed read.
    EXPECT_FALSE(packet.getShort(value));
    EXPECT_EQ(0, value);

    // A string whose length runs past the end fails with no text; so does
    // a blob, though the buffer behind the message is larger.
    const Bytes longer = {0x01, 0x02, 0x00, 0x09, 'a', 'b'};
    // The short takes the first two bytes; the next two claim 9 bytes of text where only 2 are
    // left.
    DataPacketLobby cut;
    cut.setMessageBody(longer.data(), longer.size());
    cut.getShort(value);
    EXPECT_FALSE(cut.getShortLenString(text));
    EXPECT_TRUE(text.empty());
    // Loading the body again puts the cursor back to the start, so the same bytes can be tried as
    // a blob.
    cut.setMessageBody(longer.data(), longer.size());
    cut.getShort(value);
    EXPECT_FALSE(cut.getBlob(text));
    // The failed blob leaves the cursor at 2, in front of its length, rather than behind it.
    EXPECT_EQ(2u, cut.GetCursor());

    // A zero-length string is no text; a zero-length blob is an empty one.
    const Bytes empty = {0x00, 0x00, 0x00, 0x00};
    DataPacketLobby zero;
    zero.setMessageBody(empty.data(), empty.size());
    EXPECT_FALSE(zero.getShortLenString(text));
    EXPECT_TRUE(zero.getBlob(text));
    EXPECT_TRUE(text.empty());
}

TEST(LobbyFrame, BlobsGrowTheBufferAsOftenAsNeeded) {
    DataPacketLobby packet;
    packet.InitMessage(11);
    const std::string big(20000, 'z');
    EXPECT_TRUE(packet.addBlob(big.data(), static_cast<int>(big.size())));
    // The frame needs 8 + 2 + 20000 = 20010 bytes. 16384 would be too small, so the capacity ends
    // at the next power of two.
    EXPECT_EQ(32768u, packet.GetCapacity());
    const Bytes frame = frameOf(packet);
    ASSERT_EQ(8u + 2 + big.size(), frame.size());
    EXPECT_EQ(0x4E, frame[8]); // 20000 = 0x4E20
    EXPECT_EQ(0x20, frame[9]);
    EXPECT_EQ('z', frame.back());
}

// The limit is strict: exactly 10000 ms of silence sends nothing, one more millisecond does. The
// frame is a bare type 9, and sending it restarts the wait, so an immediate second call returns 0.
TEST(LobbyConnection, KeepAliveFrameAfterTenSecondsOfSilence) {
    Connected c;
    c.clock.set(1000 + 10000);
    EXPECT_EQ(0, c.connection.keepConnectionAlive());
    c.clock.set(1000 + 10001);
    EXPECT_EQ(1, c.connection.keepConnectionAlive());
    EXPECT_EQ((Bytes{0x00, 0x06, 0x01, 0x02, 0x00, 0x00, 0x00, 0x09}), c.socket->takeSent());
    EXPECT_EQ(0, c.connection.keepConnectionAlive());
}

TEST(LobbyConnection, LengthLimitAndByteByByteAssembly) {
    struct Case {
        int length;
        bool keepsConnection;
    };
    for (const Case& c : {Case{4096, true}, Case{4097, false}}) {
        Connected k;
        Bytes body = LobbyBody(23).bytes;
        // The six bytes of header are padded up to the wanted length, so the type stays readable
        // in front of the filler.
        body.resize(static_cast<size_t>(c.length), 0xAB);
        k.socket->queue(kvtest::lobbyFrame(body));
        k.socket->readLimit = 1;
        std::unique_ptr<DataPacketLobby> packet;
        // Two length bytes and the body make length + 2 single-byte reads, 4098 for the longest
        // accepted frame. The loop also stops as soon as a packet is complete or the connection is
        // gone.
        for (int call = 0; call < c.length + 2 && !packet && k.connection.isConnected(); ++call) {
            k.connection.receiveDataLen();
            packet = k.connection.getNextIncomingPacket();
        }
        EXPECT_EQ(c.keepsConnection, k.connection.isConnected()) << c.length;
        if (!c.keepsConnection)
            continue;
        ASSERT_TRUE(packet);
        EXPECT_EQ(c.length, packet->getMessageLen());
        int32_t type = 0;
        EXPECT_TRUE(packet->readHeader(type));
        EXPECT_EQ(23, type);
    }
}

TEST(LobbyConnection, ServerCloseAndZeroLengthFrames) {
    Connected c;
    // A length of zero is a complete frame. It arrives as a packet without a type, so the header
    // read must be checked before the type is used.
    c.socket->queue({0x00, 0x00});
    c.connection.receiveDataLen();
    auto empty = c.connection.getNextIncomingPacket();
    ASSERT_TRUE(empty);
    int32_t type = 0;
    EXPECT_FALSE(empty->readHeader(type));

    c.socket->peerClosed = true;
    c.connection.receiveDataLen();
    EXPECT_FALSE(c.connection.isConnected());
    EXPECT_FALSE(c.connection.HasSocket());
    c.connection.disconnect(); // idempotent
    // Once the socket is gone, connect() does not open a new one; it returns 0.
    EXPECT_EQ(0, c.connection.connect());
}

TEST(LobbyConnection, PartialSendsKeepTheirOffsetAndOrder) {
    Connected c;
    // Each frame is 12 bytes long. Three bytes of the first leave at once, and the second has to
    // wait behind the remaining nine.
    c.socket->sendLimit = 3;
    c.connection.sendGetLobbyInfoPackage(0x11223344);
    c.connection.sendRejoinLobbyPackage(5);
    EXPECT_EQ((Bytes{0x00, 0x0A, 0x01}), c.socket->takeSent());
    // At three bytes a round the other 21 bytes need seven rounds; the bound of ten ends the loop
    // even if the queue never empties.
    for (int update = 0; update < 10 && c.connection.HasOutgoing(); ++update)
        c.connection.sendData();
    EXPECT_FALSE(c.connection.HasOutgoing());
    const Bytes rest = c.socket->takeSent();
    const Bytes expected = {0x02, 0, 0, 0, 22, 0x11, 0x22, 0x33, 0x44,
                            0x00, 0x0A, 0x01, 0x02, 0, 0, 0, 45, 0, 0, 0, 5};
    EXPECT_EQ(expected, rest);
}

TEST(LobbyConnection, AFrameAfterAPollErrorIsSentOnTheNextUpdate) {
    Connected c;
    // The single poll error must neither drop the frame nor end the connection; the frame stays
    // queued until sendData() runs.
    c.socket->writePollErrors = 1;
    c.connection.sendLeaveLobbyPackage();
    EXPECT_TRUE(c.socket->takeSent().empty());
    EXPECT_TRUE(c.connection.HasOutgoing());
    c.connection.sendData();
    EXPECT_EQ((Bytes{0x00, 0x06, 0x01, 0x02, 0, 0, 0, 19}), c.socket->takeSent());
    EXPECT_FALSE(c.connection.HasOutgoing());
}

TEST(LobbyConnection, ConnectFailuresAndUnconnectedSends) {
    kvtest::FakeOnlineClock clock(0);
    ConnectionLobby noHost(nullptr, 7000, &FakeLobbySocket::make);
    noHost.connect();
    EXPECT_EQ(ConnectionLobby::E_STEP_FAILED, noHost.GetConnectStep());

    ConnectionLobby refused("lobby.test", 7000, &FakeLobbySocket::make);
    // Kept in a variable because last() will answer with another socket once the next connection
    // is built.
    FakeLobbySocket* socket = FakeLobbySocket::last();
    socket->connectSteps = 2;
    socket->connectFails = true;
    refused.connect();
    // connect() returns 0 both while it is still waiting and after it has failed; only the connect
    // step tells the two apart.
    EXPECT_EQ(0, refused.connect());
    EXPECT_EQ(ConnectionLobby::E_STEP_CONNECTING, refused.GetConnectStep());
    refused.connect();
    EXPECT_EQ(0, refused.connect());
    EXPECT_EQ(ConnectionLobby::E_STEP_FAILED, refused.GetConnectStep());
    // Frames for a failed connection are discarded, not queued for later.
    refused.sendLeaveLobbyPackage();
    EXPECT_FALSE(refused.HasOutgoing());

    // The read made as the connect completes finds an oversized frame: the
    // connection ends there and the connect reports the failure.
    ConnectionLobby oversized("lobby.test", 7000, &FakeLobbySocket::make);
    // 0x1001 is 4097, one above the accepted length. The two length bytes are enough to end the
    // connection; no body is needed.
    FakeLobbySocket::last()->queue({0x10, 0x01});
    oversized.connect();
    EXPECT_EQ(0, oversized.connect());
    EXPECT_EQ(ConnectionLobby::E_STEP_FAILED, oversized.GetConnectStep());
    EXPECT_FALSE(oversized.isConnected());
    refused.sendLeaveLobbyPackage();
    EXPECT_FALSE(refused.HasOutgoing());
    EXPECT_TRUE(socket->sent.empty());
}

// Packing reports false and leaves the output empty until at least one parameter has a value. An
// index equal to the count and a null value are both ignored.
TEST(LobbyParameters, PackingAndConfiguration) {
    CLobbyParameterAndQuery set(2, {0, 1});
    std::vector<uint8_t> packed;
    EXPECT_FALSE(set.PackParameter(packed));
    EXPECT_TRUE(packed.empty());
    set.SetParameterValue(2, "9"); // index equal to the count
    set.SetParameterValue(1, nullptr);
    EXPECT_FALSE(set.PackParameter(packed));
    set.SetParameterValue(1, "7");
    ASSERT_TRUE(set.PackParameter(packed));
    // One byte counts the entries; each entry is two bytes, a big-endian two-byte text length and
    // the text. Parameter 0 has no value and is left out.
    EXPECT_EQ((Bytes{0x01, 0x01, 0x01, 0x00, 0x01, 0x37}), packed);
    set.AddQueryCondition(0, 2, "ab");
    ASSERT_TRUE(set.PackParameter(packed));
    // Entries follow the parameter order, not the order of the calls: the condition for 0 was
    // added last but is packed first.
    EXPECT_EQ((Bytes{0x02, 0x00, 0x02, 0x00, 0x02, 'a', 'b', 0x01, 0x01, 0x00, 0x01, 0x37}), packed);

    struct Case {
        const char* text;
        int count;
        std::vector<uint8_t> types;
    };
    // The count is held between 0 and 10, so 12 gives 10 and -3 gives 0. Types count only after
    // the count line, and types not listed stay 0: 1|2 with a count of 3 gives 1, 2, 0.
    const Case cases[] = {
        {"GAME_PARAM_COUNT: 12\n", 10, {}},
        {"GAME_PARAM_COUNT: -3\n", 0, {}},
        {"QTI: 7\r\nGAME_PARAM_COUNT: 3\r\nGAME_PARAM_TYPE:  1|2\r\n", 3, {1, 2, 0}},
        {"GAME_PARAM_TYPE: 1|2\nGAME_PARAM_COUNT: 2\n", 2, {0, 0}},
        {"GAME_PARAM_COUNT: 1\n\nGAME_PARAM_COUNT: 4\n", 1, {0}},
    };
    kvtest::LobbyConfigFolder folder;
    for (const Case& c : cases) {
        folder.write(c.text);
        // The default constructor takes its count and types from the configuration file, so the
        // file must be written before this line.
        CLobbyParameterAndQuery configured;
        EXPECT_EQ(c.count, configured.GetCount()) << c.text;
        for (size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(c.types[i], configured.GetType(static_cast<int>(i))) << c.text << " type " << i;
    }
    folder.remove();
    EXPECT_EQ(0, CLobbyParameterAndQuery().GetCount());
}
