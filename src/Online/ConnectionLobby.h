#pragma once

// The lobby's TCP connection: a non-blocking connect stepped once per
// update, a queue of outgoing frames, frame assembly from at most one read
// per update, and the keep-alive. Every request of the lobby has its own
// send operation that builds its frame and queues it.

#include "Online/DataPacketLobby.h"
#include "Online/KestrelSocket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CLobbyParameterAndQuery;

class ConnectionLobby {
public:
    enum E_STEP { E_STEP_NONE = 0, E_STEP_CONNECTING = 1, E_STEP_CONNECTED = 2, E_STEP_FAILED = 3 };
    // A received length above this ends the connection.
    static constexpr int MAX_FRAME = 4096;
    static constexpr int KEEP_ALIVE_MS = 10001;

    using SocketMaker = std::unique_ptr<KestrelSocket> (*)(const char* host, int port);

    // The socket comes from the maker (the platform's factory by default).
    ConnectionLobby(const char* host, int port, SocketMaker maker = &KestrelSocketFactory::GetSocket);
    ~ConnectionLobby();
    ConnectionLobby(const ConnectionLobby&) = delete;
    ConnectionLobby& operator=(const ConnectionLobby&) = delete;

    // One step of the connect; 1 only on the call that completes it.
    int connect();
    bool isConnected() const { return m_connected; }
    int GetConnectStep() const { return m_connectStep; }
    bool HasSocket() const { return m_socket != nullptr; }
    // Closes the socket, empties both queues; idempotent. No reconnect.
    void disconnect();

    // Takes a packed packet: sends it now when the queue was empty, else
    // queues it. Dropped when not connected.
    void addOutgoingPacket(std::unique_ptr<DataPacketLobby> packet);
    // Sends from the head of the queue. A frame the socket takes only in
    // part keeps its offset, and a poll error keeps it at the head: both
    // go on at the next call, which the client makes every update.
    void sendData();
    bool HasOutgoing() const { return !m_outgoing.empty(); }
    // One step of frame assembly (one read at most).
    void receiveDataLen();
    // The oldest assembled frame, or null.
    std::unique_ptr<DataPacketLobby> getNextIncomingPacket();
    // Queues message 9 after KEEP_ALIVE_MS without a send: 1 then, else 0.
    int keepConnectionAlive();

    void sendEstablishConnectionPackage();
    void sendFinishConnectionPackage();

    // ---- Requests (fields as the lobby reads them; a text's length -1 means its strlen).
    void sendLobbyLoginPackage(int gameId, const char* login, int length, uint8_t option);
    void sendCreateLobbyPackage(const char* roomName, uint8_t option1, uint8_t option2, int16_t maxPlayers,
                                const char* gameParam, int gameLength, const char* playerParam, int playerLength,
                                const CLobbyParameterAndQuery* parameters);
    void sendGetLobbyListPackage(int version, int userNumber, uint8_t listSize, int offset,
                                 const CLobbyParameterAndQuery* conditions, uint8_t listOption);
    void sendJoinLobbyPackage(int roomId, uint8_t status, const char* playerParam, int length);
    void sendLeaveLobbyPackage();
    void sendGetLobbyInfoPackage(int roomId);
    void sendKickOutPackage(const char* name);
    // With a parameter set: its packed form or the byte 0; without: nothing.
    void sendSetGameParameterPackage(const char* text, int length, const CLobbyParameterAndQuery* parameters);
    void sendSetUserParameterPackage(const char* text, int length);
    void sendSetPlayerStatusPackage(uint8_t status);
    void sendLaunchLobbyGamePackage();
    void sendRejoinLobbyPackage(int roomId);
    void sendGetLobbyForNamePackage(int version, const char* name, int length);
    void sendGetLobbyForFriendPackage(int version, int userNumber, uint8_t nameCount, uint8_t friendOption,
                                      const uint8_t* names, int namesLength,
                                      const CLobbyParameterAndQuery* conditions, uint8_t listOption);
    void sendAutoMatchPackage(const char* gameParam, int gameLength, const char* playerParam, int playerLength,
                              int value1, int value2, int16_t value3);
    void sendCancelAutoMatchPackage();
    void sendGetPlayerCounterPackage();
    void sendJoinPredefinedLobbyPackage(const char* roomName, int nameLength, const char* playerParam,
                                        int playerLength, int16_t maxPlayers,
                                        const CLobbyParameterAndQuery* conditions,
                                        const CLobbyParameterAndQuery* values);
    void sendJoinRankedGamePackage(const char* gameParam, int gameLength, const char* playerParam, int playerLength,
                                   int16_t mode);
    void sendCreateTeamPackage(const char* teamData, int teamLength, const char* playerParam, int playerLength,
                               int16_t teamValue);
    void sendJoinTeamPackage(const char* memberParam, int memberLength, const char* teamName);
    void sendLeaveTeamPackage();
    // type LobbyMessageType::START_TEAM or START_SINGLE.
    void sendStartGamePackage(int32_t type, const char* playerParam, int playerLength, const char* gameParam,
                              int gameLength, int16_t maxPlayers, const CLobbyParameterAndQuery* first,
                              const CLobbyParameterAndQuery* second);

    // When the lobby client last sent a request (its time-out reads it).
    int m_requestStartTime = 0;

private:
    void queue(std::unique_ptr<DataPacketLobby> packet);
    void sendEmpty(int32_t type);

    std::string m_host;
    int m_port = 0;
    std::unique_ptr<KestrelSocket> m_socket;
    int m_connectStep = E_STEP_NONE;
    bool m_connected = false;
    std::deque<std::unique_ptr<DataPacketLobby>> m_outgoing;
    size_t m_sendOffset = 0; // bytes of the head frame the socket has taken
    std::deque<std::unique_ptr<DataPacketLobby>> m_incoming;
    uint8_t m_receive[MAX_FRAME + 1] = {};
    int m_receiveStep = 0;
    int m_needed = 0;
    int m_received = 0;
    int m_lastSendTime = 0;
};
