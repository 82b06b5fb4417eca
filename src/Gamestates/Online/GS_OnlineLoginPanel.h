#pragma once
// The modal panel of a login: it drives the account through login, the
// lobby server and the friend list, makes the session's online object and
// lobby observer, waits for the lobby connection and then shows the
// result. Closing after a successful account step opens the online menu
// above the login screen, whatever the lobby said (a lobby that cannot be
// reached is told, and the menu's own lobby check reports it again); any
// account failure empties the password and goes back to the login screen.
#include "Gamestates/Menu/CPanel.h"

#include <string>

class GS_OnlineLoginPanel : public CPanel {
public:
    enum {
        WAIT_TEXT = 1159,
        CONNECTED_TEXT = 1160,
        REFUSED_67_TEXT = 1162,
        REFUSED_49_TEXT = 1163,
        FAILED_TEXT = 1164,
        NOT_CONFIGURED_TEXT = 1165,
        CLOSE_MS = 1500,
        COUNTDOWN_STEP = 50,
        // The configuration error that means the service is not configured.
        E_NOT_CONFIGURED = 101
    };
    enum E_STEP { STEP_SUBMIT = 0, STEP_ACCOUNT = 2, STEP_LOBBY = 3, STEP_RESULT = 4 };

    GS_OnlineLoginPanel(const char* name, const char* password);
    ~GS_OnlineLoginPanel() override;

    void Update() override;
    void Render() override;

    // The message for an account error.
    static int MessageForError(int errorId);

    int GetStep() const { return m_step; }
    int GetAccountError() const { return m_accountError; }
    int GetCountdown() const { return m_countdown; }
    int GetMessage() const { return m_textId; }

private:
    void Step();
    void ShowResult(int textId, int countdown);
    void OnClosed();

    int m_step = STEP_SUBMIT;
    int m_accountError = -1;
    int m_result = 0;
    std::string m_name;
    std::string m_password;
    int m_countdown = 0;
};
