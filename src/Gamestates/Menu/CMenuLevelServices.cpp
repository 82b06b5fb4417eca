#include "Gamestates/Menu/CMenuLevelServices.h"

#include "Application/Application.h"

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
