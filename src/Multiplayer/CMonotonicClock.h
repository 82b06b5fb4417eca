#pragma once

#include "Multiplayer/IClock.h"

// The system's monotonic clock in milliseconds since the first call in the
// process, so that setting the wall clock never moves a time-out.
class CMonotonicClock : public IClock {
public:
    quarn::u32 nowMs() const override;
};
