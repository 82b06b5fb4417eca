#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/SParticle.h"

namespace quarn {
namespace io {
class IAttributes;
} // namespace io
namespace scene {

// The settings every classic emitter carries, with the steps of emission they
// drive. Every random number is one call of the engine generator
// (os::Randomizer), taken in a fixed order: the rate on every call, then per
// particle the shape's draws (the caller's), the three deviation angles when
// the maximum angle is not 0, the lifetime when the two lifetimes differ,
// and the colour.
struct SParticleEmitterSettings {
    SParticleEmitterSettings(const core::vector3df& direction, u32 minParticlesPerSecond,
                             u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor,
                             u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees);

    // Gathers the time (ms) and draws this call's rate. True, with the
    // period in ms, when the gathered time exceeds one period.
    bool isDue(u32 timeSinceLastCall, f32& period);
    // The number of records due after isDue: the gathered periods rounded,
    // at most twice the maximum rate and never more than a node can hold.
    // Empties the accumulator.
    u32 takeBatchCount(f32 period);
    // Velocity, times and colour of a new record (pos is the caller's).
    void fill(SParticle& particle, u32 now) const;

    // Writes "Direction" to "MaxAngleDegrees".
    void serialize(io::IAttributes* out) const;
    // Reads them back by name, repairing out-of-range values; returns the
    // index of "MaxAngleDegrees" (-1 when absent).
    s32 deserialize(io::IAttributes* in);

    // Per millisecond.
    core::vector3df direction;
    u32 minParticlesPerSecond;
    u32 maxParticlesPerSecond;
    video::SColor minStartColor;
    video::SColor maxStartColor;
    u32 minLifeTime;
    u32 maxLifeTime;
    // Time gathered since the last emission, ms.
    u32 timeAccumulator;
    // Largest random turn of the velocity, whole degrees; 0 none.
    s32 maxAngleDegrees;
};

} // namespace scene
} // namespace quarn
