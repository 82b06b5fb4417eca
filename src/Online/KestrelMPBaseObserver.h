#pragma once

// What the lobby client reports to its user. Every callback runs inside
// KestrelMPLobby::Update on the game thread. A packet handed over is
// positioned after the type (or after the result code the client read) and
// belongs to the client: read it during the call, never keep it.

class DataPacketLobby;

enum LobbyVersion { LOBBY_VERSION_0 = 0, LOBBY_VERSION_1 = 1, LOBBY_VERSION_2 = 2 };

class KestrelMPBaseObserver {
public:
    virtual ~KestrelMPBaseObserver() = default;

    // -2 no connection or found closed, 40 unreadable message, 50 a request before login.
    virtual void OnMPNetworkError(int code) = 0;
    // A non-zero result (the text is a hex dump of the reply, never for a
    // player's eyes), a time-out ("Timeout": 41 or 16434) or refused arguments.
    virtual void OnMPFunctionError(const char* text, int code) = 0;
    virtual void OnMPEstablishConnectionSuccess() = 0;
    virtual void OnMPDisconnectSuccess() = 0;
    virtual void OnMPLoginSuccess(DataPacketLobby* packet) = 0;
    virtual void OnMPCreateSessionSuccess(DataPacketLobby* packet) = 0;
    virtual void OnMPListSessionSuccess(DataPacketLobby* packet, LobbyVersion version) = 0;
    virtual void OnMPJoinSessionSuccess(DataPacketLobby* packet) = 0;
    virtual void OnMPLeaveSessionSuccess() = 0;
    virtual void OnMPKickOutPlayerSuccess() = 0;
    virtual void OnMPStartGameSuccess(DataPacketLobby* packet) = 0;
    virtual void OnMPSetParamSuccess(int /*responseType*/) {}
    virtual void OnMPProcessPushMessages(DataPacketLobby* /*packet*/, int /*type*/) {}
    virtual void OnMPRejoinLobbySuccess(DataPacketLobby* /*packet*/, bool /*flag*/) {}
    virtual void OnMPGetLobbyInfo(DataPacketLobby* /*packet*/) {}
    virtual void OnMPAutoMatchRequeset(int /*result*/) {}
    virtual void OnMPAutoMatchRequesetCancel() {}
    virtual void OnMPGetPlayerCounterSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPJoinPreDefinedRoomSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPJoinRandedGameSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPCreateTeamSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPJoinTeamSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPLeaveTeamSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPStartGameAsTeamSessionSuccess() {}
    virtual void OnMPStartGameAsSingleSessionSuccess() {}
    virtual void OnMPPushUserJoinSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPPushLeaveTeamSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPPushDropTeamSessionSuccess(DataPacketLobby* /*packet*/) {}
    virtual void OnMPPushTeamGameRoomSessionSuccess(DataPacketLobby* /*packet*/) {}
};
