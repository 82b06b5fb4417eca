/*
 * Tests how a level files, finds, places and frees its game objects. AddObject sorts an object
 * into the live list or the template cache, and ticks then move it and interpolation places its
 * scene node between two saved states. Entities are tied to objects by id through an explicit
 * binding, which the tests of frozen images and of placing build on. Each test needs start()
 * before it touches the level or the match. Tests that loop over cases call it again on every
 * pass.
 */
#include "LevelMatchFixture.h"
#include "support/sim/RecordingSceneNode.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <memory>
#include <vector>

namespace {

// A trigger that moves its object along x by every tick's length.
class MovingTrigger : public IComponent {
public:
    explicit MovingTrigger(CGameObject* owner) : IComponent(owner) {}
    // Reporting ECT_TRIGGER is what lets the level collect this component among its triggers and
    // lets GetComponent find it by that type.
    int GetType() const override { return ECT_TRIGGER; }
    void Update(int dt) override {
        ticks.push_back(dt);
        quarn::core::vector3df p = m_owner->GetPosition();
        p.X += (float)dt;
        m_owner->SetPosition(p);
    }
    std::vector<int> ticks;
};

class LevelObjectsTest : public LevelMatchFixture {
protected:
    // With the default NO_TEMPLATE the object goes to the live list when added; a real template
    // index sends it to the cache instead.
    CGameObject* object(int id, int templateIndex = CGameObject::NO_TEMPLATE) {
        CGameObject* o = new CGameObject();
        o->SetID(id);
        o->SetTemplateIndex(templateIndex);
        return o;
    }
    // The newest node is at nodes.back(), which tests use to reach the node of the object they
    // made last. The vector holds pointers, so node addresses stay valid as it grows.
    CGameObject* withNode(CGameObject* o) {
        nodes.emplace_back(new RecordingSceneNode());
        o->SetSceneNode(nodes.back().get());
        return o;
    }
    // Nodes outlive the level's objects, which drop them.
    std::vector<std::unique_ptr<RecordingSceneNode>> nodes;
};

TEST_F(LevelObjectsTest, ObjectsOfATemplateWaitInTheCacheOthersJoinTheListAndTheirTriggers) {
    start();
    CGameObject* prop = object(5);
    CGameObject* trigger = object(6);
    trigger->AddComponent(new MovingTrigger(trigger));
    CGameObject* first = object(7, 12);
    first->AddComponent(new MovingTrigger(first));
    CGameObject* second = object(8, 12);
    level->AddObject(prop, true);
    // The flag only decides whether the level updates the object; with false it is still listed
    // and its trigger is still collected.
    level->AddObject(trigger, false);
    level->AddObject(first, true);
    level->AddObject(second, true);

    // The trigger component of the cached object 7 must not show up either, which is why just one
    // trigger is expected although two were made.
    EXPECT_EQ((std::list<CGameObject*>{prop, trigger}), level->GetObjects());
    ASSERT_EQ(1u, level->GetTriggerComponents().size());
    EXPECT_EQ(trigger->GetComponent(ECT_TRIGGER), level->GetTriggerComponents()[0]);
    EXPECT_TRUE(prop->IsUpdatedByLevel());
    EXPECT_FALSE(trigger->IsUpdatedByLevel());

    const auto cached = level->GetObjectCache().equal_range(12);
    ASSERT_EQ(2, std::distance(cached.first, cached.second));
    EXPECT_EQ(first, cached.first->second) << "equal indices keep their insertion order";
    EXPECT_EQ(second, std::next(cached.first)->second);

    // Covers listed ids (5, 6), cached ids (7, 8) and an id that was never used (9); both lookups
    // must agree on all of them.
    for (int id : {5, 6, 7, 8, 9}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(level->FindObject(id), level->FindGlobalObject(id));
    }
    EXPECT_EQ(prop, level->FindObject(5));
    EXPECT_EQ(nullptr, level->FindObject(7)) << "the cache is not searched";
}

TEST_F(LevelObjectsTest, ASceneNodeFindsTheFirstObjectAboveIt) {
    start();
    CGameObject* outer = withNode(object(1));
    CGameObject* inner = withNode(object(2));
    RecordingSceneNode* outerNode = nodes[0].get();
    RecordingSceneNode* child = outerNode->AddChild("child");
    RecordingSceneNode* grandChild = child->AddChild("grandchild");
    level->AddObject(outer, true);
    level->AddObject(inner, true);
    RecordingSceneNode stray;

    EXPECT_EQ(outer, level->FindGlobalObjectBySceneNode(outerNode));
    // The search climbs from grandchild to child to outerNode before it meets a node that belongs
    // to an object.
    EXPECT_EQ(outer, level->FindGlobalObjectBySceneNode(grandChild));
    EXPECT_EQ(inner, level->FindGlobalObjectBySceneNode(nodes[1].get()));
    EXPECT_EQ(nullptr, level->FindGlobalObjectBySceneNode(&stray));
    EXPECT_EQ(nullptr, level->FindGlobalObjectBySceneNode(nullptr));
}

// The object is saved at x = 0 and stands at 66; each tick its trigger
// moves it by the tick's length after the state was saved.
TEST_F(LevelObjectsTest, ObjectsArePlacedBetweenTheirLastTwoTickStates) {
    struct {
        bool skipping;
        unsigned int elapsed;
        float x;
    } cases[] = {
        {false, 65, 65.f},  // no tick: 65/66 of the way from 0 to 66
        {false, 132, 132.f}, // two ticks: saved at 132 before the second, fraction 0
        {true, 800, 0.f},   // skipping: never placed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        start();
        CGameObject* o = withNode(object(3));
        o->AddComponent(new MovingTrigger(o));
        level->AddObject(o, true);
        level->AddInterpolatedObject(o);
        // Saves x = 0 as the earlier state, then moves on to 66. With 65 ms no tick runs and the
        // result is 0 + 66 * 65/66 = 65. With 132 ms the first tick saves 66 and moves to 132, the
        // second saves 132 and moves to 198, and with no time left over the saved 132 is shown.
        o->SaveState();
        o->SetPosition(quarn::core::vector3df(66.f, 0.f, 0.f));
        level->SetSkippingCinematic(c.skipping);
        level->UpdateGameLogic(c.elapsed);
        EXPECT_FLOAT_EQ(c.x, o->GetInterpolatedPosition().X);
        if (!c.skipping) {
            EXPECT_FLOAT_EQ(c.x, nodes.back()->position.X);
        }
        // Deleting the level takes its match along, so the next pass starts afresh. The null
        // pointer keeps TearDown from deleting the level a second time.
        delete level;
        level = nullptr;
    }
}

TEST_F(LevelObjectsTest, EntitiesAndTheirObjectsFindEachOther) {
    start();
    SEntitySpawn spawn;
    spawn.ownerId = 1;
    // This handle is local to the test body, so it is released before TearDown deletes the level
    // and the match with its entity manager.
    const ManagedPtr<Entity> entity = game->m_entityManager->CreateEntity(501, spawn);
    ASSERT_TRUE(entity);
    // ObjToEntity goes by the object's id, so sharing the entity's id is enough in this direction.
    // The way back needs a binding, which is not made here.
    CGameObject* shown = object(entity->m_id);
    CGameObject* orphan = object(77);
    level->AddObject(shown, true);
    level->AddObject(orphan, true);
    EXPECT_EQ(entity.get(), level->ObjToEntity(shown).get());
    EXPECT_FALSE(level->ObjToEntity(orphan));
    EXPECT_EQ(nullptr, level->EntityToObj(entity->m_id)) << "nothing bound yet";
}

TEST_F(LevelObjectsTest, SpawnTeamsSwapOnALowDrawAtMostOncePerLevel) {
    // The first seed whose first draw modulo 100 is the value.
    const auto seedDrawing = [](int value) {
        // Tries seeds upwards from 0 until one gives the wanted draw, so the cases don't depend on
        // hard-coded seeds.
        quarn::u32 seed = 0;
        while (CMatchRandom(seed).Below(100) != value)
            ++seed;
        return seed;
    };
    const struct {
        quarn::u32 seed;
        // The two draws sit on either side of the limit: 49 swaps the teams and 50 leaves them.
        bool swapped;
    } cases[] = {{seedDrawing(49), true}, {seedDrawing(50), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        start();
        std::unique_ptr<CWayPointObject> base(new CWayPointObject());
        base->m_baseLocation = true;
        base->m_team = 1;
        // Same team but not a base location, so it must keep team 1 even when the base is swapped.
        std::unique_ptr<CWayPointObject> plain(new CWayPointObject());
        plain->m_team = 1;
        level->GetMarkers().AddWayPoint(std::move(base));
        level->GetMarkers().AddWayPoint(std::move(plain));
        // Seeded right before the call, so draws made while the match was set up cannot shift the
        // result.
        game->m_seed.SetSeed(c.seed);
        level->RandomizeSpawnTeams();
        // The repeated call must neither draw nor swap; a second swap would turn team 2 back into
        // 1 and hide the first.
        level->RandomizeSpawnTeams();
        EXPECT_EQ(c.swapped ? 2 : 1, level->GetMarkers().GetWayPoints()[0]->m_team);
        EXPECT_EQ(1, level->GetMarkers().GetWayPoints()[1]->m_team);
        CMatchRandom once(c.seed);
        once.Next();
        EXPECT_EQ(once.GetSeed(), game->m_seed.GetSeed()) << "one draw, not two";
        delete level;
        level = nullptr;
    }
}

// A finished object (a remembered image that thawed) is freed: reset,
// hidden and, when it draws a unit template (0 included), cached and
// unlisted; one without a template has no cache and stays listed.
TEST_F(LevelObjectsTest, AFinishedObjectIsFreedIntoTheCacheOfItsTemplate) {
    for (int templateIndex : {int(CGameObject::NO_TEMPLATE), 0, 7}) {
        SCOPED_TRACE(templateIndex);
        start();
        CGameObject* done = withNode(object(4, templateIndex));
        // Never marked for freeing, so it has to stay listed in every case and shows that the
        // update removes nothing else.
        CGameObject* running = object(5);
        level->AddObject(done, true);
        level->UseGfxIndependent(done, 0);
        level->AddObject(running, true);
        done->SetFreezable(true);
        done->EnableFreeze(true);
        // The object is freezable but not frozen, so with this flag set the next Update already
        // treats it as thawed and frees it.
        done->SetFreeWhenUnfrozen(true);
        level->Update();

        const bool cached = templateIndex != CGameObject::NO_TEMPLATE;
        const std::list<CGameObject*> listed =
            cached ? std::list<CGameObject*>{running} : std::list<CGameObject*>{done, running};
        EXPECT_EQ(listed, level->GetObjects());
        EXPECT_EQ(cached ? 1u : 0u, level->GetObjectCache().count(templateIndex));
        // A cleared freezable flag is the visible sign that the object was reset, with or without
        // a template.
        EXPECT_FALSE(done->IsFreezable());
        if (cached) {
            EXPECT_FALSE(nodes.back()->visible);
        }
    }
}

} // namespace

namespace {

// An enemy building (player 2) on tile (3, 4) of a 16 x 16 terrain, its
// scene object bound and frozen.
class FrozenObjectsTest : public LevelObjectsTest {
protected:
    // Already calls start(), so tests of this class must not call it themselves.
    void SetUp() override {
        LevelObjectsTest::SetUp();
        start();
        game->AddPlayer(2, 2, 1);
        std::vector<int> flags(16 * 16, 0);
        // A side of 16 tiles has 17 corner points, hence 17 * 17 heights. The bounds span 3200
        // units a side, which makes a tile 200 units wide.
        std::vector<float> heights(17 * 17, 0.f);
        float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
        ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
        SEntitySpawn spawn;
        spawn.ownerId = 2;
        spawn.halfSize = 150;
        building = game->m_entityManager->CreateEntity(700, spawn);
        ASSERT_TRUE(building);
        // The tile index is x + y * 16, here 3 + 64 = 67; the shift by 4 matches the terrain's
        // width of 16.
        building->m_visionTile = 3 + (4 << 4);
        image = object(700);
        image->SetFreezable(true);
        image->EnableFreeze(true);
        image->SetFrozen(true);
        level->AddObject(image, true);
        // AddObject alone does not tie the image to its entity, even with the same id; the
        // frozen-object calls need this binding.
        level->BindEntityObject(700, image);
    }

    void TearDown() override {
        // The handle goes before the match's entity manager.
        building = ManagedPtr<Entity>();
        LevelObjectsTest::TearDown();
    }

    ManagedPtr<Entity> building;
    CGameObject* image = nullptr;
};

TEST_F(FrozenObjectsTest, OnlyAFrozenObjectIsRemembered) {
    EXPECT_TRUE(level->IsEntityObjectFrozen(700));
    // With the image thawed there is nothing to remember, so adding the building must leave the
    // list empty.
    image->SetFrozen(false);
    level->AddFrozenObject(building);
    EXPECT_TRUE(level->GetFrozenObjects().empty());
    EXPECT_FALSE(level->IsEntityObjectFrozen(700));

    image->SetFrozen(true);
    level->AddFrozenObject(building);
    ASSERT_EQ(1u, level->GetFrozenObjects().size());
    const SFrozenObject* frozen = level->GetFrozenObjects()[0];
    EXPECT_EQ(image, frozen->object);
    // The record carries its own tile, owner and radius, taken from the entity: tile 67, player 2
    // and the spawn's half size of 150.
    EXPECT_EQ(3 + (4 << 4), frozen->tile);
    EXPECT_EQ(2, frozen->owner);
    EXPECT_EQ(150, frozen->radius);
    EXPECT_TRUE(image->IsFreeWhenUnfrozen());

    // Without the binding the entity no longer leads to an object, so the next add is ignored and
    // the earlier record stays as it was.
    level->UnbindEntityObject(700);
    level->AddFrozenObject(building);
    EXPECT_EQ(1u, level->GetFrozenObjects().size()) << "an entity without an object leaves nothing";
}

TEST_F(FrozenObjectsTest, TheImageGoesOnceItsTileIsSeenOrItsOwnerIsAnAlly) {
    level->AddFrozenObject(building);
    level->UpdateFrozenObjectsVisibility();
    EXPECT_EQ(1u, level->GetFrozenObjects().size()) << "the tile was never seen";
    EXPECT_TRUE(image->IsFrozen());

    // Makes the building's tile seen, so the next visibility update drops the record and thaws the
    // image. The image itself is freed later, by the level's Update.
    game->m_terrain->GetFog().UpdateArea(3, 4, 1, 0, true);
    level->UpdateFrozenObjectsVisibility();
    EXPECT_TRUE(level->GetFrozenObjects().empty());
    EXPECT_FALSE(image->IsFrozen());
    level->Update();
    EXPECT_EQ(nullptr, level->FindObject(700)) << "the unfrozen image frees itself";

    // An alliance unfreezes an image on a tile never seen.
    building->m_visionTile = 10 + (10 << 4);
    // Freeing did not delete the image, so the same object can be bound and frozen again. It has
    // to be frozen before AddFrozenObject, which ignores thawed objects.
    level->BindEntityObject(700, image);
    image->SetFrozen(true);
    level->AddFrozenObject(building);
    game->GetPlayerById(1, true)->AddRelation(*game, 2, RELATION_ALLIANCE);
    level->UpdateFrozenObjectsVisibility();
    EXPECT_TRUE(level->GetFrozenObjects().empty());
}

} // namespace

namespace {

TEST_F(LevelObjectsTest, APlacedEntityObjectJumpsWithoutInterpolating) {
    start();
    CGameObject* o = withNode(object(40));
    level->AddObject(o, true);
    level->AddInterpolatedObject(o);
    level->PlaceEntityObject(40, quarn::core::vector3df(10.f, 20.f, 0.f), quarn::core::vector3df(1.f, 0.f, 0.f));
    EXPECT_EQ(0.f, o->GetPosition().X) << "not bound yet: nothing moves";

    level->BindEntityObject(40, o);
    level->PlaceEntityObject(40, quarn::core::vector3df(10.f, 20.f, 0.f), quarn::core::vector3df(1.f, 0.f, 0.f));
    // Placing must write the saved state as well as the current one, since interpolation starts
    // from the saved state.
    EXPECT_EQ(10.f, o->GetSavedPosition().X);
    EXPECT_EQ(20.f, o->GetSavedPosition().Y);
    // The model faces along negative y, so a facing of (1, 0, 0) needs a quarter turn that carries
    // (0, -1, 0) onto the x axis.
    quarn::core::vector3df forward(0.f, -1.f, 0.f);
    forward = o->GetSavedRotation() * forward;
    EXPECT_NEAR(1.f, forward.X, 1e-5f) << "the model's forward axis turns onto the facing";
    // Halfway between two equal states is still 10; had the saved position stayed at 0, this would
    // give 5 and the object would visibly slide.
    level->InterpolateGameObjectsState(0.5f);
    EXPECT_EQ(10.f, o->GetInterpolatedPosition().X);
}

} // namespace
