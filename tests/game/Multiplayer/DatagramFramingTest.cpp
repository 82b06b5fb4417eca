/*
 * Pins the 13-byte datagram header to its exact bytes and checks how CMessageWalker splits what
 * follows it. The table test hands message bytes to walk, which puts a blank header in front,
 * steps the walker until it reports something other than a message, and returns the types met
 * along with the step that ended the walk.
 */
#include "Multiplayer/CMessageWalker.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/SDatagramHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<quarn::u8>;

TEST(DatagramFramingTest, HeaderIsLittleEndianAndRoundTrips) {
    SDatagramHeader header;
    header.reliable = true;
    header.sequence = 1;
    header.highest = 0x01020304;
    header.mask = 0x80000001u;
    Bytes bytes(13);
    header.write(bytes.data());
    // The flag comes first, then sequence, highest and mask with four bytes each, lowest byte
    // first: 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ((Bytes{1, 1, 0, 0, 0, 4, 3, 2, 1, 1, 0, 0, 0x80}), bytes);
    const SDatagramHeader back = SDatagramHeader::read(bytes.data());
    EXPECT_TRUE(back.reliable);
    EXPECT_EQ(1u, back.sequence);
    EXPECT_EQ(0x01020304u, back.highest);
    EXPECT_EQ(0x80000001u, back.mask);
}

struct SWalk {
    std::vector<int> types;
    CMessageWalker::E_STEP end;
};

SWalk walk(const Bytes& messages) {
    Bytes datagram(13, 0);
    datagram.insert(datagram.end(), messages.begin(), messages.end());
    CMessageWalker walker(datagram.data(), static_cast<quarn::s32>(datagram.size()), mp::HEADER_SIZE);
    SWalk result;
    CMessageWalker::E_STEP step;
    while ((step = walker.next()) == CMessageWalker::STEP_MESSAGE)
        result.types.push_back(walker.type());
    result.end = step;
    return result;
}

TEST(DatagramFramingTest, WalksMessagesAndStopsAtTheFirstFault) {
    // Type 20 carries a two-byte length, high byte first, so 0x00, 0x02 announces the two bytes
    // behind it. A ping has no length field and is 9 bytes long with its type.
    const Bytes commandsOfTwo = {20, 0x00, 0x02, 0xAA, 0xBB};
    Bytes ping = {13, 0, 0, 0, 1, 0, 0, 0, 0};
    Bytes ackThenCommands = {15};
    ackThenCommands.insert(ackThenCommands.end(), commandsOfTwo.begin(), commandsOfTwo.end());
    Bytes longType20 = {20, 0xFF, 0xFD};
    // Leaves 37 bytes behind the length field, far fewer than the 65533 it claims.
    longType20.resize(40, 0);
    Bytes ackThenBadType = {15, static_cast<quarn::u8>(mp::MP_MESSAGE_COUNT), 0};

    struct SCase {
        const char* what;
        Bytes messages;
        std::vector<int> types;
        CMessageWalker::E_STEP end;
    };
    // Running out of bytes is STEP_END only after a whole message; a bare header is incomplete.
    // Types met before a fault are kept.
    const SCase cases[] = {
        {"one ping", ping, {13}, CMessageWalker::STEP_END},
        {"two messages, in order", ackThenCommands, {15, 20}, CMessageWalker::STEP_END},
        {"nothing behind the header", {}, {}, CMessageWalker::STEP_INCOMPLETE},
        {"type 0", {0}, {}, CMessageWalker::STEP_INVALID_TYPE},
        {"a type past the table after a good message", ackThenBadType, {15}, CMessageWalker::STEP_INVALID_TYPE},
        {"a ping cut short", {13, 0, 0}, {}, CMessageWalker::STEP_INCOMPLETE},
        {"commands claiming more than remains", {20, 0x00, 0x09, 1, 2}, {}, CMessageWalker::STEP_INCOMPLETE},
        {"commands without room for its length", {20, 0x00}, {}, CMessageWalker::STEP_INCOMPLETE},
        // 0xFFFD + 3 would be 0 in 16 bits; here it is only too long.
        {"commands length 0xFFFD", longType20, {}, CMessageWalker::STEP_INCOMPLETE},
        {"empty commands", {20, 0, 0}, {20}, CMessageWalker::STEP_END},
    };
    for (const SCase& c : cases) {
        const SWalk result = walk(c.messages);
        EXPECT_EQ(c.types, result.types) << c.what;
        EXPECT_EQ(c.end, result.end) << c.what;
    }
}

} // namespace
