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

#include <emmintrin.h>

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
// The vertical interpolation sums positive terms only, so it stays within
// its lanes and whole words add and multiply; along a row the steps may be
// negative and the arithmetic is done lane by lane, in SSE2 registers. Every
// value stays under 2^16 (at most 31 x 32 x 8).
//
// Rounding v x 255 / maximum to 8 bits without a division: the maximum is
// 31 or 15 (colour or alpha) times the block area times 8, a power of two
// Q = 128 (4 bpp) or 256 (2 bpp) times 31 or 15. With h = maximum / 2,
//   (255 v + h) / maximum = floor(floor((255 v + h) / Q) / (31 or 15)),
// the inner floor is (256 / Q) v + floor((h - v) / Q) with an arithmetic
// shift, at most 7936, and the outer division is a multiply-high by 8457 or
// 17477 and a shift by 2, exact for every value up to 7936.
template <bool Is2bpp>
struct SRowConstants {
    __m128i halfMaximum;
    __m128i reciprocal;
    __m128i weightMask;
    __m128i punchThroughMask;
    __m128i punchThroughByte;
    __m128i alphaByte;

    SRowConstants() {
        const u32 area = (Is2bpp ? 8 : 4) * 4;
        const s16 colourHalf = (s16)(31 * area * 4);
        const s16 alphaHalf = (s16)(15 * area * 4);
        halfMaximum = _mm_setr_epi16(colourHalf, colourHalf, colourHalf, alphaHalf, colourHalf, colourHalf,
                                     colourHalf, alphaHalf);
        reciprocal = _mm_setr_epi16(8457, 8457, 8457, 17477, 8457, 8457, 8457, 17477);
        weightMask = _mm_set1_epi8(WeightMask);
        punchThroughMask = _mm_set1_epi8(PunchThrough);
        punchThroughByte = _mm_set1_epi32(PunchThrough * 0x01010101);
        alphaByte = _mm_set1_epi32((int)0xFF000000u);
    }
};

// Two pixels' channels (eight lanes of v) rounded to 8 bits, in 16-bit lanes.
template <bool Is2bpp>
inline __m128i roundChannels(__m128i v, const SRowConstants<Is2bpp>& k) {
    const __m128i scaled = Is2bpp ? v : _mm_add_epi16(v, v);
    const __m128i inner = _mm_add_epi16(scaled, _mm_srai_epi16(_mm_sub_epi16(k.halfMaximum, v), Is2bpp ? 8 : 7));
    return _mm_srli_epi16(_mm_mulhi_epu16(inner, k.reciprocal), 2);
}

// Four pixels in a row between two grid columns: a and b are the left
// column's A and B (vertically interpolated) in the low 64 bits, da and db
// the steps to the right column, first the index of the first pixel from the
// left column's centre, modulation the four map bytes.
template <bool Is2bpp>
inline __m128i blendFourPixels(__m128i a, __m128i da, __m128i b, __m128i db, u32 first, u32 modulation,
                               const SRowConstants<Is2bpp>& k) {
    // Pixel j's A is a x blockW + da x (first + j): pixels first and first + 1
    // in one register, the next two in another.
    const int blockShift = Is2bpp ? 3 : 2;
    const __m128i offset = _mm_set1_epi16((s16)first);
    const __m128i baseA = _mm_add_epi16(_mm_slli_epi16(a, blockShift), _mm_mullo_epi16(da, offset));
    const __m128i baseB = _mm_add_epi16(_mm_slli_epi16(b, blockShift), _mm_mullo_epi16(db, offset));
    const __m128i a01 = _mm_unpacklo_epi64(baseA, _mm_add_epi16(baseA, da));
    const __m128i b01 = _mm_unpacklo_epi64(baseB, _mm_add_epi16(baseB, db));
    const __m128i twoStepsA = _mm_add_epi16(_mm_unpacklo_epi64(da, da), _mm_unpacklo_epi64(da, da));
    const __m128i twoStepsB = _mm_add_epi16(_mm_unpacklo_epi64(db, db), _mm_unpacklo_epi64(db, db));
    const __m128i a23 = _mm_add_epi16(a01, twoStepsA);
    const __m128i b23 = _mm_add_epi16(b01, twoStepsB);

    const __m128i bytes = _mm_cvtsi32_si128((int)modulation);
    __m128i weights = _mm_unpacklo_epi8(_mm_and_si128(bytes, k.weightMask), _mm_setzero_si128());
    weights = _mm_unpacklo_epi16(weights, weights);
    const __m128i weights01 = _mm_unpacklo_epi32(weights, weights);
    const __m128i weights23 = _mm_unpackhi_epi32(weights, weights);

    const __m128i v01 = _mm_add_epi16(_mm_slli_epi16(a01, 3), _mm_mullo_epi16(_mm_sub_epi16(b01, a01), weights01));
    const __m128i v23 = _mm_add_epi16(_mm_slli_epi16(a23, 3), _mm_mullo_epi16(_mm_sub_epi16(b23, a23), weights23));
    const __m128i pixels = _mm_packus_epi16(roundChannels(v01, k), roundChannels(v23, k));

    // Punch-through pixels come in no pattern: a mask, not a branch.
    __m128i punch = _mm_and_si128(bytes, k.punchThroughMask);
    punch = _mm_unpacklo_epi8(punch, punch);
    punch = _mm_unpacklo_epi16(punch, punch);
    const __m128i clear = _mm_and_si128(_mm_cmpeq_epi32(punch, k.punchThroughByte), k.alphaByte);
    return _mm_andnot_si128(clear, pixels);
}

// Each output row interpolates the colour grid vertically once per block
// column. Along the row, A and B are linear between two grid columns; pixels
// go four at a time, each span between grid centres from its column's value
// and step.
template <bool Is2bpp>
void expandPixels(const u64* coloursA, const u64* coloursB, const u8* map, u32 padW, const SGrid& grid, u32 width,
                  u32 height, u8* rgba, u64* rowScratch) {
    const u32 blockW = Is2bpp ? 8 : 4;
    const u32 blockH = 4;
    const u32 padH = grid.blocksY * blockH;
    const u32 blocksX = grid.blocksX;
    const SRowConstants<Is2bpp> constants;
    u64* rowA = rowScratch;
    u64* rowB = rowScratch + blocksX;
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
        const u8* mapRow = map + (size_t)y * padW;
        u8* out = rgba + (size_t)y * width * 4;
        // Pixel x lies between grid columns (x - blockW / 2) / blockW and the
        // next, wrapping: the row starts half a block into the last column.
        u32 block = blocksX - 1;
        u32 fraction = blockW / 2;
        for (u32 x = 0; x < width;) {
            const u32 next = block + 1 == blocksX ? 0 : block + 1;
            const u32 span = blockW - fraction < width - x ? blockW - fraction : width - x;
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rowA[block]));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rowB[block]));
            const __m128i da = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rowA[next])), a);
            const __m128i db = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rowB[next])), b);
            for (u32 i = 0; i < span; i += 4) {
                u32 modulation;
                std::memcpy(&modulation, mapRow + x + i, 4);
                const __m128i pixels = blendFourPixels(a, da, b, db, fraction + i, modulation, constants);
                const u32 count = span - i < 4 ? span - i : 4;
                if (count == 4) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * (x + i)), pixels);
                } else {
                    u8 four[16];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(four), pixels);
                    std::memcpy(out + 4 * (x + i), four, 4 * count);
                }
            }
            x += span;
            block = next;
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

    // A and B colours of every block, then two rows of block-column scratch.
    // The pixels go four at a time: the map's last row reads up to two bytes
    // past its end.
    u64* colours = new (std::nothrow) u64[2 * blockCount + 2 * (size_t)grid.blocksX];
    const size_t mapSlack = 4;
    u8* map = new (std::nothrow) u8[(size_t)padW * padH + mapSlack];
    if (!colours || !map) {
        delete[] colours;
        delete[] map;
        std::memset(rgba, 0, (size_t)width * height * 4);
        return false;
    }
    std::memset(map + (size_t)padW * padH, 0, mapSlack);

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
