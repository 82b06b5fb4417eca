#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ActionBalanceMineralsEnergy.h"
#include "Gameplay/AI/AI_ActionBuildBuilding.h"
#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_ActionBuildUnitPattern.h"
#include "Gameplay/AI/AI_ActionFixedUnitsSetup.h"
#include "Gameplay/AI/AI_ActionCheckMinesFull.h"
#include "Gameplay/AI/AI_ActionRandomUnitBuilder.h"
#include "Gameplay/AI/AI_EconomyUpgrades.h"
#include "Gameplay/AI/AI_MoveMegamite.h"
#include "Gameplay/AI/AI_RepairBase.h"
#include "Gameplay/Core/Actions/Action.h"

#include <map>

namespace {

class AI_EconomyProductionTest : public AIMatchTest {
protected:
    void TearDown() override {
        held.clear();
        AIMatchTest::TearDown();
    }
    ManagedPtr<Entity> Hold(const ManagedPtr<Entity>& e) {
        held.push_back(e);
        return e;
    }
    int Orders(int type) {
        int count = 0;
        for (const AI_Action* action : Executor().GetActions())
            count += action->GetType() == type ? 1 : 0;
        return count;
    }
    template <class T>
    T* Add(T* action) {
        Executor().AddAction(action);
        return action;
    }
    std::vector<ManagedPtr<Entity>> held;
};

TEST_F(AI_EconomyProductionTest, StaffingCountsWorkersOnTheirWayAndOrdersWhatIsMissing) {
    AI_ActionCheckMinesFull* mines = Add(new AI_ActionCheckMinesFull);
    Hold(Place(T_HQ, AI, -2000.f, -2000.f));
    Hold(Place(T_MINERAL, 0, 0.f, 0.f));
    ManagedPtr<Entity> refinery = Hold(Place(T_REFINERY, AI, 0.f, 0.f));
    ASSERT_TRUE(refinery->m_attached);
    ASSERT_EQ(0, refinery->m_gatherCapacity);
    // Capacity 3; five workers on their way elsewhere cover the need.
    std::vector<ManagedPtr<Entity>> walking;
    for (int i = 0; i < 5; ++i) {
        walking.push_back(Hold(Place(T_WORKER, AI, 800.f + 100.f * float(i), 800.f)));
        walking.back()->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
    }
    ManagedPtr<Entity> free = Hold(Place(T_WORKER, AI, -800.f, 800.f));
    mines->FillThis(refinery);
    EXPECT_EQ(AI_Executor::RESERVED_NONE, free->m_aiWord1);
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT));
    // With two of them free again the need of 3 takes the free three; one more is ordered
    // once even those are too few.
    for (int i = 0; i < 5; ++i)
        walking[size_t(i)]->m_aiWord1 = i < 2 ? AI_Executor::RESERVED_NONE : AI_Executor::RESERVED_BUILDER;
    refinery->StoredWorkerHealth() = {};
    mines->FillThis(refinery);
    for (const ManagedPtr<Entity>& worker : {walking[0], walking[1], free}) {
        EXPECT_EQ(AI_Executor::RESERVED_GATHERER, worker->m_aiWord1);
        EXPECT_NE(nullptr, worker->FindActionByType(ACTION_FOLLOW)) << "sent to the refinery";
    }
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT));
    refinery->m_gatherCapacity = 1; // room for 5 now
    for (const ManagedPtr<Entity>& worker : {walking[0], walking[1], free})
        worker->m_aiWord1 = AI_Executor::RESERVED_NONE;
    mines->FillThis(refinery);
    EXPECT_EQ(1, Orders(AI_ACTION_BUILD_UNIT)) << "three sent, two missing: one order";
}

TEST_F(AI_EconomyProductionTest, AGatheringBuildingWithoutItsFieldIsSold) {
    AI_ActionCheckMinesFull* mines = Add(new AI_ActionCheckMinesFull);
    ManagedPtr<Entity> refinery = Hold(Place(T_REFINERY, AI, 1000.f, 1000.f));
    ASSERT_FALSE(refinery->m_attached);
    const int minerals = Player(AI).minerals;
    EXPECT_EQ(AI_Action::RESULT_KEEP, mines->Run());
    EXPECT_FALSE(refinery) << "sold";
    EXPECT_EQ(minerals + 100 / 2, Player(AI).minerals) << "half its cost back";
}

TEST_F(AI_EconomyProductionTest, TheRandomBuilderDrawsUniformlyOverTheGatheredEntries) {
    AI_ActionRandomUnitBuilder* builder = Add(new AI_ActionRandomUnitBuilder(-1));
    // Without producers: nothing gathered and nothing drawn.
    const quarn::u32 seed = game->m_seed.GetSeed();
    EXPECT_EQ(AI_Action::RESULT_KEEP, builder->Run());
    EXPECT_EQ(-1, builder->m_chosen);
    EXPECT_EQ(seed, game->m_seed.GetSeed()) << "no draw without a candidate";
    // Two factories that train the same two units (with an energy building,
    // so that the tank's energy is allowed): four entries.
    Hold(Place(T_FACTORY, AI, 0.f, 0.f));
    Hold(Place(T_FACTORY, AI, 800.f, 0.f));
    ManagedPtr<Entity> reserved = Hold(Place(T_FACTORY, AI, -800.f, 0.f));
    reserved->m_aiWord1 = AI_Executor::RESERVED_PRODUCING;
    Hold(Place(T_TOKAMAK, AI, 0.f, 800.f));
    game->CountAllPlayersUnits();
    std::vector<int> candidates;
    builder->GatherCandidates(candidates);
    EXPECT_EQ((std::vector<int>{T_TANK, T_GUNNER, T_TANK, T_GUNNER}), candidates);
    std::map<int, int> chosen;
    for (int i = 0; i < 400; ++i) {
        builder->m_chosen = -1;
        CMatchRandom expected(game->m_seed.GetSeed());
        const int draw = expected.Below(4);
        builder->Run();
        EXPECT_EQ(candidates[size_t(draw)], builder->m_chosen);
        EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed()) << "one draw";
        ++chosen[builder->m_chosen];
    }
    EXPECT_GT(chosen[T_TANK], 150);
    EXPECT_GT(chosen[T_GUNNER], 150);
    // Without the energy building the tank is no candidate.
    Player(AI).counted[T_TOKAMAK] = 0;
    builder->GatherCandidates(candidates);
    EXPECT_EQ((std::vector<int>{T_GUNNER, T_GUNNER}), candidates);
}

TEST_F(AI_EconomyProductionTest, AUnitOrderReservesItsProducerQueuesAndReleasesOnFailure) {
    ManagedPtr<Entity> factory = Hold(Place(T_FACTORY, AI, 0.f, 0.f));
    AI_ActionBuildUnit* order = Add(new AI_ActionBuildUnit(T_GUNNER));
    order->Start();
    EXPECT_EQ(factory.get(), order->m_unit.get());
    EXPECT_EQ(AI_Executor::RESERVED_PRODUCER, factory->m_aiWord1);
    EXPECT_EQ(50, order->m_cost.minerals);
    Tick();
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT));
    EXPECT_EQ(AI_Executor::RESERVED_PRODUCING, factory->m_aiWord1);
    EXPECT_EQ(1, Executor().m_unitsOrdered);
    // 250 off on both axes, as the rally command puts it on the map's tiles.
    EXPECT_NEAR(factory->m_position.X - 250.f, factory->m_rallyPoint.X, 100.f);
    EXPECT_NEAR(factory->m_position.Y - 250.f, factory->m_rallyPoint.Y, 100.f);
    // A tank needs energy the player lacks and has no energy building: given up, producer freed.
    ManagedPtr<Entity> second = Hold(Place(T_FACTORY, AI, 800.f, 0.f));
    Player(AI).SetResourcesValue(1000, 0, 0, 20);
    AI_ActionBuildUnit* tank = Add(new AI_ActionBuildUnit(T_TANK));
    tank->Start();
    EXPECT_EQ(second.get(), tank->m_unit.get()) << "the other one is busy";
    Tick();
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT));
    EXPECT_EQ(AI_Executor::RESERVED_NONE, second->m_aiWord1);
}

// A producer that cannot take the job keeps no claim: one still under
// construction is never reserved, and one whose queue refuses the unit is
// handed back instead of reading "producing" for good.
TEST_F(AI_EconomyProductionTest, AProducerThatTakesNoJobIsNotLeftReserved) {
    ManagedPtr<Entity> factory = Hold(Place(T_FACTORY, AI, 0.f, 0.f));
    factory->m_constructionLeft = 5000;
    AI_ActionBuildUnit* skipped = Add(new AI_ActionBuildUnit(T_GUNNER));
    skipped->Start();
    EXPECT_FALSE(skipped->m_unit);
    EXPECT_EQ(AI_Executor::RESERVED_NONE, factory->m_aiWord1);
    Tick();
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT)) << "no producer: it ends";
    factory->m_constructionLeft = 0;
    AI_ActionBuildUnit* refused = Add(new AI_ActionBuildUnit(T_GUNNER));
    refused->Start();
    ASSERT_EQ(factory.get(), refused->m_unit.get());
    factory->m_constructionLeft = 5000; // the Training command passes it by
    Tick();
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT));
    EXPECT_EQ(AI_Executor::RESERVED_NONE, factory->m_aiWord1);
}

TEST_F(AI_EconomyProductionTest, EconomyUpgradesResearchOnlyWhatTheTablesAndDatabaseHold) {
    // The upgrade researches (50 and beyond) are past this database's 30,
    // and a race outside the table has none: nothing is chosen.
    AI_EconomyUpgrades* upgrades = Add(new AI_EconomyUpgrades);
    Hold(Place(T_MINERAL, 0, 0.f, 0.f));
    Hold(Place(T_REFINERY, AI, 0.f, 0.f));
    for (int race : {0, 1, 4, -3}) {
        Executor().m_race = race;
        EXPECT_EQ(AI_Action::RESULT_KEEP, upgrades->Run()) << race;
        EXPECT_EQ(AI_EconomyUpgrades::STATE_CHOOSING, upgrades->m_state) << race;
        EXPECT_FALSE(upgrades->m_unit) << race;
    }
}

TEST_F(AI_EconomyProductionTest, AFieldClaimedByAMobileRefineryThatDiedIsFreedAgain) {
    AI_Executor& ai = Executor();
    ai.m_race = 2;
    AI_MoveMegamite* mover = Add(new AI_MoveMegamite);
    ManagedPtr<Entity> nearField = Hold(Place(T_MINERAL, 0, 600.f, 0.f));
    ManagedPtr<Entity> farField = Hold(Place(T_MINERAL, 0, 2000.f, 0.f));
    ManagedPtr<Entity> megamite = Hold(Place(T_MEGAMITE, AI, 0.f, 0.f));
    EXPECT_EQ(AI_Action::RESULT_KEEP, mover->Run());
    EXPECT_EQ(AI_Executor::RESERVED_GATHERER, megamite->m_aiWord1);
    EXPECT_EQ(AI_Executor::RESERVED_GATHERER, nearField->m_aiWord1);
    EXPECT_EQ(AI_Executor::RESERVED_NONE, farField->m_aiWord1);
    EXPECT_NE(nullptr, megamite->FindActionByType(ACTION_GO_MINE));
    megamite->DestroyEntity(*game->m_entityManager);
    EXPECT_FALSE(megamite);
    mover->Run();
    EXPECT_EQ(AI_Executor::RESERVED_NONE, nearField->m_aiWord1) << "its unit died on the way";
    // Another race has no mobile refineries: the action ends.
    ai.m_race = 1;
    EXPECT_EQ(AI_Action::RESULT_DONE, mover->Run());
}

// A mining order that ended short of its field (the walk stopped, another
// order replaced it) frees the unit and the field: the unit is sent again.
TEST_F(AI_EconomyProductionTest, AMobileRefineryWhoseMiningOrderEndedShortIsSentAgain) {
    AI_Executor& ai = Executor();
    ai.m_race = 2;
    AI_MoveMegamite* mover = Add(new AI_MoveMegamite);
    ManagedPtr<Entity> field = Hold(Place(T_MINERAL, 0, 600.f, 0.f));
    ManagedPtr<Entity> megamite = Hold(Place(T_MEGAMITE, AI, 0.f, 0.f));
    mover->Run();
    ASSERT_NE(nullptr, megamite->FindActionByType(ACTION_GO_MINE));
    megamite->ResetActions();
    mover->Run();
    EXPECT_NE(nullptr, megamite->FindActionByType(ACTION_GO_MINE)) << "it is not left claimed without an order";
    EXPECT_EQ(AI_Executor::RESERVED_GATHERER, megamite->m_aiWord1);
    EXPECT_EQ(AI_Executor::RESERVED_GATHERER, field->m_aiWord1);
    EXPECT_EQ(2u, mover->m_units.size()) << "one pair, not the stale one beside it";
}

// Another energy building is ordered past the ratio per energy building;
// without one, past 199 minerals, or when no refinery is idle below its
// capacity.
TEST_F(AI_EconomyProductionTest, MineralsBeyondTheRatioOrderAnEnergyBuilding) {
    AI_Executor& ai = Executor();
    AI_ActionBalanceMineralsEnergy* balance = Add(new AI_ActionBalanceMineralsEnergy(500));
    ManagedPtr<Entity> refinery = Hold(Place(T_REFINERY, AI, 0.f, 0.f));
    struct SCase {
        const char* name;
        int minerals;
        int ordered;
    };
    const auto check = [&](const SCase& c) {
        game->CountAllPlayersUnits();
        Player(AI).SetResourcesValue(c.minerals, 0, 0, 20);
        balance->Run();
        const AI_ActionBuildBuilding* order =
            static_cast<const AI_ActionBuildBuilding*>(ai.FindAction(AI_ACTION_BUILD_BUILDING, false));
        EXPECT_EQ(c.ordered, Orders(AI_ACTION_BUILD_BUILDING)) << c.name;
        if (order) {
            EXPECT_EQ(T_TOKAMAK, order->m_templateId) << c.name;
        }
        ai.FindAction(AI_ACTION_BUILD_BUILDING, true);
    };
    for (const SCase& c : {SCase{"none, 199, a refinery to fill", 199, 0}, SCase{"none, 200", 200, 1}})
        check(c);
    refinery->DestroyEntity(*game->m_entityManager);
    check(SCase{"none, 199, no refinery", 199, 1});
    Hold(Place(T_TOKAMAK, AI, 1000.f, 0.f));
    for (const SCase& c : {SCase{"one, 500 of 500", 500, 0}, SCase{"one, 501 of 500", 501, 1}})
        check(c);
    // One building at a time.
    Player(AI).SetResourcesValue(5000, 0, 0, 20);
    balance->Run();
    balance->Run();
    EXPECT_EQ(1, Orders(AI_ACTION_BUILD_BUILDING));
}

// A remembered unit strayed more than 300 units (height counted) and idle
// walks back fighting; a lost one is replaced by a free unit of its type.
TEST_F(AI_EconomyProductionTest, FixedUnitsWalkBackWhenStrayedAndAreReplacedWhenLost) {
    ManagedPtr<Entity> near = Hold(Place(T_GUNNER, AI, 0.f, 0.f));
    ManagedPtr<Entity> far = Hold(Place(T_GUNNER, AI, 2000.f, 0.f));
    ManagedPtr<Entity> high = Hold(Place(T_GUNNER, AI, 4000.f, 0.f));
    AI_ActionFixedUnitsSetup* fixed = Add(new AI_ActionFixedUnitsSetup);
    fixed->Start();
    ASSERT_EQ(3u, fixed->m_unitSlots.size());
    EXPECT_EQ(AI_Executor::RESERVED_DEFENDER, near->m_aiWord1);
    near->m_position.X += 290.f;
    far->m_position.X += 310.f;
    high->m_position.X += 290.f;
    high->m_position.Z += 80.f; // 300.8 away
    for (Entity* e : {near.get(), far.get(), high.get()})
        e->ResetActions();
    fixed->Run();
    EXPECT_EQ(nullptr, near->FindActionByType(ACTION_ATTACK_AREA)) << "290 away";
    EXPECT_NE(nullptr, far->FindActionByType(ACTION_ATTACK_AREA)) << "310 away";
    EXPECT_NE(nullptr, high->FindActionByType(ACTION_ATTACK_AREA)) << "the height counts";
    ManagedPtr<Entity> spare = Hold(Place(T_GUNNER, AI, 9000.f, 0.f));
    near->DestroyEntity(*game->m_entityManager);
    fixed->Run();
    EXPECT_EQ(spare.get(), fixed->m_unitSlots.front().m_holder.get());
    EXPECT_EQ(AI_Executor::RESERVED_DEFENDER, spare->m_aiWord1);
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT));
}

// Damaged buildings get one repairer at a time; with no free worker each
// damaged building orders one, all in the same tick.
TEST_F(AI_EconomyProductionTest, RepairsTakeOneFreeWorkerElseEachDamagedBuildingOrdersOne) {
    AI_RepairBase* repair = Add(new AI_RepairBase);
    ManagedPtr<Entity> busy = Hold(Place(T_WORKER, AI, 0.f, 900.f));
    busy->m_aiWord1 = AI_Executor::RESERVED_BUILDER;
    std::vector<ManagedPtr<Entity>> damaged;
    for (float x : {0.f, 600.f, 1200.f}) {
        damaged.push_back(Hold(Place(T_FACTORY, AI, x, 0.f)));
        damaged.back()->m_health = damaged.back()->m_maxHealth - 1.f;
    }
    repair->Run();
    EXPECT_EQ(3, Orders(AI_ACTION_BUILD_UNIT)) << "three damaged buildings, no free worker";
    Executor().FindAction(AI_ACTION_BUILD_UNIT, true);
    ManagedPtr<Entity> free = Hold(Place(T_WORKER, AI, 0.f, 300.f));
    repair->Run();
    EXPECT_EQ(AI_Executor::RESERVED_REPAIRER, free->m_aiWord1);
    EXPECT_NE(nullptr, free->FindActionByType(ACTION_REPAIR));
    EXPECT_EQ(AI_Executor::RESERVED_BUILDER, busy->m_aiWord1);
    repair->Run();
    EXPECT_EQ(0, Orders(AI_ACTION_BUILD_UNIT)) << "a repair is under way";
}

// A unit pattern trains its templates front first, each once a producer is
// idle and free and the player can pay, then hands over to random production.
TEST_F(AI_EconomyProductionTest, AUnitPatternTrainsInOrderThenHandsOver) {
    AI_Executor& ai = Executor();
    AI_ActionBuildUnitPattern* pattern = Add(new AI_ActionBuildUnitPattern);
    pattern->m_pattern = {T_TANK, T_GUNNER, T_TANK};
    ManagedPtr<Entity> factory = Hold(Place(T_FACTORY, AI, 0.f, 0.f));
    ai.FindAction(AI_ACTION_RANDOM_UNIT_BUILDER, true);
    ai.m_unitsOrdered = 0;
    EXPECT_EQ(AI_Action::RESULT_KEEP, pattern->Run());
    EXPECT_EQ((std::vector<int>{T_GUNNER, T_TANK}), pattern->m_pattern);
    EXPECT_EQ(AI_Executor::RESERVED_PRODUCING, factory->m_aiWord1);
    EXPECT_EQ(1, ai.m_unitsOrdered);
    pattern->Run();
    EXPECT_EQ(2u, pattern->m_pattern.size()) << "the producer is busy for the computer player";
    factory->m_aiWord1 = AI_Executor::RESERVED_NONE;
    Player(AI).SetResourcesValue(10, 1000, 0, 20);
    pattern->Run();
    EXPECT_EQ(2u, pattern->m_pattern.size()) << "too few minerals";
    Player(AI).SetResourcesValue(1000, 1000, 0, 20);
    for (int next : {T_GUNNER, T_TANK}) {
        factory->m_aiWord1 = AI_Executor::RESERVED_NONE;
        ASSERT_FALSE(pattern->m_pattern.empty());
        EXPECT_EQ(next, pattern->m_pattern.front());
        pattern->Run();
    }
    EXPECT_TRUE(pattern->m_pattern.empty());
    EXPECT_EQ(3, ai.m_unitsOrdered);
    EXPECT_EQ(AI_Action::RESULT_DONE, pattern->Run());
    EXPECT_NE(nullptr, ai.FindAction(AI_ACTION_RANDOM_UNIT_BUILDER, false));
}

} // namespace
