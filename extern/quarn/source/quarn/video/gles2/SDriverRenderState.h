#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/rect.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

namespace detail {
namespace driver {

// A group of driver states saved and restored together (getRenderState /
// setRenderState): nine words.
//   word 0: bits 0-7 stencil write mask, 8-15 clear stencil, 16-19 colour
//           mask red, green, blue, alpha, 20 dither, 21 scissor test; other
//           bits are the caller's and are kept
//   word 1: clear colour; 2: clear depth; 3, 4: depth range near, far;
//   words 5-8: scissor rectangle left, top, right, bottom.
struct SRenderState {
    static constexpr u32 StencilMaskShift = 0;
    static constexpr u32 ClearStencilShift = 8;
    static constexpr u32 ColorMaskRedBit = 1u << 16;
    static constexpr u32 ColorMaskGreenBit = 1u << 17;
    static constexpr u32 ColorMaskBlueBit = 1u << 18;
    static constexpr u32 ColorMaskAlphaBit = 1u << 19;
    static constexpr u32 DitherBit = 1u << 20;
    static constexpr u32 ScissorBit = 1u << 21;
    static constexpr u32 DriverBits = 0x003FFFFFu;

    u32 flags = 0;
    SColor clearColor;
    f32 clearDepth = 1.0f;
    f32 depthRangeNear = 0.0f;
    f32 depthRangeFar = 1.0f;
    core::rect<s32> scissor;
};

} // namespace driver
} // namespace detail

} // namespace video
} // namespace quarn
