#pragma once

#include "Gameplay/Core/Actions/Action.h"

class PathPoint;

// A straight walk along way points with no collision tests: flyers use it
// for every move, the no-collision move command for ground units too.
class ActionNoCollisionMove : public Action {
public:
    // An empty given path (what a save is read into).
    ActionNoCollisionMove();
    // Takes over the path (made with new), whose head is the unit's own place.
    explicit ActionNoCollisionMove(PathPoint* path);
    // Toward a destination; the path is searched by Start.
    ActionNoCollisionMove(float x, float y);
    // Empties the owner first: ending a straight move leaves the owner's
    // special-move flag to whoever set it.
    ~ActionNoCollisionMove() override;

    int GetType() const override { return ACTION_NO_COLLISION_MOVE; }
    // Drops the head of a given path (the unit's own place); without one
    // searches the path (a failed search leaves it empty).
    void Start() override;
    int Run(quarn::u32 dt) override;
    int End(quarn::u32 dt) override;
    bool GetTargetPoint(quarn::core::vector2df& point) const override;

    const PathPoint& GetPath() const { return *m_path; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    // The heading, which the save frame leaves out.
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream, const EntityManager& entities) override;

private:
    friend struct SOrderFieldAccess;
    PathPoint* m_path;
    quarn::u8 m_pathGiven;
    quarn::core::vector2df m_dir;
};
