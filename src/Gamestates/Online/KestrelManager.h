#pragma once
// The game's one entry to the online service. It watches the server
// configuration until it has arrived, then owns the account; each login
// gives it a new online object (leaderboards, messages) and lobby observer.
// It also keeps the saved login profile and the fields the online screens
// share. Updated once per frame by the program; main thread only.
//
// Where the service lives is a setting of the program (the endpoint of the
// configuration request): without one the service is unavailable, and the
// login screen says so, rather than a built-in address being asked.
#include "Online/CLobbySkin.h"
#include "Online/CVelune.h"
#include "Online/KestrelLeaderBoard.h"
#include "Online/KestrelProfile.h"

#include <memory>
#include <string>

class COnline;
class CServerConfig;

class KestrelManager {
public:
    static KestrelManager* Singleton;
    static constexpr const char* GAME_VERSION = "1.0.0";

    // endpoint: the configuration URL (empty: the service is unavailable);
    // store: where the password is kept between logins (not owned; null
    // keeps it for this process only). maker: how the lobby connects.
    KestrelManager(const std::string& endpoint, KestrelCredentialStore* store,
                   ConnectionLobby::SocketMaker maker = &KestrelSocketFactory::GetSocket);
    ~KestrelManager();
    KestrelManager(const KestrelManager&) = delete;
    KestrelManager& operator=(const KestrelManager&) = delete;

    // Configuration, then the account, the online object and the lobby.
    void Update();
    // True when the service can be used; asks for the configuration again
    // after a failure.
    bool IsAvailable();
    // "profile.sav": the name, and the password through the store.
    bool SaveProfile();
    bool LoadProfile();
    // Replaces the online object and the lobby observer with ones made from
    // the account's login (after its lobby step succeeded).
    void CreateSessionObjects();

    // The singleton's account and leaderboard, or null.
    static CVelune* Account();
    static KestrelLeaderBoard* LeaderBoard();

    CVelune* GetAccount() { return m_account.get(); }
    COnline* GetOnline() { return m_online.get(); }
    CLobbySkin* GetLobby() { return m_lobby.get(); }
    // The configuration's last error (kept after the configuration is done).
    int GetConfigErrorID() const { return m_configError; }
    bool IsConfigured() const { return !m_endpoint.empty(); }

    std::string m_username;
    std::string m_password;
    bool m_rememberPassword = false;
    int m_selectedFriendIndex = -1;
    std::string m_selectedFriendName;
    std::string m_selectedFriendNumber;
    int m_roomSearchMode = 0;

private:
    void Init();

    std::string m_endpoint;
    KestrelProcessCredentialStore m_processStore;
    KestrelCredentialStore* m_store;
    ConnectionLobby::SocketMaker m_maker;
    std::unique_ptr<CServerConfig> m_config;
    std::unique_ptr<CVelune> m_account;
    std::unique_ptr<COnline> m_online;
    std::unique_ptr<CLobbySkin> m_lobby;
    bool m_available = false;
    int m_configError = 0;
};
