// A PVRTC 4 bpp decoder that works one block quad at a time with SSE4.1:
// the baseline of the decoder's benchmark and, since its output must be the
// same, a second opinion in the decoder's tests.
//
// The picture is cut into tiles of 4 x 4 pixels that lie between the centres
// of four neighbouring blocks (the first row and column of tiles start half a
// block before the image, wrapping). Every pixel of a tile interpolates the
// same four A and four B colours; each channel is a 32-bit lane, the
// modulation weights are multiplied in with pmulld, and the rounding to 8 bits
// is a division by the channel's maximum done in single precision with a half
// added, which is exact for these magnitudes.
#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnTypes.h"

#include <smmintrin.h>

#include <cstring>
#include <vector>

namespace quarn {
namespace video {
namespace pvrtc_block_sse41 {

namespace {

struct SBlock {
    alignas(16) s32 a[4]; // red, green, blue at 5 bits, alpha at 4 bits
    alignas(16) s32 b[4];
    u32 modulation;
    u32 punchThrough;
};

inline s32 expand4to5(u32 v) { return (s32)((v << 1) | (v >> 3)); }
inline s32 expand3to5(u32 v) { return (s32)((v << 2) | (v >> 1)); }

void decodeColours(u32 word, SBlock& block) {
    if (word & 0x8000u) {
        block.a[0] = (s32)((word >> 10) & 31);
        block.a[1] = (s32)((word >> 5) & 31);
        block.a[2] = expand4to5((word >> 1) & 15);
        block.a[3] = 15;
    } else {
        block.a[0] = expand4to5((word >> 8) & 15);
        block.a[1] = expand4to5((word >> 4) & 15);
        block.a[2] = expand3to5((word >> 1) & 7);
        block.a[3] = (s32)(((word >> 12) & 7) << 1);
    }
    if (word & 0x80000000u) {
        block.b[0] = (s32)((word >> 26) & 31);
        block.b[1] = (s32)((word >> 21) & 31);
        block.b[2] = (s32)((word >> 16) & 31);
        block.b[3] = 15;
    } else {
        block.b[0] = expand4to5((word >> 24) & 15);
        block.b[1] = expand4to5((word >> 20) & 15);
        block.b[2] = expand4to5((word >> 16) & 15);
        block.b[3] = (s32)(((word >> 28) & 7) << 1);
    }
}

u32 roundUpToPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Bit i of v moved to bit 2i.
u64 spread(u32 v) {
    u64 r = v;
    r = (r | (r << 16)) & 0x0000FFFF0000FFFFull;
    r = (r | (r << 8)) & 0x00FF00FF00FF00FFull;
    r = (r | (r << 4)) & 0x0F0F0F0F0F0F0F0Full;
    r = (r | (r << 2)) & 0x3333333333333333ull;
    r = (r | (r << 1)) & 0x5555555555555555ull;
    return r;
}

// Morton order, y in the even bits, the longer side's spare bits on top.
u64 blockIndex(u32 x, u32 y, u32 gridX, u32 gridY) {
    const u32 shorter = gridX < gridY ? gridX : gridY;
    u32 bits = 0;
    while ((1u << bits) < shorter)
        ++bits;
    const u32 low = shorter - 1;
    const u64 rest = gridX > gridY ? (x >> bits) : (y >> bits);
    return spread(y & low) | (spread(x & low) << 1) | (rest << (2 * bits));
}

const s32 Weights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};

// Four pixels of one tile row: A and B at the row's first pixel and their
// steps along it, the four modulation weights and the punch-through mask.
__attribute__((target("sse4.1"))) __m128i blendRow(__m128i a, __m128i da, __m128i b, __m128i db,
                                                   const s32* weights, const u32* keepAlpha) {
    const __m128i half = _mm_setr_epi32(31 * 64, 31 * 64, 31 * 64, 15 * 64);
    const __m128 reciprocal = _mm_setr_ps(1.0f / (31 * 128), 1.0f / (31 * 128), 1.0f / (31 * 128), 1.0f / (15 * 128));
    const __m128 oneHalf = _mm_set1_ps(0.5f);
    __m128i pixels[4];
    for (int i = 0; i < 4; ++i) {
        const __m128i v =
            _mm_add_epi32(_mm_slli_epi32(a, 3), _mm_mullo_epi32(_mm_sub_epi32(b, a), _mm_set1_epi32(weights[i])));
        const __m128i n = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 8), v), half);
        pixels[i] = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(n), oneHalf), reciprocal));
        a = _mm_add_epi32(a, da);
        b = _mm_add_epi32(b, db);
    }
    const __m128i packed =
        _mm_packus_epi16(_mm_packs_epi32(pixels[0], pixels[1]), _mm_packs_epi32(pixels[2], pixels[3]));
    return _mm_and_si128(packed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keepAlpha)));
}

__attribute__((target("sse4.1"))) void decodeTiles(const std::vector<SBlock>& blocks, u32 blocksX, u32 blocksY,
                                                   u32 width, u32 height, u8* rgba) {
    for (u32 ty = 0; ty <= blocksY && 4 * ty < height + 2; ++ty) {
        const SBlock* rowTop = &blocks[(size_t)((ty + blocksY - 1) % blocksY) * blocksX];
        const SBlock* rowBottom = &blocks[(size_t)(ty % blocksY) * blocksX];
        for (u32 tx = 0; tx <= blocksX && 4 * tx < width + 2; ++tx) {
            const u32 left = (tx + blocksX - 1) % blocksX;
            const u32 right = tx % blocksX;
            const SBlock* quad[4] = {&rowTop[left], &rowTop[right], &rowBottom[left], &rowBottom[right]};
            __m128i colourA[4], colourB[4];
            for (int k = 0; k < 4; ++k) {
                colourA[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(quad[k]->a));
                colourB[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(quad[k]->b));
            }
            // Down the tile, the left and right edges step by a quarter of
            // the bottom blocks' colours minus the top ones'.
            __m128i leftA = _mm_slli_epi32(colourA[0], 2), rightA = _mm_slli_epi32(colourA[1], 2);
            __m128i leftB = _mm_slli_epi32(colourB[0], 2), rightB = _mm_slli_epi32(colourB[1], 2);
            const __m128i downLeftA = _mm_sub_epi32(colourA[2], colourA[0]);
            const __m128i downRightA = _mm_sub_epi32(colourA[3], colourA[1]);
            const __m128i downLeftB = _mm_sub_epi32(colourB[2], colourB[0]);
            const __m128i downRightB = _mm_sub_epi32(colourB[3], colourB[1]);
            for (u32 j = 0; j < 4; ++j, leftA = _mm_add_epi32(leftA, downLeftA),
                     rightA = _mm_add_epi32(rightA, downRightA), leftB = _mm_add_epi32(leftB, downLeftB),
                     rightB = _mm_add_epi32(rightB, downRightB)) {
                const s32 y = (s32)(4 * ty + j) - 2;
                if (y < 0 || y >= (s32)height)
                    continue;
                // The row's pixels 0 and 1 sit in the left blocks' columns 2
                // and 3, pixels 2 and 3 in the right blocks' columns 0 and 1.
                const u32 inY = (j + 2) & 3;
                const SBlock* modLeft = j < 2 ? quad[0] : quad[2];
                const SBlock* modRight = j < 2 ? quad[1] : quad[3];
                s32 weights[4];
                u32 keepAlpha[4];
                for (u32 i = 0; i < 4; ++i) {
                    const SBlock* block = i < 2 ? modLeft : modRight;
                    const u32 inX = (i + 2) & 3;
                    const u32 bits = (block->modulation >> (2 * (inY * 4 + inX))) & 3;
                    weights[i] = Weights[block->punchThrough][bits];
                    keepAlpha[i] = block->punchThrough && bits == 2 ? 0x00FFFFFFu : 0xFFFFFFFFu;
                }
                const __m128i pixels = blendRow(_mm_slli_epi32(leftA, 2), _mm_sub_epi32(rightA, leftA),
                                                _mm_slli_epi32(leftB, 2), _mm_sub_epi32(rightB, leftB), weights,
                                                keepAlpha);
                const s32 x0 = (s32)(4 * tx) - 2;
                u8* out = rgba + ((size_t)y * width + (size_t)(x0 < 0 ? 0 : x0)) * 4;
                if (x0 >= 0 && x0 + 4 <= (s32)width) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
                } else {
                    alignas(16) u8 row[16];
                    _mm_store_si128(reinterpret_cast<__m128i*>(row), pixels);
                    for (s32 i = 0; i < 4; ++i) {
                        const s32 x = x0 + i;
                        if (x >= 0 && x < (s32)width)
                            std::memcpy(rgba + ((size_t)y * width + (size_t)x) * 4, row + 4 * i, 4);
                    }
                }
            }
        }
    }
}

} // namespace

bool supported() { return __builtin_cpu_supports("sse4.1"); }

// Same contract as the decoder's 4 bpp path: blocks past dataSize decode as
// zero, images under the 2 x 2 block footprint are cropped from it.
bool decompress4bpp(const void* data, u32 dataSize, u32 width, u32 height, u8* rgba) {
    if (width == 0 || height == 0)
        return true;
    if (!supported())
        return false;
    const u32 blocksX = (width + 3) / 4 < 2 ? 2 : (width + 3) / 4;
    const u32 blocksY = (height + 3) / 4 < 2 ? 2 : (height + 3) / 4;
    const u32 gridX = roundUpToPowerOfTwo(blocksX);
    const u32 gridY = roundUpToPowerOfTwo(blocksY);
    const u8* bytes = static_cast<const u8*>(data);
    std::vector<SBlock> blocks((size_t)blocksX * blocksY);
    for (u32 by = 0; by < blocksY; ++by) {
        for (u32 bx = 0; bx < blocksX; ++bx) {
            const u64 index = blockIndex(bx, by, gridX, gridY);
            u32 modulation = 0, colour = 0;
            if (index < dataSize / 8) {
                modulation = core::readLE32(bytes + index * 8);
                colour = core::readLE32(bytes + index * 8 + 4);
            }
            SBlock& block = blocks[(size_t)by * blocksX + bx];
            decodeColours(colour, block);
            block.modulation = modulation;
            block.punchThrough = colour & 1u;
        }
    }
    decodeTiles(blocks, blocksX, blocksY, width, height, rgba);
    return true;
}

} // namespace pvrtc_block_sse41
} // namespace video
} // namespace quarn
