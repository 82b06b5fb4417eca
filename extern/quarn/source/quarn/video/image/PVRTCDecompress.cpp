// PVRTC 1 expansion, written from the public description of the format.
//
// The image is two low-resolution colour images, A and B, one texel per
// block (4 x 4 pixels at 4 bpp, 8 x 4 at 2 bpp), and a full-resolution
// modulation signal. A and B are upscaled bilinearly with each block's colour
// at the block's centre (the grid wraps at the edges), and every pixel is
// A x (8 - m) / 8 + B x m / 8 for its modulation weight m in eighths.
//
// A block is 8 bytes: a little-endian 32-bit modulation word, then a 32-bit
// colour word. Colour word: bit 0 mode; bits 1-15 colour A (bit 15 opaque:
// R5 G5 B4, else A3 R4 G4 B3); bits 16-31 colour B (bit 31 opaque: R5 G5 B5,
// else A3 R4 G4 B4). Blocks are stored in Morton order over the
// power-of-two block grid, y in the even index bits and x in the odd ones,
// the spare high bits of the longer side on top.
//
// Modulation at 4 bpp: two bits per pixel, row-major; mode 0 maps them to
// 0, 3/8, 5/8, 1; mode 1 (punch-through) to 0, 1/2, 1/2 with alpha 0, 1.
// At 2 bpp, mode 0: one bit per pixel (0 or 1). Mode 1: two-bit values for
// the pixels with x + y even only (mapped like 4-bpp mode 0); the others
// average their neighbours. Bit 0 of the word selects how: clear, all four
// neighbours; set, bit 20 picks vertical (set) or horizontal (clear) pairs.
// Those two flag bits are not data: the values they sit in take their upper
// bit in both places.
//
// Colours are carried at 5 bits (red, green, blue) and 4 bits (alpha; the
// translucent 3-bit alpha doubled) and rounded to 8 bits once, at the end.
#include "quarn/core/byteOrder.h"
#include "quarn/video/image/PVRTCDecompress.h"

#include <cstring>
#include <new>

namespace quarn {
namespace video {
namespace pvrtc {

namespace {

const u8 NotStored = 0x80;      // 2 bpp: reconstructed from neighbours
const u8 PunchThrough = 0x10;   // 4 bpp mode 1: alpha 0
const u8 WeightMask = 0x0F;

inline u32 expand4to5(u32 v) { return (v << 1) | (v >> 3); }
inline u32 expand3to5(u32 v) { return (v << 2) | (v >> 1); }

u32 nextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

u32 log2OfPowerOfTwo(u32 v) {
    u32 bits = 0;
    while ((1u << bits) < v)
        ++bits;
    return bits;
}

struct SGrid {
    u32 blocksX;
    u32 blocksY;
    u32 commonBits; // Morton-interleaved bits of both coordinates
    bool xLonger;

    u64 blockIndex(u32 x, u32 y) const {
        const u32 low = commonBits >= 32 ? ~0u : (1u << commonBits) - 1;
        const u64 index = spreadBits(y & low) | (spreadBits(x & low) << 1);
        const u64 rest = xLonger ? (x >> commonBits) : (y >> commonBits);
        return index | (rest << (2 * commonBits));
    }

    // Bit i of v moved to bit 2i.
    static u64 spreadBits(u32 v) {
        u64 r = v;
        r = (r | (r << 16)) & 0x0000FFFF0000FFFFull;
        r = (r | (r << 8)) & 0x00FF00FF00FF00FFull;
        r = (r | (r << 4)) & 0x0F0F0F0F0F0F0F0Full;
        r = (r | (r << 2)) & 0x3333333333333333ull;
        r = (r | (r << 1)) & 0x5555555555555555ull;
        return r;
    }
};

// The A and B colours of a colour word in 16-bit lanes (red lowest). Both
// forms are computed and one is picked by mask: the opaque bits of stored
// colours follow no pattern.
inline u64 lanes(u32 r, u32 g, u32 b, u32 a) {
    return (u64)r | ((u64)g << 16) | ((u64)b << 32) | ((u64)a << 48);
}

inline u64 colourALanes(u32 word) {
    const u64 opaque = lanes((word >> 10) & 31, (word >> 5) & 31, expand4to5((word >> 1) & 15), 15);
    const u64 translucent = lanes(expand4to5((word >> 8) & 15), expand4to5((word >> 4) & 15),
                                  expand3to5((word >> 1) & 7), ((word >> 12) & 7) << 1);
    const u64 pick = 0 - (u64)((word >> 15) & 1);
    return (opaque & pick) | (translucent & ~pick);
}

inline u64 colourBLanes(u32 word) {
    const u64 opaque = lanes((word >> 26) & 31, (word >> 21) & 31, (word >> 16) & 31, 15);
    const u64 translucent = lanes(expand4to5((word >> 24) & 15), expand4to5((word >> 20) & 15),
                                  expand4to5((word >> 16) & 15), ((word >> 28) & 7) << 1);
    const u64 pick = 0 - (u64)(word >> 31);
    return (opaque & pick) | (translucent & ~pick);
}

const u8 StandardWeights[4] = {0, 3, 5, 8};
const u8 PunchThroughWeights[4] = {0, 4, 4 | PunchThrough, 8};

// The weights of one row of a block for each byte of modulation bits: four
// pixels at 4 bpp (mode 0 and 1), eight at 2 bpp mode 0, in memory order.
struct SModulationRows {
    u32 fourBpp[2][256];
    u64 twoBppDirect[256];

    SModulationRows() {
        for (u32 bits = 0; bits < 256; ++bits) {
            for (u32 mode = 0; mode < 2; ++mode) {
                const u8* table = mode ? PunchThroughWeights : StandardWeights;
                u8 weights[4];
                for (u32 x = 0; x < 4; ++x)
                    weights[x] = table[(bits >> (2 * x)) & 3];
                std::memcpy(&fourBpp[mode][bits], weights, 4);
            }
            u8 weights[8];
            for (u32 x = 0; x < 8; ++x)
                weights[x] = ((bits >> x) & 1) ? 8 : 0;
            std::memcpy(&twoBppDirect[bits], weights, 8);
        }
    }

    static const SModulationRows& get() {
        static const SModulationRows rows;
        return rows;
    }
};

// Writes the modulation of one block into the padded map at (px, py).
template <bool Is2bpp>
void decodeModulation(u32 bits, bool mode, u8* map, size_t mapPitch, u32 px, u32 py) {
    u8* row = map + (size_t)py * mapPitch + px;
    if (!Is2bpp) {
        const u32* table = SModulationRows::get().fourBpp[mode ? 1 : 0];
        for (u32 y = 0; y < 4; ++y, row += mapPitch, bits >>= 8)
            std::memcpy(row, &table[bits & 0xFF], 4);
        return;
    }
    if (!mode) {
        const u64* table = SModulationRows::get().twoBppDirect;
        for (u32 y = 0; y < 4; ++y, row += mapPitch, bits >>= 8)
            std::memcpy(row, &table[bits & 0xFF], 8);
        return;
    }
    u8 how = 1; // both directions
    if (bits & 1u) {
        how = (bits & (1u << 20)) ? 3 : 2; // vertical : horizontal
        bits = (bits & ~(1u << 20)) | ((bits >> 1) & (1u << 20));
    }
    bits = (bits & ~1u) | ((bits >> 1) & 1u);
    for (u32 y = 0; y < 4; ++y, row += mapPitch) {
        for (u32 x = 0; x < 8; ++x) {
            if (((x ^ y) & 1u) == 0) {
                row[x] = StandardWeights[bits & 3];
                bits >>= 2;
            } else {
                row[x] = (u8)(NotStored | (how << 5));
            }
        }
    }
}

// Reconstructs the pixels of 2-bpp blocks that carry no value of their own;
// their neighbours (x + y even) always do. The map wraps like the texture.
void fillNotStored(u8* map, u32 padW, u32 padH) {
    for (u32 y = 0; y < padH; ++y) {
        u8* row = map + (size_t)y * padW;
        const u8* up = map + (size_t)((y + padH - 1) % padH) * padW;
        const u8* down = map + (size_t)((y + 1) % padH) * padW;
        for (u32 x = 0; x < padW; ++x) {
            u8 v = row[x];
            if (!(v & NotStored))
                continue;
            u32 left = row[(x + padW - 1) % padW] & WeightMask;
            u32 right = row[(x + 1) % padW] & WeightMask;
            u32 above = up[x] & WeightMask;
            u32 below = down[x] & WeightMask;
            u32 how = (v >> 5) & 3;
            u32 weight;
            if (how == 2)
                weight = (left + right + 1) / 2;
            else if (how == 3)
                weight = (above + below + 1) / 2;
            else
                weight = (left + right + above + below + 2) / 4;
            // Keep the flag until the whole map is done: neighbours read only
            // stored values, so order does not matter.
            row[x] = (u8)(NotStored | weight);
        }
    }
}

// Colours travel as four channels in 16-bit lanes of one word (red lowest).
// Every weighted sum below stays under 2^16 (at most 31 x 32 x 8), so whole
// words add and multiply lane by lane; differences may borrow across lanes
// on the way, but the final sums are the same words modulo 2^64.

// value x 255 / maximum, rounded, for every value up to maximum: the
// division of each channel, done once.
template <u32 Maximum>
struct SRoundTable {
    u8 values[Maximum + 1];
    SRoundTable() {
        for (u32 v = 0; v <= Maximum; ++v)
            values[v] = (u8)((v * 255 + Maximum / 2) / Maximum);
    }
};

template <bool Is2bpp>
struct SRoundTables {
    // A and B are sums over four block colours scaled by the block area;
    // modulation adds a factor 8.
    static const u32 Area = (Is2bpp ? 8 : 4) * 4;
    SRoundTable<31 * Area * 8> colour;
    SRoundTable<15 * Area * 8> alpha;

    static const SRoundTables& get() {
        static const SRoundTables tables;
        return tables;
    }
};

// Each output row interpolates the colour grid vertically once per block
// column. Along the row, A and B are linear between two grid columns, so each
// span of pixels between grid centres starts at its interpolated value and
// steps by a fixed increment; each pixel then needs one modulation blend.
template <bool Is2bpp>
void expandPixels(const u64* coloursA, const u64* coloursB, const u8* map, u32 padW, const SGrid& grid, u32 width,
                  u32 height, u8* rgba, u64* rowScratch) {
    const u32 blockW = Is2bpp ? 8 : 4;
    const u32 blockH = 4;
    const u32 padH = grid.blocksY * blockH;
    const u32 blocksX = grid.blocksX;
    const SRoundTables<Is2bpp>& round = SRoundTables<Is2bpp>::get();
    const u8* colourTable = round.colour.values;
    const u8* alphaTable = round.alpha.values;
    u64* rowA = rowScratch;
    u64* stepA = rowScratch + blocksX;
    u64* rowB = rowScratch + 2 * (size_t)blocksX;
    u64* stepB = rowScratch + 3 * (size_t)blocksX;
    for (u32 y = 0; y < height; ++y) {
        const u32 ys = y + padH - blockH / 2;
        const u32 by0 = (ys / blockH) % grid.blocksY;
        const u32 by1 = (by0 + 1) % grid.blocksY;
        const u64 fy = ys % blockH;
        const u64* a0 = coloursA + (size_t)by0 * blocksX;
        const u64* a1 = coloursA + (size_t)by1 * blocksX;
        const u64* b0 = coloursB + (size_t)by0 * blocksX;
        const u64* b1 = coloursB + (size_t)by1 * blocksX;
        for (u32 bx = 0; bx < blocksX; ++bx) {
            rowA[bx] = a0[bx] * (blockH - fy) + a1[bx] * fy;
            rowB[bx] = b0[bx] * (blockH - fy) + b1[bx] * fy;
        }
        for (u32 bx = 0; bx < blocksX; ++bx) {
            const u32 next = bx + 1 == blocksX ? 0 : bx + 1;
            stepA[bx] = rowA[next] - rowA[bx];
            stepB[bx] = rowB[next] - rowB[bx];
        }
        const u8* mapRow = map + (size_t)y * padW;
        u8* out = rgba + (size_t)y * width * 4;
        // Pixel x lies between grid columns (x - blockW / 2) / blockW and the
        // next, wrapping: the row starts half a block into the last column.
        u32 block = blocksX - 1;
        u32 fraction = blockW / 2;
        for (u32 x = 0; x < width;) {
            const u32 span = blockW - fraction < width - x ? blockW - fraction : width - x;
            u64 a = rowA[block] * blockW + stepA[block] * fraction;
            u64 b = rowB[block] * blockW + stepB[block] * fraction;
            const u64 da = stepA[block];
            const u64 db = stepB[block];
            for (u32 i = 0; i < span; ++i, ++x, out += 4, a += da, b += db) {
                const u8 m = mapRow[x];
                const u64 v = a * 8 + (b - a) * (u64)(m & WeightMask);
                // Punch-through pixels come in no pattern: a mask, not a branch.
                const u32 keep = ((u32)(m & PunchThrough) >> 4) - 1u;
                const u32 alpha = alphaTable[v >> 48] & keep;
                const u32 pixel = (u32)colourTable[v & 0xFFFF] | ((u32)colourTable[(v >> 16) & 0xFFFF] << 8) |
                                  ((u32)colourTable[(v >> 32) & 0xFFFF] << 16) | (alpha << 24);
                std::memcpy(out, &pixel, 4);
            }
            block = block + 1 == blocksX ? 0 : block + 1;
            fraction = 0;
        }
    }
}

template <bool Is2bpp>
bool decompressImpl(const u8* data, u32 dataSize, u32 width, u32 height, u8* rgba) {
    const u32 blockW = Is2bpp ? 8 : 4;
    const u32 blockH = 4;
    SGrid grid;
    grid.blocksX = (width + blockW - 1) / blockW;
    grid.blocksY = (height + blockH - 1) / blockH;
    // The format's smallest footprint is 2 x 2 blocks.
    if (grid.blocksX < 2)
        grid.blocksX = 2;
    if (grid.blocksY < 2)
        grid.blocksY = 2;
    u32 gridX = nextPowerOfTwo(grid.blocksX);
    u32 gridY = nextPowerOfTwo(grid.blocksY);
    grid.xLonger = gridX > gridY;
    grid.commonBits = log2OfPowerOfTwo(grid.xLonger ? gridY : gridX);

    const u32 padW = grid.blocksX * blockW;
    const u32 padH = grid.blocksY * blockH;
    const size_t blockCount = (size_t)grid.blocksX * grid.blocksY;
    const u64 available = dataSize / 8;

    // A and B colours of every block, then four rows of block-column scratch.
    u64* colours = new (std::nothrow) u64[2 * blockCount + 4 * (size_t)grid.blocksX];
    u8* map = new (std::nothrow) u8[(size_t)padW * padH];
    if (!colours || !map) {
        delete[] colours;
        delete[] map;
        std::memset(rgba, 0, (size_t)width * height * 4);
        return false;
    }

    for (u32 by = 0; by < grid.blocksY; ++by) {
        for (u32 bx = 0; bx < grid.blocksX; ++bx) {
            u64 index = grid.blockIndex(bx, by);
            u32 modulation = 0;
            u32 colour = 0;
            if (index < available) {
                const u8* block = data + index * 8;
                modulation = core::readLE32(block);
                colour = core::readLE32(block + 4);
            }
            colours[(size_t)by * grid.blocksX + bx] = colourALanes(colour);
            colours[blockCount + (size_t)by * grid.blocksX + bx] = colourBLanes(colour);
            decodeModulation<Is2bpp>(modulation, (colour & 1u) != 0, map, padW, bx * blockW, by * blockH);
        }
    }
    if (Is2bpp)
        fillNotStored(map, padW, padH);
    expandPixels<Is2bpp>(colours, colours + blockCount, map, padW, grid, width, height, rgba,
                         colours + 2 * blockCount);
    delete[] colours;
    delete[] map;
    return true;
}

} // namespace

bool decompress(const void* data, u32 dataSize, bool is2bpp, u32 width, u32 height, u8* rgba) {
    if (width == 0 || height == 0)
        return true;
    const u8* bytes = static_cast<const u8*>(data);
    if (is2bpp)
        return decompressImpl<true>(bytes, dataSize, width, height, rgba);
    return decompressImpl<false>(bytes, dataSize, width, height, rgba);
}

} // namespace pvrtc
} // namespace video
} // namespace quarn
