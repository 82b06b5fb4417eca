/*
 * Tests how the computer player completes and repairs its base. A pattern action fills its slots
 * with free buildings, or adds a build action to the executor for what is missing; the build
 * action claims a worker and then places the building or gives up. The fixed base action instead
 * remembers which buildings stood where and orders lost ones again at their old place. Run() steps
 * one action alone, while Tick() lets the executor work through its list, which the build orders
 * need.
 */
#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ActionBuildBasePattern.h"
#include "Gameplay/AI/AI_ActionBuildBuilding.h"
#include "Gameplay/AI/AI_ActionBuildBuildingAtPosition.h"
#include "Gameplay/AI/AI_ActionFixedBaseSetup.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"

namespace {

class AI_ActionBuildBasePatternTest : public AIMatchTest {
protected:
    void TearDown() override {
        // The handles go first, so that none of them outlives the match the base fixture takes
        // down.
        held.clear();
        AIMatchTest::TearDown();
    }
    // Keeps the entity referenced until TearDown() and passes it on, so that placing and holding
    // fit in one expression.
    ManagedPtr<Entity> Hold(const ManagedPtr<Entity>& e) {
        held.push_back(e);
        return e;
    }
    std::vector<ManagedPtr<Entity>> held;
};

TEST_F(AI_ActionBuildBasePatternTest, SlotsTakeFreeBuildingsThenOrderOneBuildingAtATime) {
    AI_Executor& ai = Executor();
    AI_ActionBuildBasePattern* pattern = new AI_ActionBuildBasePattern;
    ai.AddAction(pattern);
    for (int t : {T_FACTORY, T_FACTORY, T_REFINERY})
        pattern->AddBuildingToPattern(t);
    ManagedPtr<Entity> claimed = Hold(Place(T_FACTORY, AI, -800.f, 0.f));
    claimed->m_aiWord2 = AI_Executor::PATTERN_CLAIMED; // another pattern's
    ManagedPtr<Entity> free = Hold(Place(T_FACTORY, AI, 800.f, 0.f));
    // One slot per tick: the free factory, then an order for the second.
    pattern->Run();
    EXPECT_EQ(free.get(), pattern->m_slots[0].m_holder.get());
    EXPECT_EQ(AI_Executor::PATTERN_CLAIMED, free->m_aiWord2);
    // The second slot wants a factory too, but the only other one is claimed by another pattern.
    // The slot therefore stays empty and an order goes out.
    pattern->Run();
    EXPECT_FALSE(pattern->m_slots[1].m_holder);
    // With false the action stays in the list; true, as used further down, takes it out.
    const AI_ActionBuildBuilding* order =
        static_cast<const AI_ActionBuildBuilding*>(ai.FindAction(AI_ACTION_BUILD_BUILDING, false));
    ASSERT_NE(nullptr, order);
    EXPECT_EQ(T_FACTORY, order->m_templateId);
    EXPECT_FALSE(ai.m_basePatternDone);
    pattern->Run();
    int orders = 0;
    for (const AI_Action* action : ai.GetActions())
        orders += action->GetType() == AI_ACTION_BUILD_BUILDING ? 1 : 0;
    EXPECT_EQ(1, orders) << "one building at a time";
    // The order's builder and the slot: the worker carrying the build order holds it.
    ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 600.f));
    Tick(); // the order claims the worker
    Tick(); // and places the building
    ASSERT_NE(nullptr, ActionBuildLockUnit::Of(*worker));
    EXPECT_EQ(AI_Executor::RESERVED_BUILDER, worker->m_aiWord1);
    // The building is not finished, so the worker stands in for it in the slot. Without that the
    // pattern would order the same factory again.
    EXPECT_EQ(worker.get(), pattern->m_slots[1].m_holder.get());
    // Every slot held (the refinery's by a building standing): done, nothing added.
    Hold(Place(T_MINERAL, 0, 2000.f, 2000.f));
    pattern->m_slots[2].m_holder = Hold(Place(T_REFINERY, AI, 2000.f, 2000.f));
    // Repeated runs show that a complete pattern stays complete: the slots hold a factory, a
    // worker with its order, and a refinery.
    for (int i = 0; i < 3; ++i) {
        pattern->Run();
        EXPECT_TRUE(ai.m_basePatternDone);
        EXPECT_EQ(nullptr, ai.FindAction(AI_ACTION_BUILD_BUILDING, false));
    }
}

TEST_F(AI_ActionBuildBasePatternTest, ABuildingThatCanNeverBePaidGivesUpAndFreesItsBuilder) {
    AI_Executor& ai = Executor();
    ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 600.f));
    AI_ActionBuildBuilding* order = new AI_ActionBuildBuilding(T_GARRISON); // 50 energy
    ai.AddAction(order);
    // 1000 minerals cover the garrison's 150, but 10 energy don't cover its 50, and no Tokamak
    // stands to bring in more.
    Player(AI).SetResourcesValue(1000, 10, 0, 20);
    Tick();
    EXPECT_EQ(worker.get(), order->m_unit.get());
    EXPECT_EQ(AI_Executor::RESERVED_BUILDER, worker->m_aiWord1);
    // The first tick claimed the worker, this one gives up. The action leaves the list with that,
    // so order is not read afterwards.
    Tick();
    EXPECT_EQ(nullptr, ai.FindAction(AI_ACTION_BUILD_BUILDING, false)) << "no energy building, too little energy";
    EXPECT_EQ(AI_Executor::RESERVED_NONE, worker->m_aiWord1);
}

// The fixed base counts a building only exactly where it stood, or a
// worker building one of its template anywhere; else it orders one at the
// old place, one at a time.
TEST_F(AI_ActionBuildBasePatternTest, TheFixedBaseRebuildsWhatIsNotExactlyWhereItStood) {
    AI_Executor& ai = Executor();
    ai.ResetActions();
    ManagedPtr<Entity> factory = Hold(Place(T_FACTORY, AI, 0.f, 0.f));
    // A copy taken before the factory is moved, to compare with the place in the order later.
    const quarn::core::vector3df stood = factory->m_position;
    AI_ActionFixedBaseSetup* fixed = new AI_ActionFixedBaseSetup;
    ai.AddAction(fixed);
    // Records the types and places of what stands now, so the factory has to be placed before.
    fixed->Start();
    ASSERT_EQ(std::vector<int>{T_FACTORY}, fixed->m_types);
    const auto rebuilds = [&]() {
        int count = 0;
        for (const AI_Action* action : ai.GetActions())
            count += action->GetType() == AI_ACTION_BUILD_BUILDING_AT_POSITION ? 1 : 0;
        return count;
    };
    fixed->Run();
    EXPECT_EQ(0, rebuilds()) << "it stands where it stood";
    factory->m_position.X += 100.f; // one tile off
    fixed->Run();
    fixed->Run();
    ASSERT_EQ(1, rebuilds()) << "one order at a time";
    const AI_ActionBuildBuildingAtPosition* order =
        static_cast<const AI_ActionBuildBuildingAtPosition*>(ai.FindAction(AI_ACTION_BUILD_BUILDING_AT_POSITION, false));
    EXPECT_EQ(T_FACTORY, order->m_templateId);
    EXPECT_EQ(stood, order->m_position);
    // The pending order is removed so that the worker is the only possible reason for not ordering
    // again.
    ai.FindAction(AI_ACTION_BUILD_BUILDING_AT_POSITION, true);
    ManagedPtr<Entity> worker = Hold(Place(T_WORKER, AI, 0.f, 900.f));
    ASSERT_TRUE(ai.PlaceBuilding(worker, T_FACTORY));
    fixed->Run();
    EXPECT_EQ(0, rebuilds()) << "a worker is building one";
}

} // namespace
