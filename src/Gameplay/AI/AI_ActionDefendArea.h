#pragma once

#include "Gameplay/AI/AI_Action.h"

// Answers attacks on the base: on every tick the first building of the
// player that has an attacker, and then the first free worker that has one,
// send every idle free fighter of the player to the attacker (an
// attack-move to the free spot nearest to it). Fighters already on their
// way are no longer idle and keep their orders. No fields of its own; it
// never finishes.
class AI_ActionDefendArea : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_DEFEND_AREA; }
    int Run() override;
    // Whether the entity has a live attacker; if so the fighters were sent.
    bool CheckEntity(const ManagedPtr<Entity>& entity);
};
