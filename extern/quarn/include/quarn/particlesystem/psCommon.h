#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/PSRandom.h"

namespace quarn {
namespace ps {

// Subtracted from three successive draws to give a point of (-0.5, 0.5]^3.
extern const core::vector3d<f32> vHalf;

// The most particles one system keeps alive and reserves room for. Counts
// come from emitter records and their variations; anything above is clamped
// (with a log line at init), so a hostile record cannot ask for unbounded
// memory or time.
const s32 PS_PARTICLE_LIMIT = 1 << 18;

// Float to int toward zero, as a C cast, for values computed from outside
// data (birth counts, animation times): NaN gives 0 and values beyond the
// range of s32 saturate instead of being undefined.
inline s32 psToInt(f64 value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (s32)(-2147483647 - 1);
    return (s32)value;
}
inline s32 psToInt(f32 value) { return psToInt((f64)value); }

// The two rows of a particle's 2x3 texture matrix from a texture-transform
// track's value: translation u, v, rotation (radians), scale u, v.
void setTextureTransform(f32 rows[6], const f32 value[5]);

// A particle's colour-animation offset and length from the parameters and
// their relative variations: the offset first, then the length, each with
// one draw only when its span (value x variation) is not 0.
void drawAnimationSpan(f32 offset, f32 offsetVariation, f32 length, f32 lengthVariation, PSRandom& random,
                       f32& particleOffset, f32& particleLength);

// Turns a vector by three random angles of up to +-90 degrees x spread,
// about z, then x, then y (three draws, made only when 180 x spread > 0;
// otherwise the vector is returned as it is).
core::vector3d<f32> spreadByAngles(const core::vector3d<f32>& vector, f32 spread, PSRandom& random);

// Zero-filled memory from the engine's hooks for index memory and render
// buffers of the render data and the particle nodes; null on failure.
void* PS_NEW(u32 size);
// Releases memory from PS_NEW; null is allowed.
void PS_FREE(void* pointer);

} // namespace ps
} // namespace quarn
