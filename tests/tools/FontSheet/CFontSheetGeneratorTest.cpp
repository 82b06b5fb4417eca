// Fonts rasterised from a Debian font file, written, and read back through
// the game's sheet reader and TGA loader; FreeType itself is the oracle for
// each glyph's ink, advance and the line height.
#include "fontsheet/CFontSheetGenerator.h"

#include "Interface/CSprite.h"
#include "support/TempDataDir.h"

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/imageio/IImageLoader.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;
using namespace kvwriters;

namespace {

// Builds font sheets with the generator, reads them back from disk, and compares every sampled
// glyph pixel by pixel with a bitmap FreeType renders separately. In the sheet cases make() runs
// first: it fills the generated font, the sprite and the image that the checking helpers then
// read. A glyph number leads through the sprite to a cell in the image, and a code point leads
// through the reference face to the expected bitmap. The refusal case drives a generator directly,
// and the last test checks the Asian code point tables without the fixture.
const char* const FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int PIXEL_SIZE = 16;

// Opening for reading is the check, so a file that is present but unreadable also counts as
// absent.
bool fontFileExists() {
    FILE* file = std::fopen(FONT_FILE, "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// FreeType's own view of a code point at the test's size.
struct SReference {
    int advance = 0;
    int left = 0, top = 0, width = 0, rows = 0;
    // Coverage bytes row by row without padding: pixel (x, y) is at y * width + x.
    std::vector<uint8_t> ink;
};

// Built together with the fixture, before SetUp can skip, so it has to survive a missing font:
// m_face then stays null and the destructor passes over it. The metric and glyph methods need an
// opened face.
class CReferenceFace {
public:
    CReferenceFace() {
        // The && keeps FT_New_Face away from a library that failed to start. In the sizing call a
        // width of 0 means the same as the height.
        if (FT_Init_FreeType(&m_library) == 0 && FT_New_Face(m_library, FONT_FILE, 0, &m_face) == 0)
            FT_Set_Pixel_Sizes(m_face, 0, PIXEL_SIZE);
    }
    // The face goes first, because closing the library also destroys the faces it still owns.
    ~CReferenceFace() {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    // FreeType's metrics count 64ths of a pixel; adding 63 before the shift rounds up. 973 (about
    // 15.2 pixels) gives 1036 >> 6 = 16, while an exact 960 stays 15.
    int ascender() const { return int((m_face->size->metrics.ascender + 63) >> 6); }
    // The descender is negative below the baseline, so it is negated first and then rounded up on
    // its own. An ascender of 973 and a descender of -205 give 16 + 4 = 20, where rounding their
    // sum would give 19.
    int lineHeight() const { return ascender() + int((-m_face->size->metrics.descender + 63) >> 6); }
    // Returns an all-zero reference when the code point can't be loaded; expectGlyphShows rejects
    // that by its row count.
    SReference glyph(int32_t codePoint) const {
        SReference r;
        if (FT_Load_Char(m_face, FT_ULong(codePoint), FT_LOAD_RENDER) != 0)
            return r;
        // The slot belongs to the face and the next load overwrites it, so everything needed is
        // copied out.
        const FT_GlyphSlot slot = m_face->glyph;
        r.advance = int((slot->advance.x + 63) >> 6);
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.width = int(slot->bitmap.width);
        r.rows = int(slot->bitmap.rows);
        // Rows in the bitmap are pitch bytes apart, which can be more than width; copying pixel by
        // pixel drops the padding.
        for (int y = 0; y < r.rows; ++y)
            for (int x = 0; x < r.width; ++x)
                r.ink.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        return r;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

class FontSheet : public kvtest::TempDataDirTest {
protected:
    // A skip here keeps the test body from running, so no case asks a null reference face for
    // metrics.
    void SetUp() override {
        if (!fontFileExists())
            GTEST_SKIP() << FONT_FILE << " is not installed (Debian package fonts-dejavu-core)";
    }

    // Generates, writes and reads back the sheet and its image.
    void make(E_FONT_MAP map) {
        CFontSheetGenerator generator;
        ASSERT_EQ(generator.Open(FONT_FILE, PIXEL_SIZE), EFS_OK);
        ASSERT_EQ(generator.Generate(map, m_font), EFS_OK);
        ASSERT_EQ(CFontSheetGenerator::Write(m_font, "font"), EFS_OK);

        const std::vector<unsigned char> sheet = kvtest::readFile("font.bsprite");
        io::IReadFile* file = io::createMemoryReadFile(sheet.data(), long(sheet.size()), "font.bsprite", false);
        ASSERT_EQ(m_sprite.LoadSprite(file, {}), 0);
        file->drop();
        m_image = loadTga("font.tga");
        ASSERT_TRUE(m_image);
    }
    static boost::intrusive_ptr<video::CImage> loadTga(const std::string& path) {
        const std::vector<unsigned char> tga = kvtest::readFile(path);
        io::IReadFile* file = io::createMemoryReadFile(tga.data(), long(tga.size()), path.c_str(), false);
        video::IImageLoader* loader = video::createImageLoaderTGA();
        // An EXPECT, since the ASSERT macros can't be used in a function that returns a value. A
        // failed load reaches the callers as a null image, which they assert on.
        EXPECT_TRUE(loader->isALoadableFileFormat(file));
        // The format check works on the same file object and may have moved its position, so
        // loading starts again from the first byte.
        file->seek(0);
        boost::intrusive_ptr<video::CImage> image = loader->loadImage(file);
        loader->drop();
        file->drop();
        return image;
    }

    // A glyph number is a frame-module index. The frame-module holds the offset, and the module it
    // points to holds the type, size and image position.
    int moduleOf(int glyph) const { return m_sprite.GetFModuleIndex(glyph); }
    bool visible(int glyph) const { return m_sprite.GetModuleType(moduleOf(glyph)) == CSprite::MODULE_IMAGE; }
    // How far the pen moves after the glyph, as the font measures it.
    int advance(int glyph) const {
        // A cell 5 wide with offset -1 moves the pen by 4.
        return m_sprite.GetModuleWidth(moduleOf(glyph)) + m_sprite.GetFModuleOffsetX(glyph);
    }
    // x and y count from the cell's top left corner and must stay within the module's width and
    // height, or the pixel belongs to something else.
    int alphaAt(int glyph, int x, int y) const {
        const int module = moduleOf(glyph);
        return int(m_image->getPixel(m_sprite.GetModuleU1(module) + x, m_sprite.GetModuleV1(module) + y).getAlpha());
    }
    int inkOf(int glyph) const {
        int sum = 0;
        for (int y = 0; y < m_sprite.GetModuleHeight(moduleOf(glyph)); ++y)
            for (int x = 0; x < m_sprite.GetModuleWidth(moduleOf(glyph)); ++x)
                sum += alphaAt(glyph, x, y);
        return sum;
    }

    // The glyph's cell holds FreeType's bitmap of the code point, pixel for
    // pixel, on the font's baseline, and the pen advances as FreeType says.
    void expectGlyphShows(int glyph, int32_t codePoint) const {
        SCOPED_TRACE("glyph " + std::to_string(glyph) + ", U+" + std::to_string(codePoint));
        ASSERT_TRUE(visible(glyph));
        const SReference r = m_face.glyph(codePoint);
        // Without this, a glyph that failed to load would compare no pixels and pass with zero
        // mismatches.
        ASSERT_GT(r.rows, 0);
        EXPECT_GE(advance(glyph), r.advance);
        // The cell may be wider than the advance when ink overhangs on the right: advance 9, left
        // 1 and width 10 allow up to 11.
        EXPECT_LE(advance(glyph), std::max(r.advance, r.left + r.width));
        EXPECT_EQ(m_sprite.GetModuleHeight(moduleOf(glyph)), m_face.lineHeight());
        // Both values are measured from the pen, so their difference is the bitmap's column in the
        // cell: left -1 with offset -1 gives 0, left 1 with offset 0 gives 1.
        const int cellX = r.left - m_sprite.GetFModuleOffsetX(glyph);
        // The baseline lies ascender rows below the cell's top: with ascender 16 and top 12 the
        // ink starts at row 4.
        const int cellY = m_face.ascender() - r.top;
        int mismatches = 0;
        for (int y = 0; y < r.rows; ++y)
            for (int x = 0; x < r.width; ++x)
                mismatches += alphaAt(glyph, cellX + x, cellY + y) != r.ink[size_t(y * r.width + x)];
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(inkOf(glyph), 0);
    }

    // Every glyph's cell inside the image and apart from the others, and no
    // ink outside the cells.
    void expectCellsApart() const {
        // One counter per image pixel, used first to find overlaps and then to tell cells from
        // background.
        std::vector<uint8_t> covered(size_t(m_font.imageWidth) * m_font.imageHeight, 0);
        for (int g = 0; g < m_sprite.GetFrameFModuleCount(0); ++g) {
            if (!visible(g))
                continue;
            const int module = moduleOf(g);
            const int u = m_sprite.GetModuleU1(module), v = m_sprite.GetModuleV1(module);
            const int w = m_sprite.GetModuleWidth(module), h = m_sprite.GetModuleHeight(module);
            // Must come before the loop below, which indexes covered with these coordinates
            // unchecked.
            ASSERT_TRUE(u >= 0 && v >= 0 && u + w <= m_font.imageWidth && v + h <= m_font.imageHeight) << g;
            // The post-increment compares the old count, so the second cell to claim a pixel reads
            // 1 and fails. Blank but visible cells such as the space claim their pixels too.
            for (int y = v; y < v + h; ++y)
                for (int x = u; x < u + w; ++x)
                    ASSERT_EQ(covered[size_t(y) * m_font.imageWidth + x]++, 0) << "glyph " << g << " overlaps";
        }
        int stray = 0;
        for (int y = 0; y < m_font.imageHeight; ++y)
            for (int x = 0; x < m_font.imageWidth; ++x)
                stray += !covered[size_t(y) * m_font.imageWidth + x] && m_image->getPixel(x, y).getAlpha() != 0;
        EXPECT_EQ(stray, 0);
    }

    CReferenceFace m_face;
    // The generator's result in memory; m_sprite and m_image hold what came back from the written
    // files.
    SFontSheet m_font;
    CSprite m_sprite;
    boost::intrusive_ptr<video::CImage> m_image;
};

TEST_F(FontSheet, LatinFontHoldsEveryGlyphOfTheMapInItsPlace) {
    // A failed ASSERT inside make() only leaves make(); this wrapper ends the test as well, before
    // it reads a half-filled fixture.
    ASSERT_NO_FATAL_FAILURE(make(EFM_LATIN));
    ASSERT_EQ(m_sprite.GetFrameCount(), 1);
    // Glyphs 0 to 220, hidden ones included, so a hidden number still keeps its place in the
    // sequence.
    ASSERT_EQ(m_sprite.GetFrameFModuleCount(0), 221);
    EXPECT_EQ(m_sprite.GetFrameFirstFModule(0), 0);
    EXPECT_TRUE(m_font.missing.empty());
    EXPECT_EQ(m_image->getDimension().Width, m_font.imageWidth);
    EXPECT_EQ(m_image->getDimension().Height, m_font.imageHeight);

    // Glyph numbers as the game's Latin map and currency table give them.
    const struct {
        int glyph;
        int32_t codePoint;
    } cases[] = {
        {1, '!'},     {33, 'A'},    {71, 'g'},    {74, 'j'},    {16, '0'},    {94, '~'},
        {96, 0xC0},   {127, 0xDF},  {128, 0x152}, {132, 0xA1},  {133, 0xBF},  {134, 0xA9},
        {144, 0xE0},  {146, 0xE2},  {147, 0xE4},  {148, 0xE3},  {149, 0xE5},  {150, 0xE6},
        {168, 0xF8},  {169, 0xFA},  {170, 0xFC},  {171, 0xF9},  {172, 0xFB},  {175, 0xFF},
        {187, 0xB0},  {188, 0xBA},  {189, 0x107}, {204, 0xA3},  {205, 0xA5},  {207, 0x142},
        {208, 0xE3F}, {213, 0x20A9}, {216, 0x20AC}, {220, 0x20B4},
    };
    for (const auto& c : cases)
        expectGlyphShows(c.glyph, c.codePoint);

    // Numbers no code point reaches are hidden and take no room.
    for (int glyph : {95, 129, 135, 176, 190, 206, 212}) {
        EXPECT_EQ(m_sprite.GetModuleType(moduleOf(glyph)), CSprite::MODULE_HIDDEN) << glyph;
        EXPECT_EQ(advance(glyph), 0) << glyph;
    }

    // The space: FreeType's advance, the line's height, no ink, and no
    // offset (frame-module 0's is added after every character).
    ASSERT_TRUE(visible(0));
    EXPECT_EQ(m_sprite.GetModuleWidth(moduleOf(0)), m_face.glyph(' ').advance);
    EXPECT_EQ(m_sprite.GetModuleHeight(moduleOf(0)), m_face.lineHeight());
    EXPECT_GE(m_face.lineHeight(), PIXEL_SIZE);
    EXPECT_EQ(m_sprite.GetFModuleOffsetX(0), 0);
    EXPECT_EQ(m_sprite.GetFModuleOffsetY(0), 0);
    EXPECT_EQ(inkOf(0), 0);

    // 'j' reaches left of its pen: the cell starts there and the advance
    // stays FreeType's.
    const SReference j = m_face.glyph('j');
    ASSERT_LT(j.left, 0) << "this case needs a glyph whose ink starts left of its pen";
    EXPECT_EQ(m_sprite.GetFModuleOffsetX(74), j.left);
    EXPECT_EQ(advance(74), j.advance);
    expectCellsApart();
}

TEST_F(FontSheet, DigitsFontHoldsTheSpaceAndTheTenDigits) {
    ASSERT_NO_FATAL_FAILURE(make(EFM_DIGITS));
    ASSERT_EQ(m_sprite.GetFrameFModuleCount(0), 11);
    EXPECT_EQ(m_sprite.GetModuleWidth(moduleOf(0)), m_face.glyph(' ').advance);
    EXPECT_EQ(inkOf(0), 0);
    // Glyph 0 is the space, so each digit sits one higher: '3' is glyph 4.
    for (int digit = 0; digit < 10; ++digit)
        expectGlyphShows(digit + 1, '0' + digit);
    expectCellsApart();

    // Another palette image: the same coverage, inked in the colour asked for.
    ASSERT_EQ(CFontSheetGenerator::Write(m_font, "red", 0xFF2010), EFS_OK);
    // Neither the colour nor the output name may change the sheet's bytes.
    EXPECT_EQ(kvtest::readFile("red.bsprite"), kvtest::readFile("font.bsprite"));
    const boost::intrusive_ptr<video::CImage> red = loadTga("red.tga");
    ASSERT_TRUE(red);
    const int module = moduleOf(1);
    const int u = m_sprite.GetModuleU1(module), v = m_sprite.GetModuleV1(module);
    int inked = 0;
    for (int y = v; y < v + m_sprite.GetModuleHeight(module); ++y) {
        for (int x = u; x < u + m_sprite.GetModuleWidth(module); ++x) {
            const video::SColor white = m_image->getPixel(x, y), c = red->getPixel(x, y);
            ASSERT_EQ(c.getAlpha(), white.getAlpha());
            // Colour is compared only where there is coverage; inked proves that at least one
            // pixel got that far.
            if (c.getAlpha() == 0)
                continue;
            ++inked;
            // Setting the alpha bits leaves only the colour to compare: a half-covered white
            // 0x80FFFFFF becomes 0xFFFFFFFF.
            EXPECT_EQ(white.color | 0xFF000000u, 0xFFFFFFFFu);
            EXPECT_EQ(c.color | 0xFF000000u, video::SColor(0xFF, 0x20, 0x10, 0xFF).color);
        }
    }
    EXPECT_GT(inked, 0);
}

TEST_F(FontSheet, RefusalsNameTheirCause) {
    CFontSheetGenerator generator;
    SFontSheet font;
    EXPECT_EQ(generator.Generate(EFM_LATIN, font), EFS_NOT_OPEN);
    ASSERT_TRUE(kvtest::writeFile("not-a-font.ttf", std::string("plain text, no font tables")));
    const struct {
        const char* file;
        int size;
        E_FONT_SHEET_STATUS expected;
    } opens[] = {
        {"absent.ttf", PIXEL_SIZE, EFS_FONT_UNREADABLE},
        {"not-a-font.ttf", PIXEL_SIZE, EFS_FONT_UNREADABLE},
        {FONT_FILE, CFontSheetGenerator::MIN_PIXEL_SIZE - 1, EFS_PIXEL_SIZE_OUT_OF_RANGE},
        {FONT_FILE, CFontSheetGenerator::MAX_PIXEL_SIZE + 1, EFS_PIXEL_SIZE_OUT_OF_RANGE},
    };
    for (const auto& o : opens) {
        EXPECT_EQ(generator.Open(o.file, o.size), o.expected) << o.file << " at " << o.size;
        EXPECT_EQ(generator.Generate(EFM_LATIN, font), EFS_NOT_OPEN) << "a failed open keeps no face";
    }
    // With no face open, even an invalid map reports EFS_NOT_OPEN; the same call after a good open
    // gives EFS_UNKNOWN_MAP, so the face is checked first.
    EXPECT_EQ(generator.Generate(EFM_COUNT, font), EFS_NOT_OPEN);

    // The largest size still fits its image; an unknown map and an output
    // folder that does not exist are refused.
    ASSERT_EQ(generator.Open(FONT_FILE, CFontSheetGenerator::MAX_PIXEL_SIZE), EFS_OK);
    EXPECT_EQ(generator.Generate(EFM_COUNT, font), EFS_UNKNOWN_MAP);
    // Fills font with a valid sheet, so the write below has only the missing folder to fail on.
    ASSERT_EQ(generator.Generate(EFM_LATIN, font), EFS_OK);
    EXPECT_LE(font.imageWidth, CFontSheetGenerator::MAX_IMAGE_SIZE);
    EXPECT_EQ(CFontSheetGenerator::Write(font, "no-such-folder/font"), EFS_WRITE_FAILED);
}

} // namespace

namespace {

// The Asian fonts' tables: their sizes, first and last code points as the
// game's fonts read them, strictly ascending, the glyph being the position.
TEST(FontGlyphMaps, AsianMapsAreTheCodePointTablesOfTheAsianFonts) {
    const struct {
        E_FONT_MAP map;
        const char* name;
        size_t size;
        int32_t last;
    } cases[] = {
        {EFM_JAPANESE, "japanese", 1022, 65381},
        {EFM_KOREAN, "korean", 752, 55192},
        {EFM_CHINESE, "chinese", 1448, 65311},
    };
    for (const auto& c : cases) {
        const std::vector<int32_t> codes = fontGlyphCodePoints(c.map);
        // Asserted before the lines below, which take the first four entries and the last.
        ASSERT_EQ(c.size, codes.size()) << c.name;
        EXPECT_EQ((std::vector<int32_t>{33, 34, 36, 37}), std::vector<int32_t>(codes.begin(), codes.begin() + 4))
            << c.name;
        EXPECT_EQ(c.last, codes.back()) << c.name;
        // Looks for a neighbour pair where the first is greater or equal, so a duplicate such as
        // 34, 34 fails as well as a descent.
        EXPECT_TRUE(std::adjacent_find(codes.begin(), codes.end(), std::greater_equal<int32_t>()) == codes.end())
            << c.name << " is not strictly ascending";
        // Starts at a map no row uses, so a lookup that reports success without setting it is
        // caught.
        E_FONT_MAP named = EFM_LATIN;
        EXPECT_TRUE(fontMapFromName(c.name, named));
        EXPECT_EQ(c.map, named);
        EXPECT_STREQ(c.name, fontMapName(c.map));
    }
}

} // namespace
