// The entity manager's create/remove cycle and handle dereference, each
// beside the plain container operation it replaces.

#include "Gameplay/Core/Entity.h"
#include "Gameplay/Core/EntityManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kEntities = 100000;

SEntitySpawn UnitSpawn() {
    SEntitySpawn spawn;
    // The kinds field is a bit mask, so the enumerator serves as a bit position.
    spawn.kinds = 1u << EEK_UNIT;
    return spawn;
}

// Create every entity, remove them by id oldest first, prune the update list.
void BM_ManagerCreateRemove(benchmark::State& state) {
    EntityManager manager(nullptr);
    const SEntitySpawn spawn = UnitSpawn();
    for (auto _ : state) {
        // Read before the creates, because the removal loop rebuilds each id by counting up from
        // here. That needs CreateEntity to hand out consecutive ids: with s_uniqueId at 500, the
        // round removes 501 to 100500.
        const int first = Entity::s_uniqueId + 1;
        for (int i = 0; i < kEntities; ++i)
            manager.CreateEntity(0, spawn);
        for (int i = 0; i < kEntities; ++i)
            manager.RemoveEntity(first + i);
        // Kept inside the timed loop, so the pruning counts toward the measured cycle.
        manager.Update(0);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_ManagerCreateRemove)->Unit(benchmark::kMillisecond);

// Baseline: the same entities as plain pointers pushed on and popped off a vector.
void BM_VectorSlotsPushPop(benchmark::State& state) {
    std::vector<Entity*> slots;
    // Reserved outside the timed loop, so no push pays for growing the vector.
    slots.reserve(kEntities);
    for (auto _ : state) {
        for (int i = 0; i < kEntities; ++i)
            slots.push_back(new Entity(0));
        while (!slots.empty()) {
            delete slots.back();
            slots.pop_back();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_VectorSlotsPushPop)->Unit(benchmark::kMillisecond);

// Holds the same entities as handles and as raw pointers, both in creation order, so
// HandleDereference and ArrayIndex visit identical objects and differ only in how they reach them.
class LookupFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        m_manager = new EntityManager(nullptr);
        const SEntitySpawn spawn = UnitSpawn();
        for (int i = 0; i < kEntities; ++i) {
            m_handles.push_back(m_manager->CreateEntity(0, spawn));
            m_pointers.push_back(m_handles.back().get());
        }
    }
    void TearDown(const benchmark::State&) override {
        // The library can run SetUp and TearDown several times on one fixture object, so both
        // vectors must end empty, or the next SetUp would append after pointers from the previous
        // run. The handles are dropped while the manager still exists.
        m_handles.clear();
        m_pointers.clear();
        delete m_manager;
    }

protected:
    EntityManager* m_manager = nullptr;
    std::vector<ManagedPtr<Entity>> m_handles;
    std::vector<Entity*> m_pointers;
};

BENCHMARK_F(LookupFixture, HandleDereference)(benchmark::State& state) {
    for (auto _ : state) {
        long sum = 0;
        for (const ManagedPtr<Entity>& handle : m_handles)
            if (Entity* e = handle.get())
                sum += e->m_id;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

// The null test and the id sum mirror HandleDereference, which leaves the handle's get() as the
// difference between the two loops.
BENCHMARK_F(LookupFixture, ArrayIndex)(benchmark::State& state) {
    for (auto _ : state) {
        long sum = 0;
        for (size_t i = 0; i < m_pointers.size(); ++i)
            if (Entity* e = m_pointers[i])
                sum += e->m_id;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK_F(LookupFixture, FindEntityById)(benchmark::State& state) {
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kEntities; ++i)
            if (Entity* e = m_manager->FindEntity(Entity::FIRST_UNIQUE_ID + i).get())
                sum += e->m_id;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

} // namespace
