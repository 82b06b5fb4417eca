// The 2D driver over a driver that records its 2D primitives: which
// material is current at each, the rectangles and colours it receives, the
// lines of polygon outlines, and the static overloads through the device.

#include "support/video/SDriverHolder.h"

#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"

#include "support/CBareDevice.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace video {
namespace {

typedef core::rect<s32> TRect;
typedef core::position2di TPoint;

// Keeps what reaches the driver's own 2D primitives and the material that
// was current then.
class C2DRecordingDriver : public CRecordingDriver {
public:
    // One recorded call of the driver's rectangle primitive. The rectangles and colours are stored
    // by value, so an entry can be read after the caller's colour array and clip rectangle are
    // gone; the material is a bare pointer that holds no reference.
    struct SRectangle {
        TRect destination;
        TRect source;
        std::vector<SColor> colors;
        bool clipped;
        TRect clip;
        const CMaterial* material;
        u8 technique;
    };
    struct SLine {
        TPoint start;
        TPoint end;
        SColor color;
        const CMaterial* material;
    };

    explicit C2DRecordingDriver(const SDriverCreationParameters& parameters) : CRecordingDriver(parameters) {}

    bool draw2DRectangle(const TRect& destination, const TRect& source, const SColor* colors,
                         const TRect* clip) override {
        // Reads four colours from the pointer, so the caller must hand over a full array and not
        // null. A null clip is recorded as clipped = false with a default rectangle, which keeps
        // "no clip" apart from a clip that happens to be empty.
        rectangles.push_back({destination, source, std::vector<SColor>(colors, colors + 4), clip != 0,
                              clip ? *clip : TRect(), m_currentMaterial, m_currentTechnique});
        return true;
    }
    void draw2DLine(const TPoint& start, const TPoint& end, SColor color) override {
        lines.push_back({start, end, color, m_currentMaterial});
    }

    std::vector<SRectangle> rectangles;
    std::vector<SLine> lines;
};

// The device of the static overloads: it hands out the driver and the 2D
// driver the fixture made.
typedef kvtest::CBareDevice CTestDevice;

// Builds the built-in renderers the 2D driver asks for, as the effects file
// would: the untextured one with a colour only, the textured ones with a
// texture among other parameters (so its id is not simply 0).
struct SEffects {
    // The builder callback: context is the SEffects given to setEffectBuilder, and 0xFFFF answers
    // a name outside the three handled here. built rises just for accepted names, which lets a
    // test tell a first build from a reuse.
    static u16 build(void* context, IVideoDriver* driver, const char* effectName) {
        SEffects& self = *static_cast<SEffects*>(context);
        // The null pointer is there for its type alone: it selects the string table of
        // E_MATERIAL_TYPE by overload.
        const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
        const std::string name(effectName);
        const bool untextured = name == names[EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH];
        if (!untextured && name != names[EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH] &&
            name != names[EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH])
            return 0xFFFF;
        ++self.built;
        IShaderManager* shaders = driver->getShaderManager();
        // The shader carries its id from construction, so the id is taken before the shader exists
        // and the insert below then registers it under the effect name.
        const u16 id = shaders->getNextId();
        boost::intrusive_ptr<IShader> shader(
            untextured ? new kvtest::CFixedShader(id, effectName, {{"uTint", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1}})
                       : new kvtest::CFixedShader(id, effectName,
                                                  {{"uTint", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1},
                                                   {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}}));
        shaders->insert(effectName, shader);
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        // One technique, "Main", with a single pass that uses the shader in a default render
        // state.
        return kvtest::makeRendererThroughProtocol(manager, effectName, {},
                                                   {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
    }
    int built = 0;
};

class TwoD : public ::testing::Test {
protected:
    // Member order matters here: device is declared before driver, so its address can go into the
    // driver's parameters. The device learns of the driver and the drawer in the body, once both
    // exist. drawer starts with the one reference that the destructor gives back.
    TwoD() : driver(parametersFor(device)), drawer(new C2DDriver(driver.get())) {
        device.driver = driver.get();
        device.drawer = drawer;
        // Glyph sheets and images are rarely square.
        driver->setFeature(EVDF_TEXTURE_NSQUARE, true);
    }
    // The destructor's body runs before the members go, so the drawer is released while the driver
    // it was built on still exists.
    ~TwoD() override { drawer->drop(); }

    static SDriverCreationParameters parametersFor(CTestDevice& device) {
        SDriverCreationParameters parameters;
        parameters.device = &device;
        return parameters;
    }
    // Kept out of the constructor so that a test can run without built-in materials. The manager
    // is handed the address of effects, which is declared before driver and so outlives it.
    void installEffects() { driver->getMaterialRendererManager()->setEffectBuilder(&SEffects::build, &effects); }
    boost::intrusive_ptr<ITexture> texture(u32 width, u32 height) {
        STextureDesc desc;
        desc.width = width;
        desc.height = height;
        return driver->createTexture("t", desc);
    }
    // The texture the material holds for its draws.
    static boost::intrusive_ptr<ITexture> heldTexture(const CMaterial* material) {
        // Looks the texture up by parameter type and not by a fixed id. The material must not be
        // null, so this suits draws made after installEffects; a failed read is reported in the
        // calling test.
        boost::intrusive_ptr<ITexture> held;
        const u16 id = material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
        EXPECT_TRUE(material->getParameter(id, 0, held));
        return held;
    }
    static std::string rendererName(const CMaterial* material) {
        // A draw without a material gives "(none)", which shows up as a name mismatch instead of a
        // crash.
        return material ? material->getMaterialRenderer()->getName() : "(none)";
    }
    static const char* typeName(E_MATERIAL_TYPE type) { return getStringsInternal((const E_MATERIAL_TYPE*)0)[type]; }

    CTestDevice device;
    SEffects effects;
    SDriverHolder<C2DRecordingDriver> driver;
    C2DDriver* drawer;
};

// Four different values, so two corners that trade places change the recorded list. BR has the
// same value as White, so BR alone cannot be told from an untinted corner.
const SColor TL(0xFF0000FFu), BL(0xFF00FF00u), TR(0xFFFF0000u), BR(0xFFFFFFFFu);
const SColor White(0xFFFFFFFFu);

TEST_F(TwoD, FirstDrawCreatesTheMaterialsOnceAndEachDrawPicksItsKind) {
    installEffects();
    // The device already points at the drawer, yet the count is 1: that assignment takes no
    // reference, and the fixture's own is the sole one.
    EXPECT_EQ(1, drawer->getReferenceCount());
    EXPECT_FALSE(drawer->isInitialised());
    const boost::intrusive_ptr<ITexture> t = texture(16, 16);
    drawer->draw2DRectangle(TL, TRect(0, 0, 4, 4));
    EXPECT_TRUE(drawer->isInitialised());
    // A plain colour rectangle is enough to build all three renderers, including the two that take
    // a texture.
    EXPECT_EQ(3, effects.built);
    // The two zeros are a null clip and null colours. The last argument chooses between the
    // textured materials, which the names at r[1] and r[2] confirm below.
    drawer->draw2DImage(t, TRect(0, 0, 8, 8), TRect(0, 0, 16, 16), 0, 0, true);
    drawer->draw2DImage(t, TRect(0, 0, 8, 8), TRect(0, 0, 16, 16), 0, 0, false);
    drawer->draw2DRectangle(TL, TRect(0, 0, 4, 4));
    EXPECT_EQ(3, effects.built) << "later draws reuse the materials";

    const std::vector<C2DRecordingDriver::SRectangle>& r = driver->rectangles;
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(typeName(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH), rendererName(r[0].material));
    EXPECT_EQ(typeName(EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH), rendererName(r[1].material));
    EXPECT_EQ(typeName(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH), rendererName(r[2].material));
    EXPECT_EQ(r[0].material, r[3].material);
    // The technique current at the draw has to be the material's own, which shows that the two
    // were set as a pair.
    for (const C2DRecordingDriver::SRectangle& each : r)
        EXPECT_EQ(each.material->getTechnique(), each.technique);
    EXPECT_EQ(t, heldTexture(r[1].material));
    EXPECT_EQ(t, heldTexture(r[2].material));
    // Asking for a material with a null texture leads to the same object that the colour draws
    // use.
    EXPECT_EQ(drawer->get2DMaterial(boost::intrusive_ptr<ITexture>(), false).get(), r[0].material);
}

TEST_F(TwoD, WithoutBuiltInMaterialsDrawsStillReachTheDriver) {
    CCaptureLogger log;
    drawer->draw2DRectangle(TL, TRect(0, 0, 4, 4));
    drawer->draw2DImage(texture(8, 8), TPoint(1, 1));
    // Adds 1 for an error whose text begins with the phrase; find() == 0 rules out a match further
    // in, and other errors do not count.
    size_t said = 0;
    for (const CCaptureLogger::SEntry& e : log.entries())
        said += e.level == ELL_ERROR && e.text.find("2D driver: the built-in 2D materials could not be made") == 0;
    EXPECT_EQ(1u, said) << "said once, not per draw";
    ASSERT_EQ(2u, driver->rectangles.size());
    for (const C2DRecordingDriver::SRectangle& each : driver->rectangles) {
        // The draws go through with no material current, and 0xFF is the technique recorded in
        // that state.
        EXPECT_EQ(nullptr, each.material);
        EXPECT_EQ(0xFF, each.technique);
    }
    EXPECT_TRUE(drawer->isInitialised()) << "the missing types are not asked for again";
}

// Filled rectangles take their corners column by column (upper-left,
// lower-left, upper-right, lower-right); the driver goes round (upper-left,
// lower-left, lower-right, upper-right). Images pass the driver's order on.
TEST_F(TwoD, CornerColoursReachTheDriverInItsOrder) {
    const SColor columns[4] = {TL, BL, TR, BR};
    const SColor round[4] = {TL, BL, BR, TR};
    const TRect clip(1, 1, 30, 30);
    drawer->draw2DRectangle(TRect(2, 3, 20, 40), columns, &clip);
    drawer->draw2DRectangle(TR, TRect(2, 3, 20, 40));
    // An image call is given the driver's order and must pass it on untouched: swapping the last
    // two entries here as well would deliver TL, BL, TR, BR and fail the third case.
    drawer->draw2DImage(texture(8, 8), TRect(0, 0, 8, 8), TRect(0, 0, 8, 8), 0, round, false);
    drawer->draw2DImage(texture(8, 8), TRect(0, 0, 8, 8), TRect(0, 0, 8, 8));

    // A fill has no source area, so the driver receives a zero rectangle for it. An image drawn
    // with null colours gets White in its four corners.
    const struct {
        const char* name;
        std::vector<SColor> colors;
        TRect source;
        bool clipped;
    } cases[] = {
        {"four colours", {TL, BL, BR, TR}, TRect(0, 0, 0, 0), true},
        {"one colour", {TR, TR, TR, TR}, TRect(0, 0, 0, 0), false},
        {"image with colours", {TL, BL, BR, TR}, TRect(0, 0, 8, 8), false},
        {"image without colours", {White, White, White, White}, TRect(0, 0, 8, 8), false},
    };
    ASSERT_EQ(4u, driver->rectangles.size());
    for (size_t i = 0; i < 4; ++i) {
        const C2DRecordingDriver::SRectangle& got = driver->rectangles[i];
        EXPECT_EQ(cases[i].colors, got.colors) << cases[i].name;
        EXPECT_TRUE(cases[i].source == got.source) << cases[i].name;
        EXPECT_EQ(cases[i].clipped, got.clipped) << cases[i].name;
    }
    // The clip travels beside an uncut destination: its bottom is 30 while the destination still
    // reaches 40, so the cutting is left to the driver.
    EXPECT_TRUE(driver->rectangles[0].clip == clip);
    EXPECT_TRUE(driver->rectangles[0].destination == TRect(2, 3, 20, 40));
}

TEST_F(TwoD, ImageAtAPositionTakesTheSourceSizeEvenWhenInverted) {
    const boost::intrusive_ptr<ITexture> t = texture(64, 64);
    const SColor tint(0x80FF8040u);
    // The size is the absolute extent of the source: |10 - 40| = 30 by |20 - 30| = 10, so from (5,
    // 6) the three cases all end at (35, 16).
    const struct {
        TRect source;
        TRect destination;
    } cases[] = {
        {TRect(10, 20, 40, 30), TRect(5, 6, 35, 16)},
        {TRect(40, 30, 10, 20), TRect(5, 6, 35, 16)}, // mirrored both ways
        {TRect(40, 20, 10, 30), TRect(5, 6, 35, 16)}, // mirrored left to right
    };
    for (const auto& c : cases) {
        // Without clearing, the second case would find two entries and the ASSERT would stop the
        // test.
        driver->rectangles.clear();
        drawer->draw2DImage(t, TPoint(5, 6), c.source, 0, tint, false);
        ASSERT_EQ(1u, driver->rectangles.size());
        const C2DRecordingDriver::SRectangle& got = driver->rectangles[0];
        EXPECT_TRUE(c.destination == got.destination);
        EXPECT_TRUE(c.source == got.source) << "the source goes on as given, so the driver mirrors";
        EXPECT_EQ(std::vector<SColor>(4, tint), got.colors);
    }
}

TEST_F(TwoD, CellRunAdvancesByEachCellsWidthPlusKerning) {
    installEffects();
    const boost::intrusive_ptr<ITexture> t = texture(64, 16);
    // The cells differ in width (10, 6, 14) and in height (8, 9, 10), so using the wrong cell's
    // size gives a wrong rectangle.
    const std::vector<TRect> cells = {TRect(0, 0, 10, 8), TRect(10, 0, 16, 9), TRect(16, 2, 30, 12)};
    drawer->init(); // the renderers' own messages are not the run's
    CCaptureLogger log;
    drawer->draw2DImage(t, TPoint(5, 7), cells, {2, 0, 2}, 2, 0, White, true);
    // With kerning 2 the pen starts at x 5: cell 2 is 14 wide and ends at 19, cell 0 runs from 21
    // to 31, and cell 2 again from 33 to 47. The top stays at 7, and the bottom follows the cell's
    // own height: 17, 15, 17.
    const struct {
        TRect destination;
        TRect source;
    } expected[] = {
        {TRect(5, 7, 19, 17), cells[2]},
        {TRect(21, 7, 31, 15), cells[0]},
        {TRect(33, 7, 47, 17), cells[2]},
    };
    ASSERT_EQ(3u, driver->rectangles.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(expected[i].destination == driver->rectangles[i].destination) << "cell " << i;
        EXPECT_TRUE(expected[i].source == driver->rectangles[i].source) << "cell " << i;
        EXPECT_EQ(t, heldTexture(driver->rectangles[i].material));
    }
    // A run of valid indices has to be silent, so whatever was logged since init fails the test
    // with its text.
    for (const CCaptureLogger::SEntry& e : log.entries())
        ADD_FAILURE() << e.text;

    driver->rectangles.clear();
    drawer->draw2DImage(t, TPoint(5, 7), cells, {}, 2, 0, White, true);
    EXPECT_TRUE(driver->rectangles.empty()) << "no indices, no cells";
    // Valid indices are 0 to 2, so 3 and -1 are dropped with an error. Cell 1 covers x 0 to 6, and
    // with no kerning cell 0 follows at 6 to 16.
    drawer->draw2DImage(t, TPoint(0, 0), cells, {1, 3, -1, 0}, 0, 0, White, true);
    ASSERT_EQ(2u, driver->rectangles.size()) << "cells outside the list are skipped";
    EXPECT_TRUE(TRect(6, 0, 16, 8) == driver->rectangles[1].destination) << "a skipped cell does not move the pen";
    EXPECT_TRUE(log.contains("cell 3 is not among the 3 source rectangles", ELL_ERROR));
    EXPECT_TRUE(log.contains("cell -1", ELL_ERROR));
}

TEST_F(TwoD, WholeTextureOverloadDrawsItOpaqueWithTheTexturedMaterial) {
    installEffects();
    const boost::intrusive_ptr<ITexture> t = texture(128, 64);
    drawer->draw2DImage(t, TPoint(10, 20));
    ASSERT_EQ(1u, driver->rectangles.size());
    const C2DRecordingDriver::SRectangle& got = driver->rectangles[0];
    // The far corner is the position plus the texture size: 10 + 128 = 138 and 20 + 64 = 84.
    EXPECT_TRUE(TRect(10, 20, 138, 84) == got.destination);
    EXPECT_TRUE(TRect(0, 0, 128, 64) == got.source);
    EXPECT_FALSE(got.clipped);
    EXPECT_EQ(std::vector<SColor>(4, White), got.colors);
    EXPECT_EQ(typeName(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH), rendererName(got.material));
    EXPECT_EQ(t, heldTexture(got.material));

    CCaptureLogger log;
    // A null texture is refused before it reaches the driver, so the count stays at the 1 left by
    // the first draw.
    drawer->draw2DImage(boost::intrusive_ptr<ITexture>(), TPoint(10, 20));
    EXPECT_EQ(1u, driver->rectangles.size());
    EXPECT_TRUE(log.contains("no texture to draw", ELL_ERROR));
}

TEST_F(TwoD, PolygonOutlineRunsThroughTheTruncatedCorners) {
    installEffects();
    // Gives the driver a current material first, so the comparison below is against a real one and
    // not against the initial state.
    drawer->draw2DRectangle(TL, TRect(0, 0, 1, 1));
    const CMaterial* current = driver->getCurrentMaterial();
    const SColor c(0xFF123456u);
    drawer->draw2DPolygon(TPoint(100, 100), 10.f, c, 4);
    // The corners in order are (100, 110), (110, 100), (100, 90) and (90, 100). Edge i runs from
    // corner i + 1 back to corner i, and the closing edge joins the last corner to the first.
    const struct {
        TPoint start, end;
    } expected[] = {
        {TPoint(110, 100), TPoint(100, 110)},
        {TPoint(100, 90), TPoint(110, 100)},
        {TPoint(90, 100), TPoint(100, 90)},
        {TPoint(90, 100), TPoint(100, 110)}, // closing
    };
    ASSERT_EQ(4u, driver->lines.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].start, driver->lines[i].start) << "edge " << i;
        EXPECT_EQ(expected[i].end, driver->lines[i].end) << "edge " << i;
        EXPECT_EQ(c, driver->lines[i].color);
        EXPECT_EQ(current, driver->lines[i].material) << "lines leave the material as it was";
    }

    driver->lines.clear();
    // Zero corners still give one line, with both ends at (0, 0): the centre plays no part in it.
    drawer->draw2DPolygon(TPoint(100, 100), 10.f, c, 0);
    ASSERT_EQ(1u, driver->lines.size());
    EXPECT_EQ(TPoint(0, 0), driver->lines[0].start);
    EXPECT_EQ(TPoint(0, 0), driver->lines[0].end);
}

TEST_F(TwoD, FreeTexturesFlushesAndLetsGoOfTheLastTextures) {
    installEffects();
    const u32 flushes = driver->getFlushes();
    drawer->freeTextures();
    EXPECT_EQ(flushes + 1, driver->getFlushes());
    EXPECT_FALSE(drawer->isInitialised()) << "freeing before any draw creates nothing";
    EXPECT_EQ(0, effects.built);

    const boost::intrusive_ptr<ITexture> a = texture(8, 8), b = texture(8, 8);
    // Taken after creation, so whatever else refers to the texture is already counted and the
    // later + 1 is the 2D material's reference alone.
    const s32 unheld = a->getReferenceCount();
    drawer->draw2DImage(a, TPoint(0, 0));
    // The true flag sends b to the other textured material, so a stays held by the first one and
    // freeTextures has two references to release.
    drawer->draw2DImage(b, TRect(0, 0, 8, 8), TRect(0, 0, 8, 8), 0, 0, true);
    EXPECT_EQ(unheld + 1, a->getReferenceCount());
    EXPECT_EQ(unheld + 1, b->getReferenceCount());
    drawer->freeTextures();
    EXPECT_EQ(unheld, a->getReferenceCount());
    EXPECT_EQ(unheld, b->getReferenceCount());
    // One flush for each freeTextures call; the draws in between add none.
    EXPECT_EQ(flushes + 2, driver->getFlushes());
}

TEST_F(TwoD, DriversRemoveUnusedFreesTheTexturesOfItsDevicesTwoDDriver) {
    installEffects();
    const boost::intrusive_ptr<ITexture> a = texture(8, 8);
    const s32 unheld = a->getReferenceCount();
    drawer->draw2DImage(a, TPoint(0, 0));
    ASSERT_EQ(unheld + 1, a->getReferenceCount());
    // The call goes to the driver and not to the drawer: the driver has to find the 2D driver
    // through its device.
    driver->removeUnused();
    EXPECT_EQ(unheld, a->getReferenceCount()) << "the 2D materials let go of their last texture";

    // Without a 2D driver on the device there is nothing to free, and no fault.
    device.drawer = 0;
    CCaptureLogger log;
    driver->removeUnused();
    EXPECT_FALSE(log.contains("2D driver", ELL_ERROR));
    device.drawer = drawer;
}

TEST_F(TwoD, StaticOverloadsDrawThroughTheDevicesTwoDDriver) {
    installEffects();
    IVideoDriver* d = driver.get();
    const SColor columns[4] = {TL, BL, TR, BR};
    C2DDriver::draw2DRectangle(d, TL, TRect(0, 0, 4, 4));
    C2DDriver::draw2DRectangle(d, TRect(0, 0, 4, 4), columns);
    C2DDriver::draw2DImage(d, texture(4, 4), TPoint(3, 3));
    C2DDriver::draw2DPolygon(d, TPoint(0, 0), 5.f, TL, 3);
    C2DDriver::draw2DLine(d, TPoint(1, 2), TPoint(3, 4), BR);
    EXPECT_TRUE(drawer->isInitialised());
    EXPECT_EQ(3u, driver->rectangles.size());
    // Three edges of the triangle plus the single line.
    EXPECT_EQ(4u, driver->lines.size());
    EXPECT_TRUE(C2DDriver::get2DMaterial(d, boost::intrusive_ptr<ITexture>(), false));

    // A driver without a device draws its own primitives only.
    SDriverHolder<C2DRecordingDriver> lone;
    CCaptureLogger log;
    C2DDriver::draw2DRectangle(lone.get(), TL, TRect(0, 0, 4, 4));
    EXPECT_FALSE(C2DDriver::set2DTexture(lone.get(), boost::intrusive_ptr<ITexture>(), false));
    C2DDriver::draw2DRectangle(lone.get(), TRect(0, 0, 4, 4), TRect(0, 0, 1, 1), columns);
    // Two rectangle calls were made on this driver and one was recorded; the other needed a 2D
    // driver from the device. set2DTexture reports the same lack by returning false.
    EXPECT_EQ(1u, lone->rectangles.size());
    EXPECT_TRUE(log.contains("no device with a 2D driver", ELL_ERROR));
}

} // namespace
} // namespace video
} // namespace quarn
