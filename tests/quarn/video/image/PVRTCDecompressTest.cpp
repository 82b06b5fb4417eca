// The PVRTC expansion on synthetic images built block by block: solid and
// two-colour blocks at both bit rates and every size class from 1 x 1 to
// 64 x 64, block placement (Morton order), the bilinear colour grid and its
// wrap, translucent colours, and data shorter than the image.
#include "quarn/video/image/PVRTCDecompress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

typedef std::vector<u8> Bytes;

struct SBlock {
    u32 modulation = 0;
    u32 colour = 0;
};

// Colour word parts. Opaque A: R5 G5 B4; opaque B: R5 G5 B5.
u32 opaqueA(u32 r5, u32 g5, u32 b4) { return 0x8000u | (r5 << 10) | (g5 << 5) | (b4 << 1); }
u32 opaqueB(u32 r5, u32 g5, u32 b5) { return (0x8000u | (r5 << 10) | (g5 << 5) | b5) << 16; }
u32 translucentA(u32 a3, u32 r4, u32 g4, u32 b3) { return (a3 << 12) | (r4 << 8) | (g4 << 4) | (b3 << 1); }
u32 translucentB(u32 a3, u32 r4, u32 g4, u32 b4) { return ((a3 << 12) | (r4 << 8) | (g4 << 4) | b4) << 16; }

// A 5-bit colour to 8 bits, rounded to nearest.
u8 colour8(u32 c5) { return (u8)((c5 * 510 + 31) / 62); }

struct SImage {
    bool is2bpp;
    u32 width, height;
    u32 blocksX, blocksY;
    std::vector<SBlock> blocks; // row-major grid

    SImage(bool twoBits, u32 w, u32 h) : is2bpp(twoBits), width(w), height(h) {
        u32 bw = twoBits ? 8 : 4;
        blocksX = std::max(2u, (w + bw - 1) / bw);
        blocksY = std::max(2u, (h + 3) / 4);
        blocks.resize(blocksX * blocksY);
    }
    SBlock& at(u32 bx, u32 by) { return blocks[by * blocksX + bx]; }
    u32 blockWidth() const { return is2bpp ? 8 : 4; }
};

// Block (x, y) sits at the index that interleaves y into the even bits and x
// into the odd ones over the power-of-two grid; the longer side's spare bits
// go on top.
u32 mortonIndex(u32 x, u32 y, u32 blocksX, u32 blocksY) {
    u32 gx = 1, gy = 1;
    while (gx < blocksX)
        gx *= 2;
    while (gy < blocksY)
        gy *= 2;
    u32 index = 0, bit = 0, sx = 1, sy = 1;
    while (sx < gx || sy < gy) {
        if (sy < gy) {
            index |= ((y / sy) & 1u) << bit++;
            sy *= 2;
        }
        if (sx < gx) {
            index |= ((x / sx) & 1u) << bit++;
            sx *= 2;
        }
    }
    return index;
}

// Data for the whole power-of-two block grid (the format is defined for
// power-of-two sizes; other sizes place their blocks in that grid too).
Bytes encode(const SImage& image) {
    u32 gx = 1, gy = 1;
    while (gx < image.blocksX)
        gx *= 2;
    while (gy < image.blocksY)
        gy *= 2;
    Bytes data((size_t)gx * gy * 8, 0);
    for (u32 by = 0; by < image.blocksY; ++by) {
        for (u32 bx = 0; bx < image.blocksX; ++bx) {
            const SBlock& b = image.blocks[by * image.blocksX + bx];
            u8* out = &data[mortonIndex(bx, by, image.blocksX, image.blocksY) * 8];
            for (int i = 0; i < 4; ++i) {
                out[i] = (u8)(b.modulation >> (8 * i));
                out[4 + i] = (u8)(b.colour >> (8 * i));
            }
        }
    }
    return data;
}

Bytes decode(const SImage& image, const Bytes& data) {
    Bytes out((size_t)image.width * image.height * 4, 0xEE);
    EXPECT_TRUE(pvrtc::decompress(data.data(), (u32)data.size(), image.is2bpp, image.width, image.height, out.data()));
    return out;
}

const u32 Sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 31, 32, 33, 48, 64};

// Modulation weights in eighths of the padded image, following the block
// rules; -1 marks punch-through (weight 4, alpha 0).
std::vector<int> modulationWeights(const SImage& image) {
    const u32 bw = image.blockWidth();
    const u32 padW = image.blocksX * bw, padH = image.blocksY * 4;
    std::vector<int> w(padW * padH, 0);
    std::vector<int> how(padW * padH, 0); // 0 stored, 1 all four, 2 horizontal, 3 vertical
    const int standard[4] = {0, 3, 5, 8};
    const int punch[4] = {0, 4, -1, 8};
    for (u32 by = 0; by < image.blocksY; ++by) {
        for (u32 bx = 0; bx < image.blocksX; ++bx) {
            const SBlock& b = image.blocks[by * image.blocksX + bx];
            bool mode = b.colour & 1;
            u32 m = b.modulation;
            for (u32 y = 0; y < 4; ++y) {
                for (u32 x = 0; x < bw; ++x) {
                    u32 px = bx * bw + x, py = by * 4 + y;
                    int& cell = w[py * padW + px];
                    if (!image.is2bpp) {
                        u32 v = (m >> (2 * (y * 4 + x))) & 3;
                        cell = mode ? punch[v] : standard[v];
                    } else if (!mode) {
                        cell = ((m >> (y * 8 + x)) & 1) ? 8 : 0;
                    } else {
                        // Stored pixels (x + y even) take two bits each in order.
                        u32 place = (y * 8 + x) / 2;
                        if ((x + y) % 2 == 0) {
                            u32 v = (m >> (2 * place)) & 3;
                            if (place == 0 || (place == 10 && (m & 1)))
                                v = (v >> 1) * 3; // flag bit: the value is its upper bit
                            cell = standard[v];
                        } else {
                            how[py * padW + px] = !(m & 1) ? 1 : ((m >> 20) & 1) ? 3 : 2;
                        }
                    }
                }
            }
        }
    }
    std::vector<int> result = w;
    for (u32 y = 0; y < padH; ++y) {
        for (u32 x = 0; x < padW; ++x) {
            int h = how[y * padW + x];
            if (!h)
                continue;
            int l = w[y * padW + (x + padW - 1) % padW], r = w[y * padW + (x + 1) % padW];
            int u = w[((y + padH - 1) % padH) * padW + x], d = w[((y + 1) % padH) * padW + x];
            result[y * padW + x] = h == 2 ? (l + r + 1) / 2 : h == 3 ? (u + d + 1) / 2 : (l + r + u + d + 2) / 4;
        }
    }
    return result;
}

} // namespace

TEST(PVRTCDecompress, SolidBlocksGiveTheirColourAtEverySize) {
    std::mt19937 random(7);
    for (bool twoBits : {false, true}) {
        for (u32 w : Sizes) {
            for (u32 h : Sizes) {
                SCOPED_TRACE(std::string(twoBits ? "2bpp " : "4bpp ") + std::to_string(w) + " x " + std::to_string(h));
                SImage image(twoBits, w, h);
                // A and B equal: the modulation (even the mode, at 2 bpp) must not matter.
                for (SBlock& b : image.blocks) {
                    b.modulation = random();
                    b.colour = opaqueA(20, 10, 6) | opaqueB(20, 10, 12) | (twoBits ? (random() & 1) : 0);
                }
                Bytes out = decode(image, encode(image));
                const Bytes expected = {colour8(20), colour8(10), colour8(12), 255};
                for (u32 i = 0; i < w * h; ++i)
                    ASSERT_EQ(Bytes(out.begin() + i * 4, out.begin() + i * 4 + 4), expected) << "pixel " << i;
            }
        }
    }
}

TEST(PVRTCDecompress, TwoColourBlocksFollowTheModulation) {
    std::mt19937 random(11);
    for (bool twoBits : {false, true}) {
        for (u32 w : Sizes) {
            for (u32 h : {1u, 4u, 9u, 16u, 64u}) {
                SCOPED_TRACE(std::string(twoBits ? "2bpp " : "4bpp ") + std::to_string(w) + " x " + std::to_string(h));
                SImage image(twoBits, w, h);
                // Black A, white B in every block: each pixel is its weight.
                for (SBlock& b : image.blocks) {
                    b.modulation = random();
                    b.colour = opaqueA(0, 0, 0) | opaqueB(31, 31, 31) | (random() & 1);
                }
                Bytes out = decode(image, encode(image));
                std::vector<int> weights = modulationWeights(image);
                const u32 padW = image.blocksX * image.blockWidth();
                for (u32 y = 0; y < h; ++y) {
                    for (u32 x = 0; x < w; ++x) {
                        int weight = weights[y * padW + x];
                        bool punch = weight < 0;
                        if (punch)
                            weight = 4;
                        u8 grey = (u8)((weight * 255 + 4) / 8);
                        const u8* p = &out[(y * w + x) * 4];
                        ASSERT_EQ(Bytes(p, p + 4), (Bytes{grey, grey, grey, (u8)(punch ? 0 : 255)}))
                            << "pixel " << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST(PVRTCDecompress, PunchThroughAndTranslucentColours) {
    SImage image(false, 8, 8);
    for (SBlock& b : image.blocks) {
        b.modulation = 0xE4E4E4E4u; // values 0, 1, 2, 3 along each row
        b.colour = translucentA(5, 3, 9, 2) | translucentB(2, 15, 0, 8) | 1u;
    }
    Bytes out = decode(image, encode(image));
    // A: alpha 10/15, r 6, g 19, b 9 (5-bit); B: alpha 4/15, r 31, g 0, b 17.
    const u32 a[4] = {6, 19, 9, 10}, b[4] = {31, 0, 17, 4};
    const int weights[4] = {0, 4, 4, 8};
    for (u32 x = 0; x < 4; ++x) {
        const u8* p = &out[x * 4];
        for (u32 c = 0; c < 4; ++c) {
            u32 v = a[c] * (8 - weights[x]) + b[c] * weights[x];
            u8 expected = c < 3 ? (u8)((v * 255 * 2 + 31 * 8) / (31 * 16)) : (u8)((v * 255 * 2 + 15 * 8) / (15 * 16));
            if (c == 3 && x == 2)
                expected = 0;
            EXPECT_EQ(p[c], expected) << "pixel " << x << " channel " << c;
        }
    }
}

TEST(PVRTCDecompress, BlockPlacementAndBilinearGrid) {
    for (bool twoBits : {false, true}) {
        for (u32 blocksX : {2u, 4u, 8u}) {
            for (u32 blocksY : {2u, 4u}) {
                const u32 bw = twoBits ? 8 : 4;
                SCOPED_TRACE(std::string(twoBits ? "2bpp " : "4bpp ") + std::to_string(blocksX) + " x " +
                             std::to_string(blocksY) + " blocks");
                SImage image(twoBits, blocksX * bw, blocksY * 4);
                // Every block its own red and green; modulation 0 shows colour A.
                for (u32 by = 0; by < blocksY; ++by)
                    for (u32 bx = 0; bx < blocksX; ++bx)
                        image.at(bx, by).colour = opaqueA(bx * 4, by * 8, 0) | opaqueB(31, 31, 31);
                Bytes out = decode(image, encode(image));
                auto pixel = [&](u32 x, u32 y) { return Bytes(&out[(y * image.width + x) * 4], &out[(y * image.width + x) * 4] + 4); };
                for (u32 by = 0; by < blocksY; ++by) {
                    for (u32 bx = 0; bx < blocksX; ++bx) {
                        // At a block's centre its own colour alone.
                        EXPECT_EQ(pixel(bx * bw + bw / 2, by * 4 + 2), (Bytes{colour8(bx * 4), colour8(by * 8), 0, 255}))
                            << bx << ", " << by;
                    }
                }
                // Halfway between two centres: their mean; left of the first
                // centre the grid wraps to the last column of blocks.
                u32 mid = (0 * 4 + 1 * 4) * 8; // red of blocks 0 and 1, in 5-bit x 2 x 8
                EXPECT_EQ(pixel(bw, 2)[0], (u8)((mid * 255 + 31 * 8) / (31 * 16)));
                u32 wrapped = (blocksX - 1) * 4 * 8;
                EXPECT_EQ(pixel(0, 2)[0], (u8)((wrapped * 255 + 31 * 8) / (31 * 16)));
            }
        }
    }
}

TEST(PVRTCDecompress, MissingBlocksDecodeAsTransparentBlack) {
    SImage image(false, 8, 8);
    for (SBlock& b : image.blocks)
        b.colour = opaqueA(31, 31, 15) | opaqueB(31, 31, 31);
    Bytes data = encode(image);
    data.resize(8); // only the block at Morton index 0, the top-left one
    Bytes out = decode(image, data);
    // Bottom-right pixel (6, 6) is the centre of block (1, 1): all zero.
    EXPECT_EQ(Bytes(&out[(6 * 8 + 6) * 4], &out[(6 * 8 + 6) * 4] + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(&out[(2 * 8 + 2) * 4], &out[(2 * 8 + 2) * 4] + 4), (Bytes{255, 255, 255, 255}));
}

namespace quarn {
namespace video {
namespace pvrtc_reference {
bool decompress(const void* data, u32 dataSize, bool is2bpp, u32 width, u32 height, u8* rgba);
} // namespace pvrtc_reference
namespace pvrtc_block_sse41 {
bool supported();
bool decompress4bpp(const void* data, u32 dataSize, u32 width, u32 height, u8* rgba);
} // namespace pvrtc_block_sse41
} // namespace video
} // namespace quarn

// Random block data at both rates and sizes from below the 2 x 2 block
// footprint to non-square grids with spare Morton bits, whole and cut short:
// the decoder's output equals the previous per-pixel decoder's, byte for byte.
TEST(PVRTCDecompress, EqualsThePerPixelDecoderOnRandomData) {
    std::mt19937 random(2024);
    const u32 sizes[][2] = {{1, 1},  {3, 2},   {4, 4},   {7, 9},   {8, 8},    {16, 16},  {17, 5},
                            {32, 8}, {8, 64},  {33, 31}, {64, 64}, {100, 36}, {128, 32}, {256, 256}};
    for (bool is2bpp : {false, true}) {
        for (const auto& size : sizes) {
            const u32 w = size[0], h = size[1];
            const u32 blocksX = std::max(2u, (w + (is2bpp ? 7 : 3)) / (is2bpp ? 8 : 4));
            const u32 blocksY = std::max(2u, (h + 3) / 4);
            u32 gx = 1, gy = 1;
            while (gx < blocksX)
                gx *= 2;
            while (gy < blocksY)
                gy *= 2;
            Bytes data(size_t(gx) * gy * 8);
            for (u8& b : data)
                b = (u8)random();
            for (u32 dataSize : {u32(data.size()), u32(data.size() / 3)}) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (is2bpp ? " 2 bpp" : " 4 bpp") +
                             " data " + std::to_string(dataSize));
                Bytes expected(size_t(w) * h * 4, 0xEE), actual(size_t(w) * h * 4, 0xEE);
                ASSERT_TRUE(pvrtc_reference::decompress(data.data(), dataSize, is2bpp, w, h, expected.data()));
                ASSERT_TRUE(pvrtc::decompress(data.data(), dataSize, is2bpp, w, h, actual.data()));
                ASSERT_EQ(actual, expected);
            }
        }
    }
}

// The benchmark's baseline, an SSE4.1 decoder that works a block quad at a
// time, gives the same bytes as ours on random 4 bpp data: whole and cut
// short, below the footprint, odd sizes, spare Morton bits on either side.
TEST(PVRTCDecompress, EqualsTheBlockQuadSse41DecoderOnRandomData) {
    if (!pvrtc_block_sse41::supported())
        GTEST_SKIP() << "this CPU has no SSE4.1";
    std::mt19937 random(77);
    const u32 sizes[][2] = {{1, 1}, {2, 7}, {5, 3}, {8, 8}, {13, 29}, {16, 64}, {64, 16}, {97, 61}, {256, 128}};
    for (const auto& size : sizes) {
        const u32 w = size[0], h = size[1];
        u32 gx = 2, gy = 2;
        while (gx * 4 < w)
            gx *= 2;
        while (gy * 4 < h)
            gy *= 2;
        Bytes data(size_t(gx) * gy * 8);
        for (u8& b : data)
            b = (u8)random();
        for (u32 dataSize : {u32(data.size()), u32(data.size() / 2 + 5)}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " data " + std::to_string(dataSize));
            Bytes expected(size_t(w) * h * 4, 0xEE), actual(size_t(w) * h * 4, 0x11);
            ASSERT_TRUE(pvrtc_block_sse41::decompress4bpp(data.data(), dataSize, w, h, expected.data()));
            ASSERT_TRUE(pvrtc::decompress(data.data(), dataSize, false, w, h, actual.data()));
            ASSERT_EQ(actual, expected);
        }
    }
}
