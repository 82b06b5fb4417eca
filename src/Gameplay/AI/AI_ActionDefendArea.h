#pragma once

#include "Gameplay/AI/AI_Action.h"

// Sends the idle free fighters against whoever attacks a building or a free worker of the player.
// What it does on each tick belongs to the decision and combat work still to
// come; until then it keeps its place in the list, its fields and its record.
class AI_ActionDefendArea : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_DEFEND_AREA; }
    int Run() override { return RESULT_KEEP; }
};
