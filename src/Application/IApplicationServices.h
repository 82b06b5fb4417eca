#pragma once

class gxGameState;

namespace quarn {
namespace io {
class IReadFile;
}
} // namespace quarn

// What the application's frame and shut-down ask of subsystems that stand
// beside it and may be missing: the multiplayer manager, the menus, the
// running level. The base is the absent form: every call does nothing and
// creates nothing, which is what the application does when the subsystem is
// not there. Main thread only.
class IApplicationServices {
public:
    virtual ~IApplicationServices() {}

    // Ends the local multiplayer transport at shut-down.
    virtual void EndCommunication() {}
    // Frees what the front-end menus share, at shut-down.
    virtual void FreeMenus() {}
    // The state pushed when a state that needs the local network loses it;
    // null pushes nothing. Owned by the stack once pushed.
    virtual gxGameState* CreateConnectionLostState() { return nullptr; }
    // The level's in-game menu, asked for when the application resumes
    // during a match.
    virtual void OpenInGameMenu() {}
    // The state that follows the logo; null while the menus are missing
    // (the logo then stays). Owned by the stack once placed.
    virtual gxGameState* CreateIntroState() { return nullptr; }
    // The menu load that brings the menus back after a match (the stack is
    // cleared before it is pushed); null while the menus are missing.
    virtual gxGameState* CreateMenuLoadingState() { return nullptr; }
    // The same load for a multiplayer session that ended before its match
    // started: the main menu comes with the connection-lost screen of the
    // reason (IGameStateStack's codes) over it.
    virtual gxGameState* CreateMenuLoadingStateAfterLostSession(int reason) {
        (void)reason;
        return CreateMenuLoadingState();
    }
    // The in-game menus' yes/no question (GS_Confirm's actions) and the
    // saved-games list opened from the pause menu; null while the menus
    // are missing. Owned by the stack once pushed.
    virtual gxGameState* CreateConfirmState(int textId, int action, bool renderBelow) {
        (void)textId;
        (void)action;
        (void)renderBelow;
        return nullptr;
    }
    virtual gxGameState* CreateSavedGamesState() { return nullptr; }
    // True while the level is already opening its in-game menu.
    virtual bool IsOpeningInGameMenu() const { return false; }
    // The multiplayer, online and effects managers, made by Init and
    // deleted by Quit.
    virtual void CreateManagers() {}
    virtual void DestroyManagers() {}
    // The saved interface layout: 1 when read, 0 when refused (the file is
    // then deleted), -1 when nothing reads it (the file stays).
    virtual int LoadInterface(quarn::io::IReadFile* file) {
        (void)file;
        return -1;
    }
    // The menu states to rebuild after a multiplayer match, from the
    // multiplayer manager's game-type records; none are recorded without it.
    virtual void UpdateMultiplayerStates() {}
    // Opens the online login (fresh: over a new main menu, the stack cleared
    // first); nothing while the online screens are missing.
    virtual void GoOnline(bool fresh) { (void)fresh; }
};
