#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {
namespace pvrtc {

// Expands PVRTC 4 or 2 bits-per-pixel data of width x height pixels into
// RGBA bytes (red, green, blue, alpha), rows top-down at a pitch of width x 4.
// dataSize is the number of bytes readable at data; blocks past it decode as
// zero (transparent black). Images smaller than the 2 x 2 block footprint are
// decoded from that footprint and cropped. Returns false (output zeroed) only
// when no scratch memory could be had.
bool decompress(const void* data, u32 dataSize, bool is2bpp, u32 width, u32 height, u8* rgba);

} // namespace pvrtc
} // namespace video
} // namespace quarn
