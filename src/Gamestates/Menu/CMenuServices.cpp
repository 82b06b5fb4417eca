/*
 * Builds front-end states for the application, each Create call returning a newly allocated one,
 * and clears the menus' shared data. Two static hooks start out null and lead to the online
 * screens without this code including them; their callers test them first.
 */
#include "Gamestates/Menu/CMenuServices.h"

#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/GS_Confirm.h"
#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/GS_Intro.h"
#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Multiplayer/RTSMpManager.h"
#include "Application/Log/CGameLog.h"

void (*CMenuServices::s_rebuildOnlineMenus)() = nullptr;
void (*CMenuServices::s_goOnline)(bool) = nullptr;

CMenuServices& CMenuServices::Instance() {
    static CMenuServices s_services;
    return s_services;
}

gxGameState* CMenuServices::CreateIntroState() { return new GS_Intro(); }

gxGameState* CMenuServices::CreateMenuLoadingState() { return new GS_MenuLoading(true); }
gxGameState* CMenuServices::CreateMenuLoadingStateAfterLostSession(int reason) {
    GS_MenuLoading* loading = new GS_MenuLoading(true);
    // The reason is handed over before the caller receives the state.
    loading->ShowConnectionLostAfter(reason);
    return loading;
}
gxGameState* CMenuServices::CreateConnectionLostState() {
    return new GS_ConnectionLost(GS_ConnectionLost::REASON_NO_WLAN);
}

void CMenuServices::FreeMenus() {
    GS_BaseMenu::FreeMenu();
    // Left null, so the pointer must be set again before menus use it.
    GS_BaseMenu::pNewButtonsSpr = nullptr;
}

gxGameState* CMenuServices::CreateConfirmState(int textId, int action, bool renderBelow) {
    return new GS_Confirm(textId, action, renderBelow);
}

gxGameState* CMenuServices::CreateSavedGamesState() { return new GS_LoadSavedLevel(false, false); }

void CMenuServices::UpdateMultiplayerStates() {
    const MpManager::SMenuPath& path = RTSMpManager::Singleton().GetMenuPath();
    // Local play wins: with both flags set, nothing is rebuilt.
    if (!path.localPlay && path.onlinePlay && s_rebuildOnlineMenus)
        s_rebuildOnlineMenus();
}

void CMenuServices::GoOnline(bool fresh) {
    // Without a hook the request is only logged and no state changes.
    if (s_goOnline)
        s_goOnline(fresh);
    else
        CGameLog::log("the online screens are not part of this build: staying in the menus");
}
