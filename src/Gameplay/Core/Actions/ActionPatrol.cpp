/*
 * Sends the owner between two ends or along a way-point chain by pushing one leg at a time onto
 * it. Start records the home end and tests whether the far one can be reached, Run picks the next
 * goal each time control comes back to the patrol, and PushLeg turns that goal into an action.
 * m_wayPointId decides which walk is on: 0 means the two ends, another value the chain.
 */
#include "Gameplay/Core/Actions/ActionPatrol.h"

#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

#include <vector>

using quarn::core::vector2df;

ActionPatrol::ActionPatrol(const vector2df& point)
    : m_farEnd(point), m_towardFar(1), m_wayPointId(0), m_mode(0), m_unreachable(0) {}

ActionPatrol::ActionPatrol(const SWayPoint& wayPoint)
    : m_farEnd(wayPoint.x, wayPoint.y), m_towardFar(1), m_wayPointId(wayPoint.id), m_mode(0), m_unreachable(0) {}

void ActionPatrol::Start(int mode) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    m_mode = mode;
    m_towardFar = 1;
    m_unreachable = 0;
    if (!owner || !game || !game->m_terrain)
        return;
    m_homeEnd = owner->GetPos2D();
    // An owner on the air layer is not tested; for others an estimate of 0 steps counts as no way.
    // Start returns nothing, so the mark is kept for Run to end the patrol on.
    if (owner->m_layer != EML_AIR && game->m_terrain->EstimateTripSteps(m_farEnd, m_homeEnd) == 0) {
        m_unreachable = 1;
        return;
    }
    // Run looks up the successor of m_wayPointId, so the chain's first point has to be walked to
    // from here. A two-ended patrol gets its first leg from Run.
    if (m_wayPointId != 0)
        PushLeg(m_farEnd, 0, true);
}

void ActionPatrol::PushLeg(const vector2df& to, quarn::u32 dt, bool wayPointLeg) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return;
    if (wayPointLeg && m_mode == MODE_NO_COLLISION) {
        ActionNoCollisionMove* leg = new ActionNoCollisionMove(to.X, to.Y);
        owner->PushAction(leg);
        leg->Start();
        return;
    }
    if (Action::IsBuilt(ACTION_ATTACK_AREA)) {
        SActionRequest request;
        request.type = ACTION_ATTACK_AREA;
        request.entity = m_entity;
        request.x = to.X;
        request.y = to.Y;
        request.value = int(dt);
        if (Action* leg = Action::Create(request)) {
            owner->PushAction(leg);
            leg->Start();
        }
        return;
    }
    // Until attack-moves exist a leg is a plain walk.
    if (game->m_entityManager)
        owner->IssueMoveAction(*game->m_entityManager, to, true, nullptr);
}

int ActionPatrol::Run(quarn::u32 dt) {
    if (m_unreachable)
        return E_RESULT_DONE;
    Game* game = Match();
    if (m_wayPointId != 0) {
        // m_wayPointId is the point the last leg went to. In a chain 4, 7, 9 Start walks to 4, the
        // first run finds 7 and walks there, the next run 9. A point whose next is not found, or a
        // match without a level, clears the id and ends the patrol; a chain that leads back to
        // itself keeps going round.
        SWayPoint current, next;
        IMatchHost* level = game ? game->m_level : nullptr;
        if (!level || !level->FindWayPoint(m_wayPointId, current) || !level->FindWayPoint(current.next, next)) {
            m_wayPointId = 0;
            return End(dt);
        }
        m_wayPointId = next.id;
        m_farEnd = vector2df(next.x, next.y);
        PushLeg(m_farEnd, dt, true);
        return E_RESULT_RUNNING;
    }
    // The flag is read for this leg and then turned: from Start, which sets 1, the legs go far,
    // home, far, home.
    PushLeg(m_towardFar ? m_farEnd : m_homeEnd, dt, false);
    m_towardFar = m_towardFar ? 0 : 1;
    return E_RESULT_RUNNING;
}

void ActionPatrol::ResetLayers() {
    Game* game = Match();
    if (!m_entity || !game || !game->m_terrain)
        return;
    const EntityList alone(m_entity);
    std::vector<vector2df> places;
    game->m_terrain->GetPositions(*game, alone, m_farEnd, places);
    if (!places.empty())
        m_farEnd = places[0];
    // Cleared so that the home end cannot take the far end's place. An end for which no place is
    // found stays where it was.
    places.clear();
    game->m_terrain->GetPositions(*game, alone, m_homeEnd, places);
    if (!places.empty())
        m_homeEnd = places[0];
}

void ActionPatrol::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_towardFar << m_farEnd.X << m_farEnd.Y << m_homeEnd.X << m_homeEnd.Y << m_wayPointId << m_mode;
}

bool ActionPatrol::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_towardFar >> m_farEnd.X >> m_farEnd.Y >> m_homeEnd.X >> m_homeEnd.Y >> m_wayPointId >> m_mode;
    // Not saved: a loaded patrol toward an unreachable point walks.
    m_unreachable = 0;
    return !stream.HasError();
}

void ActionPatrol::WriteContinuation(RTSStream& stream) const { stream << m_unreachable; }

bool ActionPatrol::ReadContinuation(RTSStream& stream, const EntityManager&) {
    stream >> m_unreachable;
    return !stream.HasError();
}

void ActionPatrol::VisitState(IStateSink& sink) const {
    VisitVector(sink, "farEnd", m_farEnd);
    VisitVector(sink, "homeEnd", m_homeEnd);
    sink.Int("towardFar", m_towardFar);
    sink.Int("wayPointId", m_wayPointId);
    sink.Int("mode", m_mode);
    sink.Int("unreachable", m_unreachable);
}
