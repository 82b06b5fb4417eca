#include "Gameplay/Core/Commands/PeerCommandCheck.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandPrototypes.h"

#include "Application/Log/CGameLog.h"

const quarn::u32 PeerCommandCheck::LOCAL_ONLY_FLAGS = Command::FLAG_REPLAY | Command::FLAG_UNCHECKED |
                                                      Command::FLAG_GAME_LOGIC | Command::FLAG_DEATH |
                                                      Command::FLAG_SCRIPT;

namespace {

// Whether a player's input may carry the kind. The refused ones are run by
// game logic (spawns of training and death, deaths, owner changes, the
// no-collision move of scripted units), by triggers (burning collisions,
// health resets, invincibility) or are script queries.
const bool s_playerKinds[] = {
    true,  // CMD_NOP
    true,  // CMD_MOVE
    true,  // CMD_SET_RALLY_POINT
    true,  // CMD_FOLLOW
    false, // CMD_DEATH
    false, // CMD_INVINCIBLE_SPELL
    false, // CMD_RESET_DEFAULT_HEALTH
    true,  // CMD_SELFDESTRUCT
    true,  // CMD_GATHER
    true,  // CMD_TRAINING
    true,  // CMD_CANCEL_TRAINING
    false, // CMD_SPAWN
    true,  // CMD_ATTACK
    true,  // CMD_ATTACK_AREA
    true,  // CMD_BUILD
    false, // CMD_CHANGE_PLAYER
    false, // CMD_BURN_COLLISION
    true,  // CMD_SELECT
    true,  // CMD_CLEAR_SELECTION
    true,  // CMD_SELECT_ALL_COMBAT_UNITS
    true,  // CMD_REPAIR
    true,  // CMD_CANCEL_BUILD
    true,  // CMD_HOLD
    true,  // CMD_LASER_ARRAY
    true,  // CMD_UNLOAD
    false, // CMD_GET_PLAYER_NB_UNITS_OF_TYPE
    false, // CMD_GET_PLAYER_UNIT_OF_TYPE
    true,  // CMD_EMP_BLAST
    true,  // CMD_DROP_BOMB
    true,  // CMD_CLOAK
    true,  // CMD_CRAZE
    true,  // CMD_CHRONOSPHERE
    true,  // CMD_RAZE
    true,  // CMD_PATROL
    true,  // CMD_RESEARCH
    true,  // CMD_CANCEL_RESEARCH
    true,  // CMD_GO_MINE
    true,  // CMD_GO_MEGAMITE
    true,  // CMD_TRANSFORM
    true,  // CMD_TOGGLE_CLOAK
    true,  // CMD_PLACE_BOMB
    true,  // CMD_DISGORGE
    true,  // CMD_DEATH_DIVE
    true,  // CMD_OVERLOAD
    true,  // CMD_AEGIS_SHIELD
    true,  // CMD_SELL
    false, // CMD_MOVE_NO_COLLISION
    true,  // CMD_MP_MINIMAP_PING
    true,  // CMD_CANCEL_BUILD_START
};
static_assert(sizeof(s_playerKinds) / sizeof(s_playerKinds[0]) == E_COMMAND_KIND_COUNT, "one row per command kind");

const char* const s_verdictNames[] = {
    "allowed",                             // PEER_ALLOWED
    "issued for another player",           // PEER_WRONG_PLAYER
    "unknown template",                    // PEER_UNKNOWN_TEMPLATE
    "a kind players do not issue",         // PEER_FORBIDDEN_KIND
    "lists an id no entity can have",      // PEER_BAD_ENTITY_ID
};
static_assert(sizeof(s_verdictNames) / sizeof(s_verdictNames[0]) == PeerCommandCheck::E_VERDICT_COUNT,
              "one name per verdict");

PeerCommandCheck::E_VERDICT Judge(const Command& command, int senderPlayerId, const CommandPrototypes& prototypes) {
    if (command.GetPlayerId() != senderPlayerId)
        return PeerCommandCheck::PEER_WRONG_PLAYER;
    const Command* prototype = prototypes.GetEntry(command.GetIndex());
    if (!prototype)
        return PeerCommandCheck::PEER_UNKNOWN_TEMPLATE;
    if (!PeerCommandCheck::IsPlayerKind(CommandCatalogue::FindKind(prototype->GetName())))
        return PeerCommandCheck::PEER_FORBIDDEN_KIND;
    // Entity ids are positive; an id that names no entity yet, or another
    // player's, is dropped when the command runs.
    for (int id : command.Entities().GetIds())
        if (id <= 0)
            return PeerCommandCheck::PEER_BAD_ENTITY_ID;
    return PeerCommandCheck::PEER_ALLOWED;
}

} // namespace

bool PeerCommandCheck::IsPlayerKind(int kind) {
    return kind >= 0 && kind < E_COMMAND_KIND_COUNT && s_playerKinds[kind];
}

const char* PeerCommandCheck::GetVerdictName(E_VERDICT verdict) {
    return verdict >= 0 && verdict < E_VERDICT_COUNT ? s_verdictNames[verdict] : "unknown";
}

PeerCommandCheck::E_VERDICT PeerCommandCheck::Check(Command& command, int senderPlayerId,
                                                    const CommandPrototypes& prototypes) {
    const E_VERDICT verdict = Judge(command, senderPlayerId, prototypes);
    if (verdict != PEER_ALLOWED) {
        CGameLog::error("Command from player %d refused (%s): %s for player %d, template %d", senderPlayerId,
                        GetVerdictName(verdict), command.GetName(), command.GetPlayerId(), command.GetIndex());
        return verdict;
    }
    command.SetFlags(command.GetFlags() & ~LOCAL_ONLY_FLAGS);
    return PEER_ALLOWED;
}
