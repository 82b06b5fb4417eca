#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace ps {

// The particle of the newer Collada particle node. Fields without a stated
// default are given their values by the models' init hooks before anything
// reads them; they start at 0 so that no record ever holds garbage. A plain
// value type: copied and swapped memberwise.
struct QNPSParticle {
    QNPSParticle()
        : Color(255, 255, 255, 255), TexTransform{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
          TexRect{0.0f, 0.0f, 1.0f, 1.0f}, AnimOffset(0.0f), AnimLength(0.0f), Age(0.0f), Life(0.0f),
          Size(0.0f), BaseSize(0.0f), SpinRate(0.0f), SpinAngle(0.0f), StartAngleOffset(0.0f),
          BaseSpinRate(0.0f), MotionRandom(0.0f), SortKey(0.0f) {}

    enum E_TEX_RECT { ETR_LEFT = 0, ETR_TOP, ETR_RIGHT, ETR_BOTTOM, ETR_COUNT };

    // World space, units and units per second.
    core::vector3d<f32> Position;
    core::vector3d<f32> Velocity;
    // The unit emission direction in world space, when it came from the
    // parameters; else (0, 0, 0).
    core::vector3d<f32> Direction;
    video::SColor Color;
    // Two rows of a 2x3 texture matrix.
    f32 TexTransform[6];
    // The particle's part of the texture: left, top, right, bottom.
    f32 TexRect[ETR_COUNT];
    // Added to the colour-animation time, and the length drawn at birth.
    f32 AnimOffset;
    f32 AnimLength;
    // Seconds since birth, and the lifetime in seconds.
    f32 Age;
    f32 Life;
    f32 Size;
    f32 BaseSize;
    // Degrees per second; the angle in radians.
    f32 SpinRate;
    f32 SpinAngle;
    core::vector3d<f32> SpinAxis;
    // Radians kept relative to the on-screen motion.
    f32 StartAngleOffset;
    // Degrees per second, drawn at birth.
    f32 BaseSpinRate;
    core::vector3d<f32> SpinPivot;
    // Amplitude of the random jitter.
    f32 MotionRandom;
    // Squared distance to the viewer.
    f32 SortKey;
};

} // namespace ps
} // namespace quarn
