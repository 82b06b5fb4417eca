/*
 * Checks that a match creates an entity together with its scene object, and that each side can go
 * on without the other. The fixture writes a small unit database and string table in memory, loads
 * both into a match and adds two players. The tests then spawn through the match and read the
 * outcome from the fake level host's logs, the players' statistics, the terrain and the random
 * seed. The host hands out an object while its id is 0, and binding gives it the entity's id, so
 * the order of request, bind and free decides whether an object is reused.
 */
#include "support/GameDbWriter.h"
#include "support/GlobalStringTableWriter.h"
#include "support/sim/MatchFixture.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using quarn::core::vector3df;

namespace {

// The level's side of entity scene objects, reduced to what the match
// sees: one object per free template index handed out again until bound,
// a binding by entity id, and a log of the requests.
class SceneLevelHost : public RecordingMatchHost {
public:
    // One logged release, with both flags as they were passed, because the binding itself is
    // already gone when a test looks.
    struct SFree {
        CGameObject* object;
        bool force;
        bool removeFromObjects;
    };

    // The request is logged before the mesh check, so a refused one counts too. A first request
    // for 702 makes an object, and a second one before binding returns the same object. Once that
    // object carries an entity id, the next request for 702 makes a new one.
    CGameObject* SpawnGfxObject(CTemplateNONE& objectTemplate, bool forceNew) override {
        spawnRequests.push_back(objectTemplate.uniqueId);
        EXPECT_FALSE(forceNew);
        if (objectTemplate.uniqueId == noMeshUniqueId)
            return nullptr;
        for (const std::unique_ptr<CGameObject>& object : objects) {
            if (object->GetID() == 0 && object->GetTemplateIndex() == objectTemplate.uniqueId)
                return object.get();
        }
        // Held through unique_ptr, so the raw pointers in bound and frees stay valid when this
        // vector grows.
        objects.push_back(std::make_unique<CGameObject>());
        CGameObject* made = objects.back().get();
        // Id 0 marks the object as free, and together with the template index it is what the
        // search above matches on.
        made->SetID(0);
        made->SetTemplateIndex(objectTemplate.uniqueId);
        return made;
    }
    void AttachGfxToEntity(CGameObject* object, const ManagedPtr<Entity>& entity) override {
        bound[entity->GetId()] = object;
        // A non-zero id takes the object out of reach of SpawnGfxObject's search.
        object->SetID(entity->GetId());
    }
    void FreeGfx(CGameObject* object, bool force, bool removeFromObjects) override {
        frees.push_back({object, force, removeFromObjects});
        // The binding is keyed by the object's id, so it has to be erased before the id is set
        // back to 0. The object stays in objects and can be handed out again for the same
        // template.
        bound.erase(object->GetID());
        object->SetID(0);
    }
    CGameObject* EntityToObj(int entityId) const override {
        auto it = bound.find(entityId);
        return it == bound.end() ? nullptr : it->second;
    }

    // No template in these tests has the unique id -1, so by default no request is refused.
    int noMeshUniqueId = -1;
    std::vector<int> spawnRequests;
    std::vector<std::unique_ptr<CGameObject>> objects;
    std::map<int, CGameObject*> bound;
    std::vector<SFree> frees;
};

// A match with four templates: 0 a placeholder, 1 CommandCenter (a building
// costing 400 + 100), 2 Tank (a unit costing 150 + 50), 3 Rock (neither);
// unique ids 700 + type. Players 1 (local, race 1) and 2.
class GameSpawningTest : public ::testing::Test {
protected:
    // Counting on from 1 makes TEMPLATE_COUNT 4, which takes in the placeholder at index 0.
    enum { T_COMMAND_CENTER = 1, T_TANK, T_ROCK, TEMPLATE_COUNT };
    enum { UNIQUE_BASE = 700 };

    void SetUp() override {
        ASSERT_TRUE(ResetSimulationStatics());
        game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        kvtest::GameDbWriter db;
        kvtest::gdb::BuildStats none, centre, tank;
        centre.minerals = 400;
        centre.energy = 100;
        tank.minerals = 150;
        tank.energy = 50;
        // The order written here gives the indices that u.buildStats refers to below: 0 for none,
        // 1 for the centre, 2 for the tank.
        db.buildStats(none).buildStats(centre).buildStats(tank);
        const char* names[] = {"Robot", "CommandCenter", "Tank", "Rock"};
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            kvtest::gdb::Unit u;
            u.typeName = Text(names[i]);
            u.typeId = i;
            u.race = 1;
            u.hitPoints = 100;
            u.uniqueId = UNIQUE_BASE + i;
            u.buildStats = i == T_COMMAND_CENTER ? 1 : i == T_TANK ? 2 : 0;
            // Bit n stands for the category numbered n below: 1u is bit 0, Building, and 2u is bit
            // 1, Unit. The rock's 0 puts it in neither.
            u.categoryMask = i == T_COMMAND_CENTER ? 1u : i == T_TANK ? 2u : 0u;
            u.footprint = i == T_COMMAND_CENTER ? 3.f : 1.f;
            db.unit(u);
        }
        for (int n = 0; n < 2; ++n) {
            kvtest::gdb::Category category;
            category.name = Text(n == 0 ? "Building" : "Unit");
            category.number = n;
            db.category(category);
        }
        // Built after the last call of Text, so that the names used by the database are all in it,
        // and before Load, which takes the table from the host.
        host.stringTable = m_strings.build();
        ASSERT_EQ(0, game->Load());
        const std::vector<uint8_t> file = db.build();
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), file.data(), file.size()));
        game->FinishLoadingTemplates(false);
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 1, 1);
        game->SetMainPlayerId(1, false);
    }
    void TearDown() override {
        // The static pointer is cleared by hand, so that the next test does not find the deleted
        // match through it.
        delete game;
        Game::s_game = nullptr;
    }

    // Takes the type index and turns it into the unique id that ForEntity wants: T_TANK is 2 and
    // becomes 702.
    CTemplateNONE Template(int typeId, int id, int player, vector3df at = vector3df(100, 100, 0)) {
        return CTemplateNONE::ForEntity(id, at, player, UNIQUE_BASE + typeId);
    }

    SceneLevelHost host;
    Game* game = nullptr;

private:
    uint32_t Text(const std::string& text) { return m_strings.addNext(text); }
    kvtest::GlobalStringTableWriter m_strings{1000};
};

} // namespace

// The loaded unique ids are 700 to 703, so neither 999 nor 0 is found. The host is still asked
// once per call, which shows that the object is requested before the missing template stops the
// spawn.
TEST_F(GameSpawningTest, UnknownTemplateStillBuildsTheObjectButNoEntity) {
    CTemplateNONE unknown = CTemplateNONE::ForEntity(5, vector3df(), 1, 999);
    EXPECT_FALSE(game->SpawnEntityWithGfx(&unknown));
    CTemplateNONE none = CTemplateNONE::ForEntity(5, vector3df(), 1, 0);
    EXPECT_FALSE(game->SpawnEntityWithGfx(&none));
    EXPECT_EQ((std::vector<int>{999, 0}), host.spawnRequests);
    EXPECT_FALSE(game->m_entityManager->FindEntity(5));
}

// The statistics add up cost, not the number of things made: a tank adds 150 + 50 = 200 to the
// units, a command centre 400 + 100 = 500 to the buildings.
TEST_F(GameSpawningTest, SpawnedEntityIsBoundAndCounted) {
    CTemplateNONE tank = Template(T_TANK, 4100, 2, vector3df(300, 500, 0));
    tank.entityProps.SetFloat(ComponentField::ENTITY_HEALTH, 40.0f);
    ManagedPtr<Entity> e = game->SpawnEntityWithGfx(&tank);
    ASSERT_TRUE(e);
    EXPECT_EQ(4100, e->GetId());
    EXPECT_EQ(2, e->m_playerId);
    EXPECT_TRUE(e->IsUnit());
    // The object made first is the one bound: one object for two requests.
    EXPECT_EQ((std::vector<int>{UNIQUE_BASE + T_TANK, UNIQUE_BASE + T_TANK}), host.spawnRequests);
    ASSERT_EQ(1u, host.objects.size());
    EXPECT_EQ(host.objects[0].get(), host.EntityToObj(4100));
    EXPECT_EQ(200, game->GetPlayerById(2, true)->stats[GamePlayer::STAT_UNITS_PRODUCED]);
    EXPECT_EQ(0, game->GetPlayerById(2, true)->stats[GamePlayer::STAT_BUILDINGS_PRODUCED]);

    CTemplateNONE centre = Template(T_COMMAND_CENTER, 4101, 2);
    ASSERT_TRUE(game->SpawnEntityWithGfx(&centre));
    EXPECT_EQ(500, game->GetPlayerById(2, true)->stats[GamePlayer::STAT_BUILDINGS_PRODUCED]);
    // A rock belongs to no kind that counts; an entity without an owner in
    // the match counts for no one.
    CTemplateNONE rock = Template(T_ROCK, 4102, 1);
    ASSERT_TRUE(game->SpawnEntityWithGfx(&rock));
    // Player 7 was never added. The spawn has to succeed all the same, with no player's statistics
    // to add to.
    CTemplateNONE stray = Template(T_TANK, 4103, 7);
    ASSERT_TRUE(game->SpawnEntityWithGfx(&stray));
    EXPECT_EQ(0, game->GetPlayerById(1, true)->stats[GamePlayer::STAT_UNITS_PRODUCED]);
}

// The terrain is 3200 wide with 16 tiles a side, so a tile is 200 wide. Heights need one more
// value per side than tiles, hence 17 * 17.
TEST_F(GameSpawningTest, CommandCentreRaisesTheAirOverItsSquare) {
    std::vector<int> flags(16 * 16, 0);
    std::vector<float> heights(17 * 17, 0.f);
    float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
    ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
    Terrain& terrain = *game->m_terrain;
    // Both heights are read before anything is spawned, so that the later checks measure the
    // change made by the building alone.
    const float before = terrain.GetAirUnitZ(100, 100);
    const float far = terrain.GetAirUnitZ(1500, 1500);
    const size_t logged = terrain.GetHeightLog().size();

    CTemplateNONE tank = Template(T_TANK, 4200, 1, vector3df(-1000, -1000, 0));
    ASSERT_TRUE(game->SpawnEntityWithGfx(&tank));
    EXPECT_EQ(logged, terrain.GetHeightLog().size());

    CTemplateNONE centre = Template(T_COMMAND_CENTER, 4201, 1);
    ManagedPtr<Entity> e = game->SpawnEntityWithGfx(&centre);
    ASSERT_TRUE(e);
    // The position is read back from the entity, so the check also holds if the spawn does not
    // leave it exactly at the requested point.
    const vector3df at = e->m_position;
    EXPECT_EQ(before + 400.0f, terrain.GetAirUnitZ(at.X, at.Y));
    // 0.9 of the radius along both axes is about 1.27 radii from the middle. A round area would
    // miss this point, so the check proves that a square is raised.
    EXPECT_EQ(before + 400.0f, terrain.GetAirUnitZ(at.X + e->m_radius * 0.9f, at.Y - e->m_radius * 0.9f));
    EXPECT_EQ(far, terrain.GetAirUnitZ(1500, 1500));
    ASSERT_EQ(logged + 1, terrain.GetHeightLog().size());
    EXPECT_EQ(1, terrain.GetHeightLog().back().mode);
}

TEST_F(GameSpawningTest, AttachTurnsToTheFacingAndBindsOnce) {
    CTemplateNONE tank = Template(T_TANK, 4300, 1);
    // SpawnEntity makes no scene request by itself, which lets the test set the direction before
    // the object is attached and turned.
    ManagedPtr<Entity> e = game->SpawnEntity(4300, T_TANK, &tank.base, &tank.entityProps);
    ASSERT_TRUE(e);
    EXPECT_TRUE(host.spawnRequests.empty());
    e->m_direction = vector3df(1, 0, 0);
    game->AttachGfxToEntity(e);
    CGameObject* object = host.EntityToObj(4300);
    ASSERT_NE(nullptr, object);
    // The rotation has to carry (0, -1, 0) onto the entity's direction (1, 0, 0), give or take
    // rounding.
    const vector3df turned = object->GetRotationQuaternion() * vector3df(0, -1, 0);
    EXPECT_NEAR(1.0f, turned.X, 1e-5f);
    EXPECT_NEAR(0.0f, turned.Y, 1e-5f);
    // Saved too, so the first frames do not turn it in.
    EXPECT_EQ(object->GetRotationQuaternion(), object->GetSavedRotation());

    // The entity already has an object, so a second attach must not even ask the host for one.
    game->AttachGfxToEntity(e);
    EXPECT_EQ(1u, host.spawnRequests.size());
    EXPECT_EQ(1u, host.objects.size());

    game->RemoveGfxFromEntity(e);
    ASSERT_EQ(1u, host.frees.size());
    EXPECT_EQ(object, host.frees[0].object);
    EXPECT_FALSE(host.frees[0].force);
    EXPECT_TRUE(host.frees[0].removeFromObjects);
    // With the binding gone there is nothing to free, so a repeated removal must not reach the
    // host.
    game->RemoveGfxFromEntity(e);
    EXPECT_EQ(1u, host.frees.size());

    // A template without a mesh: the entity goes on without an object.
    host.noMeshUniqueId = UNIQUE_BASE + T_ROCK;
    CTemplateNONE rock = Template(T_ROCK, 4301, 1);
    EXPECT_TRUE(game->SpawnEntityWithGfx(&rock));
    EXPECT_EQ(nullptr, host.EntityToObj(4301));
}

// Starting the idle clip draws from the match's generator and changes the
// entity: it must happen the same way whether this run has a scene object
// for the entity or not (a headless run and a presented one stay in step).
TEST_F(GameSpawningTest, IdleStartDoesNotDependOnTheSceneObject) {
    SAnimClipSet idle;
    idle.clipIds = {11, 12, 13};
    idle.durations = {500, 500, 500};
    SAnimDescriptor descriptor;
    descriptor.sets[ANIM_IDLE] = &idle;

    struct SResult {
        int anim;
        int clipId;
        quarn::u32 seed;
        bool shown;
    };
    // Spawns a tank with or without an object and returns what the attach left behind. The seed is
    // set after the spawn and just before the attach, so draws made while spawning cannot blur the
    // comparison.
    auto attach = [&](int id, bool withObject) {
        host.noMeshUniqueId = withObject ? -1 : UNIQUE_BASE + T_TANK;
        CTemplateNONE tank = Template(T_TANK, id, 1);
        ManagedPtr<Entity> e = game->SpawnEntity(id, T_TANK, &tank.base, &tank.entityProps);
        EXPECT_TRUE(e);
        e->m_animDescriptor = &descriptor;
        game->m_seed.SetSeed(99);
        game->AttachGfxToEntity(e);
        return SResult{e->m_anim, e->m_clipId, game->m_seed.GetSeed(), host.EntityToObj(id) != nullptr};
    };
    const SResult shown = attach(4400, true);
    const SResult headless = attach(4401, false);
    EXPECT_TRUE(shown.shown);
    EXPECT_FALSE(headless.shown);
    EXPECT_EQ(ANIM_IDLE, shown.anim);
    EXPECT_EQ(shown.anim, headless.anim);
    EXPECT_EQ(shown.clipId, headless.clipId);
    EXPECT_EQ(shown.seed, headless.seed);
    // The seed must have moved from 99. Otherwise equal results could just mean that no clip was
    // drawn in either run.
    EXPECT_NE(99u, headless.seed);
}

TEST_F(GameSpawningTest, HeadlessLevelSpawnsEntitiesWithoutObjects) {
    // The match host's own forms: no scene objects at all.
    RecordingMatchHost plain;
    game->m_level = &plain;
    CTemplateNONE tank = Template(T_TANK, 4400, 1);
    ManagedPtr<Entity> e = game->SpawnEntityWithGfx(&tank);
    ASSERT_TRUE(e);
    game->RemoveGfxFromEntity(e);
    EXPECT_TRUE(host.spawnRequests.empty());
    // plain is destroyed at the end of this body, before TearDown deletes the match, so the match
    // must point at the fixture's host again.
    game->m_level = &host;
}

TEST_F(GameSpawningTest, IconSheetFollowsTheLocalRace) {
    struct SCase {
        int race;
        const char* sheet;
    } cases[] = {
        {1, "icons_units_consortium.bsprite"},
        {2, "icons_units_myriad.bsprite"},
        {3, "icons_units_wardens.bsprite"},
        {0x43, "icons_units_wardens.bsprite"},    // the mark bit is cleared
        {0, "icons_units_consortium.bsprite"},    // outside the table: the first
        {9, "icons_units_consortium.bsprite"},
    };
    for (const SCase& c : cases) {
        game->GetPlayerById(1, true)->race = c.race;
        EXPECT_STREQ(c.sheet, game->GetIconsUnitsSpriteName()) << c.race;
    }
    // Without a local player the loading parameters' race (kept minus one).
    game->m_mainPlayerId = 9;
    // Id 9 names no player, so the loading value is used: 0x41 without the mark bit 0x40 is 1, and
    // adding one gives race 2.
    host.loading.localRaceMinusOne = 0x41;
    EXPECT_STREQ("icons_units_myriad.bsprite", game->GetIconsUnitsSpriteName());
}
