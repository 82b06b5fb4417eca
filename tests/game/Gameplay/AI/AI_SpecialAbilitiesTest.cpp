/*
 * Checks which special abilities the computer player casts in small staged matches, and how the
 * unit that fired the laser array is steered afterwards. The fixture writes its own game database
 * and registers probe commands for the ability kinds, so a cast ends up in a shared log instead of
 * changing the match. A test places entities, sets research and timers, adds the ability action to
 * the executor, runs updates and compares the log with the casters and targets it expects.
 * Research, race and timers must be in place before the update that is to cast. The last two tests
 * go further, covering the follower's saved state and a real transformation in a ticking match.
 */
#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_EschatonFireAbility.h"
#include "Gameplay/AI/AI_UseSpecialAbilities.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/ConcreteCommand.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <deque>

namespace {

// One run of an ability command, as the probe over its kind saw it.
struct SCast {
    std::string name;
    int player;
    std::vector<int> entities;
    // The first two integer parameters, or -1 where IntValue gave nothing, so -1 reads as "not
    // set" in the comparisons below.
    int int0, int1;
    quarn::core::vector3df position;
};

// Stands in for an ability kind's effect and records what it was given.
class CastProbe : public Command {
public:
    // The probe keeps a plain pointer to the fixture's log and doesn't own it, so the log must
    // outlive whatever may still execute a probe.
    CastProbe(int kind, std::vector<SCast>* casts) : m_kind(kind), m_casts(casts) {}
    // The copy takes over the base command's state and the same log pointer, so a clone made from
    // a registered prototype reports into the same list.
    CastProbe(const CastProbe& other) : Command(other), m_kind(other.m_kind), m_casts(other.m_casts) {}
    const char* GetName() const override { return CommandCatalogue::GetName(m_kind); }
    Command* Clone() const override { return new CastProbe(*this); }
    // Execute appends a record and touches nothing else: neither caster nor target changes, and a
    // scene stays as it was staged for the next update.
    void Execute() override {
        // PositionValue may return null for a kind without a position; (-1, -1, -1) then marks the
        // gap, as -1 does for the integers.
        const quarn::core::vector3df* at = PositionValue(0);
        m_casts->push_back(SCast{GetName(), GetPlayerId(), Entities().GetIds(), Int(0), Int(1),
                                 at ? *at : quarn::core::vector3df(-1.f, -1.f, -1.f)});
    }

private:
    int Int(int index) {
        const int32_t* value = IntValue(index);
        return value ? *value : -1;
    }
    int m_kind;
    std::vector<SCast>* m_casts;
};

// A match whose database names the casters and targets of every race's
// abilities, with 50 researches and the ability commands' parameters (the
// reaches the computer player reads from them among their defaults):
//   Raze      P, I, I, I outer 1500, I inner 500, I
//   DropBomb  I, I blast 400, I          EMPBlast  I radius 600, I, I
// The computer player (2) fights player 1.
class AI_SpecialAbilitiesTest : public AIMatchTest {
protected:
    enum { ENEMY = 1 };
    // The enumerator is the unit's type id and also its index in the names array of LoadDatabase,
    // so both must keep the same order. S_COUNT has to stay last because it sizes that array.
    enum { S_ROBOT, S_HQ, S_WORKER, S_ESCHATON, S_AEGIS, S_CHRONOMANCER, S_DEVIANT_GROUND, S_DEVIANT_AIR,
           S_GUARDIAN_MELEE, S_GUARDIAN_RANGED, S_BANEKITE, S_BATTLEMITE, S_GUNNER, S_MANGLER, S_EARTHSHAKER,
           S_RIPPER, S_PROWLER, S_TANK, S_FACTORY, S_COUNT };
    // RESEARCHES must stay above the highest index a test passes to Research(), which is 49 for
    // Disgorge. The reaches are written into the command records as parameter defaults, and the
    // distances in the scenes are chosen around them.
    enum { RESEARCHES = 50, RAZE_OUTER = 1500, RAZE_INNER = 500, BOMB_BLAST = 400, EMP_RADIUS = 600 };

    void LoadDatabase() override {
        namespace gdb = kvtest::gdb;
        kvtest::GameDbWriter db;
        // Ordered like the S_ enumerators: entry i becomes the name of type i, so a name in the
        // wrong place would silently give its abilities to another unit.
        const char* names[S_COUNT] = {"Robot",          "CommandCenter",  "Packbot",         "Eschaton_unit",
                                      "Aegis",          "Chronomancer",   "Deviant_ground",  "Deviant_air",
                                      "Guardian_melee", "Guardian_ranged", "Banekite",       "Battlemite",
                                      "Gunner",         "Mangler",        "Earthshaker",     "Ripper",
                                      "Prowler",        "Tank",           "Factory"};
        db.buildStats(gdb::BuildStats());
        WriteMovements(db);
        for (int i = 0; i < S_COUNT; ++i) {
            const bool building = i == S_HQ || i == S_FACTORY;
            gdb::Unit u;
            u.typeName = Text(names[i]);
            u.typeId = i, u.race = 3, u.hitPoints = 100, u.uniqueId = UNIQUE_BASE + i;
            // A building gets the building bit alone. The worker carries both the unit and the
            // gatherer bit, since the shifts bind tighter than the |, and the remaining types
            // carry just the unit bit.
            u.categoryMask = building ? 1u << CAT_BUILDING : i == S_WORKER ? 1u << CAT_UNIT | 1u << CAT_GATHERER
                                                                            : 1u << CAT_UNIT;
            u.movement = building ? 0 : 1;
            u.footprint = building ? 1.f : 0.25f;
            db.unit(u);
        }
        WriteCategories(db);
        // Kinds are written in ascending order from 0 without gaps; those without a special case
        // in AbilityRecord get the fixture's ordinary record.
        for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind)
            db.command(AbilityRecord(kind));
        // Each research is a single-level one at the headquarters, with its own index equal to its
        // position, so Research(n) and the database mean the same entry.
        for (int r = 0; r < RESEARCHES; ++r) {
            gdb::Research research;
            research.name = Text("research" + std::to_string(r));
            research.ownIndex = r;
            research.researcher = int16_t(S_HQ);
            research.levelCount = 1;
            db.research(research);
        }
        LoadWritten(db);
    }

    kvtest::gdb::Command AbilityRecord(int kind) {
        const char* slots = nullptr;
        // Stays empty for kinds that need no particular default; the copying loop below then does
        // nothing.
        std::vector<uint32_t> defaults;
        switch (kind) {
        case CMD_TRANSFORM:
            slots = "I";
            break;
        case CMD_AEGIS_SHIELD:
        case CMD_DEATH_DIVE:
            slots = "II";
            break;
        case CMD_DROP_BOMB:
            slots = "III", defaults = {0, BOMB_BLAST, 0};
            break;
        case CMD_EMP_BLAST:
            slots = "III", defaults = {EMP_RADIUS, 0, 0};
            break;
        case CMD_LASER_ARRAY:
        case CMD_CHRONOSPHERE:
            slots = "IIIII";
            break;
        case CMD_RAZE:
            // The leading 0 belongs to the position slot and keeps the rest aligned: index 0 is P,
            // so 1500 lands in parameter 3 and 500 in parameter 4. Dropping a zero would shift
            // both ranges to the wrong parameter.
            slots = "PIIIII", defaults = {0, 0, 0, RAZE_OUTER, RAZE_INNER, 0};
            break;
        case CMD_DISGORGE:
            slots = "IIIIIII";
            break;
        default:
            return CommandRecord(kind);
        }
        kvtest::gdb::Command command = CommandWithSlots(kind, slots);
        // Bounded by the shorter of the two lists, so a surplus default is ignored and a parameter
        // without one keeps what CommandWithSlots gave it.
        for (size_t i = 0; i < defaults.size() && i < command.params.size(); ++i)
            command.params[i].defaultBits = defaults[i];
        return command;
    }

    void SetUp() override {
        // The base set-up has to run first, because the lines below already use the commander, the
        // game and its loaded command table.
        AIMatchTest::SetUp();
        // The probes share one log, so its entries stand in the order the commands ran, across
        // kinds. A failed registration is fatal here and keeps the test body from running against
        // a real command.
        for (int kind : {CMD_TRANSFORM, CMD_LASER_ARRAY, CMD_AEGIS_SHIELD, CMD_CHRONOSPHERE, CMD_DEATH_DIVE,
                         CMD_DISGORGE, CMD_RAZE, CMD_DROP_BOMB, CMD_EMP_BLAST})
            ASSERT_TRUE(commander->Prototypes().AddToMap(new CastProbe(kind, &casts), game->GetDatabase()->Commands()));
        // A weapon that reaches the air layer alone, which is what makes a unit count as anti-air
        // in the transformation test.
        flak.targetLayer = EML_AIR, flak.damage = 10, flak.shotMode = 1, flak.reloadTime = 1000;
        // The opponent is set by hand, so the ability blocks have an enemy to look for from the
        // first update on.
        Executor().m_enemyId = ENEMY;
    }

    // The map spans -3200 to 3200.
    ManagedPtr<Entity> Unit(int type, int player, float x, float y, int layer = EML_GROUND) {
        // The coordinates are written over whatever Place settled on, so the distances in the
        // scenes are exact and several units may share one spot, as the three banekites of the
        // death dive case do.
        const ManagedPtr<Entity> e = Place(type, player, x, y);
        e->m_position = quarn::core::vector3df(x, y, 0.f);
        e->m_layer = layer;
        // The blocks look at the count per type before they look for a caster, so a placed unit
        // has to show up here too. The vector is grown first, because it may be shorter than the
        // type id.
        std::vector<quarn::s16>& counted = Player(player).counted;
        if (counted.size() <= size_t(type))
            counted.resize(size_t(type) + 1, 0);
        // Raised from 0 to 1 and not counted up: after two units of a type the entry can still be
        // 1. It says "at least one", not how many.
        if (counted[size_t(type)] == 0)
            counted[size_t(type)] = 1;
        return e;
    }
    // An own unit that can hit flyers.
    ManagedPtr<Entity> AntiAir(int type, float x, float y) {
        const ManagedPtr<Entity> e = Unit(type, AI, x, y);
        // The unit gets its own copy of the properties, because the original is shared by its
        // type: arming that one would arm enemy tanks as well. The copy goes into a deque, whose
        // push_back leaves earlier elements where they are, so the pointers held by earlier units
        // stay valid.
        props.push_back(*e->m_props);
        props.back().weapons[0] = &flak;
        e->m_props = &props.back();
        return e;
    }
    // A value of 2 opens a research gate in these tests, while the 0 that the case loop fills in
    // keeps it shut.
    void Research(int research) { Player(AI).research[size_t(research)] = 2; }
    // Gives the first cooldown 500 still to run, so the caster isn't ready when the next update
    // looks at it.
    static void Cooling(const ManagedPtr<Entity>& e) { *e->Cooldown(0) = 500; }

    AI_UseSpecialAbilities& Abilities(int race) {
        // The race decides which ability blocks the action goes through, so it is set before the
        // action is added.
        Executor().m_race = race;
        AI_UseSpecialAbilities* action = new AI_UseSpecialAbilities;
        Executor().AddAction(action);
        // The action is in the executor's hands from here on. The reference is good for one scene;
        // after ResetActions() a test has to call this again.
        return *action;
    }
    // The casts of the kind since the last call.
    std::vector<SCast> Casts(const char* name) {
        std::vector<SCast> found;
        for (const SCast& cast : casts)
            if (cast.name == name)
                found.push_back(cast);
        // Empties the whole log, entries of other kinds included, so a second call without an
        // update in between finds nothing.
        casts.clear();
        return found;
    }

    std::vector<SCast> casts;
    WeaponProps flak;
    // Property copies made by AntiAir. Units point into them, so entries are added but not removed
    // while a test runs.
    std::deque<UnitProps> props;
};

// Enemy air against own anti-air: the difference is made up by changing
// units in list order, ground forms up while short (guardians only with
// research 42), air forms down while in excess; equal forces change nobody.
// The check runs once its timer has gone below 0, then waits 9979 ms.
TEST_F(AI_SpecialAbilitiesTest, TransformationsMatchTheEnemysAirForce) {
    const struct {
        const char* what;
        // Sizes of the two forces. The difference gives the number of changes: 2 flyers against 0
        // anti-air units call for two units to rise, 0 against 3 for three to come down.
        int enemyAir, ownAntiAir;
        bool guardianResearch;
        std::vector<int> units; // own units in list order
        std::vector<int> changed; // their positions in that list
    } cases[] = {
        {"as many anti-air units as enemy flyers", 2, 2, false, {S_DEVIANT_GROUND, S_DEVIANT_AIR}, {}},
        {"two short: the first two ground deviants", 2, 0, false,
         {S_GUARDIAN_MELEE, S_DEVIANT_GROUND, S_DEVIANT_AIR, S_DEVIANT_GROUND, S_DEVIANT_GROUND}, {1, 3}},
        {"two short with research 42: melee guardians too", 2, 0, true,
         {S_GUARDIAN_MELEE, S_DEVIANT_GROUND, S_DEVIANT_AIR, S_DEVIANT_GROUND}, {0, 1}},
        {"three in excess: the first three air deviants and ranged guardians", 0, 3, false,
         {S_DEVIANT_GROUND, S_DEVIANT_AIR, S_GUARDIAN_RANGED, S_GUARDIAN_MELEE, S_DEVIANT_AIR, S_DEVIANT_AIR}, {1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The ids are gathered before anything is removed, so that no unit list changes while it
        // is being walked.
        std::vector<int> ids;
        for (int player : {int(AI), int(ENEMY)})
            for (const ManagedPtr<Entity>& e : Player(player).units)
                ids.push_back(e->GetId());
        for (int id : ids)
            game->m_entityManager->RemoveEntity(id);
        // Drops the action of the previous case, whose timer would otherwise run on beside the new
        // one.
        Executor().ResetActions();
        // This research is read from the upgrade flags, not from the levels that Research() sets,
        // and it is written in both directions because the player is shared by the cases.
        Player(AI).upgradeFlags[GamePlayer::UpgradeFlagOf(42)] = c.guardianResearch ? 1 : 0;
        std::vector<int> unitIds;
        // Creation order is list order, which decides who is changed first; the saved ids turn the
        // positions in the table into entities.
        for (size_t i = 0; i < c.units.size(); ++i)
            unitIds.push_back(Unit(c.units[i], AI, -2000.f + 200.f * float(i), 0.f)->GetId());
        for (int i = 0; i < c.ownAntiAir; ++i)
            AntiAir(S_TANK, -2000.f + 200.f * float(i), 400.f);
        for (int i = 0; i < c.enemyAir; ++i)
            Unit(S_TANK, ENEMY, 2000.f, 200.f * float(i), EML_AIR);
        AI_UseSpecialAbilities& action = Abilities(AI_UseSpecialAbilities::RACE_WARDEN);

        Executor().Update();
        EXPECT_TRUE(Casts("Transform").empty()) << "the timer starts at 0, which keeps the check closed";
        EXPECT_EQ(-TICK, action.m_transformTimer);
        // The timer is now below 0, so the check runs and sets the full 9979; this update takes no
        // tick off it. The value is the same in the first case, where nobody changes.
        Executor().Update();
        EXPECT_EQ(9979, action.m_transformTimer);
        std::vector<int> expected;
        for (int position : c.changed)
            expected.push_back(unitIds[size_t(position)]);
        std::vector<int> changed;
        for (const SCast& cast : Casts("Transform")) {
            EXPECT_EQ(int(AI), cast.player) << "the computer player's own command";
            // Joined into one list, so it doesn't matter how the units are spread over commands,
            // while their order still does.
            changed.insert(changed.end(), cast.entities.begin(), cast.entities.end());
        }
        EXPECT_EQ(expected, changed);
    }
}

// Each race's blocks: who casts, on whom and with what, and the gates that
// keep a block shut (no caster counted, research missing, a timer running).
TEST_F(AI_SpecialAbilitiesTest, EachRacesAbilityBlocksCastWhenTheirTestsPass) {
    struct Case {
        const char* what;
        int race;
        const char* command;
        // The scene places the entities and names the casters in the order they are expected to
        // cast. A scene that adds none expects no cast; fields of expected left at -1 aren't
        // compared.
        std::function<void(std::vector<int>& casters, SCast& expected)> scene;
    };
    const Case cases[] = {
        {"laser array: five ground entities within 1400, buildings counted", 3, "LaserArray",
         [&](std::vector<int>& casters, SCast&) {
             Research(2);
             casters.push_back(Unit(S_ESCHATON, AI, 0.f, 0.f)->GetId());
             Unit(S_ESCHATON, AI, 100.f, 0.f);
             // The tanks stand at most about 1077 from the first caster and the factories at 1000,
             // which makes exactly the five needed. The second eschaton is ready too but isn't
             // expected to fire.
             for (int i = 0; i < 3; ++i)
                 Unit(S_TANK, ENEMY, 1000.f, -400.f + 400.f * float(i));
             Unit(S_FACTORY, ENEMY, -1000.f, 0.f);
             Unit(S_FACTORY, ENEMY, 0.f, 1000.f);
         }},
        {"laser array: four on the ground and a flyer are too few", 3, "LaserArray",
         [&](std::vector<int>&, SCast&) {
             Research(2);
             Unit(S_ESCHATON, AI, 0.f, 0.f);
             for (int i = 0; i < 4; ++i)
                 Unit(S_TANK, ENEMY, 1000.f, -400.f + 400.f * float(i));
             // Its distance of 1000 is well within reach, so it would be the fifth target if the
             // layer were ignored.
             Unit(S_TANK, ENEMY, 0.f, 1000.f, EML_AIR);
         }},
        {"laser array: the first caster cooling ends the block", 3, "LaserArray",
         [&](std::vector<int>&, SCast&) {
             Research(2);
             // All five tanks are in reach of both casters, the farthest about 1281 from this one,
             // so the cooldown alone decides. The ready second eschaton doesn't step in.
             Cooling(Unit(S_ESCHATON, AI, 0.f, 0.f));
             Unit(S_ESCHATON, AI, 100.f, 0.f);
             for (int i = 0; i < 5; ++i)
                 Unit(S_TANK, ENEMY, 1000.f, -800.f + 400.f * float(i));
         }},
        {"aegis: every ready caster with a live attacker", 3, "AegisShield",
         [&](std::vector<int>& casters, SCast&) {
             Research(44);
             const ManagedPtr<Entity> attacker = Unit(S_TANK, ENEMY, 1000.f, 0.f);
             for (int i = 0; i < 5; ++i) {
                 const ManagedPtr<Entity> aegis = Unit(S_AEGIS, AI, 200.f * float(i), 0.f);
                 // One obstacle per unit: 1 has no attacker, 2 is cooling down, 3 is blocked. That
                 // leaves 0 and 4, and both cast in the same update.
                 if (i != 1)
                     aegis->SetLastAggressor(*game, attacker);
                 if (i == 2)
                     Cooling(aegis);
                 if (i == 3)
                     aegis->m_blocked = 1;
                 if (i == 0 || i == 4)
                     casters.push_back(aegis->GetId());
             }
         }},
        {"aegis: not researched", 3, "AegisShield",
         [&](std::vector<int>&, SCast&) {
             const ManagedPtr<Entity> attacker = Unit(S_TANK, ENEMY, 1000.f, 0.f);
             // Ready and attacked, so the missing research is the one thing that holds the shield
             // back.
             Unit(S_AEGIS, AI, 0.f, 0.f)->SetLastAggressor(*game, attacker);
         }},
        {"chronosphere: the first enemy unit within 1000, for each ready caster that has one", 3, "Chronosphere",
         [&](std::vector<int>& casters, SCast& expected) {
             Research(43);
             casters.push_back(Unit(S_CHRONOMANCER, AI, 0.f, 0.f)->GetId());
             Unit(S_CHRONOMANCER, AI, -2500.f, -2500.f);
             Unit(S_TANK, ENEMY, 1500.f, 0.f);
             // List order beats distance: the tank at 1500 is out of reach, this flyer at 900 is
             // the first that fits, and the tank at 500 comes later although it is nearer. The
             // target's id travels in the first integer.
             expected.int0 = Unit(S_TANK, ENEMY, 900.f, 0.f, EML_AIR)->GetId();
             Unit(S_TANK, ENEMY, 500.f, 0.f);
         }},
        {"death dive: the first ground unit within 800 that is neither gunner nor mangler, one diver", 2, "DeathDive",
         [&](std::vector<int>& casters, SCast& expected) {
             Research(40);
             // The cooling banekite is skipped and the next one dives, unlike the laser array,
             // where a cooling first caster ends the block. The third is ready as well, but one
             // dive is enough.
             Cooling(Unit(S_BANEKITE, AI, 0.f, 0.f));
             casters.push_back(Unit(S_BANEKITE, AI, 0.f, 0.f)->GetId());
             Unit(S_BANEKITE, AI, 0.f, 0.f);
             Unit(S_GUNNER, ENEMY, 300.f, 0.f);
             Unit(S_MANGLER, ENEMY, 300.f, 100.f);
             Unit(S_TANK, ENEMY, 300.f, 200.f, EML_AIR);
             Unit(S_TANK, ENEMY, 900.f, 0.f);
             // The earlier candidates drop out by type, by layer or by standing at 900, beyond the
             // 800 limit. For this command the target id is the second integer.
             expected.int1 = Unit(S_TANK, ENEMY, 700.f, 0.f)->GetId();
         }},
        {"death dive: only gunners, manglers and flyers near", 2, "DeathDive",
         [&](std::vector<int>&, SCast&) {
             Research(40);
             Unit(S_BANEKITE, AI, 0.f, 0.f);
             Unit(S_GUNNER, ENEMY, 300.f, 0.f);
             Unit(S_MANGLER, ENEMY, 300.f, 100.f);
             Unit(S_TANK, ENEMY, 300.f, 200.f, EML_AIR);
         }},
        {"disgorge: three ground units within 700", 2, "Disgorge",
         [&](std::vector<int>& casters, SCast&) {
             Research(49);
             casters.push_back(Unit(S_BATTLEMITE, AI, 0.f, 0.f)->GetId());
             Unit(S_BATTLEMITE, AI, 50.f, 0.f);
             // The outer two stand about 632 away, just inside 700, so three is exactly the number
             // that triggers the cast.
             for (int i = 0; i < 3; ++i)
                 Unit(S_TANK, ENEMY, 600.f, -200.f + 200.f * float(i));
         }},
        {"disgorge: two on the ground and a flyer are too few", 2, "Disgorge",
         [&](std::vector<int>&, SCast&) {
             Research(49);
             Unit(S_BATTLEMITE, AI, 0.f, 0.f);
             Unit(S_TANK, ENEMY, 600.f, 0.f);
             Unit(S_TANK, ENEMY, 600.f, 200.f);
             Unit(S_TANK, ENEMY, 600.f, 400.f, EML_AIR);
         }},
        {"raze: the first ground unit between the inner and the outer range", 1, "Raze",
         [&](std::vector<int>& casters, SCast& expected) {
             Research(1);
             casters.push_back(Unit(S_EARTHSHAKER, AI, 0.f, 0.f)->GetId());
             Unit(S_TANK, ENEMY, 300.f, 0.f);
             Unit(S_TANK, ENEMY, 2000.f, 0.f);
             Unit(S_TANK, ENEMY, 0.f, 1000.f, EML_AIR);
             // At 300 a tank is inside the inner range of 500, at 2000 one is beyond the outer
             // 1500, and the third candidate flies. This one at 1000 fits and is listed before the
             // equally distant last tank.
             expected.position = Unit(S_TANK, ENEMY, 0.f, -1000.f)->m_position;
             Unit(S_TANK, ENEMY, 1000.f, 0.f);
         }},
        {"drop bomb: every ready ripper with a ground unit within the blast", 1, "DropBomb",
         [&](std::vector<int>& casters, SCast&) {
             Research(34);
             casters.push_back(Unit(S_RIPPER, AI, 0.f, 0.f)->GetId());
             // Its only company is the flyer 300 away, within the blast of 400 but on the wrong
             // layer, so it keeps its bomb while the other two drop theirs.
             Unit(S_RIPPER, AI, 0.f, 2000.f);
             casters.push_back(Unit(S_RIPPER, AI, 2000.f, 0.f)->GetId());
             Unit(S_TANK, ENEMY, 300.f, 0.f);
             Unit(S_TANK, ENEMY, 2300.f, 0.f);
             Unit(S_TANK, ENEMY, 0.f, 2300.f, EML_AIR);
         }},
        {"emp blast: a unit of any layer within the radius", 1, "EMPBlast",
         [&](std::vector<int>& casters, SCast&) {
             Research(31);
             casters.push_back(Unit(S_PROWLER, AI, 0.f, 0.f)->GetId());
             Unit(S_PROWLER, AI, 2000.f, 2000.f);
             // At 500 it lies within the radius of 600 and counts although it flies. The prowler
             // at (2000, 2000) has nothing near and stays quiet.
             Unit(S_TANK, ENEMY, 500.f, 0.f, EML_AIR);
         }},
        {"emp blast: no prowler counted", 1, "EMPBlast",
         [&](std::vector<int>&, SCast&) {
             Research(31);
             Unit(S_PROWLER, AI, 0.f, 0.f);
             Unit(S_TANK, ENEMY, 500.f, 0.f);
             // Has to follow the placing, because Unit() has just set this entry to 1. The prowler
             // is there and has a target; the count alone shuts the block.
             Player(AI).counted[S_PROWLER] = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> ids;
        // Buildings are cleared as well as units, since the laser array scene places factories
        // that would count as targets later.
        for (int player : {int(AI), int(ENEMY)})
            for (const CHandleList* list : {&Player(player).units, &Player(player).buildings})
                for (const ManagedPtr<Entity>& e : *list)
                    ids.push_back(e->GetId());
        for (int id : ids)
            game->m_entityManager->RemoveEntity(id);
        Executor().ResetActions();
        // Research left over from an earlier case would open blocks that this scene means to keep
        // shut.
        std::fill(Player(AI).research.begin(), Player(AI).research.end(), quarn::u8(0));
        std::vector<int> casters;
        SCast expected{"", 0, {}, -1, -1, quarn::core::vector3df(-1.f, -1.f, -1.f)};
        c.scene(casters, expected);
        AI_UseSpecialAbilities& action = Abilities(c.race);
        // Timers below 0 open every gate.
        action.m_timerA = action.m_timerB = -1;
        // Far above 0, so the transformation check can't open during the single update of a case.
        action.m_transformTimer = 100000;
        Executor().Update();
        const std::vector<SCast> found = Casts(c.command);
        std::vector<int> cast;
        for (const SCast& one : found) {
            EXPECT_EQ(int(AI), one.player);
            // Fatal on purpose: the next line reads the first entity and needs it to exist.
            ASSERT_EQ(1u, one.entities.size()) << "one command per caster";
            cast.push_back(one.entities[0]);
            if (expected.int0 != -1) {
                EXPECT_EQ(expected.int0, one.int0);
            }
            if (expected.int1 != -1) {
                EXPECT_EQ(expected.int1, one.int1);
            }
            // X alone tells whether a position is expected, so a scene can't use a target whose X
            // is exactly -1.
            if (expected.position.X != -1.f) {
                EXPECT_EQ(expected.position.X, one.position.X);
                EXPECT_EQ(expected.position.Y, one.position.Y);
            }
        }
        EXPECT_EQ(casters, cast);
        EXPECT_TRUE(casts.empty()) << "no other ability";
    }
}

// The timers of the blocks that have one: set after a cast, then counted
// down by the tick's length while the gate stays shut.
TEST_F(AI_SpecialAbilitiesTest, ATimedBlockWaitsItsPeriodAfterACast) {
    const struct {
        int race;
        int caster, research;
        const char* command;
        // A pointer to member, so one test body can drive whichever of the two timers a block
        // uses.
        int AI_UseSpecialAbilities::*timer;
        int period;
        // Tells the two kinds of gate apart: a timer of exactly 0 lets the first two blocks cast,
        // while the other two need it below 0 and so cast one update later.
        bool openAtZero;
    } cases[] = {
        {3, S_CHRONOMANCER, 43, "Chronosphere", &AI_UseSpecialAbilities::m_timerA, 2113, true},
        {2, S_BANEKITE, 40, "DeathDive", &AI_UseSpecialAbilities::m_timerB, 2113, true},
        {1, S_RIPPER, 34, "DropBomb", &AI_UseSpecialAbilities::m_timerB, 2013, false},
        {1, S_PROWLER, 31, "EMPBlast", &AI_UseSpecialAbilities::m_timerA, 1987, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Executor().ResetActions();
        Research(c.research);
        const ManagedPtr<Entity> caster = Unit(c.caster, AI, 0.f, 0.f);
        const ManagedPtr<Entity> target = Unit(S_TANK, ENEMY, 200.f, 0.f);
        AI_UseSpecialAbilities& action = Abilities(c.race);
        // Exactly 0 is the one value on which the two kinds of gate differ.
        action.*c.timer = 0;
        Executor().Update();
        EXPECT_EQ(c.openAtZero ? 1u : 0u, Casts(c.command).size()) << "a timer of 0";
        if (!c.openAtZero) {
            EXPECT_EQ(-TICK, action.*c.timer);
            Executor().Update();
            EXPECT_EQ(1u, Casts(c.command).size());
        }
        EXPECT_EQ(c.period, action.*c.timer);
        // Caster and target are still in place and the probe started no cooldown, so the running
        // timer is what prevents another cast. For the chronosphere it goes from 2113 to 2113 -
        // TICK.
        Executor().Update();
        EXPECT_TRUE(Casts(c.command).empty());
        EXPECT_EQ(c.period - TICK, action.*c.timer);
        // Both go before the next row, so its caster meets just its own target.
        game->m_entityManager->RemoveEntity(caster->GetId());
        game->m_entityManager->RemoveEntity(target->GetId());
    }
}

// The laser array's follower: moves its unit towards the nearest enemy on the
// ground while that is more than 400 units away, buildings only without
// units; releases the unit after its time; ends with its unit; keeps its
// time across a save through the continuation block, and in the hash.
TEST_F(AI_SpecialAbilitiesTest, TheLaserArraysUnitFollowsTheNearestGroundEnemyFor25Seconds) {
    Research(2);
    const ManagedPtr<Entity> eschaton = Unit(S_ESCHATON, AI, 0.f, 0.f);
    for (int i = 0; i < 5; ++i)
        Unit(S_TANK, ENEMY, 1000.f, -800.f + 400.f * float(i));
    Abilities(AI_UseSpecialAbilities::RACE_WARDEN).m_transformTimer = 100000;
    Executor().Update();
    ASSERT_EQ(1u, Casts("LaserArray").size());
    // The cast itself adds the follower to the executor. Its time is still the full 25000, so
    // nothing was taken off in the update that created it.
    AI_EschatonFireAbility* follow =
        static_cast<AI_EschatonFireAbility*>(Executor().FindAction(AI_ACTION_ESCHATON_FIRE_ABILITY, false));
    ASSERT_NE(nullptr, follow);
    EXPECT_EQ(eschaton.get(), follow->m_unit.get());
    EXPECT_EQ(25000, follow->m_timer);
    // Ends the ability action and its follower, so a follower set up by hand can be watched alone;
    // the pointer above isn't used again.
    Executor().ResetActions();

    std::vector<int> ids;
    for (const ManagedPtr<Entity>& e : Player(ENEMY).units)
        ids.push_back(e->GetId());
    for (int id : ids)
        game->m_entityManager->RemoveEntity(id);
    const ManagedPtr<Entity> building = Unit(S_FACTORY, ENEMY, 1200.f, 1200.f);
    // If flyers counted, this one at 300 would be the nearest enemy and within 400, and the
    // eschaton would stay put instead of heading for the building.
    Unit(S_TANK, ENEMY, 0.f, 300.f, EML_AIR);
    AI_EschatonFireAbility* fire = new AI_EschatonFireAbility;
    Executor().AddAction(fire);
    fire->m_unit = eschaton;
    // Marks the unit as taken by hand, so that the end of the test can tell whether the follower
    // gave it back.
    eschaton->m_aiWord1 = AI_Executor::RESERVED_ATTACKER;

    Executor().Update();
    EXPECT_EQ(25000 - TICK, fire->m_timer);
    quarn::core::vector2df point;
    ASSERT_EQ(ACTION_GO_TO, eschaton->GetActionType()) << "towards the building: no unit on the ground";
    ASSERT_TRUE(eschaton->m_actions.front()->GetTargetPoint(point));
    EXPECT_GT(500.f, std::abs(point.X - building->m_position.X) + std::abs(point.Y - building->m_position.Y))
        << "the free spot next to it";

    const ManagedPtr<Entity> near = Unit(S_TANK, ENEMY, 0.f, -350.f);
    // Clears the earlier walk, so an empty list afterwards means that the follower gave no new
    // order.
    eschaton->ResetActions();
    Executor().Update();
    EXPECT_TRUE(eschaton->m_actions.empty()) << "the nearest ground unit is within 400";
    game->m_entityManager->RemoveEntity(near->GetId());
    const ManagedPtr<Entity> far = Unit(S_TANK, ENEMY, -1000.f, 0.f);
    Executor().Update();
    ASSERT_EQ(ACTION_GO_TO, eschaton->GetActionType());
    ASSERT_TRUE(eschaton->m_actions.front()->GetTargetPoint(point));
    EXPECT_GT(300.f, std::abs(point.X - far->m_position.X) + std::abs(point.Y - far->m_position.Y));

    // The time left reaches the hash and survives a save in the continuation block.
    const uint64_t before = HashMatch(*game);
    // A difference of a single millisecond must already change the hash.
    fire->m_timer -= 1;
    EXPECT_NE(before, HashMatch(*game));
    // Differs from the starting 25000, so a value that was really restored can't be confused with
    // a fresh one.
    fire->m_timer = 12000;
    const Bytes record = Saved([&](RTSStream& out) { WriteAIAction(out, fire); });
    const Bytes continuation = Saved([&](RTSStream& out) { fire->WriteContinuation(out); });
    std::unique_ptr<AI_Action> loaded;
    ASSERT_TRUE(ReadBack(record, [&](RTSStream& in) {
        loaded.reset(ReadAIAction(in, Executor()));
        return loaded != nullptr;
    }));
    EXPECT_EQ(25000, static_cast<AI_EschatonFireAbility&>(*loaded).m_timer) << "the record leaves the time out";
    ASSERT_TRUE(ReadBack(continuation, [&](RTSStream& in) { return loaded->ReadContinuation(in); }));
    EXPECT_EQ(12000, static_cast<AI_EschatonFireAbility&>(*loaded).m_timer);
    // One value above the 25000 limit and two below 0. Writing doesn't reject them; reading does,
    // and must leave the 12000 loaded before untouched.
    for (int damaged : {30000, -1, INT32_MIN}) {
        fire->m_timer = damaged;
        const Bytes bad = Saved([&](RTSStream& out) { fire->WriteContinuation(out); });
        EXPECT_FALSE(ReadBack(bad, [&](RTSStream& in) { return loaded->ReadContinuation(in); })) << damaged;
        EXPECT_EQ(12000, static_cast<AI_EschatonFireAbility&>(*loaded).m_timer) << "left as it was";
    }

    // Its time up, the unit is released and the follower ends.
    fire->m_timer = TICK - 1;
    Executor().Update();
    EXPECT_EQ(nullptr, Executor().FindAction(AI_ACTION_ESCHATON_FIRE_ABILITY, false));
    EXPECT_EQ(AI_Executor::RESERVED_NONE, eschaton->m_aiWord1);
    // Without its unit it ends at once.
    AI_EschatonFireAbility* orphan = new AI_EschatonFireAbility;
    Executor().AddAction(orphan);
    Executor().Update();
    EXPECT_EQ(nullptr, Executor().FindAction(AI_ACTION_ESCHATON_FIRE_ABILITY, false));
}

// In a running match a skirmish player of race 3 changes its deviants into
// their air form for real when the enemy fields flyers.
TEST_F(AI_SpecialAbilitiesTest, ASkirmishPlayerTransformsItsDeviantsInARunningMatch) {
    // The real Transform command in place of the probe.
    ASSERT_TRUE(commander->Prototypes().AddToMap(MakeConcreteCommand(CMD_TRANSFORM), game->GetDatabase()->Commands()));
    // The slot holds a plain pointer, so the fixture's executor is deleted before a skirmish one,
    // which brings its own actions, takes its place.
    delete game->m_aiExecutors[AI];
    game->m_aiExecutors[AI] = AI_Executor::Create(game, AI, AI_UseSpecialAbilities::RACE_WARDEN,
                                                  AI_Executor::TYPE_SKIRMISH, 0, -1);
    // The new executor knows nothing of the opponent chosen in SetUp, so it is set again.
    Executor().m_enemyId = ENEMY;
    const ManagedPtr<Entity> deviant = Unit(S_DEVIANT_GROUND, AI, -1000.f, 0.f);
    const ManagedPtr<Entity> other = Unit(S_DEVIANT_GROUND, AI, -1200.f, 0.f);
    Unit(S_TANK, ENEMY, 2000.f, 0.f, EML_AIR);
    // The first check opens after a tick; the second after 9979 ms more.
    Tick(5);
    // Counted by type over the player's current list, which holds whether a transformation changes
    // the entity or puts a new one in its place.
    int air = 0, ground = 0;
    for (const ManagedPtr<Entity>& e : Player(AI).units) {
        air += e->m_props->typeId == S_DEVIANT_AIR;
        ground += e->m_props->typeId == S_DEVIANT_GROUND;
    }
    EXPECT_EQ(1, air) << "one flyer: one deviant rises";
    EXPECT_EQ(1, ground);
    ASSERT_TRUE(other);
    EXPECT_EQ(S_DEVIANT_GROUND, other->m_props->typeId) << "the second in the list stays";
    (void)deviant;
}

} // namespace
