#pragma once

// The client of the online lobby: owns the lobby connection, turns the
// game's lobby actions into requests, keeps which request waits for its
// answer (an 18 s time-out), dispatches one incoming message per Update to
// its observer, and runs the ping thread to the lobby host while connected.

#include "Online/ConnectionLobby.h"
#include "Online/KestrelMPBaseObserver.h"
#include "Online/KestrelPing.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CLobbyParameterAndQuery;

class KestrelMPLobby {
public:
    // Which request waits (a response is accepted only under its status).
    enum E_REQUEST {
        E_REQ_LOGIN = 1, E_REQ_COUNTERS = 2, E_REQ_LEAVE = 3, E_REQ_STATUS = 4, E_REQ_CREATE = 5, E_REQ_KICK = 6,
        E_REQ_PLAYER_PARAM = 7, E_REQ_GAME_PARAM = 8, E_REQ_LAUNCH = 9, E_REQ_BY_NAME = 10, E_REQ_LIST = 11,
        E_REQ_BY_FRIEND = 12, E_REQ_INFO = 13, E_REQ_JOIN = 14, E_REQ_REJOIN = 15, E_REQ_FINISH = 16,
        E_REQ_CANCEL_AUTO = 17, E_REQ_BY_NAME_ALT = 18, E_REQ_LIST_ALT = 19, E_REQ_BY_FRIEND_ALT = 20,
        E_REQ_NONE = 21,
    };
    enum E_CONNECTION {
        E_CONN_NONE = 0, E_CONN_CONNECTED = 1, E_CONN_LOGGED_IN = 2, E_CONN_IN_ROOM = 3, E_CONN_IN_GAME = 5,
    };
    enum E_ERROR {
        E_ERR_NO_CONNECTION = -2, E_ERR_PENDING = -1, E_ERR_BROKEN = 40, E_ERR_TIMEOUT_LOGIN = 41,
        E_ERR_NOT_LOGGED_IN = 50, E_ERR_RANKED_MODE = 54, E_ERR_TEAM_NAME = 98, E_ERR_MATCH_WAITING = 16433,
        E_ERR_TIMEOUT = 16434,
    };
    static constexpr uint32_t REQUEST_TIMEOUT_MS = 18000;

    // The lobby address is "socket://host:port"; "KestrelMPURL" in
    // "oconf.bar" wins over it. The socket maker is for tests.
    KestrelMPLobby(KestrelMPBaseObserver* observer, const char* lobbyAddress,
                   ConnectionLobby::SocketMaker maker = &KestrelSocketFactory::GetSocket);
    ~KestrelMPLobby();
    KestrelMPLobby(const KestrelMPLobby&) = delete;
    KestrelMPLobby& operator=(const KestrelMPLobby&) = delete;

    void Update();
    void mpSendEstablishConnection();
    int mpSendDisconnect();
    // Closes at once: ping stopped, connection closed, state 0.
    void mpDisconnect();
    bool mpIsInSession() const { return m_connectionState > E_CONN_LOGGED_IN; }
    bool mpIsInRoom() const { return m_connectionState > E_CONN_LOGGED_IN; }
    bool mpIsInGame() const { return m_connectionState > 4; }
    bool mpIsMaster() const { return m_master != 0; }
    // One incoming message; non-zero when Update is to drop the current packet.
    int mpProcessIncomingMessages();

    // ---- Requests. Each but the login needs the connection state 2 or
    // more (else OnMPNetworkError(50)). Lengths are byte counts.
    void mpSendLobbyLogin(int gameId, const char* login, int length, uint8_t option);
    void mpSendCreateLobby(int gameId, const char* roomName, uint8_t option1, uint8_t option2, int maxPlayers,
                           const char* gameParam, int gameLength, const char* playerParam, int playerLength,
                           const CLobbyParameterAndQuery* parameters);
    void mpSendGetLobbyList(int gameId, int userNumber, int offset, int listSize,
                            const CLobbyParameterAndQuery* conditions, uint8_t listOption, int version);
    void mpSendJoinLobby(int roomId, uint8_t status, const char* playerParam, int length);
    // map: parameter index -> value text.
    void mpSendJoinPredefinedLobby(const char* roomName, int nameLength, const char* playerParam, int playerLength,
                                   int maxPlayers, const std::map<int, std::string>& values);
    void mpSendLeaveLobby();
    void mpSendCancelRankedGameRequest() { mpSendLeaveLobby(); }
    void mpSendGetLobbyInfo(int roomId);
    void mpSendKickOut(const char* name);
    void mpSendSetGameParameter(const char* text, int length, const CLobbyParameterAndQuery* parameters);
    void mpSendSetUserParameter(const char* text, int length);
    void mpSendSetPlayerStatus(uint8_t status);
    void mpSendLaunchLobbyGame();
    void mpSendRejoinLobby(int roomId);
    void mpSendGetLobbyForName(const char* name, int length, int version);
    void mpSendGetLobbyForFriend(int userNumber, uint8_t friendOption, uint8_t nameCount, const uint8_t* names,
                                 int namesLength, const CLobbyParameterAndQuery* conditions, uint8_t listOption,
                                 int version);
    void mpSendGetPlayerCounter();
    void mpSendAutoMatchRequest(const char* gameParam, int gameLength, const char* playerParam, int playerLength,
                                int value1, int value2, int value3);
    void mpSendCancelAutoMatchRequest();
    void mpSendJoinRankedGameRequest(const char* gameParam, int gameLength, const char* playerParam,
                                     int playerLength, int mode);
    void mpSendCreateTeam(const char* teamData, int teamLength, const char* playerParam, int playerLength,
                          int teamValue);
    void mpSendJoinTeam(const char* teamName, const char* memberParam, int memberLength);
    void mpSendLeaveTeam();
    void mpSendStartGameAsTeam(const char* playerParam, int playerLength, const char* gameParam, int gameLength,
                               int maxPlayers, const CLobbyParameterAndQuery* first,
                               const CLobbyParameterAndQuery* second);
    void mpSendStartGameAsSingle(const char* playerParam, int playerLength, const char* gameParam, int gameLength,
                                 int maxPlayers, const CLobbyParameterAndQuery* first,
                                 const CLobbyParameterAndQuery* second);

    const char* getErrMsg() const { return m_errorText.empty() ? nullptr : m_errorText.c_str(); }
    int GetLastError() const { return m_lastError; }
    int GetRequestStatus() const { return m_requestStatus; }
    bool IsWaiting() const { return m_waiting != 0; }
    int GetConnectionState() const { return m_connectionState; }
    void SetConnectionState(int state) { m_connectionState = static_cast<uint8_t>(state); }
    void SetMaster(bool master) { m_master = master ? 1 : 0; }
    bool IsAutoMatchPending() const { return m_autoMatch != 0; }
    int GetPingValue() const { return m_pingValue; }
    bool HasPingThread() const { return m_ping != nullptr; }
    int GetGameId() const { return m_gameId; }
    const std::string& GetServerHost() const { return m_serverHost; }
    int GetServerPort() const { return m_serverPort; }
    ConnectionLobby* GetConnection() { return m_connection.get(); }

private:
    void LoadConfig();
    // False (after OnMPNetworkError(50)) before login.
    bool LoggedIn();
    void StartRequest(int status, bool waiting);
    // One request of a logged-in client: pending until its answer, sent
    // through the connection, then its status started.
    template <class TSend>
    void sendRequest(int status, bool waiting, TSend send) {
        if (!LoggedIn())
            return;
        m_lastError = E_ERR_PENDING;
        send(*m_connection);
        StartRequest(status, waiting);
    }
    void HandleTimeout();
    void Dispatch(int32_t type);
    // Reads the result code: false after the broken-message report.
    bool ReadResult(int32_t& code, const char* brokenTrace);
    void FunctionError(int32_t code);
    void StartPing();

    KestrelMPBaseObserver* m_observer;
    ConnectionLobby::SocketMaker m_maker;
    int m_gameId = 0;
    std::string m_errorText;
    int m_lastError = 0;
    std::string m_serverHost;
    int m_serverPort = 0;
    uint8_t m_connectionState = E_CONN_NONE;
    std::unique_ptr<DataPacketLobby> m_current;
    int m_connectStep = 0;
    std::unique_ptr<ConnectionLobby> m_connection;
    uint8_t m_autoMatch = 0;
    std::string m_lobbyAddress;
    uint8_t m_waiting = 0;
    uint8_t m_master = 0;
    int m_requestStatus = E_REQ_NONE;
    int m_pingValue = -1;
    std::unique_ptr<KestrelPing> m_ping;
};
