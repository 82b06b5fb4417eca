#pragma once

// The program's path through a match: a level made with the program's
// level services (the menus' instance), the application's state stack with
// a level state that runs the match's gesture layer and the level, the
// real scene manager over a recording driver, and a test clock. The
// selection database of SelectionMatchFixture.h, a flat 32 x 32 map.
#include "SelectionMatchFixture.h"

#include "../InterfaceFixtures.h"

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
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "support/GlobalStringTableWriter.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"

#include "quarn/core/Timer.h"

namespace levelpath {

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

class LevelPathTest : public kvtest::TempDataDirTest {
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
    // database written for selection (edit may change its command
    // templates, editUnit its unit templates), a flat 32 x 32 map, player 1
    // local.
    void makeMatch(const selectiontest::TEditCommand& edit = nullptr,
                   const selectiontest::TEditUnit& editUnit = nullptr) {
        CLevel* level = CLevel::CreateLevel(&services());
        Game* game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
        kvtest::GlobalStringTableWriter strings(1000);
        kvtest::GameDbWriter db;
        selectiontest::WriteSelectionDatabase(
            db, [&strings](const std::string& text) { return strings.addNext(text); }, edit, editUnit);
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
    // The match's level and game go, for another match in the same test.
    void endMatch() {
        delete CLevel::m_instance;
        delete Game::s_game;
        Game::s_game = nullptr;
    }
    CMenuLevelServices& services() { return CMenuLevelServices::Instance(); }
    ManagedPtr<Entity> place(int typeId, int player, float x, float y) {
        CTemplateNONE placed = CTemplateNONE::ForEntity(0, vector3df(x, y, 0.f), player,
                                                        selectiontest::UNIQUE_BASE + typeId);
        return Game::s_game->SpawnEntityWithGfx(&placed);
    }
    // The entity drawn by a bare game object of its own (the database
    // names no model files), as every entity of the program's content is
    // drawn: what the match's ticks mark for the selection markers.
    ManagedPtr<Entity> placeDrawn(int typeId, int player, float x, float y) {
        const ManagedPtr<Entity> placed = place(typeId, player, x, y);
        if (placed && !CLevel::m_instance->EntityToObj(placed->GetId())) {
            CGameObject* object = new CGameObject(-1);
            object->SetPosition(placed->m_position);
            CLevel::m_instance->AttachGfxToEntity(object, placed);
        }
        return placed;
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

} // namespace levelpath
