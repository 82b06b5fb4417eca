#pragma once
// The online login: the account's name and password typed on the game's
// keyboard, the remember-password toggle, the account-creation page, and
// the submit, which opens the login panel above this screen. The fields
// edit the online manager's name and password; with the remember flag set
// a stored password is submitted at once on entry.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;
class CSprite;
class WKeyboardInput;
class WTextInput;

class GS_OnlineLogin : public GS_BaseMenu {
public:
    enum {
        KIND = 40,
        REMEMBER_TEXT = 1155,
        PAGE_A_TEXT = 1154,
        PAGE_B_TEXT = 1153,
        LOGIN_TEXT = 1156,
        NAME_LABEL_TEXT = 1157,
        PASSWORD_LABEL_TEXT = 1158,
        NO_PASSWORD_TEXT = 1228,
        NO_NAME_TEXT = 1229,
        MAX_LENGTH = 15,
        PANEL_FRAME = 64,
        CHECK_FRAME = 114
    };
    enum E_ACTION { ACTION_NONE = -1, ACTION_SUBMIT = 0, ACTION_ACCOUNT_PAGE = 1 };
    // The account-creation page (a setting of the program; empty: none).
    static std::string s_accountPageUrl;

    GS_OnlineLogin();
    ~GS_OnlineLogin() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;
    // The menu base only: the panel above keeps the background moving.
    void UpdateBase() { GS_BaseMenu::Update(); }

    int GetPendingAction() const { return m_pendingAction; }
    CButtonSpr* GetLoginButton() { return m_login; }
    CButtonSpr* GetRememberButton() { return m_remember; }
    CButtonSpr* GetPageButton() { return m_pageA; }
    CButtonSpr* GetBackButton() { return m_back; }
    WTextInput* GetNameField() { return m_nameField; }
    WTextInput* GetPasswordField() { return m_passwordField; }
    WKeyboardInput* GetKeyboard() { return m_keyboard; }

private:
    void InitTextFields();
    void RefreshCopies();
    void OnKeyboardShown(bool shown);
    void Submit();
    void DrawFields();
    CButtonSpr* Buttons(int i);

    WKeyboardInput* m_keyboard = nullptr;
    WTextInput* m_nameField = nullptr;
    WTextInput* m_passwordField = nullptr;
    std::string m_nameCopy;
    std::string m_passwordCopy;
    CSprite* m_menuSprite = nullptr;
    int m_pendingAction = ACTION_NONE;
    CButtonSpr* m_back = nullptr;
    CButtonSpr* m_login = nullptr;
    CButtonSpr* m_remember = nullptr;
    CButtonSpr* m_pageA = nullptr;
    CButtonSpr* m_pageB = nullptr;
    // Whether the keyboard was shown at the previous update.
    bool m_keyboardShown = false;
    quarn::core::rect<int> m_nameRect;
    quarn::core::rect<int> m_passwordRect;
    int m_labelY = 0;
};
