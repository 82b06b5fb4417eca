// The level's markers in the world over a loaded match: tap markers on the
// ground, patrol flags, the area target, rally and flow markers of the
// selection (enemy rally markers only for resource buildings, refineries
// pointing at the delivery building nearest the first), the 20 repair
// slots; and a fight whose state hash is the same with the markers kept
// every frame and without them.
#include "Gamestates/Level/CWorldMarkers.h"

#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/TempDataDir.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using quarn::core::vector3df;

class CListSelection : public ISelectionManager {
public:
    void SetCurrentSelection(EntityList* list) override { current = list ? *list : EntityList(); }
    EntityList* GetCurrentSelection() const override { return &current; }
    mutable EntityList current;
};

// The level and its library written for the runner, with the database.
CMatchRunner::SSetup matchFiles(const kvwriters::SampleLevel& level, const kvwriters::GameDbSample& database) {
    CMatchRunner::SSetup setup;
    setup.levelFile = "sample.lvc";
    setup.libraryFile = "gol.bin";
    setup.database = database.database;
    setup.strings = database.strings;
    EXPECT_TRUE(kvwriters::writeFile(setup.levelFile, level.level));
    EXPECT_TRUE(kvwriters::writeFile(setup.libraryFile, level.library));
    return setup;
}

class WorldMarkersTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        setup = matchFiles(kvwriters::BuildSampleLevel(16, 0, {}), kvwriters::BuildSkirmishGameDb());
        ASSERT_TRUE(runner.Load(setup));
        game = runner.GetGame();
        level_ = runner.GetLevel();
        ASSERT_EQ(size_t(CWorldMarkers::INTERFACE_OBJECT_COUNT), level_->GetLayout().interfaceObjects.size());
        // The game owns its selection manager and deletes it.
        delete game->m_selection;
        selection = new CListSelection();
        game->m_selection = selection;
    }
    Entity* place(int typeIndex, int player, float x, float y) {
        CTemplateNONE placed = CTemplateNONE::ForEntity(0, vector3df(x, y, 0.f), player,
                                                        kvwriters::SKIRMISH_UNIQUE_ID_BASE + typeIndex);
        const ManagedPtr<Entity> e = game->SpawnEntityWithGfx(&placed);
        EXPECT_TRUE(e);
        return e.get();
    }
    void select(std::initializer_list<const Entity*> entities) {
        selection->current = EntityList();
        for (const Entity* e : entities)
            selection->current.AddEntity(e->m_id);
    }
    CGameObject* object(int index) const { return CWorldMarkers::InterfaceObject(*level_, index); }
    size_t used(int pool) const { return level_->GetPool(pool)->GetUsed(); }

    CMatchRunner::SSetup setup;
    CMatchRunner runner;
    Game* game = nullptr;
    CLevel* level_ = nullptr;
    CListSelection* selection = nullptr;
    CWorldMarkers markers;
};

TEST_F(WorldMarkersTest, TapMarkersStandOnTheGroundByTypeAndGoAfterTheirTime) {
    markers.Update(level_, game, 16.f);
    for (int i = 0; i < CWorldMarkers::INTERFACE_OBJECT_COUNT; ++i)
        EXPECT_FALSE(object(i)->IsEnabled()) << "marker " << i << " waits hidden";

    const float ground = game->m_terrain->GetGroundUnitZ(300.f, -200.f);
    markers.RestartClickTarget(*level_, *game, vector3df(300.f, -200.f, 999.f), 1);
    EXPECT_TRUE(object(CWorldMarkers::CLICK_TARGET_B)->IsEnabled());
    EXPECT_FALSE(object(CWorldMarkers::CLICK_TARGET_A)->IsEnabled());
    EXPECT_EQ(vector3df(300.f, -200.f, ground), object(CWorldMarkers::CLICK_TARGET_B)->GetPosition());

    // A move marker takes B's place.
    markers.RestartClickTarget(*level_, *game, vector3df(100.f, 100.f, 0.f), 0);
    EXPECT_TRUE(object(CWorldMarkers::CLICK_TARGET_A)->IsEnabled());
    EXPECT_FALSE(object(CWorldMarkers::CLICK_TARGET_B)->IsEnabled());

    // The sample markers have no "click" clip: they show for a while.
    markers.Update(level_, game, CWorldMarkers::PLAIN_MARKER_MS - 16);
    EXPECT_TRUE(object(CWorldMarkers::CLICK_TARGET_A)->IsEnabled());
    markers.Update(level_, game, 16.f);
    EXPECT_FALSE(object(CWorldMarkers::CLICK_TARGET_A)->IsEnabled());
}

TEST_F(WorldMarkersTest, PatrolFlagsAndAreaTargetFollowTheMatch) {
    Entity* unit = place(kvwriters::SKIRMISH_GUNNER, 1, 0.f, 0.f);
    ActionPatrol* patrol = new ActionPatrol(quarn::core::vector2df(800.f, 400.f));
    unit->ResetActions();
    unit->PushAction(patrol);
    patrol->Start(0);
    select({unit});
    game->m_aoeTargeting = true;
    game->m_aoeTargetPosition = vector3df(50.f, 60.f, 70.f);
    markers.Update(level_, game, 16.f);

    CGameObject* far = object(CWorldMarkers::PATROL_FLAG_FIRST);
    CGameObject* home = object(CWorldMarkers::PATROL_FLAG_SECOND);
    ASSERT_TRUE(far->IsEnabled());
    ASSERT_TRUE(home->IsEnabled());
    const quarn::core::vector2df& to = patrol->GetFarEnd();
    EXPECT_EQ(vector3df(to.X, to.Y, game->m_terrain->GetGroundUnitZ(to.X, to.Y) + CWorldMarkers::PATROL_FLAG_LIFT),
              far->GetPosition());
    EXPECT_EQ(patrol->GetHomeEnd().X, home->GetPosition().X);
    EXPECT_EQ(vector3df(50.f, 60.f, 90.f), object(CWorldMarkers::AOE_TARGET)->GetPosition());
    EXPECT_TRUE(object(CWorldMarkers::AOE_TARGET)->IsEnabled());

    // An enemy's patrol shows nothing, and the area target goes with the mode.
    unit->m_playerId = 2;
    game->m_aoeTargeting = false;
    markers.Update(level_, game, 16.f);
    EXPECT_FALSE(far->IsEnabled());
    EXPECT_FALSE(home->IsEnabled());
    EXPECT_FALSE(object(CWorldMarkers::AOE_TARGET)->IsEnabled());
}

TEST_F(WorldMarkersTest, RallyAndFlowMarkersOfTheSelection) {
    const CGameDatabase& db = *game->GetDatabase();
    Entity* refinery = place(kvwriters::SKIRMISH_REFINERY, 1, 0.f, 0.f);
    const UnitProps* centre = db.GetTemplateEquivalent(CGameDatabase::Unit[UNIT_COMMAND_CENTER], refinery->m_props->race);
    ASSERT_NE(nullptr, centre);
    const int centreIndex = centre->typeId - (refinery->m_props->typeId - kvwriters::SKIRMISH_REFINERY);
    // The first refinery's nearest centre is the one to the east; the
    // second refinery, nearer the western one, still points east.
    Entity* east = place(centreIndex, 1, 1200.f, 0.f);
    place(centreIndex, 1, -2000.f, 0.f);
    Entity* second = place(kvwriters::SKIRMISH_REFINERY, 1, -1400.f, 0.f);
    ASSERT_EQ(centre->typeId, east->m_props->typeId);
    // An enemy factory with a rally point, an enemy refinery with one.
    Entity* factory = place(kvwriters::SKIRMISH_FACTORY, 2, 2000.f, 2000.f);
    factory->m_rallyPoint = vector3df(2200.f, 2000.f, 0.f);
    Entity* enemyRefinery = place(kvwriters::SKIRMISH_REFINERY, 2, -2000.f, 2000.f);
    enemyRefinery->m_rallyPoint = vector3df(-2200.f, 2000.f, 0.f);
    refinery->m_constructionLeft = second->m_constructionLeft = enemyRefinery->m_constructionLeft = 0;

    const size_t flowBefore = used(CWorldMarkers::REFINERY_FLOW_POOL), rallyBefore = used(CWorldMarkers::RALLY_POOL);
    select({refinery, second, factory, enemyRefinery});
    markers.Update(level_, game, 16.f);
    const std::vector<CWorldMarkers::SRallyRecord>& records = markers.GetRallyRecords();
    ASSERT_EQ(3u, records.size()) << "the enemy factory shows no rally marker";
    EXPECT_EQ(refinery->m_id, records[0].entityId);
    EXPECT_EQ(int(CWorldMarkers::REFINERY_FLOW_POOL), records[0].pool);
    EXPECT_EQ(second->m_id, records[1].entityId);
    EXPECT_EQ(enemyRefinery->m_id, records[2].entityId);
    EXPECT_EQ(int(CWorldMarkers::RALLY_POOL), records[2].pool);
    for (int i = 0; i < 2; ++i) {
        const Entity* building = i == 0 ? refinery : second;
        vector3df d = east->m_position - building->m_position;
        d.normalize();
        const vector3df expected = building->m_position + d * building->m_radius +
                                   vector3df(0.f, 0.f, float(CWorldMarkers::RALLY_LIFT));
        const vector3df at = records[size_t(i)].marker->GetPosition();
        EXPECT_NEAR(expected.X, at.X, 1e-2f) << "refinery " << i << " points east";
        EXPECT_NEAR(expected.Y, at.Y, 1e-2f);
        EXPECT_NEAR(expected.Z, at.Z, 1e-2f);
        // (0, -1, 0) turned onto the way to the centre.
        const vector3df turned = records[size_t(i)].marker->GetRotationQuaternion() * vector3df(0.f, -1.f, 0.f);
        EXPECT_NEAR(d.X, turned.X, 1e-4f);
        EXPECT_NEAR(d.Y, turned.Y, 1e-4f);
    }
    EXPECT_EQ(vector3df(-2200.f, 2000.f, game->m_terrain->GetGroundUnitZ(-2200.f, 2000.f)),
              records[2].marker->GetPosition());
    ASSERT_EQ(1u, markers.GetRallyLines().size());
    EXPECT_EQ(flowBefore + 2, used(CWorldMarkers::REFINERY_FLOW_POOL));
    EXPECT_EQ(rallyBefore + 1, used(CWorldMarkers::RALLY_POOL));

    // Leaving the selection gives the markers back.
    select({factory});
    markers.Update(level_, game, 16.f);
    EXPECT_TRUE(markers.GetRallyRecords().empty());
    EXPECT_EQ(flowBefore, used(CWorldMarkers::REFINERY_FLOW_POOL));
    EXPECT_EQ(rallyBefore, used(CWorldMarkers::RALLY_POOL));

    // The level takes every element back: a marker it holds free again is
    // not shown any more, a new one is taken.
    select({refinery});
    markers.Update(level_, game, 16.f);
    level_->ResetPools();
    ASSERT_EQ(0u, used(CWorldMarkers::REFINERY_FLOW_POOL));
    markers.Update(level_, game, 16.f);
    ASSERT_EQ(1u, markers.GetRallyRecords().size());
    EXPECT_EQ(1u, used(CWorldMarkers::REFINERY_FLOW_POOL));
    EXPECT_EQ(level_->GetPool(CWorldMarkers::REFINERY_FLOW_POOL)->At(0), markers.GetRallyRecords()[0].marker);
}

TEST_F(WorldMarkersTest, RepairAnimationsFillTwentySlotsOfVisibleEntities) {
    std::vector<Entity*> repaired;
    for (int i = 0; i < 22; ++i) {
        Entity* e = place(kvwriters::SKIRMISH_FACTORY, 1, -2400.f + 200.f * float(i), 1000.f);
        e->m_beingRepaired = 1;
        e->m_visible = 1;
        repaired.push_back(e);
    }
    // One out of sight is skipped; of the 21 left only the first 20 show.
    repaired[3]->m_visible = 0;
    markers.Update(level_, game, 16.f);
    EXPECT_EQ(20u, used(CWorldMarkers::REPAIR_POOL));
    EXPECT_EQ(repaired[0]->m_position, markers.GetRepairSlot(0)->GetPosition());
    EXPECT_EQ(repaired[4]->m_position, markers.GetRepairSlot(3)->GetPosition());
    EXPECT_EQ(repaired[20]->m_position, markers.GetRepairSlot(19)->GetPosition());

    for (Entity* e : repaired)
        e->m_beingRepaired = 0;
    repaired[5]->m_beingRepaired = 1;
    markers.Update(level_, game, 16.f);
    EXPECT_EQ(1u, used(CWorldMarkers::REPAIR_POOL));
    EXPECT_EQ(nullptr, markers.GetRepairSlot(1));
}

TEST_F(WorldMarkersTest, ShootEffectsStandShortOfTheTargetAndNeverAtZeroDistance) {
    Entity* gunner = place(kvwriters::SKIRMISH_GUNNER, 1, 0.f, 0.f);
    Entity* unit = place(kvwriters::SKIRMISH_GUNNER, 2, 1000.f, 0.f);
    Entity* building = place(kvwriters::SKIRMISH_FACTORY, 2, 0.f, 2000.f);
    unit->m_visible = building->m_visible = 1;
    const struct {
        Entity* target;
        float radius;
        float expectedFraction;
        float lift;
    } cases[] = {
        {unit, 100.f, 0.9f, 100.f},      // short of the target by its radius
        {unit, 4000.f, 0.5f, 100.f},     // a radius past the shooter: half way
        {building, 500.f, 0.75f, 300.f}, // raised further on a building
    };
    const int pool = 6;
    for (const auto& c : cases) {
        c.target->m_radius = c.radius;
        const size_t before = used(pool);
        CGameObject* effect = CWorldMarkers::StartShootEffect(*level_, pool, *gunner, *c.target, -1);
        ASSERT_NE(nullptr, effect);
        EXPECT_EQ(before + 1, used(pool));
        const vector3df d = c.target->m_position - gunner->m_position;
        const vector3df expected = gunner->m_position + d * c.expectedFraction + vector3df(0.f, 0.f, c.lift);
        EXPECT_NEAR(expected.X, effect->GetPosition().X, 0.5f);
        EXPECT_NEAR(expected.Y, effect->GetPosition().Y, 0.5f);
        EXPECT_NEAR(expected.Z, effect->GetPosition().Z, 1e-3f);
        EXPECT_TRUE(effect->IsEnabled());
        const CPoolComponent* pooled = dynamic_cast<const CPoolComponent*>(effect->GetComponent(ECT_POOL));
        ASSERT_NE(nullptr, pooled);
        EXPECT_EQ(-1, pooled->GetLifetime());
    }

    // Nothing taken: at zero distance, for a target out of sight, for pool 0.
    const size_t before = used(pool);
    Entity* onTop = place(kvwriters::SKIRMISH_GUNNER, 2, 0.f, 0.f);
    onTop->m_position = gunner->m_position;
    onTop->m_visible = 1;
    EXPECT_EQ(nullptr, CWorldMarkers::StartShootEffect(*level_, pool, *gunner, *onTop, -1));
    unit->m_visible = 0;
    EXPECT_EQ(nullptr, CWorldMarkers::StartShootEffect(*level_, pool, *gunner, *unit, -1));
    unit->m_visible = 1;
    EXPECT_EQ(nullptr, CWorldMarkers::StartShootEffect(*level_, 0, *gunner, *unit, -1));
    EXPECT_EQ(before, used(pool));
}

// A fight of the sample match, everything selected, with or without the
// markers kept each tick on all it holds (all under repair with rally
// points for the markers' frame, a tap marker now and then).
uint64_t fight(bool withMarkers) {
    const CMatchRunner::SSetup setup =
        matchFiles(kvwriters::BuildSampleLevel(16, 6, {10002, 10003}), kvwriters::BuildGameDbSample(24));
    CMatchRunner runner;
    EXPECT_TRUE(runner.Load(setup));
    Game& game = *runner.GetGame();
    CListSelection* selection = new CListSelection();
    delete game.m_selection;
    game.m_selection = selection;
    CWorldMarkers markers;
    for (int tick = 1; tick <= 60; ++tick) {
        runner.Tick();
        // Both runs select everything: the selection is the player's.
        selection->current = EntityList();
        for (const auto& handle : game.m_entityManager->GetEntities())
            selection->current.AddEntity(handle->m_id);
        if (!withMarkers)
            continue;
        // What the markers read is put back before the next tick.
        struct SKept {
            Entity* e;
            quarn::u8 repaired;
            vector3df rally;
        };
        std::vector<SKept> kept;
        for (const auto& handle : game.m_entityManager->GetEntities()) {
            kept.push_back({handle.get(), handle->m_beingRepaired, handle->m_rallyPoint});
            handle->m_beingRepaired = 1;
            handle->m_rallyPoint = handle->m_position;
        }
        if (tick % 10 == 0)
            markers.RestartClickTarget(*runner.GetLevel(), game, vector3df(0.f, 0.f, 0.f), tick % 20 == 0);
        markers.Update(runner.GetLevel(), &game, 100.f);
        for (const SKept& k : kept) {
            k.e->m_beingRepaired = k.repaired;
            k.e->m_rallyPoint = k.rally;
        }
        if (tick == 30) {
            EXPECT_GT(runner.GetLevel()->GetPool(CWorldMarkers::REPAIR_POOL)->GetUsed(), 0u);
        }
    }
    return runner.Hash();
}

TEST(WorldMarkersMatch, TheStateHashIsTheSameWithMarkersOnAndOff) {
    kvtest::TempDataDir dir;
    EXPECT_EQ(fight(false), fight(true));
}

} // namespace
