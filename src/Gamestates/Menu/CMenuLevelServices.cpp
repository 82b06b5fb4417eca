#include "Gamestates/Menu/CMenuLevelServices.h"

#include "Application/Application.h"
#include "Gameplay/Core/Match/Game.h"

CMenuLevelServices& CMenuLevelServices::Instance() {
    static CMenuLevelServices s_services;
    return s_services;
}

float CMenuLevelServices::GetFrameTime() const { return float(Application::GetInstance()->GetFrameTime()); }

const LevelInfo* CMenuLevelServices::GetLevelInfo(int levelId) const {
    return Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
}

int CMenuLevelServices::GetLevelIdFromFilename(const std::string& fileName) const {
    return Application::GetInstance()->GetLevelIdFromFilename(fileName.c_str());
}

const void* CMenuLevelServices::GetStringTableData(unsigned int& size) const {
    size = unsigned(m_strings.size());
    return m_strings.empty() ? nullptr : m_strings.data();
}

void CMenuLevelServices::SaveGame(const std::string& name, bool checkpoint) {
    if (Game::s_game)
        Game::s_game->SaveGame(name.c_str(), checkpoint);
}

void CMenuLevelServices::AddToSavedGames(const std::string& fileName, int levelId) {
    Application::savedLevelStruct entry;
    entry.fileName = fileName;
    entry.levelId = levelId;
    Application::GetInstance()->GetSavedGames().push_front(entry);
}
