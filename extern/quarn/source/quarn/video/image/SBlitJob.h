#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/position2d.h"
#include "quarn/core/rect.h"
#include "quarn/video/image/EPixelFormat.h"

namespace quarn {
namespace video {

class CImage;

enum eBlitter {
    EBLIT_FILL = 1,               // fill the area with the colour
    EBLIT_FILL_BLEND = 2,         // blend the colour over the area by its alpha
    EBLIT_COPY_BLEND = 3,         // blend the source over the area by the source's alpha
    EBLIT_COPY_BLEND_TINTED = 4   // multiply the source by the colour, then blend
};

// One blit, after clipping.
struct SBlitJob {
    core::rect<s32> destination;
    core::rect<s32> source;
    u32 color;        // one pixel of the destination's 32-bit layout
    u32 alpha;        // the colour's alpha, 0 to 255
    u16 color16;      // the colour packed to A1R5G5B5
    u16 alpha16;      // alpha / 8
    const u8* src;
    u8* dst;
    u32 width;
    u32 height;
    u32 srcPitch;
    u32 dstPitch;
    u32 srcBytesPerPixel;
    u32 dstBytesPerPixel;
};

// Runs operation over destination: the source extent is sourceRect, else the
// whole source image, else empty; the clip is clipRect, else the whole
// destination; the position defaults to 0, 0. colorInLayout is the colour as
// one pixel of the destination's layout, color the same colour as channels.
// False when the formats have no row function or the clipped area is empty.
bool blit(eBlitter operation, CImage* destination, const core::rect<s32>* clipRect,
          const core::position2d<s32>* position, const CImage* source, const core::rect<s32>* sourceRect,
          u32 colorInLayout, SColor color);

// The colour as one 32-bit pixel of format: A8R8G8B8 bytes alpha, red, green,
// blue; B8G8R8A8 blue, green, red, alpha; any other red, green, blue, alpha.
u32 colorToLayout(SColor color, E_PIXEL_FORMAT format);

} // namespace video
} // namespace quarn
