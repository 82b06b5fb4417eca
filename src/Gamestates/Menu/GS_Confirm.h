#pragma once

#include "Application/gxGameState.h"

class CButtonSpr;

// The yes/no question of the in-game menus; yes carries out one of eight
// fixed actions, no closes the question.
class GS_Confirm : public gxGameState {
public:
    enum E_ACTION {
        RESTART = 0,
        LOAD_CHECKPOINT = 1,
        QUIT_TO_MENUS = 2,
        SAVE_GAME = 3,
        SAVE_REPLAY = 4,
        DELETE_SAVE = 5,
        SURRENDER = 6,
        NOTHING = 7
    };
    enum { YES_TEXT = 1082, NO_TEXT = 1083, BUTTON_FRAME = 0, PRESSED_FRAME = 7, BACKDROP_FRAME = 40 };

    GS_Confirm(int textId, int action, bool renderBelow)
        : m_textId(textId), m_action(action), m_renderBelow(renderBelow) {}
    ~GS_Confirm() override;

    // Kind 16 for the quit and do-nothing questions, 9 for the others.
    bool isKindOf(int kind) override { return kind == ((m_action == QUIT_TO_MENUS || m_action == NOTHING) ? 16 : 9); }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Pause() override {}
    void Resume() override {}

    CButtonSpr* GetYesButton() { return m_yes; }
    CButtonSpr* GetNoButton() { return m_no; }
    // What yes does, as a press of it would.
    void Confirm();

private:
    CButtonSpr* m_yes = nullptr;
    CButtonSpr* m_no = nullptr;
    int m_textId;
    int m_action;
    bool m_renderBelow;
};
