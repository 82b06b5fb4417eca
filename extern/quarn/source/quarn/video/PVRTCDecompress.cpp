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
#include "quarn/video/PVRTCDecompress.h"

#include <cstring>
#include <new>

namespace quarn {
namespace video {
namespace pvrtc {

namespace {

const u8 NotStored = 0x80;      // 2 bpp: reconstructed from neighbours
const u8 PunchThrough = 0x10;   // 4 bpp mode 1: alpha 0
const u8 WeightMask = 0x0F;

struct SBlockColours {
    u8 a[4]; // r, g, b (5 bits), alpha (4 bits)
    u8 b[4];
};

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
        u64 index = 0;
        for (u32 i = 0; i < commonBits; ++i) {
            index |= (u64)((y >> i) & 1u) << (2 * i);
            index |= (u64)((x >> i) & 1u) << (2 * i + 1);
        }
        u64 rest = xLonger ? (x >> commonBits) : (y >> commonBits);
        return index | (rest << (2 * commonBits));
    }
};

void decodeColours(u32 word, SBlockColours& c) {
    if (word & 0x80000000u) {
        c.b[0] = (u8)((word >> 26) & 31);
        c.b[1] = (u8)((word >> 21) & 31);
        c.b[2] = (u8)((word >> 16) & 31);
        c.b[3] = 15;
    } else {
        c.b[0] = (u8)expand4to5((word >> 24) & 15);
        c.b[1] = (u8)expand4to5((word >> 20) & 15);
        c.b[2] = (u8)expand4to5((word >> 16) & 15);
        c.b[3] = (u8)(((word >> 28) & 7) << 1);
    }
    if (word & 0x8000u) {
        c.a[0] = (u8)((word >> 10) & 31);
        c.a[1] = (u8)((word >> 5) & 31);
        c.a[2] = (u8)expand4to5((word >> 1) & 15);
        c.a[3] = 15;
    } else {
        c.a[0] = (u8)expand4to5((word >> 8) & 15);
        c.a[1] = (u8)expand4to5((word >> 4) & 15);
        c.a[2] = (u8)expand3to5((word >> 1) & 7);
        c.a[3] = (u8)(((word >> 12) & 7) << 1);
    }
}

const u8 StandardWeights[4] = {0, 3, 5, 8};
const u8 PunchThroughWeights[4] = {0, 4, 4 | PunchThrough, 8};

// Writes the modulation of one block into the padded map at (px, py).
template <bool Is2bpp>
void decodeModulation(u32 bits, bool mode, u8* map, size_t mapPitch, u32 px, u32 py) {
    u8* row = map + (size_t)py * mapPitch + px;
    if (!Is2bpp) {
        const u8* table = mode ? PunchThroughWeights : StandardWeights;
        for (u32 y = 0; y < 4; ++y, row += mapPitch)
            for (u32 x = 0; x < 4; ++x, bits >>= 2)
                row[x] = table[bits & 3];
        return;
    }
    if (!mode) {
        for (u32 y = 0; y < 4; ++y, row += mapPitch)
            for (u32 x = 0; x < 8; ++x, bits >>= 1)
                row[x] = (bits & 1) ? 8 : 0;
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

struct SColumn {
    u32 block0;
    u32 block1;
    u32 fraction;
};

// The four channels of a colour in 16-bit lanes of one word (red lowest).
// Every weighted sum below stays under 2^16 (at most 31 x 32 x 8), so whole
// words add and multiply lane by lane; differences may borrow across lanes
// on the way, but the final sums are the same words modulo 2^64.
inline u64 packLanes(const u8 c[4]) {
    return (u64)c[0] | ((u64)c[1] << 16) | ((u64)c[2] << 32) | ((u64)c[3] << 48);
}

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
// column; each pixel then needs one horizontal step for A and for B and one
// modulation blend.
template <bool Is2bpp>
void expandPixels(const u64* coloursA, const u64* coloursB, const u8* map, u32 padW, const SGrid& grid, u32 width,
                  u32 height, u8* rgba, SColumn* columns, u64* rowScratch) {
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
    // Each pixel's colour grid cell; the grid wraps, hence the offset by one
    // padded width before the half-block shift.
    for (u32 x = 0; x < width; ++x) {
        u32 xs = x + padW - blockW / 2;
        columns[x].block0 = (xs / blockW) % blocksX;
        columns[x].block1 = (columns[x].block0 + 1) % blocksX;
        columns[x].fraction = xs % blockW;
    }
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
        for (u32 x = 0; x < width; ++x, out += 4) {
            const SColumn& column = columns[x];
            const u64 fx = column.fraction;
            const u64 a = rowA[column.block0] * blockW + stepA[column.block0] * fx;
            const u64 b = rowB[column.block0] * blockW + stepB[column.block0] * fx;
            const u8 m = mapRow[x];
            const u64 v = a * 8 + (b - a) * (u64)(m & WeightMask);
            const u32 alpha = (m & PunchThrough) ? 0u : alphaTable[v >> 48];
            const u32 pixel = (u32)colourTable[v & 0xFFFF] | ((u32)colourTable[(v >> 16) & 0xFFFF] << 8) |
                              ((u32)colourTable[(v >> 32) & 0xFFFF] << 16) | (alpha << 24);
            std::memcpy(out, &pixel, 4);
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
    SColumn* columns = new (std::nothrow) SColumn[width];
    if (!colours || !map || !columns) {
        delete[] colours;
        delete[] map;
        delete[] columns;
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
            SBlockColours decoded;
            decodeColours(colour, decoded);
            colours[(size_t)by * grid.blocksX + bx] = packLanes(decoded.a);
            colours[blockCount + (size_t)by * grid.blocksX + bx] = packLanes(decoded.b);
            decodeModulation<Is2bpp>(modulation, (colour & 1u) != 0, map, padW, bx * blockW, by * blockH);
        }
    }
    if (Is2bpp)
        fillNotStored(map, padW, padH);
    expandPixels<Is2bpp>(colours, colours + blockCount, map, padW, grid, width, height, rgba, columns,
                         colours + 2 * blockCount);
    delete[] colours;
    delete[] map;
    delete[] columns;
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
