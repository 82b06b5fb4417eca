#include "Quarn/CAlterTextureColor.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/video/image/CImage.h"

#include <cstring>

// PVR files are recoloured where they lie in memory, so every level and face
// changes at once and the texture manager then loads them as any other
// file. PVRTC data is never decoded: each 64-bit block carries two colours
// (A and B) in its second word, and only those change, each keeping its
// opaque or translucent form and its alpha. Layout of that word: bit 0 the
// modulation mode; bits 1-15 colour A (bit 15 set: R5 G5 B4, else A3 R4 G4
// B3); bits 16-31 colour B (bit 31 set: R5 G5 B5, else A3 R4 G4 B4).

using quarn::u32;
using quarn::u8;

namespace {

const u32 HeaderBytes = 52;
const u8 Marker[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};

u32 readLE32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

void writeLE32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

// The header of a PVR file in memory; false when there is none.
bool parseHeader(const u8* data, std::size_t size, CAlterTextureColor::SPVRHeader& header) {
    if (!data || size < HeaderBytes)
        return false;
    const bool behindMarker = std::memcmp(data, Marker, sizeof(Marker)) == 0;
    const u32 start = behindMarker ? sizeof(Marker) : 0;
    if (size < start + HeaderBytes)
        return false;
    const u8* raw = data + start;
    if (readLE32(raw) != HeaderBytes || std::memcmp(raw + 44, "PVR!", 4) != 0)
        return false;
    header.height = readLE32(raw + 4);
    header.width = readLE32(raw + 8);
    header.mipMapCount = readLE32(raw + 12);
    header.flags = readLE32(raw + 16);
    header.dataSize = readLE32(raw + 20);
    header.dataStart = start + HeaderBytes;
    return true;
}

enum E_PVR_KIND { EPK_UNSUPPORTED, EPK_PVRTC, EPK_RGBA8888 };

E_PVR_KIND kindOf(u32 flags) {
    switch (flags & 0xFF) {
    case 12: // PVRTC 2 bpp
    case 13: // PVRTC 4 bpp
    case 24: // PVRTC 2 bpp, OpenGL form
    case 25: // PVRTC 4 bpp, OpenGL form
        return EPK_PVRTC;
    case 18: // RGBA 8888
        return EPK_RGBA8888;
    default:
        return EPK_UNSUPPORTED;
    }
}

u8 expand(u32 value, u32 bits) {
    switch (bits) {
    case 5: return u8((value << 3) | (value >> 2));
    case 4: return u8(value * 17);
    default: return u8((value << 5) | (value << 2) | (value >> 1)); // 3 bits
    }
}

u32 reduce(u8 value, u32 bits) {
    const u32 top = (1u << bits) - 1;
    return (u32(value) * top + 127) / 255;
}

// One 15- or 16-bit block colour: its fields and their widths.
struct SBlockColour {
    bool colourA; // A drops the lowest blue bit
    bool opaque;
    u32 r, g, b, a;
    u32 rBits, gBits, bBits;
};

SBlockColour decodeColour(u32 word, bool colourA) {
    SBlockColour c;
    c.colourA = colourA;
    const u32 bits = colourA ? ((word >> 1) & 0x7FFF) << 1 : word >> 16; // aligned to 16 bits, bit 0 unused for A
    c.opaque = (bits >> 15) & 1;
    if (c.opaque) {
        c.rBits = 5, c.gBits = 5, c.bBits = colourA ? 4 : 5;
        c.r = (bits >> 10) & 31, c.g = (bits >> 5) & 31;
        c.b = colourA ? (bits >> 1) & 15 : bits & 31;
        c.a = 255;
    } else {
        c.rBits = 4, c.gBits = 4, c.bBits = colourA ? 3 : 4;
        c.r = (bits >> 8) & 15, c.g = (bits >> 4) & 15;
        c.b = colourA ? (bits >> 1) & 7 : bits & 15;
        c.a = expand((bits >> 12) & 7, 3);
    }
    return c;
}

u32 encodeColour(u32 word, const SBlockColour& c) {
    u32 bits = c.opaque ? 0x8000u : (word >> (c.colourA ? 0 : 16)) & 0x7000u;
    if (c.opaque)
        bits |= (c.r << 10) | (c.g << 5) | (c.colourA ? c.b << 1 : c.b);
    else
        bits |= (c.r << 8) | (c.g << 4) | (c.colourA ? c.b << 1 : c.b);
    if (c.colourA)
        return (word & 0xFFFF0001u) | (bits & 0xFFFEu);
    return (word & 0x0000FFFFu) | (bits << 16);
}

void blendColour(SBlockColour& c, u32 colour, u8 weight) {
    const u8 r = CAlterTextureColor::blendChannel(expand(c.r, c.rBits), u8(colour >> 16), weight);
    const u8 g = CAlterTextureColor::blendChannel(expand(c.g, c.gBits), u8(colour >> 8), weight);
    const u8 b = CAlterTextureColor::blendChannel(expand(c.b, c.bBits), u8(colour), weight);
    c.r = reduce(r, c.rBits), c.g = reduce(g, c.gBits), c.b = reduce(b, c.bBits);
}

void recolourBlocks(u8* blocks, const u8* maskBlocks, std::size_t count, u32 colour) {
    for (std::size_t i = 0; i < count; ++i) {
        u8* word = blocks + 8 * i + 4;
        const u32 own = readLE32(word);
        const u32 weights = maskBlocks ? readLE32(maskBlocks + 8 * i + 4) : own;
        SBlockColour a = decodeColour(own, true), b = decodeColour(own, false);
        blendColour(a, colour, u8(decodeColour(weights, true).a));
        blendColour(b, colour, u8(decodeColour(weights, false).a));
        writeLE32(word, encodeColour(encodeColour(own, a), b));
    }
}

void recolourTexels(u8* texels, const u8* maskTexels, std::size_t count, u32 colour) {
    for (std::size_t i = 0; i < count; ++i) {
        u8* t = texels + 4 * i;
        const u8 weight = maskTexels ? maskTexels[4 * i + 3] : t[3];
        t[0] = CAlterTextureColor::blendChannel(t[0], u8(colour >> 16), weight);
        t[1] = CAlterTextureColor::blendChannel(t[1], u8(colour >> 8), weight);
        t[2] = CAlterTextureColor::blendChannel(t[2], u8(colour), weight);
    }
}

} // namespace

bool CAlterTextureColor::readPVRHeader(quarn::io::IReadFile* file, SPVRHeader& header, bool& behindMarker) {
    behindMarker = false;
    if (!file || !file->seek(0))
        return false;
    u8 raw[sizeof(Marker) + HeaderBytes];
    const int got = file->read(raw, sizeof(raw));
    if (got < int(HeaderBytes) || !parseHeader(raw, std::size_t(got), header))
        return false;
    behindMarker = header.dataStart != HeaderBytes;
    return file->seek(long(header.dataStart));
}

u8 CAlterTextureColor::blendChannel(u8 base, u8 colour, u8 weight) {
    const int b = base, c = colour;
    const int overlay = b < 128 ? 2 * b * c / 255 : 255 - 2 * (255 - b) * (255 - c) / 255;
    return u8(b + (overlay - b) * int(weight) / 255);
}

bool CAlterTextureColor::ApplyColorTGA(quarn::video::CImage* image, const quarn::video::CImage* mask, u32 colour) {
    if (!image)
        return false;
    const quarn::core::dimension2d<quarn::s32> size = image->getDimension();
    if (mask && !(mask->getDimension() == size))
        return false;
    for (quarn::s32 y = 0; y < size.Height; ++y) {
        for (quarn::s32 x = 0; x < size.Width; ++x) {
            quarn::video::SColor pixel = image->getPixel(x, y);
            const u8 weight = u8(mask ? mask->getPixel(x, y).getAlpha() : pixel.getAlpha());
            if (weight == 0)
                continue;
            pixel.setRed(blendChannel(u8(pixel.getRed()), u8(colour >> 16), weight));
            pixel.setGreen(blendChannel(u8(pixel.getGreen()), u8(colour >> 8), weight));
            pixel.setBlue(blendChannel(u8(pixel.getBlue()), u8(colour), weight));
            image->setPixel(x, y, pixel);
        }
    }
    return true;
}

bool CAlterTextureColor::ApplyColorPVR(u8* data, std::size_t size, const u8* mask, std::size_t maskSize, u32 colour) {
    SPVRHeader header, maskHeader;
    if (!parseHeader(data, size, header))
        return false;
    const E_PVR_KIND kind = kindOf(header.flags);
    if (kind == EPK_UNSUPPORTED)
        return false;
    const std::size_t unit = kind == EPK_PVRTC ? 8 : 4;
    const std::size_t bytes = size - header.dataStart;
    if (mask) {
        if (!parseHeader(mask, maskSize, maskHeader) || (maskHeader.flags & 0xFF) != (header.flags & 0xFF) ||
            maskSize - maskHeader.dataStart != bytes)
            return false;
    }
    const u8* maskData = mask ? mask + maskHeader.dataStart : nullptr;
    if (kind == EPK_PVRTC)
        recolourBlocks(data + header.dataStart, maskData, bytes / unit, colour);
    else
        recolourTexels(data + header.dataStart, maskData, bytes / unit, colour);
    return true;
}
