/*
 * Checks how a command's parameter list is laid out, read and reset, using the templates the
 * fixture registers. Each test takes a prototype, which arrives with its default values, and reads
 * its slots through typed accessors that answer null instead of converting. Index -1 reaches the
 * last slot, which is the result when the template declares one.
 */
#include "CommandMatchFixture.h"

#include "Gameplay/Core/Commands/CommandParamList.h"

namespace {

class CommandParamListTest : public CommandMatchTest {};

TEST_F(CommandParamListTest, SlotsFollowTheTemplateWithTheResultLast) {
    const CommandParamList& query = Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE).Params();
    // Two parameters plus the result make three slots, so -1 lands on slot 2.
    ASSERT_EQ(3, query.GetSlotCount());
    EXPECT_EQ(2, query.GetParamCount());
    EXPECT_EQ(quarn::core::vector3df(), *query.PositionValue(0));
    EXPECT_TRUE(*query.BooleanValue(1));
    ASSERT_NE(nullptr, query.IntValue(-1)); // the ENTITY result
    EXPECT_EQ(0, *query.IntValue(-1));

    // Without a result -1 names the last parameter.
    CommandParamList& aegis = Prototype(CMD_AEGIS_SHIELD).Params();
    EXPECT_EQ(3, aegis.GetSlotCount());
    // Compares addresses, so both indexes must reach the very same slot, not merely equal values.
    EXPECT_EQ(aegis.IntValue(2), aegis.IntValue(-1));
    EXPECT_EQ(9000, *aegis.IntValue(-1));

    const CommandParamList& attack = Prototype(CMD_ATTACK).Params();
    EXPECT_EQ(2.5f, *attack.FloatValue(1));
    EXPECT_EQ(7, *attack.IntValue(2));
    EXPECT_TRUE(*attack.BooleanValue(3));
}

TEST_F(CommandParamListTest, AccessorsRefuseOtherStorageAndPositionsOutside) {
    CommandParamList& attack = Prototype(CMD_ATTACK).Params();
    EXPECT_EQ(nullptr, attack.IntValue(0));          // an entity list
    EXPECT_EQ(nullptr, attack.IntValue(1));          // a float
    EXPECT_EQ(nullptr, attack.PositionValue(2));     // an int
    EXPECT_EQ(nullptr, attack.EntityListValue(3));   // a bool
    EXPECT_EQ(nullptr, attack.BooleanValue(4));      // past the end
    // Only -1 counts from the end; -2 is refused although the list has four slots.
    EXPECT_EQ(nullptr, attack.FloatValue(-2));
    EXPECT_EQ(nullptr, Prototype(T_SPARE + 0).Params().GetSlot(5));
}

TEST_F(CommandParamListTest, FindParamByTypeSearchesParametersOnly) {
    // AegisShield has cooldowns at 1 and 2; the first one is reported.
    EXPECT_EQ(1, Prototype(CMD_AEGIS_SHIELD).Params().FindParamByType(CommandParamType::COOLDOWN));
    EXPECT_EQ(-1, Prototype(CMD_MOVE).Params().FindParamByType(CommandParamType::COOLDOWN));
    EXPECT_EQ(-1, Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE).Params().FindParamByType(CommandParamType::ENTITY));
}

TEST_F(CommandParamListTest, ResetRestoresDefaultsKeepsTheResultAndCopiesAreIndependent) {
    Command& attack = Prototype(CMD_ATTACK);
    attack.Params().EntityListValue(0)->AddEntity(40).AddEntity(41);
    *attack.Params().FloatValue(1) = -1.f;
    *attack.Params().BooleanValue(3) = false;
    // The test owns the clone and deletes it below. The clone needs its own entity list: taking 40
    // out of it must leave 40 and 41 in the prototype.
    Command* copy = attack.Clone();
    copy->Params().EntityListValue(0)->RemoveEntity(40);
    EXPECT_EQ((std::vector<int>{40, 41}), attack.Params().EntityListValue(0)->GetIds());
    EXPECT_EQ(std::vector<int>{41}, copy->Params().EntityListValue(0)->GetIds());
    attack.Reset();
    EXPECT_TRUE(attack.Params().EntityListValue(0)->IsEmpty());
    EXPECT_EQ(2.5f, *attack.Params().FloatValue(1));
    EXPECT_TRUE(*attack.Params().BooleanValue(3));
    EXPECT_EQ(-1.f, *copy->Params().FloatValue(1));
    delete copy;

    Command& query = Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE);
    *query.IntValue(-1) = 1234;
    *query.Params().BooleanValue(1) = false;
    query.Reset();
    EXPECT_TRUE(*query.Params().BooleanValue(1));
    // Reset restores the parameter but leaves 1234 in the result slot, so a result outlives it.
    EXPECT_EQ(1234, *query.IntValue(-1));
}

} // namespace
