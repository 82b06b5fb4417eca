/*
 * Checks how a command table is built from the game database's templates and how the prototypes in
 * it behave. Most cases go through the fixture's commander, whose table already holds the full
 * set. One builds its own CCommandTables and runs InitMap on a fresh table, because it needs a
 * database with a single template. Lookups are tried by template index, by name and by role, and
 * the later cases follow one prototype through Clone, Reset and IsEnabled.
 */
#include "CommandMatchFixture.h"

#include "Gameplay/Core/Commands/CommandPrototypes.h"

namespace {

class CommandCatalogueTest : public CommandMatchTest {};

TEST_F(CommandCatalogueTest, EveryKindIsRegisteredAtItsTemplateInDescendingSequence) {
    const CommandPrototypes& table = commander->Prototypes();
    ASSERT_EQ(TEMPLATE_COUNT, table.GetSize());
    // Sequences are compared with NOP's rather than with fixed numbers, so commands created
    // earlier do not matter: kind 3 must hold nopSeq - 3.
    const int64_t nopSeq = table.GetEntry(CMD_NOP)->GetSequence();
    for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind) {
        // CMD_HOLD is the one kind whose template does not sit at the kind's own number; the role
        // check below needs the same mapping.
        const int index = kind == CMD_HOLD ? T_HOLD : kind;
        const Command* prototype = table.GetEntry(index);
        ASSERT_NE(nullptr, prototype) << kind;
        EXPECT_TRUE(table.IsRegistered(index)) << kind;
        EXPECT_STREQ(CommandCatalogue::GetName(kind), prototype->GetName());
        EXPECT_EQ(index, prototype->GetIndex());
        // Registered 48 down to 0: NOP took the last, largest number.
        EXPECT_EQ(nopSeq - kind, prototype->GetSequence()) << kind;
    }
    for (int unbound : {(int)T_SPARE, (int)T_UNBOUND}) {
        EXPECT_EQ(nullptr, table.GetEntry(unbound));
        EXPECT_FALSE(table.IsRegistered(unbound));
    }
    // Roles hold template indices, not kind numbers.
    for (int role = 0; role < E_COMMAND_ROLE_COUNT; ++role) {
        const int kind = CommandCatalogue::GetRoleKind(role);
        EXPECT_EQ(kind == CMD_HOLD ? T_HOLD : kind, table.GetRoleIndex(E_COMMAND_ROLE(role))) << role;
    }
}

TEST_F(CommandCatalogueTest, KindsWithoutTemplateAreSkippedAndRolesStayUnset) {
    CCommandTables tables;
    SCommandTemplate move = MakeTemplate(CMD_MOVE);
    // With id 0 the lone template takes index 0, so the lookups below show that the table follows
    // the template's place and not CMD_MOVE.
    move.id = 0;
    ASSERT_EQ(GDB_STORED, tables.AddCommandTemplate(move));
    // Opened before InitMap so that messages logged while the map is built are caught too.
    CGameLogCapture log;
    CommandPrototypes table;
    table.InitMap(tables);
    ASSERT_EQ(1, table.GetSize());
    EXPECT_STREQ("Move", table.GetEntry(0)->GetName());
    EXPECT_EQ(0, table.GetRoleIndex(ROLE_MOVE));
    EXPECT_EQ(-1, table.GetRoleIndex(ROLE_HOLD));
    EXPECT_EQ(nullptr, table.GetStaticCommand("Attack", 0));
    EXPECT_TRUE(log.contains("Command Attack not registered: the game database has no template of that name",
                             quarn::ELL_ERROR));
    // Clearing has to drop the roles with the entries, or ROLE_MOVE would still name index 0 of an
    // empty table.
    table.ClearMap();
    EXPECT_EQ(0, table.GetSize());
    EXPECT_EQ(-1, table.GetRoleIndex(ROLE_MOVE));
}

TEST_F(CommandCatalogueTest, TemplatesWithoutKindGetOneLastingNopPlaceholder) {
    Command* placeholder = commander->GetStaticCommand(T_UNBOUND, 0x10u);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_STREQ("NOP", placeholder->GetName());
    EXPECT_EQ(T_UNBOUND, placeholder->GetIndex());
    EXPECT_EQ(0x10u, placeholder->GetFlags());
    // It carries its own template's parameters.
    ASSERT_NE(nullptr, placeholder->IntValue(0));
    EXPECT_EQ(5, *placeholder->IntValue(0));
    // The same pointer comes back: the placeholder is made once and kept, so later requests do not
    // create another.
    EXPECT_EQ(placeholder, commander->GetStaticCommand(T_UNBOUND, 0));
    // By name only registered kinds are found; indices outside the table give nothing.
    EXPECT_EQ(nullptr, commander->GetStaticCommand("Unbound", 0));
    EXPECT_EQ(nullptr, commander->GetStaticCommand("Nothing", 0));
    EXPECT_EQ(nullptr, commander->GetStaticCommand(-1, 0));
    // TEMPLATE_COUNT is one past the last valid index, as the table holds exactly that many
    // entries.
    EXPECT_EQ(nullptr, commander->GetStaticCommand(TEMPLATE_COUNT, 0));
    EXPECT_EQ(nullptr, commander->New(TEMPLATE_COUNT, 0));
}

TEST_F(CommandCatalogueTest, CloneCopiesAllButTheSequenceAndResetKeepsTimeFlagsAndResult) {
    Command& query = Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE, 0x2000000u);
    query.SetPlayerId(3);
    query.SetTime(4321);
    query.Entities().AddEntity(17);
    *query.PositionValue(0) = quarn::core::vector3df(1.f, 2.f, 3.f);
    *query.IntValue(-1) = 99; // the result
    // The clone is a separate object that the caller owns, hence the delete below. It draws a
    // fresh, larger sequence number.
    Command* copy = query.Clone();
    EXPECT_GT(copy->GetSequence(), query.GetSequence());
    EXPECT_STREQ(query.GetName(), copy->GetName());
    EXPECT_EQ(Write(query), Write(*copy));
    EXPECT_EQ(99, *copy->IntValue(-1));
    delete copy;

    // Player, entities and parameters go back to empty, but the old result stays readable in slot
    // -1 until something overwrites it.
    const int64_t seq = query.GetSequence();
    query.Reset();
    EXPECT_EQ(0, query.GetPlayerId());
    EXPECT_TRUE(query.Entities().IsEmpty());
    EXPECT_EQ(quarn::core::vector3df(), *query.PositionValue(0));
    EXPECT_EQ(4321u, query.GetTime());
    EXPECT_EQ(0x2000000u, query.GetFlags());
    EXPECT_EQ(seq, query.GetSequence());
    EXPECT_EQ(99, *query.IntValue(-1));

    // Taking the prototype again sets the new flags every time.
    EXPECT_EQ(0x5u, Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE, 0x5u).GetFlags());
    EXPECT_EQ(0u, Prototype(CMD_GET_PLAYER_UNIT_OF_TYPE, 0u).GetFlags());
}

TEST_F(CommandCatalogueTest, EnabledByTheTemplateOrThePlayersBit) {
    Command& move = Prototype(CMD_MOVE);
    move.SetPlayerId(7); // no such player: a template without an enable bit does not ask
    EXPECT_TRUE(move.IsEnabled(*game));
    Command& research = Prototype(CMD_RESEARCH);
    research.SetPlayerId(1);
    GamePlayer& player = *game->GetPlayerById(1, false);
    // Flipping bit 0 alone decides the answer, so that is the bit Research's template asks for.
    player.commandBits.assign(4, false);
    EXPECT_FALSE(research.IsEnabled(*game));
    player.commandBits[0] = true;
    EXPECT_TRUE(research.IsEnabled(*game));
    // Player 7 does not exist. Move passed with the same id, but a template that does ask for a
    // bit must be refused.
    research.SetPlayerId(7);
    EXPECT_FALSE(research.IsEnabled(*game));
}

} // namespace
