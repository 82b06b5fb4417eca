#pragma once

#include "Gameplay/Core/Actions/Action.h"

class GamePlayer;
class PathPoint;

// The walk of a ground unit to a point along a path of the terrain grid: a
// fixed step per tick, other units avoided, the path re-planned from time
// to time and steered around blockages locally. Searches are dear, so each
// player's units share three budgets per tick (GamePlayer's path counters);
// a unit whose budget is spent waits a tick.
class ActionGoTo : public Action {
public:
    // Per player and tick: first plans, periodic re-plans, local re-routes.
    enum { FIRST_PLAN_BUDGET = 15, REPLAN_BUDGET = 10, REROUTE_BUDGET = 10 };
    // A re-plan waits for more steps than this without standing still.
    enum { REPLAN_MIN_STEPS = 10 };
    // The timers are drawn below these (ms).
    enum { FIRST_REPLAN_DELAY = 3500, REPLAN_DELAY = 7500, REROUTE_DELAY = 1000 };
    // A unit that finds no detour round a unit of its own player that is
    // walking too waits for the way to clear, and gives up after this many
    // failed detours without a step between them.
    enum { FRIEND_WAITS = 10 };

    ActionGoTo();
    ~ActionGoTo() override;

    int GetType() const override { return ACTION_GO_TO; }
    // Clears the shot vectors, takes the destination and the first step; the
    // path is searched on the first run.
    void Start(float x, float y);
    // Toward the point Create stored.
    void Start() override { Start(m_point.X, m_point.Y); }
    int Run(quarn::u32 dt) override;
    // Idle, speed 0, finished.
    int End(quarn::u32 dt) override;
    bool GetTargetPoint(quarn::core::vector2df& point) const override;

    // The remaining way points, first = next.
    const PathPoint& GetPath() const { return *m_path; }
    bool IsPlanned() const { return m_planned != 0; }
    int GetStepCount() const { return m_steps; }
    int GetStep() const { return m_step; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    // The plan and its timers, which the save frame leaves out.
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream, const EntityManager& entities) override;

private:
    friend struct SOrderFieldAccess;
    // Each returns true when it decided the tick (result in out).
    bool PlanFirst(Game& game, Entity& owner, GamePlayer* player, int& out);
    void Replan(Game& game, Entity& owner, GamePlayer* player, quarn::u32 dt);
    bool Search(Game& game, const Entity& owner, bool clearBuildings, bool smart, PathPoint& out);
    // What keeps a step from its point.
    enum E_BLOCK { E_BLOCK_NONE, E_BLOCK_TILE, E_BLOCK_UNIT, E_BLOCK_DISC };
    E_BLOCK TestStep(Game& game, Entity& owner, const quarn::core::vector2df& point);
    // Whether the unit that blocked the step is one of the owner's player's
    // own with a walk of its own on top of its orders, so likely to clear
    // the way.
    bool BlockedByWalkingFriend(const Entity& owner) const;
    int Reroute(Game& game, Entity& owner, GamePlayer* player, bool friendAhead);
    void PlayIdle(Game& game, Entity& owner);

    // Always 0; kept in the saved fields.
    int m_reserved;
    // World units advanced per tick (truncated speed).
    int m_step;
    ManagedPtr<Entity> m_blocker;
    int m_planned;
    quarn::core::vector2df m_dir;
    PathPoint* m_path;
    int m_replanTimer;
    quarn::u8 m_clearBuildings;
    int m_rerouteTimer;
    // Steps since the unit last stood still.
    int m_steps;
    // Failed detours round a walking friend since the last step.
    int m_friendWaits;
};
