/*
 * Rebuilds the application's stack of states for the online menus, pushed from the bottom up so
 * that the last one pushed is on top. After a match the flags of the session's menu path decide
 * whether this happens and which menu ends it.
 */
#include "Gamestates/Online/OnlineMenuPath.h"

#include "Gamestates/Online/GS_OnlineLogin.h"
#include "Gamestates/Online/GS_OnlineRanked.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/KestrelManager.h"

#include "Application/Application.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"
#include "Multiplayer/RTSMpManager.h"

namespace online {

void RebuildMenusAfterMatch() {
    MpManager::SMenuPath& path = RTSMpManager::Singleton().GetMenuPath();
    if (path.localPlay || !path.onlinePlay)
        return;
    path.onlinePlay = false;
    // The manager or its lobby can be absent here; the menus are rebuilt all the same.
    if (CLobbySkin* lobby = KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr) {
        lobby->SetOnlineState(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventLeaveRoom();
    }
    Application* app = Application::GetInstance();
    app->PushState(new GS_MultiplayerMenu());
    GS_OnlineLogin* login = new GS_OnlineLogin();
    app->PushState(login);
    if (!MpManager::MP_IsWLanEnabled()) {
        // Without the network the login is the last state pushed, so it is resumed here directly.
        login->Resume();
        return;
    }
    app->PushState(new GS_OnlineRanked());
    if (path.rankedPlay)
        app->PushState(new GS_SelectGameMode(true, true));
    else
        app->PushState(new GS_OnlineCreateJoin());
}

void GoOnline(bool fresh) {
    Application* app = Application::GetInstance();
    // Marked before the login state is built.
    app->GetPendingOnlineStart().state = Application::ONLINE_START_LOGGING_IN;
    if (fresh) {
        app->ClearStateStack();
        app->PushState(new GS_MainMenu());
    }
    app->PushState(new GS_OnlineLogin());
}

} // namespace online
