#pragma once
// The account at the online service: registration (function 11), login
// (15), the keep-alive (16) sent after KEEP_ALIVE_MS without a login,
// lobby-server or keep-alive request, and the lobby server's address (107).
//
// Requests that carry the password go by POST, never in a query; their
// texts are wiped once encoded, and their traces mask the password.
#include "Online/KestrelWebComponent.h"

#include <string>

class KestrelLogin : public KestrelWebComponent {
public:
    static constexpr int KEEP_ALIVE_MS = 90000;

    // Built after the server configuration is loaded.
    KestrelLogin();

    // 0 when refused: an empty user name reports 46, an empty password 47.
    int SendLogin(const char* userName, const char* password, const char* deviceId, int option, const char* dText,
                  const char* language, int velune);
    // 0 when refused: a null name, password, e-mail or country reports -100.
    int sendRegister(const char* userName, const char* password, const char* email, const char* country,
                     bool emailFlag, const char* deviceId, bool optionFlag, const char* dText, int velune);
    int SendGetLobbyServer();
    int SendKeepAlive();
    bool ShouldSendKeepAlive() const;
    void KeepAlive();
    void Update() override;

    bool IsLoggedIn() const { return m_loggedIn; }
    int GetTNumber() const { return m_tNumber; }
    // Null until a login reply carried "un".
    const char* GetUserNumber() const { return m_hasUserNumber ? m_userNumber.c_str() : nullptr; }
    int GetLastRequestTime() const { return m_lastRequestTime; }

protected:
    int OnUpdateSuccess(int functionId) override;

private:
    int SendSecret(std::string& text, const char* traceFormat);

    int m_tNumber = 0;
    bool m_loggedIn = false;
    int m_lastRequestTime = 0;
    std::string m_userNumber;
    bool m_hasUserNumber = false;
};
