/*
 * Each run first tidies the claims of earlier runs, then gives the unreserved megamites, one by
 * one, the nearest open field and a mining order. A claim is recorded twice, as reservation codes
 * on unit and field and as a neighbouring pair in m_units, and both have to change together. The
 * tidying comes first so that a field given back can be chosen again in the same run.
 */
#include "Gameplay/AI/AI_MoveMegamite.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <cmath>
#include <vector>

namespace {

// The only race whose refinery walks.
const int kMegamiteRace = 2;
// Starting bound of the nearest-field search: a field this far away or farther is not chosen.
const float kFarthestField = 10000000.f;

} // namespace

// Reads m_units two entries at a time, unit then field, so nothing may be inserted or removed
// singly.
void AI_MoveMegamite::ReleaseLostClaims() {
    for (std::list<ManagedPtr<Entity>>::iterator unit = m_units.begin(); unit != m_units.end();) {
        std::list<ManagedPtr<Entity>>::iterator field = std::next(unit);
        // A last unit without its field is no pair; it is dropped and its code left alone.
        if (field == m_units.end()) {
            m_units.erase(unit);
            break;
        }
        Entity* claimed = field->get();
        Entity* miner = unit->get();
        // A field that no longer exists is treated like a built one: the pair goes and the unit
        // keeps its code.
        const bool built = !claimed || claimed->m_attached;
        // A miner whose order ended short of the field (its walk stopped,
        // someone else's order replaced it) never mines there: both go free.
        const bool stranded = miner && !miner->FindActionByType(ACTION_GO_MINE);
        if (!built && miner && !stranded) {
            unit = std::next(field);
            continue;
        }
        if (claimed && !built)
            claimed->m_aiWord1 = AI_Executor::RESERVED_NONE;
        // Only the gatherer code is cleared, so a reservation set for another purpose survives.
        if (!built && stranded && miner->m_aiWord1 == AI_Executor::RESERVED_GATHERER)
            miner->m_aiWord1 = AI_Executor::RESERVED_NONE;
        // Erasing from a list leaves other iterators valid, so field can still be erased
        // afterwards; that call returns the next pair's unit.
        m_units.erase(unit);
        unit = m_units.erase(field);
    }
}

int AI_MoveMegamite::Run() {
    if (m_executor->m_race != kMegamiteRace)
        return RESULT_DONE;
    const Game* game = m_executor->GetGame();
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player || !game || !game->m_entityManager || !CGameDatabase::Unit.flag)
        return RESULT_KEEP;
    ReleaseLostClaims();
    const int megamite = CGameDatabase::Unit[UNIT_MEGAMITE_UNIT];
    // The walk gives orders only; the lists it walks stay as they are.
    const std::vector<ManagedPtr<Entity>> units(player->units.begin(), player->units.end());
    for (const ManagedPtr<Entity>& handle : units) {
        Entity* unit = handle.get();
        if (!unit || !unit->m_props || unit->m_props->typeId != megamite || unit->m_aiWord1 != AI_Executor::RESERVED_NONE)
            continue;
        const std::vector<ManagedPtr<Entity>> fields(game->m_entityManager->GetResources().begin(),
                                                     game->m_entityManager->GetResources().end());
        ManagedPtr<Entity> best;
        float nearest = kFarthestField;
        for (const ManagedPtr<Entity>& fieldHandle : fields) {
            const Entity* field = fieldHandle.get();
            if (!field || field->m_attached || field->m_aiWord1 != AI_Executor::RESERVED_NONE)
                continue;
            const float dx = field->m_position.X - unit->m_position.X, dy = field->m_position.Y - unit->m_position.Y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // Strictly nearer wins, so of two fields equally far the first in the resource list is
            // kept.
            if (distance < nearest) {
                nearest = distance;
                best = fieldHandle;
            }
        }
        Entity* field = best.get();
        // Ends the whole walk, not just this unit's turn; the remaining units are looked at again
        // on a later run.
        if (!field)
            return RESULT_KEEP;
        unit->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
        unit->ResetActions();
        field->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
        // The mining order waits under the walk to the field.
        if (Command* mine = m_executor->StaticCommand("GoMine", Command::FLAG_UNCHECKED)) {
            mine->Entities().AddEntity(handle);
            if (quarn::core::vector3df* site = mine->PositionValue(0))
                *site = quarn::core::vector3df(field->m_position.X, field->m_position.Y, 0.f);
            m_executor->Execute(*mine);
        }
        // The pair is stored even if no mining command was available. The next run then finds the
        // unit without ACTION_GO_MINE and frees both.
        m_units.push_back(handle);
        m_units.push_back(best);
    }
    return RESULT_KEEP;
}
