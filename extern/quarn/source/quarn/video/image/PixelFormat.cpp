// The pixel-format descriptor table and the queries built on it. Everything
// here is constant data and pure functions; any thread may call them. Sizes
// are computed in 64 bits and answer 0 past MaxSizeInBytes, so a hostile
// header can never make a caller allocate a wrapped-around small block.
#include "quarn/video/image/EPixelFormat.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const u8 N = 255; // absent component position

const u32 A = EPFF_ALPHA;
const u32 F = EPFF_FLOAT;
const u32 L = EPFF_LUMINANCE;
const u32 C = EPFF_COMPRESSED;
const u32 D = EPFF_DEPTH;
const u32 S = EPFF_STENCIL;
const u32 P = EPFF_PACKED;

const u8 U8 = EPCT_UINT8;
const u8 U16 = EPCT_UINT16;
const u8 U32 = EPCT_UINT32;
const u8 F16 = EPCT_FLOAT16;
const u8 F32 = EPCT_FLOAT32;
const u8 NONE = EPCT_NONE;

// Indexed directly by the format value, so the order must match both the enum and PFDTable. The
// closing nullptr fills the slot of the unknown format and ends the list for a reader of
// getStringsInternal.
const char* const PixelFormatNames[] = {
    "L8",
    "L16",
    "A8",
    "A8L8",
    "L8A8",
    "R5G6B5",
    "A4R4G4B4",
    "R4G4B4A4",
    "A1R5G5B5",
    "R5G5B5A1",
    "R8G8B8",
    "B8G8R8",
    "A8R8G8B8",
    "B8G8R8A8",
    "R8G8B8A8",
    "A8B8G8R8",
    "A2B10G10R10",
    "COMPRESSED_RGB_S3TC_DXT1",
    "COMPRESSED_RGBA_S3TC_DXT1",
    "COMPRESSED_RGBA_S3TC_DXT3",
    "COMPRESSED_RGBA_S3TC_DXT5",
    "COMPRESSED_ATC_RGB",
    "COMPRESSED_ATC_RGBA",
    "COMPRESSED_ATC_ALPHA_INTERP",
    "COMPRESSED_RGB_PVRTC_2BPP",
    "COMPRESSED_RGBA_PVRTC_2BPP",
    "COMPRESSED_RGB_PVRTC_4BPP",
    "COMPRESSED_RGBA_PVRTC_4BPP",
    "RGB16F",
    "RGBA16F",
    "RGB32F",
    "RGBA32F",
    "DEPTH16",
    "DEPTH24",
    "DEPTH32",
    "DEPTH24_STENCIL8",
    "STENCIL1",
    "STENCIL4",
    "STENCIL8",
    nullptr,
};
// This catches a missing or extra name, but not two names in swapped places.
static_assert(sizeof(PixelFormatNames) / sizeof(PixelFormatNames[0]) == EPF_COUNT, "one name per pixel format");

// The comparison has to come before the cast: 2^32 + 16 would otherwise narrow to a plausible 16.
u32 limitSize(u64 size) { return size > pixel_format::MaxSizeInBytes ? 0u : (u32)size; }

// Shifting a 32-bit value by 32 or more is undefined in C++, and a mip level is a u8 that can
// reach 255. Such levels give 0, which mipmapSize64 raises to 1.
u32 shiftRight(u32 value, u32 shift) { return shift >= 32 ? 0u : value >> shift; }

} // namespace

namespace pixel_format {
namespace detail {

// flags, masks (r, g, b, a), component type, bytes, bits, channels,
// channel bits, channel shifts, component positions, block w/h/d, minimum.
const SPixelFormatDesc PFDTable[] = {
    /* L8 */ {L, {0xFF, 0xFF, 0xFF, 0}, U8, 1, 8, 1, {8, 8, 8, 0}, {0, 0, 0, 0}, {0, 0, 0, N}, 1, 1, 1, 0},
    /* L16 */ {L, {0xFFFF, 0xFFFF, 0xFFFF, 0}, U16, 2, 16, 1, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, N}, 1, 1, 1, 0},
    /* A8 */ {A, {0, 0, 0, 0xFF}, U8, 1, 8, 1, {0, 0, 0, 8}, {0, 0, 0, 0}, {N, N, N, 0}, 1, 1, 1, 0},
    /* A8L8 */ {A | L, {0xFF00, 0xFF00, 0xFF00, 0xFF}, U8, 2, 16, 2, {8, 8, 8, 8}, {8, 8, 8, 0}, {1, 1, 1, 0}, 1, 1, 1, 0},
    /* L8A8 */ {A | L, {0xFF, 0xFF, 0xFF, 0xFF00}, U8, 2, 16, 2, {8, 8, 8, 8}, {0, 0, 0, 8}, {0, 0, 0, 1}, 1, 1, 1, 0},
    /* R5G6B5 */ {P, {0xF800, 0x7E0, 0x1F, 0}, U16, 2, 16, 3, {5, 6, 5, 0}, {11, 5, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    /* A4R4G4B4 */ {A | P, {0xF00, 0xF0, 0xF, 0xF000}, U16, 2, 16, 4, {4, 4, 4, 4}, {8, 4, 0, 12}, {N, N, N, N}, 1, 1, 1, 0},
    /* R4G4B4A4 */ {A | P, {0xF000, 0xF00, 0xF0, 0xF}, U16, 2, 16, 4, {4, 4, 4, 4}, {12, 8, 4, 0}, {N, N, N, N}, 1, 1, 1, 0},
    /* A1R5G5B5 */ {A | P, {0x7C00, 0x3E0, 0x1F, 0x8000}, U16, 2, 16, 4, {5, 5, 5, 1}, {10, 5, 0, 15}, {N, N, N, N}, 1, 1, 1, 0},
    /* R5G5B5A1 */ {A | P, {0xF800, 0x7C0, 0x3E, 0x1}, U16, 2, 16, 4, {5, 5, 5, 1}, {11, 6, 1, 0}, {N, N, N, N}, 1, 1, 1, 0},
    /* R8G8B8 */ {0, {0xFF, 0xFF00, 0xFF0000, 0}, U8, 3, 24, 3, {8, 8, 8, 0}, {0, 8, 16, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    /* B8G8R8 */ {0, {0xFF0000, 0xFF00, 0xFF, 0}, U8, 3, 24, 3, {8, 8, 8, 0}, {16, 8, 0, 0}, {2, 1, 0, N}, 1, 1, 1, 0},
    /* A8R8G8B8 */ {A, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, U8, 4, 32, 4, {8, 8, 8, 8}, {8, 16, 24, 0}, {1, 2, 3, 0}, 1, 1, 1, 0},
    /* B8G8R8A8 */ {A, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, U8, 4, 32, 4, {8, 8, 8, 8}, {16, 8, 0, 24}, {2, 1, 0, 3}, 1, 1, 1, 0},
    /* R8G8B8A8 */ {A, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, U8, 4, 32, 4, {8, 8, 8, 8}, {0, 8, 16, 24}, {0, 1, 2, 3}, 1, 1, 1, 0},
    /* A8B8G8R8 */ {A, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, U8, 4, 32, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {3, 2, 1, 0}, 1, 1, 1, 0},
    /* A2B10G10R10 */ {A | P, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, U32, 4, 32, 4, {10, 10, 10, 2}, {0, 10, 20, 30}, {N, N, N, N}, 1, 1, 1, 0},
    /* DXT1 RGB */ {C, {0, 0, 0, 0}, U8, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* DXT1 RGBA */ {A | C, {0, 0, 0, 0}, U8, 8, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* DXT3 */ {A | C, {0, 0, 0, 0}, U8, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* DXT5 */ {A | C, {0, 0, 0, 0}, U8, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* ATC RGB */ {C, {0, 0, 0, 0}, U8, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* ATC RGBA */ {A | C, {0, 0, 0, 0}, U8, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* ATC interp */ {A | C, {0, 0, 0, 0}, U8, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    /* PVRTC RGB 2 */ {C, {0, 0, 0, 0}, U8, 8, 2, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 8, 4, 1, 32},
    /* PVRTC RGBA 2 */ {A | C, {0, 0, 0, 0}, U8, 8, 2, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 8, 4, 1, 32},
    /* PVRTC RGB 4 */ {C, {0, 0, 0, 0}, U8, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 32},
    /* PVRTC RGBA 4 */ {A | C, {0, 0, 0, 0}, U8, 8, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 32},
    /* RGB16F */ {F, {0, 0, 0, 0}, F16, 6, 48, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    /* RGBA16F */ {A | F, {0, 0, 0, 0}, F16, 8, 64, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 1, 2, 3}, 1, 1, 1, 0},
    /* RGB32F */ {F, {0, 0, 0, 0}, F32, 12, 96, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    /* RGBA32F */ {A | F, {0, 0, 0, 0}, F32, 16, 128, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {0, 1, 2, 3}, 1, 1, 1, 0},
    /* DEPTH16 */ {D, {0xFFFF, 0, 0, 0}, U16, 2, 16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    /* DEPTH24 */ {D | P, {0xFFFFFF00, 0, 0, 0}, U32, 4, 32, 1, {24, 0, 0, 0}, {8, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    /* DEPTH32 */ {D, {0xFFFFFFFF, 0, 0, 0}, U32, 4, 32, 1, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    /* DEPTH24_STENCIL8 */ {D | S | P, {0xFFFFFF00, 0xFF, 0, 0}, U32, 4, 32, 2, {24, 8, 0, 0}, {8, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    /* STENCIL1 */ {S | P, {0xFFFFFFFE, 0, 0, 0}, NONE, 1, 1, 1, {1, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    /* STENCIL4 */ {S | P, {0xFFFFFFF8, 0, 0, 0}, NONE, 1, 4, 1, {4, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    /* STENCIL8 */ {S, {0xFFFFFFF0, 0, 0, 0}, U8, 1, 8, 1, {8, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    /* unknown */ {0, {0, 0, 0, 0}, U8, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 0, 0, 0, 0},
};
// As with the names, only the row count is checked. getDesc indexes by format value, so a new row
// must sit at its enum position.
static_assert(sizeof(PFDTable) / sizeof(PFDTable[0]) == EPF_COUNT, "one descriptor per pixel format");

} // namespace detail

// A value outside the enum, negative ones included once cast to u32, gets the unknown row. Its bit
// count and block sizes are 0, so callers can compute sizes from it without a check of their own.
// The reference points to constant static data and stays valid.
const SPixelFormatDesc& getDesc(E_PIXEL_FORMAT format) {
    u32 index = (u32)format;
    return detail::PFDTable[index < EPF_COUNT ? index : (u32)EPF_UNKNOWN];
}

const char* getName(E_PIXEL_FORMAT format) {
    u32 index = (u32)format;
    // Compared with EPF_UNKNOWN rather than EPF_COUNT, because the unknown slot holds nullptr and
    // callers print the result.
    if (index >= EPF_UNKNOWN)
        return "unknown";
    return PixelFormatNames[index];
}

// Finds the integer type wide enough to hold a whole pixel as one word, which the packed and
// luminance converters use to choose their loads and stores.
E_PIXEL_COMPONENT_TYPE getPackedType(E_PIXEL_FORMAT format) {
    const SPixelFormatDesc& desc = getDesc(format);
    // For packed formats the component type already describes the whole word. Without this test
    // R5G6B5, three channels in a UINT16, would fall through to EPCT_NONE.
    if ((desc.flags & EPFF_PACKED) || desc.channelCount == 1)
        return (E_PIXEL_COMPONENT_TYPE)desc.componentType;
    // Two bytes make a 16-bit word, as in L8A8. Three-byte pixels also report UINT32, so a caller
    // must look at bytesPerPixel before it stores four bytes.
    if (desc.componentType == EPCT_UINT8)
        return desc.channelCount <= 2 ? EPCT_UINT16 : EPCT_UINT32;
    if (desc.componentType == EPCT_UINT16 && desc.channelCount == 2)
        return EPCT_UINT32;
    // Formats such as RGBA16F do not fit a 32-bit word; the luminance converter refuses a source
    // with this answer.
    return EPCT_NONE;
}

// Fills table so that entry i is the source position of the component that belongs at destination
// position i. From R8G8B8A8 to A8R8G8B8 this gives {3, 0, 1, 2}: byte 0 is alpha, taken from
// source byte 3. The table needs four entries, and slots not assigned keep the caller's values;
// convertSwizzle presets them to 255 to detect gaps.
u8* computeRelativeSwizzleTable(E_PIXEL_FORMAT source, E_PIXEL_FORMAT destination, u8* table) {
    const SPixelFormatDesc& s = getDesc(source);
    const SPixelFormatDesc& d = getDesc(destination);
    // Positions of 255 (absent) have no slot in a 4-entry table: skip them.
    auto assign = [table](u8 destinationIndex, u8 sourceIndex) {
        // Only the destination position is tested. A source position of 255 is stored as it is,
        // and convertSwizzle then rejects the conversion because no such component exists.
        if (destinationIndex < 4)
            table[destinationIndex] = sourceIndex;
    };
    assign(d.componentIndex[0], s.componentIndex[0]);
    // The three colours share one position in a luminance row, so the later writes would replace
    // red's entry: for R8G8B8 to L8, 2 instead of 0.
    if (!(d.flags & EPFF_LUMINANCE)) {
        assign(d.componentIndex[1], s.componentIndex[1]);
        assign(d.componentIndex[2], s.componentIndex[2]);
    }
    // When the source has no alpha, the slot keeps the caller's value instead of being overwritten
    // with 255.
    if ((s.flags & EPFF_ALPHA) && (d.flags & EPFF_ALPHA))
        assign(d.componentIndex[3], s.componentIndex[3]);
    return table;
}

// All four masks must match exactly, and the first row in table order wins. Pixel size is not
// compared: 0xFF0000, 0xFF00, 0xFF with no alpha gives the three-byte B8G8R8.
E_PIXEL_FORMAT getFormat(u32 redMask, u32 greenMask, u32 blueMask, u32 alphaMask) {
    for (u32 i = 0; i < EPF_COUNT; ++i) {
        const u32* masks = detail::PFDTable[i].masks;
        if (masks[0] == redMask && masks[1] == greenMask && masks[2] == blueMask && masks[3] == alphaMask)
            return (E_PIXEL_FORMAT)i;
    }
    return EPF_UNKNOWN;
}

u32 computePitch(E_PIXEL_FORMAT format, u32 width) {
    const SPixelFormatDesc& desc = getDesc(format);
    // Rows are tightly packed, without alignment: R8G8B8 at width 5 takes 15 bytes. The unknown
    // format, with block width 0, also lands here and so never reaches the division below.
    if (desc.blockWidth <= 1)
        return limitSize(((u64)width * desc.bitsPerPixel) >> 3);
    // Partial blocks count as whole ones, and bytesPerPixel means bytes per block here. DXT1 at
    // width 5 needs (5 + 3) / 4 = 2 blocks, or 16 bytes. Widening before the addition keeps widths
    // near 2^32 from wrapping.
    u64 blocks = ((u64)width + desc.blockWidth - 1) / desc.blockWidth;
    return limitSize(blocks * desc.bytesPerPixel);
}

namespace {

// Sets tooLarge but never clears it, so callers start it at false and may share it across several
// levels. The returned size means nothing to them once the flag is set.
u64 imageSize64(E_PIXEL_FORMAT format, u32 width, u32 height, bool& tooLarge) {
    const SPixelFormatDesc& desc = getDesc(format);
    u64 pitch;
    // The pitch is worked out again instead of calling computePitch, whose 0 for an oversized row
    // would pass here as an empty image.
    if (desc.blockWidth <= 1)
        pitch = ((u64)width * desc.bitsPerPixel) >> 3;
    else
        pitch = ((u64)width + desc.blockWidth - 1) / desc.blockWidth * desc.bytesPerPixel;
    u64 size;
    if (desc.blockHeight <= 1)
        size = pitch * height;
    else
        size = ((u64)height + desc.blockHeight - 1) / desc.blockHeight * pitch;
    // A single 4 x 4 block of 4-bit PVRTC is 8 bytes but is raised to 32. copySameFormat applies
    // the same minimum when it copies a tightly packed image.
    if (size < desc.minSizeInBytes)
        size = desc.minSizeInBytes;
    if (size > MaxSizeInBytes)
        tooLarge = true;
    return size;
}

u64 mipmapSize64(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level, bool uniformPitch,
                 bool& tooLarge) {
    // With uniformPitch every level keeps the width of level 0, and only height and depth shrink.
    u32 w = uniformPitch ? width : shiftRight(width, level);
    u32 h = shiftRight(height, level);
    u32 d = shiftRight(depth, level);
    // Dimensions stop at 1 rather than 0: at level 5 a 64 x 16 image is 2 x 1, since 16 >> 5 is 0.
    if (w == 0)
        w = 1;
    if (h == 0)
        h = 1;
    if (d == 0)
        d = 1;
    // The format's minimum size applies to each slice, before the multiplication by depth.
    u64 size = imageSize64(format, w, h, tooLarge) * d;
    // imageSize64 saw one slice only; several slices that each fit can still exceed the limit
    // together.
    if (size > MaxSizeInBytes)
        tooLarge = true;
    return size;
}

} // namespace

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height) {
    bool tooLarge = false;
    u64 size = imageSize64(format, width, height, tooLarge);
    return tooLarge ? 0u : (u32)size;
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth) {
    bool tooLarge = false;
    u64 size = imageSize64(format, width, height, tooLarge) * depth;
    // The flag covers a single slice, so the product with depth needs its own limit check.
    return tooLarge ? 0u : limitSize(size);
}

u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 level, bool uniformPitch) {
    // A depth of 1 shifts to 0 from level 1 on and is raised back to 1, so each level stays a
    // single slice.
    return computeMipmapSizeInBytes(format, width, height, 1, level, uniformPitch);
}

u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level,
                             bool uniformPitch) {
    bool tooLarge = false;
    u64 size = mipmapSize64(format, width, height, depth, level, uniformPitch, tooLarge);
    return tooLarge ? 0u : (u32)size;
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 levelCount,
                       bool uniformPitch) {
    bool tooLarge = false;
    u64 total = 0;
    // Visits levelCount - 1 down to 0, and nothing for a count of 0. Three levels of a 4 x 4 L8
    // image add 1 + 4 + 16 = 21 bytes.
    for (u32 level = levelCount; level-- > 0;) {
        total += mipmapSize64(format, width, height, depth, (u8)level, uniformPitch, tooLarge);
        // Tested after each level, so the sum is within the limit before the next one is added and
        // the final cast loses nothing.
        if (tooLarge || total > MaxSizeInBytes)
            return 0;
    }
    return (u32)total;
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 levelCount, bool uniformPitch) {
    return computeSizeInBytes(format, width, height, 1, levelCount, uniformPitch);
}

// Returns true only after writing the destination. On false the destination is untouched and the
// caller has to go on with the source data.
bool swapBytes(E_PIXEL_FORMAT format, const void* source, u32 sizeInBytes, bool isLittleEndian,
               void* destination) {
    const SPixelFormatDesc& desc = getDesc(format);
    if ((desc.flags & EPFF_COMPRESSED) || isLittleEndian)
        return false;
    if (desc.componentType == EPCT_UINT8)
        return false;
    const u8* in = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    u32 groups = sizeInBytes / 4;
    // Each group is read whole before it is written, so in place is fine.
    if (desc.componentType == EPCT_UINT16 || desc.componentType == EPCT_FLOAT16) {
        // Two 16-bit values are swapped per group, each within itself: bytes 0 1 2 3 become 1 0 3
        // 2.
        for (u32 i = 0; i < groups; ++i, in += 4, out += 4) {
            u8 b0 = in[0], b1 = in[1], b2 = in[2], b3 = in[3];
            out[0] = b1;
            out[1] = b0;
            out[2] = b3;
            out[3] = b2;
        }
        // An odd count of 16-bit values leaves one over, as in a single RGB16F pixel of 6 bytes.
        // Both pointers already stand just past the last group.
        if (sizeInBytes - groups * 4 >= 2) {
            u8 b0 = in[0], b1 = in[1];
            out[0] = b1;
            out[1] = b0;
        }
        return true;
    }
    // Here each group is one 32-bit value and is reversed whole. Bytes after the last full group
    // are not written.
    for (u32 i = 0; i < groups; ++i, in += 4, out += 4) {
        u8 b0 = in[0], b1 = in[1], b2 = in[2], b3 = in[3];
        out[0] = b3;
        out[1] = b2;
        out[2] = b1;
        out[3] = b0;
    }
    return true;
}

} // namespace pixel_format

// The pointer argument is never read; its type alone selects this overload.
const char* const* getStringsInternal(const E_PIXEL_FORMAT*) { return PixelFormatNames; }

} // namespace video
} // namespace quarn
