// Sprite sheets from the writer: read back, refused when an index leaves its
// table, and painted through a driver that records the 2D rectangles.
#include "InterfaceFixtures.h"

#include "Interface/CSprite.h"

#include "support/CGameLogCapture.h"
#include "support/video/SDriverHolder.h"
#include "writers/SpriteSheet.h"

#include "quarn/core/IDevice.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/ITexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quarn;
using kvwriters::SSpriteSheet;
using namespace kvinterface;

namespace {

// Two images, modules of every kind, a frame nesting another, rectangles
// and two animations.
SSpriteSheet sampleSheet() {
    SSpriteSheet s;
    // A value other than zero, so that the test can tell a header word that was read from one left
    // at its default.
    s.word2 = 0xBEEF;
    s.modules = {
        {0, 0, 0, 2, 3, 10, 10},            // 0 image, image 0
        {252, 1, 0, 40, 8, 8, 4},           // 1 image, image 1
        {254, 0, 0xFF336699u, 0, 0, 6, 5},  // 2 fill
        {253, 0, 0, 0, 0, 0, 0},            // 3 anchor marker
        {255, 0, 0, 0, 0, 7, 7},            // 4 hidden
        {0, 0, 0, 0, 0, 2, 2},              // 5 image
    };
    // The columns are index, flags and offsets. Bit 0x10 makes the index name a frame instead of a
    // module, so the fourth row means frame 0, while bit 0x01 is the mirror.
    s.fmodules = {
        {0, 0, 0, 0},     // frame 0
        {2, 0x01, 12, -3}, // frame 0, mirrored in place
        {3, 0, 5, 0},     // frame 1: anchor only
        {0, 0x10, 20, 4}, // frame 2: frame 0 nested at (20, 4)
        {5, 0, -4, 0},    // frame 3
        {5, 0, 10, 0},    // frame 3
    };
    // Each row gives the number of frame-modules, the first of them and the number of rectangles.
    // The rectangle counts 1, 0, 2 and 0 add up to the three stored below; several refusal tests
    // rely on the tables fitting this exactly.
    s.frames = {{2, 0, 1}, {1, 2, 0}, {1, 3, 2}, {2, 4, 0}};
    s.rects = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // Each row is frame, duration, flags and offsets. The second one has duration 0 together with
    // a mirror bit and an offset, and is the one the anim-frame tests use.
    s.aframes = {{0, 2, 0, 0, 0}, {2, 0, 0x01, 3, -2}, {3, 5, 0, 1, 1}, {1, 1, 0, 0, 0}};
    // Count first, then the first anim-frame: animation 0 covers rows 0 to 2, animation 1 only row
    // 3.
    s.anims = {{3, 0}, {1, 3}};
    s.imageCount = 2;
    return s;
}

class Sprite : public ::testing::Test {
protected:
    // The driver is built from the device and the drawer from the driver, so the three members
    // must stay declared in that order.
    Sprite() : driver(parametersFor(device)), drawer(new video::C2DDriver(driver.get())) {
        device.driver = driver.get();
        device.drawer = drawer;
        driver->setFeature(video::EVDF_TEXTURE_NSQUARE, true);
    }
    ~Sprite() override {
        drawer->drop();
        // The clip is static and shared by all sprites, so one left over from a test would reach
        // the next one.
        CSprite::ResetClip();
    }

    // Each call makes new 64 x 64 textures, large enough for the regions of the sample modules,
    // which end at x = 48 and y = 13.
    std::vector<CSprite::TTexture> textures(int count) {
        std::vector<CSprite::TTexture> list;
        for (int i = 0; i < count; ++i) {
            video::STextureDesc desc;
            desc.width = 64;
            desc.height = 64;
            list.push_back(driver->createTexture(("t" + std::to_string(i)).c_str(), desc));
        }
        return list;
    }
    // Returns what CSprite::LoadSprite gives: 0 for success, -1 for a refusal. The file name
    // matters, since the refusal message in the log repeats it. A textureCount of 0 makes the
    // reader skip the image count.
    int load(CSprite& sprite, const std::vector<unsigned char>& bytes, int textureCount) {
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), long(bytes.size()), "sheet.bsprite", false);
        const int result = sprite.LoadSprite(file, textures(textureCount));
        file->drop();
        return result;
    }
    // Rectangles pile up in the driver in paint order, so a test that paints more than once clears
    // them in between.
    const std::vector<SRectangle>& drawn() const { return driver->rectangles; }

    CTestDevice device;
    video::SDriverHolder<CRectDriver> driver;
    video::C2DDriver* drawer;
};

TEST_F(Sprite, WrittenSheetReadsBackTableByTable) {
    const SSpriteSheet s = sampleSheet();
    CSprite sprite(driver.get());
    // Three textures for a sheet of two images, so that the image count below shows which of the
    // two numbers wins.
    ASSERT_EQ(0, load(sprite, kvwriters::writeSpriteSheet(s), 3));
    EXPECT_EQ(CSprite::ELS_OK, sprite.GetLoadStatus());
    EXPECT_EQ(0xBEEF, sprite.GetHeaderWord());
    EXPECT_EQ(2, sprite.GetImageCount()) << "the sheet's count, not the list's";

    ASSERT_EQ(int(s.modules.size()), sprite.GetModuleCount());
    for (int m = 0; m < sprite.GetModuleCount(); ++m) {
        const SSpriteSheet::SModule& w = s.modules[m];
        SCOPED_TRACE(m);
        EXPECT_EQ(w.type, sprite.GetModuleType(m));
        EXPECT_EQ(w.image, sprite.GetModuleImage(m));
        EXPECT_EQ(w.color, sprite.GetModuleColor(m));
        EXPECT_EQ(w.x, sprite.GetModuleU1(m));
        EXPECT_EQ(w.y, sprite.GetModuleV1(m));
        EXPECT_EQ(w.width, sprite.GetModuleWidth(m));
        EXPECT_EQ(w.height, sprite.GetModuleHeight(m));
        // Types 0 and 252 both cut a region from an image. Module 0 has x = 2 and width 10, so its
        // right edge is 12; the fill, the marker and the hidden module report 0.
        const bool image = w.type == 0 || w.type == 252;
        EXPECT_EQ(image ? w.x + w.width : 0, sprite.GetModuleU2(m)) << "right edges of image modules only";
        EXPECT_EQ(image ? w.y + w.height : 0, sprite.GetModuleV2(m));
    }
    ASSERT_EQ(int(s.fmodules.size()), sprite.GetFModuleCount());
    for (int f = 0; f < sprite.GetFModuleCount(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(s.fmodules[f].index, sprite.GetFModuleIndex(f));
        EXPECT_EQ(s.fmodules[f].flags, sprite.GetFModuleFlags(f));
        EXPECT_EQ(s.fmodules[f].offsetX, sprite.GetFModuleOffsetX(f));
        EXPECT_EQ(s.fmodules[f].offsetY, sprite.GetFModuleOffsetY(f));
    }
    ASSERT_EQ(int(s.frames.size()), sprite.GetFrameCount());
    // The sheet stores only how many rectangles each frame has. The first one is the sum of the
    // counts before it: 0, then 1, 1 + 0 = 1 and 1 + 0 + 2 = 3.
    const int firstRects[] = {0, 1, 1, 3};
    for (int f = 0; f < sprite.GetFrameCount(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(s.frames[f].fmoduleCount, sprite.GetFrameFModuleCount(f));
        EXPECT_EQ(s.frames[f].firstFModule, sprite.GetFrameFirstFModule(f));
        EXPECT_EQ(s.frames[f].rectCount, sprite.GetFrameRectCount(f));
        EXPECT_EQ(firstRects[f], sprite.GetFrameFirstRect(f));
    }
    ASSERT_EQ(3, sprite.GetRectCount());
    // The first argument is the rectangle and the second its field, so rectangle 2 starts with 9
    // and rectangle 1 ends with 8.
    EXPECT_EQ(9, sprite.GetRectField(2, 0));
    EXPECT_EQ(8, sprite.GetRectField(1, 3));
    ASSERT_EQ(int(s.aframes.size()), sprite.GetAFrameCount());
    ASSERT_EQ(2, sprite.GetAnimCount());
    // Animation 0 starts at row 0, so here the position in the animation and the row in the table
    // are the same. The check after the loop covers an animation that starts later.
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(s.aframes[p].frame, sprite.GetAFrameFrame(0, p));
        EXPECT_EQ(s.aframes[p].duration, sprite.GetAFrameDuration(0, p));
        EXPECT_EQ(s.aframes[p].flags, sprite.GetAFrameFlags(0, p));
        EXPECT_EQ(s.aframes[p].offsetX, sprite.GetAFrameOffsetX(0, p));
        EXPECT_EQ(s.aframes[p].offsetY, sprite.GetAFrameOffsetY(0, p));
    }
    EXPECT_EQ(1, sprite.GetAFrameFrame(1, 0)) << "anim-frames count from the animation's first";
    EXPECT_EQ(3, sprite.GetAnimFirstAFrame(1));
    EXPECT_EQ(7, sprite.GetAnimDuration(0)) << "durations 2, 0 and 5";
    EXPECT_EQ(-1, sprite.GetAFrameFrame(1, 1)) << "past the animation";

    // Without textures the image count is not read: the same bytes without
    // it load, and keep no images.
    SSpriteSheet bare = s;
    // Leaves out the trailing image count. With textures, this file would count as cut short.
    bare.writeImageCount = false;
    CSprite imageless(driver.get());
    EXPECT_EQ(0, load(imageless, kvwriters::writeSpriteSheet(bare), 0));
    EXPECT_EQ(0, imageless.GetImageCount());
    EXPECT_EQ(s.modules.size(), size_t(imageless.GetModuleCount()));
}

TEST_F(Sprite, BoundingBoxesSkipMarkersAndFollowNesting) {
    CSprite sprite(driver.get());
    ASSERT_EQ(0, load(sprite, kvwriters::writeSpriteSheet(sampleSheet()), 2));
    // frame 0: module 0 at (0, 0) 10 x 10; the fill mirrored in place by its
    // own bit still sits at (12, -3) 6 x 5.
    EXPECT_EQ(core::rect<s16>(0, -3, 18, 13), sprite.GetFrameBox(0));
    EXPECT_EQ(core::rect<s16>(0, 0, 0, 0), sprite.GetFrameBox(1)) << "an anchor marker alone";
    // These boxes hold left, top, width and height, not four edges. Frame 0 spans y from -3 to 10,
    // hence height 13; nesting it adds (20, 4) to the corner, giving (20, 1), and keeps the size.
    EXPECT_EQ(core::rect<s16>(20, 1, 18, 13), sprite.GetFrameBox(2)) << "frame 0's box moved to (20, 4)";
    EXPECT_EQ(16, sprite.GetFrameWidth(3)) << "modules of width 2 at x = -4 and x = 10";
    EXPECT_EQ(2, sprite.GetFrameHeight(3));

    // Starts at -1 on every side, a value none of the results have, so a rectangle that was not
    // written is easy to spot.
    CSprite::TRect16 r(-1, -1, -1, -1);
    // Unlike the frame box, this result has four edges: 50 - 3 = 47 at the top and 47 + 13 = 60 at
    // the bottom.
    sprite.GetFrameRect(r, 0, 100, 50, 0, 0, 0);
    EXPECT_EQ(CSprite::TRect16(100, 47, 118, 60), r);
    sprite.GetFrameRect(r, 0, 100, 50, CSprite::FLAG_MIRROR_X, 0, 0);
    EXPECT_EQ(CSprite::TRect16(82, 47, 100, 60), r) << "mirrored, the box ends at x - bx";
    // The offset is added before mirroring: 100 + 3 = 103 and 50 - 2 = 48. The box then runs from
    // 103 - 20 - 18 = 65 to 83, and from 48 + 1 = 49 to 62.
    sprite.GetAFrameRect(r, 0, 1, 100, 50, 0, 0, 0);
    EXPECT_EQ(CSprite::TRect16(65, 49, 83, 62), r) << "frame 2 moved by the offset (3, -2), mirrored by the anim-frame";
    r = CSprite::TRect16(-1, -1, -1, -1);
    sprite.GetFrameRect(r, 9, 0, 0, 0, 0, 0);
    sprite.GetAFrameRect(r, 5, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(CSprite::TRect16(-1, -1, -1, -1), r) << "indices past the tables leave the rectangle";
}

// A frame-module rectangle is looked up from the frame's first frame-module
// and may run past the frame's own count into the ones after it; only the
// end of the sheet's table stops it.
TEST_F(Sprite, FModuleRectsRunPastTheirFrameUpToTheTablesEnd) {
    CSprite sprite(driver.get());
    ASSERT_EQ(0, load(sprite, kvwriters::writeSpriteSheet(sampleSheet()), 2));
    const CSprite::TRect16 untouched(-1, -1, -1, -1);
    // Frame 0 starts at frame-module 0 and frame 3 at 4, so "0 + 4" and "3 + 0" name the same row.
    // Its offset of -4 and width of 2 give x from 96 to 98. The table has six rows, so a sum of 6
    // is the first one refused.
    const struct {
        const char* what;
        int frame, fmodule;
        CSprite::TRect16 expected;
    } cases[] = {
        {"the frame's own first", 0, 0, CSprite::TRect16(100, 50, 110, 60)},
        {"frame 0 + 4 is frame 3's first", 0, 4, CSprite::TRect16(96, 50, 98, 52)},
        {"frame 0 + 5 is the table's last", 0, 5, CSprite::TRect16(110, 50, 112, 52)},
        {"frame 3 + 1 inside its frame", 3, 1, CSprite::TRect16(110, 50, 112, 52)},
        {"frame 0 + 6 is past the table", 0, 6, untouched},
        {"frame 3 + 2 is past the table", 3, 2, untouched},
        {"a negative index", 0, -1, untouched},
        {"no such frame", 4, 0, untouched},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that a result from the case before cannot pass for one
        // written now.
        CSprite::TRect16 r = untouched;
        sprite.GetFModuleRect(r, c.frame, c.fmodule, 100, 50, 0);
        EXPECT_EQ(c.expected, r) << c.what;
    }
}

TEST_F(Sprite, SheetsThatLeaveTheirTablesAreRefusedAndLeftEmpty) {
    // Each case breaks one rule by the smallest step. Frame 3 starts at 4, so three frame-modules
    // would need row 6 of rows 0 to 5; one more rectangle makes 4 of 3; an animation of two from
    // row 3 would need row 4 of rows 0 to 3.
    const struct {
        const char* what;
        std::function<void(SSpriteSheet&)> spoil;
        CSprite::E_LOAD_STATUS status;
    } cases[] = {
        {"frame's run past the frame-modules", [](SSpriteSheet& s) { s.frames[3].fmoduleCount = 3; },
         CSprite::ELS_FRAME_FMODULES_OUT_OF_RANGE},
        {"frame-module names module 6 of 6", [](SSpriteSheet& s) { s.fmodules[4].index = 6; },
         CSprite::ELS_FMODULE_MODULE_OUT_OF_RANGE},
        {"frame-module names frame 4 of 4", [](SSpriteSheet& s) { s.fmodules[3].index = 4; },
         CSprite::ELS_FMODULE_FRAME_OUT_OF_RANGE},
        {"frame nests itself", [](SSpriteSheet& s) { s.fmodules[3].index = 2; }, CSprite::ELS_FRAME_NESTING},
        {"two frames nest each other",
         [](SSpriteSheet& s) {
             // Frame 0 now shows frame 2, which already nests frame 0 in the sample. Painting or
             // measuring such a pair would never end, so it has to be caught at load.
             s.fmodules[0] = {2, 0x10, 0, 0};
         },
         CSprite::ELS_FRAME_NESTING},
        {"frames count more rectangles than stored", [](SSpriteSheet& s) { s.frames[1].rectCount = 1; },
         CSprite::ELS_FRAME_RECTS_OUT_OF_RANGE},
        {"anim-frame shows frame 4 of 4", [](SSpriteSheet& s) { s.aframes[2].frame = 4; },
         CSprite::ELS_AFRAME_FRAME_OUT_OF_RANGE},
        {"animation runs past the anim-frames", [](SSpriteSheet& s) { s.anims[1] = {2, 3}; },
         CSprite::ELS_ANIM_AFRAMES_OUT_OF_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sample for each case, so that the damage from one does not carry over and hide the
        // status the next one expects.
        SSpriteSheet s = sampleSheet();
        c.spoil(s);
        CGameLogCapture log;
        CSprite sprite(driver.get());
        EXPECT_EQ(-1, load(sprite, kvwriters::writeSpriteSheet(s), 2));
        EXPECT_EQ(c.status, sprite.GetLoadStatus());
        const std::string line = std::string("sprite sheet sheet.bsprite refused: ") + CSprite::GetLoadStatusName(c.status);
        EXPECT_TRUE(log.contains(line.c_str(), ELL_ERROR));
        // A refused sheet must not keep the tables it had read up to the fault, since their
        // indices have not all been checked.
        EXPECT_EQ(0, sprite.GetModuleCount());
        EXPECT_EQ(0, sprite.GetFrameCount());
        EXPECT_EQ(0, sprite.GetImageCount());
    }

    // A chain of frames, each nesting the next, deeper than the limit.
    SSpriteSheet chain;
    chain.modules = {{254, 0, 0xFFFFFFFFu, 0, 0, 1, 1}};
    // Two more than the limit gives MAX_NESTING + 1 steps from frame 0 down to the last frame, one
    // too many.
    const int frames = CSprite::MAX_NESTING + 2;
    for (int f = 0; f < frames; ++f) {
        const bool last = f == frames - 1;
        // Frame f has just the one frame-module f, which nests frame f + 1. The last has no
        // nesting bit and shows module 0, so the chain ends and only its depth can be at fault.
        chain.fmodules.push_back({uint16_t(last ? 0 : f + 1), uint8_t(last ? 0 : 0x10), 1, 0});
        chain.frames.push_back({1, uint16_t(f), 0});
    }
    CSprite deep(driver.get());
    EXPECT_EQ(-1, load(deep, kvwriters::writeSpriteSheet(chain), 1));
    EXPECT_EQ(CSprite::ELS_FRAME_NESTING, deep.GetLoadStatus());
    // Frame 0 now shows the module directly. The longest chain starts at frame 1 and has exactly
    // MAX_NESTING steps, which is still allowed.
    chain.fmodules[0] = {0, 0, 1, 0}; // one level less is accepted
    // Loads into the same sprite that was refused just before, so a failed load does not spoil the
    // object for the next one.
    EXPECT_EQ(0, load(deep, kvwriters::writeSpriteSheet(chain), 1));
}

TEST_F(Sprite, ShortFilesAreRefusedAtEveryCut) {
    const std::vector<unsigned char> whole = kvwriters::writeSpriteSheet(sampleSheet());
    // The image count is the last two bytes. Cutting one byte leaves half of it, and cutting three
    // also takes a byte from the table data before it.
    for (size_t cut : {size_t(0), size_t(15), size_t(16), size_t(17), whole.size() - 3, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        CGameLogCapture log;
        CSprite sprite(driver.get());
        const std::vector<unsigned char> part(whole.begin(), whole.begin() + cut);
        EXPECT_EQ(-1, load(sprite, part, 2)) << "with textures the image count must be there too";
        EXPECT_EQ(CSprite::ELS_TRUNCATED, sprite.GetLoadStatus());
        EXPECT_TRUE(log.contains("refused: file ends before its tables", ELL_ERROR));
    }
    CSprite sprite(driver.get());
    // Takes off just the image count. This same cut would be refused if textures were supplied.
    const std::vector<unsigned char> noCount(whole.begin(), whole.end() - 2);
    EXPECT_EQ(0, load(sprite, noCount, 0)) << "without textures the count is not read";
}

TEST_F(Sprite, ModulesPaintTheirRegionScaledMirroredAndRotated) {
    CSprite sprite(driver.get());
    ASSERT_EQ(0, load(sprite, kvwriters::writeSpriteSheet(sampleSheet()), 2));
    sprite.SetColor(video::SColor(10, 20, 30, 255));
    // Mirroring swaps the source edges and leaves the destination alone. Rotation turns the 8 x 4
    // module into 4 wide and 8 high, and the scale of 2 given there has no effect. The divisor
    // halves the source edges only: 40, 8, 48, 12 become 20, 4, 24, 6.
    const struct {
        const char* what;
        int module;
        u32 flags;
        float scale;
        float divisor;
        TRect destination;
        TRect source;
    } cases[] = {
        {"plain", 0, 0, 1.0f, 1.0f, TRect(5, 5, 15, 15), TRect(2, 3, 12, 13)},
        {"scale 2", 0, 0, 2.0f, 1.0f, TRect(5, 5, 25, 25), TRect(2, 3, 12, 13)},
        {"scale 1.25 truncates", 1, 0, 1.25f, 1.0f, TRect(5, 5, 15, 10), TRect(40, 8, 48, 12)},
        {"mirrored across", 0, CSprite::FLAG_MIRROR_X, 1.0f, 1.0f, TRect(5, 5, 15, 15), TRect(12, 3, 2, 13)},
        {"mirrored down", 0, CSprite::FLAG_MIRROR_Y, 1.0f, 1.0f, TRect(5, 5, 15, 15), TRect(2, 13, 12, 3)},
        {"rotated, mirrors ignored, unscaled", 1, CSprite::FLAG_ROTATED | CSprite::FLAG_MIRROR_X, 2.0f, 1.0f,
         TRect(5, 5, 9, 13), TRect(40, 12, 48, 8)},
        {"texel divisor", 1, 0, 1.0f, 2.0f, TRect(5, 5, 13, 9), TRect(20, 4, 24, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver->rectangles.clear();
        // Scale and divisor stay set on the sprite between paints, so each case sets both, even
        // when it wants 1.
        sprite.SetScale(c.scale);
        sprite.SetTexCoordDivisor(c.divisor);
        // The last argument picks a palette; -1 leaves the module with the image it names itself.
        sprite.PaintModule(c.module, 5, 5, c.flags, 128, -1);
        ASSERT_EQ(1u, drawn().size());
        EXPECT_EQ(c.destination, drawn()[0].destination);
        EXPECT_EQ(c.source, drawn()[0].source);
        EXPECT_EQ(video::SColor(10, 20, 30, 128), drawn()[0].color) << "the tint with the paint alpha";
    }
}

TEST_F(Sprite, FillsScaleTheirAlphaAndMissingImagesDrawNothing) {
    SSpriteSheet s = sampleSheet();
    // The top byte of the colour is the alpha, and 0x64 is 100.
    s.modules.push_back({254, 0, 0x64336699u, 0, 0, 3, 3}); // 6: fill at alpha 100
    s.modules.push_back({0, 1, 0, 0, 0, 3, 3});             // 7: on image 1
    s.modules.push_back({17, 0, 0, 0, 0, 3, 3});            // 8: unknown type
    CSprite sprite(driver.get());
    ASSERT_EQ(0, load(sprite, kvwriters::writeSpriteSheet(s), 1)) << "one texture for a sheet of two images";
    // With fewer textures than images the count drops to what was supplied. Together with the
    // three-texture load above, this means the smaller of the two numbers counts.
    EXPECT_EQ(1, sprite.GetImageCount());

    sprite.PaintModule(2, 1, 2, 0, 128, -1);
    // A fill multiplies its own alpha with the paint alpha: 100 x 128 / 255 is 50.2 and is cut to
    // 50. For the opaque fill before it, 255 x 128 / 255 stays 128.
    sprite.PaintModule(6, 1, 2, 0, 128, -1);
    ASSERT_EQ(2u, drawn().size());
    EXPECT_EQ(video::SColor(0x33, 0x66, 0x99, 128), drawn()[0].color);
    EXPECT_EQ(video::SColor(0x33, 0x66, 0x99, 50), drawn()[1].color) << "100 x 128 / 255";
    EXPECT_EQ(TRect(0, 0, 1, 1), drawn()[0].source);
    // The fill is 6 x 5 and is painted at (1, 2), so it ends at (7, 7). Its source is the fixed
    // unit rectangle and takes nothing from the module.
    EXPECT_EQ(TRect(1, 2, 7, 7), drawn()[0].destination);

    driver->rectangles.clear();
    sprite.PaintModule(7, 0, 0, 0, 255, -1);
    // Module 0 is on image 0, which exists, but palette 1 overrides that and asks for the missing
    // image, so nothing is drawn.
    sprite.PaintModule(0, 0, 0, 0, 255, 1);
    sprite.PaintModule(8, 0, 0, 0, 255, -1);
    sprite.PaintModule(3, 0, 0, 0, 255, -1);
    sprite.PaintModule(99, 0, 0, 0, 255, -1);
    EXPECT_TRUE(drawn().empty()) << "image 1 was not supplied; markers, unknown types and bad indices draw nothing";
    // The same override the other way round: module 7 names the missing image 1, and palette 0
    // sends it to image 0.
    sprite.PaintModule(7, 0, 0, 0, 255, 0);
    EXPECT_EQ(1u, drawn().size()) << "a palette picks a supplied image";

    sprite.SetPalette(1);
    EXPECT_EQ(0, sprite.GetPalette()) << "at the image count: ignored";
}

TEST_F(Sprite, FramesPlaceTheirModulesMirrorAndNest) {
    CSprite sprite(driver.get());
    ASSERT_EQ(0, load(sprite, kvwriters::writeSpriteSheet(sampleSheet()), 2));
    // Mirroring places a box at x - offset - width. Frame 0's fill, at offset 12 and 6 wide, goes
    // to 100 - 12 - 6 = 82. Downwards the rule is the same: 50 + 3 - 5 = 48. For the anim-frame, x
    // becomes 103 and the nested frame starts at 103 - 20 = 83, so module 0 covers 73 to 83.
    const struct {
        const char* what;
        std::function<void()> paint;
        std::vector<TRect> destinations;
    } cases[] = {
        {"frame 0", [&] { sprite.PaintFrame(0, 100, 50, 0, 0, 0, 255); },
         {TRect(100, 50, 110, 60), TRect(112, 47, 118, 52)}},
        {"frame 0 mirrored: boxes flip about x, the fill's own bit moves nothing",
         [&] { sprite.PaintFrame(0, 100, 50, CSprite::FLAG_MIRROR_X, 0, 0, 255); },
         {TRect(90, 50, 100, 60), TRect(82, 47, 88, 52)}},
        {"frame 0 mirrored down", [&] { sprite.PaintFrame(0, 100, 50, CSprite::FLAG_MIRROR_Y, 0, 0, 255); },
         {TRect(100, 40, 110, 50), TRect(112, 48, 118, 53)}},
        {"nested frame at (20, 4)", [&] { sprite.PaintFrame(2, 0, 0, 0, 0, 0, 255); },
         {TRect(20, 4, 30, 14), TRect(32, 1, 38, 6)}},
        {"scale 2 doubles offsets", [&] {
             // The scale belongs to the sprite that all the cases share, so it is set back to 1
             // before the next case runs.
             sprite.SetScale(2.0f);
             sprite.PaintFrame(2, 0, 0, 0, 0, 0, 255);
             sprite.SetScale(1.0f);
         },
         {TRect(40, 8, 60, 28), TRect(64, 2, 76, 12)}},
        {"anim-frame: offset (3, -2) and its mirror bit",
         [&] { sprite.PaintAFrame(0, 1, 100, 50, 0, 0, 0, 255); },
         {TRect(73, 52, 83, 62), TRect(65, 49, 71, 54)}},
        {"anim-frame with its offset ignored",
         [&] { sprite.PaintAFrame(0, 1, 100, 50, CSprite::FLAG_NO_AFRAME_OFFSET, 0, 0, 255); },
         {TRect(70, 54, 80, 64), TRect(62, 51, 68, 56)}},
        {"anchor-only frame and indices past the tables", [&] {
             // Frame 1 holds only the anchor marker, and frame 4 is one past the last.
             sprite.PaintFrame(1, 0, 0, 0, 0, 0, 255);
             sprite.PaintFrame(4, 0, 0, 0, 0, 0, 255);
             sprite.PaintAFrame(1, 1, 0, 0, 0, 0, 0, 255);
             // Frame 0 has two frame-modules, so index 2 is past its own. The next row in the
             // table shows the anchor marker, which draws nothing either way.
             sprite.PaintFModule(0, 2, 0, 0, 0, 0, 0, 255, -1);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver->rectangles.clear();
        c.paint();
        std::vector<TRect> got;
        // Only the destinations are compared, in the order they were painted, so a change in the
        // drawing order fails the test too.
        for (const SRectangle& r : drawn())
            got.push_back(r.destination);
        EXPECT_EQ(c.destinations, got);
    }
}

TEST_F(Sprite, TheClipIsSharedAndEveryDrawUsesTheCurrentOne) {
    // Two sprites, so that a clip kept in each object would show up as a difference between them.
    CSprite a(driver.get()), b(driver.get());
    ASSERT_EQ(0, load(a, kvwriters::writeSpriteSheet(sampleSheet()), 2));
    ASSERT_EQ(0, load(b, kvwriters::writeSpriteSheet(sampleSheet()), 2));
    EXPECT_EQ(TRect(0, 0, 1024, 600), CSprite::GetClip());
    const TRect saved = CSprite::GetClip();
    // This form takes position and size, so the edges come out as 10 + 100 = 110 and 20 + 50 = 70.
    // GetClip returns edges.
    CSprite::SetClip(10, 20, 100, 50);
    EXPECT_EQ(TRect(10, 20, 110, 70), CSprite::GetClip());
    a.PaintModule(0, 0, 0, 0, 255, -1);
    b.PaintModule(2, 0, 0, 0, 255, -1);
    // The saved rectangle holds edges, and this form takes it back as it is, which is how a caller
    // restores the clip it found.
    CSprite::SetClip(saved);
    a.PaintModule(0, 0, 0, 0, 255, -1);
    // An odd clip is set first, so that the last draw proves ResetClip brings back the full area
    // and does not just find it unchanged.
    CSprite::SetClip(1, 1, 1, 1);
    CSprite::ResetClip();
    b.PaintModule(0, 0, 0, 0, 255, -1);
    // Four draws, each recorded with the clip in force at that moment: two under the small clip,
    // one after restoring the saved clip and one after the reset.
    ASSERT_EQ(4u, drawn().size());
    EXPECT_EQ(TRect(10, 20, 110, 70), drawn()[0].clip);
    EXPECT_EQ(TRect(10, 20, 110, 70), drawn()[1].clip) << "one clip for every sprite";
    EXPECT_EQ(TRect(0, 0, 1024, 600), drawn()[2].clip);
    EXPECT_EQ(TRect(0, 0, 1024, 600), drawn()[3].clip);
}

} // namespace
