/*
 * Checks which draw calls one level frame makes, and in what order, by reading them back from a
 * recording driver. The stub layers and a tagged scene node write their names into the same log as
 * the driver's rectangles, so one list of strings shows how scene, layers, bands and fade
 * interleave. The fixture tests start a level, usually run a tick, set up the frame's context and
 * then compare that list. The rule tests call the static band, fade and projection functions
 * directly, with worked numbers. The last test follows the sky node that the frame keeps between
 * renders.
 */
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gamestates/Level/ILevelFrameLayers.h"
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneManager/IMenuDisplay.h"

#include "game/Gameplay/Core/Level/LevelMatchFixture.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Each layer writes its name into the driver's call log.
class CTaggingLayers : public ILevelFrameLayers {
public:
    explicit CTaggingLayers(video::CRecordingDriver& driver) : m_driver(driver) {}
    void UpdateCursorButtons() override { m_driver.tag("cursor"); }
    void DrawObjectiveArrows() override { m_driver.tag("arrows"); }
    void DrawUnitBars() override { m_driver.tag("bars"); }
    void DrawSelectionMarkers() override { m_driver.tag("markers"); }
    void DrawScriptTimer() override { m_driver.tag("timer"); }
    // The flag goes into the tag, so a test can tell from the log which value the frame passed on.
    void DrawEventString(bool ended) override { m_driver.tag(ended ? "event-ended" : "event"); }
    // The alpha is part of the logged text, so an expected string such as "tag interface 191"
    // checks the value along with the position.
    void DrawInterface(int alpha) override { m_driver.tag("interface " + std::to_string(alpha)); }
    void DrawLevelMessage() override { m_driver.tag("message"); }
    void DrawMessageQueue() override { m_driver.tag("queue"); }
    void DrawAchievementNotice() override { m_driver.tag("notice"); }
    void DrawAchievementToast() override { m_driver.tag("toast"); }
    void DrawScriptFrames() override { m_driver.tag("frames"); }
    void DrawScriptAnimation() override { m_driver.tag("animation"); }
    void DrawScriptMessageBox() override { m_driver.tag("box"); }
    void DrawMinimapPings() override { m_driver.tag("pings"); }
    void DrawMultiplayerMessages() override { m_driver.tag("multiplayer"); }

private:
    video::CRecordingDriver& m_driver;
};

// A node of the level's scene that tags the log when it is drawn.
class CSceneTag : public scene::ISceneNode {
public:
    explicit CSceneTag(video::CRecordingDriver& driver)
        : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(), core::vector3df(1, 1, 1)), m_driver(driver),
          m_box(-1, -1, -1, 1, 1, 1) {}
    bool onRegisterSceneNode() override {
        // Registering for the solid pass is what gets render() called; without it the "scene" tag
        // would not appear in the log.
        getSceneManager()->registerNodeForRendering(this, 0, 0, scene::ESNRP_SOLID);
        return true;
    }
    void render(void*) override { m_driver.tag("scene"); }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    video::CRecordingDriver& m_driver;
    core::aabbox3df m_box;
};

// Stands in for a menu display and keeps the time passed to each Update, so a test sees both how
// often it was called and with what. It reports itself active and has no node to offer.
class CCountingDisplay : public IMenuDisplay {
public:
    bool IsActive() const override { return true; }
    scene::ISceneNode* GetNode() const override { return nullptr; }
    void Update(int timeMs) override { updates.push_back(timeMs); }
    void Clear() override {}
    std::vector<int> updates;
};

class LevelRenderFrameTest : public LevelMatchFixture {
protected:
    // Builds the scene on the recording driver and hangs one tagged node under its global root.
    // The false adopts the reference that new already holds, where the default would add a second
    // one and leak the scene manager.
    LevelRenderFrameTest()
        : m_scene(new CHaldenSceneManager(m_driver.get(), boost::intrusive_ptr<io::IFileSystem>(new io::CFileSystem())),
                  false),
          m_layers(*m_driver), m_frame(&m_layers) {
        CSceneTag* tag = new CSceneTag(*m_driver);
        m_scene->GetGlobalRoot()->addChild(tag);
        // Gives up the creator's reference, leaving the node to the scene root that it was just
        // added to.
        tag->drop();
        m_context.scene = m_scene.get();
        m_context.driver = m_driver.get();
        m_context.frameTimeMs = 33.f;
        // Logging is switched on last, after the scene has been set up, because one test expects
        // the raw log to be empty until something is rendered.
        m_driver->logCalls(true);
    }
    // The call log without the driver's own state calls.
    std::vector<std::string> sequence() const {
        // Keeps the tags, the rectangles and the 2D begin and end marks, in call order. The
        // entries are copied whole, so layer names keep their "tag " prefix in the expected lists.
        std::vector<std::string> out;
        for (const std::string& call : m_driver->getCalls())
            if (call.compare(0, 4, "tag ") == 0 || call.compare(0, 5, "rect ") == 0 || call == "begin2D" ||
                call == "end2D")
                out.push_back(call);
        return out;
    }
    // Brings the level past its first tick, before which a frame draws nothing. The ASSERT ends
    // only this helper on failure, and the calling test carries on.
    void runTick() {
        level->UpdateGameLogic(66);
        ASSERT_TRUE(level->HasTickRun());
    }

    // The driver is declared first because the scene and the layers are constructed from it, and
    // m_frame comes after the layers it points to. Destruction runs in reverse, so the driver
    // outlives them.
    video::SDriverHolder<> m_driver;
    boost::intrusive_ptr<CHaldenSceneManager> m_scene;
    CTaggingLayers m_layers;
    CLevelRenderFrame m_frame;
    CLevelRenderFrame::SContext m_context;
};

TEST_F(LevelRenderFrameTest, TheMatchFrameDrawsTheSceneThenEveryLayerInItsOrder) {
    start();
    runTick();
    m_frame.Bands() = CLevelRenderFrame::SBands{1500.f, 1500.f, 0.f, true};
    level->StartScreenFade(1, 3000);
    // Set after the fade is started, to place it half way through its 3000 ms. The expected alpha
    // of 127 comes from this full 1500: taking the 33 ms frame time off first would give 1467 x
    // 255 / 3000 = 124.
    level->SetScreenFadeRemaining(1500);
    m_context.multiplayer = true;
    m_context.scriptGameEnded = true;
    m_frame.Render(*level, m_context);
    const std::vector<std::string> expected = {
        "tag scene", "tag cursor", "begin2D", "tag arrows", "tag bars", "tag markers", "tag timer",
        "tag event-ended",
        "rect 0 0 1024 37 255",   // top band: 600 x 20 / 320 = 37.5
        "rect 0 0 1024 600 127",  // fade in half way: 1500 x 255 / 3000
        "tag interface 0",        // the bands stand fully open
        "rect 0 563 1024 600 255", // bottom band
        "tag message", "tag queue", "tag notice", "tag toast", "tag frames", "tag animation", "tag box",
        "tag pings", "tag multiplayer", "end2D"};
    EXPECT_EQ(sequence(), expected);

    // Without bands or a fade, and out of multiplayer, only the layers.
    m_driver->clearRecords();
    m_frame.Bands() = CLevelRenderFrame::SBands();
    level->SetScreenFadeRemaining(0);
    m_context.multiplayer = false;
    m_frame.Render(*level, m_context);
    const std::vector<std::string> calls = sequence();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tag interface 191"), 1); // 255 x 0.75
    // Among the entries that sequence() lets through, only rectangles start with 'r', so this
    // counts bands and fades together.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c[0] == 'r'; }), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tag multiplayer"), 0);
}

TEST_F(LevelRenderFrameTest, NothingIsDrawnBeforeTheFirstTickNorWithTheLevelSwitchOff) {
    start();
    m_frame.Render(*level, m_context);
    // Looks at the raw log rather than sequence(), so even the driver's state calls must be
    // absent.
    EXPECT_TRUE(m_driver->getCalls().empty());
    runTick();
    m_context.levelRender = false;
    m_frame.Render(*level, m_context);
    EXPECT_TRUE(m_driver->getCalls().empty());
    // With the interface switched off only the scene draws.
    m_context.levelRender = true;
    m_context.renderInterface = false;
    m_frame.Render(*level, m_context);
    // The cursor tag and the begin2D and end2D marks are missing too, so the whole 2D section is
    // skipped and not just its layers.
    EXPECT_EQ(sequence(), std::vector<std::string>{"tag scene"});
}

TEST_F(LevelRenderFrameTest, TheMenuLevelDrawsOnlyItsSceneAndUpdatesTheMenuDisplays) {
    // Set before start(), so that the level is started with the flag in place.
    services.levels[0].menuLevel = true;
    start();
    runTick();
    CCountingDisplay display;
    m_scene->SetMenuDisplay(0, &display);
    m_frame.Render(*level, m_context);
    EXPECT_EQ(sequence(), std::vector<std::string>{"tag scene"});
    EXPECT_EQ(display.updates, std::vector<int>{33});
    // The display lives on this test's stack while the scene belongs to the fixture and outlives
    // it, so the pointer is taken back here. The checks above are EXPECTs, which let a failing
    // test still reach this line.
    m_scene->SetMenuDisplay(0, nullptr);
}

TEST_F(LevelRenderFrameTest, AFinishedFadeOutStaysBlackAndStoresNoNegativeRemainder) {
    start();
    runTick();
    level->StartScreenFade(2, 3000);
    // An overshoot as a late frame could leave it: the stored value must come back as 0, while the
    // screen stays fully black.
    level->SetScreenFadeRemaining(-40);
    m_frame.Render(*level, m_context);
    EXPECT_EQ(level->GetScreenFadeRemaining(), 0);
    const std::vector<std::string> calls = sequence();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rect 0 0 1024 600 255"), 1);
}

TEST(LevelRenderFrameRules, BandsAndFades) {
    CLevelRenderFrame::SBands bands{1500.f, 1500.f, 0.f, true};
    EXPECT_EQ(int(CLevelRenderFrame::BandHeight(bands, 600, 20.f)), 37);
    // The full height is 600 x 20 / 320 = 37.5, and half of 1500 gives 18.75. In the third case
    // both lengths are zero, and the expected height is 0 rather than the result of a division by
    // zero.
    struct {
        CLevelRenderFrame::SBands bands;
        float height;
    } const bandCases[] = {
        {{750.f, 1500.f, 0.f, true}, 18.75f},    // opening half way
        {{750.f, 0.f, 1500.f, true}, 18.75f},    // closing half way from its start
        {{750.f, 0.f, 0.f, true}, 0.f},          // closing without a start
        {{0.f, 1500.f, 0.f, true}, 0.f},         // not yet opening
        {{1500.f, 1500.f, 0.f, false}, 37.5f},   // the height, drawn only while active
    };
    for (const auto& c : bandCases)
        EXPECT_FLOAT_EQ(CLevelRenderFrame::BandHeight(c.bands, 600, 20.f), c.height);

    // Mode 1 scales the time left and mode 2 the time elapsed, both cut to a whole number. At half
    // way each gives 127.5, so 127; taking the fade-in's 127 from 255 would give 128 instead.
    struct {
        int remaining, duration, mode, alpha;
    } const fades[] = {
        {3000, 3000, 1, 255}, // a new level starts black
        {1500, 3000, 1, 127},
        {1, 3000, 1, 0},
        {0, 3000, 1, 0},      // a finished fade-in draws nothing
        {0, 0, 1, 0},         // nor one of no length
        {1500, 3000, 2, 127},
        {3000, 3000, 2, 0},   // a fade-out starts clear
        {0, 3000, 2, 255},    // and stays black once finished
        {-50, 3000, 2, 255},
        {0, 0, 2, 255},       // a fade-out of no length is black at once
        {5000, 3000, 2, 0},   // more left than its length: clear, not negative
    };
    for (const auto& f : fades) {
        SCOPED_TRACE(std::to_string(f.remaining) + " of " + std::to_string(f.duration));
        EXPECT_EQ(CLevelRenderFrame::FadeAlpha(f.remaining, f.duration, f.mode), f.alpha);
    }
}

TEST(LevelRenderFrameRules, ScreenCoordinatesFollowTheCamerasMatrices) {
    video::SEngineRun engine;
    int x = 0, y = 0;
    // Without a camera the call returns false and sets both outputs to -1, overwriting the zeros
    // they start with.
    EXPECT_FALSE(CLevelRenderFrame::ProjectToScreen(nullptr, core::rect<int>(0, 0, 1024, 600), core::vector3df(), x, y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);

    scene::CCameraSceneNode* camera =
        new scene::CCameraSceneNode(-1, core::vector3df(300, -900, 700), core::vector3df(100, 0, 0), false);
    // The up vector and aspect ratio are set before the camera is registered and its matrices are
    // read, so the hand calculation works with the same setup as the tested call.
    camera->setUpVector(core::vector3df(0, 0, 1));
    camera->setAspectRatio(1024.f / 600.f);
    camera->onRegisterSceneNode();
    const core::matrix4& v = camera->getViewMatrix();
    const core::matrix4& p = camera->getProjectionMatrix();
    const core::vector3df points[] = {{0, 0, 0}, {250, 120, 30}, {-400, 800, 0}, {100, 0, 0}};
    for (const core::vector3df& point : points) {
        // By hand: the view, then the projection, of the point as a column.
        const float in[4] = {point.X, point.Y, point.Z, 1.f};
        float eye[4], clip[4];
        // The matrices are stored column by column: element r + 4 * c is row r, column c, and the
        // translation sits in elements 12 to 14.
        for (int r = 0; r < 4; ++r)
            eye[r] = v[r] * in[0] + v[r + 4] * in[1] + v[r + 8] * in[2] + v[r + 12] * in[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = p[r] * eye[0] + p[r + 4] * eye[1] + p[r + 8] * eye[2] + p[r + 12] * eye[3];
        const float w = std::fabs(clip[3]);
        // Clip x and y divided by w run from -1 to 1, so they scale by half the screen, 512 and
        // 300. Adding 0.5 before floor rounds to the nearest pixel, and y is subtracted because
        // screen rows count downwards.
        const int ex = int(std::floor(0.5f + 512.f * clip[0] / w)) + 512;
        const int ey = 300 - int(std::floor(0.5f + 300.f * clip[1] / w));
        ASSERT_TRUE(CLevelRenderFrame::ProjectToScreen(camera, core::rect<int>(0, 0, 1024, 600), point, x, y));
        // One pixel of slack covers float differences between the two calculations near a rounding
        // edge.
        EXPECT_NEAR(x, ex, 1);
        EXPECT_NEAR(y, ey, 1);
    }
    // The camera's target lands in the middle of the screen.
    CLevelRenderFrame::ProjectToScreen(camera, core::rect<int>(0, 0, 1024, 600), core::vector3df(100, 0, 0), x, y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 300);
    camera->drop();
}

} // namespace

namespace {

// The level's sky record gives the frame one sky node, kept from frame to
// frame, shown only while the frame draws, and made again when the record
// changes.
TEST_F(LevelRenderFrameTest, TheLevelsSkyIsBuiltOnceShownOnlyForTheFrameAndFollowsItsRecord) {
    start();
    runTick();
    m_frame.Render(*level, m_context);
    EXPECT_FALSE(m_frame.GetScenery().GetSky()) << "no sky record, no sky";

    level->EditLayout().skyBoxScene = "sky.bdae";
    level->EditLayout().skyBoxNode = 77;
    m_frame.Render(*level, m_context);
    const CCustomSkyBoxSceneNode* sky = m_frame.GetScenery().GetSky();
    ASSERT_TRUE(sky);
    EXPECT_EQ(77, sky->getID());
    EXPECT_FALSE(sky->isVisible()) << "hidden after the frame";
    m_frame.Render(*level, m_context);
    // Compares addresses: the same node must still be there after a second frame with an unchanged
    // record.
    EXPECT_EQ(sky, m_frame.GetScenery().GetSky()) << "not rebuilt while the record stands";

    level->EditLayout().skyBoxNode = 78;
    m_frame.Render(*level, m_context);
    ASSERT_TRUE(m_frame.GetScenery().GetSky());
    // The node is fetched again and checked by its id. The earlier pointer may no longer be valid
    // after a rebuild, and a new node could even reuse its address.
    EXPECT_EQ(78, m_frame.GetScenery().GetSky()->getID());
}

} // namespace
