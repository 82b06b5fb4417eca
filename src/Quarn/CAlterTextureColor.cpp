#include "Quarn/CAlterTextureColor.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/video/image/CImage.h"

#include <cstring>
#include <vector>

// PVR files are recoloured where they lie in memory, so every level and face
// changes at once and the texture manager then loads them as any other
// file. PVRTC data is never decoded: each 64-bit block carries two colours
// (A and B) in its second word, and only those change, each keeping its
// opaque or translucent form and its alpha. Layout of that word: bit 0 the
// modulation mode; bits 1-15 colour A (bit 15 set: R5 G5 B4, else A3 R4 G4
// B3); bits 16-31 colour B (bit 31 set: R5 G5 B5, else A3 R4 G4 B4).

using quarn::u16;
using quarn::u32;
using quarn::u8;

namespace {

const u32 HeaderBytes = 52;
const u8 Marker[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};

u32 readLE32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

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
    header.bitCount = readLE32(raw + 24);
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

const u32 TwoBitsFormat = 24;

u32 maxU(u32 a, u32 b) { return a > b ? a : b; }

// One level of a PVRTC file: where its blocks lie and how many there are.
struct SLevel {
    std::size_t offset;
    std::size_t blocks;
    std::size_t texels;
};

// The levels the header announces, each checked against the bytes held;
// false when one of them does not fit (a damaged or hostile file).
bool pvrtcLevels(const CAlterTextureColor::SPVRHeader& header, u32 bitCount, std::size_t size,
                 std::vector<SLevel>& out) {
    out.clear();
    // More levels than a 32-bit size can halve to are no PVR file.
    if (header.mipMapCount > 32 || bitCount == 0 || bitCount > 32)
        return false;
    const bool twoBits = (header.flags & 0xFF) == TwoBitsFormat;
    u32 w = header.width, h = header.height;
    std::size_t at = header.dataStart;
    for (u32 level = 0; level <= header.mipMapCount; ++level) {
        const std::size_t rowTexels = twoBits ? maxU(w, 16) : maxU(w, 8);
        const std::size_t blocksPerRow = twoBits ? maxU(w, 16) / 8 : maxU(w, 8) / 4;
        const std::size_t blockRows = maxU(h, 8) / 4;
        const std::size_t texels = std::size_t(maxU(h, 8)) * rowTexels;
        const std::size_t bytes = (texels * bitCount + 7) / 8;
        const std::size_t blocks = blockRows * blocksPerRow;
        if (at > size || bytes > size - at || blocks * 8 > size - at)
            return false;
        out.push_back(SLevel{at, blocks, texels});
        at += bytes;
        w = w / 2 < 4 ? 1 : w / 2;
        h = h / 2 < 4 ? 1 : h / 2;
    }
    return true;
}

u8 weightOf(const CAlterTextureColor::TRgba& c, bool fromMask) { return fromMask ? c.r : c.a; }

void recolourColour(u16& word, bool colourA, u32 colour, u8 weight) {
    CAlterTextureColor::TRgba c = CAlterTextureColor::Decode(word, colourA);
    const float w = float(weight) / 255.0f;
    c.r = OverlayAlpha(c.r, float(u8(colour >> 16)), w);
    c.g = OverlayAlpha(c.g, float(u8(colour >> 8)), w);
    c.b = OverlayAlpha(c.b, float(u8(colour)), w);
    word = CAlterTextureColor::Encode(c, colourA, (word & 0x8000u) != 0);
}

u16 readLE16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

void writeLE16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

void recolourBlocks(u8* blocks, const u8* maskBlocks, std::size_t count, u32 colour) {
    for (std::size_t i = 0; i < count; ++i) {
        u8* block = blocks + 8 * i;
        u16 a = readLE16(block + 4), b = readLE16(block + 6);
        const u8* weights = maskBlocks ? maskBlocks + 8 * i : block;
        const u8 o = weightOf(CAlterTextureColor::Decode(readLE16(weights + 4), true), maskBlocks != nullptr);
        const u8 p = weightOf(CAlterTextureColor::Decode(readLE16(weights + 6), false), maskBlocks != nullptr);
        if (o == 0 && p == 0)
            continue;
        const u16 mode = a & 1u;
        if (o > CAlterTextureColor::alpha_minim)
            recolourColour(a, true, colour, o);
        if (p > CAlterTextureColor::alpha_minim)
            recolourColour(b, false, colour, p);
        writeLE16(block + 4, u16(a | mode));
        writeLE16(block + 6, b);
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

u8 OverlayAlpha(float base, float colour, float weight) {
    float result = 0;
    if (base > 127.5f)
        result = (base - (255 - base)) + colour * weight * ((255 - base) / 127.5f);
    else if (base > 0)
        result = colour * weight * (base / 127.5f);
    // Within 0 to 510 for channels and weights in range; the low byte kept.
    return u8(u32(result));
}

u8 OverlayOpaque(float base, float colour) { return OverlayAlpha(base, colour, 1.0f); }

u8 CAlterTextureColor::blendChannel(u8 base, u8 colour, u8 weight) {
    return weight ? OverlayAlpha(base, colour, float(weight) / 255.0f) : base;
}

CAlterTextureColor::TRgba CAlterTextureColor::Decode(u16 word, bool colourA) {
    if (colourA)
        word &= 0xFFFEu;
    TRgba c;
    if (word & 0x8000u) {
        c.r = u8(((word >> 10) & 31) << 3);
        c.g = u8(((word >> 5) & 31) << 3);
        c.b = u8((word & 31) << 3);
        c.a = 255;
    } else {
        c.r = u8(((word >> 8) & 15) << 4);
        c.g = u8(((word >> 4) & 15) << 4);
        c.b = u8((word & 15) << 4);
        c.a = u8(((word >> 12) & 7) << 5);
    }
    return c;
}

u16 CAlterTextureColor::Encode(const TRgba& c, bool colourA, bool opaque) {
    u32 word = opaque ? 0x8000u | u32(c.r >> 3) << 10 | u32(c.g >> 3) << 5 | u32(c.b >> 3)
                      : u32(c.a >> 5) << 12 | u32(c.r >> 4) << 8 | u32(c.g & 0xF0) | u32(c.b >> 4);
    if (colourA)
        word &= 0xFFFEu;
    return u16(word);
}

bool CAlterTextureColor::ApplyColorTGA(quarn::video::CImage* image, const quarn::video::CImage* mask, u32 colour) {
    if (!image)
        return false;
    const quarn::core::dimension2d<quarn::s32> size = image->getDimension();
    if (mask && (mask->getDimension().Width < size.Width || mask->getDimension().Height < size.Height))
        return false;
    for (quarn::s32 y = 0; y < size.Height; ++y) {
        for (quarn::s32 x = 0; x < size.Width; ++x) {
            quarn::video::SColor pixel = image->getPixel(x, y);
            const u8 weight = u8(mask ? mask->getPixel(x, y).getRed() : pixel.getAlpha());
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

const u8 CAlterTextureColor::alpha_minim = 60;

bool CAlterTextureColor::ApplyColorPVR(u8* data, std::size_t size, const u8* mask, std::size_t maskSize, u32 colour) {
    SPVRHeader header, maskHeader;
    if (!parseHeader(data, size, header))
        return false;
    const E_PVR_KIND kind = kindOf(header.flags);
    if (kind == EPK_UNSUPPORTED)
        return false;
    if (mask && !parseHeader(mask, maskSize, maskHeader))
        return false;
    if (kind == EPK_RGBA8888) {
        const std::size_t bytes = size - header.dataStart;
        if (mask && (kindOf(maskHeader.flags) != EPK_RGBA8888 || maskSize - maskHeader.dataStart != bytes))
            return false;
        recolourTexels(data + header.dataStart, mask ? mask + maskHeader.dataStart : nullptr, bytes / 4, colour);
        return true;
    }
    // Every level of the texture, and of the mask beside it, is checked to
    // lie within the bytes held before a single block changes.
    std::vector<SLevel> levels, maskLevels;
    if (!pvrtcLevels(header, header.bitCount, size, levels))
        return false;
    if (mask) {
        // The mask is walked with the texture's sizes and its own bit count.
        SPVRHeader walk = header;
        walk.dataStart = maskHeader.dataStart;
        if (!pvrtcLevels(walk, maskHeader.bitCount, maskSize, maskLevels))
            return false;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const std::size_t maskBytes = (levels[i].texels * maskHeader.bitCount + 7) / 8;
            if (maskLevels[i].blocks != levels[i].blocks || levels[i].blocks * 8 > maskBytes)
                return false;
        }
    }
    for (std::size_t i = 0; i < levels.size(); ++i)
        recolourBlocks(data + levels[i].offset, mask ? mask + maskLevels[i].offset : nullptr, levels[i].blocks,
                       colour);
    return true;
}
