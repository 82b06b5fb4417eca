/*
 * Turns the lobby observer's last error into a message panel. The error is cleared before the
 * panel is pushed, so one lost connection gives one message.
 */
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Gamestates/Online/KestrelManager.h"

#include "Application/Application.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Multiplayer/RTSMpManager.h"

namespace online {

int LobbyLostMessage(int errorId) {
    switch (errorId) {
    case CLobbySkin::ERROR_ELSEWHERE:
        return LOBBY_BUSY_TEXT;
    case 40:
    case 41:
    case 50:
    case -2:
        return LOBBY_LOST_TEXT;
    default:
        return -1;
    }
}

bool UpdateLobbyConnectionStatus() {
    KestrelManager* manager = KestrelManager::Singleton;
    CLobbySkin* lobby = manager ? manager->GetLobby() : nullptr;
    if (!lobby)
        return false;
    // Error 40 gives text 1185 and goes on; an unlisted error gives -1 and stays stored.
    const int text = LobbyLostMessage(lobby->GetErrorID());
    if (text < 0)
        return false;
    // Told once: the screens below are left through the message.
    lobby->SetErrorID(0);
    // With the flag down, RebuildMenusAfterMatch returns at once.
    RTSMpManager::Singleton().GetMenuPath().onlinePlay = false;
    Application::GetInstance()->PushState(new GS_MsgPanel(text, true));
    return true;
}

} // namespace online
