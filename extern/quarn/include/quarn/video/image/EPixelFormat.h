#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// Pixel layouts of images, textures and render buffers. The descriptor table
// (pixel_format::detail::PFDTable) is indexed by these values.
enum E_PIXEL_FORMAT {
    EPF_L8 = 0,
    EPF_L16,
    EPF_A8,
    EPF_A8L8,
    EPF_L8A8,
    EPF_R5G6B5,
    EPF_A4R4G4B4,
    EPF_R4G4B4A4,
    EPF_A1R5G5B5,
    EPF_R5G5B5A1,
    EPF_R8G8B8,
    EPF_B8G8R8,
    EPF_A8R8G8B8,
    EPF_B8G8R8A8,
    EPF_R8G8B8A8,
    EPF_A8B8G8R8,
    EPF_A2B10G10R10,
    EPF_COMPRESSED_RGB_S3TC_DXT1,
    EPF_COMPRESSED_RGBA_S3TC_DXT1,
    EPF_COMPRESSED_RGBA_S3TC_DXT3,
    EPF_COMPRESSED_RGBA_S3TC_DXT5,
    EPF_COMPRESSED_ATC_RGB,
    EPF_COMPRESSED_ATC_RGBA,
    EPF_COMPRESSED_ATC_ALPHA_INTERP,
    EPF_COMPRESSED_RGB_PVRTC_2BPP,
    EPF_COMPRESSED_RGBA_PVRTC_2BPP,
    EPF_COMPRESSED_RGB_PVRTC_4BPP,
    EPF_COMPRESSED_RGBA_PVRTC_4BPP,
    EPF_RGB16F,
    EPF_RGBA16F,
    EPF_RGB32F,
    EPF_RGBA32F,
    EPF_DEPTH16,
    EPF_DEPTH24,
    EPF_DEPTH32,
    EPF_DEPTH24_STENCIL8,
    EPF_STENCIL1,
    EPF_STENCIL4,
    EPF_STENCIL8,
    EPF_UNKNOWN,
    EPF_COUNT = EPF_UNKNOWN + 1
};

enum E_PIXEL_FORMAT_FLAG {
    EPFF_ALPHA = 0x01,
    EPFF_FLOAT = 0x02,
    EPFF_LUMINANCE = 0x04,
    EPFF_COMPRESSED = 0x08,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20,
    EPFF_PACKED = 0x40
};

// Type of one component; also names the storage word of a whole pixel.
enum E_PIXEL_COMPONENT_TYPE {
    EPCT_UINT8 = 0,
    EPCT_UINT16 = 1,
    EPCT_UINT32 = 2,
    EPCT_FLOAT16 = 3,
    EPCT_FLOAT32 = 4,
    EPCT_NONE = 255
};

// One row of the descriptor table. Channel arrays are red, green, blue, alpha.
struct SPixelFormatDesc {
    u32 flags;            // E_PIXEL_FORMAT_FLAG bits
    u32 masks[4];         // over the pixel read as one little-endian word; 0 = absent
    u8 componentType;     // E_PIXEL_COMPONENT_TYPE
    u8 bytesPerPixel;     // per block for compressed formats
    u8 bitsPerPixel;      // average for compressed formats
    u8 channelCount;
    u8 channelBits[4];
    u8 channelShift[4];   // lowest bit of each field
    u8 componentIndex[4]; // in components of componentType; 255 = absent / not whole
    u8 blockWidth;
    u8 blockHeight;
    u8 blockDepth;
    u8 minSizeInBytes;
};

// The 40-entry name table ("L8" ... "STENCIL8", then null for EPF_UNKNOWN);
// doubles as a null-terminated list of enumeration names.
const char* const* getStringsInternal(const E_PIXEL_FORMAT*);

namespace pixel_format {
namespace detail {
// One row per format, EPF_UNKNOWN last; the definition checks the count.
extern const SPixelFormatDesc PFDTable[];
} // namespace detail

// Sizes beyond this are not representable: the size queries answer 0 for them.
const u32 MaxSizeInBytes = 0x7FFFFFFFu;

// The descriptor of a format; values outside the table read as EPF_UNKNOWN.
const SPixelFormatDesc& getDesc(E_PIXEL_FORMAT format);
// The format's name, or "unknown" for EPF_UNKNOWN and out-of-range values.
const char* getName(E_PIXEL_FORMAT format);

// Storage word in which one whole pixel can be read, or EPCT_NONE.
E_PIXEL_COMPONENT_TYPE getPackedType(E_PIXEL_FORMAT format);

// table[destination component position] = source component position, for red,
// green and blue (red only into luminance) and alpha when both have it. Other
// entries are left as they were. Returns table.
u8* computeRelativeSwizzleTable(E_PIXEL_FORMAT source, E_PIXEL_FORMAT destination, u8* table);

// The first format whose four masks equal these, else EPF_UNKNOWN.
E_PIXEL_FORMAT getFormat(u32 redMask, u32 greenMask, u32 blueMask, u32 alphaMask);

// Bytes per row (per row of blocks for compressed formats); 0 when too large.
u32 computePitch(E_PIXEL_FORMAT format, u32 width);
// Bytes of one image, at least the format's minimum; 0 when too large.
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height);
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth);
// Bytes of one mip level; with uniformPitch every level keeps the full width.
u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 level, bool uniformPitch);
u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level, bool uniformPitch);
// Bytes of levels 0 .. levelCount - 1.
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 levelCount, bool uniformPitch);
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 levelCount, bool uniformPitch);

// Brings big-endian data of the format into machine order in destination
// (which may be source). False, and nothing written, for compressed or 8-bit
// formats and when the data is already little-endian.
bool swapBytes(E_PIXEL_FORMAT format, const void* source, u32 sizeInBytes, bool isLittleEndian, void* destination);

// Converts width x height pixels between formats, pitches (0 = natural) and
// row orders (flip writes the destination bottom-up). Source and destination
// may be one buffer where the pitches allow. False after a logged refusal.
bool convert(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch, E_PIXEL_FORMAT destinationFormat,
             void* destination, u32 destinationPitch, u32 width, u32 height, bool flip);

// Expands rows of 1-, 2-, 4- or 8-bit palette indices (most significant bits
// first) into palette entries. The palette holds 2^bitsPerIndex entries.
bool unpackPalettized(const void* source, u32 sourcePitch, u8 bitsPerIndex, E_PIXEL_FORMAT paletteFormat,
                      const void* palette, void* destination, u32 destinationPitch, u32 width, u32 height,
                      bool flip);

} // namespace pixel_format
} // namespace video
} // namespace quarn
