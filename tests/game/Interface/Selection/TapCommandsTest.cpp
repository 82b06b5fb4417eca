// A tap resolved for the local player in a real match: what it selects,
// which commands it sends through the commander, and that the match's
// state moves only with those commands.
#include "SelectionMatchFixture.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Interface/Camera/CPlayerController.h"

#include <cstring>

namespace {

using quarn::core::line3df;
using quarn::core::position2di;
using quarn::core::vector3df;

class TapCommandsTest : public SelectionMatchTest {
protected:
    // A tap straight down onto the point (the controller has no camera, so
    // its tolerance rays are empty and hit nothing).
    void Tap(float x, float y, unsigned flags = IControllerSelection::PICK_SINGLE) {
        const line3df ray(vector3df(x, y, 4000.f), vector3df(x, y, -100.f));
        levelSelection.ResolveTap(controller, ray, position2di(500, 300), flags);
    }
    uint64_t Hash() {
        CStateHash hash(IStateSink::VIEW_PEER);
        VisitMatch(hash, *game);
        return hash.Value();
    }
    std::vector<std::string> Sent() const {
        return std::vector<std::string>(levelSelection.LastCommands().begin(), levelSelection.LastCommands().end());
    }
    CPlayerController controller{false, 0};
};

TEST_F(TapCommandsTest, AGroundTapMovesTheSelectedUnitsAndAnEnemyTapAttacks) {
    const ManagedPtr<Entity> tank = Place(T_TANK, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> enemy = Place(T_TANK, ENEMY, 5000.f, 5000.f);
    Tick();
    const uint64_t before = Hash();
    // Selecting sends nothing and changes nothing the match hashes.
    Tap(1000.f, 1000.f);
    EXPECT_EQ(std::vector<int>{tank->GetId()}, Ids());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(before, Hash());

    // The ground under the tap is the move order's position.
    Tap(3000.f, 1000.f);
    EXPECT_EQ(std::vector<std::string>{"Move"}, Sent());
    EXPECT_EQ(std::vector<int>{tank->GetId()}, Ids());
    EXPECT_STREQ("Move", game->m_lastCommandName);
    const float startX = tank->m_position.X;
    Tick(20);
    EXPECT_GT(tank->m_position.X, startX + 50.f);
    EXPECT_NEAR(1000.f, tank->m_position.Y, 50.f);

    // An enemy under the tap is the selection's target.
    Tap(5000.f, 5000.f);
    EXPECT_EQ(std::vector<std::string>{"Attack"}, Sent());
    EXPECT_EQ(std::vector<int>{tank->GetId()}, Ids());
    EXPECT_EQ(enemy.get(), manager->GetClickedEntity().get());
}

TEST_F(TapCommandsTest, TheCursorsRepairAndRallyModesCompleteThePendingOrder) {
    const ManagedPtr<Entity> worker = Place(T_WORKER, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 2000.f, 2000.f);
    const ManagedPtr<Entity> tank = Place(T_TANK, 1, 3000.f, 1000.f);
    Selection().SetIds({worker->GetId()});

    // Repair: a tap on the target sends the order and ends the mode.
    levelSelection.SetCursorMode(CLevelSelection::CURSOR_REPAIR);
    Command* repair = game->NewPendingCommand(CMD_REPAIR, 0);
    ASSERT_NE(nullptr, repair);
    repair->Entities().AddEntity(worker->GetId());
    repair->SetPlayerId(1);
    Tap(2000.f, 2000.f);
    EXPECT_EQ(CLevelSelection::CURSOR_DEFAULT, levelSelection.GetCursorMode());
    EXPECT_STREQ("Repair", game->m_lastCommandName);
    EXPECT_EQ(nullptr, game->m_pendingCommand);
    EXPECT_EQ(std::vector<int>{worker->GetId()}, Ids());
    game->m_lastCommandName = "";
    // A ground tap abandons it.
    levelSelection.SetCursorMode(CLevelSelection::CURSOR_REPAIR);
    game->NewPendingCommand(CMD_REPAIR, 0);
    Tap(4000.f, 4000.f);
    EXPECT_EQ(CLevelSelection::CURSOR_DEFAULT, levelSelection.GetCursorMode());
    EXPECT_EQ(nullptr, game->m_pendingCommand);

    // Rally: a tap on one own entity makes it the target and gives the
    // previous selection back.
    Selection().SetIds({factory->GetId()});
    levelSelection.SetCursorMode(CLevelSelection::CURSOR_RALLY_POINT);
    game->NewPendingCommand(CMD_REPAIR, 0);
    Tap(3000.f, 1000.f);
    EXPECT_EQ(CLevelSelection::CURSOR_DEFAULT, levelSelection.GetCursorMode());
    EXPECT_EQ(std::vector<int>{factory->GetId()}, Ids());
    EXPECT_STREQ("Repair", game->m_lastCommandName);
    EXPECT_EQ(nullptr, game->m_pendingCommand);
}

// A double tap selects every unit of the tapped type on the screen; on an
// enemy it gives the previous selection back.
TEST_F(TapCommandsTest, ADoubleTapSelectsTheTappedTypeOnScreen) {
    // The screen: one pixel a 10 world units, seen from straight above.
    levelSelection.SetProjection([](const vector3df& p, int& x, int& y) {
        x = int(p.X / 10.f), y = int(p.Y / 10.f);
        return true;
    });
    const ManagedPtr<Entity> tankA = Place(T_TANK, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> tankB = Place(T_TANK, 1, 4000.f, 3000.f);
    const ManagedPtr<Entity> offScreen = Place(T_TANK, 1, 6300.f, 6300.f);
    const ManagedPtr<Entity> worker = Place(T_WORKER, 1, 2000.f, 1000.f);
    const ManagedPtr<Entity> enemy = Place(T_TANK, ENEMY, 3000.f, 2000.f);
    Selection().SetIds({worker->GetId()});
    Tap(3000.f, 2000.f, IControllerSelection::PICK_DOUBLE);
    EXPECT_EQ(std::vector<int>{worker->GetId()}, Ids());
    Tap(1000.f, 1000.f, IControllerSelection::PICK_DOUBLE);
    EXPECT_EQ((std::vector<int>{tankA->GetId(), tankB->GetId()}), Ids());
    EXPECT_EQ(SelectionManager::KIND_TYPE, manager->GetLastSelectionKind());
    EXPECT_FALSE(Selection().IsEntityInList(offScreen->GetId()));
    EXPECT_FALSE(Selection().IsEntityInList(enemy->GetId()));
}

} // namespace
