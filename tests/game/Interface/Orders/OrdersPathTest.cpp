// The program's path of an order: a match on a level made with the
// program's level services gets the command cursor from them; with a
// worker selected and a pending construction, the ghost follows the camera
// target each frame, confirm on free ground gives the worker its
// construction order through the commander, and confirm on a blocked
// footprint is refused, the cursor staying in placement.
#include "../Selection/LevelPathFixture.h"
#include "Interface/Orders/RTSCursor.h"
#include "Gameplay/Core/Actions/Action.h"

#include <cmath>

namespace {

using quarn::core::vector3df;

class OrdersPathTest : public levelpath::LevelPathTest {
protected:
    // The construction order carries its template and site.
    void makeOrdersMatch() {
        makeMatch([](int kind, kvtest::gdb::Command& command, const selectiontest::TText& text) {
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
};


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
