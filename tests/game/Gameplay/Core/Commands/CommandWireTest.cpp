/*
 * Pins the byte layout of command records by writing commands, reading them back and damaging
 * them. A prototype is filled, written in a sizing pass and a writing pass, and its bytes go to
 * the commander, which answers with a command, an outcome and the record's size. Example(),
 * WithEntities() and Read() hand out prototypes, not new commands, so using the same template
 * again overwrites what an earlier reference shows. That is why the bytes are taken before each
 * read.
 */
#include "CommandMatchFixture.h"

#include <functional>

namespace {

class CommandWireTest : public CommandMatchTest {
protected:
    // The worked example: Move of player 1 at 1000 with local-input flags,
    // entities 17 and 18, position (10, 0, 20).
    Command& Example() {
        Command& move = Prototype(CMD_MOVE, Command::FLAG_LOCAL_INPUT);
        move.SetTime(1000);
        move.SetPlayerId(1);
        move.Entities().AddEntity(17).AddEntity(18);
        *move.PositionValue(0) = quarn::core::vector3df(10.f, 0.f, 20.f);
        return move;
    }
    // A refused record gives null, but result and size are still set.
    Command* Read(const Bytes& bytes, Command::E_RECORD& result, unsigned int& size) {
        return commander->Deserialize(bytes.data(), (unsigned int)bytes.size(), result, size);
    }
    // A command of the template with n entities 1000, 1001, ...
    Command& WithEntities(int index, int n) {
        Command& command = Prototype(index);
        command.SetPlayerId(2);
        for (int i = 0; i < n; ++i)
            command.Entities().AddEntity(1000 + i);
        return command;
    }
};

// Byte 0 is the template, 1 to 4 the time (E8 03 00 00 is 1000, low byte first), 5 the size (0x22
// is 34), 6 to 9 the flags and 10 the player. The entity count fills 11 and 12, the ids 17 and 18
// fill 13 to 20, the parameter count is at 21, and three floats fill 22 to 33. The damaged records
// below are edited by these offsets.
const Bytes kExample = {0x01, 0xE8, 0x03, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02,
                        0x00, 0x11, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                        0x20, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x41};

TEST_F(CommandWireTest, WorkedExampleRoundTripsByteForByte) {
    EXPECT_EQ(34u, Example().compute_serialize_size());
    EXPECT_EQ(kExample, Write(Example()));

    // Reading fills the same prototype that Example() filled, so it is reset and given another
    // time first; otherwise leftovers could pass for values read.
    Prototype(CMD_MOVE).SetTime(77);
    Command::E_RECORD result;
    unsigned int size = 0;
    Command* read = Read(kExample, result, size);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(Command::RECORD_READ, result);
    EXPECT_EQ(34u, size);
    EXPECT_EQ(commander->Prototypes().GetEntry(CMD_MOVE), read); // the table keeps it
    EXPECT_EQ(1000u, read->GetTime());
    EXPECT_EQ(Command::FLAG_LOCAL_INPUT, read->GetFlags());
    EXPECT_EQ(1, read->GetPlayerId());
    EXPECT_EQ((std::vector<int>{17, 18}), read->Entities().GetIds());
    EXPECT_EQ(quarn::core::vector3df(10.f, 0.f, 20.f), *read->PositionValue(0));
    EXPECT_EQ(kExample, Write(*read));
}

TEST_F(CommandWireTest, SizesAroundTheShortFormLimit) {
    // A short record takes 14 bytes plus 4 per entity plus its parameters. With 25 entities, a
    // position (12) and a bool (1) that is 14 + 100 + 13 = 127. Spare with 28 entities would come
    // to 14 + 112 + 2 = 128, which needs the long form and its extra size byte, hence 129.
    const struct {
        int index;
        int entities;
        unsigned int size;
        bool longForm;
    } cases[] = {
        {CMD_NOP, 0, 14, false},                     // 11 header, 2 count, 1 parameter count
        {T_SPARE, 0, 16, false},                     // a placeholder writes its own template's two bools
        {CMD_GET_PLAYER_UNIT_OF_TYPE, 25, 127, false}, // body 116: the largest short record
        {T_SPARE, 28, 129, true},                    // body 117: 128 never occurs
        {CMD_GET_PLAYER_UNIT_OF_TYPE, 68, 300, true},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Write(WithEntities(c.index, c.entities));
        ASSERT_EQ(c.size, bytes.size()) << c.index << " " << c.entities;
        EXPECT_EQ(c.size, Command::ReadRecordSize(bytes.data()));
        if (c.longForm) {
            // The top bit of byte 5 marks the long form and the bits below it hold the high part
            // of the size: 300 is 0x12C, giving 0x81 and 0x2C.
            EXPECT_EQ(0x80 | (c.size >> 8), bytes[5]);
            EXPECT_EQ(c.size & 0xFF, bytes[6]);
        }
        Command::E_RECORD result;
        unsigned int size = 0;
        Command* read = Read(bytes, result, size);
        ASSERT_NE(nullptr, read) << Command::GetRecordName(result);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.entities, read->Entities().Size());
        EXPECT_EQ(bytes, Write(*read));
    }
    EXPECT_EQ(0x81, Write(WithEntities(CMD_GET_PLAYER_UNIT_OF_TYPE, 68))[5]);
    EXPECT_EQ(0x2C, Write(WithEntities(CMD_GET_PLAYER_UNIT_OF_TYPE, 68))[6]);
}

TEST_F(CommandWireTest, TooSmallABufferGetsNothingAndOnlyAGivenOneIsLogged) {
    CGameLogCapture log;
    Bytes buffer(33, 0xAB);
    // The return value is the size needed, even when nothing was written, so a caller must compare
    // it with its buffer. The fixture's Write() relies on the null call below to size its buffer.
    EXPECT_EQ(34u, Example().serialize(buffer.data(), 33, 0));
    EXPECT_EQ(Bytes(33, 0xAB), buffer);
    EXPECT_TRUE(log.contains("Command Move of 34 bytes does not fit the 33 bytes given", quarn::ELL_ERROR));
    log.clear();
    EXPECT_EQ(34u, Example().serialize(nullptr, 0, 0));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(CommandWireTest, CommandsBeyondTheRecordsLimitsAreNotWritten) {
    CGameLogCapture log;
    Command& far = Example();
    far.SetPlayerId(256);
    // The player has a single byte in the record, so 256 cannot be held. Even the sizing pass
    // answers 0, which sets this apart from a buffer that is too small.
    EXPECT_EQ(0u, far.serialize(nullptr, 0, 0));
    // This is the same Move prototype as far, now reset, so the entity count alone causes the
    // refusal.
    Command& crowded = WithEntities(CMD_MOVE, EntityList::MAX_IDS + 1);
    EXPECT_FALSE(crowded.IsRepresentable());
    Bytes buffer(200000, 0xAB);
    EXPECT_EQ(0u, crowded.serialize(buffer.data(), (unsigned int)buffer.size(), 0));
    EXPECT_EQ(0xAB, buffer[0]);
    EXPECT_TRUE(log.contains("cannot be written", quarn::ELL_ERROR));
}

TEST_F(CommandWireTest, ReadFlagsCarryTheWritersExtras) {
    // The extra flags go into the bytes without being set on the command. The exact comparison,
    // ending with 0, also shows that no bit of an earlier round lingers.
    for (quarn::u32 extra : {Command::FLAG_MULTIPLAYER, Command::FLAG_REPLAY, 0u}) {
        const Bytes bytes = Write(Example(), extra);
        Command::E_RECORD result;
        unsigned int size = 0;
        Command* read = Read(bytes, result, size);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(Command::FLAG_LOCAL_INPUT | extra, read->GetFlags());
    }
}

TEST_F(CommandWireTest, CountMinusOneActsOnTheIssuersSelection) {
    game->GetPlayerById(2, false)->group->AddEntity(61).AddEntity(62);
    // A Move of player 2 at time 16 with the count 0xFFFF, which is -1, and no ids after it. The
    // resize adds the twelve zero bytes of the position: 14 + 12 = 26.
    Bytes bytes = {0x01, 0x10, 0x00, 0x00, 0x00, 26, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x01};
    bytes.resize(26, 0x00);
    Command::E_RECORD result;
    unsigned int size = 0;
    Command* read = Read(bytes, result, size);
    ASSERT_NE(nullptr, read) << Command::GetRecordName(result);
    EXPECT_EQ((std::vector<int>{61, 62}), read->Entities().GetIds());
    EXPECT_EQ(2, read->GetPlayerId());
    EXPECT_EQ(26u, size);
}

// Every refused record is logged, leaves the prototype reset and tells how
// far it reaches, so a reader can skip it.
TEST_F(CommandWireTest, DamagedRecordsAreRefusedWithTheirSize) {
    auto edited = [](std::function<void(Bytes&)> edit) {
        Bytes bytes = kExample;
        edit(bytes);
        return bytes;
    };
    // Six ids would need bytes 13 to 36, beyond the 34 of the record. A size of 30 leaves 8 of the
    // position's 12 bytes, and 21 stops just before the parameter count. Player 9 does not exist,
    // so the count -1 finds no group. The six-byte piece reports size 0, which gives a reader no
    // distance to skip.
    const struct {
        const char* what;
        Bytes bytes;
        Command::E_RECORD result;
        unsigned int size;
    } cases[] = {
        {"six bytes", Bytes(kExample.begin(), kExample.begin() + 6), Command::RECORD_TOO_SHORT, 0},
        {"cut after 20", Bytes(kExample.begin(), kExample.begin() + 20), Command::RECORD_TRUNCATED, 34},
        {"size below a header", edited([](Bytes& b) { b[5] = 12; }), Command::RECORD_BAD_SIZE, 12},
        {"six ids announced", edited([](Bytes& b) { b[11] = 6; }), Command::RECORD_BAD_ENTITIES, 34},
        {"id 0", edited([](Bytes& b) { b[13] = 0; }), Command::RECORD_BAD_ENTITIES, 34},
        {"size ends inside the position", edited([](Bytes& b) { b[5] = 30; }), Command::RECORD_BAD_PARAMETERS, 30},
        {"size ends before the parameters", edited([](Bytes& b) { b[5] = 21; }), Command::RECORD_BAD_PARAMETERS,
         21},
        {"two parameters announced", edited([](Bytes& b) { b[21] = 2; }), Command::RECORD_BAD_PARAMETERS, 34},
        {"template 51", edited([](Bytes& b) { b[0] = TEMPLATE_COUNT; }), Command::RECORD_UNKNOWN_TEMPLATE, 34},
        {"group of a player without one", edited([](Bytes& b) { b[10] = 9, b[11] = 0xFF, b[12] = 0xFF; }),
         Command::RECORD_BAD_ENTITIES, 34},
    };
    for (const auto& c : cases) {
        CGameLogCapture log;
        // Both start at values that no case expects, so the call itself must set them.
        Command::E_RECORD result = Command::RECORD_READ;
        unsigned int size = 99;
        EXPECT_EQ(nullptr, Read(c.bytes, result, size)) << c.what;
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.size, size) << c.what;
        EXPECT_TRUE(log.contains("Command record refused", quarn::ELL_ERROR)) << c.what;
        // Taken with GetEntry, because Prototype() would reset the command and hide anything the
        // refused read left behind.
        const Command& move = *commander->Prototypes().GetEntry(CMD_MOVE);
        EXPECT_TRUE(move.Entities().IsEmpty()) << c.what;
        EXPECT_EQ(0, move.GetPlayerId()) << c.what;
        EXPECT_EQ(quarn::core::vector3df(), *const_cast<Command&>(move).PositionValue(0)) << c.what;
    }
}

} // namespace
