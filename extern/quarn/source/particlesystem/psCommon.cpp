/*
 * Small helpers for the particle code: a texture transform, randomly varied animation spans,
 * randomly tilted vectors and an allocation pair, where memory from PS_NEW goes back through
 * PS_FREE.
 */
#include "quarn/particlesystem/psCommon.h"

#include "quarn/core/quarnAlloc.h"

#include <cmath>

namespace quarn {
namespace ps {

const core::vector3d<f32> vHalf(0.5f, 0.5f, 0.5f);

// Fills two rows of three that rotate by value[2] radians, then scale by value[3] and value[4],
// then shift by value[0] and value[1].
void setTextureTransform(f32 rows[6], const f32 value[5]) {
    const f32 c = std::cos(value[2]);
    const f32 s = std::sin(value[2]);
    rows[0] = value[3] * c;
    rows[1] = -value[3] * s;
    rows[2] = value[0];
    rows[3] = value[4] * s;
    rows[4] = value[4] * c;
    rows[5] = value[1];
}

void drawAnimationSpan(f32 offset, f32 offsetVariation, f32 length, f32 lengthVariation, PSRandom& random,
                       f32& particleOffset, f32& particleLength) {
    // An offset of 2 with a variation of 0.5 has a span of 1 and lands between 1.5 and 2.5. A zero
    // span draws no random number.
    const f32 offsetSpan = offset * offsetVariation;
    const f32 lengthSpan = length * lengthVariation;
    particleOffset = offset;
    if (offsetSpan != 0.0f)
        particleOffset = offset + offsetSpan * (random.Randf() - 0.5f);
    particleLength = length;
    if (lengthSpan != 0.0f)
        particleLength = length + lengthSpan * (random.Randf() - 0.5f);
}

core::vector3d<f32> spreadByAngles(const core::vector3d<f32>& vector, f32 spread, PSRandom& random) {
    // A spread of 1 turns by up to 90 degrees either way about each axis; a spread of zero or less
    // returns the vector as it is and draws nothing.
    const f32 range = 180.0f * spread;
    if (!(range > 0.0f))
        return vector;
    const f64 degrees = 3.14159265358979323846 / 180.0;
    const f32 a1 = range * (random.Randf() - 0.5f);
    const f32 a2 = range * (random.Randf() - 0.5f);
    const f32 a3 = range * (random.Randf() - 0.5f);
    const f32 c1 = (f32)std::cos(a1 * degrees), s1 = (f32)std::sin(a1 * degrees);
    const f32 c2 = (f32)std::cos(a2 * degrees), s2 = (f32)std::sin(a2 * degrees);
    const f32 c3 = (f32)std::cos(a3 * degrees), s3 = (f32)std::sin(a3 * degrees);
    // About z, then about x, then about y.
    const f32 x1 = vector.X * c1 - vector.Y * s1;
    const f32 y1 = vector.X * s1 + vector.Y * c1;
    const f32 y2 = y1 * c2 - vector.Z * s2;
    const f32 z2 = y1 * s2 + vector.Z * c2;
    const f32 x3 = x1 * c3 - z2 * s3;
    const f32 z3 = x1 * s3 + z2 * c3;
    return core::vector3d<f32>(x3, y2, z3);
}

void* PS_NEW(u32 size) { return QuarnAlloc(size, memory::EMH_DEFAULT); }

void PS_FREE(void* pointer) { QuarnFree(pointer); }

} // namespace ps
} // namespace quarn
