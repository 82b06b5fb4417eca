// convert and unpackPalettized: each path, its refusals and messages, the
// packed channel values, and in-place equal to out-of-place for every pair.
#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/image/PVRTCDecompress.h"

#include "support/CCaptureLogger.h"

#include "PixelFormatConvertPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::pixel_format;

namespace {

typedef std::vector<u8> Bytes;

// Converts with pitch 0 on both sides, which stands for tightly packed rows, and returns the image
// bytes alone. A refusal still returns a buffer, so a caller that expects one has to pass ok and
// look at it; with ok left null the answer is dropped and only the bytes tell.
Bytes convertBytes(E_PIXEL_FORMAT from, const Bytes& source, E_PIXEL_FORMAT to, u32 width, u32 height,
                   bool flip = false, bool* ok = nullptr) {
    // The buffer is 8 bytes longer than the image, and the resize below cuts them off again, so
    // comparisons see exactly computeSizeInBytes bytes. The 0xEE fill makes a pixel that was never
    // written stand out from a zero result.
    Bytes out(computeSizeInBytes(to, width, height) + 8, 0xEE);
    bool result = convert(from, source.data(), 0, to, out.data(), 0, width, height, flip);
    if (ok)
        *ok = result;
    out.resize(computeSizeInBytes(to, width, height));
    return out;
}

// Emits the low byte first whatever the host's byte order, so 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped by the casts.
Bytes le16(std::initializer_list<u32> values) {
    Bytes out;
    for (u32 v : values) {
        out.push_back((u8)v);
        out.push_back((u8)(v >> 8));
    }
    return out;
}

// Same order for 32-bit values: 0x04030201 becomes the bytes 1, 2, 3, 4.
Bytes le32(std::initializer_list<u32> values) {
    Bytes out;
    for (u32 v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back((u8)(v >> (8 * i)));
    return out;
}

} // namespace

TEST(Convert, NothingToDoIsSuccess) {
    u8 buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 other[8] = {};
    EXPECT_TRUE(convert(EPF_R8G8B8A8, buffer, 0, EPF_B8G8R8A8, other, 0, 0, 5, false));
    EXPECT_TRUE(convert(EPF_R5G6B5, buffer, 0, EPF_L8, other, 0, 2, 0, true));
    // The size is 2 x 2 here, so this success does not come from an empty image as in the two
    // calls above.
    EXPECT_TRUE(convert(EPF_UNKNOWN, buffer, 0, EPF_UNKNOWN, other, 0, 2, 2, false));
    // Checked once after all three calls: none of them may have touched the destination.
    EXPECT_EQ(Bytes(other, other + 8), Bytes(8, 0));
}

TEST(Convert, SameFormatCopiesAndFlips) {
    CCaptureLogger log;
    // In place without flip: nothing changes; with flip the middle row stays.
    Bytes rows = {1, 1, 2, 2, 3, 3};
    // A8L8 takes 2 bytes per pixel, so at width 1 each equal pair of bytes is one row.
    EXPECT_TRUE(convert(EPF_A8L8, rows.data(), 0, EPF_A8L8, rows.data(), 0, 1, 3, false));
    EXPECT_EQ(rows, (Bytes{1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(convert(EPF_A8L8, rows.data(), 0, EPF_A8L8, rows.data(), 0, 1, 3, true));
    EXPECT_EQ(rows, (Bytes{3, 3, 2, 2, 1, 1}));
    // Equal formats do not help when the pitches differ on one buffer. Three rows at pitch 4 would
    // not fit in these 6 bytes, so the refusal has to come before any row is written.
    EXPECT_FALSE(convert(EPF_A8L8, rows.data(), 2, EPF_A8L8, rows.data(), 4, 1, 3, true));
    EXPECT_TRUE(log.contains("Bad conversion parameters: in-place conversion with different pitch", ELL_ERROR));

    // Between buffers with pitches: rows land at the destination pitch, flipped.
    Bytes source = {1, 2, 9, 3, 4, 9};
    Bytes out(8, 0xEE);
    // The 9s are source padding and must not travel. Source row {1, 2} lands in the second
    // destination row, at offset 4, and the two bytes that fill up each destination row keep their
    // 0xEE.
    EXPECT_TRUE(convert(EPF_L8, source.data(), 3, EPF_L8, out.data(), 4, 2, 2, true));
    EXPECT_EQ(out, (Bytes{3, 4, 0xEE, 0xEE, 1, 2, 0xEE, 0xEE}));

    // A 4 x 2 DXT1 image is one row of blocks; compressed data is never flipped.
    Bytes block = {1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xAA};
    // One DXT1 block is 8 bytes. The two extra bytes on each side show that the copy stops there:
    // 0xAA must not arrive and 0xEE must survive.
    Bytes blockOut(10, 0xEE);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGB_S3TC_DXT1, block.data(), 0, EPF_COMPRESSED_RGB_S3TC_DXT1,
                        blockOut.data(), 0, 4, 2, false));
    EXPECT_EQ(blockOut, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE}));
    // A PVRTC image smaller than its 2 x 2 block footprint copies all of it.
    Bytes small(40, 0x5C);
    // At 4 bits per pixel a 4 x 4 image would need just 8 bytes, but the 2 x 2 block minimum makes
    // it 4 * 8 = 32. Byte 32 is the first one past the copy and is checked below.
    Bytes smallOut(40, 0xEE);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, small.data(), 0, EPF_COMPRESSED_RGBA_PVRTC_4BPP,
                        smallOut.data(), 0, 4, 4, false));
    EXPECT_EQ(Bytes(smallOut.begin(), smallOut.begin() + 32), Bytes(small.begin(), small.begin() + 32));
    EXPECT_EQ(smallOut[32], 0xEE);
    log.clear();
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGB_S3TC_DXT1, block.data(), 0, EPF_COMPRESSED_RGB_S3TC_DXT1,
                         blockOut.data(), 0, 4, 2, true));
    EXPECT_TRUE(log.contains("flipping compressed pixel format not supported", ELL_ERROR));
}

TEST(Convert, SwizzleOfWholeComponents) {
    // Two pixels, so that the step from one pixel to the next is tested along with the channel
    // order.
    EXPECT_EQ(convertBytes(EPF_R8G8B8, {1, 2, 3, 4, 5, 6}, EPF_B8G8R8, 2, 1), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(convertBytes(EPF_L8, {7, 9}, EPF_R8G8B8, 2, 1), (Bytes{7, 7, 7, 9, 9, 9}));
    // In A8L8 the alpha is byte 0 and the luminance byte 1, so 0x80 is repeated into red, green
    // and blue while 0x40 ends up as alpha.
    EXPECT_EQ(convertBytes(EPF_A8L8, {0x40, 0x80}, EPF_R8G8B8A8, 1, 1), (Bytes{0x80, 0x80, 0x80, 0x40}));
    EXPECT_EQ(convertBytes(EPF_R8G8B8A8, {1, 2, 3, 4}, EPF_A8R8G8B8, 1, 1), (Bytes{4, 1, 2, 3}));
    EXPECT_EQ(convertBytes(EPF_L8A8, {5, 6}, EPF_A8L8, 1, 1), (Bytes{6, 5}));
    // RGBA16F to RGB16F drops the alpha half-floats.
    Bytes rgba16 = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each half-float is 2 bytes, so the first 6 of the 8 bytes pass through unchanged.
    EXPECT_EQ(convertBytes(EPF_RGBA16F, rgba16, EPF_RGB16F, 1, 1), (Bytes{1, 2, 3, 4, 5, 6}));

    CCaptureLogger log;
    // Starts as true, so the false expected below can only have been stored by convertBytes.
    bool ok = true;
    convertBytes(EPF_A8L8, {1, 2}, EPF_L8, 1, 1, false, &ok);
    EXPECT_FALSE(ok);
    // Dropping the alpha of A8L8 is refused without any message, unlike the refusals that follow.
    // This has to be checked before they add entries to the log.
    EXPECT_TRUE(log.entries().empty());
    convertBytes(EPF_RGB16F, Bytes(6, 0), EPF_RGBA16F, 1, 1, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("handling floating point conversion (except swizzle from RGBA to RGB with same component "
                             "type) not implemented yet",
                             ELL_ERROR));
    // STENCIL8 has no green or blue to give.
    log.clear();
    convertBytes(EPF_STENCIL8, {1}, EPF_R8G8B8, 1, 1, false, &ok);
    EXPECT_FALSE(ok);
    // Only the presence of a message is required here, not its wording.
    EXPECT_FALSE(log.entries().empty());
}

// Luminance is a weighted sum of the colour channels, and the expected bytes pin its rounding as
// well: pure green gives 0.59 * 255 = 150.45, stored as 150.
TEST(Convert, Luminance) {
    // Grey 128 comes out as 127 while white stays at 255, so a change in the arithmetic shows up
    // here. The source alpha is 0 in both pixels and has no influence on the result.
    EXPECT_EQ(convertBytes(EPF_R8G8B8A8, {255, 255, 255, 0, 128, 128, 128, 0}, EPF_L8, 2, 1), (Bytes{255, 127}));
    // White must reach the full 16-bit maximum, 65535, and not stop at 255 * 256 = 65280.
    EXPECT_EQ(convertBytes(EPF_R8G8B8, {255, 255, 255}, EPF_L16, 1, 1), le16({65535}));
    EXPECT_EQ(convertBytes(EPF_R5G6B5, le16({0xFFFF}), EPF_L8A8, 1, 1), (Bytes{255, 255}));
    // A4R4G4B4 alpha 15 scales to 255 in byte 0, luminance in byte 1.
    EXPECT_EQ(convertBytes(EPF_A4R4G4B4, le16({0xF000}), EPF_A8L8, 1, 1), (Bytes{255, 0}));
    // 0x8000 sets the alpha bit alone: the colour is black, so luminance is 0 in byte 0, and the
    // single alpha bit widens to 255 in byte 1.
    EXPECT_EQ(convertBytes(EPF_A1R5G5B5, le16({0x8000}), EPF_L8A8, 1, 1), (Bytes{0, 255}));
    // Pure green weighs 0.59.
    EXPECT_EQ(convertBytes(EPF_B8G8R8A8, {0, 255, 0, 255}, EPF_L8, 1, 1), (Bytes{150}));

    CCaptureLogger log;
    bool ok = true;
    // An A8 source is refused with the same message as the float format below.
    convertBytes(EPF_A8, {1}, EPF_L8, 1, 1, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("conversion to luminance from float format not implemented yet", ELL_ERROR));
    // Both refusals log the same text, so without clearing, the first message would satisfy the
    // second check.
    log.clear();
    convertBytes(EPF_RGBA32F, Bytes(16, 0), EPF_L8, 1, 1, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("conversion to luminance from float format not implemented yet", ELL_ERROR));
}

// Pixel values of the packed channel converters: source pixel bytes, expected
// destination bytes.
TEST(Convert, PackedChannelValues) {
    // Widening maps the largest value to the largest: 5-bit 16 becomes 132, since 16 * 255 / 31 =
    // 131.6, and 4-bit 10 becomes 10 * 1023 / 15 = 682. Narrowing drops low bits instead: 200 >> 3
    // = 25, where scaling would give 24.3. Grey 0x80 to R5G6B5 is therefore 16, 32, 16, packed as
    // 0x8410. A destination alpha missing from the source is filled with its maximum, except that
    // A8 repeats its value in all four channels.
    struct SCase {
        E_PIXEL_FORMAT from;
        Bytes source;
        E_PIXEL_FORMAT to;
        Bytes expected;
    } cases[] = {
        {EPF_R5G6B5, le16({0xFFFF}), EPF_R8G8B8A8, {255, 255, 255, 255}},
        {EPF_R5G6B5, le16({0xF800}), EPF_R8G8B8A8, {255, 0, 0, 255}},
        {EPF_R5G6B5, le16({16u << 11}), EPF_R8G8B8A8, {132, 0, 0, 255}},
        {EPF_A8R8G8B8, {255, 200, 0, 0}, EPF_R5G6B5, le16({25u << 11})},
        {EPF_A1R5G5B5, le16({0x8000}), EPF_A8R8G8B8, {255, 0, 0, 0}},
        {EPF_A1R5G5B5, le16({0x7FFF}), EPF_A8R8G8B8, {0, 255, 255, 255}},
        {EPF_A4R4G4B4, le16({0xFA00}), EPF_A2B10G10R10, le32({682u | (3u << 30)})},
        {EPF_A2B10G10R10, le32({2u << 30}), EPF_A8R8G8B8, {170, 0, 0, 0}},
        {EPF_A8, {0x5A}, EPF_R8G8B8A8, {0x5A, 0x5A, 0x5A, 0x5A}},
        {EPF_L8, {0x7B}, EPF_A8L8, {0xFF, 0x7B}},
        {EPF_L8, {0x7B}, EPF_L16, le16({0x7B7B})},
        {EPF_A8L8, {0x33, 0x80}, EPF_R5G6B5, le16({0x8410})},
        {EPF_A8L8, {0x33, 0x80}, EPF_L16, le16({0x8080})},
        {EPF_R8G8B8, {10, 20, 30}, EPF_R8G8B8A8, {10, 20, 30, 255}},
        {EPF_B8G8R8, {30, 20, 10}, EPF_R8G8B8A8, {10, 20, 30, 255}},
        {EPF_R8G8B8, {255, 0, 255}, EPF_A2B10G10R10, le32({1023u | (1023u << 20) | (3u << 30)})},
        {EPF_R8G8B8, {0xF8, 0xFC, 0xF8}, EPF_R5G6B5, le16({0xFFFF})},
        {EPF_R4G4B4A4, le16({0x1234}), EPF_A4R4G4B4, le16({0x4123})},
        {EPF_A1R5G5B5, le16({0x8000 | (31u << 10)}), EPF_R5G5B5A1, le16({0xF801})},
        {EPF_DEPTH24, le32({0xABCDEF12}), EPF_DEPTH32, le32({0xABCDEF00})},
        {EPF_DEPTH32, le32({0x12345678}), EPF_DEPTH16, le16({0x1234})},
        {EPF_L16, le16({0xABCD}), EPF_L8, {0xAB}},
        {EPF_R8G8B8A8, {1, 2, 3, 0x9C}, EPF_A8, {0x9C}},
        // Into a 3-byte destination only the pixel's own bytes are written.
        {EPF_R5G6B5, le16({0xF800, 0x001F}), EPF_B8G8R8, {0, 0, 255, 255, 0, 0}},
        {EPF_L16, le16({0x8000}), EPF_R8G8B8, {0x80, 0x80, 0x80}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(getName(c.from)) + " to " + getName(c.to));
        // The width follows from the source bytes, so a case may hold several pixels: the 4 bytes
        // going from R5G6B5 to B8G8R8 make 4 / 2 = 2 of them.
        u32 width = (u32)(c.source.size() / getDesc(c.from).bytesPerPixel);
        bool ok = false;
        EXPECT_EQ(convertBytes(c.from, c.source, c.to, width, 1, false, &ok), c.expected);
        EXPECT_TRUE(ok);
    }
}

TEST(Convert, ThreeByteDestinationStaysInsideItsPitch) {
    Bytes source = le16({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    // Two 3-byte pixels fill 6 bytes of the 7-byte pitch, leaving offsets 6 and 13 as guards.
    // Storing a whole 4-byte word for the last pixel of a row would overwrite them.
    Bytes out(14, 0xEE);
    ASSERT_TRUE(convert(EPF_R5G6B5, source.data(), 4, EPF_R8G8B8, out.data(), 7, 2, 2, false));
    EXPECT_EQ(out, (Bytes{255, 255, 255, 255, 255, 255, 0xEE, 255, 255, 255, 255, 255, 255, 0xEE}));
}

TEST(Convert, CompressedSourcesAndDestinations) {
    CCaptureLogger log;
    Bytes data(64, 0);
    Bytes out(256, 0);
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_S3TC_DXT5, data.data(), 0, EPF_R8G8B8A8, out.data(), 0, 4, 4, false));
    EXPECT_TRUE(log.contains("decompression of DXT formats not implemented", ELL_ERROR));
    log.clear();
    EXPECT_FALSE(convert(EPF_COMPRESSED_ATC_RGB, data.data(), 0, EPF_R8G8B8A8, out.data(), 0, 4, 4, false));
    EXPECT_TRUE(log.contains("decompressing ATC formats not supported", ELL_ERROR));
    log.clear();
    // The same conversion as before except for the explicit pitch, and the message changes: the
    // pitch is tested before the ATC format is. The wording names PVRTC although the source is
    // ATC.
    EXPECT_FALSE(convert(EPF_COMPRESSED_ATC_RGB, data.data(), 16, EPF_R8G8B8A8, out.data(), 0, 4, 4, false));
    EXPECT_TRUE(log.contains("decompressing PVRTC formats with non \"natural\" pitch size not supported", ELL_ERROR));
    log.clear();
    // Compressing is refused whatever the source holds, and the message carries the name of the
    // destination format.
    EXPECT_FALSE(convert(EPF_R8G8B8A8, out.data(), 0, EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, 8, 8, false));
    EXPECT_TRUE(log.contains("Compressed destination format not supported: COMPRESSED_RGBA_PVRTC_4BPP", ELL_ERROR));
}

TEST(Convert, PVRTCExpansionDirectAndSlowPath) {
    // 8 x 8 pixels, 2 x 2 blocks, each with its own opaque colours and a
    // modulation pattern, so that every pixel differs.
    Bytes data;
    // Each block is 8 bytes, modulation word first and colour word second. The byte 0x1B holds the
    // 2-bit values 0, 1, 2 and 3, and multiplying by up to 4 gives at most 0x6C, so no carry
    // crosses bytes.
    for (u32 i = 0; i < 4; ++i) {
        Bytes mod = le32({0x1B1B1B1Bu * (i + 1)});
        // The product is masked before the OR. Bits 15 and 31, which mark the two colours as
        // opaque, come from the constant alone, and bit 0, which selects punch-through, stays
        // clear. For i = 1 the word is 0x8C628C62.
        Bytes colour = le32({0x80008000u | (i * 0x0C630C63u & 0x7FFE7FFEu)});
        data.insert(data.end(), mod.begin(), mod.end());
        data.insert(data.end(), colour.begin(), colour.end());
    }
    CCaptureLogger log;
    Bytes direct(8 * 8 * 4, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, direct.data(), 0, 8, 8, false));
    // An empty log shows that the direct path was taken, since the slow path writes a warning.
    EXPECT_TRUE(log.entries().empty());
    Bytes reference(8 * 8 * 4, 0);
    // The 32 is the data size, 4 blocks of 8 bytes. Calling the decoder itself gives a result that
    // does not depend on convert.
    ASSERT_TRUE(pvrtc::decompress(data.data(), 32, false, 8, 8, reference.data()));
    EXPECT_EQ(direct, reference);

    Bytes flipped(8 * 8 * 4, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, flipped.data(), 0, 8, 8, true));
    // A row is 8 * 4 = 32 bytes, and row y of the flipped image must be row 7 - y of the
    // reference.
    for (u32 y = 0; y < 8; ++y)
        EXPECT_EQ(0, std::memcmp(&flipped[y * 32], &reference[(7 - y) * 32], 32)) << y;

    Bytes slow(8 * 8 * 2, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R5G6B5, slow.data(), 0, 8, 8, false));
    EXPECT_TRUE(log.contains("slow path decompression: destination is not R8G8B8A8 or does not have the \"natural\" "
                             "pitch of that format",
                             ELL_WARNING));
    // The slow path must give the same bytes as decompressing to R8G8B8A8 and converting that in a
    // second call.
    Bytes twoStep(8 * 8 * 2, 0);
    ASSERT_TRUE(convert(EPF_R8G8B8A8, reference.data(), 0, EPF_R5G6B5, twoStep.data(), 0, 8, 8, false));
    EXPECT_EQ(slow, twoStep);
}

TEST(Convert, InPlaceNeedsEqualNaturalPitches) {
    CCaptureLogger log;
    Bytes buffer = le16({0xF800, 0x07E0});
    EXPECT_TRUE(convert(EPF_R5G6B5, buffer.data(), 0, EPF_A1R5G5B5, buffer.data(), 0, 2, 1, false));
    // Red 31 moves from bits 11-15 to bits 10-14, giving 0x7C00. Green loses its lowest bit, 63 >>
    // 1 = 31, giving 0x03E0. The source has no alpha, so bit 15 is set in both.
    EXPECT_EQ(buffer, le16({0x7C00 | 0x8000, 0x03E0 | 0x8000}));
    Bytes wide(16, 0);
    // At width 2 the natural pitches are 8 and 4 bytes.
    EXPECT_FALSE(convert(EPF_R8G8B8A8, wide.data(), 0, EPF_R5G6B5, wide.data(), 0, 2, 1, false));
    EXPECT_TRUE(log.contains("in place conversion with different format pitches not supported", ELL_ERROR));
    log.clear();
    // Both formats have the natural pitch 4 here; it is the explicit 8 for the destination that
    // causes the refusal.
    EXPECT_FALSE(convert(EPF_R5G6B5, wide.data(), 4, EPF_A1R5G5B5, wide.data(), 8, 2, 1, false));
    EXPECT_TRUE(log.contains("in place conversion with different format pitches not supported", ELL_ERROR));
}

// Every pair of formats whose natural pitches allow one buffer: converting in
// place gives the bytes (and the answer) of converting into a second buffer,
// with and without flip, for an odd and an even row count.
TEST(Convert, InPlaceEqualsOutOfPlaceForEveryPair) {
    CCaptureLogger log; // keeps the expected refusals quiet
    // The fixed seed repeats the same bytes on each run, so a failing pair can be reproduced.
    std::mt19937 random(1234);
    const u32 width = 8;
    // Counts accepted conversions. Refused pairs agree trivially, so without the lower bound at
    // the end the test would also pass if convert refused everything.
    int pairsChecked = 0;
    // EPF_UNKNOWN ends the range: every value below it is used as a format, compressed ones
    // included.
    for (u32 from = 0; from < EPF_UNKNOWN; ++from) {
        for (u32 to = 0; to < EPF_UNKNOWN; ++to) {
            E_PIXEL_FORMAT sf = (E_PIXEL_FORMAT)from;
            E_PIXEL_FORMAT df = (E_PIXEL_FORMAT)to;
            if (computePitch(sf, width) != computePitch(df, width))
                continue;
            // With 3 rows a flip has a middle row that swaps with no other and still needs
            // converting; with 4 rows each row has a partner.
            for (u32 height : {3u, 4u}) {
                for (bool flip : {false, true}) {
                    SCOPED_TRACE(std::string(getName(sf)) + " to " + getName(df) + " height " +
                                 std::to_string(height) + (flip ? " flipped" : ""));
                    // One buffer has to hold the image in both formats, so it takes the larger
                    // size.
                    size_t size = std::max(computeSizeInBytes(sf, width, height), computeSizeInBytes(df, width, height));
                    Bytes source(size);
                    for (u8& b : source)
                        b = (u8)random();
                    Bytes separate(size, 0xEE);
                    bool expected = convert(sf, source.data(), 0, df, separate.data(), 0, width, height, flip);
                    Bytes inPlace = source;
                    bool actual = convert(sf, inPlace.data(), 0, df, inPlace.data(), 0, width, height, flip);
                    ASSERT_EQ(actual, expected);
                    if (!expected)
                        continue;
                    // Bytes past the converted image are left out of the comparison: there the
                    // in-place buffer may still hold source data, while the separate one holds its
                    // 0xEE fill.
                    size_t written = getDesc(df).flags & EPFF_COMPRESSED ? computeSizeInBytes(df, width, height)
                                                                          : (size_t)computePitch(df, width) * height;
                    EXPECT_EQ(Bytes(inPlace.begin(), inPlace.begin() + written),
                              Bytes(separate.begin(), separate.begin() + written));
                    ++pairsChecked;
                }
            }
        }
    }
    // Same-format pairs alone give 4 checks per format; many mixed pairs add to them.
    EXPECT_GT(pairsChecked, 4 * 30);
}

TEST(Palette, IndexBitOrders) {
    const Bytes palette = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    // Palette entry k is 10 + k, so an expected byte gives its index away. Indices are read from
    // the top bits down: 0xB0 is 1011 0000 and starts 11, 10, 11, 11; 0xE4 is the pairs 3, 2, 1,
    // 0; 0x5A is 5 and then 10.
    struct SCase {
        u8 bits;
        Bytes source;
        u32 width;
        Bytes expected;
    } cases[] = {
        {1, {0xB0}, 8, {11, 10, 11, 11, 10, 10, 10, 10}},
        {2, {0xE4}, 4, {13, 12, 11, 10}},
        {4, {0x5A}, 2, {15, 20}},
        {8, {0x03, 0x0F}, 2, {13, 25}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE((int)c.bits);
        Bytes out(c.width, 0);
        ASSERT_TRUE(unpackPalettized(c.source.data(), 0, c.bits, EPF_L8, palette.data(), out.data(), c.width,
                                     c.width, 1, false));
        EXPECT_EQ(out, c.expected);
    }
    // Width 3 at 1 bit uses one byte per row; rows follow the pitch, flipped.
    const Bytes rows = {0xA0, 0xFF, 0x40, 0xFF};
    const Bytes words = le16({0x1111, 0x2222});
    Bytes out(12, 0);
    // The top three bits of 0x40 are 0, 1, 0 and those of 0xA0 are 1, 0, 1. Flipped, the 0x40 row
    // comes out first. The 0xFF bytes are padding under the source pitch of 2 and must not be read
    // as indices.
    ASSERT_TRUE(unpackPalettized(rows.data(), 2, 1, EPF_R5G6B5, words.data(), out.data(), 6, 3, 2, true));
    EXPECT_EQ(out, (Bytes{0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22}));
    Bytes quad(4, 0);
    const Bytes colours = le32({0x04030201, 0x08070605});
    // Starts at the 0x40 byte, whose top bit is 0, so the single pixel takes entry 0 with all four
    // of its bytes.
    ASSERT_TRUE(unpackPalettized(rows.data() + 2, 1, 1, EPF_R8G8B8A8, colours.data(), quad.data(), 4, 1, 1, false));
    EXPECT_EQ(quad, (Bytes{1, 2, 3, 4}));
}

TEST(Palette, Refusals) {
    CCaptureLogger log;
    Bytes buffer(16, 0);
    // Room for 256 entries of 4 bytes, the most that 8-bit indices can address in the formats used
    // here.
    Bytes palette(256 * 4, 0);
    EXPECT_FALSE(unpackPalettized(buffer.data(), 4, 8, EPF_L8, palette.data(), buffer.data(), 4, 4, 1, false));
    EXPECT_TRUE(log.contains("in-place unpacking of palettized image not supported", ELL_ERROR));
    Bytes out(64, 0);
    for (u8 bits : {0, 3, 16}) {
        log.clear();
        EXPECT_FALSE(unpackPalettized(buffer.data(), 4, bits, EPF_L8, palette.data(), out.data(), 4, 4, 1, false));
        EXPECT_TRUE(log.contains("invalid bpp value: should be 1, 2, 4 or 8", ELL_ERROR)) << (int)bits;
    }
    log.clear();
    EXPECT_FALSE(unpackPalettized(buffer.data(), 4, 8, EPF_R8G8B8, palette.data(), out.data(), 12, 4, 1, false));
    EXPECT_TRUE(log.contains("palette format not supported: R8G8B8", ELL_ERROR));
    // An empty image succeeds, as it does with convert.
    EXPECT_TRUE(unpackPalettized(buffer.data(), 4, 8, EPF_L8, palette.data(), out.data(), 4, 0, 0, false));
}

// The vector row kernels (SSSE3 alone, and with AVX2 where the processor has
// it) against the scalar loops, for every pair of uncompressed formats:
// widths around the kernels' step sizes, both row orders, into a second
// buffer and (where pitches allow) in place.
TEST(Convert, VectorKernelsEqualScalarForEveryPair) {
    if (!vectorPathsAvailable())
        GTEST_SKIP() << "no SSSE3 on this processor";
    CCaptureLogger log; // keeps the expected refusals quiet
    std::mt19937 random(99);
    // The two switches outlive this test, and a failing ASSERT leaves the function at once. The
    // destructor turns them back on in that case too, so later tests do not run with the vector
    // paths disabled.
    struct SRestore {
        ~SRestore() {
            setVectorPathsEnabled(true);
            setWideVectorPathsEnabled(true);
        }
    } restore;
    for (u32 from = 0; from < EPF_UNKNOWN; ++from) {
        for (u32 to = 0; to < EPF_UNKNOWN; ++to) {
            E_PIXEL_FORMAT sf = (E_PIXEL_FORMAT)from;
            E_PIXEL_FORMAT df = (E_PIXEL_FORMAT)to;
            if ((getDesc(sf).flags | getDesc(df).flags) & EPFF_COMPRESSED)
                continue;
            for (u32 width : {1u, 4u, 5u, 6u, 7u, 8u, 13u, 16u, 17u, 37u, 300u}) {
                // Two rows at width 300 and three at the others, so flips run both with and
                // without a middle row.
                const u32 height = width == 300 ? 2 : 3;
                const bool samePitch = computePitch(sf, width) == computePitch(df, width);
                // Bit 0 of mode is the flip and bit 1 selects in place; modes 2 and 3 run only
                // when both formats have the same pitch at this width.
                for (int mode = 0; mode < (samePitch ? 4 : 2); ++mode) {
                    const bool flip = (mode & 1) != 0;
                    const bool inPlace = mode >= 2;
                    SCOPED_TRACE(std::string(getName(sf)) + " to " + getName(df) + " width " +
                                 std::to_string(width) + (flip ? " flipped" : "") + (inPlace ? " in place" : ""));
                    size_t size = std::max(computeSizeInBytes(sf, width, height), computeSizeInBytes(df, width, height));
                    Bytes source(size);
                    for (u8& b : source)
                        b = (u8)random();
                    // 0 scalar, 1 SSSE3, 2 SSSE3 and AVX2.
                    Bytes results[3];
                    bool answers[3];
                    for (int level = 0; level < 3; ++level) {
                        // Level 0 switches both kinds off, level 1 leaves only the wide one off,
                        // and level 2 has both on.
                        setVectorPathsEnabled(level >= 1);
                        setWideVectorPathsEnabled(level == 2);
                        // Each level starts from its own copy of the source or a fresh 0xEE fill.
                        // Reusing a buffer in place would convert pixels that an earlier level had
                        // already converted.
                        results[level] = inPlace ? source : Bytes(size, 0xEE);
                        // Taken after the assignment above, which may reallocate the vector's
                        // storage.
                        const u8* in = inPlace ? results[level].data() : source.data();
                        answers[level] = convert(sf, in, 0, df, results[level].data(), 0, width, height, flip);
                    }
                    for (int level = 1; level < 3; ++level) {
                        ASSERT_EQ(answers[level], answers[0]) << "level " << level;
                        // The whole buffer is compared, even after a refusal. All levels began
                        // with identical bytes, so a kernel that writes past the pixels the scalar
                        // loop writes is noticed as well.
                        ASSERT_EQ(results[level], results[0]) << "level " << level;
                    }
                }
            }
        }
    }
}
