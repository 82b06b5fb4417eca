// The level's side of the achievements: it tells the application's manager
// what the match earned, with what the manager must know of the level and
// the match (the level's kind, a replay playing back, the end of a match).
#include "Gameplay/Core/Level/CLevel.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"

// Builds a fresh context for each call, so every check sees the level and replay as they stand at
// that moment. Without level info the kind falls back to 0, and without a game or a replay the
// match counts as not played back.
SAchievementContext CLevel::GetAchievementContext() const {
    SAchievementContext context;
    const LevelInfo* info = GetCurrentLevelInfo();
    context.levelKind = info ? info->levelNumber : 0;
    const Game* game = Game::s_game;
    context.replayPlayingBack = game && game->m_replay && game->m_replay->IsPlayingBack();
    return context;
}

void CLevel::ActivateAchievement(int achievementId) {
    if (CAchievementsManager* achievements = CAchievementsManager::Singleton)
        achievements->ActivateAchievementById(achievementId, GetAchievementContext());
}

void CLevel::CheckResearchAchievement(int research) {
    if (CAchievementsManager* achievements = CAchievementsManager::Singleton)
        achievements->CheckConditionsAllResearches(research, GetAchievementContext());
}

void CLevel::CheckMegaunitAchievement(int templateId) {
    CAchievementsManager* achievements = CAchievementsManager::Singleton;
    // The flag is tested before the Unit table is indexed below.
    if (!achievements || !CGameDatabase::Unit.flag)
        return;
    // The order is part of the contract with the manager: an entry's position is the bit it is
    // told. A template id equal to the UNIT_BATTLEMITE entry, for example, is reported as bit 1.
    const int megaunits[CAchievementsManager::MEGAUNIT_COUNT] = {
        CGameDatabase::Unit[UNIT_EARTHSHAKER], CGameDatabase::Unit[UNIT_BATTLEMITE],
        CGameDatabase::Unit[UNIT_ESCHATON_UNIT]};
    for (int bit = 0; bit < CAchievementsManager::MEGAUNIT_COUNT; ++bit)
        if (megaunits[bit] == templateId)
            achievements->CheckConditionsMegaunits(bit, GetAchievementContext());
}

void CLevel::CheckCrateAchievement(int crateId) {
    if (CAchievementsManager* achievements = CAchievementsManager::Singleton)
        achievements->CheckConditionsAllCrates(crateId, GetAchievementContext());
}

void CLevel::CheckAchievementsEndGame() {
    CAchievementsManager* achievements = CAchievementsManager::Singleton;
    const Game* game = Game::s_game;
    // The local player is null whenever there is no game, so the test on it below also covers
    // every later use of the game pointer.
    const GamePlayer* local = game ? game->GetPlayerById(game->m_mainPlayerId, true) : nullptr;
    if (!achievements || !local)
        return;
    SEndGameFacts facts;
    facts.context = GetAchievementContext();
    const int mode = game->GetGameMode();
    // Any mode other than these two leaves both flags false.
    facts.multiplayer = mode == Game::E_GAME_MODE_MULTIPLAYER;
    facts.skirmish = mode == Game::E_GAME_MODE_SKIRMISH;
    facts.victoryTime = local->victoryTime;
    facts.missionAchievement = local->GetCompletedAchievement();
    facts.localRace = local->race;
    // Empty slots and the local player are skipped. Each enemy adds its own entry, so two enemies
    // of one race put that race in the list twice.
    for (const GamePlayer* player : game->m_players)
        if (player && player != local && player->IsPlayerEnemy(local->id))
            facts.enemyRaces.push_back(player->race);
    facts.campaignFlags = m_services->GetCampaignProgressFlags();
    facts.matchCounter = game->m_gameSerial;
    facts.difficulty = game->m_difficulty;
    achievements->CheckAchievementsEndGame(facts);
}
