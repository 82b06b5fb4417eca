#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace scene {

// The most particles one classic particle node keeps alive.
const u32 ParticleSystemCapacity = 16250;

// One live particle of the classic particle scene node. Emitters fill the
// first seven fields and leave the last four at zero; only the size and spin
// affectors write those.
struct SParticle {
    // Node-local, or world space when the node's particles are global.
    core::vector3df pos;
    // Units per millisecond.
    core::vector3df vector;
    // Engine-timer milliseconds.
    u32 startTime;
    u32 endTime;
    video::SColor color;
    video::SColor startColor;
    core::vector3df startVector;
    f32 size;
    // Percent.
    f32 sizeVariation;
    // Radians.
    f32 spin;
    // Percent.
    f32 spinVariation;
};

} // namespace scene
} // namespace quarn
