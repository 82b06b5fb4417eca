#pragma once

// The command cursor over a production match (see ProductionMatchFixture.h):
// the selection manager of the interface, player 1 local, and a cursor whose
// sounds, alerts and camera target the test hears and sets.
#include "../../Gameplay/Core/Commands/ProductionMatchFixture.h"

#include "Interface/Orders/RTSCursor.h"
#include "Interface/Orders/TrainingQueueManager.h"
#include "Interface/Selection/CLevelSelection.h"
#include "Interface/Selection/SelectionManager.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Core/Sync/CStateHash.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <string>
#include <vector>


namespace orderstest {

using quarn::core::vector3df;

class OrdersTest : public ProductionMatchTest {
protected:
    void SetUp() override {
        ProductionMatchTest::SetUp();
        delete game->m_selection;
        manager = levelSelection.CreateSelectionManager(*game);
        game->m_selection = manager;
        game->SetMainPlayerId(1, false);
        ASSERT_NE(nullptr, manager->GetCurrentSelection());
        delete game->m_cursor;
        cursor = new RTSCursor(*game, Hooks());
        game->m_cursor = cursor;
    }

    // What the cursor reaches of the program: the test hears and sets it.
    virtual RTSCursor::SHooks Hooks() {
        RTSCursor::SHooks hooks;
        hooks.playSound = [this](const char* label) { sounds.push_back(label); };
        hooks.playAlert = [this](int alert) { alerts.push_back(alert); };
        hooks.cameraTarget = [this](vector3df& target) {
            target = cameraTarget;
            return true;
        };
        hooks.drawBottomString = [this](int textId) { hints.push_back(textId); };
        return hooks;
    }

    kvtest::gdb::Command CommandRecord(int kind) override {
        // Raze: the area, then ints; slot 3 the maximum range, 4 the minimum.
        if (kind == CMD_RAZE)
            return CommandWithSlots(kind, "PIIII");
        return ProductionMatchTest::CommandRecord(kind);
    }

    // The selection and a pending command of the kind for it.
    Command* Pending(int kind, const std::vector<ManagedPtr<Entity>>& entities) {
        manager->GetCurrentSelection()->Clear();
        for (const ManagedPtr<Entity>& e : entities)
            manager->GetCurrentSelection()->AddEntity(e);
        Command* pending = game->NewPendingCommand(kind, 0);
        EXPECT_NE(nullptr, pending);
        if (pending) {
            pending->SetPlayerId(1);
            for (const ManagedPtr<Entity>& e : entities)
                pending->Entities().AddEntity(e);
        }
        return pending;
    }
    // One level tick: the cursor, a waiting order in the default mode, the match.
    void LevelTick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            cursor->UpdateGameLogic();
            if (cursor->GetMode() == RTSCursor::MODE_DEFAULT && game->m_pendingCommand)
                game->ExecutePendingCommand(true);
            Tick();
        }
    }
    // Factory a: a tank, then a packbot; factory b: two tanks.
    void QueueTanks(const ManagedPtr<Entity>& a, const ManagedPtr<Entity>& b) {
        const int unit = ActionTrainingResearch::JOB_UNIT;
        ASSERT_EQ(1, MakeQueue(a, unit)->AddToQueue(T_TANK, unit));
        ASSERT_EQ(1, MakeQueue(b, unit)->AddToQueue(T_TANK, unit));
        ASSERT_EQ(1, Queue(a, unit)->AddToQueue(T_PACKBOT, unit));
        ASSERT_EQ(1, Queue(b, unit)->AddToQueue(T_TANK, unit));
    }
    int Jobs(const ManagedPtr<Entity>& building) {
        ActionTrainingResearch* queue = Queue(building, ActionTrainingResearch::JOB_BOTH);
        return queue ? queue->size(ActionTrainingResearch::JOB_BOTH) : 0;
    }
    bool Builds(const ManagedPtr<Entity>& worker) {
        for (const Action* order : worker->m_actions)
            if (order->GetType() == ACTION_BUILD)
                return true;
        return false;
    }
    void ClearHeard() {
        sounds.clear();
        alerts.clear();
    }

    CLevelSelection levelSelection;
    SelectionManager* manager = nullptr;
    RTSCursor* cursor = nullptr;
    vector3df cameraTarget{0.f, 0.f, 0.f};
    std::vector<std::string> sounds;
    std::vector<int> alerts;
    std::vector<int> hints;
};

} // namespace orderstest
