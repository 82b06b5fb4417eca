#include "Gamestates/Game/CMatchLevelServices.h"

#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Application.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/Hud/CLevelHud.h"
#include "Multiplayer/RTSReplay.h"
#include "Quarn/Io/CCustomFileSystem.h"

namespace {

// The screens a level asks for, by E_LEVEL_STATE.
const char* const s_screenNames[] = {
    "GS_MultiplayerMenuStatistics", // E_STATE_STATISTICS
    "GS_EndLevel",                  // E_STATE_END_LEVEL
    "GS_MenuLoading",               // E_STATE_MENU_LOADING
    "GS_Loading",                   // E_STATE_LOADING
};
static_assert(sizeof(s_screenNames) / sizeof(s_screenNames[0]) == ILevelServices::E_STATE_COUNT,
              "a name for every level state");

} // namespace

CMatchLevelServices& CMatchLevelServices::Instance() {
    static CMatchLevelServices s_services;
    return s_services;
}

const char* CMatchLevelServices::ScreenName(E_LEVEL_STATE state) {
    return state >= 0 && state < E_STATE_COUNT ? s_screenNames[state] : "?";
}

SLoadingParameters* CMatchLevelServices::GetLoadingParameters() {
    GS_LoadingParam::GetInstance()->FillMatch(m_match);
    return &m_match;
}

int CMatchLevelServices::DrawPresentationRandom() { return CPresentationRandom::getRand() & 0x7FFF; }

void CMatchLevelServices::PushState(E_LEVEL_STATE state, int) {
    // The statistics and the end-of-level screen are still to come: the
    // match goes back to the menus, saying which screen it skipped.
    m_request = REQUEST_MISSING_SCREEN;
    m_missingScreen = ScreenName(state);
}

void CMatchLevelServices::ReplaceStateStack(E_LEVEL_STATE state, const std::string&) {
    if (state == E_STATE_LOADING) {
        // A restart drew its random races again in the match's view.
        GS_LoadingParam::GetInstance()->TakeRaces(m_match);
        m_request = REQUEST_RELOAD;
    } else {
        m_request = REQUEST_MENUS;
    }
}

CMatchLevelServices::E_REQUEST CMatchLevelServices::TakeRequest(std::string& missingScreen) {
    const E_REQUEST request = m_request;
    missingScreen = m_missingScreen;
    m_request = REQUEST_NONE;
    m_missingScreen.clear();
    return request;
}

void CMatchLevelServices::CreateInterface() {
    CLevel* level = CLevel::m_instance;
    if (!level)
        return;
    m_hud.reset(new CLevelHud(CLevelHud::FromProgram(*level)));
    m_hudSpeed = 1.f;
    Application* app = Application::GetInstance();
    m_hud->CreateInterface(app ? app->GetVideoDriver() : nullptr, g_FileSystem.get());
}

void CMatchLevelServices::UpdateInterface(float dt) {
    if (!m_hud)
        return;
    const CLevel* level = CLevel::m_instance;
    m_hudSpeed = m_hud->UpdateInterface(dt, level && level->IsPaused());
}

bool CMatchLevelServices::IsAchievementNoticeShowing() const { return m_hud && m_hud->IsAchievementNoticeShowing(); }

void CMatchLevelServices::DisableInterface() {
    if (m_hud)
        m_hud->GetControl().EnableInterface(false);
}

bool CMatchLevelServices::TakePauseRequest() { return m_hud && m_hud->IsMenuPressed(); }

bool CMatchLevelServices::TakeObjectivesRequest() { return m_hud && m_hud->IsObjectivesPressed(); }

void CMatchLevelServices::SetObjectivesButtonFrames(int normal, int pressed) {
    if (m_hud)
        m_hud->SetObjectivesButtonFrames(normal, pressed);
}

void CMatchLevelServices::RestartNewAlertIndicator(int ms) {
    if (m_hud)
        m_hud->RestartNewAlertIndicator(ms);
}

void CMatchLevelServices::ReleaseHud() { m_hud.reset(); }

IRTSReplay* CMatchLevelServices::CreateReplay() {
    // The save folder without its closing separator.
    std::string folder = Application::SAVE_DIR;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return new RTSReplay(folder);
}

int CMatchLevelServices::NextReplayFrameTime() {
    RTSReplay* replay = Game::s_game ? dynamic_cast<RTSReplay*>(Game::s_game->m_replay) : nullptr;
    return replay ? replay->NextFrameTime() : 0;
}

void CMatchLevelServices::Reset() {
    m_hud.reset();
    m_request = REQUEST_NONE;
    m_missingScreen.clear();
    m_localEnded = false;
}
