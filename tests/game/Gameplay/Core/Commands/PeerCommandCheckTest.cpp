/*
 * Runs the receipt check on its own, without the commander's queue or clock. Each case builds a
 * command, gives it to PeerCommandCheck::Check as if player 2 had sent it, and compares the
 * verdict, the flags left on the command and whether a refusal was logged.
 */
#include "CommandMatchFixture.h"

#include "Gameplay/Core/Commands/PeerCommandCheck.h"

namespace {

class PeerCommandCheckTest : public CommandMatchTest {};

// Only what no state of the match can make valid is refused at receipt;
// whose the listed entities are is left to the tick the command runs on.
TEST_F(PeerCommandCheckTest, OnlyTheSendersOwnPlayerKindsAndPossibleIdsPass) {
    const int mine = Spawn(2)->m_id;
    const int theirs = Spawn(3)->m_id;
    // The bits a received command may not keep. The second case adds 0x4, which is not among them
    // and has to survive: the check removes these bits and leaves the others as they came.
    const quarn::u32 localOnly = Command::FLAG_SCRIPT | Command::FLAG_UNCHECKED | Command::FLAG_GAME_LOGIC |
                                 Command::FLAG_DEATH | Command::FLAG_REPLAY;
    const quarn::u32 sent = Command::FLAG_MULTIPLAYER | Command::FLAG_LOCAL_INPUT;
    const struct {
        const char* what;
        // A template index, not always the number of a kind: T_HOLD and T_UNBOUND are passed here
        // as well.
        int index;
        int player;
        std::vector<int> entities;
        quarn::u32 flags;
        PeerCommandCheck::E_VERDICT verdict;
        quarn::u32 flagsAfter;
    } cases[] = {
        {"own move", CMD_MOVE, 2, {mine}, sent, PeerCommandCheck::PEER_ALLOWED, sent},
        {"local-only bits cleared", CMD_ATTACK, 2, {mine}, sent | localOnly | 0x4u, PeerCommandCheck::PEER_ALLOWED,
         sent | 0x4u},
        {"a gone entity passes", T_HOLD, 2, {mine, 5555}, sent, PeerCommandCheck::PEER_ALLOWED, sent},
        {"placeholder", T_UNBOUND, 2, {}, 0, PeerCommandCheck::PEER_ALLOWED, 0},
        {"another player's command", CMD_MOVE, 3, {theirs}, sent, PeerCommandCheck::PEER_WRONG_PLAYER, sent},
        {"another player's unit is left to the tick", CMD_MOVE, 2, {mine, theirs}, sent,
         PeerCommandCheck::PEER_ALLOWED, sent},
        {"id 0", CMD_MOVE, 2, {mine, 0}, sent, PeerCommandCheck::PEER_BAD_ENTITY_ID, sent},
        {"negative id", CMD_MOVE, 2, {-16001}, sent, PeerCommandCheck::PEER_BAD_ENTITY_ID, sent},
        {"spawn", CMD_SPAWN, 2, {}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"death", CMD_DEATH, 2, {mine}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"change player", CMD_CHANGE_PLAYER, 2, {mine}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"invincible", CMD_INVINCIBLE_SPELL, 2, {mine}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"health reset", CMD_RESET_DEFAULT_HEALTH, 2, {mine}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"burn collision", CMD_BURN_COLLISION, 2, {}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"script query", CMD_GET_PLAYER_NB_UNITS_OF_TYPE, 2, {}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
        {"no-collision move", CMD_MOVE_NO_COLLISION, 2, {mine}, sent, PeerCommandCheck::PEER_FORBIDDEN_KIND, sent},
    };
    for (const auto& c : cases) {
        Command& command = Prototype(c.index, c.flags);
        command.SetPlayerId(c.player);
        for (int id : c.entities)
            command.Entities().AddEntity(id);
        CGameLogCapture log;
        // The check changes the flags of the command it is given, so they are read from the same
        // object afterwards. A list with one impossible id, 0 or negative, is refused whole, even
        // next to a valid unit.
        EXPECT_EQ(c.verdict, PeerCommandCheck::Check(command, 2, commander->Prototypes())) << c.what;
        EXPECT_EQ(c.flagsAfter, command.GetFlags()) << c.what;
        // Passing must be silent as well: an allowed command leaves no refusal in the log.
        EXPECT_EQ(c.verdict != PeerCommandCheck::PEER_ALLOWED, log.contains("refused", quarn::ELL_ERROR)) << c.what;
    }
}

} // namespace
