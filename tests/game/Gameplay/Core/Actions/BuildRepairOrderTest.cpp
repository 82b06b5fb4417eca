#include "../Commands/ProductionMatchFixture.h"

#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Actions/ActionRepair.h"
#include "Gameplay/Core/Actions/ActionSelfConstruct.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "support/CGameLogCapture.h"
#include "support/sim/RecordingAIExecutor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using quarn::core::vector3df;

// The factory's site: a tile centre of the open map.
const vector3df kSite(100.f, 100.f, 0.f);

class BuildRepairOrderTest : public ProductionMatchTest {
protected:
    enum { FACTORY_MINERALS = 150, FACTORY_ENERGY = 75, FACTORY_SUPPLY = 2, FACTORY_TIME = 10000 };

    // The local player's Build, as its input hands it to the commander.
    void InputBuild(const ManagedPtr<Entity>& worker, int typeId, const vector3df& site) {
        Command* order = commander->New(CMD_BUILD, Command::FLAG_LOCAL_INPUT);
        ASSERT_NE(nullptr, order);
        order->SetPlayerId(worker->m_playerId);
        order->Entities().AddEntity(worker);
        *order->IntValue(0) = typeId;
        *order->PositionValue(1) = site;
        commander->Input(*order, true);
        delete order;
    }
    // Build run at once, as game logic gives it.
    void RunBuild(const ManagedPtr<Entity>& worker, int typeId, const vector3df& site) {
        Command& build = Static(CMD_BUILD, worker->m_playerId, {worker});
        *build.IntValue(0) = typeId;
        *build.PositionValue(1) = site;
        Run(build);
    }
    static ActionBuildLockUnit* BuildOrder(const ManagedPtr<Entity>& worker) {
        return worker ? ActionBuildLockUnit::Of(*worker) : nullptr;
    }
    std::vector<ManagedPtr<Entity>> Factories(int player) const {
        std::vector<ManagedPtr<Entity>> found;
        for (const ManagedPtr<Entity>& e : game->m_entityManager->GetBuildings())
            if (e && e->m_playerId == player && e->m_props && e->m_props->typeId == T_FACTORY)
                found.push_back(e);
        return found;
    }
    int CountedFactories(int player) {
        game->CountAllPlayersUnits();
        return Player(player).counted[T_FACTORY];
    }
    // Ticks until the worker has left the game (locked into its building)
    // or its build order ended; false when neither happened in time.
    bool TickUntilBuildEnds(const ManagedPtr<Entity>& worker, int maxTicks = 400) {
        for (int i = 0; i < maxTicks; ++i) {
            if (!BuildOrder(worker))
                return true;
            Tick();
        }
        return !BuildOrder(worker);
    }
    int Count(const std::vector<std::string>& log, const std::string& line) const {
        return (int)std::count(log.begin(), log.end(), line);
    }
};

// The road of a Build from the player's input to a finished building: the
// worker pays at once, walks behind a placeholder, puts the building up and
// is locked into it; the building counts against the limit once all along,
// builds itself up over its build time and uses the builder up.
TEST_F(BuildRepairOrderTest, APlayersBuildRaisesTheBuildingAndUsesTheWorkerUp) {
    host.sceneObjects = true;
    ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, -300.f, 100.f);
    const int workerId = worker->m_id;
    InputBuild(worker, T_FACTORY, kSite);
    Tick();
    ASSERT_NE(nullptr, BuildOrder(worker));
    EXPECT_EQ(1000 - FACTORY_MINERALS, Player(1).minerals);
    EXPECT_EQ(1000 - FACTORY_ENERGY, Player(1).energy);
    EXPECT_EQ(1, host.Log().Count("sound Build 100 100"));
    EXPECT_NE(nullptr, BuildOrder(worker)->GetPlaceholder());
    ASSERT_FALSE(host.gfx.empty());
    const std::string placeholder = "#" + std::to_string(host.objects.size() - 1);
    EXPECT_EQ("independent " + placeholder + " 1", host.gfx[0]);
    EXPECT_EQ(1, Count(host.gfx, "transparent " + placeholder + " 100"));
    EXPECT_EQ(1, CountedFactories(1)) << "the building to come counts against the limit";

    ASSERT_TRUE(TickUntilBuildEnds(worker));
    EXPECT_FALSE(worker) << "the worker is locked into the building";
    const std::vector<ManagedPtr<Entity>> factories = Factories(1);
    ASSERT_EQ(1u, factories.size());
    ManagedPtr<Entity> factory = factories[0];
    EXPECT_EQ(std::vector<int>{100}, factory->StoredWorkerHealth());
    EXPECT_GT(factory->m_constructionLeft, FACTORY_TIME - 2 * TICK);
    EXPECT_LE(factory->m_health, 2.f);
    EXPECT_NE(nullptr, factory->FindBehaviorByType(ACTION_SELF_CONSTRUCT));
    EXPECT_EQ(1, Count(host.gfx, "restore " + placeholder));
    EXPECT_EQ(1, Count(host.gfx, "free " + placeholder));
    EXPECT_EQ(1, Count(host.events, "ack Selection"));
    EXPECT_EQ(1, CountedFactories(1)) << "counted once, as itself";
    EXPECT_FALSE(game->m_entityManager->FindEntity(workerId));

    float health = factory->m_health;
    int left = factory->m_constructionLeft;
    for (int i = 0; i < 200 && factory->m_constructionLeft > 0; ++i) {
        Tick();
        EXPECT_LT(factory->m_constructionLeft, left);
        EXPECT_GE(factory->m_health, health);
        left = factory->m_constructionLeft;
        health = factory->m_health;
    }
    EXPECT_EQ(0, factory->m_constructionLeft);
    Tick();
    EXPECT_TRUE(factory->StoredWorkerHealth().empty()) << "the builder is used up";
    EXPECT_EQ(nullptr, factory->FindBehaviorByType(ACTION_SELF_CONSTRUCT));
    EXPECT_GT(factory->m_health, 90.f);
    EXPECT_EQ(1, Count(host.events, "alert 2 " + std::to_string(factory->m_id)));
    EXPECT_EQ(1, Player(1).buildingsCompleted);
    EXPECT_EQ(1, CountedFactories(1));
}

// CancelBuild of a building the Build put up: three quarters of the cost
// back, and the builder back on the map with its stored health.
TEST_F(BuildRepairOrderTest, CancellingTheConstructionGivesTheBuilderBack) {
    ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, -100.f, 100.f);
    worker->m_health = 80.f;
    RunBuild(worker, T_FACTORY, kSite);
    ASSERT_TRUE(TickUntilBuildEnds(worker));
    ASSERT_EQ(1u, Factories(1).size());
    ManagedPtr<Entity> factory = Factories(1)[0];
    Tick(10);
    ASSERT_GT(factory->m_constructionLeft, 0);
    Run(Static(CMD_CANCEL_BUILD, 1, {factory}));
    EXPECT_FALSE(factory);
    EXPECT_EQ(1000 - FACTORY_MINERALS + 112, Player(1).minerals);
    EXPECT_EQ(1000 - FACTORY_ENERGY + 56, Player(1).energy);
    const std::vector<ManagedPtr<Entity>> workers = UnitsOf(1, T_PACKBOT);
    ASSERT_EQ(1u, workers.size());
    EXPECT_EQ(80.f, workers[0]->m_health);
    EXPECT_EQ(0, CountedFactories(1));
}

// Every way of giving a build up before the building stands refunds the
// minerals and energy exactly once, leaves the supply as the payment raised
// it, and takes the placeholder and the limit count away.
TEST_F(BuildRepairOrderTest, GivingABuildUpRefundsMineralsAndEnergyOnce) {
    enum E_WAY { CANCEL_BUILD_START, HOLD, KILLED };
    const struct {
        const char* what;
        E_WAY first;
    } cases[] = {{"CancelBuildStart", CANCEL_BUILD_START}, {"Hold", HOLD}, {"killed on the way", KILLED}};
    host.sceneObjects = true;
    float x = -2000.f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player(1).SetResourcesValue(1000, 1000, 0, 20);
        host.gfx.clear();
        ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, x, -2000.f);
        x += 1000.f;
        RunBuild(worker, T_FACTORY, vector3df(x, 2000.f, 0.f));
        ASSERT_NE(nullptr, BuildOrder(worker));
        EXPECT_EQ(FACTORY_SUPPLY, Player(1).supplyUsed);
        auto giveUp = [&](E_WAY way) {
            // The dead take no more orders.
            if (!worker || worker->m_health <= 0.f)
                return;
            if (way == KILLED)
                worker->DamageEntity(*game->m_entityManager, 2, ManagedPtr<Entity>(), 1000, 1.f);
            else
                Run(Static(way == HOLD ? CMD_HOLD : CMD_CANCEL_BUILD_START, 1, {worker}));
        };
        giveUp(c.first);
        EXPECT_EQ(1000, Player(1).minerals);
        EXPECT_EQ(1000, Player(1).energy);
        EXPECT_EQ(FACTORY_SUPPLY, Player(1).supplyUsed) << "the supply is not given back";
        EXPECT_EQ(1, Count(host.gfx, "free #" + std::to_string(host.objects.size() - 1)));
        EXPECT_EQ(0, CountedFactories(1));
        // Whatever comes after cannot refund again.
        for (E_WAY way : {CANCEL_BUILD_START, HOLD, KILLED})
            giveUp(way);
        EXPECT_EQ(1000, Player(1).minerals);
        EXPECT_EQ(1000, Player(1).energy);
        Tick(3);
        EXPECT_TRUE(Factories(1).empty());
        EXPECT_EQ(nullptr, BuildOrder(worker));
    }
}

// A footprint that fills up before the worker arrives: on arrival the
// build is given up with its refund; the local player's order notices it
// on the way and asks the commander for CancelBuildStart, once; a computer
// player's gives up on the way at once, whether or not the blocker is in
// this device's fog (a computer player plays alike on every peer, also on
// the one whose main player it is).
TEST_F(BuildRepairOrderTest, ABlockedSiteIsGivenUpWithItsRefund) {
    const struct {
        const char* what;
        int player;
        bool computer;
        bool blockerSeen;
    } cases[] = {{"another player: checked on arrival", 2, false, true},
                 {"the local player: cancelled on the way", 1, false, true},
                 {"a computer player: given up on the way", 2, true, true},
                 {"the main player played by the computer, the blocker in fog", 1, true, false}};
    float y = -2700.f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player(c.player).SetResourcesValue(1000, 1000, 0, 20);
        // The main player keeps a computer player while the debug switch is on.
        host.debugAI = c.computer && c.player == game->m_mainPlayerId;
        if (c.computer)
            game->m_aiExecutors[c.player] = new RecordingAIExecutor(host.Log(), c.player);
        const vector3df site(1100.f, y, 0.f);
        ManagedPtr<Entity> worker = Place(T_PACKBOT, c.player, site.X - 1500.f, y);
        y += 1300.f;
        RunBuild(worker, T_FACTORY, site);
        ASSERT_NE(nullptr, BuildOrder(worker));
        EXPECT_EQ(1000 - FACTORY_MINERALS, Player(c.player).minerals);
        // Two tiles off: the site stays walkable, the building's clearance
        // takes part of the footprint.
        ManagedPtr<Entity> blocker = Place(T_LAB, 2, site.X + 400.f, site.Y);
        blocker->m_visible = c.blockerSeen ? 1 : 0;
        const int buildingsBefore = int(game->m_entityManager->GetBuildings().size());
        if (c.computer) {
            Tick();
            EXPECT_EQ(1000, Player(c.player).minerals) << "long before the worker gets there";
        }
        ASSERT_TRUE(TickUntilBuildEnds(worker));
        EXPECT_TRUE(worker) << "the worker stays";
        EXPECT_EQ(1000, Player(c.player).minerals);
        EXPECT_EQ(1000, Player(c.player).energy);
        EXPECT_EQ(buildingsBefore, int(game->m_entityManager->GetBuildings().size()));
        Tick(2);
        EXPECT_EQ(1000, Player(c.player).minerals) << "refunded once";
    }
}

// A worker taken off the map by other means (a script, a change of form)
// deletes its order: the placeholder goes back to the level with it.
TEST_F(BuildRepairOrderTest, ThePlaceholderGoesWithTheOrderOnEveryPath) {
    host.sceneObjects = true;
    ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, -1500.f, -1500.f);
    RunBuild(worker, T_FACTORY, kSite);
    ASSERT_NE(nullptr, BuildOrder(worker));
    const std::string placeholder = "#" + std::to_string(host.objects.size() - 1);
    worker->DestroyEntity(*game->m_entityManager);
    EXPECT_EQ(1, Count(host.gfx, "restore " + placeholder));
    EXPECT_EQ(1, Count(host.gfx, "free " + placeholder));
}

// A refinery ordered where no mineral field lies within reach has no field
// to walk to: the worker walks to the site itself, where the footprint
// (which a refinery takes only on a field) refuses it with the refund.
TEST_F(BuildRepairOrderTest, ARefineryAwayFromAnyFieldIsGivenUpAtItsSite) {
    const vector3df site(-1100.f, -1100.f, 0.f);
    ManagedPtr<Entity> worker = Place(T_PACKBOT, 2, 900.f, -1100.f);
    RunBuild(worker, T_GATHERING, site);
    ASSERT_NE(nullptr, BuildOrder(worker));
    EXPECT_EQ(1000 - 200, Player(2).minerals);
    ASSERT_TRUE(TickUntilBuildEnds(worker));
    EXPECT_TRUE(worker);
    EXPECT_LT(std::fabs(worker->m_position.X - site.X), 200.f) << "walked to the site";
    EXPECT_EQ(1000, Player(2).minerals);
    EXPECT_EQ(1000, Player(2).energy);
}

// Orders that never paid: a site the worker cannot reach, and a player who
// cannot pay. Neither shows a placeholder, raises a building or refunds.
TEST_F(BuildRepairOrderTest, OrdersThatNeverPaidEndWithoutABuilding) {
    host.sceneObjects = true;
    // A walled square around (1100, 1100).
    for (const float* r : {(const float[]){610, 610, 1590, 790}, (const float[]){610, 1410, 1590, 1590},
                           (const float[]){610, 610, 790, 1590}, (const float[]){1410, 610, 1590, 1590}})
        game->m_terrain->BurnRectangle(vector3df(r[0], r[1], 0.f), vector3df(r[2], r[3], 0.f), true);
    const struct {
        const char* what;
        vector3df site;
        int minerals;
    } cases[] = {{"unreachable", vector3df(1100.f, 1100.f, 0.f), 1000},
                 {"too poor", vector3df(-1100.f, -1100.f, 0.f), FACTORY_MINERALS - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player(1).SetResourcesValue(c.minerals, 1000, 0, 20);
        ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, c.site.X + 200.f, c.site.Y - 1200.f);
        RunBuild(worker, T_FACTORY, c.site);
        ASSERT_NE(nullptr, BuildOrder(worker));
        EXPECT_NE(0u, BuildOrder(worker)->GetFlags() & ActionBuildLockUnit::FLAG_OVER);
        EXPECT_EQ(nullptr, BuildOrder(worker)->GetSubAction()) << "no walk";
        EXPECT_EQ(0, CountedFactories(1));
        // Giving up what was never paid refunds nothing.
        Run(Static(CMD_CANCEL_BUILD_START, 1, {worker}));
        EXPECT_EQ(c.minerals, Player(1).minerals);
        Tick(3);
        EXPECT_EQ(nullptr, BuildOrder(worker));
        EXPECT_TRUE(worker);
        EXPECT_EQ(c.minerals, Player(1).minerals);
        EXPECT_EQ(1000, Player(1).energy);
        EXPECT_TRUE(Factories(1).empty());
    }
    EXPECT_TRUE(host.gfx.empty()) << "no placeholder";
}

// A worker already on the destination tile (a route of length 0) builds;
// Build goes to the first selected worker only, and a template that is no
// building, a site off the map or another race's building is refused.
TEST_F(BuildRepairOrderTest, BuildTakesTheFirstWorkerAndOnlyBuildings) {
    ManagedPtr<Entity> tank = Place(T_TANK, 1, -900.f, 900.f);
    ManagedPtr<Entity> first = Place(T_PACKBOT, 1, kSite.X, kSite.Y);
    ManagedPtr<Entity> second = Place(T_PACKBOT, 1, -500.f, 900.f);
    Command& notABuilding = Static(CMD_BUILD, 1, {first});
    *notABuilding.IntValue(0) = T_TANK;
    *notABuilding.PositionValue(1) = kSite;
    Run(notABuilding);
    EXPECT_EQ(nullptr, BuildOrder(first));
    // A site from a peer may lie anywhere: off the map (or not a number) it is refused.
    for (float off : {5000.f, std::numeric_limits<float>::quiet_NaN()}) {
        Command& offTheMap = Static(CMD_BUILD, 1, {first});
        *offTheMap.IntValue(0) = T_FACTORY;
        *offTheMap.PositionValue(1) = vector3df(off, 0.f, 0.f);
        Run(offTheMap);
        EXPECT_EQ(nullptr, BuildOrder(first));
    }
    EXPECT_EQ(1000, Player(1).minerals);
    // A worker puts up its own race's buildings only.
    {
        UnitProps& factory = *game->GetDatabase()->FindTemplate(T_FACTORY);
        factory.race = 2;
        CGameLogCapture log;
        Command& otherRace = Static(CMD_BUILD, 1, {first, second});
        *otherRace.IntValue(0) = T_FACTORY;
        *otherRace.PositionValue(1) = kSite;
        Run(otherRace);
        factory.race = 1;
        EXPECT_EQ(nullptr, BuildOrder(first));
        EXPECT_EQ(nullptr, BuildOrder(second));
        EXPECT_TRUE(log.contains("cannot build template", quarn::ELL_ERROR));
    }

    Command& build = Static(CMD_BUILD, 1, {tank, first, second});
    *build.IntValue(0) = T_FACTORY;
    *build.PositionValue(1) = kSite;
    Run(build);
    EXPECT_NE(nullptr, BuildOrder(first));
    EXPECT_EQ(nullptr, BuildOrder(second));
    EXPECT_NE(ACTION_BUILD, tank->GetActionType());
    ASSERT_TRUE(TickUntilBuildEnds(first, 20));
    EXPECT_FALSE(first);
    EXPECT_EQ(1u, Factories(1).size());
}

// Repair walks next to the building and then adds ten points per full
// second, one step per run at most: with dt = 2500 the first run repairs
// once and keeps 1500 ms, so the next repairs again. Under construction
// the limit is the built share of the maximum (a step may overshoot it).
TEST_F(BuildRepairOrderTest, RepairStepsOncePerRunUpToTheBuiltShare) {
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, kSite.X, kSite.Y);
    ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, kSite.X - 300.f, kSite.Y);
    ManagedPtr<Entity> stranger = Place(T_PACKBOT, 2, kSite.X + 300.f, kSite.Y);
    factory->m_health = 35.f;
    factory->m_constructionLeft = FACTORY_TIME * 6 / 10;
    Command& repair = Static(CMD_REPAIR, 1, {worker, stranger});
    *repair.IntValue(0) = factory->m_id;
    Run(repair);
    ASSERT_EQ(ACTION_REPAIR, worker->GetActionType());
    EXPECT_NE(ACTION_REPAIR, stranger->GetActionType()) << "only the building's owner repairs it";
    EXPECT_EQ(factory->m_id, worker->m_targetId);
    EXPECT_EQ(1, Count(host.events, "ack Command"));
    ActionRepair* order = static_cast<ActionRepair*>(worker->m_actions.front());
    for (int i = 0; i < 200 && order->GetSubAction(); ++i)
        order->Run(TICK);
    ASSERT_EQ(nullptr, order->GetSubAction()) << "arrived";
    const int elapsed = order->GetElapsedMs();
    ASSERT_LE(elapsed, 1000);

    EXPECT_EQ(Action::E_RESULT_RUNNING, order->Run(2500));
    EXPECT_EQ(45.f, factory->m_health) << "one step, past the limit of 40";
    EXPECT_EQ(elapsed + 1500, order->GetElapsedMs());
    EXPECT_EQ(1, factory->m_beingRepaired);
    EXPECT_EQ(1, Count(host.events, "achievement 53"));
    // 45 is past the built share of 40: the repair is done.
    EXPECT_EQ(Action::E_RESULT_DONE, order->Run(0));
    EXPECT_EQ(45.f, factory->m_health);
    EXPECT_EQ(-1, worker->m_targetId);
    EXPECT_EQ(1, Count(host.events, "ack repair"));

    // Finished, the full maximum is the limit; no step passes it.
    factory->m_constructionLeft = 0;
    factory->m_health = 95.f;
    ActionRepair finished(factory);
    finished.AttachToEntity(worker);
    EXPECT_EQ(Action::E_RESULT_RUNNING, finished.Run(1001));
    EXPECT_EQ(100.f, factory->m_health);
    EXPECT_EQ(Action::E_RESULT_DONE, finished.Run(1001));
    // A vanished target ends the order at its next run.
    ActionRepair orphan(stranger);
    orphan.AttachToEntity(worker);
    stranger->DestroyEntity(*game->m_entityManager);
    EXPECT_EQ(Action::E_RESULT_DONE, orphan.Run(TICK));
}

// Finishing: local buildings raise the alert and count as completed;
// others complete silently. A building without time left completes on the
// behaviour's first tick.
TEST_F(BuildRepairOrderTest, SelfConstructionAnnouncesOnlyTheLocalPlayersBuildings) {
    for (int player : {1, 2}) {
        SCOPED_TRACE(player);
        host.events.clear();
        ManagedPtr<Entity> building = Place(T_LAB, player, -1000.f + 1000.f * float(player), -1000.f);
        building->StoredWorkerHealth() = {70};
        building->m_visible = 1;
        building->PushBehavior(new ActionSelfConstruct);
        Tick();
        EXPECT_EQ(nullptr, building->FindBehaviorByType(ACTION_SELF_CONSTRUCT));
        EXPECT_TRUE(building->StoredWorkerHealth().empty());
        const std::vector<std::string> announced = {"alert 2 " + std::to_string(building->m_id), "ack Selection"};
        EXPECT_EQ(player == 1 ? announced : std::vector<std::string>(), host.events);
        EXPECT_EQ(player == 1 ? 1 : 0, Player(player).buildingsCompleted);
    }
}

// The saved fields after the action frame, and their reading back: the
// build order's template, flags and placeholder owner (a placeholder is
// shown again for it), the repair's elapsed time and reserved words. Both
// reach the state walk.
TEST_F(BuildRepairOrderTest, SavedOrdersReadBackAndReachTheStateWalk) {
    host.sceneObjects = true;
    ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, -1200.f, 100.f);
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 1100.f, 1100.f);
    RunBuild(worker, T_FACTORY, kSite);
    ActionBuildLockUnit* build = BuildOrder(worker);
    ASSERT_NE(nullptr, build);
    ASSERT_NE(nullptr, build->GetPlaceholder());
    ActionRepair repair(factory);
    repair.AttachToEntity(worker);
    repair.Start();
    repair.Run(TICK);

    const Bytes bytes = Saved([&](RTSStream& out) {
        out << static_cast<const Action*>(build);
        out << static_cast<const Action*>(&repair);
    });
    const size_t objectsBefore = host.objects.size();
    Action* readBuild = nullptr;
    Action* readRepair = nullptr;
    ASSERT_TRUE(ReadBack(bytes, [&](RTSStream& in) { in >> readBuild >> readRepair; }));
    ASSERT_NE(nullptr, readBuild);
    ASSERT_NE(nullptr, readRepair);
    ASSERT_EQ(ACTION_BUILD, readBuild->GetType());
    ASSERT_EQ(ACTION_REPAIR, readRepair->GetType());
    const ActionBuildLockUnit& b = static_cast<const ActionBuildLockUnit&>(*readBuild);
    EXPECT_EQ(T_FACTORY, b.GetTemplateId());
    EXPECT_EQ(build->GetFlags(), b.GetFlags());
    EXPECT_EQ(kSite.X, b.GetPoint().X);
    EXPECT_EQ(kSite.Y, b.GetPoint().Y);
    EXPECT_NE(nullptr, b.GetSubAction()) << "the walk";
    ASSERT_EQ(objectsBefore + 1, host.objects.size());
    EXPECT_EQ(b.GetPlaceholder(), host.objects.back().get());
    EXPECT_EQ(1, Count(host.gfx, "independent #" + std::to_string(objectsBefore) + " 1"));
    EXPECT_EQ(repair.GetElapsedMs(), static_cast<const ActionRepair&>(*readRepair).GetElapsedMs());

    // The last words of each: template, flags and placeholder owner (1 with
    // a placeholder, -1 without); the repair's elapsed time and two zeros.
    auto tail = [](const Bytes& bytes, size_t n) { return Bytes(bytes.end() - long(n), bytes.end()); };
    auto words = [](std::initializer_list<int32_t> values) {
        Bytes out;
        for (int32_t v : values)
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return out;
    };
    const Bytes withPlaceholder = Saved([&](RTSStream& out) { out << static_cast<const Action*>(readBuild); });
    EXPECT_EQ(words({T_FACTORY, int32_t(build->GetFlags()), 1}), tail(withPlaceholder, 12));
    ActionBuildLockUnit bare(quarn::core::vector2df(0.f, 0.f), T_FACTORY);
    const Bytes without = Saved([&](RTSStream& out) { out << static_cast<const Action*>(&bare); });
    EXPECT_EQ(words({T_FACTORY, 0, -1}), tail(without, 12));
    const Bytes repairBytes = Saved([&](RTSStream& out) { out << static_cast<const Action*>(readRepair); });
    EXPECT_EQ(words({repair.GetElapsedMs(), 0, 0}), tail(repairBytes, 12));
    delete readBuild;
    delete readRepair;

    const std::string dump = DumpMatch(*game);
    EXPECT_NE(std::string::npos, dump.find("templateId"));
    // A repair standing by a whole building changes nothing but its time.
    factory->m_health = factory->m_maxHealth;
    ActionRepair* waiting = new ActionRepair(factory);
    ManagedPtr<Entity> other = Place(T_PACKBOT, 1, 1500.f, 1500.f);
    other->PushAction(waiting);
    const uint64_t before = HashMatch(*game, IStateSink::VIEW_PEER);
    EXPECT_EQ(Action::E_RESULT_RUNNING, waiting->Run(TICK));
    EXPECT_NE(before, HashMatch(*game, IStateSink::VIEW_PEER)) << "the elapsed time is hashed";
}

} // namespace
