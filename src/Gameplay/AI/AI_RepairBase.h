#pragma once

#include "Gameplay/AI/AI_Action.h"

// Sends one free worker at a time (reservation code 12) to repair the
// first damaged finished building; without a free worker and with no
// repair under way it orders a worker per damaged building. It never ends.
class AI_RepairBase : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_REPAIR_BASE; }
    int Run() override;
};
