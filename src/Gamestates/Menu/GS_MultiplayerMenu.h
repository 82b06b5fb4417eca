#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

// The multiplayer entry: a game on the local network or online. Choosing
// the local game notes the road in the session manager's menu path (local
// and Wi-Fi play, not offline, not ranked), so the menus can be rebuilt
// after a match; without a wireless network either choice shows the
// "no network" panel instead. Main thread.
class GS_MultiplayerMenu : public GS_BaseMenu {
public:
    enum {
        LOCAL_TEXT = 1141,
        ONLINE_TEXT = 1142,
        NO_NETWORK_TEXT = 1146,
        TITLE_TEXT = 1343,
        LOCAL_FRAME = 124,
        ONLINE_FRAME = 126
    };

    GS_MultiplayerMenu() : GS_BaseMenu(false) {}
    ~GS_MultiplayerMenu() override;

    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}

    CButtonSpr* GetLocalButton() { return m_local; }
    CButtonSpr* GetOnlineButton() { return m_online; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteOwn();

    CButtonSpr* m_local = nullptr;
    CButtonSpr* m_online = nullptr;
    CButtonSpr* m_back = nullptr;
};
