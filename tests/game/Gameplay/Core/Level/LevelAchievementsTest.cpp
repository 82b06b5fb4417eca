/*
 * Runs a match on a level and checks which achievements the manager holds after an event has
 * passed through the level. Each test prepares the manager or the level's description first, then
 * calls start(), then causes a kill, a direct activation or a victory. The manager's state is
 * compared as a whole list, so an achievement granted by mistake fails a test just as a lacking
 * one does.
 */
#include "LevelMatchFixture.h"

#include "support/TempDataDir.h"

#include "Application/Data/CAchievementsManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The match's achievement events reach the application's manager through
// the level, which adds what the manager must know of the level.
class LevelAchievementsTest : public LevelMatchFixture {
protected:
    // Ids come out in ascending order, so the expected lists must be written that way too.
    std::vector<int> Unlocked() const {
        std::vector<int> ids;
        for (int i = 0; i < CAchievementsManager::ACHIEVEMENT_COUNT; ++i)
            if (achievements.IsUnlocked(i))
                ids.push_back(i);
        return ids;
    }

    // Declared before the manager, so the directory is there before the manager is built and is
    // removed after it is destroyed.
    kvtest::TempDataDir dir;
    CAchievementsManager achievements;
};

TEST_F(LevelAchievementsTest, TheLocalPlayersStatisticsUnlockThroughTheLevel) {
    // Granted before the start, so 12 stays unlocked but is absent from the newly unlocked list.
    achievements.ActivateAchievementById(12, SAchievementContext());
    start();
    game->GetPlayerById(1, false)->AddUnitKilled(*game);
    EXPECT_EQ((std::vector<int>{12, 43}), Unlocked());
    EXPECT_EQ(std::vector<int>{43}, achievements.GetNewlyUnlocked()) << "a level's start clears the list";
    CAchievementsManager reloaded;
    ASSERT_TRUE(reloaded.Load());
    EXPECT_TRUE(reloaded.IsUnlocked(43)) << "kept in the file";
}

TEST_F(LevelAchievementsTest, LevelSixOnlyGrantsItsOwnAchievement) {
    services.levels[0].levelNumber = SAchievementContext::RESTRICTED_LEVEL_KIND;
    start();
    // The same kill unlocks 43 in the test above; on this kind of level it must grant nothing.
    game->GetPlayerById(1, false)->AddUnitKilled(*game);
    level->ActivateAchievement(CAchievementsManager::ACH_RESTRICTED_LEVEL);
    EXPECT_EQ(std::vector<int>{CAchievementsManager::ACH_RESTRICTED_LEVEL}, Unlocked());
}

TEST_F(LevelAchievementsTest, ASkirmishVictoryRunsTheEndOfGameCheckBeforeTheStatistics) {
    services.levels[0].campaignLevel = false;
    services.levels[0].skirmishMap = true;
    start();
    game->m_gameSerial = 7;
    game->m_time = 300000;
    // The request only waits here; the victory is handled in Update.
    level->SetPendingRequest(CLevel::E_REQUEST_VICTORY);
    level->Update();
    EXPECT_TRUE(achievements.IsEndChecked());
    // First skirmish win, under ten minutes, on the easiest difficulty.
    EXPECT_EQ((std::vector<int>{5, 8, 18}), Unlocked());
    EXPECT_EQ(1, achievements.GetSkirmishWins());
    EXPECT_GE(services.log.IndexOf("push statistics 0"), 0);
}

} // namespace
