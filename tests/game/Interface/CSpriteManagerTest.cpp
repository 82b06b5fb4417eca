// The sprite manager over files in a temporary data folder: result codes,
// loading once, slot reuse, the null-driver road, names loaded both as a
// sprite and as a font, textures taken out of the texture manager on
// unload, and the sampling and option it sets on the way.
#include "InterfaceFixtures.h"

#include "Interface/CFont.h"
#include "Interface/CSpriteManager.h"

#include "support/CGameLogCapture.h"
#include "support/ImageFileWriters.h"
#include "support/TempDataDir.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/video/texture/CTextureManager.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace kvinterface;

namespace {

// A driver that reports itself as a real one, so missing textures count.
class CRealDriver : public CRectDriver {
public:
    explicit CRealDriver(const video::SDriverCreationParameters& p) : CRectDriver(p) {}
    // Reporting a real type is the whole point of the class. On the plain CRectDriver the tests
    // below load sheets with no texture file and still get ER_LOADED, while on this one the same
    // load gives ER_TEXTURE_MISSING.
    video::E_DRIVER_TYPE getDriverType() const override { return video::EDT_OGLES2; }
};

// A 2 x 2 picture of 16 bytes, all 0xFF. The size has a use: a full mipmap chain for it would have
// two levels, so the check for a single level further down can tell the two cases apart.
std::vector<unsigned char> tga() {
    kvtest::TgaFileFields f;
    f.width = f.height = 2;
    f.pixels.assign(2 * 2 * 4, 0xFF);
    return kvtest::makeTga(f);
}

// The sheet comes out with one image, which the GetImageCount check relies on. A test that needs
// more changes the description before writing it.
std::vector<unsigned char> sheet() { return kvwriters::writeSpriteSheet(fontSheet(12, [](int) { return 10; })); }

// ASSERT_TRUE returns from this helper only. After a failed write the test is marked as failed but
// its body goes on, so later failures may follow from the first one.
void writeData(const std::string& name, const std::vector<unsigned char>& bytes) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
}

// The file system is made in the constructor and released in the destructor, so it outlives the
// rig and the manager, which are locals of each test body.
class SpriteManager : public kvtest::TempDataDirTest {
protected:
    SpriteManager() : fs(grabbed(new io::CFileSystem())) {}
    ~SpriteManager() override {
        // The language is static and would carry over from the Japanese test into the next one.
        // Resetting it in the destructor works even when an ASSERT has ended the test early.
        CSpriteManager::SetLanguage(-1);
        fs->drop();
    }
    // Takes the reference that the destructor's drop gives back, and returns the pointer so that
    // this fits in the initializer list.
    static io::CFileSystem* grabbed(io::CFileSystem* f) {
        f->grab();
        return f;
    }
    // A sheet and its texture under name (".bsprite" and ".tga").
    static void writeSheet(const std::string& stem) {
        // Both files share the stem because LoadSprite, when given no texture name, derives the
        // .tga name from the .bsprite name.
        writeData(stem + ".bsprite", sheet());
        writeData(stem + ".tga", tga());
    }
    // A template because the rigs differ in their driver type. The reference leads into the rig's
    // driver, so use it only while the rig lives.
    template <class TDriver>
    static video::CTextureManager& textures(SPaintRig<TDriver>& rig) {
        return *rig.driver->getTextureManager();
    }

    io::CFileSystem* fs;
};

TEST_F(SpriteManager, ResultCodesAndLoadingOnce) {
    SPaintRig<CRealDriver> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    // Constructing a manager publishes it as the singleton. The unload test checks the other half,
    // that destroying it sets the pointer back to null.
    EXPECT_EQ(&manager, CSpriteManager::Singleton);
    writeSheet("logo");
    writeData("nopicture.bsprite", sheet());
    // Three bytes are too few for a sheet. The matching texture is written as well, so the sheet
    // is the only thing wrong under this name and ER_BAD_SHEET has no rival cause.
    writeData("broken.bsprite", std::vector<unsigned char>{1, 0, 2});
    writeData("broken.tga", tga());

    // The capture has to exist before the loads, since the messages checked below are logged while
    // the array is being filled.
    CGameLogCapture log;
    // A braced list is evaluated from left to right, so the first "logo.bsprite" really loads and
    // the second finds it already registered. Both give ER_LOADED.
    const CSpriteManager::E_RESULT results[] = {
        manager.LoadSprite("logo.bsprite", false),
        manager.LoadSprite("logo.bsprite", false),
        manager.LoadSprite("missing.bsprite", false),
        manager.LoadSprite("nopicture.bsprite", false),
        manager.LoadSprite("logo", false), // no texture name to derive
        manager.LoadSprite("broken.bsprite", false),
        manager.LoadSprite(static_cast<const char*>(0), false),
    };
    EXPECT_TRUE(log.contains("File not found missing.bsprite", ELL_ERROR));
    EXPECT_TRUE(log.contains("Texture not found !!! nopicture.bsprite nopicture.tga", ELL_ERROR));
    // The order matches the calls above. No file called "logo" exists either, yet its code is
    // ER_TEXTURE_MISSING and not ER_FILE_MISSING: the failure to derive a texture name is what
    // gets reported.
    const CSpriteManager::E_RESULT expected[] = {
        CSpriteManager::ER_LOADED,          CSpriteManager::ER_LOADED,   CSpriteManager::ER_FILE_MISSING,
        CSpriteManager::ER_TEXTURE_MISSING, CSpriteManager::ER_TEXTURE_MISSING, CSpriteManager::ER_BAD_SHEET,
        CSpriteManager::ER_FILE_MISSING,
    };
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i)
        EXPECT_EQ(expected[i], results[i]) << i;
    EXPECT_TRUE(log.contains("Load Sprite failed !!! broken.bsprite", ELL_ERROR));

    // Only the good sheet is registered, once.
    EXPECT_EQ(0, manager.GetIndexByName("logo.bsprite"));
    // A failed load must not leave a slot behind, or a later lookup would hand out a sprite that
    // has no picture or no tables.
    EXPECT_EQ(-1, manager.GetIndexByName("nopicture.bsprite"));
    EXPECT_EQ(-1, manager.GetIndexByName("broken.bsprite"));
    EXPECT_EQ(-1, manager.GetIndexByName(0));
    CSprite* logo = manager.GetSprite("logo.bsprite");
    ASSERT_TRUE(logo);
    // The reverse lookup, from the sprite's pointer back to the name it was loaded under. A null
    // pointer gives null, as the last check of this test shows.
    EXPECT_STREQ("logo.bsprite", manager.GetSpriteName(logo));
    EXPECT_EQ(1, logo->GetImageCount());
    EXPECT_TRUE(logo->GetImage(0));
    EXPECT_EQ(0, manager.GetSprite("Logo.bsprite")) << "names compare exactly";
    EXPECT_EQ(0, manager.GetSpriteName(0));
}

TEST_F(SpriteManager, AMissingTextureInAListIsAnErrorCode) {
    SPaintRig<CRealDriver> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    kvwriters::SSpriteSheet twoPalettes = fontSheet(12, [](int) { return 10; });
    // Two images make the sheet need two textures, one for each palette.
    twoPalettes.imageCount = 2;
    writeData("new_font_medium.bsprite", kvwriters::writeSpriteSheet(twoPalettes));
    writeData("new_font_medium.tga", tga());
    CGameLogCapture log;
    // Only the first of the two textures exists at this point. One missing entry is enough to
    // refuse the whole font, and the log names the entry that failed.
    const CSpriteManager::E_RESULT missing =
        manager.LoadSprite("new_font_medium.bsprite", {"new_font_medium.tga", "new_font_medium_red.tga"}, true);
    EXPECT_TRUE(log.contains("new_font_medium.bsprite new_font_medium_red.tga", ELL_ERROR));
    EXPECT_EQ(CSpriteManager::ER_TEXTURE_MISSING, missing);
    EXPECT_EQ(0, manager.GetFont("new_font_medium.bsprite"));

    // With the missing file added, the same call succeeds, which shows that the refusal left
    // nothing behind that blocks a second try.
    writeData("new_font_medium_red.tga", tga());
    EXPECT_EQ(CSpriteManager::ER_LOADED,
              manager.LoadSprite("new_font_medium.bsprite", {"new_font_medium.tga", "new_font_medium_red.tga"}, true));
    CFont* font = manager.GetFont("new_font_medium.bsprite");
    ASSERT_TRUE(font);
    ASSERT_EQ(2, font->GetImageCount());
    // Each list entry must end up as its own image. If both palettes had the first texture, the
    // count above would still be 2.
    EXPECT_NE(font->GetImage(0), font->GetImage(1));
}

TEST_F(SpriteManager, TheNullDriverLoadsWithoutTextures) {
    SPaintRig<> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    writeData("menu.bsprite", sheet());
    EXPECT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("menu.bsprite", false));
    // Neither a.tga nor b.tga exists, and loading still succeeds, so the list form and the font
    // road pass over missing textures on this driver just as the derived name does.
    EXPECT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("menu.bsprite", {"a.tga", "b.tga"}, true));
    CSprite* menu = manager.GetSprite("menu.bsprite");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->GetImage(0));
    // The image is null here, so painting has to give up before it reaches the driver.
    menu->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    EXPECT_TRUE(rig.driver->rectangles.empty()) << "nothing to draw from";
}

TEST_F(SpriteManager, FreedSlotsAreReusedBeforeTheTableGrows) {
    SPaintRig<> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    // One sheet more than the table has slots: the first INITIAL_SLOTS fill it, and the last one
    // makes it grow at the end of the test.
    for (int i = 0; i < CSpriteManager::INITIAL_SLOTS + 1; ++i)
        writeSheet("s" + std::to_string(i));
    writeSheet("logo");

    // The table has its full size before the first load, so the count tells of slots and not of
    // loaded sheets.
    EXPECT_EQ(CSpriteManager::INITIAL_SLOTS, manager.GetSlotCount());
    for (int i = 0; i < CSpriteManager::INITIAL_SLOTS; ++i)
        ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite(("s" + std::to_string(i) + ".bsprite").c_str(), false));
    EXPECT_EQ(CSpriteManager::INITIAL_SLOTS, manager.GetSlotCount());

    manager.UnloadSprite("s5.bsprite");
    // An unknown name and a null name must change nothing. Had either of them freed a slot, the
    // table would not be full when s32 is loaded below.
    manager.UnloadSprite("unknown.bsprite");
    manager.UnloadSprite(0);
    EXPECT_EQ(0, manager.GetSprite("s5.bsprite"));
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("logo.bsprite", false));
    // Slot 5 was freed by s5 and is the only free one, so the new sheet lands there and the table
    // keeps its size.
    EXPECT_EQ(5, manager.GetIndexByName("logo.bsprite"));
    EXPECT_EQ(CSpriteManager::INITIAL_SLOTS, manager.GetSlotCount());

    // Every slot is taken again, so this load adds exactly one. The name is written out and fits
    // only while INITIAL_SLOTS is 32; change the two together.
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("s32.bsprite", false));
    EXPECT_EQ(CSpriteManager::INITIAL_SLOTS + 1, manager.GetSlotCount());
    EXPECT_EQ(CSpriteManager::INITIAL_SLOTS, manager.GetIndexByName("s32.bsprite"));
}

TEST_F(SpriteManager, ANameLoadedAsSpriteAndAsFontIsEachKind) {
    SPaintRig<> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    writeSheet("rts_interface");
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("rts_interface.bsprite", false));
    EXPECT_EQ(0, manager.GetFont("rts_interface.bsprite")) << "a sprite is not a font";
    EXPECT_FALSE(manager.ExistsFont("rts_interface.bsprite"));

    // Asked for as a font it is built as one, with the digits map.
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("rts_interface.bsprite", true));
    CFont* digits = manager.GetFont("rts_interface.bsprite");
    ASSERT_TRUE(digits);
    // The name now stands for two separate objects, one for each kind. The cast brings the font to
    // the sprite type so that the two pointers can be compared.
    EXPECT_NE(manager.GetSprite("rts_interface.bsprite"), static_cast<CSprite*>(digits));
    EXPECT_EQ(&SCharacterMap::digits(), &digits->GetCharacterMap());
    EXPECT_TRUE(manager.ExistsFont("rts_interface.bsprite"));
    // In the digits map the glyph number is the digit plus one, and glyphs lie 16 texels apart:
    // '9' is glyph 10 at x = 160, '0' is glyph 1 at x = 16.
    digits->DrawString("90", 0, 0);
    ASSERT_EQ(2u, rig.driver->rectangles.size());
    EXPECT_EQ(10 * 16, rig.driver->rectangles[0].source.UpperLeftCorner.X);
    EXPECT_EQ(1 * 16, rig.driver->rectangles[1].source.UpperLeftCorner.X);

    // One unload frees both, as it frees a sheet for every user.
    manager.UnloadSprite("rts_interface.bsprite");
    EXPECT_EQ(0, manager.GetSprite("rts_interface.bsprite"));
    EXPECT_EQ(0, manager.GetFont("rts_interface.bsprite"));
}

TEST_F(SpriteManager, FontsGetTheMapTheirFileNameCallsFor) {
    SPaintRig<> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    // The maps are held by reference because the test compares addresses: a font must point at the
    // shared map itself. The last row has a capital F and gets the Latin map, so the match on the
    // file name is case-sensitive.
    const struct {
        const char* name;
        const SCharacterMap& map;
    } cases[] = {
        {"font_jp_large.bsprite", SCharacterMap::japanese()}, {"font_jp_medium.bsprite", SCharacterMap::japanese()},
        {"font_kr_large.bsprite", SCharacterMap::korean()},   {"font_kr_medium.bsprite", SCharacterMap::korean()},
        {"font_ch_large.bsprite", SCharacterMap::chinese()},  {"font_ch_medium.bsprite", SCharacterMap::chinese()},
        {"new_font_small.bsprite", SCharacterMap::latin()},   {"Font_kr_medium.bsprite", SCharacterMap::latin()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the sheet is written. The plain rig driver accepts it without a texture, and the
        // map does not depend on one.
        writeData(c.name, sheet());
        ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite(c.name, true));
        EXPECT_EQ(&c.map, &manager.GetFont(c.name)->GetCharacterMap());
    }
    // Korean text through the Korean table: the first syllable is glyph 93.
    CFont* korean = manager.GetFont("font_kr_medium.bsprite");
    EXPECT_EQ(93, korean->GetCharacterFModule(0xAC00));
    // The table is no plain run of code points. 0xD798 lies 11160 after 0xAC00, but its glyph is
    // only 658 after glyph 93.
    EXPECT_EQ(751, korean->GetCharacterFModule(0xD798));

    // In Japanese every font question is about the large Japanese font.
    EXPECT_FALSE(manager.ExistsFont("menu_font_blue.bsprite"));
    // The name asked about was never loaded. The answer turns true because font_jp_large.bsprite
    // was loaded in the loop above.
    CSpriteManager::SetLanguage(CSpriteManager::LANGUAGE_JAPANESE);
    EXPECT_TRUE(manager.ExistsFont("menu_font_blue.bsprite"));
    manager.UnloadSprite("font_jp_large.bsprite");
    // new_font_small.bsprite is itself still loaded, but in Japanese that does not count once the
    // large Japanese font is gone.
    EXPECT_FALSE(manager.ExistsFont("new_font_small.bsprite"));
}

TEST_F(SpriteManager, UnloadingTakesTexturesOutOfTheTextureManager) {
    SPaintRig<> rig(fs);
    video::CTextureManager& registry = textures(rig);
    writeSheet("logo");
    writeSheet("menu");
    writeData("shared.bsprite", sheet());
    // Switched on beforehand so that two things show: the texture is fetched without forced
    // mipmaps, and the option has its old value again afterwards.
    rig.driver->setOption(video::IVideoDriver::EO_FORCE_MIPMAPS, true);
    {
        CSpriteManager manager(rig.driver.get(), fs);
        ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("logo.bsprite", false));
        // shared.bsprite has no texture of its own name and is given menu.tga, so it and
        // menu.bsprite draw from one texture.
        ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("shared.bsprite", "menu.tga", false));
        ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("menu.bsprite", false));
        EXPECT_TRUE(rig.driver->getOption(video::IVideoDriver::EO_FORCE_MIPMAPS)) << "put back after the fetch";
        // This local is one more holder of the texture, which is why unloading the sheet does not
        // take it out of the registry until it is let go.
        CSprite::TTexture logo = manager.GetSprite("logo.bsprite")->GetImage(0);
        ASSERT_TRUE(logo);
        EXPECT_EQ(video::ETFT_NEAREST, logo->getMinFilter());
        EXPECT_EQ(video::ETFT_NEAREST, logo->getMagFilter());
        EXPECT_EQ(1u, logo->getLevelCount()) << "fetched without forced mipmaps";
        // The ids are kept as plain numbers, because the registry must still be asked about the
        // textures after their sheets are gone.
        const u16 logoId = logo->getId(), menuId = manager.GetSprite("menu.bsprite")->GetImage(0)->getId();
        ASSERT_EQ(logo, registry.getTexture(logoId));

        manager.UnloadSprite("logo.bsprite");
        EXPECT_EQ(logo, registry.getTexture(logoId)) << "still held here";
        logo.reset();

        // Another sheet drawing from the same texture keeps it registered.
        manager.UnloadSprite("menu.bsprite");
        EXPECT_TRUE(registry.getTexture(menuId));
        // This was the last sheet using menu.tga, so now the texture leaves the registry.
        manager.UnloadSprite("shared.bsprite");
        EXPECT_FALSE(registry.getTexture(menuId));
    }
    EXPECT_EQ(0, CSpriteManager::Singleton);
}

TEST_F(SpriteManager, UnloadingRemovesTheTextureWhenTheSheetHeldItLast) {
    SPaintRig<> rig(fs);
    CSpriteManager manager(rig.driver.get(), fs);
    writeSheet("logo");
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("logo.bsprite", false));
    // Only the id is kept. Holding the texture itself would keep it registered, as the test above
    // shows, and the check after the unload would fail.
    const u16 id = manager.GetSprite("logo.bsprite")->GetImage(0)->getId();
    ASSERT_TRUE(textures(rig).getTexture(id));
    manager.UnloadSprite("logo.bsprite");
    EXPECT_FALSE(textures(rig).getTexture(id));
    // Loading again reads the texture anew.
    ASSERT_EQ(CSpriteManager::ER_LOADED, manager.LoadSprite("logo.bsprite", false));
    EXPECT_TRUE(manager.GetSprite("logo.bsprite")->GetImage(0));
}

} // namespace
