#pragma once

// Small steps shared by the classic particle emitters and affectors. Every
// random number is one call of the engine generator (presentation only).

#include "quarn/core/Randomizer.h"
#include "quarn/core/SColor.h"
#include "quarn/io/attributes/IAttributes.h"

#include <cmath>
#include <cstring>

namespace quarn {
namespace scene {
namespace particleMath {

inline u32 draw() { return (u32)os::Randomizer::rand(); }

// The remainder of one draw by extent: an offset from 0 up to the extent. A
// zero extent gives 0 where the remainder would not be a number; the draw is
// still taken, so the order of draws does not depend on the shape's size.
inline f32 drawOffset(f32 extent) {
    const f32 r = (f32)draw();
    return extent == 0 ? 0.0f : std::fmod(r, extent);
}

// The remainder of one draw by a thousand times the bound, in thousandths:
// a distance from 0 up to the bound.
inline f32 drawDistance(f32 bound) { return drawOffset(bound * 1000.0f) * 0.001f; }

// One whole-degree angle from 0 to 359.
inline f64 drawAngle() { return (f64)(draw() % 360); }

// A per-particle variation in percent, 0 to just under variation in steps
// of 0.01; 0 when variation is not above 0 or below 0.01 (no draw then).
inline f32 drawVariation(f32 variation) {
    if (!(variation > 0))
        return 0;
    const f32 scaled = variation * 100;
    const u32 steps = scaled < 4294967296.0f ? (u32)scaled : 0xFFFFFFFFu;
    if (steps == 0)
        return 0;
    return (f32)(draw() % steps) / 100.0f;
}

// from + (1 - k) * (to - from) per 8-bit channel, clamped to 0..255 and
// truncated: k = 1 keeps from, k = 0 gives to.
inline u32 blendChannel(u32 from, u32 to, f32 k) {
    const f32 value = (f32)from + (1.0f - k) * ((f32)to - (f32)from);
    if (value < 0)
        return 0;
    if (value < 255)
        return (u32)value;
    return 255;
}

inline video::SColor blendColor(video::SColor from, video::SColor to, f32 k) {
    return video::SColor(blendChannel(from.getRed(), to.getRed(), k),
                         blendChannel(from.getGreen(), to.getGreen(), k),
                         blendChannel(from.getBlue(), to.getBlue(), k),
                         blendChannel(from.getAlpha(), to.getAlpha(), k));
}

// True, moving index on, when the attribute at index is named name.
inline bool takeNamed(io::IAttributes* in, s32& index, const c8* name) {
    if (!in || index < 0 || index >= in->getAttributeCount())
        return false;
    const c8* found = in->getAttributeName(index);
    if (!found || std::strcmp(found, name) != 0)
        return false;
    ++index;
    return true;
}

} // namespace particleMath
} // namespace scene
} // namespace quarn
