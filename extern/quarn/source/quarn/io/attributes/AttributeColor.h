#pragma once

// Channel access to the colour types in one place, so the attribute code reads
// the same whatever accessors the colour classes offer.

#include "quarn/core/SColor.h"

namespace quarn {
namespace io {
namespace attributeColor {

inline u32 red(video::SColor c) { return c.getRed(); }
inline u32 green(video::SColor c) { return c.getGreen(); }
inline u32 blue(video::SColor c) { return c.getBlue(); }
inline u32 alpha(video::SColor c) { return c.getAlpha(); }

inline video::SColor make(u32 r, u32 g, u32 b, u32 a) {
    video::SColor c;
    c.color = (r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16) | ((a & 0xff) << 24);
    return c;
}

inline video::SColorf makef(f32 r, f32 g, f32 b, f32 a) {
    video::SColorf c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

} // namespace attributeColor
} // namespace io
} // namespace quarn
