#pragma once

#include "quarn/core/quarnTypes.h"

#include <cstddef>

namespace quarn {
namespace io {
class IReadFile;
}
namespace video {
class CImage;
}
} // namespace quarn

// Team colours painted into textures. A weight of 0..255 per texel (the
// mask's alpha, or the texel's own without a mask) says how much of the
// colour shows: red, green and blue are overlay-blended with the colour and
// the result mixed with the original by weight / 255. Alpha is kept.
class CAlterTextureColor {
public:
    // What a PVR file's header tells the recolouring.
    struct SPVRHeader {
        quarn::u32 height = 0;
        quarn::u32 width = 0;
        quarn::u32 mipMapCount = 0;
        quarn::u32 flags = 0;
        quarn::u32 dataSize = 0;
        // Bytes before the pixel data: 52, or 60 behind the "BTEXpvr" marker.
        quarn::u32 dataStart = 0;
    };

    // Reads the 52-byte header from the file's start, behind the 8-byte
    // marker "BTEXpvr" when the file starts with it (then behindMarker is
    // set); true when its size field is 52 and its tag at 44 "PVR!". The
    // file is left behind the header.
    static bool readPVRHeader(quarn::io::IReadFile* file, SPVRHeader& header, bool& behindMarker);

    // One channel: the overlay of colour over base, mixed in by weight.
    static quarn::u8 blendChannel(quarn::u8 base, quarn::u8 colour, quarn::u8 weight);

    // Level 0 of image in place; mask (null: the image's own alpha) must
    // have the image's size. colour is 0xAARRGGBB; its alpha is not used.
    // False, with nothing changed, for a mask of another size.
    static bool ApplyColorTGA(quarn::video::CImage* image, const quarn::video::CImage* mask, quarn::u32 colour);

    // A whole PVR file in memory, every level and face: PVRTC data (2 or
    // 4 bits per texel) block by block, each block's two colours blended by
    // the alpha of the mask's block colours (or of its own); 32-bit RGBA
    // texel by texel. mask (null: none) must be a PVR file of the same
    // format and size. False, with nothing changed, for another pixel
    // type, a short buffer or a mask that does not match.
    static bool ApplyColorPVR(quarn::u8* data, std::size_t size, const quarn::u8* mask, std::size_t maskSize,
                              quarn::u32 colour);
};
