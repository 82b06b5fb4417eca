/*
 * Fixes the byte layout and the failure rules of the packet classes. Fields are added through
 * GenericDataPacket, packMessage closes the packet, and only then is its length read and its body
 * compared or handed to a second packet for reading. The error flag runs through the tests: once
 * set it survives later calls that succeed, and the add calls and getBytes return it, so true
 * means failure.
 */
#include "Multiplayer/GamePacket.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/UDPPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<quarn::u8>;

// Copies the half-open range from from up to to, so to may equal the message length but must not
// pass the end of the buffer.
Bytes written(const GenericDataPacket& packet, int from, int to) {
    return Bytes(packet.getMessageBody() + from, packet.getMessageBody() + to);
}

TEST(GenericDataPacketTest, FieldsHaveTheirWireBytes) {
    struct SCase {
        const char* what;
        void (*write)(GenericDataPacket&);
        Bytes bytes;
    };
    const SCase cases[] = {
        {"int 1, big-endian", [](GenericDataPacket& p) { p.addInt(1); }, {0x00, 0x00, 0x00, 0x01}},
        {"int -2", [](GenericDataPacket& p) { p.addInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"float 1.0, little-endian", [](GenericDataPacket& p) { p.addFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"short 0x1234", [](GenericDataPacket& p) { p.addShort(0x1234); }, {0x12, 0x34}},
        {"byte", [](GenericDataPacket& p) { p.addByte(0xAB); }, {0xAB}},
        {"bytes", [](GenericDataPacket& p) { p.addBytes("xyz", 3); }, {'x', 'y', 'z'}},
    };
    for (const SCase& c : cases) {
        GamePacket packet(16);
        c.write(packet);
        packet.packMessage();
        EXPECT_FALSE(packet.isPacketError()) << c.what;
        EXPECT_EQ(c.bytes, written(packet, 0, packet.getMessageLen())) << c.what;
    }
}

TEST(GenericDataPacketTest, ReadsWhatItWrites) {
    GamePacket out(32);
    out.addByte(7);
    out.addShort(65534);
    out.addInt(-123456789);
    out.addFloat(-2.5f);
    out.addBytes("ab", 2);
    out.packMessage();
    ASSERT_FALSE(out.isPacketError());

    // The reader is given exactly the 1 + 2 + 4 + 4 + 2 = 13 bytes written, so it counts as
    // finished right after the last field.
    GamePacket in(out.getMessageBody(), out.getMessageLen());
    EXPECT_EQ(7, in.getByte());
    // The value must come back unsigned: read as a signed 16-bit number, 65534 would be -2.
    EXPECT_EQ(65534, in.getShort());
    EXPECT_EQ(-123456789, in.getInt());
    EXPECT_EQ(-2.5f, in.getFloat());
    char two[2] = {};
    EXPECT_FALSE(in.getBytes(two, 2));
    EXPECT_EQ('a', two[0]);
    EXPECT_TRUE(in.isPacketFinished());
    EXPECT_FALSE(in.isPacketError());
}

TEST(GenericDataPacketTest, FailuresAreStickyAndMoveNothing) {
    // Reading an int with three bytes left: error, 0, and the next byte still reads.
    quarn::u8 three[] = {0xFF, 0xFE, 0x05};
    GamePacket in(three, 3);
    EXPECT_EQ(0, in.getInt());
    EXPECT_TRUE(in.isPacketError());
    // The failed int consumed nothing, so the short still reads 0xFF, 0xFE, which is 65534, and
    // the byte reads the 5. After that the packet is empty and a read gives 0 again.
    EXPECT_EQ(65534, in.getShort());
    EXPECT_EQ(5, in.getByte());
    EXPECT_EQ(0, in.getByte());
    EXPECT_TRUE(in.isPacketError());

    // A write that does not fit writes nothing, and the flag is what it returns.
    GamePacket out(3);
    EXPECT_FALSE(out.addShort(0x0102));
    // Two of three bytes are used, so an int does not fit. The byte after it does fit and is
    // written, yet its call returns true because the earlier error still stands.
    EXPECT_TRUE(out.addInt(1));
    EXPECT_TRUE(out.addByte(9));
    out.packMessage();
    EXPECT_EQ((Bytes{0x01, 0x02, 0x09}), written(out, 0, out.getMessageLen()));
    EXPECT_TRUE(out.isPacketError());

    struct SCase {
        const char* what;
        bool (*operation)(GenericDataPacket&);
    };
    // Each case gets a fresh packet of 8 bytes, so index 8 is one past the end and a body of 9
    // bytes is one too many. No InitMessageType has run, so there is no length field for
    // setMessageSize to fill.
    const SCase refused[] = {
        {"addBytes of 0 bytes", [](GenericDataPacket& p) { return p.addBytes("a", 0); }},
        {"addBytes from null", [](GenericDataPacket& p) { return p.addBytes(nullptr, 1); }},
        {"addBytes of a negative count", [](GenericDataPacket& p) { return p.addBytes("a", -1); }},
        {"getBytes past the end", [](GenericDataPacket& p) { char b[64]; return p.getBytes(b, 64); }},
        {"setByteAtIndex past the end", [](GenericDataPacket& p) { p.setByteAtIndex(8, 1); return p.isPacketError(); }},
        {"setByteAtIndex below 0", [](GenericDataPacket& p) { p.setByteAtIndex(-1, 1); return p.isPacketError(); }},
        {"setMessageSize without a length field", [](GenericDataPacket& p) { p.setMessageSize(); return p.isPacketError(); }},
        {"setMessageBody larger than the buffer", [](GenericDataPacket& p) { char b[9] = {}; p.setMessageBody(b, 9); return p.isPacketError(); }},
    };
    for (const SCase& c : refused) {
        GamePacket packet(8);
        EXPECT_TRUE(c.operation(packet)) << c.what;
        EXPECT_TRUE(packet.isPacketError()) << c.what;
    }
}

TEST(GenericDataPacketTest, DatagramPacketsLeaveTheHeaderFree) {
    // Of 14 bytes the header takes 13, which leaves room for one: the first addByte fits and the
    // second fails. The message length still counts the header.
    UDPPacket one(14);
    EXPECT_FALSE(one.addByte(mp::MP_MESSAGE_ACK));
    EXPECT_TRUE(one.addByte(1));
    one.packMessage();
    EXPECT_EQ(14, one.getMessageLen());
    EXPECT_EQ(mp::MP_MESSAGE_ACK, one.getMessageBody()[13]);

    // Both limits are inclusive: the limit itself is accepted and one byte more is an error.
    EXPECT_FALSE(UDPPacket(mp::MAX_DATAGRAM_SIZE).isPacketError());
    EXPECT_TRUE(UDPPacket(mp::MAX_DATAGRAM_SIZE + 1).isPacketError());
    EXPECT_FALSE(GamePacket(mp::MAX_MESSAGES_SIZE).isPacketError());
    EXPECT_TRUE(GamePacket(mp::MAX_MESSAGES_SIZE + 1).isPacketError());
    // Too small for its own header: nothing fits, and packing claims nothing the buffer lacks.
    UDPPacket tiny(5);
    EXPECT_TRUE(tiny.isPacketError());
    tiny.packMessage();
    EXPECT_LE(tiny.getMessageLen(), 5);
}

TEST(GenericDataPacketTest, VariableMessageCarriesItsLength) {
    UDPPacket packet(64);
    packet.InitMessageType(mp::MP_MESSAGE_COMMANDS);
    packet.addInt(0x01020304);
    packet.setMessageSize();
    packet.packMessage();
    ASSERT_FALSE(packet.isPacketError());
    // The length of 4 counts the int alone, not the type byte or the length field. The comparison
    // starts at 13 to leave out the datagram header.
    EXPECT_EQ((Bytes{20, 0x00, 0x04, 1, 2, 3, 4}), written(packet, 13, packet.getMessageLen()));
}

TEST(GenericDataPacketTest, MessageBodyIsReadFromTheStart) {
    GamePacket packet(8);
    const quarn::u8 body[] = {0, 0, 1, 0};
    packet.setMessageBody(body, 4);
    // The length follows the body that was set, not the capacity of 8, so the packet is finished
    // after one int.
    EXPECT_EQ(4, packet.getMessageLen());
    EXPECT_EQ(256, packet.getInt());
    EXPECT_TRUE(packet.isPacketFinished());
}

} // namespace
