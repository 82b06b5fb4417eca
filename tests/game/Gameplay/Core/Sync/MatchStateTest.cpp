/*
 * Checks that hashing and dumping a running match reach the inner fields of its orders,
 * behaviours, projectiles and host. The fixture starts a varied set of units, runs three ticks and
 * keeps raw pointers to their orders. The tests then change one field at a time, compare the new
 * hash with one taken beforehand, and undo the change before going on. The text dump serves to
 * name the field that differed, and a second, peer view must ignore changes that belong to one
 * device.
 */
#include "../Actions/ActionMatchFixture.h"

#include "Gameplay/Core/Actions/ActionAggressive.h"
#include "Gameplay/Core/Actions/ActionAggressiveFollow.h"
#include "Gameplay/Core/Actions/ActionAttack.h"
#include "Gameplay/Core/Actions/ActionBehaviorTurret.h"
#include "Gameplay/Core/Actions/ActionChangeAltitude.h"
#include "Gameplay/Core/Actions/ActionDropDown.h"
#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Actions/ActionJumpOnTarget.h"
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Actions/AttackArea.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"

#include <functional>
#include <string>

// The inner fields of the orders, which only their own classes and the
// state walk otherwise see.
struct SOrderFieldAccess {
    // The accessors return references, so a test can change a field in place and put it back. They
    // compile only while the order classes grant this struct access to their members.
    static int& ReplanTimer(ActionGoTo& a) { return a.m_replanTimer; }
    static int& RerouteTimer(ActionGoTo& a) { return a.m_rerouteTimer; }
    static quarn::core::vector2df& Direction(ActionGoTo& a) { return a.m_dir; }
    static ManagedPtr<Entity>& Blocker(ActionGoTo& a) { return a.m_blocker; }
    static quarn::u8& ClearBuildings(ActionGoTo& a) { return a.m_clearBuildings; }
    static int& Steps(ActionGoTo& a) { return a.m_steps; }
    static int& FriendWaits(ActionGoTo& a) { return a.m_friendWaits; }
    static int& IdleTime(ActionIdle& a) { return a.m_idleTime; }
    // Dereferences the order's path pointer, so it may be used only on an order that has a path,
    // as straight does.
    static PathPoint& Path(ActionNoCollisionMove& a) { return *a.m_path; }
    static quarn::core::vector2df& Direction(ActionNoCollisionMove& a) { return a.m_dir; }
    static quarn::core::vector2df& FarEnd(ActionPatrol& a) { return a.m_farEnd; }
    static quarn::u8& TowardFar(ActionPatrol& a) { return a.m_towardFar; }
    static int& WayPoint(ActionPatrol& a) { return a.m_wayPointId; }
    static int& Mode(ActionPatrol& a) { return a.m_mode; }
    static int& Delay(ActionFollow& a) { return a.m_delay; }
    static quarn::core::vector2df& LastTargetPos(ActionFollow& a) { return a.m_lastTargetPos; }
    static int& AggroTimer(ActionAggressive& a) { return a.m_aggroTimer; }
    static int& SearchTimer(ActionAggressive& a) { return a.m_searchTimer; }
    static quarn::core::vector3df& Home(ActionAggressive& a) { return a.m_home; }
    static quarn::u8& HomeSet(ActionAggressive& a) { return a.m_homeSet; }
    static quarn::u8& Paused(AttackArea& a) { return a.m_paused; }
    static quarn::u8& PassWhileMoving(AttackArea& a) { return a.m_passWhileMoving; }
    static int& RepathTicks(ActionAggressiveFollow& a) { return a.m_repathTicks; }
    static quarn::u8& EndWhenOutOfRange(ActionAttack& a) { return a.m_endWhenOutOfRange; }
    static float& Travelled(ActionJumpOnTarget& a) { return a.m_travelled; }
    static quarn::core::vector3df& Landing(ActionJumpOnTarget& a) { return a.m_landing; }
    static float& FallSpeed(ActionDropDown& a) { return a.m_fallSpeed; }
    static int& LookTimer(ActionBehaviorTurret& a) { return a.m_lookTimer; }
    static float& Bob(ActionChangeAltitude& a) { return a.m_bob; }
    static float& BobRate(ActionChangeAltitude& a) { return a.m_bobRate; }
};

namespace {

typedef SOrderFieldAccess F;

// A host whose level keeps one value of its own in the walk.
struct SLevelHost : RecordingMatchHost {
    // The name is given without a group. The level test below expects the line as
    // "level.triggerCountdown", so the prefix comes from the walk that calls this.
    void VisitState(IStateSink& sink) const override { sink.Int("triggerCountdown", countdown); }
    int countdown = 7;
};

// Every kind of order the match builds, on units of player 1 and 2, after
// a few ticks: a planned walk, a straight move, a patrol, a follow, an idle
// unit, and a projectile in flight.
class MatchStateTest : public ActionMatchTest {
protected:
    void SetUp() override {
        // Runs first because the game, the grid helpers and Spawn come from the base fixture.
        ActionMatchTest::SetUp();
        BuildOpenGrid();
        walker = Spawn(At(2, 2));
        MoveTo(walker, At(13, 13));
        // MoveTo makes the order itself, so it is fetched from the front of the stack. The cast
        // gives null if another kind of order is there, which the assertion at the end of SetUp
        // catches.
        goTo = dynamic_cast<ActionGoTo*>(walker->m_actions.front());
        flyer = Spawn(At(2, 8));
        // The straight move takes a ready path of two points, the unit's own place and the goal
        // eight rows of the grid lower in neither case: both have 8 as second coordinate, so the
        // move runs along the first axis only, from 2 to 12.
        PathPoint* path = new PathPoint;
        path->InsertBack(At(2, 8).X, At(2, 8).Y);
        path->InsertBack(At(12, 8).X, At(12, 8).Y);
        straight = new ActionNoCollisionMove(path);
        flyer->PushAction(straight);
        straight->Start();
        patroller = Spawn(At(8, 2), 2);
        patrol = new ActionPatrol(At(8, 12));
        patroller->PushAction(patrol);
        patrol->Start(0);
        follower = Spawn(At(4, 4));
        SActionRequest request;
        request.type = ACTION_FOLLOW;
        // The request names its target by id, so walker has to be spawned before this point.
        request.value = walker->m_id;
        // The static cast relies on Create answering ACTION_FOLLOW with an ActionFollow; no check
        // follows.
        follow = static_cast<ActionFollow*>(Action::Create(request));
        follower->PushAction(follow);
        follow->Start();
        idler = Spawn(At(14, 2), 2);
        idle = new ActionIdle;
        idler->PushAction(idle);
        idle->Start(TICK);
        // A laser field flies as long as its holder lives.
        flight = game->AllocFreeProjectile(-1);
        // The target is passed as an empty pointer. The target row of the first test counts on
        // that, since it undoes its change by storing an empty pointer again.
        flight->InitProjectile(*game, idler->m_position, idler, idler->m_position, ManagedPtr<Entity>(), 0,
                               PROJECTILE_FIXED_LASER, nullptr, -1);
        flight->m_state.timer = 1000;
        // An unarmed unit's attack-move: its guard passes and never searches.
        mover = Spawn(At(14, 14));
        attackMove = new AttackArea(At(14, 10).X, At(14, 10).Y);
        mover->PushAction(attackMove);
        attackMove->Start(0u);
        // Starting the attack-move puts its guard on top of the stack, so the guard is read from
        // the front after Start, while attackMove itself lies below it.
        guard = dynamic_cast<ActionAggressive*>(mover->m_actions.front());
        // A chase and its attack order on a held unit whose target stays
        // out of its reach: the attack waits, the chase never walks.
        gun.range = 1;
        // The qualified name is needed: this class declares its own walker, a unit, which hides
        // the base fixture's walker, a set of unit properties. The copy lets the weapon be added
        // without changing the base's properties.
        armed = ActionMatchTest::walker;
        armed.weapons[0] = &gun;
        // Spawn receives the address of armed, which in turn points to gun. Both are members, not
        // locals of SetUp, so they are still there for the ticks, the test body and TearDown.
        chaser = Spawn(At(12, 14), 1, 1u << EEK_UNIT, &armed);
        chaser->m_holdPosition = 1;
        chase = new ActionAggressiveFollow;
        chaser->PushAction(chase);
        chase->Start(idler);
        shot = new ActionAttack(false);
        // Pushed on top of the chase, so the unit holds two orders with the same target. Each is
        // found by its own place on the stack when the dump prefixes are built.
        chaser->PushAction(shot);
        shot->Start(idler);
        // A leap and a drop-down held by a blocking animation (their stacks
        // do not run), a turret's look-around and a flyer's height.
        leaper = Spawn(At(6, 12));
        // Set before the leap is pushed, and well before the ticks below. Neither leap nor drop
        // gets a Start call here; the test needs them only as orders that sit on a stack.
        leaper->m_busy = 1;
        leap = new ActionJumpOnTarget;
        leaper->PushAction(leap);
        faller = Spawn(At(6, 14));
        faller->m_busy = 1;
        drop = new ActionDropDown(0.5f);
        faller->PushAction(drop);
        turretGun.turret = 1;
        turretProps = ActionMatchTest::walker;
        turretProps.weapons[0] = &turretGun;
        tower = Spawn(At(10, 6), 2, (1u << EEK_BUILDING) | (1u << EEK_TURRET), &turretProps);
        // Nothing pushes this behaviour. Spawning a unit with the turret bit and a turret weapon
        // is expected to add it, and the null check at the end of SetUp verifies that.
        look = dynamic_cast<ActionBehaviorTurret*>(tower->FindBehaviorByType(ACTION_BEHAVIOR_TURRET));
        // The layer has to be set before the spawn, since the height behaviour looked up right
        // after it is likewise added by spawning.
        flying.layer = EML_AIR;
        flyerProps = ActionMatchTest::walker;
        flyerProps.movement = &flying;
        hoverer = Spawn(At(4, 10), 2, 1u << EEK_UNIT, &flyerProps);
        hover = dynamic_cast<ActionChangeAltitude*>(hoverer->FindBehaviorByType(ACTION_CHANGE_ALTITUDE));
        // Runs once all units are in place, so that they share the same three ticks and the later
        // baseline hash covers orders already under way.
        Tick(3);
        // Stops before a test body can dereference a missing order, and makes sure the walk was
        // planned, so its fields are those of a real route.
        ASSERT_TRUE(goTo && goTo->IsPlanned());
        ASSERT_TRUE(look && hover);
    }
    void TearDown() override {
        // The fixture's members live on after TearDown, so without this the handles would still
        // hold their entities while the base takes the match down.
        walker = flyer = patroller = follower = idler = mover = chaser = ManagedPtr<Entity>();
        leaper = faller = tower = hoverer = ManagedPtr<Entity>();
        ActionMatchTest::TearDown();
    }

    // "entity[ID].m_actions.order[N]." of the order, by its place on the stack.
    static std::string OrderPrefix(const ManagedPtr<Entity>& unit, const Action* order) {
        // Counts from the front, so the top order of unit 12 gives
        // "entity[12].m_actions.order[0].". An order that has left the stack gets the number after
        // the last one, for example order[2] on a stack of two, and the search for its line then
        // fails.
        int position = 0;
        for (const Action* a : unit->m_actions) {
            if (a == order)
                break;
            ++position;
        }
        return "entity[" + std::to_string(unit->m_id) + "].m_actions.order[" + std::to_string(position) + "].";
    }

    ManagedPtr<Entity> walker, flyer, patroller, follower, idler;
    // Plain pointers to orders held by the units' stacks. They are usable only while the order
    // stays there, which is why the setup picks orders that outlast three ticks.
    ActionGoTo* goTo = nullptr;
    ActionNoCollisionMove* straight = nullptr;
    ActionPatrol* patrol = nullptr;
    ActionFollow* follow = nullptr;
    ActionIdle* idle = nullptr;
    Projectile* flight = nullptr;
    ManagedPtr<Entity> mover, chaser;
    WeaponProps gun;
    UnitProps armed;
    AttackArea* attackMove = nullptr;
    ActionAggressive* guard = nullptr;
    ActionAggressiveFollow* chase = nullptr;
    ActionAttack* shot = nullptr;
    ManagedPtr<Entity> leaper, faller, tower, hoverer;
    ActionJumpOnTarget* leap = nullptr;
    ActionDropDown* drop = nullptr;
    WeaponProps turretGun;
    UnitProps turretProps, flyerProps;
    MovementProps flying;
    ActionBehaviorTurret* look = nullptr;
    ActionChangeAltitude* hover = nullptr;

    // "entity[ID].m_behaviors.order[N]." of the behaviour, by its place in the list.
    static std::string BehaviourPrefix(const ManagedPtr<Entity>& unit, const Action* behaviour) {
        // Counts as OrderPrefix does, but over the behaviour list, which the dump numbers
        // separately from the orders.
        int position = 0;
        for (const Action* a : unit->m_behaviors) {
            if (a == behaviour)
                break;
            ++position;
        }
        return "entity[" + std::to_string(unit->m_id) + "].m_behaviors.order[" + std::to_string(position) + "].";
    }
};

// One change of each kind of inner field: the hash differs, the first line
// on which the dumps differ names the field, and undoing the change gives
// the hash back (so each row changed that field alone).
TEST_F(MatchStateTest, EveryInnerFieldAnOrderReadsShowsInTheHashAndIsNamedByTheDump) {
    // The hash and dump are taken once and serve each row below, so a row that fails to restore
    // its field also makes later rows fail.
    const uint64_t hash = HashMatch(*game);
    const std::string dump = DumpMatch(*game);
    const std::string walk = OrderPrefix(walker, goTo);
    const std::string move = OrderPrefix(flyer, straight);
    const std::string legs = OrderPrefix(patroller, patrol);
    const std::string follows = OrderPrefix(follower, follow);
    const std::string stands = OrderPrefix(idler, idle);
    const std::string guards = OrderPrefix(mover, guard);
    const std::string attackMoves = OrderPrefix(mover, attackMove);
    const std::string chases = OrderPrefix(chaser, chase);
    const std::string shoots = OrderPrefix(chaser, shot);
    const std::string leaps = OrderPrefix(leaper, leap);
    const std::string falls = OrderPrefix(faller, drop);
    const std::string looks = BehaviourPrefix(tower, look);
    const std::string hovers = BehaviourPrefix(hoverer, hover);
    // Keeps the blocker found at the start, whatever it is, so the row that swaps in idler can put
    // it back.
    const ManagedPtr<Entity> blocker = F::Blocker(*goTo);
    // Each change is called with 1 and then -1. Counters add the sign, while flags use XOR with (d
    // != 0), which is 1 both times, so a flag goes 0, 1, 0. The bobRate row ignores the sign
    // because negating twice gives the first value. Float rows must return to exactly the old
    // value, as the hashes are compared for equality.
    const struct {
        // The full dump path of the field. The " = " at the end makes it match a whole name: "bob
        // = " is not found in a line for bobRate.
        std::string named;
        // Changes the field by the sign; -1 undoes +1.
        std::function<void(int)> change;
    } cases[] = {
        {walk + "replanTimer = ", [&](int d) { F::ReplanTimer(*goTo) += d; }},
        {walk + "rerouteTimer = ", [&](int d) { F::RerouteTimer(*goTo) += d; }},
        {walk + "dir.Y = ", [&](int d) { F::Direction(*goTo).Y += 0.25f * d; }},
        {walk + "blocker = ", [&](int d) { F::Blocker(*goTo) = d > 0 ? idler : blocker; }},
        {walk + "clearBuildings = ", [&](int d) { F::ClearBuildings(*goTo) = quarn::u8(F::ClearBuildings(*goTo) + d); }},
        {walk + "steps = ", [&](int d) { F::Steps(*goTo) += d; }},
        {walk + "friendWaits = ", [&](int d) { F::FriendWaits(*goTo) += d; }},
        {stands + "idleTime = ", [&](int d) { F::IdleTime(*idle) += d; }},
        {move + "path.count = ",
         [&](int d) { d > 0 ? F::Path(*straight).InsertFront(5.f, 5.f) : F::Path(*straight).ClearFirstPoint(); }},
        {move + "dir.X = ", [&](int d) { F::Direction(*straight).X += 0.5f * d; }},
        {legs + "farEnd.X = ", [&](int d) { F::FarEnd(*patrol).X += 8.f * d; }},
        {legs + "towardFar = ", [&](int d) { F::TowardFar(*patrol) = quarn::u8(F::TowardFar(*patrol) ^ (d != 0)); }},
        {legs + "wayPointId = ", [&](int d) { F::WayPoint(*patrol) += d; }},
        {legs + "mode = ", [&](int d) { F::Mode(*patrol) += d; }},
        {follows + "delay = ", [&](int d) { F::Delay(*follow) += d; }},
        {follows + "lastTargetPos.Y = ", [&](int d) { F::LastTargetPos(*follow).Y += 2.f * d; }},
        {"match.activeProjectiles.projectile[0].laserCountdown = ", [&](int d) { flight->m_state.laserCountdown += d; }},
        {"match.activeProjectiles.projectile[0].radius = ", [&](int d) { flight->m_state.radius += d; }},
        {"match.activeProjectiles.projectile[0].target = ", [&](int d) { flight->m_target = d > 0 ? walker : ManagedPtr<Entity>(); }},
        {guards + "homeSet = ", [&](int d) { F::HomeSet(*guard) = quarn::u8(F::HomeSet(*guard) ^ (d != 0)); }},
        {guards + "aggroTimer = ", [&](int d) { F::AggroTimer(*guard) += d; }},
        {guards + "home.Y = ", [&](int d) { F::Home(*guard).Y += 3.f * d; }},
        {guards + "searchTimer = ", [&](int d) { F::SearchTimer(*guard) += d; }},
        {attackMoves + "paused = ", [&](int d) { F::Paused(*attackMove) = quarn::u8(F::Paused(*attackMove) ^ (d != 0)); }},
        {attackMoves + "passWhileMoving = ",
         [&](int d) { F::PassWhileMoving(*attackMove) = quarn::u8(F::PassWhileMoving(*attackMove) ^ (d != 0)); }},
        {chases + "repathTicks = ", [&](int d) { F::RepathTicks(*chase) += d; }},
        {leaps + "travelled = ", [&](int d) { F::Travelled(*leap) += 3.f * d; }},
        {leaps + "landing.Y = ", [&](int d) { F::Landing(*leap).Y += 3.f * d; }},
        {falls + "fallSpeed = ", [&](int d) { F::FallSpeed(*drop) += 0.25f * d; }},
        {looks + "lookTimer = ", [&](int d) { F::LookTimer(*look) += d; }},
        {hovers + "bob = ", [&](int d) { F::Bob(*hover) += 0.5f * d; }},
        {hovers + "bobRate = ", [&](int) { F::BobRate(*hover) = -F::BobRate(*hover); }},
        {shoots + "endWhenOutOfRange = ",
         [&](int d) { F::EndWhenOutOfRange(*shot) = quarn::u8(F::EndWhenOutOfRange(*shot) ^ (d != 0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        c.change(1);
        // These are EXPECT checks on purpose of control flow: a failure does not leave the loop,
        // so the undo below still runs and the next row starts from the unchanged match.
        EXPECT_NE(hash, HashMatch(*game));
        // Compares the stored dump with a fresh one. Only the first differing line counts, so the
        // row fails if the change also alters something earlier in the walk.
        const std::string difference = CStateDump::FirstDifference(dump, DumpMatch(*game));
        EXPECT_NE(std::string::npos, difference.find(c.named)) << difference;
        c.change(-1);
        EXPECT_EQ(hash, HashMatch(*game));
    }
}

// The peer view leaves out what one device sees of the match and keeps the
// rest: changing the one leaves the peer hash alone, the other does not.
TEST_F(MatchStateTest, PeerHashLeavesOutTheDevicesOwnView) {
    const uint64_t whole = HashMatch(*game);
    const uint64_t peer = HashMatch(*game, IStateSink::VIEW_PEER);
    // Switching the local player changes this serial, and switching back does not restore it, so
    // the undo step writes the saved value itself.
    const int serial = Player(2).serial;
    // Rows with synced false change something only one device knows, and the minerals row is the
    // counterpart that peers must agree on. The two time rows write back -1 instead of a saved
    // value, so they pass only if the field held -1 at the start.
    const struct {
        const char* what;
        bool synced;
        std::function<void(int)> change;
    } cases[] = {
        {"m_visible", false, [&](int d) { walker->m_visible = quarn::u8(walker->m_visible ^ (d != 0)); }},
        {"m_highlighted", false, [&](int d) { flyer->m_highlighted = quarn::u8(flyer->m_highlighted ^ (d != 0)); }},
        {"on-screen count", false, [&](int d) { game->m_onScreenCount += d; }},
        {"the local player", false,
         [&](int d) {
             game->SetMainPlayerId(d > 0 ? 2 : 1, false);
             if (d < 0)
                 Player(2).serial = serial;
         }},
        {"the local player's kills", false, [&](int d) { Player(1).unitsKilled += d; }},
        {"the local player's losses", false, [&](int d) { Player(1).unitsLost += d; }},
        {"its achievement counter", false, [&](int d) { Player(1).achievementCounter += d; }},
        // The end marks the local player's outcome on this device alone.
        {"the local player's defeat", false, [&](int d) { Player(1).defeatTime = d > 0 ? 12673 : -1; }},
        {"the local player's victory", false, [&](int d) { Player(2).victoryTime = d > 0 ? 12673 : -1; }},
        {"when the local player last fought", false, [&](int d) { game->m_lastAttackTime += d; }},
        // The local player's idle alerts restart the idle time on this device only.
        {"an idle time", false, [&](int d) { F::IdleTime(*idle) += d; }},
        {"minerals", true, [&](int d) { Player(2).minerals += d; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(1);
        // The full view must notice each row, synced or not. Otherwise an unchanged peer hash
        // could simply mean that the change had no effect.
        EXPECT_NE(whole, HashMatch(*game));
        // For minerals synced is true, so the left side is false and the peer hash must differ.
        // For m_visible the left side is true and the hash must be the same.
        EXPECT_EQ(!c.synced, peer == HashMatch(*game, IStateSink::VIEW_PEER));
        c.change(-1);
        EXPECT_EQ(whole, HashMatch(*game));
    }
    const std::string peerDump = DumpMatch(*game, IStateSink::VIEW_PEER);
    // Searches the text for the names themselves, which also catches a field that is walked but
    // did not change in the rows above.
    for (const char* left : {".m_visible = ", ".m_highlighted = ", "m_onScreenCount", "m_mainPlayerId", "fog[0]", ".serial = "})
        EXPECT_EQ(std::string::npos, peerDump.find(left)) << left;
    // The counterpart to the fog[0] check: the full dump does have a fog line, so its absence from
    // the peer dump comes from the view and not from a match without fog.
    EXPECT_NE(std::string::npos, DumpMatch(*game).find("terrain.fog[0].state = "));
}

// The level's own state is part of the walk, in its own group.
TEST(MatchStateLevel, TheHostsStateIsWalkedUnderLevel) {
    // This test has no fixture, so it clears the simulation's static state itself before it
    // creates a game.
    ASSERT_TRUE(ResetSimulationStatics());
    // Declared before the game and kept on the stack, so it outlives the game, which holds on to
    // it until the delete below.
    SLevelHost host;
    Game* game = Game::CreateGame(&host);
    ASSERT_EQ(game, game->Init());
    const uint64_t hash = HashMatch(*game);
    const std::string dump = DumpMatch(*game);
    // Changes only the host, from 7 to 6; the game object itself is left alone, so a new hash can
    // come only from the walk asking the host.
    host.countdown = 6;
    EXPECT_NE(hash, HashMatch(*game));
    // The expected text includes the new value 6, so the reported difference has to show the
    // second dump's side as well as the name.
    EXPECT_NE(std::string::npos,
              CStateDump::FirstDifference(dump, DumpMatch(*game)).find("level.triggerCountdown = 6"));
    delete game;
    // Cleared by hand so that the static pointer does not refer to the deleted game when a later
    // test runs in the same process.
    Game::s_game = nullptr;
}

} // namespace
