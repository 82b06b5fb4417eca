#pragma once

// The command kinds the program implements. Each kind binds by name to one
// command template of the game database; what is stored, saved and sent is
// that template's index, never the kind number, which stays inside the
// program.
enum E_COMMAND_KIND {
    CMD_NOP,
    CMD_MOVE,
    CMD_SET_RALLY_POINT,
    CMD_FOLLOW,
    CMD_DEATH,
    CMD_INVINCIBLE_SPELL,
    CMD_RESET_DEFAULT_HEALTH,
    CMD_SELFDESTRUCT,
    CMD_GATHER,
    CMD_TRAINING,
    CMD_CANCEL_TRAINING,
    CMD_SPAWN,
    CMD_ATTACK,
    CMD_ATTACK_AREA,
    CMD_BUILD,
    CMD_CHANGE_PLAYER,
    CMD_BURN_COLLISION,
    CMD_SELECT,
    CMD_CLEAR_SELECTION,
    CMD_SELECT_ALL_COMBAT_UNITS,
    CMD_REPAIR,
    CMD_CANCEL_BUILD,
    CMD_HOLD,
    CMD_LASER_ARRAY,
    CMD_UNLOAD,
    CMD_GET_PLAYER_NB_UNITS_OF_TYPE,
    CMD_GET_PLAYER_UNIT_OF_TYPE,
    CMD_EMP_BLAST,
    CMD_DROP_BOMB,
    CMD_CLOAK,
    CMD_CRAZE,
    CMD_CHRONOSPHERE,
    CMD_RAZE,
    CMD_PATROL,
    CMD_RESEARCH,
    CMD_CANCEL_RESEARCH,
    CMD_GO_MINE,
    CMD_GO_MEGAMITE,
    CMD_TRANSFORM,
    CMD_TOGGLE_CLOAK,
    CMD_PLACE_BOMB,
    CMD_DISGORGE,
    CMD_DEATH_DIVE,
    CMD_OVERLOAD,
    CMD_AEGIS_SHIELD,
    CMD_SELL,
    CMD_MOVE_NO_COLLISION,
    CMD_MP_MINIMAP_PING,
    CMD_CANCEL_BUILD_START,
    E_COMMAND_KIND_COUNT
};

// The kinds whose template index the commander keeps for other modules to
// compare against (move, spawn, research, ...).
enum E_COMMAND_ROLE {
    ROLE_NOP,
    ROLE_MOVE,
    ROLE_TRAINING,
    ROLE_CANCEL_TRAINING,
    ROLE_SPAWN,
    ROLE_ATTACK_AREA,
    ROLE_BUILD,
    ROLE_CANCEL_BUILD,
    ROLE_HOLD,
    ROLE_CHRONOSPHERE,
    ROLE_RAZE,
    ROLE_RESEARCH,
    ROLE_CANCEL_RESEARCH,
    ROLE_BUILD_MINE,
    ROLE_TRANSFORM,
    ROLE_AEGIS_SHIELD,
    ROLE_SELL,
    ROLE_CANCEL_BUILD_START,
    E_COMMAND_ROLE_COUNT
};

class CommandCatalogue {
public:
    // The name that binds the kind to its template; null outside the range.
    static const char* GetName(int kind);
    // The kind of that exact (case-sensitive) name; E_COMMAND_KIND_COUNT when none.
    static E_COMMAND_KIND FindKind(const char* name);
    // The role a kind fills; E_COMMAND_ROLE_COUNT when it has none.
    static E_COMMAND_ROLE GetRole(int kind);
    // The kind that fills a role; E_COMMAND_KIND_COUNT outside the range.
    static E_COMMAND_KIND GetRoleKind(int role);
    // Whether a player's order sets the parameter at the position itself (a
    // point, a target, what to train). An ability's other parameters (its
    // radius, damage, durations, cooldown) are the template's: a player
    // picks the ability, not its strength. True for every position of the
    // kinds whose parameters are all the player's; false outside the range.
    static bool IsChosenByPlayer(int kind, int position);
};
