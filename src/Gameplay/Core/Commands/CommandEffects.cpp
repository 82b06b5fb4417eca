/*
 * Maps each command kind to the function that carries out its effect, and gives those effects
 * shared checks for point parameters. The table is reached only through GetCommandEffect, which
 * returns a plain function pointer or null. The point helpers build on each other: TakeMapPoint
 * first runs TakeFinitePoint, then brings the result onto the terrain. Both report failure by
 * returning false and leave the caller's output untouched in that case.
 */
#include "Gameplay/Core/Commands/CommandEffects.h"

#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include <array>
#include <cmath>

namespace {

// One row per kind, in kind order. Null rows change nothing: NOP by design,
// Gather because gathering is given by Follow and GoMine, the others until
// their effects are written.
const std::array<CommandEffect, E_COMMAND_KIND_COUNT> s_effects = {{
    nullptr,                               // CMD_NOP
    &OrderCommands::Move,                  // CMD_MOVE
    &OrderCommands::SetRallyPoint,         // CMD_SET_RALLY_POINT
    &OrderCommands::Follow,                // CMD_FOLLOW
    &StateCommands::Death,                 // CMD_DEATH
    &StateCommands::InvincibleSpell,       // CMD_INVINCIBLE_SPELL
    &StateCommands::ResetDefaultHealth,    // CMD_RESET_DEFAULT_HEALTH
    &AbilityCommands::Selfdestruct,        // CMD_SELFDESTRUCT
    nullptr,                               // CMD_GATHER
    &ProductionCommands::Training,         // CMD_TRAINING
    &ProductionCommands::CancelTraining,   // CMD_CANCEL_TRAINING
    &ProductionCommands::Spawn,            // CMD_SPAWN
    &OrderCommands::Attack,                // CMD_ATTACK
    &OrderCommands::AttackArea,            // CMD_ATTACK_AREA
    &ProductionCommands::Build,            // CMD_BUILD
    &StateCommands::ChangePlayer,          // CMD_CHANGE_PLAYER
    &StateCommands::BurnCollision,         // CMD_BURN_COLLISION
    &StateCommands::Select,                // CMD_SELECT
    &StateCommands::ClearSelection,        // CMD_CLEAR_SELECTION
    &StateCommands::SelectAllCombatUnits,  // CMD_SELECT_ALL_COMBAT_UNITS
    &ProductionCommands::Repair,           // CMD_REPAIR
    &ProductionCommands::CancelBuild,      // CMD_CANCEL_BUILD
    &OrderCommands::Hold,                  // CMD_HOLD
    &StealthCommands::LaserArray,          // CMD_LASER_ARRAY
    &ProductionCommands::Unload,           // CMD_UNLOAD
    &StateCommands::GetPlayerNbUnitsOfType, // CMD_GET_PLAYER_NB_UNITS_OF_TYPE
    &StateCommands::GetPlayerUnitOfType,   // CMD_GET_PLAYER_UNIT_OF_TYPE
    &AbilityCommands::EMPBlast,            // CMD_EMP_BLAST
    &AbilityCommands::DropBomb,            // CMD_DROP_BOMB
    &StealthCommands::Cloak,               // CMD_CLOAK
    &AbilityCommands::Craze,               // CMD_CRAZE
    &AbilityCommands::Chronosphere,        // CMD_CHRONOSPHERE
    &AbilityCommands::Raze,                // CMD_RAZE
    &OrderCommands::Patrol,                // CMD_PATROL
    &ProductionCommands::Research,         // CMD_RESEARCH
    &ProductionCommands::CancelResearch,   // CMD_CANCEL_RESEARCH
    &OrderCommands::GoMine,                // CMD_GO_MINE
    &OrderCommands::GoMegamite,            // CMD_GO_MEGAMITE
    &AbilityCommands::Transform,           // CMD_TRANSFORM
    &StealthCommands::ToggleCloak,         // CMD_TOGGLE_CLOAK
    &AbilityCommands::PlaceBomb,           // CMD_PLACE_BOMB
    &AbilityCommands::Disgorge,            // CMD_DISGORGE
    &AbilityCommands::DeathDive,           // CMD_DEATH_DIVE
    &AbilityCommands::Overload,            // CMD_OVERLOAD
    &AbilityCommands::AegisShield,         // CMD_AEGIS_SHIELD
    &ProductionCommands::Sell,             // CMD_SELL
    &OrderCommands::MoveNoCollision,       // CMD_MOVE_NO_COLLISION
    &StateCommands::MPMinimapPing,         // CMD_MP_MINIMAP_PING
    &ProductionCommands::CancelBuildStart, // CMD_CANCEL_BUILD_START
}};
// The array takes its length from the enum, so a missing row at the end would compile and silently
// become null. Fixing the number here makes a new kind stop the build until the table is looked at
// again. It does not notice rows in the wrong order.
static_assert(E_COMMAND_KIND_COUNT == 49, "one row per command kind");

} // namespace

CommandEffect GetCommandEffect(int kind) {
    // Null has two meanings that the caller cannot tell apart: kind 8 (CMD_GATHER) has an empty
    // row, and kind 49 is out of range. The range test comes before the cast, since a negative
    // kind would turn into a huge index.
    return kind >= 0 && kind < E_COMMAND_KIND_COUNT ? s_effects[(size_t)kind] : nullptr;
}

// A missing slot, or one that holds another storage, fails without a log line; only a point with a
// bad coordinate is logged.
bool CommandRules::TakeFinitePoint(const Command& command, int position, quarn::core::vector3df& out) {
    const quarn::core::vector3df* point = command.Params().PositionValue(position);
    if (!point)
        return false;
    // NaN compares false with everything, so an ordinary range test further on could let it
    // through. One bad coordinate is enough to refuse the whole point, Z included.
    if (!std::isfinite(point->X) || !std::isfinite(point->Y) || !std::isfinite(point->Z)) {
        CGameLog::error("%s of player %d refused: its point (%g, %g, %g) is not finite", command.GetName(),
                        command.GetPlayerId(), double(point->X), double(point->Y), double(point->Z));
        return false;
    }
    // Written only after all the checks, so a caller may keep a default in out and ignore a
    // refusal.
    out = *point;
    return true;
}

// The finite check has to run first, so that the clamp only sees real numbers. X and Y are then
// replaced by the clamped pair while Z stays as the command gave it. A point off the map is
// therefore moved, not refused.
bool CommandRules::TakeMapPoint(const Command& command, const Game& game, int position, quarn::core::vector3df& out) {
    if (!TakeFinitePoint(command, position, out))
        return false;
    // Without a terrain there is nothing to clamp to, and the finite point is accepted as it
    // stands.
    if (game.m_terrain) {
        const quarn::core::vector2df onMap = game.m_terrain->ClampPointToMap(out.X, out.Y);
        out.X = onMap.X;
        out.Y = onMap.Y;
    }
    return true;
}
