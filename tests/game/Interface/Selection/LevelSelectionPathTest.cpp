// The program's path: a match on a level made with the program's level
// services gets the selection side installed on the rig's controller; a
// tap recorded into the platform's touch ring goes through the gesture
// layer and the controller to the pick, which selects the unit under it;
// a tap on the ground then sends the move order through the commander, and
// the level's frames walk the unit there. Selecting leaves the match's
// state hash alone.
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
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "support/GlobalStringTableWriter.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"

#include "quarn/core/Timer.h"

namespace {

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

class LevelSelectionPathTest : public kvtest::TempDataDirTest {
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
        selectiontest::WriteSelectionDatabase(db, [&strings](const std::string& text) { return strings.addNext(text); });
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

TEST_F(LevelSelectionPathTest, ATapSelectsTheUnitAndAGroundTapWalksItThere) {
    // The same frames with the selecting tap and without: the same match.
    const auto selectAndHash = [this](bool touch) {
        makeMatch();
        const ManagedPtr<Entity> tank = place(selectiontest::T_TANK, 1, 3200.f, 3200.f);
        EXPECT_TRUE(tank);
        frames(60);
        int x = 0, y = 0;
        EXPECT_TRUE(onScreen(tank->m_position, x, y));
        EXPECT_TRUE(x > 0 && x < 1024 && y > 0 && y < 600) << x << ", " << y;
        if (touch)
            tap(x, y);
        else
            frames(21);
        return std::make_pair(matchHash(), position2d{x, y});
    };
    const auto still = selectAndHash(false);
    EXPECT_TRUE(CLevelSelection::Manager()->GetCurrentSelection()->IsEmpty());
    delete CLevel::m_instance;
    delete Game::s_game;
    Game::s_game = nullptr;
    const auto selected = selectAndHash(true);
    EXPECT_EQ(still.first, selected.first);
    const SelectionManager* manager = CLevelSelection::Manager();
    ASSERT_EQ(1, manager->GetCurrentSelection()->Size());
    const ManagedPtr<Entity> tank = Game::s_game->m_entityManager->FindEntity(manager->GetCurrentSelection()->At(0));
    ASSERT_TRUE(tank);
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, manager->GetClickKind());
    // Its marker: green, under the unit, drawn by the scene's driver.
    CSelectionSceneNode* markers = services().Selection().GetMarkers();
    ASSERT_NE(nullptr, markers);
    ASSERT_EQ(1u, markers->Items().size());
    EXPECT_EQ(SColor(0, 255, 0, 255).color, markers->Items()[0].colour.color);
    EXPECT_EQ(tank->m_position, markers->Items()[0].position);
    const size_t draws = m_paint.driver->getDraws().size();
    markers->render(nullptr);
    ASSERT_EQ(draws + 1, m_paint.driver->getDraws().size());
    EXPECT_EQ(6u, m_paint.driver->getDraws().back().indexCount);

    // Well away from the unit: the ground, and the move order.
    const vector3df start = tank->m_position;
    tap(selected.second.x + 300, selected.second.y);
    EXPECT_EQ(SelectionManager::CLICK_GROUND, manager->GetClickKind());
    ASSERT_EQ(1u, services().Selection().LastCommands().size());
    EXPECT_STREQ("Move", services().Selection().LastCommands()[0]);
    const vector3df target = manager->GetClickPosition();
    frames(60);
    EXPECT_GT(tank->m_position.getDistanceFrom(start), 50.f);
    EXPECT_LT(tank->m_position.getDistanceFrom(target), target.getDistanceFrom(start));
    EXPECT_EQ(std::vector<int>{tank->GetId()}, manager->GetCurrentSelection()->GetIds());
}

// The level's section of a saved game carries the selection's block; the
// absent services' section (a headless match's) carries none and leaves
// the selection alone.
TEST_F(LevelSelectionPathTest, TheLevelsSectionCarriesTheSelection) {
    const auto save = [](CLevel& level, const char* name) {
        RTSStream out(RTSStream::MODE_WRITE, name);
        level.SaveSection(out, IMatchHost::SAVE_SECTION_LEVEL);
        out << quarn::u8(0xEE);
        EXPECT_TRUE(out.Close());
    };
    const auto load = [](const char* name) {
        RTSStream in(RTSStream::MODE_READ, name);
        const bool ok = CLevel::m_instance->LoadSection(in, IMatchHost::SAVE_SECTION_LEVEL);
        quarn::u8 mark = 0;
        in >> mark;
        return ok && mark == 0xEE;
    };
    CLevel* headless = CLevel::CreateLevel(nullptr);
    save(*headless, "headless.svd");
    delete headless;

    makeMatch();
    {
        const ManagedPtr<Entity> a = place(selectiontest::T_TANK, 1, 1000.f, 1000.f);
        const ManagedPtr<Entity> b = place(selectiontest::T_TANK, 1, 1200.f, 1000.f);
        SelectionManager* manager = CLevelSelection::Manager();
        manager->GetCurrentSelection()->SetIds({a->GetId(), b->GetId()});
        manager->SetCurrentSelectionGroup(1);
        manager->SetFlags(0x1003100);
        save(*CLevel::m_instance, "selection.svd");
        manager->SetCurrentSelectionGroup(-1);
        manager->StoredGroup(1).Clear();
        manager->SetFlags(0);
        ASSERT_TRUE(load("selection.svd"));
        EXPECT_EQ(1, manager->GetActiveGroup());
        EXPECT_EQ((std::vector<int>{a->GetId(), b->GetId()}), manager->StoredGroup(1).GetIds());
        EXPECT_EQ(0x1003100u, manager->GetFlags());
        // No block: the selection stays as it is.
        ASSERT_TRUE(load("headless.svd"));
        EXPECT_EQ(1, manager->GetActiveGroup());
        EXPECT_EQ(0x1003100u, manager->GetFlags());
    }

    // Cut short: refused by name.
    std::vector<unsigned char> bytes = kvtest::readFile("data/selection.svd");
    ASSERT_GT(bytes.size(), 8u);
    bytes.resize(bytes.size() - 4);
    ASSERT_TRUE(kvtest::writeFile("data/short.svd", bytes));
    CGameLogCapture log;
    EXPECT_FALSE(load("short.svd"));
    EXPECT_TRUE(log.contains("the selection is damaged or cut short", quarn::ELL_ERROR));
}

} // namespace
