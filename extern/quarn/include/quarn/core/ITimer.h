#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {

// The device's timer. Times are in milliseconds; virtual time advances only
// at ticks (once per device run), scaled by the speed, and not while stopped.
class ITimer : public IReferenceCounted {
public:
    // Wall-clock milliseconds (wraps after about 49.7 days).
    virtual u32 getRealTime() const = 0;
    virtual u32 getTime() const = 0;
    virtual void setTime(u32 time) = 0;
    // Stops nest: each stop needs its own start.
    virtual void stop() = 0;
    virtual void start() = 0;
    // A negative speed is stored as 0.
    virtual void setSpeed(f32 speed = 1.0f) = 0;
    virtual f32 getSpeed() const = 0;
    virtual bool isStopped() const = 0;
    virtual void tick() = 0;
};

} // namespace quarn
