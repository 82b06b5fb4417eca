#pragma once

// The game's side of the lobby: owns the lobby client, turns the online
// menus' wishes into lobby requests, and mirrors what the lobby reports (the
// room list, the current room, its players and spectators, the player's
// team, the match server of a launched game). The menus set a request state
// and its follow-up with SetOnlineState, call the matching IsHandleEvent
// operation, then poll GetOnlineState, GetOnlineSubState and GetErrorID;
// IsHandleEventBack moves on to the follow-up. Game thread only.
//
// Every record read from the lobby is checked as it is read: texts are
// bounded by their frame, names longer than the lobby's 15 characters are
// refused where they are kept in fixed slots, and the tables keep their
// sizes (50 rooms, 4 players, 2 team members) whatever a count claims.

#include "Online/ConnectionLobby.h"
#include "Online/KestrelMPBaseObserver.h"
#include "Online/KestrelMPLobby.h"
#include "Online/OnlineSubState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLobbyParameterAndQuery;

enum LobbyState {
    LOBBY_STATE_CONNECT = 0,
    LOBBY_STATE_LOGIN = 1,
    LOBBY_STATE_PLAYER_COUNTER = 2,
    LOBBY_STATE_IN_LOBBY = 3,
    LOBBY_STATE_CREATE_ROOM = 4,
    LOBBY_STATE_FIND_ROOM_BY_NAME = 5,
    LOBBY_STATE_LIST_ROOMS = 6,
    LOBBY_STATE_LIST_FRIEND_ROOMS = 7,
    LOBBY_STATE_AUTO_MATCH = 8,
    LOBBY_STATE_AUTO_MATCH_CANCEL = 9,
    LOBBY_STATE_ROOMS_LISTED = 10,
    LOBBY_STATE_ROOM_INFO = 11,
    LOBBY_STATE_JOIN_ROOM = 12,
    LOBBY_STATE_IN_ROOM = 13,
    LOBBY_STATE_SET_GAME_PARAM = 14,
    LOBBY_STATE_SET_PLAYER_PARAM = 15,
    LOBBY_STATE_SET_READY = 16,
    LOBBY_STATE_KICK = 17,
    LOBBY_STATE_LEAVE_ROOM = 18,
    LOBBY_STATE_LAUNCH = 19,
    LOBBY_STATE_GAME_SERVER_READY = 20,
    LOBBY_STATE_REJOIN = 21,
    LOBBY_STATE_CREATE_TEAM = 22,
    LOBBY_STATE_JOIN_TEAM = 23,
    LOBBY_STATE_LEAVE_TEAM = 24,
    LOBBY_STATE_IN_TEAM = 25,
    LOBBY_STATE_DISCONNECT = 26,
    LOBBY_STATE_NONE = 27,
};

// The friends' names as the account packs them for the friends' room search.
struct SLobbyFriendList {
    uint8_t packedCount = 0;
    std::vector<uint8_t> packed;
};

struct SLobbyRoomInfo {
    int id = -1;
    std::string masterName;
    std::string masterAlias;
    uint8_t option1 = 1;
    uint8_t option2 = 0;
    uint8_t maxPlayers = 4;
    int listNumber = -1;
    int roomInt1 = 0;
    int roomInt2 = 0;
    uint8_t inGame = 0;
    std::string parameter;
};

struct SLobbyPlayerInfo {
    std::string name;
    std::string alias;
    uint8_t status = 0; // 2 in the room, 3 ready, 4 spectator
    std::string parameter;
    uint8_t team = 255;
};

class CLobbySkin : public KestrelMPBaseObserver {
public:
    enum E_ROLE { E_ROLE_MASTER = 1, E_ROLE_MEMBER = 2, E_ROLE_AUTO = 4, E_ROLE_PREDEFINED = 8, E_ROLE_RANKED = 16,
                  E_ROLE_TEAM = 32 };
    enum E_LOBBY_ERROR { E_LOBBY_OK = 0, E_LOBBY_LOST = 1, E_LOBBY_ROOM_GONE = 2, E_LOBBY_REFUSED = 3 };
    static constexpr int ERROR_LAUNCH = 16512;
    static constexpr int ERROR_ELSEWHERE = 16464;
    static constexpr uint32_t LAUNCH_LIMIT_MS = 30000;
    static constexpr int MAX_ROOMS = 50;
    static constexpr int MAX_PLAYERS = 4;
    static constexpr int MAX_TEAM = 2;
    static constexpr size_t NAME_LIMIT = 15;

    CLobbySkin(const SLobbyFriendList& friends, const char* lobbyAddress, const char* userId, int gameId,
               int userNumber, ConnectionLobby::SocketMaker maker = &KestrelSocketFactory::GetSocket);
    ~CLobbySkin() override;
    CLobbySkin(const CLobbySkin&) = delete;
    CLobbySkin& operator=(const CLobbySkin&) = delete;

    // ---- Callbacks of the lobby client.
    void OnMPNetworkError(int code) override;
    void OnMPFunctionError(const char* text, int code) override;
    void OnMPEstablishConnectionSuccess() override;
    void OnMPDisconnectSuccess() override;
    void OnMPLoginSuccess(DataPacketLobby* packet) override;
    void OnMPCreateSessionSuccess(DataPacketLobby* packet) override;
    void OnMPListSessionSuccess(DataPacketLobby* packet, LobbyVersion version) override;
    void OnMPJoinSessionSuccess(DataPacketLobby* packet) override;
    void OnMPLeaveSessionSuccess() override;
    void OnMPKickOutPlayerSuccess() override;
    void OnMPStartGameSuccess(DataPacketLobby* packet) override;
    void OnMPSetParamSuccess(int responseType) override;
    void OnMPProcessPushMessages(DataPacketLobby* packet, int type) override;
    void OnMPRejoinLobbySuccess(DataPacketLobby* packet, bool flag) override;
    void OnMPGetLobbyInfo(DataPacketLobby* packet) override;
    void OnMPAutoMatchRequeset(int result) override;
    void OnMPAutoMatchRequesetCancel() override;
    void OnMPGetPlayerCounterSuccess(DataPacketLobby* packet) override;
    void OnMPJoinPreDefinedRoomSessionSuccess(DataPacketLobby* packet) override;
    void OnMPJoinRandedGameSessionSuccess(DataPacketLobby* packet) override;
    void OnMPCreateTeamSessionSuccess(DataPacketLobby* packet) override;
    void OnMPJoinTeamSessionSuccess(DataPacketLobby* packet) override;
    void OnMPLeaveTeamSessionSuccess(DataPacketLobby* packet) override;
    void OnMPStartGameAsTeamSessionSuccess() override;
    void OnMPStartGameAsSingleSessionSuccess() override;
    void OnMPPushUserJoinSessionSuccess(DataPacketLobby* packet) override;
    void OnMPPushLeaveTeamSessionSuccess(DataPacketLobby* packet) override;
    void OnMPPushDropTeamSessionSuccess(DataPacketLobby* packet) override;
    void OnMPPushTeamGameRoomSessionSuccess(DataPacketLobby* packet) override;

    // ---- Once per frame (from the online manager).
    void Update();
    // Closes and deletes the lobby client (deferred to the end of its
    // Update when called from one of its callbacks).
    void Disconnect();
    // Classifies the error id: E_LOBBY_ERROR.
    int IsLobbyError() const;
    // The player's text for the error id (never the server's bytes).
    const char* ShowErrorMSG() const;

    // ---- Requests of the menus.
    void IsHandleEventConnect();
    void IsHandleEventLgoin(uint8_t flag);
    void IsHandleEventGetPlayerCounter();
    void ClearAllRoomAndPlayer(bool ownRoom);
    void IsHandleEventCreatRoom(const CLobbyParameterAndQuery* query, const char* roomParameter,
                                const char* playerParameter);
    void IsHandleEventJoinPredefineRoom(const char* name, const char* text, int players,
                                        const std::map<int, std::string>& values);
    void IsHandleEventSetPlayerParam(const char* text);
    void IsHandleEventSetGameParam(const char* text, const CLobbyParameterAndQuery* query);
    void IsHandleEventSetReady();
    void IsHandleEventLeaveRoom();
    void IsHandleEventFilterRoom_Name(const char* name);
    void IsHandleEventFilterRoom_Condition();
    void IsHandleEventFilterRoom_Friend(uint8_t option);
    void IsHandleEventRoomInfo(int index);
    void IsHandleEventJoinRoom(int index, uint8_t status, const char* parameter);
    void IsHandleEventRejoinRoom(int number);
    void IsHandleEventKickOut(const char* name);
    void IshandleEventLaunch();
    void IsHandleEventJoinRankedGame(const char* roomParameter, const char* playerParameter, int mode);
    void IsHandleEventJoinRankedGameCancel();
    void IsHandleEventAutoMatch(const char* roomParameter, const char* playerParameter, int a, int b, int c);
    void IsHandleEventAutoMatchCancel();
    void IsHandleDisconnect();
    void IsHandleEventBack(bool disconnect);
    void IsHandleEventCreateTeam(int number, const char* text, int length, const char* parameter, int parameterLength);
    void IsHandleEventJoinTeam(const char* name, const char* parameter, int length);
    void IsHandleEventLeaveTeam();
    void IsHandleEventStartGameAsSingle(const char* playerParam, int playerLength, const char* gameParam,
                                        int gameLength, int maxPlayers, const CLobbyParameterAndQuery* first,
                                        const CLobbyParameterAndQuery* second);
    void IsHandleEventStartGameAsTeam(const char* playerParam, int playerLength, const char* gameParam,
                                      int gameLength, int maxPlayers, const CLobbyParameterAndQuery* first,
                                      const CLobbyParameterAndQuery* second);
    // Back from a match to the lobby.
    void OnMPGameOver();
    // A player who joined the launched game (a hook for the match).
    void JoinUserOnGameLanuched(SLobbyPlayerInfo* /*player*/) {}

    // ---- State for the menus.
    void SetOnlineState(LobbyState state, LobbyState followUp);
    LobbyState GetOnlineState() const { return m_LobbyState; }
    LobbyState GetFollowUpState() const { return m_followUp; }
    void SetOnlineSubState(OnlineSubState status) { m_OnlineSubState = status; }
    OnlineSubState GetOnlineSubState() const { return m_OnlineSubState; }
    int GetErrorID() const { return m_errorID; }
    void SetErrorID(int code) { m_errorID = code; }
    int GetPingValue() const { return m_client ? m_client->GetPingValue() : -1; }
    KestrelMPLobby* GetLobbyClient() { return m_client.get(); }
    const std::string& GetOwnName() const { return m_ownName; }
    const std::string& GetOwnAlias() const { return m_ownAlias; }
    int GetRoomCount() const { return m_roomCount; }
    const SLobbyRoomInfo* GetRoom(int index) const;
    const SLobbyRoomInfo* GetCurrentRoom() const { return m_currentRoom; }
    // The room a create request is about to describe (its seats and options).
    SLobbyRoomInfo* GetCurrentRoomForUpdate() { return m_currentRoom; }
    int GetPlayerCount() const { return m_playerCount; }
    const SLobbyPlayerInfo* GetPlayer(int index) const;
    const SLobbyPlayerInfo* GetOwnPlayer() const { return m_ownPlayer; }
    int GetTeamCount() const { return m_teamCount; }
    const SLobbyPlayerInfo* GetTeamMember(int index) const;
    size_t GetSpectatorCount() const { return m_spectators.size(); }
    int GetRoomRole() const { return m_roomRole; }
    const int* GetPlayerCounters() const { return m_playerCounters; }
    const std::string& GetGameServerAddress() const { return m_gameServerAddress; }
    uint16_t GetGameServerNumber() const { return m_gameServerNumber; }
    uint16_t GetGameServerPort() const { return m_gameServerPort; }
    int GetAutoMatchResult() const { return m_autoMatchResult; }
    // The search condition of IsHandleEventFilterRoom_Condition (taken over).
    void SetSearchCondition(int start, uint8_t count, uint8_t flag, std::unique_ptr<CLobbyParameterAndQuery> query);

private:
    void State(LobbyState state, LobbyState followUp, OnlineSubState status);
    bool Request();
    SLobbyRoomInfo* NewCurrentRoomInTable();
    void SetCurrentRoom(DataPacketLobby& packet);
    void SetPlayerList(DataPacketLobby& packet, int count);
    void SetTeamList(DataPacketLobby& packet, int count);
    bool ReadPlayer(DataPacketLobby& packet, SLobbyPlayerInfo& player, bool teamByte);
    std::unique_ptr<SLobbyPlayerInfo> OwnRecord(uint8_t status);
    void Release(std::unique_ptr<SLobbyPlayerInfo>& slot);
    void RemovePlayerAt(int index);
    void ClearSpectators();
    void PushLeft(DataPacketLobby& packet);
    void PushPlayerParameter(DataPacketLobby& packet);
    void PushPlayerStatus(DataPacketLobby& packet);
    void PushPlayerRecord(DataPacketLobby& packet);
    void PushGameServer(DataPacketLobby& packet);
    void StartLaunchTimer();

    LobbyState m_LobbyState = LOBBY_STATE_NONE;
    LobbyState m_followUp = LOBBY_STATE_NONE;
    OnlineSubState m_OnlineSubState = ONLINE_SUBSTATE_IDLE;
    int m_playerCounters[4] = {};
    ConnectionLobby::SocketMaker m_maker;
    std::unique_ptr<KestrelMPLobby> m_client;
    std::unique_ptr<KestrelMPLobby> m_retired; // disconnected from inside its own Update
    bool m_inClientUpdate = false;
    SLobbyFriendList m_friends;
    std::string m_lobbyAddress;
    std::string m_ownName;
    std::string m_ownAlias;
    std::string m_userId;
    int m_gameId = 0;
    int m_userNumber = 0;
    int m_errorID = 0;
    std::unique_ptr<SLobbyRoomInfo> m_rooms[MAX_ROOMS];
    std::unique_ptr<SLobbyRoomInfo> m_looseRoom; // a current room outside the table
    SLobbyRoomInfo* m_currentRoom = nullptr;
    int m_roomCount = 0;
    std::string m_pendingGameParameter;
    std::string m_ownParameter;
    std::unique_ptr<SLobbyPlayerInfo> m_players[MAX_PLAYERS];
    SLobbyPlayerInfo* m_ownPlayer = nullptr;
    int m_playerCount = 0;
    std::unique_ptr<SLobbyPlayerInfo> m_team[MAX_TEAM];
    int m_teamCount = 0;
    std::vector<std::unique_ptr<SLobbyPlayerInfo>> m_spectators;
    std::string m_kickName;
    int m_roomRole = 0;
    int m_searchStart = 0;
    uint8_t m_searchCount = 50;
    uint8_t m_searchFlag = 1;
    std::unique_ptr<CLobbyParameterAndQuery> m_searchQuery;
    std::string m_gameServerAddress;
    uint16_t m_gameServerNumber = 0;
    uint16_t m_gameServerPort = 0;
    bool m_gameOver = false;
    bool m_launchWaiting = false;
    int m_launchTimer = 0;
    int m_autoMatchResult = 0;
};
