/*
 * Checks how counted handles follow their objects through a registry, from insertion to death and
 * past the engine's own end. The SEngine helper stands in for the engine: it inserts objects,
 * resolves handles under the main container's read access and destroys objects by id. Handles
 * reach the registry through a pointer slot, so a test can cut them off by clearing it. The last
 * test works on the container alone, without handles.
 */
#include "corva/Handlable.h"
#include "corva/HandleRegistry.h"

#include <gtest/gtest.h>

using namespace corva;

namespace {

// Runs on across tests, and a Thing on the stack raises it too, so a test that checks it sets it
// to 0 first.
int s_destroyed = 0;

class Thing : public Handlable {
public:
    ~Thing() override { ++s_destroyed; }
};

// The engine's slot that handles point at; cleared at "shutdown".
struct SEngine {
    HandleRegistry registry;
    // Points into this same object: a copied SEngine would still lead to the first one's registry.
    HandleRegistry* slot = &registry;

    DataHandle make() { return registry.Insert<DataHandle>(CorvaNew<Thing>(), &slot); }
    // The handle comes by value, so the count is one higher during the call and back when it
    // returns.
    Handlable* find(DataHandle handle) {
        registry.MainAccess().GetReadAccess();
        Handlable* object = registry.Resolve(handle);
        registry.MainAccess().ReleaseReadAccess();
        return object;
    }
    // Takes an object out and destroys it, as the passes do.
    void kill(int64_t id) { CorvaDelete(registry.Detach(id)); }
};

} // namespace

TEST(HandleTest, CopiesAndDestructionAdjustTheCount) {
    SEngine engine;
    DataHandle handle = engine.make();
    Handlable* object = engine.find(handle);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(handle.GetId(), 1);
    {
        DataHandle copy(handle);
        EXPECT_EQ(object->GetRefCount(), 2);
        DataHandle assigned;
        assigned = copy;
        EXPECT_EQ(object->GetRefCount(), 3);
        EXPECT_TRUE(assigned == handle);
    }
    // Both inner handles have let go: 3 - 2 = 1.
    EXPECT_EQ(object->GetRefCount(), 1);
}

TEST(HandleTest, SelfAssignmentAndEmptyAssignment) {
    SEngine engine;
    DataHandle handle = engine.make();
    Handlable* object = engine.find(handle);
    DataHandle& alias = handle;
    handle = alias;
    EXPECT_EQ(object->GetRefCount(), 1);
    handle = DataHandle();
    // Reading the object is still valid here: a count of 0 does not itself destroy it.
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_EQ(handle.GetId(), -1);
    EXPECT_FALSE(engine.registry.IsValid(handle));
}

TEST(HandleTest, StaleHandlesAreNeutral) {
    SEngine engine;
    s_destroyed = 0;
    DataHandle handle = engine.make();
    DataHandle copy = handle;
    // Two handles still count the object, but that does not keep it alive.
    engine.kill(handle.GetId());
    EXPECT_EQ(s_destroyed, 1);
    EXPECT_FALSE(engine.registry.IsValid(handle));
    EXPECT_EQ(engine.find(copy), nullptr);
    DataHandle third(copy); // copying and destroying stale handles touch nothing
    third = handle;
}

TEST(HandleTest, SeventeenthObjectSharesSlotZeroAndLooksUpOnceAfterADeath) {
    SEngine engine;
    std::vector<DataHandle> handles;
    for (int i = 0; i < 17; ++i)
        handles.push_back(engine.make());
    unsigned value = 0, slot = 0;
    handles[16].GetTimeStamp(value, slot);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(value, 0u);
    // Ids 1 and 17 share slot 0. This death moves its counter to 1, so the stamp 0 held for id 17
    // no longer matches and the object must be found by id again.
    engine.kill(handles[0].GetId());
    EXPECT_EQ(engine.registry.GetStampCounter(0), 1u);
    Handlable* seventeenth = engine.find(handles[16]);
    ASSERT_NE(seventeenth, nullptr);
    // find() took a copy; the lookup re-stamps the handle it resolves.
    EXPECT_TRUE(engine.registry.IsValid(handles[16]));
    handles[16].GetTimeStamp(value, slot);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(slot, 0u);
    // Objects of other slots kept their stamps.
    handles[1].GetTimeStamp(value, slot);
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(value, engine.registry.GetStampCounter(1));
}

TEST(HandleTest, ReleaseAtZeroStaysZeroAndIdsCompareAlone) {
    Thing thing;
    thing.Release();
    EXPECT_EQ(thing.GetRefCount(), 0);
    DataHandle a(7, nullptr, nullptr, 1, 2);
    DataHandle b(7, nullptr, nullptr, 9, 3);
    EXPECT_TRUE(a == b);
}

TEST(HandleTest, HandlesOutliveTheEngineSlot) {
    SEngine engine;
    DataHandle handle = engine.make();
    Handlable* object = engine.find(handle);
    engine.slot = nullptr; // the engine is gone
    {
        DataHandle copy(handle);
        EXPECT_EQ(object->GetRefCount(), 1);
    }
    EXPECT_EQ(object->GetRefCount(), 1);
    // Locals die in reverse order, so the handle goes before the engine and needs the slot back to
    // release its count.
    engine.slot = &engine.registry;
}

TEST(HandleTest, NewObjectsResolveBeforeAndAfterTheMerge) {
    SEngine engine;
    DataHandle first = engine.make();
    DataHandle second = engine.make();
    EXPECT_EQ(engine.registry.New().Size(), 2u);
    engine.registry.MergeNew();
    EXPECT_EQ(engine.registry.Main().Size(), 2u);
    EXPECT_EQ(engine.registry.New().Size(), 0u);
    EXPECT_TRUE(engine.registry.IsValid(second));
    EXPECT_EQ(second.GetId(), 2);
}

TEST(HandlableContainerTest, AddMergeDetachErase) {
    s_destroyed = 0;
    HandlableContainer a;
    EXPECT_EQ(a.GetFreeHandleId(), 1);
    EXPECT_EQ(a.GetFreeHandleId(), 2);
    Thing* one = CorvaNew<Thing>();
    one->SetId(5);
    a.Add(one);
    a.Add(nullptr);
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_EQ(a.Find(5), one);
    EXPECT_EQ(a.Find(6), nullptr);
    HandlableContainer b;
    b.Merge(a);
    EXPECT_EQ(b.Find(5), one);
    // Without this, b would keep a pointer to the object that a.Erase destroys.
    EXPECT_EQ(b.Detach(5), one); // b gives it back: a still owns it
    EXPECT_EQ(b.Detach(5), nullptr);
    a.Erase(5);
    EXPECT_EQ(s_destroyed, 1);
    a.Erase(5);
    EXPECT_EQ(s_destroyed, 1);
}
