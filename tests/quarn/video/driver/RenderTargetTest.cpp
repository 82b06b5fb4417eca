/*
 * Tests how a driver manages its render targets and the orientation of its screen. Targets are
 * pushed and popped above a screen framebuffer that stays at the bottom, and small test targets
 * note what happens when they are bound and unbound. The orientation tests turn the screen,
 * convert points and rectangles to device space and back, and compare the framebuffer's size,
 * viewport and projection. Drivers made without parameters have a 1024 x 600 window, on which the
 * expected numbers rest. The last test sends captures through a subclass that records those the
 * driver lets pass.
 */
#include "CTracingTarget.h"

#include "support/video/SDriverHolder.h"

#include "quarn/video/driver/CNullDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace video {
namespace {

typedef core::rect<s32> recti;

TEST(RenderTargets, StackBindsTopAndKeepsTheScreenFramebuffer) {
    SDriverHolder<> driver;
    IRenderTarget* screen = driver->getCurrentRenderTarget();
    ASSERT_EQ(driver->getScreenFramebuffer(), screen);

    // Popping the screen framebuffer alone answers it and keeps it.
    EXPECT_EQ(screen, driver->popRenderTarget().get());
    EXPECT_EQ(1u, driver->getRenderTargetCount());

    // The targets keep a reference to this vector, so it is declared before them and outlives the
    // local pointers.
    std::vector<std::string> trace;
    boost::intrusive_ptr<IRenderTarget> a(new CTracingTarget(driver.get(), "a", trace));
    boost::intrusive_ptr<IRenderTarget> b(new CTracingTarget(driver.get(), "b", trace));
    driver->pushRenderTarget(a);
    driver->pushRenderTarget(b);
    EXPECT_EQ(b.get(), driver->getCurrentRenderTarget());
    EXPECT_EQ(b, driver->popRenderTarget());
    EXPECT_EQ(a, driver->popRenderTarget());
    EXPECT_EQ(screen, driver->getCurrentRenderTarget());
    // The screen framebuffer is not a tracing target, so its own binding leaves no entry; that it
    // is current again is checked through the pointer above.
    const std::vector<std::string> expected = {"bind a", "bind b", "unbind b", "bind a", "unbind a"};
    EXPECT_EQ(expected, trace);
    // The stack released its references.
    EXPECT_EQ(1, a->getReferenceCount());
}

// Knows how many flushes its driver had made when it was unbound.
class CFlushWitnessTarget : public IRenderTarget {
public:
    // Keeps a second pointer to the driver under its recording type, because the flush count is
    // read through that type.
    explicit CFlushWitnessTarget(CRecordingDriver* driver)
        : IRenderTarget(driver, core::dimension2di(64, 64)), m_recorder(driver) {}
    void bind() override {}
    void unbind() override { flushesAtUnbind = m_recorder->getFlushes(); }
    u32 flushesAtUnbind = 0;

private:
    CRecordingDriver* m_recorder;
};

TEST(RenderTargets, PoppingFlushesBeforeTheTargetGoes) {
    SDriverHolder<> driver;
    boost::intrusive_ptr<CFlushWitnessTarget> target(new CFlushWitnessTarget(driver.get()));
    driver->pushRenderTarget(target);
    // Taken after the push, so flushes made by pushing are not counted.
    const u32 before = driver->getFlushes();
    driver->popRenderTarget();
    // The count is read inside unbind, so before + 1 proves the order: a flush after the unbind
    // would leave the witness at the old value.
    EXPECT_EQ(before + 1, target->flushesAtUnbind) << "the pending batch was meant for the target";
}

TEST(RenderTargets, ViewportIsClippedAndAppliedOnlyWhenCurrent) {
    SDriverHolder<> driver;
    IRenderTarget* screen = driver->getScreenFramebuffer();
    // Corners are clamped one by one to the 1024 x 600 screen, without putting them in order: 700
    // becomes 600 in the second case and leaves zero width, and 700 and 650 both become 600 in the
    // third and leave zero height.
    struct SCase {
        recti requested;
        recti expected;
    } cases[] = {
        {recti(-10, -10, 5000, 5000), recti(0, 0, 1024, 600)},
        {recti(700, 0, 600, 600), recti(600, 0, 600, 600)},
        {recti(10, 700, 20, 650), recti(10, 600, 20, 600)},
        {recti(100, 50, 200, 80), recti(100, 50, 200, 80)},
    };
    for (const SCase& c : cases) {
        screen->setViewport(c.requested);
        EXPECT_EQ(c.expected, screen->getViewport());
        // The screen is the current target here, so its viewport also has to reach the driver.
        EXPECT_EQ(c.expected, driver->getViewports().back());
    }
    std::vector<std::string> trace;
    boost::intrusive_ptr<IRenderTarget> other(new CTracingTarget(driver.get(), "t", trace));
    driver->pushRenderTarget(other);
    // Counted after the push, so a viewport applied by the push itself does not disturb the
    // comparison.
    const size_t applied = driver->getViewports().size();
    screen->setViewport(recti(0, 0, 10, 10));
    EXPECT_EQ(applied, driver->getViewports().size());
    other->setViewport(recti(0, 0, 300, 300));
    // Clipped to the 256 x 128 size that CTracingTarget gives itself, not to the screen.
    EXPECT_EQ(recti(0, 0, 256, 128), driver->getViewports().back());
}

TEST(Orientation, NinetyDegreeExampleAndItsInverse) {
    SDriverCreationParameters portrait;
    portrait.windowSize = core::dimension2di(1024, 600);
    SDriverHolder<> driver(portrait);
    driver->setOrientation(EO_90);
    // At 90 degrees the framebuffer's sides swap against the 1024 x 600 window.
    ASSERT_EQ(core::dimension2di(600, 1024), driver->getScreenFramebuffer()->getSize());
    s32 x = 10, y = 20;
    driver->screen2DevicePos(x, y);
    EXPECT_EQ(20, x);
    // The turned screen is 600 wide, so y is 600 - 10 = 590, while x takes over the old y.
    EXPECT_EQ(590, y);
    driver->device2ScreenPos(x, y);
    EXPECT_EQ(10, x);
    EXPECT_EQ(20, y);
}

TEST(Orientation, EveryOrientationRoundTripsAndOrdersRectangles) {
    struct SCase {
        E_ORIENTATION orientation;
        s32 deviceX, deviceY; // of screen point (10, 20)
    } cases[] = {
        {EO_0, 10, 20},
        {EO_90, 20, 590},     // (y, PW - x) with PW = 600
        {EO_180, 1014, 580},  // (PW - x, PH - y) with 1024 x 600
        {EO_270, 1004, 10},   // (PH - y, x) with PH = 1024
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        SDriverHolder<> driver;
        driver->setOrientation(c.orientation);
        s32 x = 10, y = 20;
        driver->screen2DevicePos(x, y);
        EXPECT_EQ(c.deviceX, x);
        EXPECT_EQ(c.deviceY, y);
        // The float overload does the way back here, so both number types are covered; the values
        // are small whole numbers and compare exactly.
        f32 fx = (f32)x, fy = (f32)y;
        driver->device2ScreenPos(fx, fy);
        EXPECT_EQ(10.0f, fx);
        EXPECT_EQ(20.0f, fy);

        recti r(10, 20, 50, 70);
        // Turning can swap the corners: at 90 degrees (10, 20) goes to (20, 590) and (50, 70) to
        // (70, 550), so the result has to be reordered to (20, 550, 70, 590) to stay a proper
        // rectangle.
        driver->screen2Device(r);
        EXPECT_LE(r.UpperLeftCorner.X, r.LowerRightCorner.X);
        EXPECT_LE(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
        driver->device2Screen(r);
        EXPECT_EQ(recti(10, 20, 50, 70), r);
    }
}

TEST(Orientation, TurningKeepsAFullViewportFull) {
    SDriverHolder<> driver;
    driver->setOrientation(EO_90);
    // No viewport was set by hand, so it covers the whole framebuffer and has to follow the size
    // through each turn; a kept 600 x 1024 would not fit the 1024 x 600 screen at 180 degrees.
    IVideoDriver::IFramebuffer* fb = driver->getScreenFramebuffer();
    EXPECT_EQ(core::dimension2di(600, 1024), fb->getSize());
    EXPECT_EQ(recti(0, 0, 600, 1024), fb->getViewport());
    driver->setOrientation(EO_180);
    EXPECT_EQ(core::dimension2di(1024, 600), fb->getSize());
    EXPECT_EQ(recti(0, 0, 1024, 600), fb->getViewport());
}

TEST(Orientation, ScreenRectangleKeepsItsPlaceOnTheDisplay) {
    SDriverHolder<> driver;
    driver->setFramebufferScreen(recti(100, 50, 612, 350));
    IVideoDriver::IFramebuffer* fb = driver->getScreenFramebuffer();
    EXPECT_EQ(core::dimension2di(512, 300), fb->getSize());
    // The margin is what the window has beyond the rectangle: 1024 - 512 = 512 and 600 - 300 =
    // 300.
    EXPECT_EQ(core::dimension2di(512, 300), fb->getMargin());
    EXPECT_EQ(recti(0, 0, 512, 300), fb->getViewport());
    EXPECT_TRUE(driver->getInternalFlags() & IVideoDriver::EIF_CLEAR_WHOLE_FRAMEBUFFER);

    // With a margin, even orientation 0 converts: the offset applies.
    s32 x = 0, y = 0;
    driver->screen2DevicePos(x, y);
    EXPECT_EQ(100, x);
    EXPECT_EQ(50, y);

    recti deviceBefore(0, 0, 512, 300);
    // Converted before the turn, to keep the place on the display as device coordinates. After the
    // turn the screen is 300 x 512, and its full area must convert to the same device rectangle.
    driver->screen2Device(deviceBefore);
    driver->setOrientation(EO_90);
    EXPECT_EQ(core::dimension2di(300, 512), fb->getSize());
    recti deviceAfter(0, 0, fb->getSize().Width, fb->getSize().Height);
    driver->screen2Device(deviceAfter);
    EXPECT_EQ(deviceBefore, deviceAfter);
}

TEST(Orientation, ResizeFollowsTheWindowAndClipsTheScreenRectangle) {
    SDriverHolder<> driver;
    IVideoDriver::IFramebuffer* fb = driver->getScreenFramebuffer();
    driver->onResize(core::dimension2di(800, 480));
    EXPECT_EQ(core::dimension2di(800, 480), fb->getSize());
    EXPECT_EQ(recti(0, 0, 800, 480), fb->getViewport());

    driver->setFramebufferScreen(recti(600, 0, 800, 480));
    // A viewport set by hand, in contrast to the full one above: the resize must not stretch it.
    fb->setViewport(recti(10, 10, 100, 100));
    driver->onResize(core::dimension2di(700, 480));
    EXPECT_EQ(core::position2di(600, 0), fb->getScreenOffset());
    // The rectangle spanned 600 to 800, and the window now ends at 700, so 100 columns remain. The
    // viewport ends at exactly 100 and still fits.
    EXPECT_EQ(core::dimension2di(100, 480), fb->getSize());
    EXPECT_EQ(recti(10, 10, 100, 100), fb->getViewport());

    // The window is given in device axes; at 90 degrees the screen swaps.
    SDriverHolder<> turned;
    turned->setOrientation(EO_90);
    turned->onResize(core::dimension2di(800, 480));
    EXPECT_EQ(core::dimension2di(480, 800), turned->getScreenFramebuffer()->getSize());
}

TEST(Orientation, ProjectionFixUpRotatesOnlyScreenDrawing) {
    // x' and y' of the point (1, 0) and (0, 1) through a fixed identity.
    struct SCase {
        E_ORIENTATION orientation;
        // The point is turned as x' = m0 * x + m4 * y and y' = m1 * x + m5 * y. For 90 degrees (1,
        // 0) gives (0, 1) and (0, 1) gives (-1, 0).
        f32 m0, m1, m4, m5; // rows producing x (0, 4) and y (1, 5)
    } cases[] = {
        {EO_0, 1, 0, 0, 1},
        {EO_90, 0, 1, -1, 0},  // x' = -y, y' = x
        {EO_180, -1, 0, 0, -1},
        {EO_270, 0, -1, 1, 0},  // x' = y, y' = -x
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        SDriverHolder<> driver;
        driver->setOrientation(c.orientation);
        core::matrix4 m;
        driver->fixUpProjectionMatrixOrientation(m);
        // The elements are read through a const reference, so the reads cannot alter the matrix
        // before it is asked whether it is still the identity.
        const core::matrix4& fixed = m;
        EXPECT_EQ(c.m0, fixed[0]);
        EXPECT_EQ(c.m1, fixed[1]);
        EXPECT_EQ(c.m4, fixed[4]);
        EXPECT_EQ(c.m5, fixed[5]);
        EXPECT_EQ(c.orientation == EO_0, fixed.getDefinitelyIdentityMatrix());

        std::vector<std::string> trace;
        // With another target on top, the same call has to leave the matrix alone in each of the
        // four orientations.
        driver->pushRenderTarget(new CTracingTarget(driver.get(), "t", trace));
        core::matrix4 offscreen;
        driver->fixUpProjectionMatrixOrientation(offscreen);
        EXPECT_TRUE(offscreen.getDefinitelyIdentityMatrix());
    }
}

// Takes every capture the driver hands on and keeps what it was asked.
class CCaptureDriver : public CRecordingDriver {
public:
    struct SCapture {
        core::position2di destination;
        recti source;
        u8 level;
        u32 face;
    };
    explicit CCaptureDriver(const SDriverCreationParameters& parameters) : CRecordingDriver(parameters) {}
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2di& destination,
                                const recti& source, u8 level, u32 face, bool) override {
        captures.push_back(SCapture{destination, source, level, face});
        return true;
    }
    std::vector<SCapture> captures;
};

// What the driver's own checks let through to the capture; a refusal never
// reaches it.
TEST(RenderTargets, CaptureRefusesWhatTheTextureCannotHold) {
    // The cube map feature is switched on before the textures are made, as one of them is a cube
    // map.
    SDriverHolder<CCaptureDriver> driver;
    driver->setFeature(EVDF_TEXTURE_CUBE_MAP, true);
    auto texture = [&driver](const char* name, E_TEXTURE_TYPE type, bool mipMaps, bool levelZeroOnly) {
        STextureDesc desc;
        desc.type = type;
        desc.width = desc.height = 64;
        desc.hasMipMaps = mipMaps;
        boost::intrusive_ptr<ITexture> made = driver->createTexture(name, desc);
        // Gives the texture client memory for its base level alone: 64 x 64 texels of four bytes,
        // set to zero. The ASSERT on hasClientLevelZeroOnly confirms the state that the cases
        // depend on.
        if (made && levelZeroOnly)
            made->setData(new u8[64 * 64 * 4](), true, true);
        return made;
    };
    const boost::intrusive_ptr<ITexture> plain = texture("plain", ETT_2D, false, false);
    const boost::intrusive_ptr<ITexture> chain = texture("chain", ETT_2D, true, false);
    const boost::intrusive_ptr<ITexture> levelZero = texture("levelZero", ETT_2D, true, true);
    const boost::intrusive_ptr<ITexture> cube = texture("cube", ETT_CUBE_MAP, false, false);
    // Stops here if a texture could not be made, since a null one would be refused for a reason
    // other than the one its case names.
    ASSERT_TRUE(plain && chain && levelZero && cube);
    ASSERT_TRUE(levelZero->hasClientLevelZeroOnly());
    ASSERT_FALSE(chain->hasClientLevelZeroOnly());

    const recti src(0, 0, 32, 32);
    struct SCase {
        const char* what;
        boost::intrusive_ptr<ITexture> texture;
        core::position2di destination;
        u8 level;
        u32 face;
        bool accepted;
    };
    // The limits follow from the size: 64 halves down to 1 in levels 0 to 6, so 7 is past the
    // chain; a cube has faces 0 to 5; and columns and rows run from 0 to 63, so a destination at
    // 64 lies outside.
    const SCase cases[] = {
        {"level 0 of a plain texture", plain, {0, 0}, 0, 0, true},
        {"no texture", boost::intrusive_ptr<ITexture>(), {0, 0}, 0, 0, false},
        {"a level a plain texture lacks", plain, {0, 0}, 1, 0, false},
        {"a level of the client chain", chain, {0, 0}, 1, 0, true},
        {"the chain's last level", chain, {0, 0}, 6, 0, true},
        {"past the chain", chain, {0, 0}, 7, 0, false},
        {"level 0 with client memory for level 0 only", levelZero, {0, 0}, 0, 0, true},
        {"a level without client memory", levelZero, {0, 0}, 1, 0, false},
        {"face 1 of a 2D texture", plain, {0, 0}, 0, 1, false},
        {"the last face of a cube map", cube, {0, 0}, 0, 5, true},
        {"past the cube's faces", cube, {0, 0}, 0, 6, false},
        {"a destination past the width", plain, {64, 0}, 0, 0, false},
        {"a destination past the height", plain, {0, 64}, 0, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        driver->captures.clear();
        EXPECT_EQ(driver->captureFramebuffer(c.texture, c.destination, src, c.level, c.face, false), c.accepted);
        // A refusal must leave the list empty, not just return false; the clearing above makes the
        // count belong to this case alone.
        ASSERT_EQ(driver->captures.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(driver->captures[0].level, c.level);
            EXPECT_EQ(driver->captures[0].face, c.face);
        }
    }
    // A destination before the texture's corner cuts the source instead.
    driver->captures.clear();
    // The 8 columns and 4 rows that would fall before the corner are cut from the source, giving
    // (8, 4, 32, 32), and the destination moves to (0, 0). The remaining 24 x 28 texels land where
    // they would have without the cut.
    ASSERT_TRUE(driver->captureFramebuffer(plain, core::position2di(-8, -4), src, 0, 0, false));
    ASSERT_EQ(driver->captures.size(), 1u);
    EXPECT_EQ(driver->captures[0].destination, core::position2di(0, 0));
    EXPECT_EQ(driver->captures[0].source, recti(8, 4, 32, 32));
}

} // namespace
} // namespace video
} // namespace quarn
