#pragma once
// The account object the online menus drive: it owns the login, user and
// friend components and walks the login sequence — login (15), the online
// state (97), then, once the menu starts the lobby step, the lobby server
// (107) and the friend list (61) — keeping a request status, the error of
// the last failure and what the lobby observer is made from (user id,
// game id, user number, lobby address, the packed friend names).
#include "Online/CLobbySkin.h"
#include "Online/KestrelLogin.h"
#include "Online/KestrelObserver.h"
#include "Online/KestrelUser.h"
#include "Online/KestrelUserFriend.h"
#include "Online/OnlineSubState.h"

#include <string>
#include <vector>

enum AccountState {
    ACCOUNT_STATE_IDLE = 0,
    ACCOUNT_STATE_LOGIN = 1,
    ACCOUNT_STATE_LOBBY_SERVER = 2,
};

// How far the avatar download that a leaderboard or statistics screen
// drives has come: the record (web function 70), then the data (101).
enum AvatarState {
    AVATAR_IDLE = 0,
    AVATAR_RECORD_REQUESTED = 1,
    AVATAR_RECORD_RECEIVED = 2,
    AVATAR_DATA_REQUESTED = 3,
    AVATAR_DATA_RECEIVED = 4,
};

class CVelune : public KestrelObserver {
public:
    static constexpr size_t NAME_LIMIT = 15;
    static constexpr size_t PACKED_FRIEND_LIMIT = 220;
    static constexpr int E_TIMEOUT = 41;
    static constexpr int E_NETWORK = -2;

    // Built after the server configuration is loaded.
    CVelune();
    ~CVelune() override;

    // At most NAME_LIMIT characters each.
    void SetUserName(const char* name);
    void SetPassword(const char* password);
    void SetOnlineState(AccountState state, AccountState followUp);
    void IsHandleEventLogin();
    void IsHandleEventSetUserState(int state);
    void IsHandleEventGetFriendList();
    void IsHandleEventGetLobbyServer();
    void StartLobbyConnect();
    void IsHandleEventBack(bool cancel);
    // The failure's text, or null.
    const char* ShowErrorMSG() const;
    void Update();

    AccountState GetOnlineState() const { return m_state; }
    OnlineSubState GetOnlineSubState() const { return m_status; }
    int GetErrorID() const { return m_errorID; }
    int GetFunctionID() const { return m_functionId; }
    const std::string& GetUserId() const { return m_userId; }
    uint32_t GetGameId() const { return m_gameId; }
    int GetUserNumber() const { return m_userNumber; }
    const std::string& GetLobbyServerAddress() const { return m_lobbyAddress; }
    const std::vector<std::string>& GetFriendNames() const { return m_friendNames; }
    const SLobbyFriendList& GetPackedFriends() const { return m_packedFriends; }
    KestrelUserFriend& GetFriends() { return m_friend; }
    KestrelLogin& GetLogin() { return m_login; }
    KestrelUser& GetUser() { return m_user; }
    const std::string& GetUserName() const { return m_userName; }
    AvatarState GetAvatarState() const { return m_avatarState; }
    void SetAvatarState(AvatarState state) { m_avatarState = state; }

    // The first PACKED_FRIEND_LIMIT names, each as a 16-bit big-endian
    // length and its bytes.
    static SLobbyFriendList PackFriendNames(const std::vector<std::string>& names);

    void OnNetworkError() override;
    void OnRequestTimeout(int functionId) override;
    void OnRequestSuccess(int functionId, char* rest, int restLength) override;
    void OnRequestFailure(int functionId, int errorCode) override;

private:
    void Wait() { m_status = ONLINE_SUBSTATE_WAITING; }

    KestrelLogin m_login;
    KestrelUser m_user;
    KestrelUserFriend m_friend;
    AccountState m_state = ACCOUNT_STATE_IDLE;
    AccountState m_followUp = ACCOUNT_STATE_IDLE;
    OnlineSubState m_status = ONLINE_SUBSTATE_IDLE;
    AvatarState m_avatarState = AVATAR_IDLE;
    int m_errorID = 0;
    int m_functionId = -1;
    std::string m_userName;
    std::string m_password;
    std::string m_userId;
    uint32_t m_gameId = 0;
    int m_userNumber = 0;
    std::string m_lobbyAddress;
    std::vector<std::string> m_friendNames;
    SLobbyFriendList m_packedFriends;
};
