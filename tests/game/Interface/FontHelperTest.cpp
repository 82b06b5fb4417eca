// Font codes through the helper over fonts the sprite manager loaded from a
// temporary data folder: font numbers, palettes and direct colours,
// spacing, shadow, and the Asian substitution by language.
#include "InterfaceFixtures.h"

#include "Interface/CFont.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"

#include "support/ImageFileWriters.h"
#include "support/TempDataDir.h"

#include "quarn/io/CFileSystem.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace kvinterface;

namespace {

// The ASSERT returns from this helper only: a failed write marks the test as failed, but the
// caller carries on.
void writeData(const std::string& name, const std::vector<unsigned char>& bytes) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
}

// Each test gets its own data folder, driver and sprite manager. SetUp only writes the files; the
// tests load them, so the state before loading can be checked too.
class FontHelperTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        fs = new io::CFileSystem();
        fs->grab();
        rig.reset(new SPaintRig<>(fs));
        manager.reset(new CSpriteManager(rig->driver.get(), fs));
        kvtest::TgaFileFields picture;
        picture.width = picture.height = 2;
        // 2 x 2 pixels at four bytes each make the 16 bytes.
        picture.pixels.assign(16, 0xFF);
        for (s32 n = 0; n < FontHelper::FONT_COUNT; ++n) {
            const std::vector<std::string> palettes = FontHelper::GetPaletteNames(n);
            kvwriters::SSpriteSheet sheet = fontSheet(40, [](int) { return 10; });
            // One image per palette name, so the sheet's image count agrees with the picture files
            // written below.
            sheet.imageCount = uint16_t(palettes.size());
            writeData(FontHelper::GetFontFileName(n), kvwriters::writeSpriteSheet(sheet));
            for (const std::string& palette : palettes)
                writeData(palette, kvtest::makeTga(picture));
        }
        for (const char* asian : {"font_kr_medium.bsprite", "font_kr_large.bsprite"})
            writeData(asian, kvwriters::writeSpriteSheet(fontSheet(40, [](int) { return 10; })));
    }
    // The language is static and would leak into the next test, so it is reset. The manager goes
    // before the rig whose driver it was given, and the file system, handed to both, is dropped
    // last.
    void TearDown() override {
        CSpriteManager::SetLanguage(-1);
        manager.reset();
        rig.reset();
        fs->drop();
    }
    // Looks the font up by file name without decoding a font code, which gives the tests something
    // to compare the helper's answer with.
    CFont* font(s32 n) const { return manager->GetFont(FontHelper::GetFontFileName(n)); }

    io::CFileSystem* fs = 0;
    std::unique_ptr<SPaintRig<> > rig;
    std::unique_ptr<CSpriteManager> manager;
};

TEST_F(FontHelperTest, CodesPickAndConfigureTheFont) {
    EXPECT_EQ(0, FontHelper::GetFont(0)) << "nothing loaded yet";
    ASSERT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
    // The palette checks below need font 1 to have exactly the images 0 and 1.
    ASSERT_EQ(2, font(1)->GetImageCount());

    const video::SColor white(255, 255, 255, 255);
    // Bits 24 and 25 give the font number, bit 26 the shadow, and the top four bits a signed
    // spacing (0xF is -1, 0x8 is -8). With bit 27 set the low 24 bits are a colour, otherwise a
    // palette: 0xAFFFFFF is font 2 in direct white.
    const struct {
        u32 code;
        s32 number;
        s32 palette;
        video::SColor color;
        s16 spacing;
        bool shadow;
    } cases[] = {
        {0x0000000, 0, 0, white, 0, false},
        {0x1000000, 1, 0, white, 0, false},
        {0x1000001, 1, 1, white, 0, false},
        {0x4000000, 0, 0, white, 0, true},
        {0x5000000, 1, 0, white, 0, true},
        {0x8FFA800, 0, 0, video::SColor(0xFF, 0xA8, 0x00, 255), 0, false},
        {0xAFFFFFF, 2, 0, white, 0, false},
        {0x3000000, 3, 0, white, 0, false},
        {0xF0000000, 0, 0, white, -1, false},
        {0x70000000, 0, 0, white, 7, false},
        {0x81000000, 1, 0, white, -8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The cases share the font objects, so a palette left by an earlier code is cleared first.
        font(c.number)->SetPalette(0);
        CFont* f = FontHelper::GetFont(c.code);
        ASSERT_EQ(font(c.number), f);
        EXPECT_EQ(c.palette, f->GetPalette());
        EXPECT_EQ(c.color, f->GetColor());
        EXPECT_EQ(c.spacing, f->GetCharSpacing());
        EXPECT_EQ(c.shadow, f->GetShadow());
    }
    // A palette past the font's images leaves the one selected before.
    FontHelper::GetFont(0x1000001);
    EXPECT_EQ(1, FontHelper::GetFont(0x1000002)->GetPalette());
}

TEST_F(FontHelperTest, AsianLanguagesSubstituteTheirFonts) {
    ASSERT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager->LoadSprite("font_kr_medium.bsprite", "", true));
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager->LoadSprite("font_kr_large.bsprite", "", true));
    CFont* large = manager->GetFont("font_kr_large.bsprite");
    CFont* medium = manager->GetFont("font_kr_medium.bsprite");
    // A spacing no code here asks for, so that a later overwrite would show.
    large->SetCharSpacing(3);

    CSpriteManager::SetLanguage(CSpriteManager::LANGUAGE_KOREAN);
    EXPECT_EQ(large, FontHelper::GetFont(0x1000000));
    EXPECT_EQ(large, FontHelper::GetFont(0x2000000));
    EXPECT_EQ(medium, FontHelper::GetFont(0));
    EXPECT_EQ(font(3), FontHelper::GetFont(0x3000000));
    // Passing false turns the substitution off, even with the Korean font loaded.
    EXPECT_EQ(font(1), FontHelper::GetFont(0x1000000, false));
    // The Asian font keeps its spacing and shadow, but takes the colour.
    EXPECT_EQ(large, FontHelper::GetFont(0x7C000000 | 0x1000000 | 0x8000000 | 0x102030));
    EXPECT_EQ(3, large->GetCharSpacing());
    EXPECT_FALSE(large->GetShadow());
    EXPECT_EQ(video::SColor(0x10, 0x20, 0x30, 255), large->GetColor());

    // A language whose fonts are not loaded falls back to the Latin ones.
    CSpriteManager::SetLanguage(CSpriteManager::LANGUAGE_CHINESE);
    // The Korean fonts are still loaded here, so the choice follows the language and not whichever
    // Asian font is present.
    EXPECT_EQ(font(1), FontHelper::GetFont(0x1000000));
    // After an unload the helper never hands out the freed font.
    manager->UnloadSprite(FontHelper::GetFontFileName(0));
    EXPECT_EQ(0, FontHelper::GetFont(0));
}

} // namespace
