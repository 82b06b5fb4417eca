// The descriptor table checked row by row against an independent transcription
// of the format list, plus the size, lookup and byte-swap queries.
#include "quarn/video/image/EPixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::pixel_format;

namespace {

// Checks the pixel format table against rows written out by hand, then the queries built on it.
// Each row is matched by position with the format of the same value, so the rows must stay in enum
// order with the unnamed one last. Lists and flags are kept as short text, which two small parsers
// turn into numbers for the comparison. The query tests need no rows: they pass formats directly
// and compare with sizes, lookups and bytes worked out by hand.
struct SExpectedRow {
    const char* name;       // nullptr for EPF_UNKNOWN
    const char* flags;      // letters A F L C D S P
    int component;          // E_PIXEL_COMPONENT_TYPE
    int packedWord;         // getPackedType
    int bytes, bits, channels;
    const char* block;      // "w x h x d"
    int minimum;
    u32 masks[4];
    const char* channelBits; // "r/g/b/a"
    const char* shifts;
    const char* positions;   // "-" = 255
};

// Short names keep each row on one line; they are int because the row fields they fill are int.
const int U8W = EPCT_UINT8, U16W = EPCT_UINT16, U32W = EPCT_UINT32, F16W = EPCT_FLOAT16, F32W = EPCT_FLOAT32,
          NONEW = EPCT_NONE;

// Masks are not unique: the compressed and the float rows all have four zero masks. That is why
// the mask lookup may answer with an earlier row than the one being checked.
const SExpectedRow Rows[] = {
    {"L8", "L", U8W, U8W, 1, 8, 1, "1x1x1", 0, {0xFF, 0xFF, 0xFF, 0}, "8/8/8/0", "0/0/0/0", "0/0/0/-"},
    {"L16", "L", U16W, U16W, 2, 16, 1, "1x1x1", 0, {0xFFFF, 0xFFFF, 0xFFFF, 0}, "16/16/16/0", "0/0/0/0", "0/0/0/-"},
    {"A8", "A", U8W, U8W, 1, 8, 1, "1x1x1", 0, {0, 0, 0, 0xFF}, "0/0/0/8", "0/0/0/0", "-/-/-/0"},
    {"A8L8", "AL", U8W, U16W, 2, 16, 2, "1x1x1", 0, {0xFF00, 0xFF00, 0xFF00, 0xFF}, "8/8/8/8", "8/8/8/0", "1/1/1/0"},
    {"L8A8", "AL", U8W, U16W, 2, 16, 2, "1x1x1", 0, {0xFF, 0xFF, 0xFF, 0xFF00}, "8/8/8/8", "0/0/0/8", "0/0/0/1"},
    {"R5G6B5", "P", U16W, U16W, 2, 16, 3, "1x1x1", 0, {0xF800, 0x7E0, 0x1F, 0}, "5/6/5/0", "11/5/0/0", "-/-/-/-"},
    {"A4R4G4B4", "AP", U16W, U16W, 2, 16, 4, "1x1x1", 0, {0xF00, 0xF0, 0xF, 0xF000}, "4/4/4/4", "8/4/0/12", "-/-/-/-"},
    {"R4G4B4A4", "AP", U16W, U16W, 2, 16, 4, "1x1x1", 0, {0xF000, 0xF00, 0xF0, 0xF}, "4/4/4/4", "12/8/4/0", "-/-/-/-"},
    {"A1R5G5B5", "AP", U16W, U16W, 2, 16, 4, "1x1x1", 0, {0x7C00, 0x3E0, 0x1F, 0x8000}, "5/5/5/1", "10/5/0/15", "-/-/-/-"},
    {"R5G5B5A1", "AP", U16W, U16W, 2, 16, 4, "1x1x1", 0, {0xF800, 0x7C0, 0x3E, 0x1}, "5/5/5/1", "11/6/1/0", "-/-/-/-"},
    {"R8G8B8", "", U8W, U32W, 3, 24, 3, "1x1x1", 0, {0xFF, 0xFF00, 0xFF0000, 0}, "8/8/8/0", "0/8/16/0", "0/1/2/-"},
    {"B8G8R8", "", U8W, U32W, 3, 24, 3, "1x1x1", 0, {0xFF0000, 0xFF00, 0xFF, 0}, "8/8/8/0", "16/8/0/0", "2/1/0/-"},
    {"A8R8G8B8", "A", U8W, U32W, 4, 32, 4, "1x1x1", 0, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, "8/8/8/8", "8/16/24/0", "1/2/3/0"},
    {"B8G8R8A8", "A", U8W, U32W, 4, 32, 4, "1x1x1", 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, "8/8/8/8", "16/8/0/24", "2/1/0/3"},
    {"R8G8B8A8", "A", U8W, U32W, 4, 32, 4, "1x1x1", 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, "8/8/8/8", "0/8/16/24", "0/1/2/3"},
    {"A8B8G8R8", "A", U8W, U32W, 4, 32, 4, "1x1x1", 0, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, "8/8/8/8", "24/16/8/0", "3/2/1/0"},
    {"A2B10G10R10", "AP", U32W, U32W, 4, 32, 4, "1x1x1", 0, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, "10/10/10/2", "0/10/20/30", "-/-/-/-"},
    {"COMPRESSED_RGB_S3TC_DXT1", "C", U8W, U32W, 8, 4, 3, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGBA_S3TC_DXT1", "AC", U8W, U32W, 8, 4, 4, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGBA_S3TC_DXT3", "AC", U8W, U32W, 16, 8, 4, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGBA_S3TC_DXT5", "AC", U8W, U32W, 16, 8, 4, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_ATC_RGB", "C", U8W, U32W, 8, 4, 3, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_ATC_RGBA", "AC", U8W, U32W, 16, 8, 4, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_ATC_ALPHA_INTERP", "AC", U8W, U32W, 16, 8, 4, "4x4x1", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGB_PVRTC_2BPP", "C", U8W, U32W, 8, 2, 3, "8x4x1", 32, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGBA_PVRTC_2BPP", "AC", U8W, U32W, 8, 2, 4, "8x4x1", 32, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGB_PVRTC_4BPP", "C", U8W, U32W, 8, 4, 3, "4x4x1", 32, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"COMPRESSED_RGBA_PVRTC_4BPP", "AC", U8W, U32W, 8, 4, 4, "4x4x1", 32, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"RGB16F", "F", F16W, NONEW, 6, 48, 3, "1x1x1", 0, {0, 0, 0, 0}, "16/16/16/0", "0/0/0/0", "0/1/2/-"},
    {"RGBA16F", "AF", F16W, NONEW, 8, 64, 4, "1x1x1", 0, {0, 0, 0, 0}, "16/16/16/16", "0/0/0/0", "0/1/2/3"},
    {"RGB32F", "F", F32W, NONEW, 12, 96, 3, "1x1x1", 0, {0, 0, 0, 0}, "32/32/32/0", "0/0/0/0", "0/1/2/-"},
    {"RGBA32F", "AF", F32W, NONEW, 16, 128, 4, "1x1x1", 0, {0, 0, 0, 0}, "32/32/32/32", "0/0/0/0", "0/1/2/3"},
    {"DEPTH16", "D", U16W, U16W, 2, 16, 1, "1x1x1", 0, {0xFFFF, 0, 0, 0}, "16/0/0/0", "0/0/0/0", "0/-/-/-"},
    {"DEPTH24", "DP", U32W, U32W, 4, 32, 1, "1x1x1", 0, {0xFFFFFF00, 0, 0, 0}, "24/0/0/0", "8/0/0/0", "0/-/-/-"},
    {"DEPTH32", "D", U32W, U32W, 4, 32, 1, "1x1x1", 0, {0xFFFFFFFF, 0, 0, 0}, "32/0/0/0", "0/0/0/0", "0/-/-/-"},
    {"DEPTH24_STENCIL8", "DSP", U32W, U32W, 4, 32, 2, "1x1x1", 0, {0xFFFFFF00, 0xFF, 0, 0}, "24/8/0/0", "8/0/0/0", "-/-/-/-"},
    {"STENCIL1", "SP", NONEW, NONEW, 1, 1, 1, "1x1x1", 0, {0xFFFFFFFE, 0, 0, 0}, "1/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"STENCIL4", "SP", NONEW, NONEW, 1, 4, 1, "1x1x1", 0, {0xFFFFFFF8, 0, 0, 0}, "4/0/0/0", "0/0/0/0", "-/-/-/-"},
    {"STENCIL8", "S", U8W, U8W, 1, 8, 1, "1x1x1", 0, {0xFFFFFFF0, 0, 0, 0}, "8/0/0/0", "0/0/0/0", "0/-/-/-"},
    {nullptr, "", U8W, U16W, 0, 0, 0, "0x0x0", 0, {0, 0, 0, 0}, "0/0/0/0", "0/0/0/0", "-/-/-/-"},
};

// Splits at the separator, so "5/6/5/0" gives 5, 6, 5, 0 and "4x4x1" with 'x' gives 4, 4, 1. A
// dash becomes 255, the table's mark for a channel without a byte position. Any other text that
// does not start with a number makes std::stoi throw.
std::vector<int> parseList(const std::string& text, char separator) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, separator))
        values.push_back(item == "-" ? 255 : std::stoi(item));
    return values;
}

// Each letter adds one flag, so "DSP" is depth, stencil and packed, and an empty string gives 0. A
// letter without a case adds nothing, so a new flag needs its own case here.
u32 parseFlags(const char* letters) {
    u32 flags = 0;
    for (const char* c = letters; *c; ++c) {
        switch (*c) {
        case 'A': flags |= EPFF_ALPHA; break;
        case 'F': flags |= EPFF_FLOAT; break;
        case 'L': flags |= EPFF_LUMINANCE; break;
        case 'C': flags |= EPFF_COMPRESSED; break;
        case 'D': flags |= EPFF_DEPTH; break;
        case 'S': flags |= EPFF_STENCIL; break;
        case 'P': flags |= EPFF_PACKED; break;
        }
    }
    return flags;
}

} // namespace

TEST(PixelFormatTable, EveryRowAndFieldMatchesTheFormatList) {
    // Fatal on purpose: the loop below indexes Rows up to EPF_COUNT, and a shorter array would be
    // read past its end.
    ASSERT_EQ(sizeof(Rows) / sizeof(Rows[0]), (size_t)EPF_COUNT);
    ASSERT_EQ(EPF_COUNT, 40);
    // The pointer is null, so only its type can tell which enum's names are wanted.
    const char* const* names = getStringsInternal((const E_PIXEL_FORMAT*)nullptr);
    for (u32 i = 0; i < EPF_COUNT; ++i) {
        const SExpectedRow& row = Rows[i];
        const SPixelFormatDesc& d = detail::PFDTable[i];
        // Adds the format's name to every failure in this pass; the row without a name needs the
        // fallback.
        SCOPED_TRACE(row.name ? row.name : "unknown");
        if (row.name) {
            // The name must be known to exist before its text is compared. For the unnamed format
            // the list holds a null entry, while getName is expected to give readable text.
            ASSERT_NE(names[i], nullptr);
            EXPECT_STREQ(names[i], row.name);
            EXPECT_STREQ(getName((E_PIXEL_FORMAT)i), row.name);
        } else {
            EXPECT_EQ(names[i], nullptr);
            EXPECT_STREQ(getName((E_PIXEL_FORMAT)i), "unknown");
        }
        // The whole flag word is compared, so a flag too many fails as well as a missing one.
        EXPECT_EQ(d.flags, parseFlags(row.flags));
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d.masks[c], row.masks[c]) << "mask " << c;
        EXPECT_EQ(d.componentType, row.component);
        EXPECT_EQ((int)getPackedType((E_PIXEL_FORMAT)i), row.packedWord);
        EXPECT_EQ(d.bytesPerPixel, row.bytes);
        EXPECT_EQ(d.bitsPerPixel, row.bits);
        EXPECT_EQ(d.channelCount, row.channels);
        std::vector<int> bits = parseList(row.channelBits, '/');
        std::vector<int> shifts = parseList(row.shifts, '/');
        std::vector<int> positions = parseList(row.positions, '/');
        // This list has three entries where the others have four, so it is checked outside the
        // channel loop.
        std::vector<int> block = parseList(row.block, 'x');
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(d.channelBits[c], bits[c]) << "bits " << c;
            EXPECT_EQ(d.channelShift[c], shifts[c]) << "shift " << c;
            EXPECT_EQ(d.componentIndex[c], positions[c]) << "position " << c;
        }
        EXPECT_EQ(d.blockWidth, block[0]);
        EXPECT_EQ(d.blockHeight, block[1]);
        EXPECT_EQ(d.blockDepth, block[2]);
        EXPECT_EQ(d.minSizeInBytes, row.minimum);
        // The mask lookup finds this row or an earlier one with the same masks.
        EXPECT_LE((u32)getFormat(d.masks[0], d.masks[1], d.masks[2], d.masks[3]), i);
    }
    // The null entry also ends the name list, which works only while the unnamed format is the
    // last one.
    EXPECT_EQ(names[EPF_COUNT - 1], nullptr);
}

// The PVRTC cases show that the minimum applies to the size but not to the pitch. At 2 bpp a 9 x 4
// image is two blocks wide, so its pitch is 16, and its single row of blocks is raised from 16 to
// 32 bytes. Partial blocks count as whole: DXT5 at 5 x 5 takes 2 x 2 blocks of 16 bytes, pitch 32
// and size 64.
TEST(PixelFormatQueries, PitchAndImageSizes) {
    struct SCase {
        E_PIXEL_FORMAT format;
        u32 width, height, pitch, size;
    } cases[] = {
        {EPF_R8G8B8, 5, 1, 15, 15},
        {EPF_STENCIL1, 7, 3, 0, 0},
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 9, 4, 16, 32},
        {EPF_COMPRESSED_RGB_PVRTC_4BPP, 9, 4, 24, 32},
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 1, 1, 8, 8},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, 4, 4, 8, 32},
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 16, 8, 16, 32},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 5, 5, 32, 64},
        {EPF_COMPRESSED_ATC_RGB, 4, 4, 8, 8},
        {EPF_UNKNOWN, 16, 16, 0, 0},
        {EPF_RGBA32F, 3, 2, 48, 96},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(getName(c.format));
        EXPECT_EQ(computePitch(c.format, c.width), c.pitch);
        EXPECT_EQ(computeSizeInBytes(c.format, c.width, c.height), c.size);
        // The unsigned 3 is a depth. The minimum counts for each slice: three slices of the 9 x 4
        // image at 2 bpp take 96 bytes, not 48.
        EXPECT_EQ(computeSizeInBytes(c.format, c.width, c.height, 3u), c.size * 3);
    }
    // Out-of-range values read as EPF_UNKNOWN instead of outside the table.
    EXPECT_EQ(computePitch((E_PIXEL_FORMAT)200, 16), 0u);
    // 200 lies well beyond the 40 formats.
    EXPECT_STREQ(getName((E_PIXEL_FORMAT)200), "unknown");
}

// A size that does not fit in 32 bits must come back as 0, not as its low bits. 16384 x 8192 at 4
// bytes is 2^29 and fits, while the same width squared with depth 4 is exactly 2^32, the first
// value that does not.
TEST(PixelFormatQueries, SizesThatDoNotFitAre0) {
    EXPECT_EQ(computePitch(EPF_RGBA32F, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 65536, 65536), 0u);
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 16384, 8192), 0x20000000u);
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 16384, 16384, 4u), 0u);
    // Here the first level alone already takes 2^32 bytes.
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 32768, 32768, 2, false), 0u);
}

TEST(PixelFormatQueries, MipLevelsAndChains) {
    // Level 7 of 256 x 64 is 2 x 1 pixels, as the height stops at 1: 8 bytes. With uniform pitch,
    // in the next case, the row keeps all 256 pixels and takes 1024.
    EXPECT_EQ(computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, 7, false), 8u);
    EXPECT_EQ(computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, 7, true), 1024u);
    // Levels past the end of the chain stay at 1 x 1. Levels of 32 and more matter because
    // shifting a 32-bit value that far is undefined in C++.
    EXPECT_EQ(computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, 40, false), 4u);
    EXPECT_EQ(computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, 255, false), 4u);
    // Depth halves as well: level 2 of 16 x 16 x 8 is 4 x 4 x 2.
    EXPECT_EQ(computeMipmapSizeInBytes(EPF_R8G8B8A8, 16, 16, 8u, 2, false), 4u * 4 * 4 * 2);
    EXPECT_EQ(computeMipmapSizeInBytes(EPF_R8G8B8A8, 16, 16, 8u, 32, false), 4u);
    // The u8 cast picks a level count, where a plain unsigned value in this place is a depth. The
    // four levels have 64 + 16 + 4 + 1 = 85 pixels of 4 bytes.
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 8, 8, (u8)4, false), 340u);
    // The first level is four blocks, 32 bytes, and each smaller one is raised to the 32-byte
    // minimum, so four levels take 128.
    EXPECT_EQ(computeSizeInBytes(EPF_COMPRESSED_RGB_PVRTC_4BPP, 8, 8, (u8)4, false), 128u);
    // A chain of no levels has no size.
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 8, 8, (u8)0, false), 0u);
    // Uniform pitch: every level keeps the 8-pixel width.
    EXPECT_EQ(computeSizeInBytes(EPF_R8G8B8A8, 8, 8, (u8)4, true), 32u * (8 + 4 + 2 + 1));
    // Volume chain: 4x4x4 + 2x2x2 + 1x1x1 pixels.
    EXPECT_EQ(computeSizeInBytes(EPF_L8, 4, 4, 4u, (u8)3, false), 64u + 8 + 1);
}

TEST(PixelFormatQueries, FormatByMasks) {
    EXPECT_EQ(getFormat(0xFF, 0xFF00, 0xFF0000, 0xFF000000), EPF_R8G8B8A8);
    EXPECT_EQ(getFormat(0xF800, 0x7E0, 0x1F, 0), EPF_R5G6B5);
    // Many formats share four zero masks; the first of them in enum order is expected.
    EXPECT_EQ(getFormat(0, 0, 0, 0), EPF_COMPRESSED_RGB_S3TC_DXT1);
    // Masks that match no row give the unknown format, not the nearest one.
    EXPECT_EQ(getFormat(1, 2, 3, 4), EPF_UNKNOWN);
}

// The entry at a channel's position in the destination holds its position in the source. The
// filler 9 shows which entries were left unwritten.
TEST(PixelFormatQueries, RelativeSwizzleTable) {
    u8 table[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_R8G8B8A8, EPF_B8G8R8A8, table);
    EXPECT_EQ(std::vector<int>(table, table + 4), (std::vector<int>{2, 1, 0, 3}));
    u8 noAlpha[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_R8G8B8, EPF_A8R8G8B8, noAlpha);
    // Red moves from byte 0 to byte 1, green and blue likewise. The source has no alpha, so entry
    // 0 keeps its filler.
    EXPECT_EQ(std::vector<int>(noAlpha, noAlpha + 4), (std::vector<int>{9, 0, 1, 2}));
    u8 luminance[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_L8A8, EPF_A8L8, luminance);
    // Red, green and blue share one luminance byte here, so only two entries are written.
    EXPECT_EQ(std::vector<int>(luminance, luminance + 4), (std::vector<int>{1, 0, 9, 9}));
}

TEST(PixelFormatQueries, SwapBytes) {
    const u8 source[6] = {1, 2, 3, 4, 5, 6};
    u8 out[6];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_TRUE(swapBytes(EPF_R5G6B5, source, 6, false, out));
    // The format is one 16-bit word per pixel, so bytes swap in pairs.
    EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{2, 1, 4, 3, 6, 5}));

    std::memset(out, 0xEE, sizeof(out));
    EXPECT_TRUE(swapBytes(EPF_DEPTH32, source, 6, false, out));
    // Six bytes hold one whole 32-bit group; the two left over are not written, as the filler
    // shows.
    EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{4, 3, 2, 1, 0xEE, 0xEE}));

    std::memset(out, 0xEE, sizeof(out));
    EXPECT_TRUE(swapBytes(EPF_RGBA16F, source, 5, false, out));
    // The swap goes by 16-bit component, not by the 8-byte pixel. Five bytes hold two components,
    // and the odd byte is left out.
    EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{2, 1, 4, 3, 0xEE, 0xEE}));

    // Four separate byte channels have no byte order to swap, unlike the packed 32-bit format
    // further down.
    EXPECT_FALSE(swapBytes(EPF_R8G8B8A8, source, 6, false, out));
    EXPECT_FALSE(swapBytes(EPF_COMPRESSED_RGBA_PVRTC_4BPP, source, 6, false, out));
    // With the fourth argument true, every format is refused, even those swapped above.
    for (u32 f = 0; f < EPF_COUNT; ++f)
        EXPECT_FALSE(swapBytes((E_PIXEL_FORMAT)f, source, 6, true, out)) << f;

    // In place: each group is read before it is written.
    u8 inPlace[4] = {1, 2, 3, 4};
    // Source and destination are the same buffer, so writing a byte before its partner was read
    // would lose data.
    EXPECT_TRUE(swapBytes(EPF_A2B10G10R10, inPlace, 4, false, inPlace));
    EXPECT_EQ(std::vector<u8>(inPlace, inPlace + 4), (std::vector<u8>{4, 3, 2, 1}));
}
