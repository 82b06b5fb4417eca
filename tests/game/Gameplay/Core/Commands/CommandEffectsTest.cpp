/*
 * Runs commands through the fixture's commander and checks what they do to entities, players,
 * selections, terrain and sounds. The usual path is Run(): it takes a kind's prototype, sets
 * player and entities, lets the test fill the parameters, executes at the current match time and
 * hands the command back so that its result can be read. Outcomes are read from entity fields,
 * from the order stack in m_actions, whose front is the current order, and from the host's log,
 * whose counts add up within a test until it is cleared. Tests that send units to points call
 * FlatTerrain() first, and the mining round trip also needs UseMiningTemplates().
 */
#include "CommandMatchFixture.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionGoMine.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Actions/AttackArea.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "support/sim/RecordingReplay.h"

#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

typedef CommandParamType P;

// The command fixture with the parameter layouts the effects read.
class CommandEffectsTest : public CommandMatchTest {
protected:
    // Takes the base template and, for the kinds listed, replaces the parameter types, defaults
    // and result type. Effects and tests address parameters by slot, so the order matters: for
    // CMD_SET_RALLY_POINT slot 0 is the point and slot 1 the entity id.
    SCommandTemplate MakeTemplate(int id) const override {
        SCommandTemplate t = CommandMatchTest::MakeTemplate(id);
        std::vector<uint8_t> types;
        uint8_t result = P::NONE;
        switch (id) {
        case CMD_DEATH:
        case CMD_INVINCIBLE_SPELL:
            types = {P::BOOLEAN};
            break;
        case CMD_CHANGE_PLAYER:
        case CMD_ATTACK:
        case CMD_FOLLOW:
        case CMD_SELECT:
        case CMD_SELECT_ALL_COMBAT_UNITS:
            types = {P::INTEGER};
            break;
        case CMD_SET_RALLY_POINT:
            types = {P::POSITION, P::INTEGER};
            break;
        // The flag sits between the two corners, so the corners are slots 0 and 2.
        case CMD_BURN_COLLISION:
            types = {P::POSITION, P::INTEGER, P::POSITION};
            break;
        case CMD_GET_PLAYER_NB_UNITS_OF_TYPE:
            types = {P::TEMPLATE};
            result = P::INTEGER;
            break;
        case CMD_GET_PLAYER_UNIT_OF_TYPE:
            types = {P::TEMPLATE};
            result = P::ENTITY;
            break;
        case CMD_PATROL:
        case CMD_ATTACK_AREA:
        case CMD_MOVE_NO_COLLISION:
        case CMD_GO_MINE:
        case CMD_MP_MINIMAP_PING:
            types = {P::POSITION};
            break;
        // Kinds without a case leave early and keep the base layout untouched, including its
        // result type.
        default:
            return t;
        }
        t.paramTypes.assign(types.begin(), types.end());
        // One default per parameter type; the two lists have to stay the same length.
        t.defaults.assign(types.size(), SCommandParamDefault());
        t.resultType = result;
        return t;
    }

    ManagedPtr<Entity> SpawnOf(int owner, int templateIndex, quarn::u32 kinds = 1u << EEK_UNIT,
                               quarn::core::vector3df at = quarn::core::vector3df()) {
        // The kinds mask comes from the caller and is not derived from the template, so a test can
        // make a building or a worker out of template 0. SpawnKind() is the variant that takes the
        // kinds from the template's categories.
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        spawn.position = at;
        spawn.props = game->GetDatabase()->FindTemplate(templateIndex);
        return game->m_entityManager->CreateEntity(0, spawn);
    }

    // The kind's prototype for the player and entities, run through the commander.
    Command& Run(int kind, int player, const std::vector<ManagedPtr<Entity>>& entities,
                 void (*fill)(Command&) = nullptr, quarn::u32 flags = 0) {
        // CMD_HOLD's template sits at T_HOLD, away from its kind number. The reference returned at
        // the end is the prototype itself and not a copy, so a result should be read before the
        // same kind is run again.
        Command& command = Prototype(kind == CMD_HOLD ? (int)T_HOLD : kind, flags);
        command.SetPlayerId(player);
        for (const ManagedPtr<Entity>& e : entities)
            command.Entities().AddEntity(e);
        // A plain function pointer, so the lambdas passed in cannot capture. Tests that need a
        // run-time value pass it through a static variable or build the command by hand.
        if (fill)
            fill(command);
        commander->Execute(command, game->m_time);
        return command;
    }

    // Tests write these tables without restoring them, so this reset is what keeps one test's unit
    // and category numbers from reaching the next.
    void TearDown() override {
        // The unit-type and category names are process-wide.
        CGameDatabase::Unit = decltype(CGameDatabase::Unit)();
        CCommandTables::sCategory = SCategoryValues();
        CommandMatchTest::TearDown();
    }

    // Counts since the log was last cleared, so the expected numbers in a test grow from one check
    // to the next.
    int PanelRefreshes() { return host.Log().Count("selection buttons"); }

    // Templates 0 to 2 as a mobile miner ("Megamite_unit", a walking unit),
    // its mining building ("Megamite", a refinery) and a mineral field, with
    // the category numbers that make their kinds; the host makes real orders.
    enum { T_MINER, T_MINE, T_FIELD };
    void UseMiningTemplates() {
        // Without this the host hands out ScriptedAction orders, which do not walk or mine by
        // themselves.
        host.realActions = true;
        CCommandTables::sCategory = SCategoryValues();
        // 0 is a real category number here, so names that are not set below must hold -1 or they
        // would pass for CATEGORY_UNIT.
        for (int32_t& number : CCommandTables::sCategory.values)
            number = -1;
        CCommandTables::sCategory.flag = true;
        CCommandTables::sCategory.values[CATEGORY_UNIT] = 0;
        CCommandTables::sCategory.values[CATEGORY_BUILDING] = 1;
        CCommandTables::sCategory.values[CATEGORY_GATHERING_BUILDING] = 2;
        CCommandTables::sCategory.values[CATEGORY_RESOURCE] = 3;
        CGameDatabase::Unit.flag = true;
        // Same reason as for the categories: a name left at 0 would mean T_MINER.
        for (int32_t& value : CGameDatabase::Unit.values)
            value = -1;
        CGameDatabase::Unit.values[UNIT_MEGAMITE_UNIT] = T_MINER;
        CGameDatabase::Unit.values[UNIT_MEGAMITE] = T_MINE;
        CGameDatabase& db = *game->GetDatabase();
        moving.maxSpeed = 1.f;
        db.FindTemplate(T_MINER)->movement = &moving;
        db.FindTemplate(T_MINER)->footprint = 0.5f;
        db.FindTemplate(T_MINER)->categoryMask = 1u << 0;
        // Each mask bit is the category number set above: bits 1 and 2 give 6, a building that
        // also gathers.
        db.FindTemplate(T_MINE)->categoryMask = (1u << 1) | (1u << 2);
        db.FindTemplate(T_FIELD)->categoryMask = 1u << 3;
    }
    // An entity of the template with the kinds its categories give.
    ManagedPtr<Entity> SpawnKind(int owner, int templateIndex, const quarn::core::vector3df& at) {
        return SpawnOf(owner, templateIndex, Entity::KindsOfTemplate(*game->GetDatabase()->FindTemplate(templateIndex)),
                       at);
    }
    // The miner template keeps a pointer to this, so it lives in the fixture and not on the stack
    // of UseMiningTemplates().
    MovementProps moving;

    void FlatTerrain() {
        std::vector<int> flags(16 * 16, 0);
        // Heights belong to tile corners, so 16 tiles a side need 17 values.
        std::vector<float> heights(17 * 17, 0.f);
        // Minimum corner, then maximum corner. 3200 units over 16 tiles makes a tile 200 wide,
        // with tile borders at the multiples of 200; the points and limits in the tests below
        // build on that.
        float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
        ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
    }
};

TEST_F(CommandEffectsTest, DeathGivesEachEntityAFreshDeathOrderOrRemovesItAtOnce) {
    std::vector<ManagedPtr<Entity>> units = {SpawnOf(1, 0), SpawnOf(1, 0), SpawnOf(1, 0)};
    // Both stacks get an entry first, so the checks below show that death replaces the orders and
    // clears the behaviours.
    for (ManagedPtr<Entity>& u : units) {
        u->PushAction(new ScriptedAction(ACTION_PATROL, Action::E_RESULT_RUNNING));
        u->PushBehavior(new ScriptedAction(ACTION_IDLE, Action::E_RESULT_RUNNING));
    }
    // The ids are copied beforehand because a handle goes empty once its entity is removed, and
    // the lookups below go by id.
    std::vector<int> ids;
    for (const ManagedPtr<Entity>& u : units)
        ids.push_back(u->m_id);
    Run(CMD_DEATH, 1, units, [](Command& c) { *c.Params().BooleanValue(0) = false; });
    for (int id : ids) {
        EXPECT_FALSE(game->m_entityManager->FindEntity(id));
        const ManagedPtr<Entity> u = game->m_entityManager->FindDeadEntity(id);
        ASSERT_TRUE(u) << "dying on the dead list";
        // A size of 1 means the patrol order is gone and not merely waiting under the death order.
        EXPECT_EQ(1u, u->m_actions.size());
        EXPECT_EQ(ACTION_DEATH, u->GetActionType());
        EXPECT_TRUE(u->m_behaviors.empty());
    }

    // At once: no death sequence, nothing left of the entity.
    const ManagedPtr<Entity> alive = SpawnOf(1, 0);
    const int id = alive->m_id;
    Run(CMD_DEATH, 1, {alive}, [](Command& c) { *c.Params().BooleanValue(0) = true; });
    EXPECT_FALSE(game->m_entityManager->FindEntity(id));
    EXPECT_FALSE(game->m_entityManager->FindDeadEntity(id));
}

TEST_F(CommandEffectsTest, InvincibleSpellAndResetDefaultHealthSetStateOnEverySelectedEntity) {
    std::vector<ManagedPtr<Entity>> units = {SpawnOf(1, 0), SpawnOf(1, 0)};
    Run(CMD_INVINCIBLE_SPELL, 1, units, [](Command& c) { *c.Params().BooleanValue(0) = true; });
    EXPECT_EQ(1, units[0]->m_invincible);
    EXPECT_EQ(1, units[1]->m_invincible);
    Run(CMD_INVINCIBLE_SPELL, 1, units, [](Command& c) { *c.Params().BooleanValue(0) = false; });
    EXPECT_EQ(0, units[1]->m_invincible);

    // The fraction tells truncation from a plain copy or from rounding up: 120.75 must give 120,
    // not 120.75 or 121.
    units[0]->m_maxHealth = 120.75f;
    units[0]->m_health = 3.f;
    Run(CMD_RESET_DEFAULT_HEALTH, 1, {units[0]});
    EXPECT_FLOAT_EQ(120.f, units[0]->m_health) << "the maximum truncated to a whole number";
}

TEST_F(CommandEffectsTest, ChangePlayerMovesOwnershipAndRefreshesThePanelOnlyForAnotherOwner) {
    game->m_mainPlayerId = 1;
    ManagedPtr<Entity> u = SpawnOf(2, 0);
    Run(CMD_CHANGE_PLAYER, 2, {u}, [](Command& c) { *c.IntValue(0) = 1; });
    EXPECT_EQ(1, u->m_playerId);
    EXPECT_EQ(0, PanelRefreshes()) << "to the local player: no refresh";
    Run(CMD_CHANGE_PLAYER, 1, {u}, [](Command& c) { *c.IntValue(0) = 3; });
    EXPECT_EQ(3, u->m_playerId);
    EXPECT_EQ(1, PanelRefreshes());
    // The owner field alone is not enough: the per-player list must follow it. Exactly one hit
    // rules out both a missing and a doubled entry.
    const EntityManager::HandleList& owned = game->m_entityManager->GetPlayerUnitsById(3);
    int listed = 0;
    for (const ManagedPtr<Entity>& e : owned)
        listed += e && e->m_id == u->m_id ? 1 : 0;
    EXPECT_EQ(1, listed);

    // Player 77 does not exist, so the entity must stay with player 3 from the step before.
    Run(CMD_CHANGE_PLAYER, 3, {u}, [](Command& c) { *c.IntValue(0) = 77; });
    EXPECT_EQ(3, u->m_playerId) << "an owner the match does not have is refused";
}

TEST_F(CommandEffectsTest, SelectAndClearSelectionKeepThePlayersListAndRefreshForTheLocalPlayer) {
    game->m_mainPlayerId = 1;
    // A reference to the player's own list, so what the commands change shows up here without
    // fetching it again.
    EntityList& selection = *game->GetPlayerById(1, true)->group;
    selection = EntityList();
    Run(CMD_SELECT, 1, {}, [](Command& c) { *c.IntValue(0) = 500; });
    Run(CMD_SELECT, 1, {}, [](Command& c) { *c.IntValue(0) = 500; });
    Run(CMD_SELECT, 2, {}, [](Command& c) { *c.IntValue(0) = 501; });
    EXPECT_EQ(std::vector<int>({500}), selection.GetIds()) << "unknown ids are kept as given, once";
    EXPECT_EQ(std::vector<int>({501}), game->GetPlayerById(2, true)->group->GetIds());
    // Both of player 1's selects refresh the panel, even the second, which adds nothing. Player
    // 2's does not, as player 1 is the local one.
    EXPECT_EQ(2, PanelRefreshes());
    Run(CMD_CLEAR_SELECTION, 1, {});
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_EQ(3, PanelRefreshes());
}

// List 0 is the issuing player's own selection on every device: another
// player's command never writes into this device's selection (which the
// match hash reads, so the two seats of a match would disagree).
TEST_F(CommandEffectsTest, SelectAllCombatUnitsAppendsFightersToTheIssuersListsAndNeverRemoves) {
    game->m_mainPlayerId = 1;
    EntityList& mine = *game->GetPlayerById(1, true)->group;
    mine = EntityList();
    mine.AddEntity(999);
    // The commander now holds a pointer to player 1's list as list 0, the same arrangement that
    // would let a command from player 2 write into it by mistake.
    commander->SetSelectionList(0, &mine);
    EntityList& theirs = *game->GetPlayerById(2, true)->group;
    theirs = EntityList();
    ManagedPtr<Entity> fighter = SpawnOf(2, 0);
    // Worker and turret carry the unit bit as well, so the filter has to look at the other bits to
    // leave them out.
    ManagedPtr<Entity> worker = SpawnOf(2, 0, (1u << EEK_UNIT) | (1u << EEK_WORKER));
    ManagedPtr<Entity> turret = SpawnOf(2, 0, (1u << EEK_UNIT) | (1u << EEK_TURRET));
    ManagedPtr<Entity> second = SpawnOf(2, 0);
    // Another player's fighter, which must not turn up in player 2's lists.
    SpawnOf(3, 0);

    Run(CMD_SELECT_ALL_COMBAT_UNITS, 2, {}, [](Command& c) { *c.IntValue(0) = 0; });
    // Repeated on purpose: fighters already in the list must not be added a second time.
    Run(CMD_SELECT_ALL_COMBAT_UNITS, 2, {}, [](Command& c) { *c.IntValue(0) = 0; });
    EXPECT_EQ(std::vector<int>({fighter->m_id, second->m_id}), theirs.GetIds());
    EXPECT_EQ(std::vector<int>({999}), mine.GetIds()) << "this device's selection is not player 2's";
    EXPECT_EQ(0, PanelRefreshes());

    Run(CMD_SELECT_ALL_COMBAT_UNITS, 2, {}, [](Command& c) { *c.IntValue(0) = 7; });
    EXPECT_EQ(std::vector<int>({fighter->m_id, second->m_id}), commander->GetSelectionList(7)->GetIds());
    // List numbers outside the valid range. No expectation follows; the commands only have to
    // return without touching memory they should not.
    Run(CMD_SELECT_ALL_COMBAT_UNITS, 2, {}, [](Command& c) { *c.IntValue(0) = 100; });
    Run(CMD_SELECT_ALL_COMBAT_UNITS, 2, {}, [](Command& c) { *c.IntValue(0) = -1; });

    const ManagedPtr<Entity> own = SpawnOf(1, 0);
    Run(CMD_SELECT_ALL_COMBAT_UNITS, 1, {}, [](Command& c) { *c.IntValue(0) = 0; });
    // The earlier entry 999 stays in front and the new fighter goes after it: the command appends
    // and does not start a new list.
    EXPECT_EQ(std::vector<int>({999, own->m_id}), mine.GetIds());
    EXPECT_EQ(mine.GetIds(), commander->GetSelectionList(0)->GetIds());
    EXPECT_EQ(1, PanelRefreshes()) << "the local player's list 0 refreshes the panel";
    // Detaches the list so that the commander does not keep a pointer into the player's data after
    // the test.
    commander->SetSelectionList(0, nullptr);
}

TEST_F(CommandEffectsTest, UnitQueriesFillTheResultSlot) {
    GamePlayer& player = *game->GetPlayerById(2, true);
    // Both arrays are indexed by unit template. With 9 everywhere in counted, reading the wrong
    // array would give 9 instead of 4 for type 1, and 9 instead of 0 for type 2.
    player.finished.assign(UNIT_TEMPLATES, 0);
    player.finished[1] = 4;
    player.counted.assign(UNIT_TEMPLATES, 9);
    EXPECT_EQ(4, *Run(CMD_GET_PLAYER_NB_UNITS_OF_TYPE, 2, {}, [](Command& c) { *c.IntValue(0) = 1; }).IntValue(-1))
        << "finished entities, not the counted ones";
    EXPECT_EQ(0, *Run(CMD_GET_PLAYER_NB_UNITS_OF_TYPE, 2, {}, [](Command& c) { *c.IntValue(0) = 2; }).IntValue(-1));

    auto ofType = [](Command& c) { *c.IntValue(0) = 1; };
    Command& none = Run(CMD_GET_PLAYER_UNIT_OF_TYPE, 2, {}, ofType);
    EXPECT_EQ(0, *none.IntValue(-1)) << "no match gives 0";
    // Two matches with decoys around them: other types before and after the last match, and a type
    // 1 unit of player 3 created after it. Only the later match of player 2 is right.
    SpawnOf(2, 1);
    SpawnOf(2, 0);
    ManagedPtr<Entity> last = SpawnOf(2, 1);
    SpawnOf(2, 2);
    SpawnOf(3, 1);
    EXPECT_EQ(last->m_id, *Run(CMD_GET_PLAYER_UNIT_OF_TYPE, 2, {}, ofType).IntValue(-1))
        << "the match nearest the end of the player's list";
}

TEST_F(CommandEffectsTest, BurnCollisionBlocksAndClearsTheRectangle) {
    FlatTerrain();
    // Built by hand because the flag is captured, which Run()'s function pointer does not allow.
    // The corners at -190 and 190 lie just inside tile borders, so the rectangle touches the tiles
    // from -200 to 200 on both axes, and the points at 100 and -100 are the centres of such tiles.
    auto burn = [this](int flag) {
        Command& c = Prototype(CMD_BURN_COLLISION);
        *c.PositionValue(0) = quarn::core::vector3df(-190.f, -190.f, 0.f);
        *c.IntValue(1) = flag;
        *c.PositionValue(2) = quarn::core::vector3df(190.f, 190.f, 0.f);
        commander->Execute(c, game->m_time);
    };
    const Terrain& terrain = *game->m_terrain;
    ASSERT_TRUE(terrain.CheckTileEmptyFromPos(-100.f, 100.f));
    burn(1);
    EXPECT_FALSE(terrain.CheckTileEmptyFromPos(-100.f, 100.f));
    EXPECT_FALSE(terrain.CheckTileEmptyFromPos(100.f, -100.f));
    EXPECT_TRUE(terrain.CheckTileEmptyFromPos(500.f, 500.f)) << "outside the rectangle";
    // Flag 0 undoes what flag 1 did over the same rectangle.
    burn(0);
    EXPECT_TRUE(terrain.CheckTileEmptyFromPos(-100.f, 100.f));
}

TEST_F(CommandEffectsTest, MoveGivesUnitsGroupDestinationsAndSkipsBuildingsAndBusyUnits) {
    FlatTerrain();
    std::vector<ManagedPtr<Entity>> units;
    for (int i = 0; i < 6; ++i)
        units.push_back(SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(-1000.f + 50.f * (float)i, -1000.f, 0.f)));
    ManagedPtr<Entity> building = SpawnOf(1, 0, 1u << EEK_BUILDING, quarn::core::vector3df(1000.f, 1000.f, 0.f));
    // Move clears the hold flag on units it orders, so a 1 that survives shows that the building
    // was passed over.
    building->m_holdPosition = 1;
    ManagedPtr<Entity> busy = SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(-1000.f, 0.f, 0.f));
    busy->m_blocked = 1;
    busy->m_holdPosition = 1;
    std::vector<ManagedPtr<Entity>> selection = units;
    selection.push_back(building);
    selection.push_back(busy);
    Run(CMD_MOVE, 1, selection, [](Command& c) { *c.PositionValue(0) = quarn::core::vector3df(300.f, 300.f, 0.f); });

    std::set<std::pair<int, int>> targets;
    for (const ManagedPtr<Entity>& u : units) {
        ASSERT_EQ(ACTION_GO_TO, u->GetActionType());
        EXPECT_EQ(0, u->m_holdPosition);
        // The cast holds because the host makes ScriptedAction orders unless realActions is set;
        // with real orders it would be wrong.
        const auto& goTo = static_cast<const ScriptedAction&>(*u->m_actions.front());
        targets.insert({(int)goTo.target.X, (int)goTo.target.Y});
    }
    // Counting distinct targets gives the group spread: 6 units at 3 to a point make 2 points,
    // where one shared target would give 1.
    EXPECT_EQ(2u, targets.size()) << "six ground units share two tiles, three to a point";
    EXPECT_EQ(0, building->m_holdPosition);
    EXPECT_TRUE(building->m_actions.empty());
    EXPECT_EQ(1, busy->m_holdPosition) << "a blocking animation keeps the unit out of Move";
    EXPECT_TRUE(busy->m_actions.empty());
}

// A point from a peer may be anything: one that is not finite gives no
// order (with a log line), one far off the map is taken to its edge, and no
// tile is counted from it outside the int range.
TEST_F(CommandEffectsTest, OrdersToPointsOffTheMapOrNotFinite) {
    FlatTerrain();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is finite but beyond the largest 32-bit int, 2147483647, and 1e30 stays beyond it even
    // after division by the tile width of 200. Both must be brought to the map's edge before any
    // conversion to a whole number.
    const struct {
        float x, y;
        bool ordered;
    } points[] = {{1e30f, 1e30f, true}, {-1e30f, 5.f, true}, {3e9f, -3e9f, true},
                  {nan, 0.f, false},    {0.f, nan, false},   {inf, inf, false}, {-inf, 0.f, false}};
    for (int kind : {CMD_MOVE, CMD_ATTACK_AREA, CMD_PATROL}) {
        for (const auto& p : points) {
            SCOPED_TRACE(std::to_string(kind) + " to (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
            const ManagedPtr<Entity> u = SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(0.f, 0.f, 0.f));
            // A new capture for each case, so that an error logged for an earlier point cannot
            // satisfy this one.
            CGameLogCapture log;
            Command& c = Prototype(kind);
            c.SetPlayerId(1);
            c.Entities().AddEntity(u);
            *c.PositionValue(0) = quarn::core::vector3df(p.x, p.y, 0.f);
            commander->Execute(c, game->m_time);
            // A destination the edge tile's spiral puts past the edge is one
            // the unit's move refuses, as for any point at the edge.
            if (!p.ordered) {
                EXPECT_TRUE(u->m_actions.empty());
            }
            EXPECT_EQ(!p.ordered, log.contains("is not finite", quarn::ELL_ERROR));
            quarn::core::vector2df to;
            // At the map: an edge tile's spiral may step a tile past the edge.
            for (const Action* order : u->m_actions) {
                if (order->GetTargetPoint(to)) {
                    // Two tiles of 200 are allowed past the edge, which makes 2000 the largest
                    // accepted coordinate on either axis.
                    EXPECT_LE(std::fabs(to.X), 1600.f + 2 * 200.f) << to.X;
                    EXPECT_LE(std::fabs(to.Y), 1600.f + 2 * 200.f) << to.Y;
                }
            }
            // Every case spawns its unit at the origin, so the last one is removed to leave the
            // same empty map for the next.
            game->m_entityManager->RemoveEntity(u->m_id);
        }
    }
}

TEST_F(CommandEffectsTest, PatrolNoCollisionMoveAndHoldReachBusyUnits) {
    FlatTerrain();
    ManagedPtr<Entity> a = SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(-1000.f, -1000.f, 0.f));
    ManagedPtr<Entity> b = SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(-900.f, -1000.f, 0.f));
    // This flag kept a unit out of Move in the test above; the orders here have to get through in
    // spite of it.
    a->m_blocked = 1;
    a->m_holdPosition = 1;
    Run(CMD_PATROL, 1, {a}, [](Command& c) { *c.PositionValue(0) = quarn::core::vector3df(500.f, 500.f, 0.f); });
    ASSERT_EQ(ACTION_PATROL, a->GetActionType());
    EXPECT_EQ(0, a->m_holdPosition);
    EXPECT_EQ(1u, a->m_actions.size());

    // Both units must receive exactly (700, 100): unlike Move, this order does not spread a group
    // over several points.
    Run(CMD_MOVE_NO_COLLISION, 1, {a, b},
        [](Command& c) { *c.PositionValue(0) = quarn::core::vector3df(700.f, 100.f, 0.f); });
    for (const ManagedPtr<Entity>& u : {a, b}) {
        ASSERT_EQ(ACTION_NO_COLLISION_MOVE, u->GetActionType());
        quarn::core::vector2df to;
        ASSERT_TRUE(u->m_actions.front()->GetTargetPoint(to));
        EXPECT_FLOAT_EQ(700.f, to.X);
        EXPECT_FLOAT_EQ(100.f, to.Y);
    }

    // Hold is the reverse of the orders above: it empties the stack and sets the hold flag that
    // they clear.
    Run(CMD_HOLD, 1, {a, b});
    for (const ManagedPtr<Entity>& u : {a, b}) {
        EXPECT_TRUE(u->m_actions.empty());
        EXPECT_EQ(1, u->m_holdPosition);
    }
}

TEST_F(CommandEffectsTest, FollowKeepsPlayersWorkersToDeliveryBuildingsAndAcknowledgesOnce) {
    game->m_mainPlayerId = 1;
    ManagedPtr<Entity> fighter = SpawnOf(1, 0);
    ManagedPtr<Entity> second = SpawnOf(1, 0);
    ManagedPtr<Entity> worker = SpawnOf(1, 0, (1u << EEK_UNIT) | (1u << EEK_WORKER));
    ManagedPtr<Entity> target = SpawnOf(1, 0);
    // Static because the lambda below goes to Run() as a function pointer and cannot capture;
    // changing the value later changes what the same lambda sends.
    static int s_target;
    s_target = target->m_id;
    auto at = [](Command& c) { *c.IntValue(0) = s_target; };

    // Three entities are selected and two obey, yet each sound is expected once: the
    // acknowledgement belongs to the command and not to the entity.
    Run(CMD_FOLLOW, 1, {fighter, worker, second}, at, Command::FLAG_LOCAL_INPUT);
    EXPECT_EQ(ACTION_FOLLOW, fighter->GetActionType());
    EXPECT_EQ(ACTION_FOLLOW, second->GetActionType());
    EXPECT_EQ(target->m_id, fighter->m_targetId);
    EXPECT_TRUE(worker->m_actions.empty()) << "the player's worker follows only refineries and energy buildings";
    EXPECT_EQ(1, host.Log().Count("command sound Command"));
    EXPECT_EQ(1, host.Log().Count("pack sound sfx_generic_command"));

    // The same command from a script sends the worker; another player's is not acknowledged here.
    Run(CMD_FOLLOW, 2, {worker}, at, Command::FLAG_SCRIPT);
    EXPECT_EQ(ACTION_FOLLOW, worker->GetActionType());
    EXPECT_EQ(1, host.Log().Count("command sound Command"));
    EXPECT_EQ(1, host.Log().Count("pack sound sfx_generic_command"));

    // An id that no entity has. The follow order checked below is the one second got from the
    // first Run, so a bad target must not clear it.
    s_target = 424242;
    second->m_holdPosition = 1;
    Run(CMD_FOLLOW, 1, {second}, at);
    EXPECT_EQ(ACTION_FOLLOW, second->GetActionType()) << "an unknown target leaves the entity as it was";
}

TEST_F(CommandEffectsTest, SetRallyPointStoresASnappedPointOnFinishedBuildingsOnly) {
    FlatTerrain();
    game->m_mainPlayerId = 1;
    ManagedPtr<Entity> a = SpawnOf(1, 0, 1u << EEK_BUILDING, quarn::core::vector3df(-1000.f, -1000.f, 0.f));
    ManagedPtr<Entity> b = SpawnOf(1, 0, 1u << EEK_BUILDING, quarn::core::vector3df(1000.f, -1000.f, 0.f));
    ManagedPtr<Entity> unfinished = SpawnOf(1, 0, 1u << EEK_BUILDING, quarn::core::vector3df(1000.f, 1000.f, 0.f));
    // Any construction time left makes the building unfinished, and the command has to skip it.
    unfinished->m_constructionLeft = 500;
    const quarn::core::vector3df before = unfinished->m_rallyPoint;
    ManagedPtr<Entity> unit = SpawnOf(1, 0);
    static int s_rally;
    s_rally = unit->m_id;
    // The y of 5000 lies far beyond the map's edge at 1600, so the stored point has to differ from
    // the one sent.
    auto fill = [](Command& c) {
        *c.PositionValue(0) = quarn::core::vector3df(130.f, 5000.f, 0.f);
        *c.IntValue(1) = s_rally;
    };
    Run(CMD_SET_RALLY_POINT, 1, {a, b, unfinished, unit}, fill);
    // The expected point comes from the terrain's own snapping; the separate check against 1600
    // below does not depend on that function.
    const quarn::core::vector2df snapped = game->m_terrain->GetPointInVisibleMap(130.f, 5000.f);
    for (const ManagedPtr<Entity>& building : {a, b}) {
        EXPECT_FLOAT_EQ(snapped.X, building->m_rallyPoint.X);
        EXPECT_FLOAT_EQ(snapped.Y, building->m_rallyPoint.Y);
        EXPECT_LT(building->m_rallyPoint.Y, 1600.f) << "clamped into the map";
        EXPECT_EQ(unit.get(), building->m_rallyEntity.get());
    }
    EXPECT_EQ(before, unfinished->m_rallyPoint);
    // One sound for each of the two finished buildings, none for the unfinished one or the unit.
    // It is logged at the point as sent, not at the snapped one.
    EXPECT_EQ(2, host.Log().Count("sound sfx_building_set_waypoint 130 5000"));

    // Lives on the stack, so the game's own recorder has to be put back before this scope ends.
    RecordingReplay playback(host.Log(), true, 0);
    IRTSReplay* recorder = game->m_replay;
    game->m_replay = &playback;
    Run(CMD_SET_RALLY_POINT, 1, {a}, fill);
    game->m_replay = recorder;
    EXPECT_EQ(2, host.Log().Count("sound sfx_building_set_waypoint 130 5000")) << "silent during playback";
}

TEST_F(CommandEffectsTest, GoMegamiteTransformsTheFirstEntityAndSendsItTwoToThreeHundredAway) {
    FlatTerrain();
    CGameDatabase::Unit.flag = true;
    // The command turns an entity into whatever template this name points at, hence the type 2
    // expected below.
    CGameDatabase::Unit.values[UNIT_MEGAMITE_UNIT] = 2;
    for (quarn::u32 seed = 1; seed <= 40; ++seed) {
        // The destination is random, so 40 different seeds are tried to exercise both signs and
        // many distances.
        game->m_seed.SetSeed(seed * 7919u);
        ManagedPtr<Entity> first = SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(0.f, 0.f, 0.f));
        ManagedPtr<Entity> other = SpawnOf(1, 0, 1u << EEK_UNIT, quarn::core::vector3df(100.f, 0.f, 0.f));
        Run(CMD_GO_MEGAMITE, 1, {first, other});
        ASSERT_EQ(2, first->m_props->typeId) << "seed " << seed;
        EXPECT_EQ(0, other->m_props->typeId) << "only the first entity goes";
        quarn::core::vector2df to;
        ASSERT_FALSE(first->m_actions.empty()) << "seed " << seed;
        ASSERT_TRUE(first->m_actions.front()->GetTargetPoint(to));
        // The entity starts at the origin, so each target coordinate is the offset itself. Each
        // axis is checked alone: -250 passes, while 150 would fail.
        for (float d : {to.X, to.Y}) {
            EXPECT_GE(std::fabs(d), 200.f) << "seed " << seed;
            EXPECT_LE(std::fabs(d), 299.f) << "seed " << seed;
        }
        // Clears the origin for the next seed, so that every round starts from the same layout.
        game->m_entityManager->RemoveEntity(first->m_id);
        game->m_entityManager->RemoveEntity(other->m_id);
    }
}

TEST_F(CommandEffectsTest, QueuedCommandTakesEffectOnItsTick) {
    ManagedPtr<Entity> u = SpawnOf(1, 0);
    Command& c = Prototype(CMD_INVINCIBLE_SPELL);
    c.SetPlayerId(1);
    c.Entities().AddEntity(u);
    *c.Params().BooleanValue(0) = true;
    // Input only queues the command, which is why the entity is still unchanged on the next line;
    // the effect comes with the Update one tick later.
    commander->Input(c, true);
    EXPECT_EQ(0, u->m_invincible);
    game->m_time += Commander::TICK_MS;
    commander->Update(Commander::TICK_MS);
    EXPECT_EQ(1, u->m_invincible);
}

// Attack gives an armed unit the follow-attack trio on the target and a
// unit that cannot hit the target's layer an attack-move next to it; a
// stealthed target and a busy unit change nothing. AttackArea gives every
// entity, buildings too, an attack-move with its guard.
TEST_F(CommandEffectsTest, AttackAndAttackAreaGiveCombatOrders) {
    FlatTerrain();
    WeaponProps groundGun;
    groundGun.range = 3;
    // A copy of the fixture's unit props, so that only entities pointed at it carry the gun. It
    // and the gun are locals that those entities refer to.
    UnitProps armed = unit;
    armed.weapons[0] = &groundGun;
    auto types = [](const ManagedPtr<Entity>& e) {
        std::vector<int> out;
        for (const Action* a : e->m_actions)
            out.push_back(a->GetType());
        return out;
    };
    const ManagedPtr<Entity> gunner = SpawnOf(1, 0);
    const ManagedPtr<Entity> busy = SpawnOf(1, 0);
    gunner->m_props = &armed;
    busy->m_props = &armed;
    busy->m_blocked = 1;
    gunner->m_holdPosition = 1;
    const ManagedPtr<Entity> walker = SpawnOf(2, 0, 1u << EEK_UNIT, quarn::core::vector3df(600.f, 0.f, 0.f));
    const ManagedPtr<Entity> flyer = SpawnOf(2, 0, 1u << EEK_UNIT, quarn::core::vector3df(0.f, 600.f, 0.f));
    flyer->m_layer = EML_AIR;
    // Static so that the captureless lambdas below can read the current target.
    static int targetId;

    targetId = walker->m_id;
    // A refused attack must leave the gunner wholly alone, so its hold flag has to stay 1 as well.
    walker->m_stealthed = 1;
    Run(CMD_ATTACK, 1, {gunner}, [](Command& c) { *c.IntValue(0) = targetId; });
    EXPECT_TRUE(gunner->m_actions.empty());
    EXPECT_EQ(1, gunner->m_holdPosition);

    walker->m_stealthed = 0;
    Run(CMD_ATTACK, 1, {gunner, busy}, [](Command& c) { *c.IntValue(0) = targetId; });
    // Listed from the front of the stack, so the attack itself is the current order and the other
    // two wait under it.
    EXPECT_EQ((std::vector<int>{ACTION_ATTACK, ACTION_AGGRESSIVE_FOLLOW, ACTION_FOLLOW_ATTACK}), types(gunner));
    EXPECT_EQ(walker.get(), gunner->m_actions.front()->GetTarget().get());
    EXPECT_EQ(0, gunner->m_holdPosition);
    EXPECT_TRUE(busy->m_actions.empty());

    targetId = flyer->m_id;
    Run(CMD_ATTACK, 1, {gunner}, [](Command& c) { *c.IntValue(0) = targetId; });
    // The trio from the attack on the walker is gone: a new order replaces the stack and does not
    // pile on top. The point belongs to the attack-area order underneath, so it is read from the
    // back.
    EXPECT_EQ((std::vector<int>{ACTION_AGGRESSIVE, ACTION_ATTACK_AREA}), types(gunner));
    quarn::core::vector2df to;
    ASSERT_TRUE(gunner->m_actions.back()->GetTargetPoint(to));
    // The flyer stands 600 from the gunner, so a point less than 400 from it cannot be the place
    // where the gunner already is.
    EXPECT_LT(to.getDistanceFrom(flyer->GetPos2D()), 400.f) << "next to the flyer";

    const ManagedPtr<Entity> tower = SpawnOf(1, 1, 1u << EEK_BUILDING, quarn::core::vector3df(-600.f, 0.f, 0.f));
    tower->m_props = &armed;
    tower->m_holdPosition = 1;
    // The tower is a building and still gets the order, where Move skips buildings. The blocked
    // unit is left out as before.
    Run(CMD_ATTACK_AREA, 1, {tower, busy, gunner},
        [](Command& c) { *c.PositionValue(0) = quarn::core::vector3df(900.f, 900.f, 0.f); });
    EXPECT_EQ((std::vector<int>{ACTION_AGGRESSIVE, ACTION_ATTACK_AREA}), types(tower));
    EXPECT_EQ(0, tower->m_holdPosition);
    EXPECT_EQ((std::vector<int>{ACTION_AGGRESSIVE, ACTION_ATTACK_AREA}), types(gunner));
    EXPECT_TRUE(busy->m_actions.empty());
}


// An ally's ping shows on the minimap and sounds; an enemy's does not, nor
// the local player's own ping coming back through the network.
TEST_F(CommandEffectsTest, MinimapPingShowsAnAllysPingOnce) {
    game->SetMainPlayerId(1, false);
    game->GetPlayerById(1, false)->AddRelation(*game, 2, RELATION_ALLIANCE);
    // The flags matter for the local player's own ping: it shows when it is entered, and if it
    // showed again on its return from the network the player would see it twice.
    const struct {
        int player;
        quarn::u32 flags;
        bool shown;
    } cases[] = {
        {2, 0, true},
        {2, Command::FLAG_MULTIPLAYER, true},
        {3, 0, false},
        {1, Command::FLAG_LOCAL_INPUT, true},
        {1, Command::FLAG_MULTIPLAYER, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " flags " << c.flags);
        // Emptied for each case, so the counts below are 0 or 1 and never a running total.
        host.Log().Clear();
        Run(CMD_MP_MINIMAP_PING, c.player, {},
            [](Command& command) { *command.PositionValue(0) = quarn::core::vector3df(300.f, -200.f, 0.f); },
            c.flags);
        EXPECT_EQ(c.shown ? 1 : 0, host.Log().Count("minimap ping -1 300 -200 kind 2 every 350 after 250 x2"));
        EXPECT_EQ(c.shown ? 1 : 0, host.Log().Count("pack sound sfx_under_attack_map_signal"));
    }
}

// Players 0 to 3 are seated. While the local id names no player (-1 before
// it is set, or an id a script once asked for), no look-up reads past the
// player table and a ping shows nothing; an id that names no player is
// refused as the local one.
TEST_F(CommandEffectsTest, PlayerLookupsOfIdsWithoutAPlayerAreNull) {
    // A valid local player comes first, so that a refused id can be seen to leave 1 in place.
    game->SetMainPlayerId(1, false);
    for (int id : {-1, 9, 127, 128, 100000, INT_MIN}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(nullptr, game->GetPlayerById(id, false));
        EXPECT_EQ(nullptr, game->GetPlayerById(id, true));
        EXPECT_TRUE(game->m_entityManager->GetPlayerUnitsById(id).empty());
        EXPECT_TRUE(game->m_entityManager->GetPlayerBuildingsById(id).empty());
        CGameLogCapture log;
        game->SetMainPlayerId(id, true);
        EXPECT_EQ(1, game->m_mainPlayerId);
        EXPECT_TRUE(log.contains("Local player", quarn::ELL_ERROR));
    }
    for (int id : {-1, 9, 128}) {
        SCOPED_TRACE(id);
        // Written straight into the field because SetMainPlayerId refuses such ids, as the loop
        // above shows; the look-ups must cope with them all the same.
        game->m_mainPlayerId = id;
        EXPECT_EQ(nullptr, game->GetMainPlayer());
        host.Log().Clear();
        Run(CMD_MP_MINIMAP_PING, 2, {},
            [](Command& command) { *command.PositionValue(0) = quarn::core::vector3df(300.f, -200.f, 0.f); });
        EXPECT_EQ(0, host.Log().Count("minimap ping -1 300 -200 kind 2 every 350 after 250 x2"));
    }
}

// GoMine sends the first selected entity alone: the mining order under a
// walk to the site, above what it was doing; the local player hears the
// building sound at the unit.
TEST_F(CommandEffectsTest, GoMineStacksAWalkOverTheMiningOrderOnTheFirstEntity) {
    FlatTerrain();
    game->SetMainPlayerId(1, false);
    // Both players get the same orders; what differs is the sound, which only the local player 1
    // hears.
    for (int player : {1, 2}) {
        SCOPED_TRACE(player);
        host.Log().Clear();
        const ManagedPtr<Entity> first = SpawnOf(player, 0, 1u << EEK_UNIT, quarn::core::vector3df(-400.f, 0.f, 0.f));
        const ManagedPtr<Entity> other = SpawnOf(player, 0);
        first->PushAction(new ScriptedAction(ACTION_PATROL, Action::E_RESULT_RUNNING));
        Run(CMD_GO_MINE, player, {first, other},
            [](Command& c) { *c.PositionValue(0) = quarn::core::vector3df(500.f, 300.f, 0.f); });
        std::vector<int> types;
        for (const Action* a : first->m_actions)
            types.push_back(a->GetType());
        // Front to back: the walk runs first, and when it ends the mining order beneath comes up,
        // with the old patrol still under that.
        EXPECT_EQ((std::vector<int>{ACTION_GO_TO, ACTION_GO_MINE, ACTION_PATROL}), types);
        quarn::core::vector2df to;
        ASSERT_TRUE(first->m_actions.front()->GetTargetPoint(to));
        EXPECT_EQ(quarn::core::vector2df(500.f, 300.f), to);
        EXPECT_EQ(quarn::core::vector2df(500.f, 300.f), (*std::next(first->m_actions.begin()))->GetPoint());
        EXPECT_TRUE(other->m_actions.empty());
        // The sound is placed at the unit's position (-400, 0) and not at the site (500, 300).
        EXPECT_EQ(player == 1 ? 1 : 0, host.Log().Count("sound Build -400 0"));
    }
}

// A mining round trip through the commander: GoMine walks the miner onto
// its field, where it settles as the mining building bound to the field;
// when the field is used up the building packs up again and moves off.
TEST_F(CommandEffectsTest, MinerSettlesOnItsFieldAndPacksUpWhenTheFieldIsSpent) {
    FlatTerrain();
    UseMiningTemplates();
    game->SetMainPlayerId(1, false);
    // Advances players and entities by hand. The commander needs no update here because Run()
    // executes at once and queues nothing.
    auto tick = [&] {
        for (GamePlayer* player : game->m_players)
            player->Update(*game, Commander::TICK_MS);
        game->m_entityManager->Update(Commander::TICK_MS);
    };
    const quarn::core::vector3df site(300.f, 100.f, 0.f);
    // Owner -1: the field belongs to no player.
    const ManagedPtr<Entity> field = SpawnKind(-1, T_FIELD, site);
    field->SnapToGrid(*game->m_entityManager);
    const ManagedPtr<Entity> miner = SpawnKind(1, T_MINER, quarn::core::vector3df(-900.f, 100.f, 0.f));
    const int id = miner->m_id;
    static quarn::core::vector3df s_site;
    s_site = site;
    Run(CMD_GO_MINE, 1, {miner}, [](Command& c) { *c.PositionValue(0) = s_site; });
    int settledAt = -1;
    // The limit ends the loop if the miner never arrives; settledAt then stays -1 and the
    // assertion below reports it.
    for (int t = 1; t <= 200 && settledAt < 0; ++t) {
        tick();
        if (miner->m_props->typeId == T_MINE)
            settledAt = t;
    }
    ASSERT_GT(settledAt, 0) << "the miner never settled";
    // The miner is changed in place and not replaced by a new entity, so handles and ids taken
    // earlier stay valid.
    EXPECT_EQ(id, miner->m_id);
    EXPECT_TRUE(miner->IsBuilding());
    EXPECT_TRUE(miner->m_actions.empty());
    EXPECT_EQ(miner.get(), field->m_attached.get()) << "bound to the field under it";

    // Health 0 stands for a used-up field. A single tick has to do both things: remove the field
    // and turn the building back into a miner.
    field->m_health = 0.f;
    tick();
    EXPECT_FALSE(field) << "a spent field goes";
    ASSERT_TRUE(miner);
    EXPECT_EQ(T_MINER, miner->m_props->typeId) << "the building packs up";
    quarn::core::vector2df to;
    ASSERT_FALSE(miner->m_actions.empty());
    ASSERT_TRUE(miner->m_actions.front()->GetTargetPoint(to));
    // Measured from where the unit is now, so the new destination is a real walk away from the
    // spent site.
    EXPECT_GE(to.getDistanceFrom(miner->GetPos2D()), 200.f);
}

// The mining order runs once when its walk ends: strictly within 40 units
// of the site on both axes the miner settles, else it stays a unit and the
// order is gone. A lone selected miner stays selected as the building; out
// of a larger selection the building drops out.
TEST_F(CommandEffectsTest, MiningOrderSettlesOnlyCloseToItsSite) {
    FlatTerrain();
    UseMiningTemplates();
    game->SetMainPlayerId(1, false);
    EntityList* selection = host.selection->GetCurrentSelection();
    ASSERT_NE(nullptr, selection);
    // Parked far from the site, it serves as the second selected entity in the cases that need a
    // larger selection.
    const ManagedPtr<Entity> bystander = SpawnKind(1, T_MINE, quarn::core::vector3df(-1000.f, -1000.f, 0.f));
    const struct {
        float dx, dy;
        bool settles;
        bool withOther;
    } cases[] = {
        {39.f, -39.f, true, false},
        {-39.9f, 0.f, true, true},
        {40.f, 0.f, false, false},
        {0.f, -40.f, false, true},
        {10.f, 300.f, false, false},
    };
    // The cases bracket the limit: 39 and 39.9 settle, exactly 40 does not, on either axis and
    // with either sign. In the last case x is off by only 10, but y is off by 300, so one close
    // axis is not enough.
    const quarn::core::vector2df site(300.f, 100.f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        const ManagedPtr<Entity> miner = SpawnKind(1, T_MINER, quarn::core::vector3df(site.X + c.dx, site.Y + c.dy, 0.f));
        // A non-zero reservation makes the clearing visible: it must become 0 on settling and stay
        // 4 otherwise.
        miner->m_aiWord1 = 4;
        *selection = EntityList();
        selection->AddEntity(miner->m_id);
        if (c.withOther)
            selection->AddEntity(bystander->m_id);
        // Pushed directly with no walk above it, so the order runs on the very next update from
        // the spot chosen by the case.
        miner->PushAction(new ActionGoMine(site));
        game->m_entityManager->Update(Commander::TICK_MS);
        ASSERT_TRUE(miner);
        EXPECT_EQ(c.settles ? int(T_MINE) : int(T_MINER), miner->m_props->typeId);
        EXPECT_EQ(nullptr, miner->FindActionByType(ACTION_GO_MINE));
        EXPECT_EQ(c.settles ? 0 : 4, miner->m_aiWord1) << "the reservation is cleared on settling";
        // The miner leaves the selection in one combination, when it settles while another entity
        // is selected, as in the second case. If it does not settle it stays selected, even next
        // to the bystander.
        EXPECT_EQ(!(c.settles && c.withOther), selection->IsEntityInList(miner->m_id));
        // Frees the site, so a building from one case cannot get in the way of the next miner.
        game->m_entityManager->RemoveEntity(miner->m_id);
    }
}

} // namespace
