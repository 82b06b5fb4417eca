/*
 * Turns a computer player's decisions into orders: a single unit goes out as a list of one, and
 * commands are created by name.
 */
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <vector>

void AI_Executor::OrderUnit(const ManagedPtr<Entity>& unit, float x, float y, bool attack) {
    OrderUnits(std::vector<ManagedPtr<Entity>>(1, unit), quarn::core::vector2df(x, y), attack);
}

quarn::core::vector2df AI_Executor::ClosestFreeSpot(const quarn::core::vector3df& point) const {
    // Without a terrain the point comes back unchanged, so the result does not prove the spot
    // free.
    if (!m_game || !m_game->m_terrain)
        return quarn::core::vector2df(point.X, point.Y);
    return m_game->m_terrain->GetClosestFreeSpot(point);
}

Command* AI_Executor::NewCommand(const char* name, int playerId) const {
    ICommander* commander = m_game ? m_game->m_commander : nullptr;
    const Command* prototype = StaticCommand(name, 0);
    // The prototype supplies just the index; without a prototype or commander the result is null,
    // which callers must test for.
    Command* command = prototype && commander ? commander->New(prototype->GetIndex(), Command::FLAG_GAME_LOGIC) : nullptr;
    if (command)
        command->SetPlayerId(playerId);
    return command;
}

Entity* AI_Executor::LastAggressor(const Entity& entity) {
    // Once the timer reaches zero the aggressor is withheld, even if the handle still holds it.
    return entity.m_aggressionTimer > 0 ? entity.m_lastAggressor.get() : nullptr;
}
