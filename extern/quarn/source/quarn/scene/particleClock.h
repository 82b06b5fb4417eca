#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {
namespace particleClock {

// The own clock of the affectors that measure time between their calls: the
// first call (last 0) only stores now and gives false; later calls give the
// seconds since the previous one. u32 milliseconds, wrapping.
inline bool advance(u32& last, u32 now, f32& seconds) {
    if (last == 0) {
        last = now;
        return false;
    }
    seconds = (f32)(now - last) / 1000.0f;
    last = now;
    return true;
}

} // namespace particleClock
} // namespace scene
} // namespace quarn
