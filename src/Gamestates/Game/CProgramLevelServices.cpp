#include "Gamestates/Game/CProgramLevelServices.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

float CProgramLevelServices::GetFrameTime() const { return float(Application::GetInstance()->GetFrameTime()); }

const LevelInfo* CProgramLevelServices::GetLevelInfo(int levelId) const {
    return Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
}

int CProgramLevelServices::GetLevelIdFromFilename(const std::string& fileName) const {
    return Application::GetInstance()->GetLevelIdFromFilename(fileName.c_str());
}

const void* CProgramLevelServices::GetStringTableData(unsigned int& size) const {
    size = unsigned(m_strings.size());
    return m_strings.empty() ? nullptr : m_strings.data();
}

void CProgramLevelServices::SaveGame(const std::string& name, bool checkpoint) {
    if (Game::s_game)
        Game::s_game->SaveGame(name.c_str(), checkpoint);
}

void CProgramLevelServices::AddToSavedGames(const std::string& fileName, int levelId) {
    Application::savedLevelStruct entry;
    entry.fileName = fileName;
    entry.levelId = levelId;
    Application::GetInstance()->GetSavedGames().push_front(entry);
}

IAIExecutor* CProgramLevelServices::CreateAIExecutor(int playerId, int race, int kind, int first, int second) {
    return AI_Executor::Create(Game::s_game, playerId, race, kind, first, second);
}

IAIExecutor* CProgramLevelServices::CreateAIExecutorForLoad(int playerId) {
    return AI_Executor::CreateForLoad(Game::s_game, playerId);
}

int CProgramLevelServices::SeatComputerPlayers(Game& game, const LevelInfo* level) {
    if (!level || !level->skirmishMap)
        return 0;
    int seated = 0;
    for (const GamePlayer* player : game.m_players) {
        if (!player || player->id == game.m_mainPlayerId || player->id < 0 || player->id >= Game::AI_SLOTS)
            continue;
        if (game.m_aiExecutors[player->id])
            continue;
        if (AI_Executor::SeatSkirmishPlayer(game, player->id, -1))
            ++seated;
    }
    if (seated > 0)
        CGameLog::log("%s: %d computer players seated", level->baseName.c_str(), seated);
    return seated;
}
