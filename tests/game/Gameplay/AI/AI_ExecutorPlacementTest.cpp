/*
 * Checks how a computer player's executor claims a worker and chooses the place for a new
 * building. The tests put entities on the map, call FindWorkerToBuildThis or PlaceBuilding
 * directly, and read the outcome from the reservation code in m_aiWord1, the build order on the
 * worker and the player's minerals. Codes left by one call steer the next, so the steps inside a
 * test cannot be reordered. A derived fixture swaps in an almost solid map to make the search
 * fail.
 */
#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Terrain/Terrain.h"

namespace {

using quarn::core::vector2df;

class AI_ExecutorPlacementTest : public AIMatchTest {
protected:
    void TearDown() override {
        // The test's own handles go first, so that none is left here when the base class tears
        // down.
        held.clear();
        AIMatchTest::TearDown();
    }
    int BuildUnitOrders() {
        int count = 0;
        for (const AI_Action* action : Executor().GetActions())
            count += action->GetType() == AI_ACTION_BUILD_UNIT ? 1 : 0;
        return count;
    }
    ManagedPtr<Entity> Hold(const ManagedPtr<Entity>& e) {
        held.push_back(e);
        return e;
    }
    // Gives nullptr for an empty handle as well as for a worker without a build order, so
    // dereference the result only after PlaceBuilding has succeeded.
    static const ActionBuildLockUnit* Order(const ManagedPtr<Entity>& worker) {
        return worker ? ActionBuildLockUnit::Of(*worker) : nullptr;
    }
    std::vector<ManagedPtr<Entity>> held;
};

TEST_F(AI_ExecutorPlacementTest, TheFirstFreeWorkerIsClaimedElseOneIsOrderedOnce) {
    AI_Executor& ai = Executor();
    ManagedPtr<Entity> hq = Hold(Place(T_HQ, AI, -2000.f, -2000.f));
    ManagedPtr<Entity> busy = Hold(Place(T_WORKER, AI, 0.f, 0.f));
    ManagedPtr<Entity> first = Hold(Place(T_WORKER, AI, 200.f, 0.f));
    ManagedPtr<Entity> second = Hold(Place(T_WORKER, AI, 400.f, 0.f));
    // A reserved worker is passed over although it was placed first. The search marks the worker
    // it returns in the same way, which is what moves the second call on to the next one.
    busy->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
    EXPECT_EQ(first.get(), ai.FindWorkerToBuildThis(T_FACTORY).get());
    EXPECT_EQ(AI_Executor::RESERVED_BUILDER, first->m_aiWord1);
    EXPECT_EQ(second.get(), ai.FindWorkerToBuildThis(T_FACTORY).get());
    EXPECT_EQ(0, BuildUnitOrders());
    // Every worker taken: one worker order per call while none is in production.
    EXPECT_FALSE(ai.FindWorkerToBuildThis(T_FACTORY));
    EXPECT_EQ(1, BuildUnitOrders());
    EXPECT_EQ(AI_Executor::RESERVED_PRODUCER, hq->m_aiWord1) << "the order reserved the headquarters";
    // Running the order removes it and turns the headquarters' code from PRODUCER to PRODUCING;
    // with a worker in production the next call adds no order.
    Tick();
    EXPECT_EQ(AI_Executor::RESERVED_PRODUCING, hq->m_aiWord1) << "it queued the worker";
    EXPECT_EQ(0, BuildUnitOrders());
    EXPECT_FALSE(ai.FindWorkerToBuildThis(T_FACTORY));
    EXPECT_EQ(0, BuildUnitOrders()) << "the headquarters is producing one already";
}

TEST_F(AI_ExecutorPlacementTest, ARefineryGoesOnTheNearestFreeFieldTheFirstOfEquals) {
    AI_Executor& ai = Executor();
    ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 600.f));
    EXPECT_FALSE(ai.PlaceBuilding(worker, T_REFINERY)) << "no building to measure from";
    EXPECT_EQ(AI_Executor::RESERVED_NONE, worker->m_aiWord1);
    Hold(Place(T_HQ, AI, 0.f, 0.f));
    ManagedPtr<Entity> dead = Hold(Place(T_MINERAL, 0, 300.f, 0.f));
    dead->m_health = 0.f;
    ManagedPtr<Entity> taken = Hold(Place(T_MINERAL, 0, -300.f, 0.f));
    Hold(Place(T_REFINERY, 1, -300.f, 0.f));
    ASSERT_TRUE(taken->m_attached) << "a refinery stands on it";
    // Distance counts from the headquarters at the origin, not from the worker. This field and the
    // next lie 1000 away and the last 1400; measured from the worker at (0, 600) the last would
    // win with 800 against about 1166. Of the two equals, the one placed first is taken.
    ManagedPtr<Entity> first = Hold(Place(T_MINERAL, 0, 1000.f, 0.f));
    Hold(Place(T_MINERAL, 0, -1000.f, 0.f));
    Hold(Place(T_MINERAL, 0, 0.f, 1400.f));
    worker->m_aiWord1 = AI_Executor::RESERVED_BUILDER;
    ASSERT_TRUE(ai.PlaceBuilding(worker, T_REFINERY));
    ASSERT_NE(nullptr, Order(worker));
    EXPECT_EQ(T_REFINERY, Order(worker)->GetTemplateId());
    EXPECT_EQ(vector2df(first->m_position.X, first->m_position.Y), Order(worker)->GetPoint());
    // No tick has run, so the price of 100 was taken inside PlaceBuilding.
    EXPECT_EQ(1000 - 100, Player(AI).minerals) << "the build order paid";
}

TEST_F(AI_ExecutorPlacementTest, EnergyBuildingsStandBesideTheirSpotAndOthersInAFreeBlock) {
    AI_Executor& ai = Executor();
    Hold(Place(T_HQ, AI, 0.f, 0.f));
    ManagedPtr<Entity> spot = Hold(Place(T_NEXUS180, 0, 1000.f, 1000.f));
    ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 600.f));
    ASSERT_TRUE(ai.PlaceBuilding(worker, T_TOKAMAK));
    EXPECT_EQ(vector2df(spot->m_position.X - 100.f, spot->m_position.Y - 100.f), Order(worker)->GetPoint())
        << "orientation 180: (-100, -100)";
    ManagedPtr<Entity> builder = Hold(Place(T_WORKER, AI, 1200.f, -1200.f));
    ASSERT_TRUE(ai.PlaceBuilding(builder, T_FACTORY));
    // The site is searched for, so the test bounds it instead of naming a point. A site at (1000,
    // -1000) would give 200 + 200 = 400, well under the 1500.
    const vector2df site = Order(builder)->GetPoint();
    EXPECT_TRUE(game->m_terrain->IsPointInMap(site.X, site.Y));
    EXPECT_LT(std::abs(site.X - 1200.f) + std::abs(site.Y + 1200.f), 1500.f) << "near the worker";
    // Too poor: nothing placed, nothing paid.
    Player(AI).SetResourcesValue(10, 10, 0, 20);
    ManagedPtr<Entity> poor = Hold(Place(T_WORKER, AI, -1200.f, 1200.f));
    EXPECT_FALSE(ai.PlaceBuilding(poor, T_FACTORY));
    EXPECT_EQ(nullptr, Order(poor));
    EXPECT_EQ(10, Player(AI).minerals);
}

// An energy building stands 100 off its spot on both axes, on the side the
// spot's orientation names; each spot, once taken, is passed over.
TEST_F(AI_ExecutorPlacementTest, EachSpotOrientationHasItsOffset) {
    AI_Executor& ai = Executor();
    Hold(Place(T_HQ, AI, 0.f, 0.f));
    const struct {
        int spot;
        float dx, dy;
    } cases[] = {
        {T_NEXUS0, 100.f, 100.f},
        {T_NEXUS90, 100.f, -100.f},
        {T_NEXUS180, -100.f, -100.f},
        {T_NEXUS270, -100.f, 100.f},
    };
    // The spots lie at x = 1200, 1600, 2000 and 2400, each farther from the headquarters than the
    // one before. An old spot that still counted would be nearer and give the wrong point.
    float distance = 800.f;
    std::vector<ManagedPtr<Entity>> spots;
    for (const auto& c : cases) {
        distance += 400.f;
        for (ManagedPtr<Entity>& taken : spots)
            taken->m_health = 0.f; // only the newest spot is free
        spots.push_back(Hold(Place(c.spot, 0, distance, 0.f)));
        const Entity& spot = *spots.back();
        ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 600.f));
        ASSERT_TRUE(ai.PlaceBuilding(worker, T_TOKAMAK)) << c.spot;
        EXPECT_EQ(vector2df(spot.m_position.X + c.dx, spot.m_position.Y + c.dy), Order(worker)->GetPoint())
            << c.spot;
    }
}

// A map with no free 5 x 5 block: the search ends after its bounded tries,
// the placement fails and the worker it claimed is free again.
class AI_ExecutorBlockedMapTest : public AI_ExecutorPlacementTest {
protected:
    std::vector<std::string> Rows() const override {
        // One hole in a solid 32 x 32 map: rows and columns 14 to 17 are open, 4 x 4 cells, one
        // short of the needed block on each side.
        std::vector<std::string> rows(32, std::string(32, '#'));
        for (int y = 14; y < 18; ++y)
            rows[size_t(y)].replace(14, 4, "....");
        return rows;
    }
};

TEST_F(AI_ExecutorBlockedMapTest, NoFreeBlockFailsAndReleasesTheWorker) {
    AI_Executor& ai = Executor();
    ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 0.f));
    // Claimed by hand so that the release shows; a worker that was never reserved would prove
    // nothing below.
    worker->m_aiWord1 = AI_Executor::RESERVED_BUILDER;
    EXPECT_FALSE(ai.PlaceBuilding(worker, T_FACTORY));
    EXPECT_EQ(AI_Executor::RESERVED_NONE, worker->m_aiWord1);
    EXPECT_EQ(nullptr, Order(worker));
    EXPECT_EQ(1000, Player(AI).minerals);
}

} // namespace
