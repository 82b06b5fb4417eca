#pragma once

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"

// The effect of one command kind on the match. The commander has cleaned the
// command's entity list and stored its execution time before it runs.
typedef void (*CommandEffect)(Command& command, Game& game);

// The effects of the kinds that change entity, player or terrain state
// without giving orders (selection, queries, state switches).
namespace StateCommands {
void Death(Command& command, Game& game);
void InvincibleSpell(Command& command, Game& game);
void ResetDefaultHealth(Command& command, Game& game);
void ChangePlayer(Command& command, Game& game);
void BurnCollision(Command& command, Game& game);
void Select(Command& command, Game& game);
void ClearSelection(Command& command, Game& game);
void SelectAllCombatUnits(Command& command, Game& game);
void GetPlayerNbUnitsOfType(Command& command, Game& game);
void GetPlayerUnitOfType(Command& command, Game& game);
void MPMinimapPing(Command& command, Game& game);
} // namespace StateCommands

// The effects of the kinds that give movement orders.
namespace OrderCommands {
void Move(Command& command, Game& game);
void MoveNoCollision(Command& command, Game& game);
void Patrol(Command& command, Game& game);
void Hold(Command& command, Game& game);
void Follow(Command& command, Game& game);
void SetRallyPoint(Command& command, Game& game);
void GoMine(Command& command, Game& game);
void GoMegamite(Command& command, Game& game);
void Attack(Command& command, Game& game);
void AttackArea(Command& command, Game& game);
} // namespace OrderCommands

// ---- Production and economy: queueing and cancelling jobs, Spawn,
// releasing workers and selling.
namespace ProductionCommands {
void Training(Command& command, Game& game);
void CancelTraining(Command& command, Game& game);
void Spawn(Command& command, Game& game);
void CancelBuild(Command& command, Game& game);
void Unload(Command& command, Game& game);
void Research(Command& command, Game& game);
void CancelResearch(Command& command, Game& game);
void Sell(Command& command, Game& game);
// Construction: a worker's build order, repairs, and giving a build up
// before it stands.
void Build(Command& command, Game& game);
void Repair(Command& command, Game& game);
void CancelBuildStart(Command& command, Game& game);
} // namespace ProductionCommands
// ---- End of production and economy.

// ---- Stealth and the laser array: abilities that add a behaviour.
namespace StealthCommands {
void LaserArray(Command& command, Game& game);
void Cloak(Command& command, Game& game);
void ToggleCloak(Command& command, Game& game);
} // namespace StealthCommands
// ---- End of stealth and the laser array.

// ---- Special abilities: each fires through the first ready caster of the
// selection (Selfdestruct, Transform and DeathDive through every one).
namespace AbilityCommands {
void Selfdestruct(Command& command, Game& game);
void EMPBlast(Command& command, Game& game);
void DropBomb(Command& command, Game& game);
void Craze(Command& command, Game& game);
void Chronosphere(Command& command, Game& game);
void Raze(Command& command, Game& game);
void Transform(Command& command, Game& game);
void PlaceBomb(Command& command, Game& game);
void Disgorge(Command& command, Game& game);
void DeathDive(Command& command, Game& game);
void Overload(Command& command, Game& game);
void AegisShield(Command& command, Game& game);
} // namespace AbilityCommands
// ---- End of special abilities.

// The kind's effect; null for a kind whose effect changes nothing in this
// build (NOP among them).
CommandEffect GetCommandEffect(int kind);

// Shared rules of the effects.
namespace CommandRules {
// Walks the selection in list order over the positions it had when the walk
// began; a position whose entity is gone is skipped. The visitor returns
// false to stop the walk.
template <class TVisit>
void WalkSelection(Command& command, Game& game, TVisit visit) {
    if (!game.m_entityManager)
        return;
    const EntityList& entities = command.Entities();
    const int count = entities.Size();
    for (int position = 0; position < count; ++position) {
        ManagedPtr<Entity> entity = entities.FindEntityAt(*game.m_entityManager, position);
        if (entity && !visit(entity, position))
            return;
    }
}
// Whether the command's player is this device's player.
inline bool IsLocal(const Command& command, const Game& game) { return command.GetPlayerId() == game.m_mainPlayerId; }
// Whether the entity's cooldown counter for the command (the counter at the
// command's template index) has run out; an entity without a counter for it
// is never held back by one.
inline bool IsReady(Entity& entity, const Command& command) {
    const int* counter = entity.Cooldown(command.GetIndex());
    return !counter || *counter <= 0;
}
// Writes the cooldown into the entity's counter for the command, if it has one.
inline void SpendCooldown(Entity& entity, const Command& command, int cooldown) {
    MatchTally::Current().Count(MatchTally::ABILITY_CAST);
    if (int* counter = entity.Cooldown(command.GetIndex()))
        *counter = cooldown;
}
// Reads the int parameters 0 .. N-1; false when one is missing.
template <int N>
bool ReadInts(const Command& command, int (&out)[N]) {
    for (int i = 0; i < N; ++i) {
        const int32_t* value = command.Params().IntValue(i);
        if (!value)
            return false;
        out[i] = *value;
    }
    return true;
}
// Rebuilds the command panel.
void RefreshCommandPanel(Game& game);
// The point parameter at the position. False when the template has no
// point there, and, with a log line, when a coordinate is not finite: no
// order goes to such a point.
bool TakeFinitePoint(const Command& command, int position, quarn::core::vector3df& out);
// The same, with x and y then taken into the map.
bool TakeMapPoint(const Command& command, const Game& game, int position, quarn::core::vector3df& out);
} // namespace CommandRules
