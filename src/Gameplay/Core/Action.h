#pragma once

#include "Gameplay/Core/ManagedPtr.h"

#include "quarn/core/vector2d.h"

#include <vector>

class Entity;

// Action types (GetType) the entities and the match name.
enum E_ACTION_TYPE {
    ACTION_GO_TO = 1,
    ACTION_IDLE = 5,
    ACTION_DEATH = 6,
    ACTION_BUILD = 8,
    ACTION_NO_COLLISION_MOVE = 10,
    ACTION_PATROL = 16,
    ACTION_TRAINING_RESEARCH = 17,
    ACTION_BEHAVIOR_TURRET = 27,
    ACTION_CHANGE_ALTITUDE = 28,
    ACTION_BUFF = 31,
    ACTION_STEALTH_DETECTOR = 32,
    ACTION_NATURAL_STEALTH = 33,
    ACTION_TRANSFORM = 37,
    ACTION_DROP_DOWN = 39
};

// The common base of the orders and behaviours an entity runs each tick.
// The entity owns its actions and deletes them through this destructor.
class Action {
public:
    // What Run reports to the entity's order stack and behaviour list.
    enum E_RESULT {
        E_RESULT_RUNNING = 0,
        E_RESULT_FINISHED = 1,
        E_RESULT_DONE = 3,
        // The entity must be destroyed.
        E_RESULT_DESTROY = 4,
        // An order that also lets the order below it run in this tick.
        E_RESULT_RUN_BELOW = 5
    };

    virtual ~Action() {}

    // Runs the action for one tick of dt ms; one of E_RESULT, any value
    // other than 1, 3, 4 and 5 meaning still running.
    virtual int Run(quarn::u32 dt) = 0;
    // The action type (1 go-to, 5 idle, 6 death, ...).
    virtual int GetType() const = 0;

    // Unit templates the action is about to make, each counted against its
    // owner's limits as if it existed: the queued training jobs of a
    // production behaviour, the building a worker's build order goes to
    // raise. None by default.
    virtual void AppendTemplatesToMake(std::vector<int>& templates) const { (void)templates; }

    // Makes the entity the action's owner.
    virtual void AttachToEntity(const ManagedPtr<Entity>& entity) { m_entity = entity; }
    const ManagedPtr<Entity>& GetEntity() const { return m_entity; }
    // Called once after the action was attached and put on the stack by
    // code that starts it at once rather than on its first run.
    virtual void Start() {}

    // The point a move order heads for; false for orders that do not move.
    virtual bool GetTargetPoint(quarn::core::vector2df& point) const {
        (void)point;
        return false;
    }
    // The slot of the order's own sub-order (a move it runs inside itself),
    // null for orders that keep none.
    virtual Action** GetSubOrderSlot() { return nullptr; }
    // Called after the order moved to a new entity that replaced its old one
    // (a change of template): orders that follow the movement layer re-read it.
    virtual void ResetLayers() {}
    // Whether a new command may take the entity while this is its current
    // order; the commander drops busy entities from a command's list.
    virtual bool IsInterruptible() const { return true; }
    // The jobs a production behaviour takes (1 research, 2 training), 0 for
    // every other action.
    virtual int GetJobMask() const { return 0; }

protected:
    ManagedPtr<Entity> m_entity;
};
