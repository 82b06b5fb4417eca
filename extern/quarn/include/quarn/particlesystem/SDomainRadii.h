#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace ps {

// The two radii of a cylinder, cone or sphere, sorted: Outer is the larger,
// Inner the smaller, and the shape is thin (a shell) when they are equal.
struct SDomainRadii {
    SDomainRadii() : Outer(0.0f), Inner(0.0f), OuterSQ(0.0f), InnerSQ(0.0f), Difference(0.0f), Thin(1) {}
    SDomainRadii(f32 a, f32 b)
        : Outer(a > b ? a : b), Inner(a > b ? b : a), OuterSQ(Outer * Outer), InnerSQ(Inner * Inner),
          Difference(Outer - Inner), Thin(Outer == Inner ? 1 : 0) {}

    // A radius between the two, linear in the draw.
    f32 between(f32 draw) const { return Inner + draw * Difference; }

    f32 Outer;
    f32 Inner;
    f32 OuterSQ;
    f32 InnerSQ;
    f32 Difference;
    u8 Thin;
};

} // namespace ps
} // namespace quarn
