#include "support/CAllocationCounter.h"
#include "support/sim/MatchFixture.h"
#include "support/sim/ScriptedAction.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"


#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

class EntityManagerTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        manager = game->m_entityManager;
        game->AddPlayer(0, 0, 0);
        game->AddPlayer(1, 0, 0);
    }

    ManagedPtr<Entity> Spawn(quarn::u32 kinds, int owner = 0, int id = 0) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        return manager->CreateEntity(id, spawn);
    }
    ManagedPtr<Entity> Spawn(E_ENTITY_KIND kind, int owner = 0, int id = 0) { return Spawn(1u << kind, owner, id); }

    static std::vector<int> Ids(const EntityManager::HandleList& list) {
        std::vector<int> ids;
        for (const ManagedPtr<Entity>& h : list)
            ids.push_back(h ? h->m_id : 0);
        return ids;
    }
    static int SlotOf(const ManagedPtr<Entity>& h) { return h.GetSlot()->m_index; }

    EntityManager* manager = nullptr;
};

TEST_F(EntityManagerTest, NewIdsStartAt16000AndGivenIdsAreKept) {
    EXPECT_EQ(16000, Spawn(EEK_UNIT)->m_id);
    EXPECT_EQ(16001, Spawn(EEK_UNIT)->m_id);
    EXPECT_EQ(1234, Spawn(EEK_BUILDING, 0, 1234)->m_id);
    EXPECT_EQ(16002, Spawn(EEK_UNIT)->m_id);
    EXPECT_EQ(16002, Entity::s_uniqueId);
    EXPECT_EQ(16003, Entity::NextUniqueId());
}

// Ids from the sequence and ids kept from elsewhere (below it, far above
// it) are all found, removed and read back in ascending order.
TEST_F(EntityManagerTest, IdMapFindsAndOrdersSequencedAndKeptIds) {
    const int far = Entity::FIRST_UNIQUE_ID + EntityManager::CIdMap::DENSE_IDS + 7;
    const int a = Spawn(EEK_UNIT)->m_id, b = Spawn(EEK_UNIT)->m_id, c = Spawn(EEK_UNIT)->m_id;
    Spawn(EEK_UNIT, 0, far);
    Spawn(EEK_BUILDING, 0, 12);
    Spawn(EEK_BUILDING, 0, -3);
    ASSERT_TRUE(manager->RemoveEntity(b));
    std::vector<int> ids;
    for (const auto& entry : manager->GetEntityMap()) {
        ids.push_back(entry.first);
        EXPECT_EQ(entry.first, entry.second->m_id);
    }
    EXPECT_EQ((std::vector<int>{-3, 12, a, c, far}), ids);
    EXPECT_EQ(5u, manager->GetEntityMap().size());
    for (int id : {-3, 12, a, c, far})
        EXPECT_EQ(id, manager->FindEntity(id) ? manager->FindEntity(id)->m_id : 0) << id;
    for (int id : {b, 0, 13, c + 1, far - 1})
        EXPECT_FALSE(manager->FindEntity(id)) << id;
    for (int id : {-3, 12, a, c, far})
        EXPECT_TRUE(manager->RemoveEntity(id)) << id;
    EXPECT_TRUE(manager->GetEntityMap().empty());
    EXPECT_FALSE(manager->GetEntityMap().begin() != manager->GetEntityMap().end());
}

// The tick looks entities up by id all the time: a lookup, hit or miss,
// must not reach the allocator.
TEST_F(EntityManagerTest, LookupByIdAllocatesNothing) {
    std::vector<int> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back(Spawn(EEK_UNIT)->m_id);
    ids.push_back(Spawn(EEK_BUILDING, 0, 12)->m_id);
    manager->RemoveEntity(ids[5]);
    ids.push_back(-1);
    int found = 0;
    int allocations = 0;
    {
        const kvtest::CAllocationCounter counter;
        for (int round = 0; round < 3; ++round)
            for (int id : ids)
                found += manager->FindEntity(id) ? 1 : 0;
        allocations = counter.allocations();
    }
    EXPECT_EQ(3 * 600, found);
    EXPECT_EQ(0, allocations);
}

// Once the lists have held as many entries, a create and remove cycle
// allocates nothing: no list node, no id map entry, no slot block, and no
// entity, whose storage is reused.
TEST_F(EntityManagerTest, WarmCreateAndRemoveAllocateNothing) {
    const int count = 700;
    const auto round = [this](bool keepIds) {
        for (int i = 0; i < count; ++i)
            Spawn(i % 3 == 0 ? EEK_BUILDING : EEK_UNIT, i % 2, keepIds ? Entity::FIRST_UNIQUE_ID + i : 0);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(manager->RemoveEntity(Entity::FIRST_UNIQUE_ID + i));
        manager->Update(66);
    };
    round(false);
    // The same ids again, so that the id table needs no more room.
    int allocations = 0;
    {
        const kvtest::CAllocationCounter counter;
        round(true);
        allocations = counter.allocations();
    }
    EXPECT_EQ(0, allocations);
    EXPECT_TRUE(manager->GetUpdateList().empty());
    EXPECT_TRUE(game->GetPlayerById(1, false)->units.empty());
}

TEST_F(EntityManagerTest, FreedSlotsAreReusedMostRecentlyFreedFirst) {
    ManagedPtr<Entity> a = Spawn(EEK_UNIT), b = Spawn(EEK_UNIT), c = Spawn(EEK_UNIT);
    const int slots[3] = {SlotOf(a), SlotOf(b), SlotOf(c)};
    for (ManagedPtr<Entity>* h : {&a, &b, &c}) {
        const int id = (*h)->m_id;
        h->DecRef();
        ASSERT_TRUE(manager->RemoveEntity(id));
    }
    // The update list still names the slots until its prune.
    EXPECT_EQ(0, manager->GetFreeHead());
    manager->Update(66);
    EXPECT_TRUE(manager->GetUpdateList().empty());

    ManagedPtr<Entity> first = Spawn(EEK_UNIT), second = Spawn(EEK_UNIT), third = Spawn(EEK_UNIT);
    EXPECT_EQ(slots[2], SlotOf(first));
    EXPECT_EQ(slots[1], SlotOf(second));
    EXPECT_EQ(slots[0], SlotOf(third));
    EXPECT_EQ(3, manager->GetSlotCount());
    ManagedPtr<Entity> fourth = Spawn(EEK_UNIT);
    EXPECT_EQ(3, SlotOf(fourth));
}

TEST_F(EntityManagerTest, HandlesOfADeletedEntityYieldNullUntilTheLastGoes) {
    ManagedPtr<Entity> h = Spawn(EEK_UNIT);
    ManagedPtr<Entity> copy = h;
    const int id = h->m_id;
    ASSERT_TRUE(manager->RemoveEntity(id));
    EXPECT_EQ(nullptr, h.get());
    EXPECT_EQ(nullptr, copy.get());
    EXPECT_FALSE(manager->FindEntity(id));
    manager->Update(66);
    // Two handles still name the slot: not reused yet.
    ManagedPtr<Entity> other = Spawn(EEK_UNIT);
    EXPECT_NE(SlotOf(h), SlotOf(other));
    const int slot = SlotOf(h);
    h.DecRef();
    copy = ManagedPtr<Entity>();
    EXPECT_EQ(slot, SlotOf(Spawn(EEK_UNIT)));
}

TEST_F(EntityManagerTest, MoveToDeadListLeavesOldHandlesEmpty) {
    ManagedPtr<Entity> alive = Spawn(EEK_UNIT, 1);
    Entity* entity = alive.get();
    ManagedPtr<Entity> dead = manager->MoveToDeadList(alive);

    EXPECT_EQ(nullptr, alive.get());
    EXPECT_EQ(entity, dead.get());
    EXPECT_TRUE(entity->m_self.SharesSlot(dead));
    EXPECT_FALSE(manager->FindEntity(entity->m_id));
    EXPECT_EQ(entity, manager->FindDeadEntity(entity->m_id).get());
    EXPECT_TRUE(manager->GetUnits().empty());
    EXPECT_TRUE(game->GetPlayerById(1, true)->units.empty());
    EXPECT_TRUE(manager->GetEntities().empty());

    // A dead entity is removed for good by id as well.
    EXPECT_TRUE(manager->RemoveEntity(entity->m_id));
    EXPECT_EQ(nullptr, dead.get());
    EXPECT_TRUE(manager->GetDeadEntities().empty());
}

TEST_F(EntityManagerTest, MoveToDeadListThroughTheEntitysOwnHandle) {
    ManagedPtr<Entity> h = Spawn(EEK_BUILDING);
    Entity* entity = h.get();
    h.DecRef();
    ManagedPtr<Entity> dead = manager->MoveToDeadList(entity->m_self);
    EXPECT_EQ(entity, dead.get());
    EXPECT_EQ(entity, entity->m_self.get());
}

TEST_F(EntityManagerTest, UnknownIdsAreRefused) {
    Spawn(EEK_UNIT);
    EXPECT_FALSE(manager->RemoveEntity(555));
    EXPECT_FALSE(manager->RemoveEntity(0));
    EXPECT_FALSE(manager->FindEntity(555));
    EXPECT_FALSE(manager->FindDeadEntity(16000));
    EXPECT_EQ(1u, manager->GetEntities().size());
}

TEST_F(EntityManagerTest, KindListsTakeTheFirstMatchingKind) {
    struct Case {
        quarn::u32 kinds;
        const EntityManager::HandleList* list;
    };
    const quarn::u32 unit = 1u << EEK_UNIT, building = 1u << EEK_BUILDING;
    const Case cases[] = {
        {1u << EEK_RESOURCE, &manager->GetResources()},
        {1u << EEK_ENERGY_RESOURCE, &manager->GetEnergyResources()},
        {building, &manager->GetBuildings()},
        {unit, &manager->GetUnits()},
        {building | unit, &manager->GetBuildings()},
        {(1u << EEK_RESOURCE) | building, &manager->GetResources()},
        // Objectives and attackable props are in no kind list.
        {(1u << EEK_OBJECTIVE) | unit, nullptr},
        {(1u << EEK_ATTACKABLE_PROPS) | building, nullptr},
        {0, nullptr},
    };
    const EntityManager::HandleList* lists[] = {&manager->GetResources(), &manager->GetEnergyResources(),
                                                &manager->GetBuildings(), &manager->GetUnits()};
    for (const Case& c : cases) {
        const int id = Spawn(c.kinds)->m_id;
        for (const EntityManager::HandleList* list : lists) {
            const std::vector<int> ids = Ids(*list);
            const bool listed = std::find(ids.begin(), ids.end(), id) != ids.end();
            EXPECT_EQ(list == c.list, listed) << "kinds " << c.kinds;
        }
        EXPECT_TRUE(manager->FindEntity(id)) << "kinds " << c.kinds;
    }
}

TEST_F(EntityManagerTest, OwnersListTheirUnitsAndBuildings) {
    const int unit = Spawn(EEK_UNIT, 0)->m_id;
    const int building = Spawn(EEK_BUILDING, 0)->m_id;
    Spawn(EEK_RESOURCE, 0);
    // An owner that names no player has no list.
    Spawn(EEK_UNIT, 9);
    GamePlayer& p0 = *game->GetPlayerById(0, true);
    GamePlayer& p1 = *game->GetPlayerById(1, true);
    EXPECT_EQ(std::vector<int>{unit}, Ids(p0.units));
    EXPECT_EQ(std::vector<int>{building}, Ids(p0.buildings));

    manager->FindEntity(unit)->SetPlayer(*manager, 1, false);
    EXPECT_TRUE(p0.units.empty());
    EXPECT_EQ(std::vector<int>{unit}, Ids(p1.units));
    EXPECT_EQ(2u, manager->GetUnits().size());

    manager->RemoveEntity(building);
    EXPECT_TRUE(p0.buildings.empty());
    EXPECT_TRUE(manager->GetBuildings().empty());
}

TEST_F(EntityManagerTest, ObjectiveLeavesCreationListAndMapOnRemoval) {
    const int objective = Spawn(EEK_OBJECTIVE)->m_id;
    const int unit = Spawn(EEK_UNIT)->m_id;
    EXPECT_EQ((std::vector<int>{objective, unit}), Ids(manager->GetEntities()));
    EXPECT_TRUE(manager->RemoveEntity(objective));
    EXPECT_EQ(std::vector<int>{unit}, Ids(manager->GetEntities()));
    EXPECT_EQ(1u, manager->GetEntityMap().size());
    EXPECT_EQ(std::vector<int>{unit}, Ids(manager->GetUnits()));
}

TEST_F(EntityManagerTest, EntityRemovedDuringThePassIsSkippedAndPruned) {
    ManagedPtr<Entity> a = Spawn(EEK_UNIT), b = Spawn(EEK_UNIT), c = Spawn(EEK_UNIT);
    const int victim = b->m_id;
    EntityManager* m = manager;
    ScriptedAction* killer = new ScriptedAction(1, [m, victim](quarn::u32) {
        m->RemoveEntity(victim);
        return 0;
    });
    // The victim's order is deleted with it: count its runs outside.
    int victimRuns = 0, victimOrderDeleted = 0;
    ScriptedAction* lastOrder = new ScriptedAction(1, 0);
    a->PushAction(killer);
    b->PushAction(new ScriptedAction(1, [&victimRuns](quarn::u32) { return ++victimRuns, 0; }, &victimOrderDeleted));
    c->PushAction(lastOrder);

    manager->Update(66);
    EXPECT_EQ(1, killer->runs);
    EXPECT_EQ(0, victimRuns);
    EXPECT_EQ(1, victimOrderDeleted);
    EXPECT_EQ(1, lastOrder->runs);
    EXPECT_EQ(nullptr, b.get());
    EXPECT_EQ((std::vector<int>{a->m_id, c->m_id}), Ids(manager->GetUpdateList()));
}

TEST_F(EntityManagerTest, OrderResultsDriveTheStack) {
    ManagedPtr<Entity> e = Spawn(EEK_UNIT);
    int deleted = 0;
    // From the top: 5 lets the order below run too; 1 finishes the top.
    ScriptedAction* bottom = new ScriptedAction(2, 0, &deleted);
    ScriptedAction* middle = new ScriptedAction(3, Action::E_RESULT_RUN_BELOW, &deleted);
    e->PushAction(bottom);
    e->PushAction(middle);
    ASSERT_EQ(3, e->GetActionType());
    ASSERT_TRUE(e->Update(*manager, 66));
    EXPECT_EQ(1, middle->runs);
    EXPECT_EQ(1, bottom->runs);
    EXPECT_EQ(0, deleted);
    e->PushAction(new ScriptedAction(4, Action::E_RESULT_FINISHED, &deleted));
    ASSERT_TRUE(e->Update(*manager, 66));
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(1, middle->runs);
    EXPECT_EQ(3, e->GetActionType());

    // Behaviours all run; a finished one goes, the walk goes on.
    ScriptedAction* done = new ScriptedAction(31, Action::E_RESULT_DONE, &deleted);
    ScriptedAction* running = new ScriptedAction(32, 0, &deleted);
    e->PushBehavior(done);
    e->PushBehavior(running);
    ASSERT_TRUE(e->Update(*manager, 66));
    EXPECT_EQ(1, running->runs);
    EXPECT_EQ(1u, e->m_behaviors.size());
    EXPECT_EQ(2, deleted);

    // Result 4 destroys the entity.
    e->PushAction(new ScriptedAction(6, Action::E_RESULT_DESTROY));
    const int id = e->m_id;
    EXPECT_FALSE(e->Update(*manager, 66));
    EXPECT_EQ(nullptr, e.get());
    EXPECT_FALSE(manager->FindEntity(id));
    EXPECT_EQ(5, deleted);
}

TEST_F(EntityManagerTest, SlotsNeverMoveWhenTheTableGrows) {
    ManagedPtr<Entity> first = Spawn(EEK_UNIT);
    const ManagedPtr<Entity>::TPtr* slot = first.GetSlot();
    std::vector<ManagedPtr<Entity>> many;
    for (int i = 0; i < 3 * EntityManager::BLOCK_SLOTS; ++i)
        many.push_back(Spawn(EEK_UNIT));
    EXPECT_EQ(slot, first.GetSlot());
    EXPECT_EQ(first.get(), manager->FindEntity(16000).get());
    EXPECT_EQ(many.back().get(), manager->FindEntity(16000 + 3 * EntityManager::BLOCK_SLOTS).get());
    EXPECT_EQ(3 * EntityManager::BLOCK_SLOTS + 1, manager->GetSlotCount());
}

TEST_F(EntityManagerTest, RemoveAllEntitiesEmptiesEveryList) {
    int deleted = 0;
    Spawn(EEK_UNIT, 0)->PushAction(new ScriptedAction(1, 0, &deleted));
    Spawn(EEK_BUILDING, 1);
    Spawn(EEK_RESOURCE, 1);
    manager->MoveToDeadList(Spawn(EEK_UNIT, 1))->PushAction(new ScriptedAction(6, 0, &deleted));
    manager->RemoveAllEntities();
    EXPECT_EQ(2, deleted);
    for (const EntityManager::HandleList* list : {&manager->GetEntities(), &manager->GetDeadEntities(),
                                                  &manager->GetUnits(), &manager->GetBuildings(), &manager->GetResources()})
        EXPECT_TRUE(list->empty());
    EXPECT_TRUE(manager->GetEntityMap().empty());
    EXPECT_TRUE(game->GetPlayerById(0, true)->units.empty());
    EXPECT_TRUE(game->GetPlayerById(1, true)->buildings.empty());
    // The update list keeps handles that now yield nothing, until its prune
    // (the dead entity has two: its live one and its dead one).
    EXPECT_EQ(5u, manager->GetUpdateList().size());
    manager->Update(66);
    EXPECT_TRUE(manager->GetUpdateList().empty());
}

// An entity made while no manager lives comes from the heap and must go
// back there when deleted under a manager (on the pool's chain it would
// leak when the pool goes, which the sanitizer build reports); the
// manager's own entities reuse their storage, most recently freed first.
TEST(EntityStorage, EntitiesGoBackWhereTheyCameFrom) {
    Entity* early = new Entity(5);
    {
        EntityManager manager(nullptr);
        delete early;
        Entity* a = new Entity(1);
        Entity* b = new Entity(2);
        const uintptr_t freedA = reinterpret_cast<uintptr_t>(a), freedB = reinterpret_cast<uintptr_t>(b);
        delete a;
        delete b;
        Entity* c = new Entity(3);
        Entity* d = new Entity(4);
        EXPECT_EQ(freedB, reinterpret_cast<uintptr_t>(c));
        EXPECT_EQ(freedA, reinterpret_cast<uintptr_t>(d));
        EXPECT_EQ(3, c->m_id);
        delete c;
        delete d;
    }
    Entity* late = new Entity(6);
    EXPECT_EQ(6, late->m_id);
    delete late;
}

#if defined(__SANITIZE_ADDRESS__)
// Pooled storage must not hide a dangling entity pointer from the sanitizer.
TEST(EntityStorageDeathTest, ReadingAFreedEntityIsReported) {
    EXPECT_DEATH(
        {
            EntityManager manager(nullptr);
            Entity* e = new Entity(1);
            volatile int* id = &e->m_id;
            delete e;
            std::printf("%d\n", *id);
        },
        "use-after-poison");
}
#endif

TEST(Entity, StartValuesDoNotDependOnZeroFilledMemory) {
    uint64_t hashes[2];
    for (int pass = 0; pass < 2; ++pass) {
        alignas(Entity) static unsigned char storage[sizeof(Entity)];
        std::memset(storage, pass == 0 ? 0x00 : 0xC3, sizeof(storage));
        Entity* e = new (storage) Entity(77);
        EXPECT_EQ(-1, e->m_targetId);
        EXPECT_EQ(0, e->GetActionType());
        CStateHash h;
        VisitEntity(h, *e);
        hashes[pass] = h.Value();
        e->~Entity();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

} // namespace

namespace {

// An order that removes its own entity from inside its run and then goes on
// using the entity, as a self-destruct order does: the entity must outlive
// the run and be gone once its update returns.
TEST_F(EntityManagerTest, SelfRemovalInsideTheUpdateDefersTheDeletion) {
    ManagedPtr<Entity> e = Spawn(EEK_UNIT);
    ManagedPtr<Entity> next = Spawn(EEK_UNIT);
    const int id = e->m_id;
    EntityManager* m = manager;
    int deleted = 0, behaviourRuns = 0;
    ScriptedAction* self = nullptr;
    self = new ScriptedAction(7, [m, id, &self](quarn::u32) {
        m->RemoveEntity(id);
        // Still whole: the run may read its entity after the removal.
        return self->GetEntity()->m_id == id ? Action::E_RESULT_RUN_BELOW : 0;
    }, &deleted);
    e->PushAction(new ScriptedAction(1, 0, &deleted));
    e->PushAction(self);
    e->PushBehavior(new ScriptedAction(31, [&behaviourRuns](quarn::u32) { return ++behaviourRuns, 0; }, &deleted));
    int nextRuns = 0;
    next->PushAction(new ScriptedAction(1, [&nextRuns](quarn::u32) { return ++nextRuns, 0; }));

    manager->Update(66);
    EXPECT_EQ(nullptr, e.get());
    EXPECT_FALSE(manager->FindEntity(id));
    EXPECT_EQ(0, behaviourRuns);
    EXPECT_EQ(3, deleted);
    EXPECT_EQ(1, nextRuns);
    EXPECT_EQ(std::vector<int>{next->m_id}, Ids(manager->GetUnits()));

    // The same through a behaviour, and through Update called directly.
    ManagedPtr<Entity> f = Spawn(EEK_UNIT);
    const int fid = f->m_id;
    f->PushBehavior(new ScriptedAction(31, [m, fid](quarn::u32) { return m->RemoveEntity(fid), 0; }));
    f->PushBehavior(new ScriptedAction(32, 0));
    EXPECT_FALSE(f->Update(*manager, 66));
    EXPECT_EQ(nullptr, f.get());
}

// Orders walk the owners' lists and kill or create entities as they go.
TEST_F(EntityManagerTest, ListsMayChangeWhileTheyAreWalked) {
    ManagedPtr<Entity> walker = Spawn(EEK_UNIT, 0);
    std::vector<ManagedPtr<Entity>> enemies;
    for (int i = 0; i < 4; ++i)
        enemies.push_back(Spawn(EEK_UNIT, 1));
    const int spared = enemies[3]->m_id;
    EntityManager* m = manager;
    Game* g = game;
    std::vector<int> seen;
    walker->PushAction(new ScriptedAction(1, [m, g, spared, &seen](quarn::u32) {
        for (const ManagedPtr<Entity>& h : g->GetPlayerById(1, false)->units) {
            if (!h)
                continue;
            seen.push_back(h->m_id);
            if (h->m_id == spared)
                continue;
            // Kill the one we stand on; the first kill also adds one.
            m->RemoveEntity(h->m_id);
            SEntitySpawn spawn;
            spawn.kinds = 1u << EEK_UNIT;
            spawn.ownerId = 1;
            if (seen.size() == 1)
                m->CreateEntity(0, spawn);
        }
        return 0;
    }));
    const int added = Entity::s_uniqueId + 1;
    manager->Update(66);
    // Four removed, the new one among them: appended and met by the same walk.
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(added, seen[4]);
    EXPECT_EQ((std::vector<int>{spared}), Ids(game->GetPlayerById(1, false)->units));
    EXPECT_EQ((std::vector<int>{walker->m_id, spared}), Ids(manager->GetUnits()));
    EXPECT_EQ(2u, manager->GetEntities().size());

    // Outside a walk a removal erases at once.
    ASSERT_TRUE(manager->RemoveEntity(spared));
    EXPECT_TRUE(game->GetPlayerById(1, false)->units.empty());
}

} // namespace
