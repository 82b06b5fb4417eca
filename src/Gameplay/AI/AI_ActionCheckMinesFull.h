#pragma once

#include "Gameplay/AI/AI_Action.h"

// Sells a gathering building whose resource is gone (one per tick; never a
// "Megamite") and keeps refineries, and while the economy bit is set
// energy buildings, staffed: free workers are sent to an idle building
// below its capacity, and a worker is ordered when too few are free. It
// never ends.
class AI_ActionCheckMinesFull : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_CHECK_MINES_FULL; }
    int Run() override;

    // Sends free workers (reservation code 4) to the building for what it
    // lacks, counting those already on their way anywhere; orders a worker
    // when that is not enough.
    void FillThis(ManagedPtr<Entity> building);
};
