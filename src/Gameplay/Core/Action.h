#pragma once

#include "Gameplay/Core/ManagedPtr.h"

#include <vector>

class Entity;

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

protected:
    ManagedPtr<Entity> m_entity;
};
