/*
 * Brings a unit into weapon reach of its target through one nested order in m_subAction, which is
 * a walk or, for UNIT_MANGLER, a leap. Start plans the first walk; each Run then stops inside
 * reach, or advances the nested order and calls LaunchMoveToTarget again when a new plan is due.
 * LaunchMoveToTarget stores the target's position and refills m_repathTicks, and Run decides from
 * these two whether to replan.
 */
#include "Gameplay/Core/Actions/ActionAggressiveFollow.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

using quarn::core::vector2df;

namespace {

bool IsFinished(int result) { return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE; }

} // namespace

ActionAggressiveFollow::ActionAggressiveFollow() : m_lastTargetPos(0.f, 0.f), m_repathTicks(0) {}

// m_target has to be set before the launch, which reads it. An objective keeps its own m_targetId;
// other owners get the target's id, or -1 for none.
void ActionAggressiveFollow::Start(const ManagedPtr<Entity>& target) {
    m_target = target;
    m_repathTicks = 0;
    LaunchMoveToTarget();
    Entity* owner = m_entity.get();
    if (owner && !owner->IsObjective())
        owner->m_targetId = m_target ? m_target->m_id : -1;
}

int ActionAggressiveFollow::End(quarn::u32) {
    delete m_subAction;
    m_subAction = nullptr;
    return E_RESULT_DONE;
}

void ActionAggressiveFollow::LaunchMoveToTarget() {
    Entity* owner = m_entity.get();
    const Entity* target = m_target.get();
    Game* game = Match();
    if (!owner || !target || !game || !game->m_entityManager)
        return;
    m_lastTargetPos = target->GetPos2D();
    // The wait is 5 to 19 runs, so units that start a chase together do not all replan in the same
    // run.
    m_repathTicks = REPATH_TICKS + game->m_seed.Below(REPATH_SPREAD);
    vector2df to = target->GetPos2D();
    if (game->m_terrain) {
        if (target->IsBuilding())
            game->m_terrain->GetClosestPosition(m_entity, m_target, to);
        else if (owner->m_layer != EML_AIR)
            to = game->m_terrain->GetClosestFreeSpot(target->m_position);
    }
    // The old walk goes even when the owner holds position, so a holding unit is left without one.
    delete m_subAction;
    m_subAction = nullptr;
    if (!owner->m_holdPosition)
        owner->IssueMoveAction(*game->m_entityManager, to, false, &m_subAction);
}

bool ActionAggressiveFollow::RunLeap(quarn::u32 dt, int& out) {
    Entity* owner = m_entity.get();
    const Entity* target = m_target.get();
    // A leap only ever replaces a nested order that is already there; without one, the ordinary
    // chase goes on.
    if (!m_subAction)
        return false;
    if (m_subAction->GetType() != ACTION_JUMP_ON_TARGET) {
        // The leap's cooldown is the owner's first slot.
        if (!owner->m_cooldowns.empty() && owner->m_cooldowns[0] > 0)
            return false;
        // Both bounds are strict and squared: a target radius of 50 gives 450 and 750, and a
        // distance of 600 passes as 202500 < 360000 < 562500.
        const float d2 = owner->GetPos2D().getDistanceFromSQ(target->GetPos2D());
        const float inner = target->m_radius + float(LEAP_MIN);
        const float outer = target->m_radius + float(LEAP_MAX);
        if (!(inner * inner < d2 && d2 < outer * outer))
            return false;
        Game* game = Match();
        SActionRequest request;
        request.type = ACTION_JUMP_ON_TARGET;
        request.entity = m_entity;
        request.value = target->m_id;
        Action* leap = game && game->m_level ? game->m_level->CreateAction(request) : nullptr;
        if (!leap)
            return false;
        // The walk is deleted only once the leap exists, so a failed CreateAction leaves the chase
        // as it was.
        delete m_subAction;
        m_subAction = leap;
        leap->AttachToEntity(m_entity);
        leap->Start();
    }
    if (!IsFinished(m_subAction->Run(dt))) {
        out = E_RESULT_RUNNING;
        return true;
    }
    delete m_subAction;
    m_subAction = nullptr;
    // With the counter at 0 the next run may plan a walk without waiting.
    m_repathTicks = 0;
    out = E_RESULT_RUNNING;
    return true;
}

int ActionAggressiveFollow::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    const Entity* target = m_target.get();
    Game* game = Match();
    if (!target || target->m_stealthed || target->m_ignored || !owner || !game || !game->m_entityManager)
        return End(dt);
    int leapResult = 0;
    if (owner->IsOfUnitType(UNIT_MANGLER) && RunLeap(dt, leapResult))
        return leapResult;
    const WeaponProps* weapon = owner->GetUsedWeapon(*game, target->m_layer);
    const float range = float(weapon ? weapon->range : int(UNARMED_RANGE));
    const float reach = target->m_radius + owner->m_radius + float(Entity::TILE_SIZE) * range;
    const float d2 = owner->GetPos2D().getDistanceFromSQ(target->GetPos2D());
    // The factor applies to the squared distance: a reach of 600 gives 252000, so a ground unit
    // walks on to about 502 units and keeps some margin if the target shifts. A flying unit stops
    // at the full reach.
    if (d2 < 0.7f * reach * reach || (owner->m_layer == EML_AIR && d2 < reach * reach)) {
        owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
        delete m_subAction;
        m_subAction = nullptr;
        return E_RESULT_RUN_BELOW;
    }
    if (m_subAction && IsFinished(m_subAction->Run(dt))) {
        delete m_subAction;
        m_subAction = nullptr;
    }
    if (m_repathTicks > 0) {
        --m_repathTicks;
        return E_RESULT_RUN_BELOW;
    }
    // The walk ended short of reach, so a new one is planned even if the target has not moved.
    if (!m_subAction && d2 >= reach * reach) {
        LaunchMoveToTarget();
        return E_RESULT_RUN_BELOW;
    }
    // Exact float comparison works here because m_lastTargetPos is a plain copy of an earlier
    // GetPos2D.
    const vector2df at = target->GetPos2D();
    if (at.X == m_lastTargetPos.X && at.Y == m_lastTargetPos.Y)
        return E_RESULT_RUN_BELOW;
    LaunchMoveToTarget();
    return E_RESULT_RUN_BELOW;
}

void ActionAggressiveFollow::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_lastTargetPos.X << m_lastTargetPos.Y << m_repathTicks;
}

// The fields must be read in the order in which write_to_stream puts them out.
bool ActionAggressiveFollow::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_lastTargetPos.X >> m_lastTargetPos.Y >> m_repathTicks;
    return !stream.HasError();
}

void ActionAggressiveFollow::VisitState(IStateSink& sink) const {
    VisitVector(sink, "lastTargetPos", m_lastTargetPos);
    sink.Int("repathTicks", m_repathTicks);
}
