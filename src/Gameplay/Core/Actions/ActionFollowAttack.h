#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The explicit order to attack one entity: it stacks the chase and an
// attack order that waits out of range above itself, and finishes once it
// is on top again (both are gone).
class ActionFollowAttack : public Action {
public:
    int GetType() const override { return ACTION_FOLLOW_ATTACK; }
    // A turret gets no chase: it only shoots.
    void Start(const ManagedPtr<Entity>& target);
    int Run(quarn::u32 dt) override;
    // Releases the owner from its computer player's claim.
    int End(quarn::u32 dt) override;
    // The target's entity id, -1 when it is gone.
    int GetTargetId() const;
};
