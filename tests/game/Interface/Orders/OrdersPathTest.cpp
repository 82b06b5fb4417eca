// The program's path of an order: a match on a level made with the
// program's level services gets the command cursor from them; with a
// worker selected and a pending construction, the ghost follows the camera
// target each frame, confirm on free ground gives the worker its
// construction order through the commander, and confirm on a blocked
// footprint is refused, the cursor staying in placement.
#include "../Selection/SelectionMatchFixture.h"

#include "../InterfaceFixtures.h"
#include "Interface/Orders/RTSCursor.h"
#include "Gameplay/Core/Actions/Action.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/RTSStream.h"
#include "Quarn/CDefaultEffects.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "quarn/io/CFileSystem.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/gxGameState.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gamestates/Menu/CMenuLevelServices.h"
#include "Interface/Controls/BaseFullScreenControl.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Selection/CSelectionSceneNode.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "support/GlobalStringTableWriter.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"

#include "quarn/core/Timer.h"

namespace {

// The selection database with a construction order that carries its
// template and site.
void WriteOrdersDatabase(kvtest::GameDbWriter& db, const std::function<uint32_t(const std::string&)>& text) {
    selectiontest::WriteSelectionDatabase(db, text, [&text](int kind, kvtest::gdb::Command& command) {
        if (kind != CMD_BUILD)
            return;
        command.params.clear();
        kvtest::gdb::CommandParam type, site;
        type.name = text("building"), type.type = 1, type.hasDefault = true;
        site.name = text("site"), site.type = 5;
        command.params.push_back(type);
        command.params.push_back(site);
    });
}

using quarn::core::vector3df;
using quarn::video::SColor;

struct position2d {
    int x, y;
};

quarn::u32& clockNow() {
    static quarn::u32 now = 0;
    return now;
}
quarn::u32 testClock() { return clockNow(); }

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
    // The match's gesture layer, as the running match makes it.
    std::unique_ptr<BaseFullScreenControl> gestures;
};

class OrdersPathTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResetSimulationStatics());
        TouchScreenBase::DropPendingTouches();
        clockNow() = 10000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        m_app = Application::GetInstance();
        m_paint.device.grab();
        m_app->Init(&m_paint.device);
        CDefaultEffects::Install(m_paint.driver.get());
        m_scene = boost::intrusive_ptr<CHaldenSceneManager>(
            new CHaldenSceneManager(m_paint.driver.get(),
                                    boost::intrusive_ptr<quarn::io::IFileSystem>(new quarn::io::CFileSystem())),
            false);
        g_sceneManager = m_scene.get();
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
        g_sceneManager = nullptr;
        m_scene->getRootSceneNode()->removeAll();
        m_paint.driver->setMaterial(boost::intrusive_ptr<quarn::video::CMaterial>(),
                                    quarn::video::IVideoDriver::NO_TECHNIQUE);
        m_scene.reset();
        quarn::os::Timer::setRealTimeSource(nullptr);
        TouchScreenBase::DropPendingTouches();
    }

    // The match as the program loads one: its level is its host, the
    // database written for selection, a flat 32 x 32 map, player 1 local.
    void makeMatch() {
        CLevel* level = CLevel::CreateLevel(&services());
        Game* game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
        kvtest::GlobalStringTableWriter strings(1000);
        kvtest::GameDbWriter db;
        WriteOrdersDatabase(db, [&strings](const std::string& text) { return strings.addNext(text); });
        services().SetStringTable(strings.build());
        ASSERT_EQ(0, game->Load());
        const std::vector<uint8_t> file = db.build();
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), file.data(), file.size()));
        game->FinishLoadingTemplates(false);
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 1, 1);
        game->SetMainPlayerId(1, false);
        std::vector<int> flags(32 * 32, 0);
        std::vector<float> heights(33 * 33, 0.f);
        float bounds[6] = {0.f, 0.f, 0.f, 6400.f, 6400.f, 1000.f};
        ASSERT_EQ(0, game->InitTerrain(32, 32, flags.data(), heights.data(), bounds));
        float* b = level->EditLayout().worldBounds;
        b[2] = b[3] = 6400.f;
        level->Init();
        ASSERT_NE(nullptr, services().Cameras().GetController());
        services().Cameras().GetController()->SetPosition(vector3df(3200.f, 3200.f, 0.f));
        m_state->gestures.reset(new FullScreenControl1());
        ASSERT_NE(nullptr, CLevelSelection::Manager());
    }
    CMenuLevelServices& services() { return CMenuLevelServices::Instance(); }
    ManagedPtr<Entity> place(int typeId, int player, float x, float y) {
        CTemplateNONE placed = CTemplateNONE::ForEntity(0, vector3df(x, y, 0.f), player,
                                                        selectiontest::UNIQUE_BASE + typeId);
        return Game::s_game->SpawnEntityWithGfx(&placed);
    }
    void frame(int ms = 33) {
        clockNow() += quarn::u32(ms);
        m_app->Update();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            frame();
    }
    void tap(int x, int y) {
        TouchScreenBase::AddTouchEvent(ETK_BEGAN, x, y, 0);
        frame();
        TouchScreenBase::AddTouchEvent(ETK_ENDED, x, y, 0);
        frames(20);
    }
    bool onScreen(const vector3df& point, int& x, int& y) {
        const CGameCamera* camera = services().Cameras().GetCamera();
        return camera && CLevelRenderFrame::ProjectToScreen(camera->GetCameraNode(),
                                                            quarn::core::rect<int>(0, 0, 1024, 600), point, x, y);
    }
    uint64_t matchHash() {
        CStateHash hash(IStateSink::VIEW_PEER);
        VisitMatch(hash, *Game::s_game);
        return hash.Value();
    }

    Application* m_app = nullptr;
    CLevelState* m_state = nullptr;
    kvinterface::SPaintRig<> m_paint;
    boost::intrusive_ptr<CHaldenSceneManager> m_scene;
};

TEST_F(OrdersPathTest, AConfirmedGhostOnFreeGroundStartsAConstructionAndABlockedOneIsRefused) {
    makeMatch();
    const ManagedPtr<Entity> worker = place(selectiontest::T_WORKER, 1, 3000.f, 3000.f);
    const ManagedPtr<Entity> factory = place(selectiontest::T_FACTORY, 1, 4000.f, 3200.f);
    ASSERT_TRUE(worker && factory);
    frames(5);
    RTSCursor* cursor = RTSCursor::Current();
    ASSERT_NE(nullptr, cursor) << "the program's services make the match's cursor";
    CPlayerController* controller = services().Cameras().GetController();
    const auto building = [&worker]() {
        for (const Action* order : worker->m_actions)
            if (order->GetType() == ACTION_BUILD)
                return true;
        return false;
    };
    const struct {
        const char* what;
        vector3df target;
        bool builds;
    } cases[] = {
        {"over the factory", vector3df(4000.f, 3200.f, 0.f), false},
        {"free ground", vector3df(2400.f, 2400.f, 0.f), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLevelSelection::Manager()->GetCurrentSelection()->SetIds({worker->GetId()});
        Command* pending = Game::s_game->NewPendingCommand(CMD_BUILD, 0);
        ASSERT_NE(nullptr, pending);
        pending->SetPlayerId(1);
        pending->Entities().AddEntity(worker);
        *pending->IntValue(0) = selectiontest::T_FACTORY;
        cursor->SetCursorMode_PlaceBuilding(selectiontest::T_FACTORY);
        ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
        // A tap asks the cursor: placement takes no ground tap.
        EXPECT_EQ(CLevelSelection::CURSOR_PLACE_BUILDING, services().Selection().GetCursorMode());
        // The ghost follows the camera target at the level's frames.
        controller->SetPosition(c.target);
        frames(3);
        EXPECT_LT(std::fabs(cursor->GetGhost().X - c.target.X), 200.f);
        EXPECT_EQ(c.builds, cursor->IsPlacementValid());
        cursor->PressConfirm();
        frames(5);
        EXPECT_EQ(c.builds, building());
        EXPECT_EQ(c.builds ? RTSCursor::MODE_DEFAULT : RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
        EXPECT_EQ(c.builds, Game::s_game->m_pendingCommand == nullptr);
    }
}

} // namespace
