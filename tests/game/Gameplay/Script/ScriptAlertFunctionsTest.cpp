/*
 * Runs small Lua scripts on the level's own script host and checks what the objective arrow, alert
 * switch and crate functions change in the match. The fixture builds a level on headless services
 * and a game on that level; a test then runs script text and reads the outcome straight from the
 * game's members and the objects it set up. A script runs to its end inside Run, so its effects
 * can be checked as soon as the call returns.
 */
#include "headlessmatch/CHeadlessLevelServices.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"

#include "Application/Data/CAchievementsManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A level on the headless services with its script host and an initialised
// match, as a mission script sees them.
class ScriptAlertFunctionsTest : public ::testing::Test {
protected:
    ScriptAlertFunctionsTest() : services(std::vector<unsigned char>()) {}
    void SetUp() override {
        // Each step takes the one before: the level needs the services and the game needs the
        // level. Init returns the game itself on success, which is what the assertion compares.
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
    }
    // The services are a fixture member and are destroyed after TearDown, so they are still alive
    // while the level that was given their address goes away.
    void TearDown() override { delete level; }

    int Run(const std::string& source) { return services.GetScriptHost()->LoadFromString(source.c_str()); }
    std::vector<int> ArrowIds() const {
        std::vector<int> ids;
        for (const SObjectiveArrow& arrow : game->m_objectiveArrows.GetArrows())
            ids.push_back(arrow.id);
        return ids;
    }

    CHeadlessLevelServices services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};

TEST_F(ScriptAlertFunctionsTest, ArrowsMarkEntitiesAndLevelObjectsAndFailOnAnythingElse) {
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_UNIT;
    spawn.ownerId = 1;
    spawn.position = quarn::core::vector3df(300.f, 400.f, 0.f);
    const ManagedPtr<Entity> unit = game->m_entityManager->CreateEntity(0, spawn);
    CGameObject* object = new CGameObject(0);
    object->SetID(42);
    object->SetPosition(quarn::core::vector3df(100.f, 200.f, 5.f));
    level->AddObject(object, false);

    CGameLogCapture log;
    // Only the first two calls add an arrow. The third repeats id 42 and is ignored, the fourth
    // names nothing that exists, and the fifth has a kind above 13. None of this is a Lua error,
    // so the script still returns 0.
    ASSERT_EQ(0, Run("AddArrowObjective(" + std::to_string(unit->m_id) + ", 2)\n"
                     "AddArrowObjective(42, 7)\nAddArrowObjective(42, 1)\nAddArrowObjective(9999, 0)\n"
                     "AddArrowObjective(42, 20)"));
    EXPECT_TRUE(log.contains("AddArrowObjective: FAIL id 9999"));
    EXPECT_TRUE(log.contains("kind 20 outside 0 to 13"));
    ASSERT_EQ((std::vector<int>{unit->m_id, 42}), ArrowIds());
    const SObjectiveArrow& follows = game->m_objectiveArrows.GetArrows()[0];
    EXPECT_EQ(1, follows.followsEntity);
    EXPECT_EQ(2, follows.kind);
    const SObjectiveArrow& fixed = game->m_objectiveArrows.GetArrows()[1];
    EXPECT_EQ(0, fixed.followsEntity);
    EXPECT_EQ(7, fixed.kind) << "the first arrow of an id stays";
    EXPECT_EQ(quarn::core::vector3df(100.f, 200.f, 5.f), fixed.position);

    // The level's frame moves the followed arrow with its entity.
    level->Update();
    EXPECT_EQ(unit->m_position, game->m_objectiveArrows.GetArrows()[0].position);

    ASSERT_EQ(0, Run("DestroyArrowObjective(42)"));
    EXPECT_EQ(std::vector<int>{unit->m_id}, ArrowIds());
}

TEST_F(ScriptAlertFunctionsTest, EventSwitchesTakeListedTypesOrEveryType) {
    ASSERT_EQ(0, Run("SetEventOnOff(0, -1)"));
    for (int type = ALERT_UNIT_SPAWNED; type < ALERT_TYPE_COUNT; ++type)
        EXPECT_FALSE(game->m_alerts.IsEnabled(type)) << type;
    // Every type is off at this point, so the scan afterwards finds just the two listed ones, in
    // ascending order.
    ASSERT_EQ(0, Run("SetEventOnOff(1, 4, 5)"));
    std::vector<int> on;
    for (int type = ALERT_UNIT_SPAWNED; type < ALERT_TYPE_COUNT; ++type)
        if (game->m_alerts.IsEnabled(type))
            on.push_back(type);
    EXPECT_EQ((std::vector<int>{ALERT_FORCES_UNDER_ATTACK, ALERT_BASE_UNDER_ATTACK}), on);
}

// A crate counts for the achievements and rewards the picker's owner: kind
// 0 with resources, kind 1 by healing its units near the picker.
TEST_F(ScriptAlertFunctionsTest, CratesCountForTheAchievementsAndRewardTheOwner) {
    // Locals are destroyed in reverse order, so the directory outlives the manager. The manager is
    // not passed to the game, but it must exist before the script runs for the crates to be
    // counted in it.
    kvtest::TempDataDir dir;
    CAchievementsManager achievements;
    game->AddPlayer(1, 1, 0);
    GamePlayer& owner = *game->GetPlayerById(1, true);
    owner.SetResourcesValue(100, 10, 0, 24);
    const auto unitAt = [&](float x, float health) {
        SEntitySpawn spawn;
        spawn.kinds = 1u << EEK_UNIT;
        spawn.ownerId = 1;
        spawn.position = quarn::core::vector3df(x, 0.f, 0.f);
        const ManagedPtr<Entity> unit = game->m_entityManager->CreateEntity(0, spawn);
        unit->m_maxHealth = 100.f;
        unit->m_health = health;
        return unit;
    };
    // All three units have the same y, so their distances from the picker are the differences in
    // x: 0, 299 and 300.
    const ManagedPtr<Entity> picker = unitAt(1000.f, 20.f);
    const ManagedPtr<Entity> near = unitAt(1299.f, 70.f);
    const ManagedPtr<Entity> far = unitAt(1300.f, 20.f);
    const std::string id = std::to_string(picker->m_id);
    // The first crate adds 50 to 100 minerals and 5 to 10 energy. The second heals by 50: the
    // picker goes from 20 to 70, and the near unit from 70 to 100 instead of 120. Kind 7 gives no
    // reward but still counts as picked up.
    ASSERT_EQ(0, Run("CratePickup(101, " + id + ", 0, 50, 5)\nCratePickup(102, " + id +
                     ", 1, 50, 300)\nCratePickup(103, " + id + ", 7, 1, 1)"));
    EXPECT_EQ(150, owner.minerals);
    EXPECT_EQ(15, owner.energy);
    EXPECT_EQ(70.f, picker->m_health);
    EXPECT_EQ(100.f, near->m_health) << "never above its maximum";
    EXPECT_EQ(20.f, far->m_health) << "300 units away is not within 300";
    EXPECT_EQ(3, achievements.GetCratesPickedUp());
    EXPECT_TRUE(achievements.IsUnlocked(CAchievementsManager::ACH_THREE_CRATES));
}

} // namespace
