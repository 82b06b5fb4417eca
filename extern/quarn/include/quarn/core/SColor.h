#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// Four 8-bit channels in one 32-bit word: red in the lowest byte, then green,
// blue, and alpha in the highest byte (so the bytes in memory are red, green,
// blue, alpha).
class SColor {
public:
    SColor() : color(0) {}
    SColor(u32 red, u32 green, u32 blue, u32 alpha)
        : color((red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16) | ((alpha & 0xFFu) << 24)) {}
    explicit SColor(u32 packed) : color(packed) {}

    u32 getRed() const { return color & 0xFFu; }
    u32 getGreen() const { return (color >> 8) & 0xFFu; }
    u32 getBlue() const { return (color >> 16) & 0xFFu; }
    u32 getAlpha() const { return color >> 24; }

    void setRed(u32 value) { color = (color & 0xFFFFFF00u) | (value & 0xFFu); }
    void setGreen(u32 value) { color = (color & 0xFFFF00FFu) | ((value & 0xFFu) << 8); }
    void setBlue(u32 value) { color = (color & 0xFF00FFFFu) | ((value & 0xFFu) << 16); }
    void setAlpha(u32 value) { color = (color & 0x00FFFFFFu) | ((value & 0xFFu) << 24); }
    void set(u32 red, u32 green, u32 blue, u32 alpha) { *this = SColor(red, green, blue, alpha); }

    bool operator==(const SColor& other) const { return color == other.color; }
    bool operator!=(const SColor& other) const { return color != other.color; }

    // Channel by channel this + (1 - d) x (other - this), d clamped to 0..1,
    // computed in float, clamped to 0..255 and truncated: d = 1 gives this
    // colour, d = 0 the other.
    SColor getInterpolated(const SColor& other, f32 d) const {
        if (d < 0.0f)
            d = 0.0f;
        if (d > 1.0f)
            d = 1.0f;
        const f32 inv = 1.0f - d;
        return SColor(lerp(getRed(), other.getRed(), inv), lerp(getGreen(), other.getGreen(), inv),
                      lerp(getBlue(), other.getBlue(), inv), lerp(getAlpha(), other.getAlpha(), inv));
    }

    u32 color;

private:
    static u32 lerp(u32 from, u32 to, f32 t) {
        f32 v = (f32)from + t * ((f32)to - (f32)from);
        if (v < 0.0f)
            v = 0.0f;
        if (v > 255.0f)
            v = 255.0f;
        return (u32)v;
    }
};

// Four float channels: red, green, blue, alpha.
class SColorf {
public:
    SColorf() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    SColorf(f32 red, f32 green, f32 blue, f32 alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const SColorf& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!=(const SColorf& other) const { return !(*this == other); }

    f32 r;
    f32 g;
    f32 b;
    f32 a;
};

} // namespace video
} // namespace quarn
