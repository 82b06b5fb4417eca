#pragma once

#include "Application/IApplicationServices.h"

// The front end's side of the application: the intro state after the
// logo and the menus' shared sheets at shut-down. The program installs it
// (Application::SetServices) before it starts.
class CMenuServices : public IApplicationServices {
public:
    static CMenuServices& Instance();

    gxGameState* CreateIntroState() override;
    gxGameState* CreateMenuLoadingState() override;
    gxGameState* CreateMenuLoadingStateAfterLostSession(int reason) override;
    // The wireless network went while a connected state was on top.
    gxGameState* CreateConnectionLostState() override;
    void FreeMenus() override;
    gxGameState* CreateConfirmState(int textId, int action, bool renderBelow) override;
    gxGameState* CreateSavedGamesState() override;
    // After a multiplayer match: the online road the player came by, when
    // the session's menu path says it was online (and not local).
    void UpdateMultiplayerStates() override;
    void GoOnline(bool fresh) override;

    // The online road's rebuild, installed by the online screens (null: none).
    static void (*s_rebuildOnlineMenus)();
    // The way to the online login, installed by the online screens (null: none).
    static void (*s_goOnline)(bool fresh);
};
