/*
 * Drives the production commands (training, research, cancelling, selling, unloading, spawning)
 * through a two-player match and checks the money, queues, units and orders they leave behind.
 * Most tests place entities, take a reset command for a player and a selection from Static, write
 * its parameters by position and execute it at once with Run, so no tick is needed. Position -1
 * addresses the command's result, which some tests fill beforehand to see whether the command
 * writes it. The last test instead sends its order through the commander's input and needs ticks
 * before anything happens. Expected balances start from 1000 minerals and 1000 energy and follow
 * from the costs in the fixture's database.
 */
#include "ProductionMatchFixture.h"

#include "Gameplay/Core/Actions/Action.h"

#include "support/CGameLogCapture.h"

#include <cmath>
#include <vector>

namespace {

using quarn::core::vector3df;

class ProductionCommandsTest : public ProductionMatchTest {
protected:
    // Gives 0 both for an empty queue and for a building without one. Queue looks the behaviour up
    // without creating it, so counting leaves the entity as it was; a test that must tell the two
    // apart compares Queue with nullptr.
    int Jobs(const ManagedPtr<Entity>& building, int kind) {
        ActionTrainingResearch* queue = Queue(building, kind);
        return queue ? queue->size(kind) : 0;
    }
    // The entity's first order: the top one, or below the guard that an
    // attack-move pushes on itself.
    int FirstOrder(const ManagedPtr<Entity>& e) {
        for (const Action* order : e->m_actions)
            if (order->GetType() != ACTION_AGGRESSIVE)
                return order->GetType();
        // 0 stands for "no order", which the tests compare against directly.
        return 0;
    }
};

// The count applies to each building, not to the selection as a whole, and money ends the round. A
// tank costs 100 minerals, so with 400 and a count of 3 the first factory takes 3 and the second
// gets the last 100's worth: 3 and 1. With 300 and one tank already in the first factory, the
// empty second one takes all 3 and the first stays at 1.
TEST_F(ProductionCommandsTest, TrainingServesTheShortestQueuesFirst) {
    struct SCase {
        const char* what;
        int minerals;
        int count;
        bool firstBusy; // the factory with the smaller id already has a tank queued
        int first, second;
    } const cases[] = {
        {"equal queues: smaller id first", 400, 3, false, 3, 1},
        {"the busy one comes last", 300, 3, true, 1, 3},
        {"a count of 0 queues nothing", 1000, 0, false, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ManagedPtr<Entity> first = Place(T_FACTORY, 1, -1200.f, 0.f);
        ManagedPtr<Entity> second = Place(T_FACTORY, 1, 1200.f, 0.f);
        ASSERT_LT(first->m_id, second->m_id);
        // Enough money for the job queued in advance. The budget of the case is set only after
        // that job has been paid for, so it is spent by the command alone.
        Player(1).minerals = 1000;
        if (c.firstBusy) {
            ASSERT_EQ(1, MakeQueue(first, ActionTrainingResearch::JOB_UNIT)->AddToQueue(T_TANK, 2));
        }
        Player(1).minerals = c.minerals;
        // The selection names the larger id first, so serving the smaller id first cannot come
        // from the selection's order.
        Command& training = Static(CMD_TRAINING, 1, {second, first});
        *training.IntValue(0) = T_TANK;
        *training.IntValue(1) = c.count;
        Run(training);
        EXPECT_EQ(c.first, Jobs(first, ActionTrainingResearch::JOB_UNIT));
        EXPECT_EQ(c.second, Jobs(second, ActionTrainingResearch::JOB_UNIT));
        first->DestroyEntity(*game->m_entityManager);
        second->DestroyEntity(*game->m_entityManager);
    }
}

TEST_F(ProductionCommandsTest, BuildingsUnderConstructionAreNotAsked) {
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 0.f, 0.f);
    factory->m_constructionLeft = 5000;
    Command& training = Static(CMD_TRAINING, 1, {factory});
    *training.IntValue(0) = T_TANK;
    *training.IntValue(1) = 2;
    Run(training);
    EXPECT_EQ(0, Jobs(factory, ActionTrainingResearch::JOB_UNIT));
    // Nothing is charged for a building that was passed over.
    EXPECT_EQ(1000, Player(1).minerals);
}

// The count comes from the order's sender: the walk ends when the queue is
// full instead of asking it two billion times.
TEST_F(ProductionCommandsTest, AHugeCountQueuesWhatFits) {
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 0.f, 0.f);
    Command& training = Static(CMD_TRAINING, 1, {factory});
    *training.IntValue(0) = T_PACKBOT;
    *training.IntValue(1) = 0x7FFFFFFF;
    Run(training);
    EXPECT_EQ(ActionTrainingResearch::QUEUE_CAPACITY, Jobs(factory, ActionTrainingResearch::JOB_UNIT));
    // The balance would pay for 20 Packbots at 50 each, so it is the queue's capacity that stops
    // the walk: five jobs, 250 minerals, 750 left.
    EXPECT_EQ(1000 - 5 * 50, Player(1).minerals);
}

// Only a building trains, and only what its template lists: a worker is no
// factory (not even of the buildings it puts up), and a factory makes no
// headquarters. The item may come from a peer.
TEST_F(ProductionCommandsTest, OnlyBuildingsTrainAndOnlyWhatTheirTemplateLists) {
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, -1200.f, 0.f);
    const ManagedPtr<Entity> lab = Place(T_LAB, 1, 1200.f, 0.f);
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 1200.f);
    const struct {
        const char* what;
        ManagedPtr<Entity> trainer;
        int item;
        bool queued;
    } cases[] = {
        {"the factory trains a tank", factory, T_TANK, true},
        {"the factory trains a worker", factory, T_PACKBOT, true},
        {"the factory trains no factory", factory, T_FACTORY, false},
        {"the lab trains no tank", lab, T_TANK, false},
        {"a worker trains no factory it builds", worker, T_FACTORY, false},
        {"a worker trains no tank", worker, T_TANK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trainers are shared by all cases and their queues keep growing: the factory holds 2
        // jobs after the second case. Each case therefore compares with the count just before its
        // command.
        const int before = Jobs(c.trainer, ActionTrainingResearch::JOB_UNIT);
        CGameLogCapture log;
        Command& training = Static(CMD_TRAINING, 1, {c.trainer});
        *training.IntValue(0) = c.item;
        *training.IntValue(1) = 1;
        Run(training);
        EXPECT_EQ(before + (c.queued ? 1 : 0), Jobs(c.trainer, ActionTrainingResearch::JOB_UNIT));
        // A refusal must log the error and an accepted order must not, so each case checks both
        // directions.
        EXPECT_EQ(!c.queued, log.contains("does not train", quarn::ELL_ERROR));
    }
    // Jobs would report 0 here even if the refused commands had left an empty queue behind, hence
    // the look at the pointer.
    EXPECT_EQ(nullptr, Queue(worker, ActionTrainingResearch::JOB_UNIT)) << "no queue was made for the worker";
}

TEST_F(ProductionCommandsTest, PlayerResearchOnTwoLabsIsQueuedOnce) {
    ManagedPtr<Entity> a = Place(T_LAB, 1, -1200.f, 0.f);
    ManagedPtr<Entity> b = Place(T_LAB, 1, 1200.f, 0.f);
    // Lab b is named first, yet a, which was placed first, gets the research below.
    Command& research = Static(CMD_RESEARCH, 1, {b, a});
    *research.IntValue(0) = R_PLAYER;
    Run(research);
    EXPECT_EQ(1, Jobs(a, ActionTrainingResearch::JOB_RESEARCH));
    EXPECT_EQ(0, Jobs(b, ActionTrainingResearch::JOB_RESEARCH));
    // The later lab was refused: the research runs already.
    EXPECT_FALSE(*research.Params().BooleanValue(-1));
    EXPECT_EQ(1000 - LEVEL_COST, Player(1).minerals);

    // A local upgrade goes to every lab; cancelling gives its cost back.
    Command& local = Static(CMD_RESEARCH, 1, {a, b});
    *local.IntValue(0) = R_LAB_A;
    // Lab a now holds two jobs, the player research and the local upgrade, while b holds only the
    // upgrade.
    Run(local);
    EXPECT_TRUE(*local.Params().BooleanValue(-1));
    EXPECT_EQ(2, Jobs(a, ActionTrainingResearch::JOB_RESEARCH));
    EXPECT_EQ(1, Jobs(b, ActionTrainingResearch::JOB_RESEARCH));
    Command& cancel = Static(CMD_CANCEL_RESEARCH, 1, {a, b});
    *cancel.IntValue(0) = R_LAB_A;
    Run(cancel);
    // The two upgrades took 200 minerals and cancelling returns both, so only the player research
    // stays paid: 900.
    EXPECT_EQ(1000 - LEVEL_COST, Player(1).minerals);
    EXPECT_EQ(0, Queue(b, ActionTrainingResearch::JOB_RESEARCH)->GetResearch()->IsResearching(R_LAB_A));
}

TEST_F(ProductionCommandsTest, ResearchSkipsAGatheringBuildingWithoutItsField) {
    ManagedPtr<Entity> refinery = Place(T_GATHERING, 1, 0.f, 0.f);
    ASSERT_FALSE(refinery->HasAttachedMineral());
    Command& research = Static(CMD_RESEARCH, 1, {refinery});
    *research.IntValue(0) = R_GATHER_UPGRADE;
    Run(research);
    // The building is dropped before a queue is made for it, not refused by the queue.
    EXPECT_EQ(nullptr, Queue(refinery, ActionTrainingResearch::JOB_RESEARCH));
    EXPECT_EQ(1000, Player(1).minerals);
}

TEST_F(ProductionCommandsTest, CancelTrainingRefundsTheJob) {
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 0.f, 0.f);
    ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
    ASSERT_EQ(1, queue->AddToQueue(T_TANK, ActionTrainingResearch::JOB_UNIT));
    // Cancelling names the job by its id in the queue, not by the type being trained.
    Command& cancel = Static(CMD_CANCEL_TRAINING, 1, {factory});
    *cancel.IntValue(0) = queue->GetQueue().front().id;
    Run(cancel);
    EXPECT_EQ(0, queue->size(ActionTrainingResearch::JOB_UNIT));
    EXPECT_EQ(1000, Player(1).minerals);
    EXPECT_EQ(1000, Player(1).energy);
    EXPECT_EQ(0, Player(1).counted[T_TANK]);
}

TEST_F(ProductionCommandsTest, CancelBuildRefundsThreeQuartersAndReleasesTheBuilder) {
    ManagedPtr<Entity> site = Place(T_FACTORY, 1, 400.f, 400.f);
    // Copied now because the command destroys the site, which empties the handle.
    const vector3df at = site->m_position;
    site->m_constructionLeft = 6000;
    // One worker with health 42 is inside the site. This list is what decides whether a builder
    // comes out; the second building below leaves it empty.
    site->StoredWorkerHealth() = {42};
    Command& cancel = Static(CMD_CANCEL_BUILD, 1, {site});
    Run(cancel);
    EXPECT_FALSE(site);
    // Three quarters of the full cost of 150 + 75, with fractions dropped: 112.5 gives 112 and
    // 56.25 gives 56. The 6000 ms still to build do not enter into it.
    EXPECT_EQ(1000 + 112, Player(1).minerals);
    EXPECT_EQ(1000 + 56, Player(1).energy);
    const std::vector<ManagedPtr<Entity>> workers = UnitsOf(1, T_PACKBOT);
    ASSERT_EQ(1u, workers.size());
    EXPECT_EQ(workers[0]->m_id, *cancel.IntValue(-1));
    EXPECT_EQ(42.f, workers[0]->m_health);
    // The worker is put on free ground near the site, not exactly on its position, so the check
    // allows 200 units on each axis.
    EXPECT_LT(std::fabs(workers[0]->m_position.X - at.X), 200.f);
    EXPECT_LT(std::fabs(workers[0]->m_position.Y - at.Y), 200.f);
    EXPECT_EQ(0, FirstOrder(workers[0])) << "no destination";

    // A self-constructing building has no builder to give back.
    ManagedPtr<Entity> alone = Place(T_FACTORY, 1, -400.f, -400.f);
    alone->m_constructionLeft = 6000;
    Command& again = Static(CMD_CANCEL_BUILD, 1, {alone});
    *again.IntValue(-1) = 777;
    Run(again);
    EXPECT_FALSE(alone);
    // With no worker released the result is not written, so the 777 stays.
    EXPECT_EQ(777, *again.IntValue(-1));
    EXPECT_EQ(1u, UnitsOf(1, T_PACKBOT).size());
    // A finished building is not touched.
    ManagedPtr<Entity> done = Place(T_FACTORY, 1, 1200.f, 1200.f);
    Run(Static(CMD_CANCEL_BUILD, 1, {done}));
    EXPECT_TRUE(done);
}

TEST_F(ProductionCommandsTest, SellRefundsWorkersAndHalfTheCostAndWhatWasQueued) {
    ManagedPtr<Entity> refinery = Place(T_GATHERING, 1, 0.f, 0.f);
    refinery->StoredWorkerHealth() = {100, 80};
    // An upgrade paid for but not done goes back with the building.
    ActionTrainingResearch* queue = MakeQueue(refinery, ActionTrainingResearch::JOB_RESEARCH);
    ASSERT_EQ(1, queue->AddToQueue(R_GATHER_UPGRADE, ActionTrainingResearch::JOB_RESEARCH));
    host.events.clear();
    Run(Static(CMD_SELL, 1, {refinery}));
    EXPECT_FALSE(refinery);
    // Half of the refinery's 200 + 50 gives 100 + 25. The other 50 minerals are for the two
    // workers inside, whose template costs 50 each. The upgrade took 100 + 50 when it was queued
    // and returns in full, so it leaves no trace in the balance.
    EXPECT_EQ(1000 + 150, Player(1).minerals);
    EXPECT_EQ(1000 + 25, Player(1).energy);
    // The whole list is compared: the sale reports one achievement and raises no alert or
    // acknowledgement.
    EXPECT_EQ((std::vector<std::string>{"achievement 55"}), host.events);

    // A building that is not a gathering one is not sold.
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 1200.f, 0.f);
    Run(Static(CMD_SELL, 1, {factory}));
    EXPECT_TRUE(factory);
}

TEST_F(ProductionCommandsTest, UnloadReleasesOneWorkerPerCommandTowardTheRallyPoint) {
    ManagedPtr<Entity> refinery = Place(T_GATHERING, 1, 0.f, 0.f);
    refinery->StoredWorkerHealth() = {90, 80, 70};
    refinery->m_rallyPoint = vector3df(1000.f, 1000.f, 0.f);
    for (int released = 1; released <= 3; ++released) {
        Command& unload = Static(CMD_UNLOAD, 1, {refinery});
        Run(unload);
        const std::vector<ManagedPtr<Entity>> workers = UnitsOf(1, T_PACKBOT);
        ASSERT_EQ(size_t(released), workers.size());
        EXPECT_EQ(size_t(3 - released), refinery->StoredWorkerHealth().size());
        // The newest unit is the last in the list, so this is the worker released in this round.
        const ManagedPtr<Entity>& worker = workers.back();
        EXPECT_EQ(worker->m_id, *unload.IntValue(-1));
        // Workers leave in the order they are stored: 90, then 80, then 70.
        EXPECT_EQ(float(100 - 10 * released), worker->m_health);
        EXPECT_EQ(ACTION_GO_TO, FirstOrder(worker));
    }
    Command& empty = Static(CMD_UNLOAD, 1, {refinery});
    *empty.IntValue(-1) = 5;
    Run(empty);
    // An empty building releases nobody and leaves the result as it was, unlike a failed spawn,
    // which writes 0.
    EXPECT_EQ(5, *empty.IntValue(-1));
    EXPECT_EQ(3u, UnitsOf(1, T_PACKBOT).size());
}

// --- Spawn.

TEST_F(ProductionCommandsTest, SpawnTakesTheCentreCellThenTheSpiralFromItsCorner) {
    const vector3df point(310.f, 290.f, 0.f);
    ManagedPtr<Entity> first = SpawnAt(T_TANK, 1, point);
    ASSERT_TRUE(first);
    const float* window = game->m_terrain->GetFineWindow();
    // Cells are 25 units wide: 64 * 25 = 1600 reaches the corner of cell 64 from the window's
    // origin, and 12.5 more is its centre.
    EXPECT_EQ(window[0] + 64 * 25 + 12.5f, first->m_position.X);
    EXPECT_EQ(window[1] + 64 * 25 + 12.5f, first->m_position.Y);
    // The first stands on the centre now: the next one goes to cell (59, 59).
    ManagedPtr<Entity> second = SpawnAt(T_TANK, 1, point);
    ASSERT_TRUE(second);
    // Five cells of 25 units back on each axis, from cell 64 to 59.
    EXPECT_EQ(first->m_position.X - 125.f, second->m_position.X);
    EXPECT_EQ(first->m_position.Y - 125.f, second->m_position.Y);
    // Both units are in the snapshot as soon as they are spawned, without a tick in between, at
    // consecutive indices.
    EXPECT_EQ(2, game->m_unitSnapshotCount);
    EXPECT_EQ(second->m_snapshotIndex, 1);

    // A gathering building stands where it was asked to, whatever cell was
    // free; another building goes to the free cell (both on the tile grid).
    const vector3df site(-1100.f, -900.f, 7.f);
    // This tank occupies the site, so the factory has to move: it ends 200 units away on each
    // axis, while the refinery keeps the exact point, its height of 7 included.
    ASSERT_TRUE(SpawnAt(T_TANK, 2, site));
    ManagedPtr<Entity> factory = SpawnAt(T_FACTORY, 2, site);
    ManagedPtr<Entity> refinery = SpawnAt(T_GATHERING, 1, site);
    ASSERT_TRUE(factory);
    ASSERT_TRUE(refinery);
    EXPECT_EQ(-1300.f, factory->m_position.X);
    EXPECT_EQ(-1100.f, factory->m_position.Y);
    EXPECT_EQ(site, refinery->m_position);
}

TEST_F(ProductionCommandsTest, SpawnInBlockedGroundMakesNothing) {
    // The blocked area reaches 3200 units from the spawn point on each side, leaving the search no
    // free cell.
    game->m_terrain->BurnRectangle(vector3df(-3200.f, -3200.f, 0.f), vector3df(3200.f, 3200.f, 0.f), true);
    Command& spawn = Static(CMD_SPAWN, 1);
    *spawn.IntValue(0) = T_TANK;
    *spawn.PositionValue(1) = vector3df(0.f, 0.f, 0.f);
    *spawn.IntValue(-1) = 99;
    // An older entity is left in m_lastSpawned on purpose: the failed spawn must clear it, or a
    // caller reading it afterwards would take that entity for the new one.
    game->m_entityManager->m_lastSpawned = Place(T_FACTORY, 2, 0.f, 0.f);
    Run(spawn);
    EXPECT_EQ(0, *spawn.IntValue(-1));
    EXPECT_FALSE(game->m_entityManager->m_lastSpawned);
    EXPECT_TRUE(UnitsOf(1, T_TANK).empty());
}

TEST_F(ProductionCommandsTest, SpawnIdsAndHealth) {
    ManagedPtr<Entity> living = Place(T_FACTORY, 2, 1200.f, 1200.f);
    struct SCase {
        const char* what;
        int wantedId; // -1: the living entity's
        int health;
        bool freshId;
        float expectedHealth, expectedMax;
    } const cases[] = {
        {"a free id is taken", 4321, 0, false, 100.f, 100.f},
        {"a living entity's id is not", -1, 0, true, 100.f, 100.f},
        {"health 35", 0, 35, true, 35.f, 100.f},
        {"health above the maximum raises it", 0, 150, true, 150.f, 150.f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Command& spawn = Static(CMD_SPAWN, 1);
        *spawn.IntValue(0) = T_TANK;
        *spawn.PositionValue(1) = vector3df(-1000.f, 0.f, 0.f);
        *spawn.PositionValue(2) = vector3df(-1.f, -1.f, -1.f);
        *spawn.IntValue(5) = c.health;
        *spawn.IntValue(6) = c.wantedId < 0 ? living->m_id : c.wantedId;
        // Read before the command runs, because spawning advances the counter. A requested id of
        // 0, or one that a living entity holds, falls back to this next number.
        const int next = Entity::s_uniqueId + 1;
        Run(spawn);
        ManagedPtr<Entity> e = game->m_entityManager->m_lastSpawned;
        ASSERT_TRUE(e);
        EXPECT_EQ(c.freshId ? next : c.wantedId, e->m_id);
        EXPECT_EQ(e->m_id, *spawn.IntValue(-1));
        // A health of 0 in the command means the template's 100. A value above that raises the
        // maximum too, so 150 gives 150 of 150.
        EXPECT_EQ(c.expectedHealth, e->m_health);
        EXPECT_EQ(c.expectedMax, e->m_maxHealth);
    }
}

TEST_F(ProductionCommandsTest, SpawnGivesTheFirstOrder) {
    ManagedPtr<Entity> flag = Place(T_FACTORY, 1, 1200.f, 1200.f);
    struct SCase {
        const char* what;
        int typeId;
        bool rally;
        vector3df destination;
        int order;
    } const cases[] = {
        {"worker follows the rally target", T_PACKBOT, true, vector3df(-1, -1, -1), ACTION_FOLLOW},
        {"fighter attack-follows it", T_TANK, true, vector3df(-1, -1, -1), ACTION_FOLLOW_ATTACK_AREA},
        {"worker moves to the point", T_PACKBOT, false, vector3df(600, 600, 0), ACTION_GO_TO},
        {"fighter attack-moves to it", T_TANK, false, vector3df(600, 600, 0), ACTION_ATTACK_AREA},
        {"no destination, no order", T_TANK, false, vector3df(-1, -1, -1), 0},
        {"(-1, -1, 0) is a point", T_PACKBOT, false, vector3df(-1, -1, 0), ACTION_GO_TO},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rally)
            game->m_entityManager->m_spawnRallyEntity = flag;
        ManagedPtr<Entity> e = SpawnAt(c.typeId, 1, vector3df(-1000.f, -1000.f, 0.f), c.destination);
        // Cleared after each case, otherwise the cases with a point or without a destination would
        // still follow the flag.
        game->m_entityManager->m_spawnRallyEntity = ManagedPtr<Entity>();
        ASSERT_TRUE(e);
        // Only (-1, -1, -1) means "no destination". A rally target gives a follow order and a
        // point gives a move, and fighters get the attacking form of either.
        EXPECT_EQ(c.order, FirstOrder(e));
    }
}

TEST_F(ProductionCommandsTest, SpawnAnnouncesOnlyTheLocalPlayersOwnUnits) {
    SpawnAt(T_TANK, 1, vector3df(0.f, 0.f, 0.f));
    const int made = game->m_entityManager->m_lastSpawned->m_id;
    // The acknowledgement comes before the alert, and the alert carries the new unit's id.
    EXPECT_EQ((std::vector<std::string>{"ack Spawn", "alert 1 " + std::to_string(made)}), host.events);
    host.events.clear();
    SpawnAt(T_TANK, 2, vector3df(0.f, 0.f, 0.f));
    game->m_transforming = true;
    SpawnAt(T_TANK, 1, vector3df(0.f, 0.f, 0.f));
    // Switched off again so that the scripted spawn below is silent because of its flag and not
    // because of the transformation.
    game->m_transforming = false;
    Command& scripted = *commander->GetStaticCommand("Spawn", Command::FLAG_SCRIPT);
    scripted.SetPlayerId(1);
    *scripted.IntValue(0) = T_TANK;
    *scripted.PositionValue(1) = vector3df(0.f, 0.f, 0.f);
    Run(scripted);
    // One check for three silent spawns: another player's unit, one made while transforming, and a
    // scripted one.
    EXPECT_TRUE(host.events.empty());
}

// The road from a player's order to a unit on the map: the local player's
// Training goes through the commander's queue, the factory's production
// queue trains the tank, and the tank walks to the factory's rally point.
TEST_F(ProductionCommandsTest, ATrainingOrderThroughTheCommanderBringsOutAUnit) {
    ManagedPtr<Entity> factory = Place(T_FACTORY, 1, -800.f, 0.f);
    factory->m_rallyPoint = vector3df(400.f, 0.f, 0.f);
    Command* order = commander->New(CMD_TRAINING, Command::FLAG_LOCAL_INPUT);
    ASSERT_NE(nullptr, order);
    order->SetPlayerId(1);
    order->Entities().AddEntity(factory);
    *order->IntValue(0) = T_TANK;
    *order->IntValue(1) = 1;
    commander->Input(*order, true);
    // The order is deleted before the tick that carries it out, so the commander must not depend
    // on the caller's object once Input returns.
    delete order;
    Tick(1);
    ActionTrainingResearch* queue = Queue(factory, ActionTrainingResearch::JOB_UNIT);
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(1, queue->size(ActionTrainingResearch::JOB_UNIT));
    // The tank's 100 minerals are taken when the job is queued, not when the tank appears.
    EXPECT_EQ(900, Player(1).minerals);
    // Long enough to finish the Tank's 10000 ms of training.
    Tick(152);
    const std::vector<ManagedPtr<Entity>> tanks = UnitsOf(1, T_TANK);
    ASSERT_EQ(1u, tanks.size());
    EXPECT_EQ(0, queue->size(ActionTrainingResearch::JOB_UNIT));
    // These 2 are the tank's own supply; the factory set down by Place does not count, although
    // its template lists 2 as well.
    EXPECT_EQ(2, Player(1).supplyUsed);
    EXPECT_EQ(ACTION_ATTACK_AREA, FirstOrder(tanks[0]));
    const float startX = tanks[0]->m_position.X;
    Tick(10);
    // The rally point lies at x = 400, east of the factory at -800, so a growing X means the tank
    // is heading the right way.
    EXPECT_GT(tanks[0]->m_position.X, startX) << "on its way to the rally point";
}

} // namespace
