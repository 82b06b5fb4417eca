#pragma once

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

// The walks over what the owner's enemies have. They go in player index order
// over the match's seated players, then in list order: damage, targets and
// random draws follow that order, so it is part of the simulation.

// Visits the index of every player the owner is an enemy of; the visitor
// returns false to stop the walk.
template <class TVisit>
void ForEachEnemyPlayer(const Game& game, const Entity& owner, TVisit visit) {
    for (int index = 0; index < game.m_playerCount && index < (int)game.m_players.size(); ++index)
        if (owner.IsEnemyByIndex(game, index) && !visit(index))
            return;
}

// Visits the unit handles of those players, null ones among them; the visitor
// returns false to stop the walk. It must not change the lists it walks (take
// the handles first, or hold an EntityManager::CListWalk).
template <class TVisit>
void ForEachEnemyUnit(const Game& game, const Entity& owner, TVisit visit) {
    const EntityManager& manager = *game.m_entityManager;
    ForEachEnemyPlayer(game, owner, [&](int index) {
        for (const ManagedPtr<Entity>& handle : manager.GetPlayerUnitsByIndex(index))
            if (!visit(handle))
                return false;
        return true;
    });
}
