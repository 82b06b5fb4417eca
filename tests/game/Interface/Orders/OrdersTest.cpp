// The command cursor over a production match: its modes, the chooser's
// press rules and sounds, the placement ghost and its footprint test, the
// target area's range, and the training-queue slots with their cancels.
// Every order goes through the pending command and the real commander.
#include "OrdersFixture.h"

namespace {

using quarn::core::vector3df;
using orderstest::OrdersTest;

TEST_F(OrdersTest, WithoutAPendingCommandThatListsEntitiesTheModeIsDefault) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    const struct {
        const char* what;
        bool pending, entities;
        int expected;
    } cases[] = {
        {"no pending command", false, false, RTSCursor::MODE_DEFAULT},
        {"a pending command without entities", true, false, RTSCursor::MODE_DEFAULT},
        {"a pending command for the worker", true, true, RTSCursor::MODE_CHOOSE_BUILDING_TYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game->NewPendingCommand(-1, 0);
        if (c.pending)
            Pending(CMD_BUILD, c.entities ? std::vector<ManagedPtr<Entity>>{worker} : std::vector<ManagedPtr<Entity>>{});
        cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
        EXPECT_EQ(c.expected, cursor->GetMode());
    }
    EXPECT_STREQ("Default", RTSCursor::GetModeName(RTSCursor::MODE_DEFAULT));
    EXPECT_STREQ("PlaceBuilding", RTSCursor::GetModeName(RTSCursor::MODE_PLACE_BUILDING));
    // A chooser whose producers died drops the order.
    Pending(CMD_BUILD, {worker});
    worker->DestroyEntity(*game->m_entityManager);
    Tick();
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    EXPECT_EQ(nullptr, game->m_pendingCommand);
}

// Refused presses only sound: the error alone when the item is not
// allowed or every queue is full, the race's "no_resources" alert with it
// on a shortage. An allowed building goes to placement; a unit is queued
// with the chooser left open.
TEST_F(OrdersTest, ChooserPressesFollowTheRulesAndSoundsOfTheirRefusal) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 1200.f, 1200.f);
    const std::vector<std::string> errorOnly = {"sfx_menu_open", "sfx_menu_error"};
    const struct {
        const char* what;
        int mode, item, minerals, queued;
        std::vector<std::string> sounds;
        std::vector<int> alerts;
        int modeAfter;
    } cases[] = {
        {"no such template", RTSCursor::MODE_CHOOSE_BUILDING_TYPE, 77, 1000, 0, errorOnly, {},
         RTSCursor::MODE_CHOOSE_BUILDING_TYPE},
        {"a building too dear", RTSCursor::MODE_CHOOSE_BUILDING_TYPE, T_FACTORY, 10, 0, errorOnly,
         {RTSCursor::ALERT_NO_RESOURCES}, RTSCursor::MODE_CHOOSE_BUILDING_TYPE},
        {"an affordable building", RTSCursor::MODE_CHOOSE_BUILDING_TYPE, T_FACTORY, 1000, 0,
         {"sfx_menu_open", "sfx_build_add_unit"}, {}, RTSCursor::MODE_PLACE_BUILDING},
        {"a full queue", RTSCursor::MODE_CHOOSE_UNIT_TYPE, T_PACKBOT, 1000, 5, errorOnly, {},
         RTSCursor::MODE_CHOOSE_UNIT_TYPE},
        {"a unit too dear", RTSCursor::MODE_CHOOSE_UNIT_TYPE, T_TANK, 10, 0, errorOnly,
         {RTSCursor::ALERT_NO_RESOURCES}, RTSCursor::MODE_CHOOSE_UNIT_TYPE},
        {"an affordable unit", RTSCursor::MODE_CHOOSE_UNIT_TYPE, T_TANK, 1000, 0,
         {"sfx_menu_open", "sfx_build_add_unit"}, {}, RTSCursor::MODE_CHOOSE_UNIT_TYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActionTrainingResearch* queue = MakeQueue(factory, ActionTrainingResearch::JOB_UNIT);
        ASSERT_NE(nullptr, queue);
        Player(1).minerals = 1000;
        for (int i = Jobs(factory); i < c.queued; ++i)
            ASSERT_EQ(1, queue->AddToQueue(T_PACKBOT, ActionTrainingResearch::JOB_UNIT));
        Player(1).minerals = c.minerals;
        const bool building = c.mode == RTSCursor::MODE_CHOOSE_BUILDING_TYPE;
        Pending(building ? CMD_BUILD : CMD_TRAINING, {building ? worker : factory});
        cursor->SetCursorMode(c.mode);
        const int jobsBefore = Jobs(factory);
        ClearHeard();
        cursor->Reset();
        cursor->SetCursorMode(c.mode);
        cursor->PressItem(c.item);
        LevelTick();
        EXPECT_EQ(c.sounds, sounds);
        EXPECT_EQ(c.alerts, alerts);
        EXPECT_EQ(c.modeAfter, cursor->GetMode());
        const bool trained = std::string(c.what) == "an affordable unit";
        EXPECT_EQ(jobsBefore + (trained ? 1 : 0), Jobs(factory));
        if (trained) {
            EXPECT_NE(nullptr, game->m_pendingCommand) << "the chooser stays open for more";
        }
        if (c.modeAfter == RTSCursor::MODE_PLACE_BUILDING) {
            EXPECT_EQ(T_FACTORY, *game->m_pendingCommand->IntValue(0));
            EXPECT_EQ(T_FACTORY, cursor->GetPlacingTemplate());
        }
        for (const ActionTrainingResearch::JOB_TYPE& job : std::vector<ActionTrainingResearch::JOB_TYPE>(
                 queue->GetQueue().begin(), queue->GetQueue().end()))
            queue->RemoveFromQueue(job.id, job.kind);
    }
}

// A chooser lists what its producer makes, at the shown slots; a press on
// an item button orders that item. A research press queues the research
// and keeps the chooser and the pending command for more.
TEST_F(OrdersTest, TheChoosersListTheProducersItemsAndAResearchPressKeepsThemOpen) {
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, -1200.f, 0.f);
    const ManagedPtr<Entity> lab = Place(T_LAB, 1, 1200.f, 0.f);
    // The worker's entry hidden, the tank in the second slot: the first stays empty.
    for (TrainingBuildProps* entry : game->GetDatabase()->Tech().GetTrainingBuildVector(T_FACTORY))
        entry->homeSlot = entry->product == T_TANK ? 1 : -1;
    Pending(CMD_TRAINING, {factory});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_UNIT_TYPE);
    EXPECT_EQ((std::vector<int>{-1, T_TANK}), cursor->GetItems()) << "a unit list keeps its holes";
    EXPECT_FALSE(cursor->ArePageButtonsEnabled()) << "four items or fewer: one page";
    EXPECT_FALSE(cursor->IsItemButtonEnabled(0));
    EXPECT_TRUE(cursor->IsItemButtonEnabled(1));
    EXPECT_FALSE(cursor->IsItemButtonEnabled(2));
    cursor->PressItemButton(1);
    cursor->PressItemButton(0); // disabled: nothing
    LevelTick();
    ASSERT_EQ(1, Jobs(factory));
    EXPECT_EQ(T_TANK, Queue(factory, ActionTrainingResearch::JOB_UNIT)->GetQueue().front().index);

    // The lab's researches in three slots, the first left out by its limit.
    for (int r = R_LAB_A; r <= R_PLAYER; ++r)
        game->GetDatabase()->Tech().GetResearch(r)->homeSlot = int16_t(r - R_LAB_A);
    game->GetDatabase()->Tech().GetResearch(R_LAB_A)->limit = -1;
    Pending(CMD_RESEARCH, {lab});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_RESEARCH);
    EXPECT_EQ((std::vector<int>{R_LAB_B, R_PLAYER}), cursor->GetItems()) << "a research list has no holes";
    ClearHeard();
    cursor->PressItemButton(0);
    LevelTick();
    EXPECT_EQ(1, Jobs(lab));
    EXPECT_EQ(std::vector<std::string>{"sfx_build_add_unit"}, sounds);
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_RESEARCH, cursor->GetMode());
    EXPECT_NE(nullptr, game->m_pendingCommand);
    // Too poor for the next one: the error and the race's alert.
    Player(1).minerals = 0;
    ClearHeard();
    cursor->PressItemButton(1);
    LevelTick();
    EXPECT_EQ(1, Jobs(lab));
    EXPECT_EQ(std::vector<std::string>{"sfx_menu_error"}, sounds);
    EXPECT_EQ(std::vector<int>{RTSCursor::ALERT_NO_RESOURCES}, alerts);
    // The close button drops the order.
    cursor->PressClose();
    LevelTick();
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    EXPECT_EQ(nullptr, game->m_pendingCommand);
}

// Four items or fewer make one page; more make two, the second from item
// 4, and items past the eighth are never shown. Changing choosers goes
// back to the first page; the information tab gives back the page it
// was pushed over.
TEST_F(OrdersTest, AChooserOfMoreThanFourItemsHasTwoPages) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 1200.f, 0.f);
    CTechTables& tech = game->GetDatabase()->Tech();
    // The worker's list grows from two entries to ten.
    for (int slot = 2; slot < 10; ++slot) {
        TrainingBuildProps entry;
        entry.producer = T_PACKBOT;
        entry.slot = entry.homeSlot = int16_t(slot);
        entry.product = int16_t(slot % 2 ? T_LAB : T_GATHERING);
        entry.idWord = entry.product;
        ASSERT_EQ(GDB_STORED, tech.AddTrainingBuildProp(entry, TEMPLATE_COUNT));
    }
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    ASSERT_EQ(10u, cursor->GetItems().size());
    EXPECT_TRUE(cursor->ArePageButtonsEnabled());
    EXPECT_EQ(0, cursor->GetPageStart());
    ClearHeard();
    cursor->PressPage(1);
    cursor->UpdateGameLogic();
    EXPECT_EQ(4, cursor->GetPageStart());
    EXPECT_EQ(std::vector<std::string>{"sfx_menu_tab"}, sounds);
    EXPECT_TRUE(cursor->IsItemButtonEnabled(3)) << "the eighth item";
    cursor->PressPage(1);
    cursor->UpdateGameLogic();
    EXPECT_EQ(4, cursor->GetPageStart()) << "the same page: no change";
    // Button 0 of page 2 is item 4, a gathering building: to placement.
    cursor->PressItemButton(0);
    cursor->UpdateGameLogic();
    EXPECT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
    EXPECT_EQ(T_GATHERING, cursor->GetPlacingTemplate());

    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    cursor->PressPage(1);
    cursor->UpdateGameLogic();
    cursor->PushCursorMode(RTSCursor::MODE_INFO);
    EXPECT_EQ(RTSCursor::MODE_INFO, cursor->GetMode());
    cursor->PopCursorMode();
    EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    EXPECT_EQ(4, cursor->GetPageStart());
    Pending(CMD_TRAINING, {factory});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_UNIT_TYPE);
    EXPECT_EQ(0, cursor->GetPageStart());
    EXPECT_FALSE(cursor->ArePageButtonsEnabled());
}

// The cursor only sends commands: opening the choosers, looking at the
// queues and moving the ghost change nothing the match hashes.
TEST_F(OrdersTest, TheCursorAloneLeavesTheMatchStateAlone) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 1200.f, 0.f);
    const ManagedPtr<Entity> lab = Place(T_LAB, 1, -1200.f, 0.f);
    Tick();
    const auto hash = [this]() {
        CStateHash sink(IStateSink::VIEW_PEER);
        VisitMatch(sink, *game);
        return sink.Value();
    };
    const uint64_t before = hash();
    Pending(CMD_TRAINING, {factory, lab});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_UNIT_TYPE);
    cursor->UpdateGameLogic();
    Pending(CMD_RESEARCH, {lab});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_RESEARCH);
    cursor->UpdateGameLogic();
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    cursor->SetCursorMode_PlaceBuilding(T_FACTORY);
    cameraTarget = vector3df(600.f, 600.f, 0.f);
    cursor->MarkDirty();
    cursor->Update2();
    cursor->Update2();
    cursor->UpdateGameLogic();
    EXPECT_EQ(before, hash());
    EXPECT_EQ(nullptr, Queue(factory, ActionTrainingResearch::JOB_UNIT)) << "looking made no queue";
}

// The ghost follows the camera target on the building grid, inside the
// map; on free ground confirm gives the worker its construction order,
// on a blocked footprint only the race's "no_build" alert plays.
TEST_F(OrdersTest, TheGhostIsPlacedFromTheCameraTargetAndConfirmBuildsOnlyOnFreeGround) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    const ManagedPtr<Entity> blocker = Place(T_FACTORY, 1, 2000.f, 2000.f);
    Tick();
    const struct {
        const char* what;
        vector3df target;
        bool valid;
    } cases[] = {
        {"free ground", vector3df(-1010.f, -990.f, 0.f), true},
        {"on another building", vector3df(2000.f, 2000.f, 0.f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        worker->ResetActions();
        // The construction chooser names the building in the order.
        *Pending(CMD_BUILD, {worker})->IntValue(0) = T_FACTORY;
        cameraTarget = c.target;
        cursor->SetCursorMode_PlaceBuilding(T_FACTORY);
        ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
        EXPECT_EQ(game->SnapToGrid(vector3df(c.target.X, c.target.Y, 0.f), 100, 100).X, cursor->GetGhost().X);
        int x1, x2, y1, y2;
        cursor->GetRect(x1, x2, y1, y2);
        EXPECT_EQ(size_t((x2 - x1 + 1) * (y2 - y1 + 1)), cursor->GetCollisionTable().size());
        EXPECT_EQ(c.valid, cursor->IsPlacementValid());
        ClearHeard();
        cursor->PressConfirm();
        LevelTick();
        EXPECT_EQ(c.valid, Builds(worker));
        EXPECT_EQ(c.valid ? RTSCursor::MODE_DEFAULT : RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
        EXPECT_EQ(c.valid ? std::vector<int>{} : std::vector<int>{RTSCursor::ALERT_NO_BUILD}, alerts);
        if (!c.valid) {
            // Cancel drops the order.
            cursor->PressCancel();
            LevelTick();
            EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
            EXPECT_EQ(nullptr, game->m_pendingCommand);
            EXPECT_FALSE(Builds(worker));
        }
    }
    // At the map's corner the footprint is pushed back inside.
    Pending(CMD_BUILD, {worker});
    const float edge = float(game->m_terrain->GetWidth() * Entity::TILE_SIZE) / 2.f;
    cameraTarget = vector3df(edge + 500.f, edge + 500.f, 0.f);
    cursor->SetCursorMode_PlaceBuilding(T_FACTORY);
    int x1, x2, y1, y2;
    cursor->GetRect(x1, x2, y1, y2);
    EXPECT_GE(x1, 0);
    EXPECT_GE(y1, 0);
    EXPECT_LT(x2, game->m_terrain->GetWidth());
    EXPECT_LT(y2, game->m_terrain->GetHeight());
    EXPECT_TRUE(game->m_terrain->IsPointInMap(cursor->GetGhost().X, cursor->GetGhost().Y));
}

// A gathering building jumps onto a mineral field's grid place under 700
// units, an energy building onto an energy source under 600, shifted by
// the way the source faces; at the range or beyond, the plain grid.
TEST_F(OrdersTest, TheGhostSnapsOntoANearbyResource) {
    CGameDatabase& db = *game->GetDatabase();
    const int robot = 0; // the database's first template, "Robot"
    // Templates the test does not otherwise use stand for the resources.
    db.FindTemplate(robot)->categoryMask = 1u << CAT_RESOURCE;
    db.FindTemplate(T_TANK)->categoryMask = 1u << CAT_ENERGY_RESOURCE;
    db.FindTemplate(T_LAB)->categoryMask = 1u << CAT_BUILDING | 1u << CAT_ENERGY;
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    // Resources stand on tile centres, as does a one-tile ghost: along x
    // the field is 600 or 800 away, the source exactly 600.
    const vector3df field(-1500.f, -1500.f, 0.f);
    const vector3df source(1500.f, 1500.f, 0.f);
    Place(robot, 0, field.X, field.Y);
    const ManagedPtr<Entity> nexus = Place(T_TANK, 0, source.X, source.Y);
    Tick();
    ASSERT_EQ(1u, game->m_entityManager->GetResources().size());
    ASSERT_EQ(1u, game->m_entityManager->GetEnergyResources().size());
    const vector3df onField = game->SnapToGrid(field, 100, 100);
    const vector3df onSource = game->SnapToGrid(source, 100, 100);
    const struct {
        const char* what;
        int building;
        const char* facing;
        vector3df target, expected;
        bool snapped;
    } cases[] = {
        {"gathering, 600 from the field", T_GATHERING, "", field + vector3df(600.f, 0.f, 0.f), onField, true},
        {"gathering, 800 from the field", T_GATHERING, "", field + vector3df(800.f, 0.f, 0.f), vector3df(), false},
        {"energy, facing 90", T_LAB, "EnergyNexus90", source + vector3df(0.f, 400.f, 0.f),
         onSource + vector3df(200.f, 0.f, 0.f), true},
        {"energy, facing 0", T_LAB, "EnergyNexus0", source + vector3df(0.f, 400.f, 0.f),
         onSource + vector3df(200.f, 200.f, 0.f), true},
        {"energy, facing 180", T_LAB, "EnergyNexus180", source + vector3df(0.f, 400.f, 0.f), onSource, true},
        {"energy, 600 from the source", T_LAB, "EnergyNexus180", source + vector3df(0.f, 600.f, 0.f), vector3df(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.FindTemplate(T_TANK)->typeName = c.facing;
        Pending(CMD_BUILD, {worker});
        cameraTarget = c.target;
        cursor->SetCursorMode_PlaceBuilding(c.building);
        const vector3df expected = c.snapped ? c.expected : game->SnapToGrid(c.target, 100, 100);
        EXPECT_FLOAT_EQ(expected.X, cursor->GetGhost().X);
        EXPECT_FLOAT_EQ(expected.Y, cursor->GetGhost().Y);
    }
    ASSERT_TRUE(nexus);
}

TEST_F(OrdersTest, RazeAcceptsExactlyItsRange) {
    const ManagedPtr<Entity> caster = Place(T_TANK, 1, 0.f, 0.f);
    Tick();
    const struct {
        const char* what;
        float distance;
        bool enabled;
    } cases[] = {
        {"one closer than the minimum", 399.f, false},
        {"at the minimum", 400.f, true},
        {"at the maximum", 1000.f, true},
        {"one beyond the maximum", 1001.f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Command* pending = Pending(CMD_RAZE, {caster});
        *pending->IntValue(3) = 1000;
        *pending->IntValue(4) = 400;
        // The marker floats 200 over the ground: the distance is in 3D.
        const float ground = game->m_terrain->GetGroundUnitZ(0.f, 0.f) + 200.f - caster->m_position.Z;
        // A quarter unit over, so that rounding cannot take the whole number below.
        const float d = c.distance + 0.25f;
        const float along = std::sqrt(d * d - ground * ground);
        cameraTarget = vector3df(caster->m_position.X + along, caster->m_position.Y, 0.f);
        cursor->SetCursorMode(RTSCursor::MODE_SELECT_TARGET_AREA);
        cursor->Update2();
        cursor->UpdateGameLogic();
        EXPECT_EQ(c.enabled, cursor->IsConfirmEnabled());
        EXPECT_TRUE(game->m_aoeTargeting);
        cursor->PressConfirm();
        cursor->UpdateGameLogic();
        EXPECT_EQ(c.enabled, game->m_pendingCommand == nullptr) << "confirm fires the ability in range only";
        EXPECT_EQ(c.enabled ? RTSCursor::MODE_DEFAULT : RTSCursor::MODE_SELECT_TARGET_AREA, cursor->GetMode());
    }
}

// Two factories training the same unit first share one slot of count 2;
// pressing it cancels one job in each and gives their cost back. A
// research slot cancels the research in every lab that queued it.
TEST_F(OrdersTest, TheTrainingQueueMergesEqualJobsAndCancelsWhatASlotStandsFor) {
    const ManagedPtr<Entity> a = Place(T_FACTORY, 1, -1200.f, 0.f);
    const ManagedPtr<Entity> b = Place(T_FACTORY, 1, 1200.f, 0.f);
    ASSERT_NO_FATAL_FAILURE(QueueTanks(a, b));
    const int minerals = Player(1).minerals;
    Pending(CMD_TRAINING, {a, b});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_UNIT_TYPE);
    const std::vector<TrainingQueueManager::SSlot>& slots = cursor->Queue().Slots();
    ASSERT_EQ(3u, slots.size());
    const struct {
        int item, position, count;
    } expected[] = {{T_TANK, 0, 2}, {T_PACKBOT, 1, 1}, {T_TANK, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].item, slots[i].itemId);
        EXPECT_EQ(expected[i].position, slots[i].position);
        EXPECT_EQ(expected[i].count, slots[i].count);
        EXPECT_TRUE(slots[i].unitIcon);
    }
    EXPECT_EQ(3, cursor->Queue().EnabledSlots());
    cursor->Queue().PressSlot(0);
    LevelTick(2);
    EXPECT_EQ(1, Jobs(a));
    EXPECT_EQ(1, Jobs(b));
    EXPECT_EQ(minerals + 2 * 100, Player(1).minerals);
    // Rebuilt from what is left: both in progress now, different units.
    ASSERT_EQ(2u, cursor->Queue().Slots().size());
    EXPECT_EQ(0, cursor->Queue().Slots()[1].position);

    const ManagedPtr<Entity> labA = Place(T_LAB, 1, -1200.f, 1200.f);
    const ManagedPtr<Entity> labB = Place(T_LAB, 1, 1200.f, 1200.f);
    Command& research = Static(CMD_RESEARCH, 1, {labA, labB});
    *research.IntValue(0) = R_LAB_A;
    Run(research);
    ASSERT_EQ(1, Jobs(labA));
    ASSERT_EQ(1, Jobs(labB));
    Pending(CMD_RESEARCH, {labA, labB});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_RESEARCH);
    ASSERT_EQ(1u, cursor->Queue().Slots().size());
    EXPECT_EQ(2, cursor->Queue().Slots()[0].count);
    bool unitIcon = false;
    EXPECT_EQ(2, TrainingQueueManager::GetJobFrame(*game, ActionTrainingResearch::JOB_RESEARCH, R_LAB_A, &unitIcon));
    EXPECT_TRUE(unitIcon);
    cursor->Queue().PressSlot(0);
    LevelTick(2);
    EXPECT_EQ(0, Jobs(labA));
    EXPECT_EQ(0, Jobs(labB));
    EXPECT_TRUE(cursor->Queue().Slots().empty());
}

} // namespace
