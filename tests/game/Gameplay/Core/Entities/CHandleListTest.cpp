#include "Gameplay/Core/Entities/CHandleList.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"

#include "support/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

namespace {

// Handles of entities that only the lists of a test hold: the manager owns
// the objects, and no list of its own names them.
class CHandleListTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(new EntityManager(nullptr));
        for (int i = 0; i < kEntities; ++i)
            handles.push_back(manager->TakeSlot(new Entity(100 + i)));
    }
    void TearDown() override {
        handles.clear();
        manager.reset();
    }

    static std::vector<int> Ids(const CHandleList& list) {
        std::vector<int> ids;
        for (const ManagedPtr<Entity>& h : list)
            ids.push_back(h ? h->m_id : 0);
        return ids;
    }
    static std::vector<int> Ids(const std::list<int>& list) { return std::vector<int>(list.begin(), list.end()); }

    // Leaves the entity's slot to the handles the lists hold.
    ManagedPtr<Entity> Orphan(int index) {
        ManagedPtr<Entity> h = handles[(size_t)index];
        manager->destroy(h);
        handles[(size_t)index] = ManagedPtr<Entity>();
        return h;
    }

    static const int kEntities = 64;
    std::unique_ptr<EntityManager> manager;
    std::vector<ManagedPtr<Entity>> handles;
};

// Random appends, erases at random places and clears, checked against a
// std::list after every step; the seed is fixed, so a failure replays.
TEST_F(CHandleListTest, KeepsTheOrderOfAStdListThroughAppendsErasesAndClears) {
    uint32_t seed = 20261215u;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    CHandleList list;
    std::list<int> model;
    for (int step = 0; step < 4000; ++step) {
        const uint32_t op = next(100);
        if (op < 55 || model.empty()) {
            const int index = (int)next(kEntities);
            list.push_back(handles[(size_t)index]);
            model.push_back(100 + index);
        } else if (op < 99) {
            const long at = (long)next((uint32_t)model.size());
            CHandleList::iterator after = list.erase(std::next(list.begin(), at));
            std::list<int>::iterator modelAfter = model.erase(std::next(model.begin(), at));
            ASSERT_EQ(modelAfter == model.end(), after == list.end()) << "step " << step;
            if (modelAfter != model.end()) {
                ASSERT_EQ(*modelAfter, (*after)->m_id) << "step " << step;
            }
        } else {
            list.clear();
            model.clear();
        }
        ASSERT_EQ(model.size(), list.size()) << "step " << step;
        ASSERT_EQ(Ids(model), Ids(list)) << "step " << step;
    }

    // A swap and a copy carry the entries in order.
    CHandleList other;
    other.swap(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Ids(model), Ids(other));
    const CHandleList copy(other);
    EXPECT_EQ(Ids(model), Ids(copy));
}

// Walkers stand on nodes while the walk appends (an order that spawns): a
// node must stay where it is, and a walk reaches what was appended behind it.
TEST_F(CHandleListTest, NodesStayPutWhileTheListGrowsAndWalksReachAppendedEntries) {
    CHandleList list;
    list.push_back(handles[0]);
    const ManagedPtr<Entity>* first = &*list.begin();
    int walked = 0;
    for (CHandleList::iterator it = list.begin(); it != list.end(); ++it, ++walked)
        if (list.size() < 3000)
            list.push_back(handles[(size_t)(walked % kEntities)]);
    EXPECT_EQ(3000, walked);
    EXPECT_EQ(first, &*list.begin());
    EXPECT_EQ(100, (*list.begin())->m_id);

    // Iterators follow their entries through a swap.
    CHandleList::const_iterator second = std::next(list.begin());
    CHandleList other;
    other.swap(list);
    EXPECT_EQ(first, &*other.begin());
    EXPECT_TRUE(second == std::next(other.begin()));
}

// The manager hands out freed slots most recently freed first, so the order
// in which a list lets go of its handles decides which slots new entities
// get on every peer: erase lets go at once, clear front to back.
TEST_F(CHandleListTest, ReleasesHandlesAtOnceAndFrontToBack) {
    CHandleList list;
    for (int i = 0; i < 4; ++i)
        list.push_back(Orphan(i));
    const auto freedSlot = [this] { return -1 - manager->GetFreeHead(); };

    list.erase(std::next(list.begin()));
    EXPECT_EQ(1, freedSlot()) << "the erased entry's slot is free at once";

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.begin() == list.end());
    // Front to back: the last entry's slot was the last one freed.
    EXPECT_EQ(3, freedSlot());
    std::vector<int> reused;
    for (int i = 0; i < 3; ++i)
        handles.push_back(manager->TakeSlot(new Entity(900 + i)));
    for (int i = 0; i < 3; ++i)
        reused.push_back(handles[(size_t)kEntities + (size_t)i].GetSlot()->m_index);
    EXPECT_EQ((std::vector<int>{3, 2, 0}), reused);
}

// Once a list has held as many entries, appending and erasing (in any
// order, down to empty and up again) never reach the allocator.
TEST_F(CHandleListTest, AWarmListAllocatesNothing) {
    CHandleList list;
    for (int i = 0; i < 2000; ++i)
        list.push_back(handles[(size_t)(i % kEntities)]);
    list.clear();

    const kvtest::CAllocationCounter counter;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2000; ++i)
            list.push_back(handles[(size_t)(i % kEntities)]);
        // Every other entry out, then the rest from the front.
        for (CHandleList::iterator it = list.begin(); it != list.end();) {
            it = list.erase(it);
            if (it != list.end())
                ++it;
        }
        for (int i = 0; i < 1000; ++i)
            list.push_back(handles[0]);
        while (!list.empty())
            list.erase(list.begin());
    }
    EXPECT_EQ(0, counter.allocations());
}

} // namespace
