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
// The overlay of a colour channel over a base channel, all as floats (base
// and colour 0 to 255, weight 0 to 1): mid grey takes the colour, darker
// bases darken it, brighter ones lighten it. Truncated to its low byte.
quarn::u8 OverlayAlpha(float base, float colour, float weight);
// The same with the weight 1.
quarn::u8 OverlayOpaque(float base, float colour);

class CAlterTextureColor {
public:
    // What a PVR file's header tells the recolouring.
    struct SPVRHeader {
        quarn::u32 height = 0;
        quarn::u32 width = 0;
        quarn::u32 mipMapCount = 0;
        quarn::u32 flags = 0;
        quarn::u32 dataSize = 0;
        quarn::u32 bitCount = 0;
        // Bytes before the pixel data: 52, or 60 behind the "BTEXpvr" marker.
        quarn::u32 dataStart = 0;
    };

    // Reads the 52-byte header from the file's start, behind the 8-byte
    // marker "BTEXpvr" when the file starts with it (then behindMarker is
    // set); true when its size field is 52 and its tag at 44 "PVR!". The
    // file is left behind the header.
    static bool readPVRHeader(quarn::io::IReadFile* file, SPVRHeader& header, bool& behindMarker);

    // A block colour's channels, as bytes.
    struct TRgba {
        quarn::u8 r = 0, g = 0, b = 0, a = 0;
    };

    // A PVRTC block colour is recoloured only where its weight is above this.
    static const quarn::u8 alpha_minim;

    // One channel: OverlayAlpha with weight / 255; weight 0 keeps the base.
    static quarn::u8 blendChannel(quarn::u8 base, quarn::u8 colour, quarn::u8 weight);

    // A PVRTC block colour word (bit 15 set: 1 R5 G5 B5, else 0 A3 R4 G4 B4)
    // as bytes; colour A's lowest bit, the block's mode flag, is not colour.
    static TRgba Decode(quarn::u16 word, bool colourA);
    // Back to a word, opaque or translucent as asked; colour A's lowest bit
    // is left clear.
    static quarn::u16 Encode(const TRgba& colour, bool colourA, bool opaque);

    // Level 0 of image in place, weighted by the mask's red (null: the
    // image's own alpha), which must cover the image. colour is 0xAARRGGBB;
    // its alpha is not used. False, with nothing changed, for a smaller mask.
    static bool ApplyColorTGA(quarn::video::CImage* image, const quarn::video::CImage* mask, quarn::u32 colour);

    // A whole PVR file in memory. PVRTC data (2 bits per texel for the
    // format 24, else 4), every level the header announces, block by block:
    // a block colour whose weight (the red of the mask block's colour, or
    // its own alpha without a mask) is above alpha_minim is blended, keeping
    // its form and alpha and colour A's mode bit. 32-bit RGBA texel by texel
    // by the mask texel's alpha. False, with nothing changed, for another
    // pixel type or when a level of the file or of the mask (walked with the
    // file's sizes and its own bit count) does not lie within its bytes.
    static bool ApplyColorPVR(quarn::u8* data, std::size_t size, const quarn::u8* mask, std::size_t maskSize,
                              quarn::u32 colour);
};
