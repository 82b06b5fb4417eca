// The PVRTC decoder as it stood before its expansion was rewritten per block
// quad: the reference whose output the current decoder must reproduce
// exactly, pixel by pixel, and the "before" of its benchmark.
#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnTypes.h"

#include <cstring>
#include <new>

namespace quarn {
namespace video {
namespace pvrtc_reference {

namespace {

// Decodes PVRTC data to 8-bit RGBA in stages that share three scratch arrays owned by
// decompressImpl. Each 8-byte block is found by its Morton index; its colour word becomes two
// endpoint colours and its modulation word a patch of a per-pixel weight map. At 2 bpp the pixels
// without a stored value are then filled from their neighbours, which needs the whole map written
// first. Last, every output pixel blends the endpoints of four blocks bilinearly and mixes the two
// results by its weight. The low four bits of a map byte hold that weight, 0 to 8, and the bits
// above are flags.
const u8 NotStored = 0x80;      // 2 bpp: reconstructed from neighbours
const u8 PunchThrough = 0x10;   // 4 bpp mode 1: alpha 0
const u8 WeightMask = 0x0F;

// Alpha is 15 for an opaque colour. A translucent one stores three bits shifted up by one, so it
// reaches at most 14.
struct SBlockColours {
    u8 a[4]; // r, g, b (5 bits), alpha (4 bits)
    u8 b[4];
};

// The top bit is repeated at the bottom so that the full range is kept: 15 becomes 30 | 1 = 31,
// and 8 becomes 17.
inline u32 expand4to5(u32 v) { return (v << 1) | (v >> 3); }
// Likewise for three bits: 7 becomes 28 | 3 = 31, and 2 becomes 9.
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

// blocksX and blocksY are the real block counts, while commonBits and xLonger come from those
// counts rounded up to powers of two.
struct SGrid {
    u32 blocksX;
    u32 blocksY;
    u32 commonBits; // Morton-interleaved bits of both coordinates
    bool xLonger;

    // Puts y in the even bits and x in the odd ones. On an 8 x 2 grid commonBits is 1, so block
    // (3, 1) gets 1 | 2 = 3 from the shared bits and (3 >> 1) << 2 = 4 from the rest: index 7.
    u64 blockIndex(u32 x, u32 y) const {
        u64 index = 0;
        for (u32 i = 0; i < commonBits; ++i) {
            index |= (u64)((y >> i) & 1u) << (2 * i);
            index |= (u64)((x >> i) & 1u) << (2 * i + 1);
        }
        // On a square grid no bits are left over, so this is 0.
        u64 rest = xLonger ? (x >> commonBits) : (y >> commonBits);
        return index | (rest << (2 * commonBits));
    }
};

// The upper half of the word is colour B and the lower half colour A, each with its own opaque bit
// on top. Bit 0 is the modulation mode, which is why A has one blue bit fewer than B. A zero word
// gives two black colours with alpha 0.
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

// The weights are eighths of colour B; the remainder up to 8 goes to colour A.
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
    // One bit per pixel: all A or all B.
    if (!mode) {
        for (u32 y = 0; y < 4; ++y, row += mapPitch)
            for (u32 x = 0; x < 8; ++x, bits >>= 1)
                row[x] = (bits & 1) ? 8 : 0;
        return;
    }
    // In this mode 16 pixels of the block, in a checkerboard, take two bits each, which uses up
    // all 32 bits. Bits 0 and 20 therefore serve both as flags and as the low bits of two pixel
    // values.
    u8 how = 1; // both directions
    if (bits & 1u) {
        // Bit 20 must be read before the next line replaces it with a copy of bit 21. Pixel (4, 2)
        // then holds 0 or 3, so its weight is 0 or 8.
        how = (bits & (1u << 20)) ? 3 : 2; // vertical : horizontal
        bits = (bits & ~(1u << 20)) | ((bits >> 1) & (1u << 20));
    }
    // The first pixel also keeps just its upper bit: binary 10 becomes 11, weight 8, and 01
    // becomes 00, weight 0.
    bits = (bits & ~1u) | ((bits >> 1) & 1u);
    for (u32 y = 0; y < 4; ++y, row += mapPitch) {
        for (u32 x = 0; x < 8; ++x) {
            if (((x ^ y) & 1u) == 0) {
                row[x] = StandardWeights[bits & 3];
                bits >>= 2;
            } else {
                // The direction, 1 to 3, sits in bits 5 and 6 until fillNotStored reads it.
                row[x] = (u8)(NotStored | (how << 5));
            }
        }
    }
}

// Reconstructs the pixels of 2-bpp blocks that carry no value of their own;
// their neighbours (x + y even) always do. The map wraps like the texture.
void fillNotStored(u8* map, u32 padW, u32 padH) {
    // Both padded sides are even, so wrapping round an edge still leads from an odd pixel to an
    // even one, which has a stored value.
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
            // The added half of the divisor rounds to nearest: neighbours 0, 3, 5 and 8 give (16 +
            // 2) / 4 = 4. The result stays within 8 and so cannot touch the flag bits.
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

// The horizontal cell of a pixel is the same in every row, so it is worked out once per column.
struct SColumn {
    u32 block0;
    u32 block1;
    u32 fraction;
};

template <bool Is2bpp>
void expandPixels(const SBlockColours* colours, const u8* map, u32 padW, const SGrid& grid, u32 width, u32 height,
                  u8* rgba, SColumn* columns) {
    const u32 blockW = Is2bpp ? 8 : 4;
    const u32 blockH = 4;
    // The four bilinear weights of a pixel add up to this, 16 or 32, so the sums stay exact
    // integers until the final division.
    const u32 area = blockW * blockH;
    // A and B are sums over the four block colours scaled by area; modulation
    // adds a factor 8.
    const u32 colourMax = 31 * area * 8;
    const u32 alphaMax = 15 * area * 8;
    const u32 padH = grid.blocksY * blockH;
    // Each pixel's colour grid cell; the grid wraps, hence the offset by one
    // padded width before the half-block shift.
    for (u32 x = 0; x < width; ++x) {
        // Block colours apply at block centres, hence the half-block shift. At 4 bpp with padW 8,
        // x = 0 gives xs = 6: block 1, fraction 2, halfway from the last column to the first. x =
        // 2 gives 8, which wraps to block 0 with fraction 0.
        u32 xs = x + padW - blockW / 2;
        columns[x].block0 = (xs / blockW) % grid.blocksX;
        columns[x].block1 = (columns[x].block0 + 1) % grid.blocksX;
        columns[x].fraction = xs % blockW;
    }
    for (u32 y = 0; y < height; ++y) {
        u32 ys = y + padH - blockH / 2;
        u32 by0 = (ys / blockH) % grid.blocksY;
        u32 by1 = (by0 + 1) % grid.blocksY;
        u32 fy = ys % blockH;
        const SBlockColours* row0 = colours + (size_t)by0 * grid.blocksX;
        const SBlockColours* row1 = colours + (size_t)by1 * grid.blocksX;
        const u8* mapRow = map + (size_t)y * padW;
        u8* out = rgba + (size_t)y * width * 4;
        for (u32 x = 0; x < width; ++x, out += 4) {
            const SColumn& column = columns[x];
            const SBlockColours& p = row0[column.block0];
            const SBlockColours& q = row0[column.block1];
            const SBlockColours& r = row1[column.block0];
            const SBlockColours& s = row1[column.block1];
            const u32 fx = column.fraction;
            // With fx = 1 and fy = 2 at 4 bpp the weights are 6, 2, 6 and 2, together 16.
            const u32 wp = (blockW - fx) * (blockH - fy);
            const u32 wq = fx * (blockH - fy);
            const u32 wr = (blockW - fx) * fy;
            const u32 ws = fx * fy;
            const u8 m = mapRow[x];
            const u32 weight = m & WeightMask;
            u32 v[4];
            for (u32 c = 0; c < 4; ++c) {
                u32 a = p.a[c] * wp + q.a[c] * wq + r.a[c] * wr + s.a[c] * ws;
                u32 b = p.b[c] * wp + q.b[c] * wq + r.b[c] * wr + s.b[c] * ws;
                v[c] = a * (8 - weight) + b * weight;
            }
            // Adding half the divisor rounds to nearest: at 4 bpp colourMax is 3968, and a sum of
            // 1984 gives 128.
            out[0] = (u8)((v[0] * 255 + colourMax / 2) / colourMax);
            out[1] = (u8)((v[1] * 255 + colourMax / 2) / colourMax);
            out[2] = (u8)((v[2] * 255 + colourMax / 2) / colourMax);
            out[3] = (m & PunchThrough) ? 0 : (u8)((v[3] * 255 + alphaMax / 2) / alphaMax);
        }
    }
}

// Returns false only when a scratch array cannot be allocated, and the output is then all zero.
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
    // Rounds down, so an incomplete block at the end is ignored: 20 bytes hold two blocks.
    const u64 available = dataSize / 8;

    SBlockColours* colours = new (std::nothrow) SBlockColours[blockCount];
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
            // A block beyond the data keeps these zeros and decodes as transparent black with
            // weight 0.
            u32 modulation = 0;
            u32 colour = 0;
            if (index < available) {
                const u8* block = data + index * 8;
                modulation = core::readLE32(block);
                colour = core::readLE32(block + 4);
            }
            decodeColours(colour, colours[(size_t)by * grid.blocksX + bx]);
            decodeModulation<Is2bpp>(modulation, (colour & 1u) != 0, map, padW, bx * blockW, by * blockH);
        }
    }
    if (Is2bpp)
        fillNotStored(map, padW, padH);
    expandPixels<Is2bpp>(colours, map, padW, grid, width, height, rgba, columns);
    delete[] colours;
    delete[] map;
    delete[] columns;
    return true;
}

} // namespace

// An empty image succeeds without touching rgba; otherwise rgba must have room for width * height
// * 4 bytes.
bool decompress(const void* data, u32 dataSize, bool is2bpp, u32 width, u32 height, u8* rgba) {
    if (width == 0 || height == 0)
        return true;
    const u8* bytes = static_cast<const u8*>(data);
    if (is2bpp)
        return decompressImpl<true>(bytes, dataSize, width, height, rgba);
    return decompressImpl<false>(bytes, dataSize, width, height, rgba);
}

} // namespace pvrtc_reference
} // namespace video
} // namespace quarn
