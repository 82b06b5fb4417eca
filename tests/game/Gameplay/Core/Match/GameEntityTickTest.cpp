/*
 * Runs the game's per-entity pass on one chosen entity at a time and checks what it leaves on the
 * entity, on its scene object and in the calls the host recorded. The fixture builds a small
 * sloped match, Make spawns an entity into it, Attach optionally binds a scene object, and Pass
 * runs the update. Without Attach the host answers null for the entity's object, which is how a
 * headless run is played. Entity, object and host keep their state between passes, so several
 * tests run the pass again after changing one input to see the transition.
 */
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/RecordingSceneNode.h"
#include "support/sim/ScriptedAction.h"
#include "support/sim/SimStatics.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace {

typedef quarn::core::vector3df vector3df;

// The level's scene side for the entity pass: objects bound to entities by
// id, the camera window as a flag, and the transparency the pass asked for.
class ObjectMatchHost : public RecordingMatchHost {
public:
    CGameObject* EntityToObj(int entityId) const override {
        const auto found = objects.find(entityId);
        // An entity that was never bound gives null, so the pass has to manage without a scene
        // object.
        return found == objects.end() ? nullptr : found->second;
    }
    // The coordinates are ignored: a test moves the whole camera window on or off with one flag.
    bool CheckVisibleInTerrain(float, float) const override { return inWindow; }
    bool MakeObjectTransparent(CGameObject*, const quarn::u8 rgba[4], int layer, bool flags) override {
        colour = {rgba[0], rgba[1], rgba[2], rgba[3]};
        transparentLayer = layer;
        transparentFlags = flags;
        // Reports true just when the material really changes. A second request in a row still
        // records its colour and layer but returns false, and RestoreObjectTransparent mirrors
        // this in the other direction.
        const bool switched = materialSet != 1;
        materialSet = 1;
        return switched;
    }
    bool RestoreObjectTransparent(CGameObject*) override {
        const bool switched = materialSet != 0;
        materialSet = 0;
        return switched;
    }
    void UpdateSelectedObject(const ManagedPtr<Entity>& entity, CGameObject*) override {
        markers.push_back(entity->m_id);
    }
    // Just the id is noted, so a test can tell that the old object was handed to the fog without
    // building a frozen image.
    void AddFrozenObject(const ManagedPtr<Entity>& entity) override { frozenHandedOver.push_back(entity->m_id); }
    // Binding as the level does it; spawned objects come from spare.
    CGameObject* SpawnGfxObject(CTemplateNONE&, bool) override { return spare; }
    void AttachGfxToEntity(CGameObject* object, const ManagedPtr<Entity>& entity) override {
        // Assignment replaces an earlier binding, so after a swap the entity's id leads to the new
        // object alone.
        objects[entity->m_id] = object;
    }
    void FreeGfx(CGameObject* object, bool, bool) override {
        for (auto it = objects.begin(); it != objects.end(); ++it)
            if (it->second == object) {
                // Erasing invalidates the iterator, so the loop has to end here. The object itself
                // is not deleted, because the host holds plain pointers to objects owned by the
                // tests.
                objects.erase(it);
                return;
            }
    }

    std::map<int, CGameObject*> objects;
    bool inWindow = true;
    // No byte can equal -1, so a colour check cannot pass before the pass has asked for
    // transparency.
    std::array<int, 4> colour{{-1, -1, -1, -1}};
    int transparentLayer = 0;
    bool transparentFlags = false;
    // 0 stands for the normal material and 1 for the transparent one; tests also set it by hand to
    // start a row from a known state.
    int materialSet = 0;
    std::vector<int> markers;
    std::vector<int> frozenHandedOver;
    CGameObject* spare = nullptr;
};

// A match with the local player 0 and an enemy 1 on an 8 x 8 terrain whose
// corners rise 40 units per tile along x; entities may get a scene object
// with a recording node.
class EntityTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static simulation state outlives a single test, so it is reset before the game is
        // created.
        ASSERT_TRUE(ResetSimulationStatics());
        game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        game->SetMainPlayerId(0, false);
        game->AddPlayer(0, 0, 0);
        game->AddPlayer(1, 0, 1);
        std::vector<int> flags(64, 0);
        // An 8 x 8 grid has 9 x 9 = 81 corners, stored row by row, which gives the index y * 9 +
        // x. The last corner of a row is 40 * 8 = 320 high, the upper z bound below.
        std::vector<float> heights(81);
        for (int y = 0; y <= 8; ++y)
            for (int x = 0; x <= 8; ++x)
                heights[size_t(y * 9 + x)] = 40.f * float(x);
        // The map spans 1600 units over 8 tiles, so a tile is 200 units wide and the origin lies
        // on the corner between the middle tiles.
        float bounds[6] = {-800.f, -800.f, 0.f, 800.f, 800.f, 320.f};
        ASSERT_EQ(0, game->InitTerrain(8, 8, flags.data(), heights.data(), bounds));
        // The object host is shared by all scene objects through a static call. TearDown takes it
        // away again before the fixture's member is destroyed.
        CGameObject::SetHost(&objectHost);
    }
    void TearDown() override {
        CGameObject::SetHost(nullptr);
        // The objects point at nodes they do not own; clearing them here lets them go while the
        // nodes are still alive.
        objects.clear();
        delete game;
        // The static pointer would otherwise still hold the address of the deleted game when the
        // next test starts.
        Game::s_game = nullptr;
    }

    // kinds is a bit mask with one bit per entity kind, so a caller can combine several, as the
    // refinery cases do with building and gathering building.
    ManagedPtr<Entity> Make(quarn::u32 kinds, int owner, float x, float y, const UnitProps* props = nullptr) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        // A height of 500 is above the terrain's highest corner at 320, so an entity set down on
        // the ground can be told from one that kept its height.
        spawn.position = vector3df(x, y, 500.f);
        spawn.props = props;
        return game->m_entityManager->CreateEntity(0, spawn);
    }
    ManagedPtr<Entity> Unit(int owner, float x = 0.f, float y = 0.f) { return Make(1u << EEK_UNIT, owner, x, y); }
    ManagedPtr<Entity> Building(int owner, float x = 0.f, float y = 0.f) {
        return Make(1u << EEK_BUILDING, owner, x, y);
    }

    // Gives the entity a scene object with a node of the given children.
    CGameObject& Attach(const ManagedPtr<Entity>& e, const std::vector<std::string>& children = {}) {
        nodes.push_back(std::make_unique<RecordingSceneNode>("root"));
        for (const std::string& child : children)
            nodes.back()->AddChild(child);
        objects.push_back(std::make_unique<CGameObject>());
        CGameObject& object = *objects.back();
        object.SetSceneNode(nodes.back().get());
        object.SetID(e->m_id);
        host.objects[e->m_id] = &object;
        return object;
    }
    // The index is the order of the Attach calls, starting at 0. The child must have been named in
    // Attach, since the result is dereferenced without a check.
    RecordingSceneNode& Child(size_t object, const std::string& name) {
        return *static_cast<RecordingSceneNode*>(nodes[object]->FindNode(name.c_str()));
    }

    // Calls the update directly with a fixed step of 66, so no other entity is processed in
    // between. alive is passed by the caller and is independent of the entity's health.
    void Pass(const ManagedPtr<Entity>& e, bool alive = true) { game->UpdateEntity(e, 66, alive); }

    ObjectMatchHost host;
    RecordingGameObjectHost objectHost;
    Game* game = nullptr;
    std::vector<std::unique_ptr<RecordingSceneNode>> nodes;
    std::vector<std::unique_ptr<CGameObject>> objects;
};

TEST_F(EntityTickTest, GroundUnitsStandOnTheSlopeOthersKeepTheirHeight) {
    // x = 130 lies 930 / 200 = 4.65 tiles from the edge, about 186 high on an even slope. The
    // expected value comes from the terrain itself, so the test does not depend on how it
    // interpolates.
    const float ground = game->m_terrain->GetGroundUnitZ(130.f, 20.f);
    ASSERT_GT(ground, 0.f);
    struct Case {
        const char* name;
        quarn::u32 kinds;
        int layer;
        bool jumping;
        float z;
    } cases[] = {
        {"ground unit", 1u << EEK_UNIT, EML_GROUND, false, ground},
        {"air unit", 1u << EEK_UNIT, EML_AIR, false, 500.f},
        {"jumping unit", 1u << EEK_UNIT, EML_GROUND, true, 500.f},
        {"objective", 1u << EEK_OBJECTIVE, EML_GROUND, false, 500.f},
    };
    // Each row changes one condition of the first: layer, jumping or kind. Any one of them is
    // enough to keep the spawn height of 500, and x must not move in any case.
    for (const Case& c : cases) {
        ManagedPtr<Entity> e = Make(c.kinds, 0, 130.f, 20.f);
        e->m_layer = c.layer;
        e->m_jumping = c.jumping;
        Pass(e);
        EXPECT_EQ(c.z, e->m_position.Z) << c.name;
        EXPECT_EQ(130.f, e->m_position.X) << c.name;
    }
}

TEST_F(EntityTickTest, UnitsWithoutATurretTurnTheirBodyToTheAim) {
    WeaponProps plain, turret;
    turret.turret = 1;
    UnitProps withoutTurret, withTurret;
    withoutTurret.weapons[0] = &plain;
    // The turret sits in the second weapon slot while the plain weapon of the other unit is in the
    // first, so the pass has to look beyond slot 0.
    withTurret.weapons[1] = &turret;
    for (const UnitProps* props : {&withoutTurret, &withTurret}) {
        ManagedPtr<Entity> e = Make(1u << EEK_UNIT, 0, 0.f, 0.f, props);
        e->m_direction = vector3df(1.f, 0.f, 0.f);
        // The aim has an upward part of 0.5, but the body is expected to turn to (0, 1, 0): the
        // height is dropped so that the unit stays upright.
        e->m_weaponDirection = vector3df(0.f, 1.f, 0.5f);
        e->m_faceWeaponDir = 1;
        Pass(e);
        const bool turns = props == &withoutTurret;
        // The request is cleared once the body has turned. With a turret it stays set and the
        // direction is untouched.
        EXPECT_EQ(turns ? 0 : 1, e->m_faceWeaponDir);
        EXPECT_EQ(turns ? vector3df(0.f, 1.f, 0.f) : vector3df(1.f, 0.f, 0.f), e->m_direction);
    }
}

TEST_F(EntityTickTest, DeadEntitiesLeaveNoOccupancyButKeepTheirVisibleFlag) {
    Terrain& terrain = *game->m_terrain;
    for (bool alive : {true, false}) {
        // Occupancy left by the living entity of the first round would hide the result for the
        // dead one on the same tile.
        terrain.ResetEntityMatrix();
        ManagedPtr<Entity> e = Unit(0, 300.f, 300.f);
        // Starting from 0 shows that the pass itself sets the flag, for the dead entity too.
        e->m_visible = 0;
        Pass(e, alive);
        EXPECT_EQ(alive, terrain.GetOccupancy(terrain.GetTileIndexFromPos(300.f, 300.f)) != 0);
        EXPECT_EQ(1, e->m_visible) << "the local player's own";
    }
}

TEST_F(EntityTickTest, OnScreenFollowsVisibilityAndTheCameraWindow) {
    ManagedPtr<Entity> enemy = Unit(1, 300.f, 300.f);
    CGameObject& object = Attach(enemy);
    Pass(enemy);
    EXPECT_EQ(0, object.GetOnScreen()) << "the enemy is in the fog";
    // The counter goes up only for objects that end up on screen, so the fogged enemy adds nothing
    // here and the later total is 1 for the unit in view.
    EXPECT_EQ(0, game->m_onScreenCount);

    ManagedPtr<Entity> mine = Unit(0, 300.f, 300.f);
    CGameObject& own = Attach(mine);
    // Being the player's own is not enough: the same unit is off screen until the window flag is
    // set as well.
    host.inWindow = false;
    Pass(mine);
    EXPECT_EQ(0, own.GetOnScreen());
    host.inWindow = true;
    Pass(mine);
    EXPECT_EQ(1, own.GetOnScreen());
    EXPECT_EQ(1, game->m_onScreenCount);
    EXPECT_EQ(vector3df(300.f, 300.f, mine->m_position.Z), own.GetPosition());
}

// Seen once, then fogged: frozen; seen again: unfrozen in the same pass.
TEST_F(EntityTickTest, EnemyBuildingFreezesUnderFogOnceSeen) {
    ManagedPtr<Entity> building = Building(1, 300.f, 300.f);
    CGameObject& object = Attach(building);
    Terrain& terrain = *game->m_terrain;
    int tx, ty;
    terrain.GetCoordFromPos(300.f, 300.f, tx, ty);
    terrain.InitMinimapData(8);

    Pass(building);
    EXPECT_TRUE(object.IsFreezable());
    // Freezable and freeze-enabled are separate steps. An enemy building qualifies at once, but it
    // may freeze only after the local player has seen it, or the fog would reveal a building never
    // found.
    EXPECT_FALSE(object.IsFreezeEnabled()) << "not seen yet";

    // Gives player 0 sight within radius 2 of the building's tile. Opening the fog counts in the
    // next pass without a call to UpdateVisibility, unlike closing it.
    terrain.UpdateAreaVisibility(tx, ty, 2, 0, true);
    Pass(building);
    EXPECT_TRUE(object.IsFreezeEnabled());
    EXPECT_FALSE(object.IsFrozen());

    // The fog closes once the tile has faded back to explored.
    terrain.UpdateAreaVisibility(tx, ty, 2, 0, false);
    // Taking the sight away only starts the fade; 100 steps of 66 add up to 6600, enough for it to
    // finish before the pass.
    for (int i = 0; i < 100; ++i)
        terrain.UpdateVisibility(66);
    Pass(building);
    EXPECT_EQ(0, building->m_visible);
    EXPECT_TRUE(object.IsFrozen());

    terrain.UpdateAreaVisibility(tx, ty, 2, 0, true);
    Pass(building);
    EXPECT_FALSE(object.IsFrozen());

    // Without fog nothing stays frozen.
    object.SetFrozen(true);
    game->m_fogOfWar = false;
    Pass(building);
    EXPECT_FALSE(object.IsFrozen());
}

// A remembered building that became the local player's: its old object is
// left to the fog as an image and the entity gets a fresh one.
TEST_F(EntityTickTest, CapturedBuildingTradesItsRememberedObjectForAFreshOne) {
    ManagedPtr<Entity> building = Building(1, 300.f, 300.f);
    CGameObject& old = Attach(building);
    // With the fog off the first pass sees the building and makes its object freezable, without
    // freezing it.
    game->m_fogOfWar = false;
    Pass(building);
    ASSERT_TRUE(old.IsFreezable());

    CGameObject fresh;
    host.spare = &fresh;
    // A change of owner is all the pass gets to notice the capture: the object is still freezable
    // although the building now belongs to the local player.
    building->m_playerId = 0;
    Pass(building);
    EXPECT_EQ(std::vector<int>{building->m_id}, host.frozenHandedOver);
    EXPECT_EQ(&fresh, host.EntityToObj(building->m_id));
    EXPECT_EQ(1, fresh.GetOnScreen());
    EXPECT_EQ(300.f, fresh.GetPosition().X) << "the pass went on with the fresh object";
    // The player's own building has no need of a remembered image, so the new object must not
    // inherit the property that triggered the swap.
    EXPECT_FALSE(fresh.IsFreezable());
    // fresh is a local and is destroyed before TearDown deletes the game, so the map must not keep
    // its address.
    host.objects.clear();
}

TEST_F(EntityTickTest, StealthedUnitsAreSeeThroughAndEnemiesLeaveTheSelection) {
    EntityList& selection = *game->GetMainPlayer()->group;
    struct Case {
        const char* name;
        int owner;
        int alpha;
        bool staysSelected;
    } cases[] = {
        {"own", 0, 150, true},
        {"enemy", 1, 30, false},
    };
    for (const Case& c : cases) {
        ManagedPtr<Entity> e = Unit(c.owner, 300.f, 300.f);
        Attach(e, {"shadow"});
        e->m_stealthed = 1;
        // Seen through the fog: as a detector would show it.
        game->m_fogOfWar = false;
        selection.AddEntity(e);
        e->m_highlighted = 1;
        // Puts the material back to normal so that each row starts with a real switch to
        // transparent.
        host.materialSet = 0;
        Pass(e);
        EXPECT_EQ((std::array<int, 4>{{255, 255, 255, c.alpha}}), host.colour) << c.name;
        EXPECT_EQ(-16000, host.transparentLayer) << c.name;
        // The object attached last is the one of this row, hence the index nodes.size() - 1.
        EXPECT_FALSE(Child(nodes.size() - 1, "shadow").visible) << c.name;
        EXPECT_EQ(c.staysSelected, selection.IsEntityInList(e->m_id)) << c.name;
        EXPECT_EQ(0, e->m_highlighted) << c.name;

        // Out of stealth the object is restored and its shadow shows again.
        e->m_stealthed = 0;
        Pass(e);
        EXPECT_EQ(0, host.materialSet) << c.name;
        EXPECT_TRUE(Child(nodes.size() - 1, "shadow").visible) << c.name;
    }
}

// Leaving the selections is synced state: it happens for every player that
// regards the stealthed unit as an enemy, local or not, and for a unit with
// no scene object as for one with, so that every peer and a headless run
// keep the same selections.
TEST_F(EntityTickTest, StealthedUnitsLeaveEveryEnemysSelectionWithOrWithoutAnObject) {
    // Both selections are taken from the players themselves, so the result for player 1 is checked
    // although player 0 is the local one.
    EntityList& mine = *game->GetPlayerById(0, false)->group;
    EntityList& theirs = *game->GetPlayerById(1, false)->group;
    for (const bool withObject : {false, true}) {
        SCOPED_TRACE(withObject ? "with a scene object" : "headless");
        ManagedPtr<Entity> own = Unit(0, 100.f, 100.f);
        ManagedPtr<Entity> enemy = Unit(1, 300.f, 300.f);
        if (withObject) {
            Attach(own);
            Attach(enemy);
        }
        // Each group holds both units, so one pass per unit shows both outcomes: its owner keeps
        // it and the other player loses it.
        for (EntityList* group : {&mine, &theirs}) {
            group->AddEntity(own);
            group->AddEntity(enemy);
        }
        own->m_stealthed = 1;
        enemy->m_stealthed = 1;
        Pass(own);
        Pass(enemy);
        EXPECT_TRUE(mine.IsEntityInList(own->m_id));
        EXPECT_FALSE(mine.IsEntityInList(enemy->m_id));
        EXPECT_FALSE(theirs.IsEntityInList(own->m_id));
        EXPECT_TRUE(theirs.IsEntityInList(enemy->m_id));
        // Out of stealth, nobody is taken out.
        own->m_stealthed = 0;
        // Puts back the two units that were just removed, so that a pass without stealth has
        // something it could wrongly take out.
        mine.AddEntity(enemy);
        theirs.AddEntity(own);
        enemy->m_stealthed = 0;
        Pass(own);
        Pass(enemy);
        EXPECT_TRUE(mine.IsEntityInList(enemy->m_id));
        EXPECT_TRUE(theirs.IsEntityInList(own->m_id));
        // The groups belong to the players and last through both rounds; emptying them keeps the
        // headless units out of the round with objects.
        mine.RemoveEntity(own->m_id).RemoveEntity(enemy->m_id);
        theirs.RemoveEntity(own->m_id).RemoveEntity(enemy->m_id);
    }
}

// A bomb order with a fixed total time and remaining fraction.
class TimedBomb : public ScriptedAction {
public:
    // Both values stay constant, so a row can place the bomb in any part of its countdown without
    // running time forward.
    TimedBomb(int total, float left) : ScriptedAction(ACTION_TIMED_BOMB, 0), m_total(total), m_left(left) {}
    int GetTotalTime() const override { return m_total; }
    float GetTimeLeftFactor() const override { return m_left; }

private:
    int m_total;
    float m_left;
};

// The pulse is deepest (v = 55) a quarter period after it started: the
// frame time that gives the deepest red tells the period.
TEST_F(EntityTickTest, EmptyResourceBuildingsAndBombsPulseRed) {
    // The periods fit total / 3, / 6 and / 12 for the three thirds: 9000 gives 3000, then 1500,
    // and 12000 gives 1000. The short bomb would come to 1200 / 12 = 100 but is expected at 300, a
    // lower limit that keeps the pulse from flickering.
    struct Case {
        const char* name;
        int bombTotal; // 0: a refinery without its field
        float left;
        unsigned int period;
    } cases[] = {
        {"refinery without field", 0, 1.f, 3000},
        {"bomb, first third", 9000, 0.9f, 3000},
        {"bomb, second third", 9000, 0.5f, 1500},
        {"bomb, last third", 12000, 0.2f, 1000},
        {"short bomb", 1200, 0.2f, 300},
    };
    for (const Case& c : cases) {
        ManagedPtr<Entity> e =
            Make((1u << EEK_BUILDING) | (c.bombTotal ? 0u : 1u << EEK_GATHERING_BUILDING), 0, 300.f, 300.f);
        CGameObject& object = Attach(e);
        if (c.bombTotal)
            e->PushBehavior(new TimedBomb(c.bombTotal, c.left));
        // The clock has to stand at 0 when the pulse starts, so that the later frame time equals
        // the time elapsed. For a period of 1500 it is then set to 375; a pulse of 3000 would be
        // only an eighth through and paler.
        objectHost.frameTime = 0;
        object.StartPulse();
        objectHost.frameTime = c.period / 4;
        Pass(e);
        EXPECT_EQ((std::array<int, 4>{{255, 100, 100, 255}}), host.colour) << c.name;
        EXPECT_EQ(0, host.transparentLayer) << c.name;
        EXPECT_FALSE(host.transparentFlags) << c.name;
    }
}

TEST_F(EntityTickTest, BuildingsRiseAsTheyAreBuilt) {
    BuildStatsProps stats;
    stats.buildTime = 1000;
    UnitProps props;
    props.buildStats = &stats;
    ManagedPtr<Entity> e = Make(1u << EEK_BUILDING, 0, 300.f, 300.f, &props);
    CGameObject& object = Attach(e);
    nodes.back()->box = quarn::core::aabbox3df(-50.f, -50.f, 0.f, 50.f, 50.f, 200.f);
    // 750 of 1000 is still to be built, so three quarters of the 200-unit box is below ground: 200
    // * 0.75 = 150. Only the scene object is lowered, not the entity.
    e->m_constructionLeft = 750;
    e->m_anim = ANIM_IDLE;
    Pass(e);
    EXPECT_EQ(e->m_position.Z - 150.f, object.GetPosition().Z);
    EXPECT_NE(0.f, e->m_position.Z) << "the entity stands on the ground itself";
}

TEST_F(EntityTickTest, FlyerLosesItsShadowWhenItDies) {
    ManagedPtr<Entity> e = Unit(0, 300.f, 300.f);
    e->m_layer = EML_AIR;
    Attach(e, {"shadow"});
    Pass(e);
    EXPECT_TRUE(Child(0, "shadow").visible);
    // The pass is still called with alive set, so it is the health of 0 that hides the flyer's
    // shadow.
    e->m_health = 0.f;
    Pass(e);
    EXPECT_FALSE(Child(0, "shadow").visible);
}

// An object coming into view starts its interpolation where it now is.
TEST_F(EntityTickTest, ObjectEnteringTheViewDoesNotGlideIn) {
    ManagedPtr<Entity> e = Unit(0, 300.f, 300.f);
    CGameObject& object = Attach(e);
    Pass(e);
    // On the very first pass the object has no earlier on-screen state to come back from, so its
    // saved position is not brought up to date.
    EXPECT_NE(object.GetPosition(), object.GetSavedPosition()) << "undecided before: no save";

    host.inWindow = false;
    Pass(e);
    // The unit moves 200 units while out of view. If the old saved position were kept, the object
    // would slide across that distance when it reappears.
    e->m_position.X = 500.f;
    host.inWindow = true;
    Pass(e);
    EXPECT_EQ(object.GetPosition(), object.GetSavedPosition());
}

TEST_F(EntityTickTest, SelectedAndHighlightedEntitiesGetTheirMarker) {
    ManagedPtr<Entity> selected = Unit(0, 300.f, 300.f);
    ManagedPtr<Entity> highlighted = Unit(0, 100.f, 300.f);
    ManagedPtr<Entity> neither = Unit(0, -100.f, 300.f);
    for (const ManagedPtr<Entity>* e : {&selected, &highlighted, &neither})
        Attach(*e);
    // The marker has two independent causes, selection and highlight, and each is given to one
    // entity; the third has neither and must stay out of the list.
    game->GetMainPlayer()->group->AddEntity(selected);
    highlighted->m_highlighted = 1;
    for (const ManagedPtr<Entity>* e : {&selected, &highlighted, &neither})
        Pass(*e);
    EXPECT_EQ((std::vector<int>{selected->m_id, highlighted->m_id}), host.markers);
    EXPECT_EQ(0, highlighted->m_highlighted) << "the tick's highlight lasts one pass";
}

TEST_F(EntityTickTest, AnimationFollowsTheEntitysClip) {
    ManagedPtr<Entity> e = Unit(0, 300.f, 300.f);
    CGameObject& object = Attach(e);
    RecordingAnimationComponent* animation = new RecordingAnimationComponent({"idle", "walk"});
    object.AddComponent(animation);
    // Index 1 is the walk clip, which differs from the first clip in the list, so a default index
    // of 0 would fail the check.
    e->m_clipId = 1;
    e->m_animLoop = 1;
    Pass(e);
    // The second pass finds the same clip already running. Starting it again each pass would hold
    // the animation at its first frame.
    Pass(e);
    EXPECT_EQ(std::vector<int>{1}, animation->played) << "played once, not restarted";
    EXPECT_TRUE(animation->controller.loop);
    EXPECT_EQ(e->GetCurrentAnimSpeedFactor(), animation->controller.speed);

    // A refinery's work speeds up with its gatherers.
    ManagedPtr<Entity> refinery = Make((1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING), 0, 300.f, 300.f);
    ManagedPtr<Entity> field = Make(1u << EEK_RESOURCE, 0, 300.f, 500.f);
    // With a field attached the refinery counts as working and does not get the red pulse of an
    // empty one.
    refinery->m_attached = field;
    // Two entries mean two gatherers inside. Their number sets the speed, the base factor times 2
    // plus 0.1, while the health values 7 and 8 do not enter into it.
    refinery->m_storedWorkerHealth = {7, 8};
    CGameObject& works = Attach(refinery);
    RecordingAnimationComponent* working = new RecordingAnimationComponent({"work"});
    works.AddComponent(working);
    Pass(refinery);
    EXPECT_FLOAT_EQ(refinery->GetCurrentAnimSpeedFactor() * 2.f + 0.1f, working->controller.speed);
}

} // namespace
