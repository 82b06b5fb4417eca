/*
 * Checks which debug and order lines the level's scene hooks draw, by reading back the calls a
 * recording driver logged instead of looking at pixels. Each test sets a selection or a line
 * source, has the hooks draw, then counts the "line3d" calls and inspects the recorded end points
 * and colours. Records pile up across draws, so they are cleared before a repeated draw is
 * measured.
 */
#include "Gamestates/Level/CLevelSceneHooks.h"

#include "game/Gameplay/Core/Actions/ActionMatchFixture.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "support/sim/RecordingSelectionManager.h"
#include "support/sim/SimEventLog.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using quarn::core::vector3df;

class LevelSceneHooksTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid();
        selection = new RecordingSelectionManager(events);
        // The game's own manager is freed before its pointer is overwritten; the replacement then
        // passes to the match, so the fixture must not delete it.
        delete game->m_selection;
        game->m_selection = selection; // the match deletes it
        selection->SetCurrentSelection(&selected);
        m_driver->logCalls(true);
    }
    size_t lines() const {
        const std::vector<std::string>& calls = m_driver->getCalls();
        return size_t(std::count(calls.begin(), calls.end(), "line3d"));
    }

    quarn::video::SDriverHolder<> m_driver;
    SimEventLog events;
    RecordingSelectionManager* selection = nullptr;
    EntityList selected;
};

TEST_F(LevelSceneHooksTest, ThePatrolLineIsTheFirstSelectedLocalUnitsOnly) {
    const ManagedPtr<Entity> patrolling = Spawn(At(3, 3));
    ActionPatrol* patrol = new ActionPatrol(At(10, 3));
    patrolling->PushAction(patrol);
    // No tick runs in this test, so the action is started by hand.
    patrol->Start(0);
    const ManagedPtr<Entity> idle = Spawn(At(5, 5));
    // Its patrol is started as well, so ownership is what separates this unit from the one that
    // gets a line.
    const ManagedPtr<Entity> enemy = Spawn(At(6, 6), 2);
    ActionPatrol* enemyPatrol = new ActionPatrol(At(12, 6));
    enemy->PushAction(enemyPatrol);
    enemyPatrol->Start(0);

    struct {
        std::vector<int> ids;
        size_t lines;
    } const cases[] = {
        {{patrolling->m_id}, 1},
        {{patrolling->m_id, idle->m_id}, 1},
        {{idle->m_id, patrolling->m_id}, 0}, // only the first selected counts
        {{enemy->m_id}, 0},                  // not the local player's
        {{}, 0},
    };
    CLevelSceneHooks hooks;
    // With the grid off, the count holds overlay lines alone.
    hooks.SetGridShown(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.size());
        selected.SetIds(c.ids);
        m_driver->clearRecords();
        hooks.DrawFrameOverlays(*m_driver);
        EXPECT_EQ(lines(), c.lines);
    }
    // The line runs from the patrol point to its start, 20 above the ground, red.
    selected.SetIds({patrolling->m_id});
    m_driver->clearRecords();
    hooks.DrawFrameOverlays(*m_driver);
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    const auto& draw = m_driver->getDraws()[0];
    ASSERT_EQ(draw.positions.size(), 2u);
    const quarn::core::vector2df far = At(10, 3), home = At(3, 3);
    EXPECT_FLOAT_EQ(draw.positions[0].X, far.X);
    EXPECT_FLOAT_EQ(draw.positions[1].X, home.X);
    // The height is sampled under the patrol point itself, not under the unit.
    EXPECT_FLOAT_EQ(draw.positions[0].Z, terrain->GetGroundUnitZ(far.X, far.Y) + 20.f);
    ASSERT_FALSE(draw.colors.empty());
    EXPECT_EQ(draw.colors[0], quarn::video::SColor(255, 0, 0, 255));
}

TEST_F(LevelSceneHooksTest, TheSelectedBuildingsRallyLinesDrawGreen) {
    std::vector<quarn::core::line3df> rally = {
        quarn::core::line3df(vector3df(0, 0, 25), vector3df(400, 0, 25)),
        quarn::core::line3df(vector3df(0, 200, 25), vector3df(0, 600, 25))};
    CLevelSceneHooks hooks;
    hooks.SetGridShown(false);
    hooks.DrawFrameOverlays(*m_driver);
    EXPECT_EQ(lines(), 0u) << "no source, no lines";
    // The source is static, shared beyond this hooks object, and the lambda refers to a local
    // vector.
    CLevelSceneHooks::SetRallyLineSource([&rally]() { return &rally; });
    m_driver->clearRecords();
    hooks.DrawFrameOverlays(*m_driver);
    // Reset before the assertions: a failing ASSERT leaves the test at once, and the static source
    // would then still point to the destroyed vector.
    CLevelSceneHooks::SetRallyLineSource(nullptr);
    ASSERT_EQ(lines(), 2u);
    const auto& draw = m_driver->getDraws()[1];
    ASSERT_EQ(draw.positions.size(), 2u);
    EXPECT_EQ(vector3df(0, 200, 25), draw.positions[0]);
    EXPECT_EQ(vector3df(0, 600, 25), draw.positions[1]);
    ASSERT_FALSE(draw.colors.empty());
    EXPECT_EQ(draw.colors[0], quarn::video::SColor(0, 255, 0, 255));
}

TEST_F(LevelSceneHooksTest, TheDebugGridDrawsTheSelectionsCrossesAndTheSeenTiles) {
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    selected.SetIds({unit->m_id});
    CLevelSceneHooks hooks;
    // The upper limits are exclusive: x runs over 1 and 2, y over 1 to 3, giving 6 tiles, 12 edges
    // and, with the cross, 14 lines.
    hooks.DrawDebugGrid(*game, 1, 1, 3, 4, *m_driver);
    EXPECT_EQ(lines(), 2u + 2u * 2u * 3u); // a cross, then two edges for each of 2 x 3 tiles
    // Limits past the grid stay on it.
    m_driver->clearRecords();
    // An empty selection removes the cross, leaving tile edges only.
    selected.SetIds({});
    hooks.DrawDebugGrid(*game, -5, -5, 100, 100, *m_driver);
    EXPECT_EQ(lines(), size_t(2 * terrain->GetWidth() * terrain->GetHeight()));
}

} // namespace
