#pragma once
// What the program sets up for online play: the online manager, updated
// every frame through the application, the service's addresses from the
// program's settings, and the main menu's way to the login screen. Made
// before the program starts and dropped after it ends.
//
// Settings (the program's environment): KV_ONLINE_ENDPOINT, the URL of the
// service's configuration request; KV_ONLINE_ACCOUNT_PAGE, the page where
// an account is made. Without the endpoint online play says it is
// unavailable; there is no built-in address.
#include "Application/Input/IUpdatable.h"

#include <memory>
#include <string>

class COnlineRatedBoard;
class KestrelCredentialStore;
class KestrelManager;

class COnlineProgram : public IUpdatable {
public:
    static constexpr const char* ENDPOINT_SETTING = "KV_ONLINE_ENDPOINT";
    static constexpr const char* ACCOUNT_PAGE_SETTING = "KV_ONLINE_ACCOUNT_PAGE";

    // Reads the settings from the environment.
    COnlineProgram();
    // store: where passwords are kept between logins (not owned; null: for
    // this process only).
    COnlineProgram(const std::string& endpoint, const std::string& accountPage,
                   KestrelCredentialStore* store = nullptr);
    ~COnlineProgram() override;
    COnlineProgram(const COnlineProgram&) = delete;
    COnlineProgram& operator=(const COnlineProgram&) = delete;

    void update(float ms) override;
    KestrelManager& GetManager() { return *m_manager; }

private:
    std::unique_ptr<KestrelManager> m_manager;
    // The leaderboard that rated matches book their results on.
    std::unique_ptr<COnlineRatedBoard> m_ratedBoard;
};
