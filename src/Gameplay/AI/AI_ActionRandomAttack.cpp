// The wave's states: gather (count free fighters) -> recruit (claim them,
// add the successor) -> plan (route from the target's spot to the group) ->
// advance (send the group to the current way point) <-> march (wait for it;
// step to the next way point towards the target on arrival, back one when
// outmatched) <-> fall back (wait for the walk back). The route is walked
// from its end (the group's place) to its start (the target).
#include "Gameplay/AI/AI_ActionRandomAttack.h"

#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_FindRandomTarget.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>

namespace {

// Route nodes between two way points.
const int kWaypointSteps = 50;
// A unit within this of its way point has arrived.
const float kArrived = 800.f;
// The radius of the balance of forces that makes the group fall back.
const int kRetreatRadius = 1000;
// The successor needs up to this many more units, exclusive.
const int kSuccessorGrowth = 3;

} // namespace

int AI_ActionRandomAttack::Run() {
    switch (m_state) {
    case STATE_GATHER:
        if (CountFreeFighters() >= m_unitCount)
            m_state = STATE_RECRUIT;
        break;
    case STATE_RECRUIT:
        Recruit();
        break;
    case STATE_PLAN:
        Plan();
        break;
    case STATE_ADVANCE:
        if (m_waypoints.empty())
            return RESULT_DONE;
        IssueGroupOrder(true);
        m_state = STATE_MARCH;
        break;
    case STATE_MARCH: {
        const bool arrived = CheckGroupOrder(true);
        if (CheckRetreat() && m_waypointIndex + 1 < int(m_waypoints.size())) {
            ++m_waypointIndex;
            IssueGroupOrder(false);
            m_state = STATE_FALL_BACK;
        }
        if (arrived) {
            m_state = STATE_ADVANCE;
            if (--m_waypointIndex < 0) {
                for (const ManagedPtr<Entity>& handle : m_units)
                    if (Entity* unit = handle.get())
                        unit->m_aiWord1 = AI_Executor::RESERVED_NONE;
                return RESULT_DONE;
            }
        }
        break;
    }
    case STATE_FALL_BACK:
        if (CheckGroupOrder(false))
            m_state = STATE_ADVANCE;
        break;
    default:
        break;
    }
    return RESULT_KEEP;
}

int AI_ActionRandomAttack::CountFreeFighters() const {
    const GamePlayer* player = m_executor->GetPlayer();
    int count = 0;
    if (player)
        for (const ManagedPtr<Entity>& handle : player->units) {
            const Entity* unit = handle.get();
            if (unit && unit->IsFighterUnit() && unit->m_aiWord1 == AI_Executor::RESERVED_NONE)
                ++count;
        }
    return count;
}

void AI_ActionRandomAttack::Recruit() {
    if (const GamePlayer* player = m_executor->GetPlayer())
        for (const ManagedPtr<Entity>& handle : player->units) {
            Entity* unit = handle.get();
            if (unit && unit->IsFighterUnit() && unit->m_aiWord1 == AI_Executor::RESERVED_NONE) {
                unit->m_aiWord1 = AI_Executor::RESERVED_ATTACKER;
                m_units.push_back(handle);
            }
        }
    m_state = STATE_PLAN;
    AI_ActionRandomAttack* next = new AI_ActionRandomAttack;
    next->m_unitCount = m_unitCount + m_executor->Draw(kSuccessorGrowth);
    m_executor->AddAction(next);
}

void AI_ActionRandomAttack::Plan() {
    const AI_FindRandomTarget* finder =
        static_cast<const AI_FindRandomTarget*>(m_executor->FindAction(AI_ACTION_FIND_RANDOM_TARGET, false));
    const Entity* target = finder ? finder->m_target.get() : nullptr;
    Game* game = m_executor->GetGame();
    if (!target || !game || !game->m_terrain)
        return;
    const quarn::core::vector2df spot = game->m_terrain->GetClosestFreeSpot(target->m_position);
    quarn::core::vector2df group(0.f, 0.f);
    for (const ManagedPtr<Entity>& handle : m_units)
        if (const Entity* unit = handle.get()) {
            group = unit->GetPos2D();
            break;
        }
    m_waypoints.clear();
    game->m_terrain->DivideTripIntoSteps(spot, group, kWaypointSteps, m_waypoints);
    m_waypointIndex = int(m_waypoints.size()) - 1;
    m_state = STATE_ADVANCE;
}

const quarn::core::vector2df* AI_ActionRandomAttack::Waypoint() const {
    if (m_waypointIndex < 0 || m_waypointIndex >= int(m_waypoints.size()))
        return nullptr;
    return &m_waypoints[size_t(m_waypointIndex)];
}

void AI_ActionRandomAttack::IssueGroupOrder(bool attack) {
    const quarn::core::vector2df* point = Waypoint();
    if (!point)
        return;
    const std::vector<ManagedPtr<Entity>> group(m_units.begin(), m_units.end());
    m_executor->OrderUnits(group, *point, attack);
}

bool AI_ActionRandomAttack::CheckGroupOrder(bool attack) const {
    const quarn::core::vector2df* point = Waypoint();
    if (!point)
        return true;
    for (const ManagedPtr<Entity>& handle : m_units) {
        const Entity* unit = handle.get();
        if (!unit || unit->GetPos2D().getDistanceFrom(*point) <= kArrived)
            continue;
        bool onItsWay = false;
        if (attack) {
            // An attack-move whose walk still runs; paused for a fight, it does not.
            const Action* order = unit->FindActionByType(ACTION_ATTACK_AREA);
            onItsWay = order && order->GetSubAction();
        } else {
            onItsWay = unit->FindActionByType(ACTION_GO_TO) != nullptr;
        }
        if (onItsWay)
            return false;
    }
    return true;
}

bool AI_ActionRandomAttack::CheckRetreat() {
    for (const ManagedPtr<Entity>& handle : m_units) {
        const Entity* unit = handle.get();
        if (!unit || unit->m_aggressionTimer <= 0 || !unit->m_lastAggressor)
            continue;
        quarn::core::vector2df enemies(0.f, 0.f), friends(0.f, 0.f);
        return m_executor->CheckArea(handle, kRetreatRadius, enemies, friends);
    }
    return false;
}

void AI_ActionRandomAttack::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_unitCount) << int32_t(m_waypointIndex) << int32_t(m_state);
    stream << quarn::u32(m_waypoints.size());
    for (const quarn::core::vector2df& point : m_waypoints)
        stream << point;
}

bool AI_ActionRandomAttack::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    int32_t unitCount = 0, waypointIndex = 0, state = 0;
    stream >> unitCount >> waypointIndex >> state;
    m_unitCount = unitCount;
    m_waypointIndex = waypointIndex;
    m_state = state;
    quarn::u32 count = 0;
    if (!ReadCount(stream, MAX_SAVED_WAYPOINTS, "way points", count))
        return false;
    // A new wave's index is 0 before it has a route, -1 for an empty route;
    // anything else must name a way point of the route.
    if (waypointIndex < -1 || waypointIndex >= std::max(int(count), 1)) {
        CGameLog::error("Computer player: a saved attack wave is at way point %d of %u", int(waypointIndex), count);
        stream.SetError();
        return false;
    }
    m_waypoints.assign(count, quarn::core::vector2df(0.f, 0.f));
    for (quarn::core::vector2df& point : m_waypoints)
        stream >> point;
    return !stream.HasError();
}

void AI_ActionRandomAttack::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_unitCount", m_unitCount);
    sink.Int("m_waypointIndex", m_waypointIndex);
    sink.Int("m_state", m_state);
    CStateGroup route(sink, "m_waypoints");
    sink.Int("count", int64_t(m_waypoints.size()));
    int64_t i = 0;
    for (const quarn::core::vector2df& point : m_waypoints) {
        CStateGroup entry(sink, "point", i++);
        sink.Float("x", point.X);
        sink.Float("y", point.Y);
    }
}
