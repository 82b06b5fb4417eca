#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

// Host or join a game on the local network: host goes to the map choice
// (and from there to the host room), join to the host search. Leaving
// clears the Wi-Fi play and offline marks of the menu path (local play
// stays). Its kind marks the local road for the screens above it. Main
// thread.
class GS_MultiplayerMenuLocal : public GS_BaseMenu {
public:
    enum {
        KIND = 50,
        HOST_TEXT = 1150,
        JOIN_TEXT = 1151,
        TITLE_TEXT = 1343,
        HOST_FRAME = 196,
        HOST_PRESSED_FRAME = 199,
        JOIN_FRAME = 198,
        JOIN_PRESSED_FRAME = 201
    };

    GS_MultiplayerMenuLocal() : GS_BaseMenu(false) {}
    ~GS_MultiplayerMenuLocal() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}

    // A local-network road is open: this menu is on the stack.
    static bool MenuIsLocalWifiMode();
    // No menu of this platform opens the Bluetooth road.
    static bool MenuIsLocalBluetoothMode() { return false; }

    CButtonSpr* GetHostButton() { return m_host; }
    CButtonSpr* GetJoinButton() { return m_join; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteOwn();

    CButtonSpr* m_host = nullptr;
    CButtonSpr* m_join = nullptr;
    CButtonSpr* m_back = nullptr;
};
