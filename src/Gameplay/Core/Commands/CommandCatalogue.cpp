#include "Gameplay/Core/Commands/CommandCatalogue.h"

#include <cstring>

namespace {

const char* const s_kindNames[] = {
    "NOP",                    // CMD_NOP
    "Move",                   // CMD_MOVE
    "SetRallyPoint",          // CMD_SET_RALLY_POINT
    "Follow",                 // CMD_FOLLOW
    "Death",                  // CMD_DEATH
    "InvincibleSpell",        // CMD_INVINCIBLE_SPELL
    "ResetDefaultHealth",     // CMD_RESET_DEFAULT_HEALTH
    "Selfdestruct",           // CMD_SELFDESTRUCT
    "Gather",                 // CMD_GATHER
    "Training",               // CMD_TRAINING
    "CancelTraining",         // CMD_CANCEL_TRAINING
    "Spawn",                  // CMD_SPAWN
    "Attack",                 // CMD_ATTACK
    "AttackArea",             // CMD_ATTACK_AREA
    "Build",                  // CMD_BUILD
    "ChangePlayer",           // CMD_CHANGE_PLAYER
    "BurnCollision",          // CMD_BURN_COLLISION
    "Select",                 // CMD_SELECT
    "ClearSelection",         // CMD_CLEAR_SELECTION
    "SelectAllCombatUnits",   // CMD_SELECT_ALL_COMBAT_UNITS
    "Repair",                 // CMD_REPAIR
    "CancelBuild",            // CMD_CANCEL_BUILD
    "Hold",                   // CMD_HOLD
    "LaserArray",             // CMD_LASER_ARRAY
    "Unload",                 // CMD_UNLOAD
    "GetPlayerNbUnitsOfType", // CMD_GET_PLAYER_NB_UNITS_OF_TYPE
    "GetPlayerUnitOfType",    // CMD_GET_PLAYER_UNIT_OF_TYPE
    "EMPBlast",               // CMD_EMP_BLAST
    "DropBomb",               // CMD_DROP_BOMB
    "Cloak",                  // CMD_CLOAK
    "Craze",                  // CMD_CRAZE
    "Chronosphere",           // CMD_CHRONOSPHERE
    "Raze",                   // CMD_RAZE
    "Patrol",                 // CMD_PATROL
    "Research",               // CMD_RESEARCH
    "CancelResearch",         // CMD_CANCEL_RESEARCH
    "GoMine",                 // CMD_GO_MINE
    "GoMegamite",             // CMD_GO_MEGAMITE
    "Transform",              // CMD_TRANSFORM
    "ToggleCloak",            // CMD_TOGGLE_CLOAK
    "PlaceBomb",              // CMD_PLACE_BOMB
    "Disgorge",               // CMD_DISGORGE
    "DeathDive",              // CMD_DEATH_DIVE
    "Overload",               // CMD_OVERLOAD
    "AegisShield",            // CMD_AEGIS_SHIELD
    "Sell",                   // CMD_SELL
    "MoveNoCollision",        // CMD_MOVE_NO_COLLISION
    "MPMinimapPing",          // CMD_MP_MINIMAP_PING
    "CancelBuildStart",       // CMD_CANCEL_BUILD_START
};
static_assert(sizeof(s_kindNames) / sizeof(s_kindNames[0]) == E_COMMAND_KIND_COUNT, "one name per command kind");

const E_COMMAND_KIND s_roleKinds[] = {
    CMD_NOP,                // ROLE_NOP
    CMD_MOVE,               // ROLE_MOVE
    CMD_TRAINING,           // ROLE_TRAINING
    CMD_CANCEL_TRAINING,    // ROLE_CANCEL_TRAINING
    CMD_SPAWN,              // ROLE_SPAWN
    CMD_ATTACK_AREA,        // ROLE_ATTACK_AREA
    CMD_BUILD,              // ROLE_BUILD
    CMD_CANCEL_BUILD,       // ROLE_CANCEL_BUILD
    CMD_HOLD,               // ROLE_HOLD
    CMD_CHRONOSPHERE,       // ROLE_CHRONOSPHERE
    CMD_RAZE,               // ROLE_RAZE
    CMD_RESEARCH,           // ROLE_RESEARCH
    CMD_CANCEL_RESEARCH,    // ROLE_CANCEL_RESEARCH
    CMD_GO_MINE,            // ROLE_BUILD_MINE
    CMD_TRANSFORM,          // ROLE_TRANSFORM
    CMD_AEGIS_SHIELD,       // ROLE_AEGIS_SHIELD
    CMD_SELL,               // ROLE_SELL
    CMD_CANCEL_BUILD_START, // ROLE_CANCEL_BUILD_START
};
static_assert(sizeof(s_roleKinds) / sizeof(s_roleKinds[0]) == E_COMMAND_ROLE_COUNT, "one kind per role");

// Bit p set: a player's order sets parameter p.
const unsigned int kAllChosen = ~0u;
const unsigned int kNoneChosen = 0u;
const unsigned int s_playerParams[] = {
    kAllChosen,  // CMD_NOP
    kAllChosen,  // CMD_MOVE
    kAllChosen,  // CMD_SET_RALLY_POINT
    kAllChosen,  // CMD_FOLLOW
    kAllChosen,  // CMD_DEATH
    kAllChosen,  // CMD_INVINCIBLE_SPELL
    kAllChosen,  // CMD_RESET_DEFAULT_HEALTH
    kNoneChosen, // CMD_SELFDESTRUCT: blast radius, damage
    kAllChosen,  // CMD_GATHER
    kAllChosen,  // CMD_TRAINING
    kAllChosen,  // CMD_CANCEL_TRAINING
    kAllChosen,  // CMD_SPAWN
    kAllChosen,  // CMD_ATTACK
    kAllChosen,  // CMD_ATTACK_AREA
    kAllChosen,  // CMD_BUILD
    kAllChosen,  // CMD_CHANGE_PLAYER
    kAllChosen,  // CMD_BURN_COLLISION
    kAllChosen,  // CMD_SELECT
    kAllChosen,  // CMD_CLEAR_SELECTION
    kAllChosen,  // CMD_SELECT_ALL_COMBAT_UNITS
    kAllChosen,  // CMD_REPAIR
    kAllChosen,  // CMD_CANCEL_BUILD
    kAllChosen,  // CMD_HOLD
    kNoneChosen, // CMD_LASER_ARRAY
    kAllChosen,  // CMD_UNLOAD
    kAllChosen,  // CMD_GET_PLAYER_NB_UNITS_OF_TYPE
    kAllChosen,  // CMD_GET_PLAYER_UNIT_OF_TYPE
    kNoneChosen, // CMD_EMP_BLAST
    kNoneChosen, // CMD_DROP_BOMB
    kNoneChosen, // CMD_CLOAK
    kNoneChosen, // CMD_CRAZE
    1u << 0,     // CMD_CHRONOSPHERE: the target
    1u << 0,     // CMD_RAZE: the point
    kAllChosen,  // CMD_PATROL
    kAllChosen,  // CMD_RESEARCH
    kAllChosen,  // CMD_CANCEL_RESEARCH
    kAllChosen,  // CMD_GO_MINE
    kAllChosen,  // CMD_GO_MEGAMITE
    kNoneChosen, // CMD_TRANSFORM
    kNoneChosen, // CMD_TOGGLE_CLOAK
    1u << 0,     // CMD_PLACE_BOMB: the target building
    kNoneChosen, // CMD_DISGORGE
    1u << 1,     // CMD_DEATH_DIVE: the target
    kNoneChosen, // CMD_OVERLOAD
    kNoneChosen, // CMD_AEGIS_SHIELD
    kAllChosen,  // CMD_SELL
    kAllChosen,  // CMD_MOVE_NO_COLLISION
    kAllChosen,  // CMD_MP_MINIMAP_PING
    kAllChosen,  // CMD_CANCEL_BUILD_START
};
static_assert(sizeof(s_playerParams) / sizeof(s_playerParams[0]) == E_COMMAND_KIND_COUNT,
              "one row of parameters per command kind");

} // namespace

const char* CommandCatalogue::GetName(int kind) {
    if (kind < 0 || kind >= E_COMMAND_KIND_COUNT)
        return nullptr;
    return s_kindNames[kind];
}

E_COMMAND_KIND CommandCatalogue::FindKind(const char* name) {
    if (!name)
        return E_COMMAND_KIND_COUNT;
    for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind)
        if (std::strcmp(s_kindNames[kind], name) == 0)
            return E_COMMAND_KIND(kind);
    return E_COMMAND_KIND_COUNT;
}

E_COMMAND_ROLE CommandCatalogue::GetRole(int kind) {
    for (int role = 0; role < E_COMMAND_ROLE_COUNT; ++role)
        if (s_roleKinds[role] == kind)
            return E_COMMAND_ROLE(role);
    return E_COMMAND_ROLE_COUNT;
}

E_COMMAND_KIND CommandCatalogue::GetRoleKind(int role) {
    if (role < 0 || role >= E_COMMAND_ROLE_COUNT)
        return E_COMMAND_KIND_COUNT;
    return s_roleKinds[role];
}

bool CommandCatalogue::IsChosenByPlayer(int kind, int position) {
    if (kind < 0 || kind >= E_COMMAND_KIND_COUNT || position < 0)
        return false;
    if (s_playerParams[kind] == kAllChosen)
        return true;
    return position < 32 && (s_playerParams[kind] & (1u << position)) != 0;
}
