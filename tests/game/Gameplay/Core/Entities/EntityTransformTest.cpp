/*
 * Exercises the two ways an entity changes its template in a running match. In the first, the
 * entity manager builds a new entity under the old id and moves orders, kept behaviours and state
 * over to it, either on a tick after m_pendingType is set or by a direct call; the old handle goes
 * empty, so the test looks the entity up again by id. In the second, TransformInto alters the same
 * object and existing handles stay good. The fixture loads four small templates and adds player 0
 * as owner of all spawns, and results are read from the entities, the unit and building lists and
 * the host log.
 */
#include "support/CGameLogCapture.h"
#include "support/GameDbWriter.h"
#include "support/sim/MatchFixture.h"
#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvtest;
using quarn::core::vector3df;

namespace {

// Templates by index: category 0 is "Unit", category 1 "Building"; the
// flyer moves on layer 1.
enum { T_WALKER, T_FLYER, T_HEAVY, T_HALL, T_COUNT };

class EntityTransformTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        manager = game->m_entityManager;
        game->AddPlayer(0, 0, 0);
        game->SetMainPlayerId(0, false);
        CCommandTables::sCategory = SCategoryValues();
        // Category indexes start at 0, so an entry left at 0 would read as the same category as
        // CATEGORY_UNIT. With -1 everywhere, just the two entries set below name a category that
        // the templates use.
        for (int32_t& number : CCommandTables::sCategory.values)
            number = -1;
        CCommandTables::sCategory.flag = true;
        CCommandTables::sCategory.values[CATEGORY_UNIT] = 0;
        CCommandTables::sCategory.values[CATEGORY_BUILDING] = 1;

        CGameDatabase& db = *game->GetDatabase();
        ASSERT_EQ(GDB_STORED, Load(gdb::BUILD_STATS, GameDbWriter::payload(gdb::BuildStats())));
        // Units refer to movements by load position: ground goes in first as 0, air second as 1,
        // which is what unit.movement picks below.
        gdb::Movement ground, air;
        air.layer = 1;
        ASSERT_EQ(GDB_STORED, Load(gdb::MOVEMENT, GameDbWriter::payload(ground)));
        ASSERT_EQ(GDB_STORED, Load(gdb::MOVEMENT, GameDbWriter::payload(air)));
        for (int t = 0; t < T_COUNT; ++t) {
            gdb::Unit unit;
            unit.typeId = t;
            // The heavy's larger maximum lets a test see that maximum health comes from the new
            // template.
            unit.hitPoints = t == T_HEAVY ? 200 : 100;
            unit.footprint = 1.f;
            unit.movement = t == T_FLYER ? 1 : 0;
            // One bit per category index: 1u is bit 0 for "Unit", 2u is bit 1 for "Building",
            // matching the 0 and 1 set above.
            unit.categoryMask = t == T_HALL ? 2u : 1u;
            ASSERT_EQ(GDB_STORED, Load(gdb::UNIT, GameDbWriter::payload(unit))) << t;
        }
        ASSERT_EQ(T_COUNT, db.GetTemplateCount());
        // Two cooldown counters, the length of the lists that the tests assign to walkers.
        db.FindTemplate(T_WALKER)->cooldownCount = 2;
    }
    void TearDown() override {
        // The table is static and outlives the fixture, so it is put back for whichever test runs
        // next.
        CCommandTables::sCategory = SCategoryValues();
        MatchFixture::TearDown();
    }

    E_GAMEDB_STATUS Load(int code, const std::vector<uint8_t>& payload) {
        return game->GetDatabase()->LoadTemplateInstance(code, payload.data(), (int)payload.size());
    }
    // The template must be one of those loaded in SetUp, as its props are dereferenced to work out
    // the entity's kinds.
    ManagedPtr<Entity> Spawn(int t, const vector3df& at) {
        const UnitProps* props = game->GetDatabase()->FindTemplate(t);
        SEntitySpawn spawn;
        spawn.kinds = Entity::KindsOfTemplate(*props);
        spawn.ownerId = 0;
        spawn.position = at;
        spawn.props = props;
        return manager->CreateEntity(0, spawn);
    }
    // The newest order goes to the front of m_actions. The returned pointer may be looked into
    // only while the entity still holds the order; a change of template can destroy it.
    ScriptedAction* Order(Entity& e, int type) {
        ScriptedAction* order = new ScriptedAction(type, Action::E_RESULT_RUNNING);
        e.PushAction(order);
        return order;
    }
    // A grid of 16 by 16 tiles has 17 by 17 corner heights. The bounds span 3200 units a side, so
    // a tile is 200 units wide and the point (100, 100) lies in the middle of one.
    void UseTerrain() {
        std::vector<int> flags(16 * 16, 0);
        std::vector<float> heights(17 * 17, 0.f);
        float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
        ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
    }

    EntityManager* manager = nullptr;
};

// A change of template by the manager's tick keeps the entity's id, orders,
// selection and state; health is truncated; the new template's own
// behaviours replace the old template's.
TEST_F(EntityTransformTest, ATransformKeepsIdOrdersAndSelection) {
    ManagedPtr<Entity> old = Spawn(T_WALKER, vector3df(300.f, 500.f, 0.f));
    Entity& e = *old;
    const int id = e.m_id;
    // 57.8 tells truncation (57) from rounding (58) and from scaling to the new maximum of 200
    // (115.6).
    e.m_health = 57.8f;
    e.m_direction = vector3df(1.f, 0.f, 0.f);
    e.m_weaponDirection = vector3df(0.f, 1.f, 0.f);
    // The second counter starts at 0 to show that a tick leaves it there and does not take it to
    // -66.
    e.m_cooldowns = {700, 0};
    ScriptedAction* bottom = Order(e, 5);
    ScriptedAction* top = Order(e, 20);
    int templateBehaviorGone = 0;
    // A buff counts as the old template's own behaviour and is destroyed, while the one of type 40
    // moves over. The counter records the destruction, since the object itself can no longer be
    // asked.
    e.PushBehavior(new ScriptedAction(ACTION_BUFF, Action::E_RESULT_RUNNING, &templateBehaviorGone));
    ScriptedAction* keptBehavior = new ScriptedAction(40, Action::E_RESULT_RUNNING);
    e.PushBehavior(keptBehavior);
    EntityList* selection = host.selection->GetCurrentSelection();
    ASSERT_NE(nullptr, selection);
    selection->AddEntity(id);
    // This only files the request; the swap happens inside the manager's next Update.
    e.m_pendingType = T_HEAVY;

    manager->Update(66);

    // The old object is gone, so the reference e must not be used from here on.
    EXPECT_FALSE(old);
    const ManagedPtr<Entity> now = manager->FindEntity(id);
    ASSERT_TRUE(now);
    EXPECT_EQ(game->GetDatabase()->FindTemplate(T_HEAVY), now->m_props);
    // A pending type equal to the entity's own type means that no change is waiting.
    EXPECT_EQ(T_HEAVY, now->m_pendingType);
    EXPECT_EQ(57.f, now->m_health);
    EXPECT_EQ(200.f, now->m_maxHealth);
    EXPECT_EQ(vector3df(300.f, 500.f, 0.f), now->m_position);
    EXPECT_EQ(vector3df(1.f, 0.f, 0.f), now->m_direction);
    EXPECT_EQ(vector3df(0.f, 1.f, 0.f), now->m_weaponDirection);
    // The tick ran the old entity first: its counter had gone down by 66.
    EXPECT_EQ((std::vector<int>{634, 0}), now->m_cooldowns);
    ASSERT_EQ(2u, now->m_actions.size());
    EXPECT_EQ(top, now->m_actions.front());
    EXPECT_EQ(bottom, now->m_actions.back());
    // Orders that move over must also be rebound, or they would go on acting for the destroyed
    // entity.
    EXPECT_TRUE(top->GetEntity().SharesSlot(now->m_self));
    EXPECT_TRUE(bottom->GetEntity().SharesSlot(now->m_self));
    EXPECT_EQ(1, templateBehaviorGone);
    ASSERT_EQ(1u, now->m_behaviors.size());
    EXPECT_EQ(keptBehavior, now->m_behaviors.front());
    EXPECT_TRUE(keptBehavior->GetEntity().SharesSlot(now->m_self));
    EXPECT_EQ((std::vector<int>{id}), selection->GetIds());
    EXPECT_TRUE(manager->m_lastSpawned.SharesSlot(now));
    EXPECT_FALSE(game->m_transforming);
    // Listed once, in the manager's and the owner's unit lists.
    int listed = 0;
    // One entry in each of the two lists gives 2. Emptied handles are skipped before their id is
    // read.
    const EntityManager::HandleList* lists[] = {&manager->GetUnits(), &game->GetPlayerById(0, false)->units};
    for (const EntityManager::HandleList* list : lists)
        for (const ManagedPtr<Entity>& handle : *list)
            listed += handle && handle->m_id == id;
    EXPECT_EQ(2, listed);
    EXPECT_NE(-1, host.Log().IndexOf("place object " + std::to_string(id) + " 300 500"));
    EXPECT_NE(-1, host.Log().IndexOf("selection buttons"));
}

// Taking off turns go-to orders (kept or nested) into straight flights to
// their points; landing replaces every order by a drop-down.
TEST_F(EntityTransformTest, LayerChangesRedoMovesAndLand) {
    UseTerrain();
    ManagedPtr<Entity> walker = Spawn(T_WALKER, vector3df(0.f, 0.f, 0.f));
    const int walkerId = walker->m_id;
    ScriptedAction* patrol = Order(*walker, ACTION_PATROL);
    ScriptedAction* nested = new ScriptedAction(ACTION_GO_TO, Action::E_RESULT_RUNNING);
    nested->hasTarget = true;
    nested->target = quarn::core::vector2df(100.f, 200.f);
    // The nested order hangs on the patrol and is not in the entity's own list, so the change has
    // to reach it through the patrol.
    patrol->subOrder = nested;
    int goToGone = 0;
    ScriptedAction* goTo = new ScriptedAction(ACTION_GO_TO, Action::E_RESULT_RUNNING, &goToGone);
    goTo->hasTarget = true;
    goTo->target = quarn::core::vector2df(800.f, 900.f);
    walker->PushAction(goTo);

    manager->TransformEntityIntoNewEntity(walker, T_FLYER);
    const ManagedPtr<Entity> flyer = manager->FindEntity(walkerId);
    ASSERT_TRUE(flyer);
    EXPECT_EQ(EML_AIR, flyer->m_layer);
    EXPECT_EQ(1, goToGone);
    // The patrol is still the same object, but the go-to in front of it was destroyed and a new
    // action took its place.
    ASSERT_EQ(2u, flyer->m_actions.size());
    EXPECT_EQ(ACTION_NO_COLLISION_MOVE, flyer->m_actions.front()->GetType());
    EXPECT_EQ(patrol, flyer->m_actions.back());
    EXPECT_EQ(1, patrol->layerResets);
    ASSERT_NE(nullptr, patrol->subOrder);
    EXPECT_EQ(ACTION_NO_COLLISION_MOVE, patrol->subOrder->GetType());
    EXPECT_TRUE(patrol->subOrder->GetEntity().SharesSlot(flyer->m_self));
    const std::string id = std::to_string(walkerId);
    // Both flights start from the entity's position (0, 0); the different end points tell the
    // outer order from the nested one.
    EXPECT_EQ(1, host.Log().Count("no-collision move " + id + " (0, 0) (800, 900)"));
    EXPECT_EQ(1, host.Log().Count("no-collision move " + id + " (0, 0) (100, 200)"));
    // The flyer's template sets up its altitude behaviour.
    ASSERT_EQ(1u, flyer->m_behaviors.size());
    EXPECT_EQ(ACTION_CHANGE_ALTITUDE, flyer->m_behaviors.front()->GetType());

    manager->TransformEntityIntoNewEntity(flyer, T_WALKER);
    const ManagedPtr<Entity> landed = manager->FindEntity(walkerId);
    ASSERT_TRUE(landed);
    // Two orders went in, the flight and the patrol, and the single drop-down stands in for both.
    ASSERT_EQ(1u, landed->m_actions.size());
    EXPECT_EQ(ACTION_DROP_DOWN, landed->m_actions.front()->GetType());
    EXPECT_EQ(1, host.Log().Count("action 39 " + id + " 0 0.500000"));
    EXPECT_TRUE(landed->m_behaviors.empty());
}

// The tick leaves the entity as it was and sets m_pendingType back to its own type, so the refused
// request does not come up again on the next tick.
TEST_F(EntityTransformTest, AnUnknownTemplateIsRefusedAndForgotten) {
    ManagedPtr<Entity> e = Spawn(T_HALL, vector3df());
    e->m_pendingType = 99;
    CGameLogCapture log;
    manager->Update(66);
    ASSERT_TRUE(e);
    EXPECT_EQ(T_HALL, e->m_props->typeId);
    EXPECT_EQ(T_HALL, e->m_pendingType);
    EXPECT_TRUE(log.contains("cannot become template 99"));
}

// A "Megamite" changes between its unit and building forms in place.
TEST_F(EntityTransformTest, TransformIntoChangesFormInPlace) {
    UseTerrain();
    // These entries make the walker the unit form and the hall the building form of the pair.
    CGameDatabase::Unit.flag = true;
    CGameDatabase::Unit.values[UNIT_MEGAMITE_UNIT] = T_WALKER;
    CGameDatabase::Unit.values[UNIT_MEGAMITE] = T_HALL;
    ManagedPtr<Entity> e = Spawn(T_WALKER, vector3df(100.f, 100.f, 0.f));
    e->m_health = 42.f;
    e->m_cooldowns = {5, 6};
    e->m_rallyPoint = vector3df(1.f, 2.f, 3.f);
    Order(*e, 20);
    const float radius = e->m_radius;
    const GamePlayer& owner = *game->GetPlayerById(0, false);

    // Health, radius and cooldowns stay as they were, while orders are dropped and the rally point
    // and direction are reset.
    e->TransformInto(*manager, T_HALL);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsBuilding());
    EXPECT_EQ(T_HALL, e->m_pendingType);
    EXPECT_TRUE(e->m_actions.empty());
    EXPECT_EQ(vector3df(-1.f, -1.f, -1.f), e->m_rallyPoint);
    EXPECT_EQ(vector3df(0.f, 0.f, 0.f), e->m_direction);
    EXPECT_EQ(42.f, e->m_health);
    EXPECT_EQ(radius, e->m_radius);
    EXPECT_EQ((std::vector<int>{5, 6}), e->m_cooldowns);
    // The manager and the owner each keep separate unit and building lists, so the entity has to
    // move across in both.
    EXPECT_TRUE(manager->GetUnits().empty());
    EXPECT_EQ(1u, manager->GetBuildings().size());
    EXPECT_TRUE(owner.units.empty());
    EXPECT_EQ(1u, owner.buildings.size());
    // In building form the entity occupies the tile under it; changing back to a unit must free it
    // again.
    EXPECT_FALSE(game->m_terrain->CheckTileEmptyFromPos(100.f, 100.f));
    EXPECT_EQ(1, host.Log().Count("command sound transform"));

    e->TransformInto(*manager, T_WALKER);
    EXPECT_TRUE(e->IsUnit());
    EXPECT_TRUE(game->m_terrain->CheckTileEmptyFromPos(100.f, 100.f));
    EXPECT_EQ(1u, owner.units.size());
    EXPECT_TRUE(owner.buildings.empty());
    // The log runs on through the whole test, so 2 means one entry for each change.
    EXPECT_EQ(2, host.Log().Count("command sound transform"));
    EXPECT_EQ(2, host.Log().Count("selection buttons"));
    // This table is static too, and TearDown resets only the category table.
    CGameDatabase::Unit = SUnitTypeValues();
}

} // namespace
