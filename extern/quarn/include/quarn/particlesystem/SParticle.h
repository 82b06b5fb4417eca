#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace ps {

// The particle of the older Collada particle node (not the classic scene
// node's record). Fields without a stated default are given their values by
// the models' init hooks; they start at 0. A plain value type.
struct SParticle {
    SParticle()
        : Color(255, 255, 255, 255), TexTransform{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, AnimOffset(0.0f),
          AnimLength(0.0f), Age(0.0f), Life(0.0f), Size(0.0f), BaseSize(0.0f), SpinPeriod(0.0f),
          SpinAngle(0.0f), SortKey(0.0f) {}

    core::vector3d<f32> Position;
    core::vector3d<f32> Velocity;
    video::SColor Color;
    f32 TexTransform[6];
    // Seconds: the colour-animation offset and its span per life.
    f32 AnimOffset;
    f32 AnimLength;
    f32 Age;
    f32 Life;
    f32 Size;
    f32 BaseSize;
    // Seconds per full turn; the angle in radians.
    f32 SpinPeriod;
    f32 SpinAngle;
    core::vector3d<f32> SpinAxis;
    f32 SortKey;
};

} // namespace ps
} // namespace quarn
