// The entity manager's create/remove cycle and handle dereference, each
// beside the plain container operation it replaces.

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kEntities = 100000;

SEntitySpawn UnitSpawn() {
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_UNIT;
    return spawn;
}

// Create every entity, remove them by id oldest first, prune the update list.
// Every round hands out the ids of a new match again (none is alive by
// then): left running on, ids would climb a million past the id table
// within ten rounds and the profile would show the id map, not the cycle.
void CreateRemoveRound(EntityManager& manager, const SEntitySpawn& spawn) {
    Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;
    const int first = Entity::FIRST_UNIQUE_ID;
    for (int i = 0; i < kEntities; ++i)
        manager.CreateEntity(0, spawn);
    for (int i = 0; i < kEntities; ++i)
        manager.RemoveEntity(first + i);
    manager.Update(0);
}

// One round untimed, as the baseline reserves its vector: the lists'
// blocks, the slot table and the entities' pool are then in place, as in a
// running match. Out
// of line, so that a profile can leave it out by name.
__attribute__((noinline)) void WarmUp(EntityManager& manager, const SEntitySpawn& spawn) {
    CreateRemoveRound(manager, spawn);
}

void BM_ManagerCreateRemove(benchmark::State& state) {
    EntityManager manager(nullptr);
    const SEntitySpawn spawn = UnitSpawn();
    WarmUp(manager, spawn);
    for (auto _ : state)
        CreateRemoveRound(manager, spawn);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_ManagerCreateRemove)->Unit(benchmark::kMillisecond);

// Baseline: the same entities as plain pointers pushed on and popped off a
// vector. No manager lives here, so they come from the heap.
void BM_VectorSlotsPushPop(benchmark::State& state) {
    std::vector<Entity*> slots;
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

// An order that looks for its target every tick, as the aggressive order does.
class CSeekOrder : public Action {
public:
    explicit CSeekOrder(const Game& game) : m_game(game) {}
    int Run(quarn::u32) override {
        ManagedPtr<Entity> inRange, inSearch;
        m_entity->FindEnemyTargetUnit(m_game, inRange, inSearch);
        m_entity->m_targetId = inRange ? inRange->m_id : -1;
        return E_RESULT_RUNNING;
    }
    int GetType() const override { return 2; }

private:
    const Game& m_game;
};

// One manager tick of 300 units of two enemy players spread over 4000 x
// 4000 units, each searching for the nearest enemy; per entity.
void BM_ManagerUpdateWithTargeting(benchmark::State& state) {
    const int count = 300;
    Game game(nullptr);
    game.AddPlayer(0, 1, 0);
    game.AddPlayer(1, 1, 1);
    WeaponProps gun;
    gun.range = 4;
    UnitProps props;
    props.hitPoints = 100;
    props.footprint = 1.f;
    props.weapons[0] = &gun;
    EntityManager manager(&game);
    for (int i = 0; i < count; ++i) {
        SEntitySpawn spawn;
        spawn.kinds = 1u << EEK_UNIT;
        spawn.ownerId = i % 2;
        spawn.props = &props;
        spawn.position = quarn::core::vector3df(float((i * 137) % 4000), float((i * 311) % 4000), 0.f);
        ManagedPtr<Entity> unit = manager.CreateEntity(0, spawn);
        unit->PushAction(new CSeekOrder(game));
    }
    for (auto _ : state)
        manager.Update(66);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ManagerUpdateWithTargeting)->Unit(benchmark::kMicrosecond);
