// The program's path of an order: a match on a level made with the
// program's level services gets the command cursor from them; with a
// worker selected and a pending construction, the ghost follows the camera
// target each frame, confirm on free ground gives the worker its
// construction order through the commander, and confirm on a blocked
// footprint is refused, the cursor staying in placement.
#include "../Selection/LevelPathFixture.h"
#include "PanelSheets.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Orders/TrainingQueueManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "support/ImageFileWriters.h"

#include <cmath>

namespace {

using quarn::core::vector3df;

class OrdersPathTest : public levelpath::LevelPathTest {
protected:
    // The construction order carries its template and site.
    void makeOrdersMatch() {
        makeMatch([](int kind, kvtest::gdb::Command& command, const selectiontest::TText& text) {
            kvtest::gdb::CommandParam type, site, count;
            type.name = text("type"), type.type = 1, type.hasDefault = true;
            site.name = text("site"), site.type = 5;
            count.name = text("count"), count.type = 4, count.hasDefault = true;
            command.params.clear();
            if (kind == CMD_BUILD)
                command.params = {type, site};
            else if (kind == CMD_TRAINING)
                command.params = {type, count};
            else if (kind == CMD_CANCEL_TRAINING)
                command.params = {count};
            else if (kind == CMD_SPAWN) {
                // What comes out of a factory: template, place, rally
                // point, group (none), then flags and ids.
                const char* slots = "TPPIBII";
                for (const char* slot = slots; *slot; ++slot) {
                    kvtest::gdb::CommandParam param;
                    param.name = text(std::string("spawn") + std::to_string(slot - slots));
                    param.type = *slot == 'P' ? 5 : *slot == 'T' ? 1 : *slot == 'B' ? 9 : 4;
                    param.hasDefault = param.type != 5;
                    param.defaultBits = slot - slots == 3 ? uint32_t(-1) : 0;
                    command.params.push_back(param);
                }
            }
        });
    }
    // The panel's sheets where the program's sprite manager finds them.
    void writeSheets() {
        kvtest::TgaFileFields picture;
        picture.width = picture.height = 2;
        picture.pixels.assign(16, 0xFF);
        const std::vector<std::pair<std::string, kvwriters::SSpriteSheet>> sheets = {
            {"rts_interface", panelsheets::PanelSheet()},
            {"icons_units_consortium", panelsheets::IconSheet()},
            {"icons_units_myriad", panelsheets::IconSheet()},
            {"icons_units_wardens", panelsheets::IconSheet()}};
        for (const auto& sheet : sheets) {
            ASSERT_TRUE(kvtest::writeFile("app/native/data/" + sheet.first + ".bsprite",
                                          kvwriters::writeSpriteSheet(sheet.second)));
            ASSERT_TRUE(kvtest::writeFile("app/native/data/" + sheet.first + ".tga", kvtest::makeTga(picture)));
        }
    }
    // The worker builds Factories, the Factory trains Tanks.
    void addProduction() {
        CGameDatabase* db = Game::s_game->GetDatabase();
        const struct {
            int producer, product;
            BuildStatsProps* cost;
        } made[] = {{selectiontest::T_WORKER, selectiontest::T_FACTORY, &m_factoryCost},
                    {selectiontest::T_FACTORY, selectiontest::T_TANK, &m_tankCost}};
        for (const auto& m : made) {
            TrainingBuildProps entry;
            entry.producer = int16_t(m.producer), entry.product = int16_t(m.product), entry.idWord = m.product;
            ASSERT_EQ(GDB_STORED, db->Tech().AddTrainingBuildProp(entry, selectiontest::TEMPLATE_COUNT));
            db->FindTemplate(m.product)->buildStats = m.cost;
        }
        Game::s_game->GetPlayerById(1, true)->SetResourcesValue(1000, 1000, 0, 50);
    }
    // A tap on the middle of a button.
    void tapButton(const CButtonSpr* button) {
        ASSERT_NE(nullptr, button);
        ASSERT_TRUE(button->IsEnabled());
        const quarn::core::rect<short>& r = button->GetRect();
        tap((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2, (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
    }
    int tanks() {
        int n = 0;
        for (const ManagedPtr<Entity>& e : Game::s_game->m_entityManager->GetEntities())
            if (e && e->m_props && e->m_props->typeId == selectiontest::T_TANK && e->m_playerId == 1)
                ++n;
        return n;
    }
    BuildStatsProps m_factoryCost{150, 0, 0, 20000};
    BuildStatsProps m_tankCost{100, 20, 1, 2000};
};

// With a worker selected and its construction chosen, the chooser takes a
// touch on its first item into placement and the confirm button's touch
// starts the construction. A factory's chooser queues a tank on a touch;
// a touch on its queue slot cancels it and gives its cost back; queued
// again, the tank appears after its time.
TEST_F(OrdersPathTest, ThePanelsButtonsTakeTouchesFromChoiceToPlacementAndFromTrainingToCancel) {
    writeSheets();
    makeOrdersMatch();
    addProduction();
    const ManagedPtr<Entity> worker = place(selectiontest::T_WORKER, 1, 3000.f, 3000.f);
    const ManagedPtr<Entity> factory = place(selectiontest::T_FACTORY, 1, 4000.f, 3200.f);
    ASSERT_TRUE(worker && factory);
    frames(5);
    RTSCursor* cursor = RTSCursor::Current();
    ASSERT_NE(nullptr, cursor);
    ASSERT_NE(nullptr, cursor->GetItemButton(0)) << "the cursor's widgets come from the program's interface sheet";
    services().Cameras().GetController()->SetPosition(vector3df(2400.f, 2400.f, 0.f));
    // What a command button does: a pending order for the selection, and
    // the mode its command names.
    const auto choose = [&](int kind, const ManagedPtr<Entity>& who, int mode) {
        CLevelSelection::Manager()->GetCurrentSelection()->SetIds({who->GetId()});
        Command* pending = Game::s_game->NewPendingCommand(kind, 0);
        ASSERT_NE(nullptr, pending);
        pending->SetPlayerId(1);
        pending->Entities().AddEntity(who);
        cursor->SetCursorMode(mode);
        ASSERT_EQ(mode, cursor->GetMode());
    };
    choose(CMD_BUILD, worker, RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    ASSERT_EQ(std::vector<int>{selectiontest::T_FACTORY}, cursor->GetItems());
    // It draws the program's sheet through the program's driver: the panel
    // and the one item.
    m_paint.driver->rectangles.clear();
    cursor->Draw(255);
    int panel = 0, item = 0;
    for (const kvinterface::SRectangle& r : m_paint.driver->rectangles) {
        const int frame = r.color.getRed() == 1 ? int(r.color.getGreen() << 8 | r.color.getBlue()) : -1;
        panel += frame == RTSCursor::FRAME_PANEL;
        item += frame == RTSCursor::FRAME_ITEM;
    }
    EXPECT_EQ(1, panel);
    EXPECT_EQ(1, item);
    // A touch on the panel outside its buttons reaches neither the
    // battlefield (which would have dropped the selection) nor the order.
    tap(1000, 590);
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    EXPECT_EQ(std::vector<int>{worker->GetId()}, CLevelSelection::Manager()->GetCurrentSelection()->GetIds());
    ASSERT_NE(nullptr, Game::s_game->m_pendingCommand);
    tapButton(cursor->GetItemButton(0));
    ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
    EXPECT_EQ(selectiontest::T_FACTORY, cursor->GetPlacingTemplate());
    frames(3);
    ASSERT_TRUE(cursor->IsPlacementValid());
    // The worker's order pays the whole cost when it starts.
    GamePlayer* player = Game::s_game->GetPlayerById(1, true);
    const int beforeConfirm = player->minerals;
    tapButton(cursor->GetConfirmButton());
    EXPECT_EQ(beforeConfirm - 150, player->minerals);
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());

    const int minerals = player->minerals;
    const int tanksBefore = tanks();
    choose(CMD_TRAINING, factory, RTSCursor::MODE_CHOOSE_UNIT_TYPE);
    tapButton(cursor->GetItemButton(0));
    frames(5);
    EXPECT_EQ(minerals - 100, player->minerals);
    ASSERT_EQ(1, cursor->Queue().EnabledSlots());
    tapButton(cursor->Queue().GetSlotButton(0));
    frames(5);
    EXPECT_EQ(minerals, player->minerals);
    EXPECT_EQ(0, cursor->Queue().EnabledSlots());
    tapButton(cursor->GetItemButton(0));
    frames(2000 / 33 + 30);
    EXPECT_EQ(tanksBefore + 1, tanks());
    EXPECT_EQ(minerals - 100, player->minerals);
    // The close button leaves the chooser, the order dropped.
    tapButton(cursor->GetCloseButton());
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    EXPECT_EQ(nullptr, Game::s_game->m_pendingCommand);
}


TEST_F(OrdersPathTest, AConfirmedGhostOnFreeGroundStartsAConstructionAndABlockedOneIsRefused) {
    makeOrdersMatch();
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
