#include "Gameplay/Core/Actions/ActionIdle.h"

#include "Gameplay/Core/Actions/ActionAggressive.h"

#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

void ActionIdle::Start(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return;
    // A building going up keeps its construction look.
    if (owner->m_constructionLeft == 0)
        owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
    if ((owner->IsBuilding() && !owner->IsTurret()) || owner->IsWorker())
        return;
    ActionAggressive::PushOnto(m_entity);
}

int ActionIdle::Run(quarn::u32 dt) {
    m_idleTime += int(dt);
    Entity* owner = m_entity.get();
    Game* game = Match();
    // The aggressor link counts only while the aggressor timer runs.
    if (owner && game && owner->m_aggressionTimer > 0 && owner->m_lastAggressor)
        FleeFromAggressor(*game, *owner);
    return E_RESULT_IDLE;
}

void ActionIdle::FleeFromAggressor(Game& game, Entity& owner) {
    const Entity& aggressor = *owner.m_lastAggressor;
    if (owner.GetUsedWeapon(game, aggressor.m_layer) || owner.IsTurret() || owner.m_holdPosition)
        return;
    if (owner.m_props && owner.m_props->holdGround)
        return;
    if (!game.m_terrain || !game.m_entityManager)
        return;
    // An aggressor standing on the owner gives no direction: the zero
    // vector stays, and the unit "runs" to the tile it stands on.
    quarn::core::vector2df away = aggressor.GetPos2D() - owner.GetPos2D();
    away.normalize();
    const quarn::core::vector2df flight = owner.GetPos2D() - away * float(FLEE_DISTANCE);
    const quarn::core::vector2df to = game.m_terrain->GetPointInVisibleMap(flight.X, flight.Y);
    owner.IssueMoveAction(*game.m_entityManager, to, true, nullptr);
}

// The start tick is read only by Start, before any tick runs the order.
// The idle time only spaces the local player's idle alerts, which restart
// it on this device alone: it is no part of the peer view.
void ActionIdle::VisitState(IStateSink& sink) const {
    if (sink.TakesDeviceView())
        sink.Int("idleTime", m_idleTime);
}
