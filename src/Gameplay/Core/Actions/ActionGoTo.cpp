#include "Gameplay/Core/Actions/ActionGoTo.h"

#include "Gameplay/Core/Actions/UnitMovement.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

#include "quarn/core/quarnMath.h"

// A go-to order plans lazily: Start only takes the destination, and the
// first run that finds its player's first-plan budget open searches the
// path (the smart search, buildings off the grid, since units pass between
// them once placed). Afterwards a plain re-plan every few seconds keeps the
// path fresh while the unit keeps moving, and a blocked step first tries a
// local detour on the fine grid. Every grid change made for a search or a
// step test is undone before the order returns, so the grid the next unit
// sees is the match's own. A unit of a packed group whose neighbours have
// not stepped yet finds no detour; it waits for them instead of giving up.

using quarn::core::vector2df;

namespace {

// Without a player (a neutral unit) the budgets do not bind.
struct SBudget {
    int* counter;
    int limit;
    bool Spent() const { return counter && *counter >= limit; }
    void Use() const {
        if (counter)
            ++*counter;
    }
};

} // namespace

ActionGoTo::ActionGoTo()
    : m_reserved(0),
      m_step(0),
      m_planned(0),
      m_path(new PathPoint),
      m_replanTimer(0),
      m_clearBuildings(0),
      m_rerouteTimer(0),
      m_steps(0),
      m_friendWaits(0) {}

ActionGoTo::~ActionGoTo() { delete m_path; }

void ActionGoTo::Start(float x, float y) {
    m_point = vector2df(x, y);
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner) {
        for (vector2df& shot : owner->m_partDirections)
            shot = vector2df(0.f, 0.f);
        if (game)
            m_step = quarn::core::truncateSaturated32(owner->UpdateSpeed(*game, quarn::u32(game->m_lastTickLength)));
    }
    m_steps = 0;
    m_planned = 0;
    m_friendWaits = 0;
}

bool ActionGoTo::GetTargetPoint(vector2df& point) const {
    point = m_point;
    return true;
}

void ActionGoTo::PlayIdle(Game& game, Entity& owner) {
    if (game.m_entityManager)
        owner.SetAnim(*game.m_entityManager, ANIM_IDLE, true, true, true);
}

int ActionGoTo::End(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner && game)
        PlayIdle(*game, *owner);
    if (owner)
        owner->m_speed = 0.f;
    return E_RESULT_DONE;
}

bool ActionGoTo::Search(Game& game, const Entity& owner, bool clearBuildings, bool smart, PathPoint& out) {
    Terrain& terrain = *game.m_terrain;
    if (clearBuildings) {
        terrain.UnBurnBuildings(game);
        if (UnitMovement::UsesMegamiteGrid(owner) && game.m_entityManager)
            terrain.BurnResources(*game.m_entityManager, false);
    }
    const bool found = terrain.FindPath(owner.GetPos2D(), m_point, &out, smart);
    if (clearBuildings)
        terrain.RestoreMatrix();
    return found && !out.IsEmpty();
}

bool ActionGoTo::PlanFirst(Game& game, Entity& owner, GamePlayer* player, int& out) {
    const SBudget budget = {player ? &player->pathPlans : nullptr, FIRST_PLAN_BUDGET};
    if (budget.Spent()) {
        PlayIdle(game, owner);
        m_steps = 0;
        out = E_RESULT_RUNNING;
        return true;
    }
    budget.Use();
    if (!Search(game, owner, true, true, *m_path)) {
        out = End(0);
        return true;
    }
    float x = 0.f, y = 0.f;
    m_path->GetFirstPoint(x, y);
    const vector2df p = owner.GetPos2D();
    if (x != p.X || y != p.Y)
        m_dir = UnitMovement::DirectionTo(p, vector2df(x, y));
    m_planned = 1;
    m_replanTimer = game.m_seed.Below(FIRST_REPLAN_DELAY);
    m_clearBuildings = 0;
    return false;
}

void ActionGoTo::Replan(Game& game, Entity& owner, GamePlayer* player, quarn::u32 dt) {
    if (m_replanTimer > 0) {
        m_replanTimer -= int(dt);
        return;
    }
    const SBudget budget = {player ? &player->pathReplans : nullptr, REPLAN_BUDGET};
    if (budget.Spent() || m_steps <= REPLAN_MIN_STEPS)
        return;
    budget.Use();
    PathPoint* fresh = new PathPoint;
    if (!Search(game, owner, m_clearBuildings != 0, false, *fresh)) {
        // The timer stays expired: the next eligible tick tries again,
        // then without the buildings.
        delete fresh;
        m_clearBuildings = 1;
        return;
    }
    delete m_path;
    m_path = fresh;
    float x = 0.f, y = 0.f;
    m_path->GetFirstPoint(x, y);
    m_dir = UnitMovement::DirectionTo(owner.GetPos2D(), vector2df(x, y));
    m_replanTimer = game.m_seed.Below(REPLAN_DELAY);
}

ActionGoTo::E_BLOCK ActionGoTo::TestStep(Game& game, Entity& owner, const vector2df& point) {
    Terrain& terrain = *game.m_terrain;
    const bool megamite = UnitMovement::UsesMegamiteGrid(owner);
    if (megamite)
        UnitMovement::BurnMegamiteGrid(game);
    const bool tileFree = terrain.CheckTileEmptyFromPos(point.X, point.Y);
    if (megamite)
        terrain.RestoreMatrix();
    if (!tileFree)
        return E_BLOCK_TILE;
    const Entity* blocker = m_blocker.get();
    if (blocker && blocker->IsUnit() &&
        !owner.CheckEntityUnitCollisionsWithUnit(point, *blocker, terrain.GetBounds()[0], terrain.GetBounds()[1]))
        return E_BLOCK_UNIT;
    m_blocker.DecRef();
    if (game.CheckCollisions(owner.m_self, point.X, point.Y, m_blocker))
        return E_BLOCK_NONE;
    // A landing disc stops the step without naming a unit.
    return m_blocker ? E_BLOCK_UNIT : E_BLOCK_DISC;
}

bool ActionGoTo::BlockedByWalkingFriend(const Entity& owner) const {
    const Entity* blocker = m_blocker.get();
    return blocker && blocker != &owner && blocker->IsUnit() && !blocker->IsDying() &&
           blocker->m_playerId == owner.m_playerId && !blocker->m_actions.empty() &&
           blocker->m_actions.front()->GetType() == ACTION_GO_TO;
}

int ActionGoTo::Reroute(Game& game, Entity& owner, GamePlayer* player, bool friendAhead) {
    const SBudget budget = {player ? &player->pathReroutes : nullptr, REROUTE_BUDGET};
    if (budget.Spent() || m_rerouteTimer > 0) {
        PlayIdle(game, owner);
        m_steps = 0;
        return E_RESULT_RUNNING;
    }
    budget.Use();
    m_rerouteTimer = game.m_seed.Below(REROUTE_DELAY);
    Terrain& terrain = *game.m_terrain;
    // The detour search may mark the blocked matrix; it goes back to the
    // match's own whatever the outcome.
    if (UnitMovement::UsesMegamiteGrid(owner))
        UnitMovement::BurnMegamiteGrid(game);
    else
        terrain.SaveMatrix();
    terrain.CreateFineMatrix(game, owner.m_self);
    const E_DETOUR_RESULT result = terrain.UpdateUnitPath(m_path, owner.GetPos2D());
    terrain.RestoreMatrix();
    if (result != E_DETOUR_SPLICED) {
        // No way round a friend that is walking itself (the route still
        // stands): its step will most likely clear the way, so wait and try
        // again, a bounded number of times.
        const bool routeKept = result == E_DETOUR_NO_FREE_CELL || result == E_DETOUR_NO_WAY;
        if (!routeKept || !friendAhead || m_friendWaits >= FRIEND_WAITS)
            return End(0);
        ++m_friendWaits;
        PlayIdle(game, owner);
        m_steps = 0;
        return E_RESULT_RUNNING;
    }
    float x = 0.f, y = 0.f;
    if (m_path->GetFirstPoint(x, y))
        m_dir = UnitMovement::DirectionTo(owner.GetPos2D(), vector2df(x, y));
    PlayIdle(game, owner);
    m_steps = 0;
    return E_RESULT_RUNNING;
}

int ActionGoTo::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_terrain)
        return End(dt);
    if (m_rerouteTimer > 0)
        m_rerouteTimer -= int(dt);
    GamePlayer* player = game->GetPlayerById(owner->m_playerId, true);

    int decided = E_RESULT_RUNNING;
    if (!m_planned && PlanFirst(*game, *owner, player, decided))
        return decided;
    Replan(*game, *owner, player, dt);

    float wx = 0.f, wy = 0.f;
    if (!m_path->GetFirstPoint(wx, wy))
        return End(dt);
    const vector2df p = owner->GetPos2D();
    const vector2df w(wx, wy);
    const float s = float(m_step);
    const bool arrives = w.getDistanceFromSQ(p) <= s * s;
    const vector2df c = arrives ? w : vector2df(p.X + s * m_dir.X, p.Y + s * m_dir.Y);

    const E_BLOCK block = TestStep(*game, *owner, c);
    if (block != E_BLOCK_NONE) {
        // A unit whose destination is taken stops where it is.
        if (arrives && m_path->GetCount() == 1)
            return End(dt);
        return Reroute(*game, *owner, player, block == E_BLOCK_UNIT && BlockedByWalkingFriend(*owner));
    }
    const vector2df moved = m_dir;
    if (arrives) {
        m_path->ClearFirstPoint();
        float nx = 0.f, ny = 0.f;
        if (m_path->GetFirstPoint(nx, ny))
            m_dir = UnitMovement::DirectionTo(c, vector2df(nx, ny));
    }
    UnitMovement::PlaceUnit(*game, *owner, c, moved);
    m_step = quarn::core::truncateSaturated32(owner->UpdateSpeed(*game, dt));
    if (game->m_entityManager)
        owner->SetAnim(*game->m_entityManager, ANIM_WALK, true, true, true);
    ++m_steps;
    m_friendWaits = 0;
    return E_RESULT_RUNNING;
}

void ActionGoTo::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_reserved << m_step;
    UnitMovement::WritePath(stream, *m_path);
}

bool ActionGoTo::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_reserved >> m_step;
    const bool read = UnitMovement::ReadPath(stream, *m_path);
    // A loaded order searches its first plan again on its first run.
    m_planned = 0;
    return read;
}

void ActionGoTo::WriteContinuation(RTSStream& stream) const {
    stream << quarn::s32(m_blocker ? m_blocker->m_id : 0) << quarn::s32(m_planned) << m_dir
           << quarn::s32(m_replanTimer) << m_clearBuildings << quarn::s32(m_rerouteTimer) << quarn::s32(m_steps)
           << quarn::s32(m_friendWaits);
}

bool ActionGoTo::ReadContinuation(RTSStream& stream, const EntityManager& entities) {
    quarn::s32 blocker = 0, planned = 0, replan = 0, reroute = 0, steps = 0, friendWaits = 0;
    quarn::core::vector2df dir;
    quarn::u8 clearBuildings = 0;
    stream >> blocker >> planned >> dir >> replan >> clearBuildings >> reroute >> steps >> friendWaits;
    if (stream.HasError() || friendWaits < 0 || friendWaits > FRIEND_WAITS)
        return false;
    m_blocker = blocker != 0 ? entities.FindEntity(blocker) : ManagedPtr<Entity>();
    m_planned = planned;
    m_dir = dir;
    m_replanTimer = replan;
    m_clearBuildings = clearBuildings;
    m_rerouteTimer = reroute;
    m_steps = steps;
    m_friendWaits = friendWaits;
    return true;
}

void ActionGoTo::VisitState(IStateSink& sink) const {
    sink.Int("step", m_step);
    VisitHandle(sink, "blocker", m_blocker);
    sink.Int("planned", m_planned);
    VisitVector(sink, "dir", m_dir);
    VisitPath(sink, "path", *m_path);
    sink.Int("replanTimer", m_replanTimer);
    sink.Int("clearBuildings", m_clearBuildings);
    sink.Int("rerouteTimer", m_rerouteTimer);
    sink.Int("steps", m_steps);
    sink.Int("friendWaits", m_friendWaits);
}
