/*
 * Drives a unit's standing guard: it picks a target, stacks an order against it above itself, and
 * lets go when the target is lost. Run advances a nested walk home if there is one, else searches
 * when m_searchTimer is below zero, else watches the target it holds. UpdateGetAgro engages and
 * UpdateAgroLost disengages, and both clear the stack above the guard. Units call each other
 * through m_assistTarget and m_aggressionTimer on Entity: UpdateGetAgro sets them on allies, whose
 * own guards read them in SearchAroundHelpTarget.
 */
#include "Gameplay/Core/Actions/ActionAggressive.h"

#include "Gameplay/Core/Actions/ActionAttack.h"
#include "Gameplay/Core/Actions/ActionFollowAttack.h"
#include "Gameplay/Core/Actions/AttackArea.h"

#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

using quarn::core::vector2df;
using quarn::core::vector3df;

namespace {

bool IsFinished(int result) { return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE; }

// The entity's aggressor links hold only while its aggressor timer runs.
const Entity* Active(const Entity& e, const ManagedPtr<Entity>& link) {
    return e.m_aggressionTimer > 0 ? link.get() : nullptr;
}

// A value of -1 marks a layer the owner cannot hit: with ground -1 and air 0, an air unit passes
// and a ground unit does not.
bool CanHitLayer(int layer, int ground, int air) {
    return (layer == EML_GROUND && ground != -1) || (layer == EML_AIR && air != -1);
}

bool SameZone(const Game& game, const vector3df& a, const vector3df& b) {
    return !game.m_terrain || game.m_terrain->GetWalkableLayer(a) == game.m_terrain->GetWalkableLayer(b);
}

} // namespace

ActionAggressive::ActionAggressive() : m_homeSet(0), m_aggroTimer(0), m_home(0.f, 0.f, 0.f), m_searchTimer(0) {}

ActionAggressive* ActionAggressive::PushOnto(const ManagedPtr<Entity>& owner) {
    Entity* e = owner.get();
    if (!e)
        return nullptr;
    ActionAggressive* guard = new ActionAggressive;
    e->PushAction(guard);
    guard->Start();
    return guard;
}

void ActionAggressive::Start() {
    m_target = ManagedPtr<Entity>();
    m_homeSet = 0;
    m_aggroTimer = -1;
}

int ActionAggressive::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_RUN_BELOW;
    // A target that turned stealthed or ignored is dropped first; UpdateAgroLost may fill
    // m_subAction, and the nested walk then starts in this same run.
    if (const Entity* target = m_target.get())
        if (target->m_stealthed || target->m_ignored)
            UpdateAgroLost();
    int ground = -1, air = -1;
    owner->CheckAttackLayers(ground, air);
    if (ground == -1 && air == -1)
        return E_RESULT_RUN_BELOW;
    // The countdown stops once below zero and the overshoot carries over: 10 less a dt of 33 gives
    // -23, and a draw of 400 makes that 377. A draw smaller than the overshoot leaves the timer
    // due for the next run.
    if (m_searchTimer >= 0)
        m_searchTimer -= int(dt);
    // The walk home takes the whole run, so no target is sought until it ends. Clearing m_homeSet
    // then lets the next fight record a new home.
    if (m_subAction) {
        if (!IsFinished(m_subAction->Run(dt)))
            return E_RESULT_RUNNING;
        delete m_subAction;
        m_subAction = nullptr;
        m_homeSet = 0;
        return E_RESULT_RUNNING;
    }
    if (m_searchTimer < 0) {
        const Entity* target = m_target.get();
        if (!target) {
            if (SearchAroundHelpTarget(*game, *owner))
                return E_RESULT_RUN_BELOW;
            return AnswerOrSearch(*game, *owner);
        }
        // A held building that is no turret gives way to the active aggressor, then to a unit in
        // reach or in sight, then to a turret in reach. The type test below keeps the guard from
        // trading one plain building for another.
        if (target->IsBuilding() && !target->IsTurret()) {
            m_searchTimer += game->m_seed.Below(SEARCH_JITTER);
            ManagedPtr<Entity> candidate;
            if (const Entity* aggressor = Active(*owner, owner->m_lastAggressor))
                if (CanHitLayer(aggressor->m_layer, ground, air))
                    candidate = owner->m_lastAggressor;
            if (!candidate) {
                ManagedPtr<Entity> inReach, inSight;
                owner->FindEnemyTargetUnit(*game, inReach, inSight);
                candidate = inReach ? inReach : inSight;
                if (!candidate) {
                    owner->FindEnemyTargetBuilding(*game, inReach, inSight);
                    candidate = inReach;
                }
            }
            if (candidate && (candidate->IsUnit() || candidate->IsTurret())) {
                m_target = candidate;
                UpdateGetAgro();
                return E_RESULT_RUN_BELOW;
            }
        }
    }
    // Keep the current target.
    Entity* target = m_target.get();
    if (!target)
        return AnswerOrSearch(*game, *owner);
    // A turret gets no chase, so a target out of weapon range is dropped without waiting for the
    // aggro timer. One still held is engaged afresh on each run, and the new attack order
    // continues from the cooldowns kept on the owner.
    if (owner->IsTurret()) {
        const WeaponProps* weapon = owner->GetUsedWeapon(*game, target->m_layer);
        if (!weapon || !owner->TargetIsInRange(*target, float(weapon->range)))
            m_target = ManagedPtr<Entity>();
        return AnswerOrSearch(*game, *owner);
    }
    m_aggroTimer -= int(dt);
    // The timer is refilled while the target is the active aggressor or within sight. Otherwise,
    // with a dt of 100, a full 2000 lasts 20 runs before the target is given up.
    if (Active(*owner, owner->m_lastAggressor) == target)
        m_aggroTimer = AGGRO_TIME;
    if (owner->TargetIsInRange(*target, float(owner->GetSightRange())))
        m_aggroTimer = AGGRO_TIME;
    else if (m_aggroTimer <= 0)
        UpdateAgroLost();
    if (m_target && owner->GetActionType() != ACTION_ATTACK)
        UpdateAgroLost();
    return E_RESULT_RUNNING;
}

bool ActionAggressive::SearchAroundHelpTarget(Game& game, Entity& owner) {
    const Entity* help = Active(owner, owner.m_assistTarget);
    if (!help)
        return false;
    m_searchTimer += game.m_seed.Below(SEARCH_JITTER);
    const int dx = game.m_seed.Below(SEARCH_JITTER);
    const int dy = game.m_seed.Below(SEARCH_JITTER);
    // The position is only borrowed: it must be restored before SameZone reads it and before
    // UpdateGetAgro records it as home. The offsets run from -300 for a draw of 0 to 299 for a
    // draw of 599.
    const vector3df real = owner.m_position;
    // The search runs as if the unit stood next to the unit it helps.
    owner.m_position.X = help->m_position.X + float(dx - SEARCH_JITTER / 2);
    owner.m_position.Y = help->m_position.Y + float(dy - SEARCH_JITTER / 2);
    ManagedPtr<Entity> inReach, inSight;
    owner.FindEnemyTargetUnit(game, inReach, inSight);
    owner.m_position = real;
    // A target in reach needs no walk, so only one merely in sight has to share the unit's real
    // zone.
    if (inReach)
        m_target = inReach;
    else if (inSight && SameZone(game, inSight->m_position, real))
        m_target = inSight;
    if (!m_target)
        return false;
    UpdateGetAgro();
    return true;
}

int ActionAggressive::AnswerOrSearch(Game& game, Entity& owner) {
    int ground = -1, air = -1;
    owner.CheckAttackLayers(ground, air);
    const Entity* aggressor = Active(owner, owner.m_lastAggressor);
    // An unstealthed aggressor overrides even a target already held. One on a layer the owner
    // cannot hit clears the target instead, which lets a due search pick another.
    if (aggressor && !aggressor->m_stealthed) {
        m_target = CanHitLayer(aggressor->m_layer, ground, air) ? owner.m_lastAggressor : ManagedPtr<Entity>();
    }
    if (m_searchTimer < 0) {
        m_searchTimer += game.m_seed.Below(FULL_SEARCH_JITTER);
        if (!m_target) {
            ManagedPtr<Entity> inReach, inSight;
            owner.FindEnemyTargetUnit(game, inReach, inSight);
            if (inReach)
                m_target = inReach;
            else if (inSight && SameZone(game, inSight->m_position, owner.m_position))
                m_target = inSight;
            if (!m_target) {
                owner.FindEnemyTargetBuilding(game, inReach, inSight);
                m_target = inReach ? inReach : inSight;
            }
        }
    }
    if (m_target) {
        UpdateGetAgro();
        return E_RESULT_RUN_BELOW;
    }
    // A positive aggro timer with no target is left over from an engagement; setting it to -1
    // keeps this path from repeating on the next run.
    if (m_aggroTimer > 0) {
        m_aggroTimer = -1;
        return UpdateAgroLost();
    }
    return E_RESULT_RUN_BELOW;
}

void ActionAggressive::UpdateGetAgro() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    Entity* target = m_target.get();
    if (!owner || !game || !target)
        return;
    owner->DestroyStackAbove(this);
    if (Action* below = owner->GetActionBelowMe(this))
        if (below->GetType() == ACTION_ATTACK_AREA)
            static_cast<AttackArea*>(below)->CleanChildren();
    m_aggroTimer = AGGRO_TIME;
    // Home is kept across a change of target, so the unit walks back to where the first fight
    // began.
    if (!m_homeSet) {
        m_homeSet = 1;
        m_home = owner->m_position;
    }
    // Allies with a live aggressor or help call are skipped, so this call does not replace theirs.
    // The squared comparison is strict: an ally exactly 1000 units away is not called.
    if (GamePlayer* player = game->GetPlayerById(owner->m_playerId, true)) {
        const float reach2 = float(HELP_REACH) * float(HELP_REACH);
        for (const ManagedPtr<Entity>& handle : player->units) {
            Entity* ally = handle.get();
            if (!ally || Active(*ally, ally->m_lastAggressor) || Active(*ally, ally->m_assistTarget))
                continue;
            if (ally->GetPos2D().getDistanceFromSQ(owner->GetPos2D()) >= reach2)
                continue;
            ally->m_assistTarget = m_target;
            ally->m_aggressionTimer = Entity::AGGRESSION_TIME;
        }
    }
    // A turret, or a unit in another zone than its target, gets no chase but an attack order that
    // ends itself once the target is out of range.
    if (owner->IsTurret() || !SameZone(*game, owner->m_position, target->m_position)) {
        ActionAttack* attack = new ActionAttack(true);
        owner->PushAction(attack);
        attack->Start(m_target);
        return;
    }
    ActionFollowAttack* chase = new ActionFollowAttack;
    owner->PushAction(chase);
    chase->Start(m_target);
}

int ActionAggressive::UpdateAgroLost() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    m_target = ManagedPtr<Entity>();
    if (!owner || !game)
        return E_RESULT_RUN_BELOW;
    owner->m_targetId = -1;
    owner->DestroyStackAbove(this);
    if (owner->IsTurret())
        return E_RESULT_RUN_BELOW;
    // Distances are compared squared: 60 by 80 units off gives 3600 + 6400 = 10000, which is not
    // beyond the limit, so no walk starts.
    const float homeReach2 = float(HOME_REACH) * float(HOME_REACH);
    const vector2df home(m_home.X, m_home.Y);
    // Without a recorded home there is nowhere to walk back to.
    if (m_homeSet && !owner->m_actions.empty() && owner->m_actions.back()->GetType() == ACTION_IDLE &&
        owner->GetPos2D().getDistanceFromSQ(home) > homeReach2 && game->m_entityManager) {
        delete m_subAction;
        m_subAction = nullptr;
        owner->IssueMoveAction(*game->m_entityManager, home, false, &m_subAction);
        return E_RESULT_RUNNING;
    }
    // UpdateGetAgro cleaned the children of an attack-move below, so it has to be restarted once
    // the fight is over.
    if (Action* below = owner->GetActionBelowMe(this))
        if (below->GetType() == ACTION_ATTACK_AREA)
            static_cast<AttackArea*>(below)->Restart();
    return E_RESULT_RUN_BELOW;
}

void ActionAggressive::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_homeSet << m_aggroTimer << m_home;
}

bool ActionAggressive::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_homeSet >> m_aggroTimer >> m_home;
    m_searchTimer = 0;
    return !stream.HasError();
}

void ActionAggressive::WriteContinuation(RTSStream& stream) const { stream << quarn::s32(m_searchTimer); }

// The timer passes through a fixed 32-bit type on both sides, so the stream layout does not depend
// on the width of int.
bool ActionAggressive::ReadContinuation(RTSStream& stream, const EntityManager&) {
    quarn::s32 timer = 0;
    stream >> timer;
    m_searchTimer = timer;
    return !stream.HasError();
}

void ActionAggressive::VisitState(IStateSink& sink) const {
    sink.Int("homeSet", m_homeSet);
    sink.Int("aggroTimer", m_aggroTimer);
    VisitVector(sink, "home", m_home);
    sink.Int("searchTimer", m_searchTimer);
}
