#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The behaviour of a building under construction: every tick it counts the
// construction down and raises the hit points with the progress; once the
// time has run out it lets go of the builder stored inside (the finished
// building used it up) and announces the building to its owner when that
// is the local player. Spawned buildings that build themselves and the
// worker's build order both give it.
class ActionSelfConstruct : public Action {
public:
    // The alert the local player gets for a finished building.
    enum { ALERT_BUILDING_DONE = 2 };

    int GetType() const override { return ACTION_SELF_CONSTRUCT; }
    // Finished once no construction time is left.
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }
};
