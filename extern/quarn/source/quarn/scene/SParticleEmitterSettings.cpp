/*
 * Decides how many particles an emitter releases and gives each one its starting state, and saves
 * and restores those settings. Elapsed time gathers in timeAccumulator: isDue adds to it and draws
 * a rate, and takeBatchCount, called with the period isDue returned, turns the gathered time into
 * a count and clears it. fill then sets up one particle without touching that time. The
 * accumulator is running state, so serialize does not write it and deserialize leaves it alone.
 */
#include "quarn/scene/SParticleEmitterSettings.h"

#include "particleMath.h"

#include "quarn/io/attributes/IAttributes.h"

namespace quarn {
namespace scene {

namespace {

// The most particles per second that reading attributes accepts.
const u32 MaxRestoredRate = 200;
// A restored direction of length 0 becomes this.
const core::vector3df RestoredDirection(0, 0.01f, 0);

using particleMath::draw;

// One whole-degree angle in [-maxAngle, maxAngle) (for a positive maximum).
// Worked in 64 bits so that no maximum gives a remainder by zero.
f64 deviation(s32 maxAngle) {
    // A maximum of 0 would still make the range 0, so fill tests for it first. With a maximum of
    // 10, a draw of 25 gives 25 % 20 - 10 = -5 degrees.
    const s64 range = 2 * (s64)maxAngle;
    return (f64)((s64)draw() % range - maxAngle);
}

} // namespace

SParticleEmitterSettings::SParticleEmitterSettings(const core::vector3df& direction_, u32 minParticlesPerSecond_,
                                                   u32 maxParticlesPerSecond_, video::SColor minStartColor_,
                                                   video::SColor maxStartColor_, u32 minLifeTime_,
                                                   u32 maxLifeTime_, s32 maxAngleDegrees_)
    : direction(direction_), minParticlesPerSecond(minParticlesPerSecond_),
      maxParticlesPerSecond(maxParticlesPerSecond_), minStartColor(minStartColor_), maxStartColor(maxStartColor_),
      minLifeTime(minLifeTime_), maxLifeTime(maxLifeTime_), timeAccumulator(0), maxAngleDegrees(maxAngleDegrees_) {}

bool SParticleEmitterSettings::isDue(u32 timeSinceLastCall, f32& period) {
    timeAccumulator += timeSinceLastCall;
    f32 rate = (f32)minParticlesPerSecond;
    // Equal limits would make the remainder divide by zero. Limits of 5 and 10 with a draw of 7
    // give 5 + 7 % 5 = 7 per second, a period of about 143 ms; the maximum itself is not drawn.
    if (minParticlesPerSecond != maxParticlesPerSecond)
        rate += (f32)(draw() % (maxParticlesPerSecond - minParticlesPerSecond));
    // A rate of 0 gives an infinite period: never due.
    period = 1000.0f / rate;
    return (f32)timeAccumulator > period;
}

u32 SParticleEmitterSettings::takeBatchCount(f32 period) {
    // The half rounds to the nearest count: 300 ms at a period of 143 ms is 2.1 + 0.5, so 2
    // particles.
    const f32 periods = (f32)timeAccumulator / period + 0.5f;
    u64 cap = 2 * (u64)maxParticlesPerSecond;
    // More than a node can hold would only be dropped by it.
    if (cap > ParticleSystemCapacity)
        cap = ParticleSystemCapacity;
    timeAccumulator = 0;
    // Compared as floats before the cast, because converting a float too large for u32 is
    // undefined.
    if (periods >= (f32)cap)
        return (u32)cap;
    return (u32)periods;
}

void SParticleEmitterSettings::fill(SParticle& particle, u32 now) const {
    particle.vector = direction;
    if (maxAngleDegrees != 0) {
        const core::vector3df origin(0, 0, 0);
        particle.vector.rotateXYBy(deviation(maxAngleDegrees), origin);
        particle.vector.rotateYZBy(deviation(maxAngleDegrees), origin);
        particle.vector.rotateXZBy(deviation(maxAngleDegrees), origin);
    }
    particle.startTime = now;
    // Lifetimes of 2000 and 4000 with a draw of 5500 end the particle at now + 2000 + 1500.
    if (minLifeTime == maxLifeTime)
        particle.endTime = now + maxLifeTime;
    else
        particle.endTime = now + minLifeTime + draw() % (maxLifeTime - minLifeTime);

    f32 f = (f32)(draw() % 100) / 100.0f;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    // f = 0 gives the maximum colour exactly; the minimum is never quite reached.
    particle.color = particleMath::blendColor(minStartColor, maxStartColor, f);
    particle.startColor = particle.color;
    particle.startVector = particle.vector;
}

void SParticleEmitterSettings::serialize(io::IAttributes* out) const {
    out->addVector3d("Direction", direction, false);
    out->addInt("MinParticlesPerSecond", (s32)minParticlesPerSecond, false);
    out->addInt("MaxParticlesPerSecond", (s32)maxParticlesPerSecond, false);
    out->addColor("MinStartColor", minStartColor, false);
    out->addColor("MaxStartColor", maxStartColor, false);
    out->addInt("MinLifeTime", (s32)minLifeTime, false);
    out->addInt("MaxLifeTime", (s32)maxLifeTime, false);
    out->addInt("MaxAngleDegrees", maxAngleDegrees, false);
}

s32 SParticleEmitterSettings::deserialize(io::IAttributes* in) {
    direction = in->getVector3d("Direction");
    if (direction.getLength() == 0)
        direction = RestoredDirection;

    minParticlesPerSecond = (u32)in->getInt("MinParticlesPerSecond");
    maxParticlesPerSecond = (u32)in->getInt("MaxParticlesPerSecond");
    if (minParticlesPerSecond == 0)
        minParticlesPerSecond = 1;
    if (maxParticlesPerSecond == 0)
        maxParticlesPerSecond = 1;
    else if (maxParticlesPerSecond > MaxRestoredRate - 1)
        maxParticlesPerSecond = MaxRestoredRate;
    // Runs after the maximum is settled, leaving 1 <= minimum <= maximum <= 200: a stored 300 and
    // 500 become 200 and 200.
    if (minParticlesPerSecond > maxParticlesPerSecond)
        minParticlesPerSecond = maxParticlesPerSecond;

    minStartColor = in->getColor("MinStartColor");
    maxStartColor = in->getColor("MaxStartColor");
    maxAngleDegrees = in->getInt("MaxAngleDegrees");

    minLifeTime = (u32)in->getInt("MinLifeTime");
    maxLifeTime = (u32)in->getInt("MaxLifeTime");
    if (minLifeTime > maxLifeTime)
        maxLifeTime = minLifeTime;
    return in->findAttribute("MaxAngleDegrees");
}

} // namespace scene
} // namespace quarn
