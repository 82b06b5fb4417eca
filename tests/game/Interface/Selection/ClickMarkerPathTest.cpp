// The program's path to the tap marker: with a unit of the local player
// selected, a tap on the ground (touches through the platform's ring)
// gives the move order and the level's frame shows the move marker there,
// on the ground, until its time is up; a tap that only selects shows none.
#include "LevelPathFixture.h"

#include "Gamestates/Level/CWorldMarkers.h"

namespace {

using quarn::core::vector3df;

class ClickMarkerPathTest : public levelpath::LevelPathTest {
protected:
    // The loader's interface objects, as a level file's terrain brings them
    // (plain objects: this match has no object library).
    void addMarkers() {
        for (int i = 0; i < CWorldMarkers::INTERFACE_OBJECT_COUNT; ++i) {
            CGameObject* marker = new CGameObject();
            CLevel::m_instance->AddObject(marker, false);
            CLevel::m_instance->EditLayout().interfaceObjects.push_back(marker);
        }
    }
    CGameObject* marker(int index) { return CWorldMarkers::InterfaceObject(*CLevel::m_instance, index); }
    void touch(int x, int y) {
        TouchScreenBase::AddTouchEvent(ETK_BEGAN, x, y, 0);
        frame();
        TouchScreenBase::AddTouchEvent(ETK_ENDED, x, y, 0);
        frames(3);
    }
};

TEST_F(ClickMarkerPathTest, AGroundOrderOfTheSelectedUnitShowsTheMoveMarker) {
    makeMatch();
    addMarkers();
    const ManagedPtr<Entity> tank = place(selectiontest::T_TANK, 1, 3200.f, 3200.f);
    ASSERT_TRUE(tank);
    frames(60);
    int x = 0, y = 0;
    ASSERT_TRUE(onScreen(tank->m_position, x, y));
    touch(x, y);
    ASSERT_EQ(1, CLevelSelection::Manager()->GetCurrentSelection()->Size());
    EXPECT_FALSE(marker(CWorldMarkers::CLICK_TARGET_A)->IsEnabled()) << "selecting is no order";
    EXPECT_FALSE(marker(CWorldMarkers::CLICK_TARGET_B)->IsEnabled());

    touch(x + 300, y);
    const SelectionManager* manager = CLevelSelection::Manager();
    ASSERT_EQ(SelectionManager::CLICK_GROUND, manager->GetClickKind());
    ASSERT_EQ(1u, services().Selection().LastCommands().size());
    ASSERT_STREQ("Move", services().Selection().LastCommands()[0]);
    CGameObject* move = marker(CWorldMarkers::CLICK_TARGET_A);
    EXPECT_TRUE(move->IsEnabled());
    EXPECT_FALSE(marker(CWorldMarkers::CLICK_TARGET_B)->IsEnabled());
    const vector3df click = manager->GetClickPosition();
    EXPECT_EQ(vector3df(click.X, click.Y, Game::s_game->m_terrain->GetGroundUnitZ(click.X, click.Y)),
              move->GetPosition());
    frames(CWorldMarkers::PLAIN_MARKER_MS / 33 + 1);
    EXPECT_FALSE(move->IsEnabled());

    // An enemy's unit selected: its ground tap orders nothing of ours.
    tank->m_playerId = 2;
    touch(x + 200, y + 50);
    EXPECT_FALSE(marker(CWorldMarkers::CLICK_TARGET_A)->IsEnabled());
    EXPECT_FALSE(marker(CWorldMarkers::CLICK_TARGET_B)->IsEnabled());
}

} // namespace
