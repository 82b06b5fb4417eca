// The program's path: a level made with the program's level services gets
// the rig's controller and camera as it initialises; touches recorded into
// the platform's ring go through the application's dispatch to the
// full-screen gesture layer, the bus to the controller, and the level's
// frame moves the camera: a drag scrolls, a pinch zooms. The match's state
// hash is the same whether the camera moved or not.
#include "CameraFixture.h"

#include "../InterfaceFixtures.h"

#include "Application/Application.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/gxGameState.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Gamestates/Menu/CMenuLevelServices.h"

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

// The top state: runs the level's frame.
class CLevelState : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 2; }
    void Update() override {
        if (CLevel::m_instance)
            CLevel::m_instance->Update();
    }
    void Render() override {}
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
        m_app->PushState(new CLevelState());
        frame();
    }
    void TearDown() override {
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
        rig().Gestures().Register(true);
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
    kvinterface::SPaintRig<> m_paint;
};

// What a run ends with.
struct SRun {
    uint64_t hash;
    vector3df controller;
    vector3df camera;
    float zoom;
};

TEST_F(LevelCameraPathTest, InjectedTouchesScrollAndZoomTheLevelsCamera) {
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
        const SRun scrolled{matchHash(), rig().GetController()->GetPosition(), rig().GetCamera()->GetPosition(),
                            rig().GetCamera()->m_zoom};
        // Two fingers spreading zoom in.
        add(ETK_BEGAN, 400, 300, 0);
        add(ETK_BEGAN, 600, 300, 1);
        frame();
        add(ETK_MOVED, 300, 300, 0);
        add(ETK_MOVED, 700, 300, 1);
        frame();
        add(ETK_ENDED, 300, 300, 0);
        add(ETK_ENDED, 700, 300, 1);
        frame();
        settle();
        const SRun zoomed{matchHash(), rig().GetController()->GetPosition(), rig().GetCamera()->GetPosition(),
                          rig().GetCamera()->m_zoom};
        delete CLevel::m_instance;
        return std::make_pair(scrolled, zoomed);
    };
    const auto still = run(false);
    const auto moved = run(true);

    EXPECT_GT(moved.first.controller.X, still.first.controller.X + 100.f);
    EXPECT_NEAR(still.first.controller.Y, moved.first.controller.Y, 1e-3f);
    EXPECT_GT(moved.first.camera.X, still.first.camera.X + 100.f);
    EXPECT_NEAR(still.second.zoom + 200.f / 600.f, moved.second.zoom, 1e-4f);
    EXPECT_LT(moved.second.camera.Z, moved.first.camera.Z - 100.f);
    EXPECT_NEAR(still.second.camera.Z, still.first.camera.Z, 1.f);
    // The camera writes nothing the match hashes.
    EXPECT_EQ(still.first.hash, moved.first.hash);
    EXPECT_EQ(still.second.hash, moved.second.hash);
}

} // namespace
} // namespace kvcamera
