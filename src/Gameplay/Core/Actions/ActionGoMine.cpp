#include "Gameplay/Core/Actions/ActionGoMine.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"

#include <cmath>

// Becoming the building resets the entity's stack, which deletes this very
// order in the middle of its run: everything the run needs afterwards is
// copied to locals first, and no member is touched after the change.
int ActionGoMine::Run(quarn::u32) {
    const ManagedPtr<Entity> owner = m_entity;
    const quarn::core::vector2df site = m_point;
    Game* game = Match();
    Entity* unit = owner.get();
    if (!unit || !game || !game->m_entityManager || !CGameDatabase::Unit.flag)
        return E_RESULT_DONE;
    if (!(std::fabs(unit->m_position.X - site.X) < float(SETTLE_REACH) &&
          std::fabs(unit->m_position.Y - site.Y) < float(SETTLE_REACH)))
        return E_RESULT_DONE;
    EntityManager& manager = *game->m_entityManager;
    unit->m_aiWord1 = 0;
    unit->TransformInto(manager, CGameDatabase::Unit[UNIT_MEGAMITE]);
    // The order may be gone now: only the locals are used below.
    unit->AttachMineral(manager);
    unit->AttachEnergy(manager);
    // A lone selected miner stays selected as the building; out of a larger
    // selection the building drops out.
    EntityList* selection = game->m_selection ? game->m_selection->GetCurrentSelection() : nullptr;
    if (selection && selection->Size() >= 2 && selection->IsEntityInList(unit->m_id))
        selection->RemoveEntity(unit->m_id);
    return E_RESULT_DONE;
}
