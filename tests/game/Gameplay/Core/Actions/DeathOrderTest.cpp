#include "../Commands/ProductionMatchFixture.h"

#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Actions/ActionSelfdestruct.h"
#include "Gameplay/Core/Actions/ActionTimedBomb.h"
#include "Gameplay/Core/Actions/ActionTransform.h"
#include "Gameplay/Core/Actions/ActionTransformFindPos.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <functional>
#include <string>
#include <vector>

using quarn::core::vector2df;
using quarn::core::vector3df;

// The inner fields of the death, self-destruct, transformation and bomb
// orders, which only their classes and the state walk otherwise see.
struct SDeathFieldAccess {
    static float& SinkEndZ(ActionDeath& a) { return a.m_sinkEndZ; }
    static float& SinkSpeed(ActionDeath& a) { return a.m_sinkSpeed; }
    static int& Phase(ActionDeath& a) { return a.m_phase; }
    static int& Ticks(ActionSelfdestruct& a) { return a.m_ticks; }
    static int& Radius(ActionSelfdestruct& a) { return a.m_radius; }
    static int& TimeLeft(ActionTimedBomb& a) { return a.m_timeLeft; }
    static int& Attacker(ActionTimedBomb& a) { return a.m_attackerPlayer; }
};

namespace {

typedef SDeathFieldAccess F;

// The production match with animation clips of known lengths: death 500 ms
// (finished in the 8th tick), transform 300 ms (the 5th), a wreck's loop
// and an idle loop, which every order that stands still asks for.
class DeathOrderTest : public ProductionMatchTest {
protected:
    enum { DEATH_MS = 500, DEATH_TICKS = 8, TRANSFORM_MS = 300, TRANSFORM_TICKS = 5 };

    void SetUp() override {
        ProductionMatchTest::SetUp();
        idle.clipIds = {4};
        idle.durations = {800};
        descriptor.sets[ANIM_IDLE] = &idle;
        death.clipIds = {1};
        death.durations = {DEATH_MS};
        wreck.clipIds = {2};
        wreck.durations = {1000};
        transform.clipIds = {3};
        transform.durations = {TRANSFORM_MS};
        descriptor.sets[ANIM_DEATH] = &death;
        descriptor.sets[ANIM_DESTROYED] = &wreck;
        descriptor.sets[ANIM_TRANSFORM] = &transform;
        descriptor.sets[ANIM_SELFDESTRUCT] = &wreck;
        tank = game->GetDatabase()->FindTemplate(T_TANK);
    }
    void TearDown() override {
        CGameDatabase::Unit = SUnitTypeValues();
        ProductionMatchTest::TearDown();
    }

    ManagedPtr<Entity> Tank(int player, float x, float y) {
        ManagedPtr<Entity> e = SpawnAt(T_TANK, player, vector3df(x, y, 0.f));
        if (e)
            e->m_animDescriptor = &descriptor;
        return e;
    }
    // Names a template as one of the unit types the simulation asks for.
    static void NameType(int unitType, int typeId) {
        CGameDatabase::Unit.values[unitType] = typeId;
        CGameDatabase::Unit.flag = true;
    }
    ManagedPtr<Entity> Dead(int id) const { return game->m_entityManager->FindDeadEntity(id); }
    bool Gone(int id) const { return !game->m_entityManager->FindEntity(id) && !Dead(id); }

    SAnimClipSet idle, death, wreck, transform;
    SAnimDescriptor descriptor;
    UnitProps* tank = nullptr;
};

// The corpse by the template's rule: sinking 200 units over 2000 ms (0.1 a
// ms, 6.6 a tick) until it is 200 below where it died, or removed when the
// animation ends (sink time 0, or no sink and no wreck), or a wreck for good.
TEST_F(DeathOrderTest, CorpseSinksLeavesAWreckOrGoesWhenTheAnimationEnds) {
    const struct {
        const char* name;
        float depth;
        int time;
        bool wreck;
        int removedInTick; // 0: stays
    } cases[] = {
        {"sinks", 200.f, 2000, false, DEATH_TICKS + 31},
        {"sink time 0", 200.f, 0, false, DEATH_TICKS},
        {"no sink, no wreck", 0.f, 0, false, DEATH_TICKS},
        {"wreck", 0.f, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tank->corpseSink = c.depth;
        tank->corpseSinkTime = c.time;
        tank->keepCorpse = c.wreck ? 1 : 0;
        const ManagedPtr<Entity> unit = Tank(1, 1000.f, 1000.f);
        ASSERT_TRUE(unit);
        const int id = unit->m_id;
        Entity* body = unit.get();
        const float startZ = body->m_position.Z;
        ActionDeath::Give(*unit, true);
        ASSERT_TRUE(Dead(id));
        int removed = 0;
        for (int t = 1; t <= 60 && !removed; ++t) {
            Tick();
            if (Gone(id)) {
                removed = t;
                break;
            }
            if (c.depth > 0.f && c.time > 0 && t >= DEATH_TICKS) {
                EXPECT_NEAR(startZ - 6.6f * float(t - DEATH_TICKS + 1), body->m_position.Z, 0.01f) << t;
            }
        }
        EXPECT_EQ(c.removedInTick, removed);
        if (!c.removedInTick) {
            ASSERT_TRUE(Dead(id));
            EXPECT_EQ(ANIM_DESTROYED, Dead(id)->m_anim);
            EXPECT_EQ(ActionDeath::PHASE_WRECK, static_cast<ActionDeath*>(Dead(id)->m_actions.front())->GetPhase());
        }
    }
}

// A dying unit leaves its player's lists once: its supply, its count and
// its place as a target go at once, and nothing counts it again.
TEST_F(DeathOrderTest, DyingUnitLeavesTheListsSupplyAndTargetsOnce) {
    const ManagedPtr<Entity> unit = Tank(1, 1000.f, 1000.f);
    const ManagedPtr<Entity> enemy = Tank(2, 1200.f, 1000.f);
    Tick();
    ASSERT_EQ(2, Player(1).supplyUsed);
    const int id = unit->m_id;
    EXPECT_FALSE(unit->DamageEntity(*game->m_entityManager, 2, enemy, 500, 1.f));
    EXPECT_TRUE(Player(1).units.empty());
    EXPECT_TRUE(UnitsOf(1, T_TANK).empty());
    game->CountAllPlayersUnits();
    EXPECT_EQ(0, Player(1).counted[T_TANK]);
    Tick();
    EXPECT_EQ(0, Player(1).supplyUsed);
    ASSERT_TRUE(Dead(id));
    EXPECT_EQ(120, Player(2).stats[GamePlayer::STAT_ENEMY_UNITS_KILLED]);
    EXPECT_FALSE(Dead(id)->DamageEntity(*game->m_entityManager, 2, enemy, 500, 1.f));
    EXPECT_EQ(120, Player(2).stats[GamePlayer::STAT_ENEMY_UNITS_KILLED]) << "counted once";
}

// A dead "Screamer" whose owner has research 37 leaves a "Sporethrower"
// built in place from 20 health; without the research it leaves nothing.
TEST_F(DeathOrderTest, ScreamerWithItsResearchLeavesASporethrower) {
    NameType(UNIT_SCREAMER, T_TANK);
    NameType(UNIT_SPORETHROWER, T_FACTORY);
    for (bool researched : {false, true}) {
        SCOPED_TRACE(researched);
        Player(1).upgradeFlags[8] = researched ? 1 : 0;
        const ManagedPtr<Entity> screamer = Tank(1, 2100.f, 2100.f);
        const vector3df at = screamer->m_position;
        const int id = screamer->m_id;
        ActionDeath::Give(*screamer, true);
        Tick(DEATH_TICKS);
        ASSERT_TRUE(Gone(id));
        std::vector<ManagedPtr<Entity>> left;
        for (const ManagedPtr<Entity>& e : game->m_entityManager->GetBuildings())
            if (e && e->m_props && e->m_props->typeId == T_FACTORY)
                left.push_back(e);
        ASSERT_EQ(researched ? 1u : 0u, left.size());
        if (!researched)
            continue;
        EXPECT_EQ(1, left[0]->m_playerId);
        // It starts at 20 health and has been raising itself since: the
        // health it gained is its share of the build time gone.
        const Entity& built = *left[0];
        ASSERT_GT(built.m_constructionLeft, 0) << "built in place";
        const BuildStatsProps& stats = *built.m_props->buildStats;
        const float gained = float(built.m_props->hitPoints) *
                             float(stats.buildTime - built.m_constructionLeft) / float(stats.buildTime);
        EXPECT_NEAR(20.f + gained, built.m_health, 0.01f);
        EXPECT_LT((left[0]->GetPos2D() - vector2df(at.X, at.Y)).getLength(), 200.f);
    }
}

// The fuse runs 15 ticks; the blast hits enemy units within 2 tiles in 3D
// (a flyer above included), never buildings, the owner's or allied units;
// the owner then plays its animation, dies and is removed.
TEST_F(DeathOrderTest, SelfdestructBlastsEnemyUnitsWithinItsRadiusIn3D) {
    game->AddPlayer(3, 1, 2);
    Player(1).AddRelation(*game, 3, RELATION_ALLIANCE);
    Player(3).AddRelation(*game, 1, RELATION_ALLIANCE);
    const ManagedPtr<Entity> bomber = Tank(1, 3100.f, 3100.f);
    const vector3df o = bomber->m_position;
    const struct {
        const char* name;
        int player;
        int type;
        vector3df offset;
        bool hit;
    } cases[] = {
        {"enemy at 399", 2, T_TANK, vector3df(399.f, 0.f, 0.f), true},
        {"enemy at 401", 2, T_TANK, vector3df(0.f, 401.f, 0.f), false},
        {"flyer 300 above", 2, T_TANK, vector3df(0.f, 0.f, 300.f), true},
        {"300 across and 300 up", 2, T_TANK, vector3df(-300.f, 0.f, 300.f), false},
        {"enemy building", 2, T_FACTORY, vector3df(0.f, -300.f, 0.f), false},
        {"own unit", 1, T_TANK, vector3df(-200.f, 0.f, 0.f), false},
        {"ally", 3, T_TANK, vector3df(200.f, 200.f, 0.f), false},
    };
    std::vector<Entity*> targets;
    for (const auto& c : cases) {
        const ManagedPtr<Entity> e = Place(c.type, c.player, o.X + c.offset.X, o.Y + c.offset.Y);
        ASSERT_TRUE(e) << c.name;
        e->m_position = o + c.offset;
        targets.push_back(e.get());
    }
    ActionSelfdestruct* blast = new ActionSelfdestruct;
    bomber->ResetActions();
    bomber->PushAction(blast);
    EXPECT_EQ(0, blast->Start(TICK, 2, 30));
    EXPECT_TRUE(blast->IsInterruptible()) << "the fuse can be cancelled";
    Tick(ActionSelfdestruct::FUSE_TICKS - 1);
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(100.f, targets[i]->m_health);
        // Ground units follow the ground each tick: the heights are set for the blast's tick.
        targets[i]->m_position = bomber->m_position + cases[i].offset;
    }
    Tick();
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(cases[i].hit ? 70.f : 100.f, targets[i]->m_health) << cases[i].name;
    EXPECT_EQ(0.f, bomber->m_health);
    EXPECT_EQ(ANIM_SELFDESTRUCT, bomber->m_anim);
    EXPECT_FALSE(blast->IsInterruptible()) << "no health left: nothing may keep it alive";

    const int id = bomber->m_id;
    int removed = 0;
    for (int t = 1; t <= 40 && !removed; ++t) {
        Tick();
        removed = Gone(id) ? t : 0;
    }
    EXPECT_GT(removed, 0) << "died and was removed";
}

// Two armed units left to themselves find and fight each other; the loser
// plays its death from the dead list and is then removed from the match.
TEST_F(DeathOrderTest, UnitKilledInAFightIsRemovedAfterItsDeathPlays) {
    WeaponProps gun;
    gun.range = 3;
    gun.reloadTime = 1000;
    gun.damage = 40;
    gun.projectileType = PROJECTILE_MISSILE;
    gun.exitCount = 1;
    tank->weapons[0] = &gun;
    tank->sightRange = 6;
    const ManagedPtr<Entity> a = Tank(1, 1000.f, 1000.f);
    const ManagedPtr<Entity> b = Tank(2, 1400.f, 1000.f);
    const int ids[] = {a->m_id, b->m_id};
    int died = 0, removed = 0;
    for (int t = 1; t <= 300 && !removed; ++t) {
        Tick();
        for (int id : ids) {
            if (!died && Dead(id))
                died = t;
            if (died && Gone(id))
                removed = t;
        }
    }
    tank->weapons[0] = nullptr;
    ASSERT_GT(died, 0) << "a shot killed one of them";
    EXPECT_EQ(died + DEATH_TICKS, removed) << "removed once its death animation ended";
}

// The death of a selected unit refreshes the selection buttons at once and
// plays its sound; an unselected one's death leaves the buttons alone.
TEST_F(DeathOrderTest, SelectedUnitsDeathRefreshesTheSelectionButtons) {
    const ManagedPtr<Entity> chosen = Tank(1, 1000.f, 1000.f);
    const ManagedPtr<Entity> other = Tank(1, 1400.f, 1000.f);
    Player(1).group->AddEntity(chosen);
    int before = host.Log().Count("selection buttons");
    EXPECT_FALSE(other->DamageEntity(*game->m_entityManager, 2, ManagedPtr<Entity>(), 500, 1.f));
    EXPECT_EQ(before, host.Log().Count("selection buttons"));
    EXPECT_FALSE(chosen->DamageEntity(*game->m_entityManager, 2, ManagedPtr<Entity>(), 500, 1.f));
    EXPECT_EQ(before + 1, host.Log().Count("selection buttons"));
    int sounds = 0;
    for (const std::string& e : host.events)
        sounds += e == "ack Death";
    EXPECT_EQ(2, sounds);
}

// The transformation hands the entity over once its animation ends, or as
// soon as another animation replaced it; meanwhile its orders wait.
TEST_F(DeathOrderTest, TransformationEndsWithItsAnimationOrWhenItIsReplaced) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        const ManagedPtr<Entity> unit = Tank(1, 1000.f, 1000.f);
        const int id = unit->m_id;
        // A unit in a match always holds an order, the idle one at least;
        // one with an empty stack would take an idle order, and its look,
        // at the end of the tick.
        Tick();
        ASSERT_TRUE(unit->IsIdle());
        ActionTransform* change = new ActionTransform(T_PACKBOT);
        unit->PushBehavior(change);
        change->Start();
        EXPECT_EQ(1, unit->m_busy);
        EXPECT_EQ(ANIM_TRANSFORM, unit->m_anim);
        if (replaced)
            unit->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
        const int ticks = replaced ? 1 : TRANSFORM_TICKS;
        Tick(ticks - 1);
        ASSERT_TRUE(unit);
        EXPECT_EQ(T_TANK, unit->m_props->typeId);
        Tick();
        const ManagedPtr<Entity> now = game->m_entityManager->FindEntity(id);
        ASSERT_TRUE(now);
        EXPECT_EQ(T_PACKBOT, now->m_props->typeId) << "the manager made the pending change";
        EXPECT_EQ(0, now->m_busy);
        EXPECT_FALSE(now->FindBehaviorByType(ACTION_TRANSFORM));
    }
}

// A tower base without its tower unit grows its top: the entity update adds
// the transformation into "Eschaton_build", which the manager carries out.
TEST_F(DeathOrderTest, TowerBaseWithoutItsUnitBecomesTheBuildForm) {
    NameType(UNIT_ESCHATON_BUILDING_NO_TOP, T_FACTORY);
    NameType(UNIT_ESCHATON_UNIT, T_TANK);
    NameType(UNIT_ESCHATON_BUILD, T_LAB);
    const ManagedPtr<Entity> base = Place(T_FACTORY, 1, 1500.f, 1500.f);
    const ManagedPtr<Entity> kept = Place(T_FACTORY, 2, 2500.f, 2500.f);
    Tank(2, 2900.f, 2900.f);
    const int id = base->m_id;
    // The level recounts every player's units before each tick.
    game->CountAllPlayersUnits();
    Tick(3);
    ASSERT_TRUE(game->m_entityManager->FindEntity(id));
    EXPECT_EQ(T_LAB, game->m_entityManager->FindEntity(id)->m_props->typeId);
    ASSERT_TRUE(kept) << "its owner has the tower unit: it keeps its form";
    EXPECT_EQ(T_FACTORY, kept->m_props->typeId);
}

// The landing walks to the nearest tile free of entities on the spiral
// around the unit's tile, then transforms; -1 ends at once; a map without a
// free tile ends the search (bounded) and the unit keeps its form.
TEST_F(DeathOrderTest, TransformFindPosWalksToAFreeTileFirst) {
    const ManagedPtr<Entity> unit = Tank(1, 1100.f, 1100.f);
    Terrain& terrain = *game->m_terrain;
    int tx = 0, ty = 0;
    terrain.GetCoordFromPos(unit->m_position.X, unit->m_position.Y, tx, ty);
    // The unit's own tile holds the unit; the next one on the spiral is taken too.
    terrain.SetEntityInTile(tx + ty * terrain.GetWidth());
    terrain.SetEntityInTile(tx + 1 + ty * terrain.GetWidth());
    ActionTransformFindPos* landing = new ActionTransformFindPos(T_PACKBOT);
    unit->PushBehavior(landing);
    landing->Start();
    EXPECT_FALSE(landing->IsInterruptible());
    vector2df heading;
    ASSERT_TRUE(landing->GetSubAction() && landing->GetSubAction()->GetTargetPoint(heading));
    EXPECT_EQ(terrain.GetTileCentre(tx + 1, ty + 1), heading);
    const int id = unit->m_id;
    for (int t = 0; t < 60 && game->m_entityManager->FindEntity(id)->m_props->typeId == T_TANK; ++t)
        Tick();
    const ManagedPtr<Entity> now = game->m_entityManager->FindEntity(id);
    EXPECT_EQ(T_PACKBOT, now->m_props->typeId);
    EXPECT_LT((now->GetPos2D() - heading).getLength(), 100.f);
    int sounds = 0;
    for (const std::string& e : host.events)
        sounds += e == "ack Transform";
    EXPECT_EQ(1, sounds);

    const ManagedPtr<Entity> stays = Tank(1, 3100.f, 3100.f);
    ActionTransformFindPos* none = new ActionTransformFindPos(-1);
    stays->PushBehavior(none);
    none->Start();
    EXPECT_EQ(nullptr, none->GetSubAction());
    Tick();
    EXPECT_FALSE(stays->FindBehaviorByType(ACTION_TRANSFORM_FIND_POS));
    EXPECT_EQ(0, stays->m_busy);
    EXPECT_EQ(T_TANK, stays->m_props->typeId);

    for (int i = 0; i < terrain.GetWidth() * terrain.GetHeight(); ++i)
        terrain.SetEntityInTile(i);
    ActionTransformFindPos* full = new ActionTransformFindPos(T_PACKBOT);
    stays->PushBehavior(full);
    full->Start();
    EXPECT_EQ(nullptr, full->GetSubAction()) << "no free tile";
    Tick(2);
    EXPECT_EQ(T_TANK, stays->m_props->typeId);
    EXPECT_EQ(0, stays->m_busy);
}

// A countdown of 0 explodes on the second tick (the test is for below 0),
// damaging the bombed entity on behalf of the bomber's player.
TEST_F(DeathOrderTest, BombWithCountdownZeroExplodesOnItsSecondTickAndCreditsTheBomber) {
    const ManagedPtr<Entity> target = Tank(1, 1000.f, 1000.f);
    const int id = target->m_id;
    const std::string sound = "sound sfx_slammer_demolition_explode " + std::to_string(int(target->m_position.X)) +
                              " " + std::to_string(int(target->m_position.Y));
    ActionTimedBomb* bomb = new ActionTimedBomb(0, 500, 2);
    target->PushBehavior(bomb);
    EXPECT_EQ(0.f, bomb->GetTimeLeftFactor()) << "no countdown";
    Tick();
    ASSERT_TRUE(game->m_entityManager->FindEntity(id));
    EXPECT_EQ(-TICK, bomb->GetTimeLeft());
    EXPECT_EQ(0, host.Log().Count(sound));
    Tick();
    EXPECT_FALSE(game->m_entityManager->FindEntity(id));
    EXPECT_EQ(120, Player(2).stats[GamePlayer::STAT_ENEMY_UNITS_KILLED]);
    EXPECT_EQ(1, Player(1).unitsLost);
    EXPECT_EQ(1, host.Log().Count(sound));

    ActionTimedBomb timed(3000, 1, 2);
    F::TimeLeft(timed) = 1500;
    EXPECT_FLOAT_EQ(0.5f, timed.GetTimeLeftFactor());
    EXPECT_EQ(3000, timed.GetTotalTime());
}

// Each order's own fields come back from its save frame, written field by
// field after the frame (the bomb's in the order time left, damage,
// attacker, duration), and they reach the state hash.
TEST_F(DeathOrderTest, SavedFieldsRoundTripAndReachTheHash) {
    const ManagedPtr<Entity> unit = Tank(1, 1000.f, 1000.f);
    ActionDeath* death = new ActionDeath;
    F::SinkEndZ(*death) = -150.5f;
    F::SinkSpeed(*death) = 0.1f;
    F::Phase(*death) = ActionDeath::PHASE_SINKING;
    ActionSelfdestruct* blast = new ActionSelfdestruct(3, 45);
    F::Ticks(*blast) = 7;
    ActionTimedBomb* bomb = new ActionTimedBomb(4000, 250, 2);
    F::TimeLeft(*bomb) = 1234;
    ActionTransform* change = new ActionTransform(T_PACKBOT);
    ActionTransformFindPos* landing = new ActionTransformFindPos(-1);
    const std::vector<Action*> actions = {death, blast, bomb, change, landing};
    for (Action* a : actions)
        unit->PushBehavior(a);

    for (Action* a : actions) {
        SCOPED_TRACE(a->GetType());
        const Bytes once = Saved([&](RTSStream& out) { out << static_cast<const Action*>(a); });
        Action* back = nullptr;
        ASSERT_TRUE(ReadBack(once, [&](RTSStream& in) { in >> back; }));
        ASSERT_TRUE(back);
        EXPECT_EQ(a->GetType(), back->GetType());
        back->PostLoadResolvePointers(*game->m_entityManager);
        EXPECT_EQ(once, Saved([&](RTSStream& out) { out << static_cast<const Action*>(back); }));
        delete back;
        // A frame cut short reads as none, with the stream in error.
        Bytes cut(once.begin(), once.end() - 2);
        Action* partial = nullptr;
        EXPECT_FALSE(ReadBack(cut, [&](RTSStream& in) { in >> partial; }));
        EXPECT_EQ(nullptr, partial);
    }
    const Bytes bombBytes = Saved([&](RTSStream& out) { out << static_cast<const Action*>(bomb); });
    ASSERT_GE(bombBytes.size(), 16u);
    const auto word = [&](size_t fromEnd) {
        const size_t at = bombBytes.size() - fromEnd;
        return int32_t(uint32_t(bombBytes[at]) | uint32_t(bombBytes[at + 1]) << 8 | uint32_t(bombBytes[at + 2]) << 16 |
                       uint32_t(bombBytes[at + 3]) << 24);
    };
    EXPECT_EQ((std::vector<int32_t>{1234, 250, 2, 4000}), (std::vector<int32_t>{word(16), word(12), word(8), word(4)}));

    // A started death's owner is on the dead list: loading links it there.
    const ManagedPtr<Entity> dying = Tank(1, 1400.f, 1400.f);
    const int dyingId = dying->m_id;
    ActionDeath::Give(*dying, true);
    ASSERT_TRUE(Dead(dyingId));
    const Action* order = Dead(dyingId)->m_actions.front();
    Action* loaded = nullptr;
    ASSERT_TRUE(ReadBack(Saved([&](RTSStream& out) { out << order; }), [&](RTSStream& in) { in >> loaded; }));
    ASSERT_TRUE(loaded);
    loaded->PostLoadResolvePointers(*game->m_entityManager);
    EXPECT_EQ(Dead(dyingId).get(), loaded->GetEntity().get());
    delete loaded;

    const uint64_t hash = HashMatch(*game);
    const struct {
        const char* name;
        std::function<void(int)> change;
    } fields[] = {
        {"sinkEndZ", [&](int d) { F::SinkEndZ(*death) += 2.f * float(d); }},
        {"phase", [&](int d) { F::Phase(*death) += d; }},
        {"ticks", [&](int d) { F::Ticks(*blast) += d; }},
        {"radius", [&](int d) { F::Radius(*blast) += d; }},
        {"timeLeft", [&](int d) { F::TimeLeft(*bomb) += d; }},
        {"attackerPlayer", [&](int d) { F::Attacker(*bomb) += d; }},
    };
    for (const auto& f : fields) {
        f.change(1);
        EXPECT_NE(hash, HashMatch(*game)) << f.name;
        f.change(-1);
        EXPECT_EQ(hash, HashMatch(*game)) << f.name;
    }
    unit->ResetBehaviors();
}

} // namespace
