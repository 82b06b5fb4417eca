// The program's path: a level made with the program's level services gets
// the rig's controller and camera as it initialises; touches recorded into
// the platform's ring go through the application's dispatch to the
// full-screen gesture layer, the bus to the controller, and the level's
// frame moves the camera: a drag scrolls it. The match's state hash is the
// same whether the camera moved or not.
#include "CameraFixture.h"

#include "../InterfaceFixtures.h"

#include "Application/Application.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/gxGameState.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Gamestates/Menu/CMenuLevelServices.h"
#include "Interface/Controls/BaseFullScreenControl.h"
#include "Interface/Camera/CScriptedCameraList.h"
#include "Application/Data/RTSStream.h"
#include "support/CGameLogCapture.h"

#include "quarn/core/Timer.h"

#include <functional>

using quarn::core::vector3df;

namespace kvcamera {
namespace {

quarn::u32& clockNow() {
    static quarn::u32 now = 0;
    return now;
}
quarn::u32 testClock() { return clockNow(); }

// The top state: the gestures of the frame's touches, then the level's frame.
class CLevelState : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 2; }
    void Update() override {
        if (gestures)
            gestures->Update();
        if (CLevel::m_instance)
            CLevel::m_instance->Update();
    }
    void Render() override {}
    std::unique_ptr<BaseFullScreenControl> gestures;
};

class LevelCameraPathTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        TouchScreenBase::DropPendingTouches();
        clockNow() = 10000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        m_app = Application::GetInstance();
        m_paint.device.grab();
        m_app->Init(&m_paint.device);
        m_state = new CLevelState();
        m_app->PushState(m_state);
        frame();
    }
    void TearDown() override {
        // The layer's release goes out while the controller still hears it.
        m_state->gestures.reset();
        delete CLevel::m_instance;
        delete Game::s_game;
        Game::s_game = nullptr;
        m_app->Quit();
        quarn::os::Timer::setRealTimeSource(nullptr);
        TouchScreenBase::DropPendingTouches();
    }

    // A level over a flat 32 x 32 terrain, initialised as the program does.
    void makeLevel() {
        CLevel* level = CLevel::CreateLevel(&CMenuLevelServices::Instance());
        Game::s_game = new Game(nullptr);
        std::vector<int> flags(32 * 32, 0);
        std::vector<float> heights(33 * 33, 0.f);
        float bounds[6] = {0.f, 0.f, 0.f, 6400.f, 6400.f, 1000.f};
        ASSERT_EQ(0, Game::s_game->InitTerrain(32, 32, flags.data(), heights.data(), bounds));
        float* b = level->EditLayout().worldBounds;
        b[2] = b[3] = 6400.f;
        level->Init();
        ASSERT_NE(nullptr, rig().GetController());
        rig().GetController()->SetPosition(vector3df(3200.f, 3200.f, 0.f));
        if (!m_state->gestures)
            m_state->gestures.reset(new FullScreenControl1());
    }
    CLevelCameraRig& rig() { return CMenuLevelServices::Instance().Cameras(); }
    void frame(int ms = 33) {
        clockNow() += quarn::u32(ms);
        m_app->Update();
    }
    void settle() {
        for (int i = 0; i < 150; ++i)
            frame();
    }
    uint64_t matchHash() {
        CStateHash hash(IStateSink::VIEW_PEER);
        VisitMatch(hash, *Game::s_game);
        return hash.Value();
    }

    Application* m_app = nullptr;
    CLevelState* m_state = nullptr;
    kvinterface::SPaintRig<> m_paint;
};

// What a run ends with.
struct SRun {
    uint64_t hash;
    vector3df controller;
    vector3df camera;
};

TEST_F(LevelCameraPathTest, InjectedTouchesScrollTheLevelsCamera) {
    // The same frames twice, with the player's touches and without.
    const auto run = [this](bool touch) {
        makeLevel();
        settle();
        const auto add = [touch](E_TOUCH_KIND kind, int x, int y, int id) {
            if (touch)
                TouchScreenBase::AddTouchEvent(kind, x, y, id);
        };
        // A drag down the screen; under the 10-pixel threshold nothing moves.
        add(ETK_BEGAN, 500, 300, 0);
        frame();
        add(ETK_MOVED, 500, 308, 0);
        frame();
        frame();
        EXPECT_FLOAT_EQ(3200.f, rig().GetController()->GetPosition().X);
        for (int y = 330; y <= 450; y += 30) {
            add(ETK_MOVED, 500, y, 0);
            frame();
        }
        add(ETK_ENDED, 500, 450, 0);
        frame();
        settle();
        const SRun scrolled{matchHash(), rig().GetController()->GetPosition(), rig().GetCamera()->GetPosition()};
        delete CLevel::m_instance;
        return scrolled;
    };
    const auto still = run(false);
    const auto moved = run(true);

    EXPECT_GT(moved.controller.X, still.controller.X + 100.f);
    EXPECT_NEAR(still.controller.Y, moved.controller.Y, 1e-3f);
    EXPECT_GT(moved.camera.X, still.camera.X + 100.f);
    // The camera writes nothing the match hashes.
    EXPECT_EQ(still.hash, moved.hash);
}

// The level's saved-game sections carry the controller, the scripted
// cameras and the camera; a save without them (an older one) keeps the
// view where it is, and a damaged count is refused by name.
TEST_F(LevelCameraPathTest, TheLevelsSectionsCarryTheControllerAndCameras) {
    makeLevel();
    std::unique_ptr<CCameraWayPointObject> start(new CCameraWayPointObject());
    start->m_id = 5;
    start->m_duration = 1000;
    start->m_position[0] = 900.f;
    CLevel::m_instance->GetMarkers().AddCameraWayPoint(std::move(start));
    rig().GetController()->SetPosition(vector3df(1234.f, 2345.f, 0.f));
    rig().GetCamera()->m_zoom = 0.8f;
    settle();
    rig().ScriptedCameras().Add(std::unique_ptr<CCustomGameCamera>(new CCustomGameCamera(
                                    0, CLevel::m_instance->GetCameraWayPoint(5), false, rig().GetController())),
                                true);
    const auto save = [](const char* name) {
        RTSStream out(RTSStream::MODE_WRITE, name);
        CLevel::m_instance->SaveSection(out, IMatchHost::SAVE_SECTION_LEVEL);
        CLevel::m_instance->SaveSection(out, IMatchHost::SAVE_SECTION_CAMERA);
        out << quarn::u8(0xEE);
        ASSERT_TRUE(out.Close());
    };
    save("view.svd");
    const vector3df cameraAt = rig().GetCamera()->GetPosition();
    delete CLevel::m_instance;

    const auto load = [](const char* name) {
        RTSStream in(RTSStream::MODE_READ, name);
        const bool ok = CLevel::m_instance->LoadSection(in, IMatchHost::SAVE_SECTION_LEVEL) &&
                        CLevel::m_instance->LoadSection(in, IMatchHost::SAVE_SECTION_CAMERA);
        quarn::u8 mark = 0;
        in >> mark;
        return ok && mark == 0xEE;
    };
    makeLevel();
    std::unique_ptr<CCameraWayPointObject> again(new CCameraWayPointObject());
    again->m_id = 5;
    again->m_duration = 1000;
    CLevel::m_instance->GetMarkers().AddCameraWayPoint(std::move(again));
    ASSERT_TRUE(load("view.svd"));
    EXPECT_EQ(vector3df(1234.f, 2345.f, 0.f), rig().GetController()->GetPosition());
    EXPECT_EQ(cameraAt, rig().GetCamera()->GetPosition());
    EXPECT_FLOAT_EQ(0.8f, rig().GetCamera()->m_zoom);
    ASSERT_EQ(1u, rig().ScriptedCameras().Count());
    EXPECT_EQ(0, rig().ScriptedCameras().m_activeId);
    EXPECT_EQ(1000, rig().ScriptedCameras().Cameras()[0]->GetTotal());

    // A save from the level's empty forms (no controller written) loads and
    // leaves the view alone.
    {
        CLevel* headless = CLevel::CreateLevel(nullptr);
        RTSStream out(RTSStream::MODE_WRITE, "old.svd");
        headless->SaveSection(out, IMatchHost::SAVE_SECTION_LEVEL);
        headless->SaveSection(out, IMatchHost::SAVE_SECTION_CAMERA);
        out << quarn::u8(0xEE);
        ASSERT_TRUE(out.Close());
        delete headless;
    }
    makeLevel();
    rig().GetController()->SetPosition(vector3df(10.f, 20.f, 0.f));
    ASSERT_TRUE(load("old.svd"));
    EXPECT_EQ(vector3df(10.f, 20.f, 0.f), rig().GetController()->GetPosition());
    EXPECT_EQ(0u, rig().ScriptedCameras().Count());

    // Two controllers in the count: refused by name, the view kept.
    std::vector<unsigned char> bytes = kvtest::readFile("data/old.svd");
    // The controller count follows the control state (i32, u8, then i32 at
    // 8 and 12) and the two empty lists at 16 and 20.
    ASSERT_GT(bytes.size(), 28u);
    bytes[24] = 2;
    ASSERT_TRUE(kvtest::writeFile("data/bad.svd", bytes));
    CGameLogCapture log;
    EXPECT_FALSE(load("bad.svd"));
    EXPECT_TRUE(log.contains("the player controllers is damaged or cut short", quarn::ELL_ERROR));
    EXPECT_EQ(vector3df(10.f, 20.f, 0.f), rig().GetController()->GetPosition());
}

} // namespace
} // namespace kvcamera
