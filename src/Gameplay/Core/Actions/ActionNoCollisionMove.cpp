/*
 * Walks the owner straight at the head of m_path, one UpdateSpeed step per Run, dropping each
 * point as it is reached. Start trims or searches the path, so it comes before the first Run, and
 * an empty path is what makes Run finish through End. m_dir carries the heading from one run to
 * the next and goes to UnitMovement::PlaceUnit together with the new place.
 */
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"

#include "Gameplay/Core/Actions/UnitMovement.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

using quarn::core::vector2df;

ActionNoCollisionMove::ActionNoCollisionMove() : m_path(new PathPoint), m_pathGiven(1) {}

ActionNoCollisionMove::ActionNoCollisionMove(PathPoint* path) : m_path(path ? path : new PathPoint), m_pathGiven(1) {}

ActionNoCollisionMove::ActionNoCollisionMove(float x, float y) : m_path(new PathPoint), m_pathGiven(0) {
    m_point = vector2df(x, y);
}

ActionNoCollisionMove::~ActionNoCollisionMove() {
    delete m_path;
    m_entity.DecRef();
}

void ActionNoCollisionMove::Start() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    // A given path starts where the unit stands; a searched one starts at
    // its first real way point, which must stay.
    if (!m_pathGiven && owner && game && game->m_terrain)
        game->m_terrain->FindPath(owner->GetPos2D(), m_point, m_path, false);
    else
        m_path->ClearFirstPoint();
    // The heading is aimed at the first point up front, because a run that reaches its point at
    // once leaves m_dir as it is. A zero offset has no direction and is not normalized.
    float x = 0.f, y = 0.f;
    if (owner && m_path->GetFirstPoint(x, y)) {
        const vector2df p = owner->GetPos2D();
        m_dir = vector2df(x - p.X, y - p.Y);
        if (m_dir.X != 0.f || m_dir.Y != 0.f)
            m_dir.normalize();
    }
}

// Reports the path's destination; false, with the point untouched, when the path has none.
bool ActionNoCollisionMove::GetTargetPoint(vector2df& point) const {
    float x = 0.f, y = 0.f;
    if (!m_path->GetDestination(x, y))
        return false;
    point = vector2df(x, y);
    return true;
}

int ActionNoCollisionMove::End(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner && game && game->m_entityManager)
        owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
    return E_RESULT_DONE;
}

int ActionNoCollisionMove::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game)
        return End(dt);
    const float s = owner->UpdateSpeed(*game, dt);
    float wx = 0.f, wy = 0.f;
    if (!m_path->GetFirstPoint(wx, wy))
        return End(dt);
    const vector2df p = owner->GetPos2D();
    const vector2df w(wx, wy);
    vector2df c;
    // Squares are compared to save the root. With s = 5, a point 3 away (9 <= 25) is reached: the
    // unit lands exactly on it, and the rest of the step is not carried on to the next point. A
    // point 12 away (144 > 25) moves it 5 along the new heading. After the last point it is the
    // next run that finds the path empty and ends.
    if (w.getDistanceFromSQ(p) <= s * s) {
        m_path->ClearFirstPoint();
        c = w;
    } else {
        m_dir = UnitMovement::DirectionTo(p, w);
        c = vector2df(p.X + s * m_dir.X, p.Y + s * m_dir.Y);
    }
    if (game->m_entityManager)
        owner->SetAnim(*game->m_entityManager, ANIM_WALK, true, true, true);
    UnitMovement::PlaceUnit(*game, *owner, c, m_dir);
    return E_RESULT_RUNNING;
}

void ActionNoCollisionMove::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_pathGiven;
    UnitMovement::WritePath(stream, *m_path);
}

bool ActionNoCollisionMove::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_pathGiven;
    const bool read = UnitMovement::ReadPath(stream, *m_path);
    return read;
}

// A run that reaches its point reuses m_dir, so a resumed match needs the heading to place the
// unit the same way.
void ActionNoCollisionMove::WriteContinuation(RTSStream& stream) const { stream << m_dir; }

bool ActionNoCollisionMove::ReadContinuation(RTSStream& stream, const EntityManager&) {
    stream >> m_dir;
    return !stream.HasError();
}

void ActionNoCollisionMove::VisitState(IStateSink& sink) const {
    VisitPath(sink, "path", *m_path);
    sink.Int("pathGiven", m_pathGiven);
    VisitVector(sink, "dir", m_dir);
}
