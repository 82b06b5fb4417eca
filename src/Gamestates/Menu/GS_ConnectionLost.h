#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;

// Tells the player why a multiplayer session ended or could not be joined,
// and takes them back: out of the match (an online loss counts as
// defeated) when a match is on the stack, else down to the main menu. Made
// with a reason code by the match's multiplayer tick, the application when
// the wireless network goes, the level when the player stops waiting, and
// the room screens. Creating it disconnects the session; in a match every
// state above the match is popped first.
class GS_ConnectionLost : public GS_BaseMenu {
public:
    enum { KIND = 29, MENU_PACK = 1024, TITLE_TEXT = MENU_PACK + 161, BUTTON_TEXT = 1030 };
    enum E_REASON {
        REASON_SEARCH_FAILED = 0,
        REASON_1 = 1,
        REASON_2 = 2,
        REASON_NO_WLAN = 3,
        REASON_CONNECTION_LOST = 4,
        REASON_GAVE_UP_WAITING = 5,
        REASON_6 = 6,
        REASON_KICKED = 7,
        REASON_SIGNED_IN_ELSEWHERE = 8,
        REASON_OUT_OF_SYNC = 9,
        REASON_COUNT
    };
    // Frames of the buttons: in the interface sheet during a match, in the
    // menu buttons sheet in the menus.
    enum { MATCH_FRAME = 434, MATCH_PRESSED = 435, MENU_FRAME = 26, MENU_PRESSED = 31 };
    enum { MATCH_TITLE_Y = 60, MENU_TITLE_Y = 30, MESSAGE_Y = 160, MESSAGE_WIDTH = 400 };
    static constexpr quarn::u32 FONT = 0x097BF3FF;
    static constexpr const char* INTERFACE_SHEET = "rts_interface.bsprite";
    // The out-of-sync message: no string of the packs says it.
    static constexpr const char* OUT_OF_SYNC_TEXT = "The devices no longer agree on the match: it cannot go on.";

    explicit GS_ConnectionLost(int reason);
    ~GS_ConnectionLost() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The message of a reason (a menu text id), or -1 for a reason without
    // one (the out-of-sync reason has its own text).
    static int MessageTextId(int reason);
    // The message as shown, or "" for none.
    static std::string MessageText(int reason);
    int GetReason() const { return m_reason; }
    bool IsInMatch() const { return m_inMatch; }
    CButtonSpr* GetButton() { return m_button; }

private:
    void leave();

    int m_reason;
    bool m_inMatch;
    CButtonSpr* m_button = nullptr;
    std::string m_wrapped;
};
