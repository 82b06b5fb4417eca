// The lobby connection. Three things here differ from a plain "one send per
// frame" loop, all so that no frame is lost or stuck:
// - the socket may take a frame in part; the rest waits, with its offset,
//   for the next sendData, and frames behind it wait in order;
// - a failed write poll leaves the frame at the head, and the lobby client
//   calls sendData every update while frames are queued, so it is retried
//   rather than left until the request's time-out;
// - a received length is checked (at most MAX_FRAME) before any byte of the
//   frame is read, so the receive buffer can never be overrun.
#include "Online/ConnectionLobby.h"

#include "Online/CLobbyParameterAndQuery.h"
#include "Online/KestrelApi.h"
#include "Online/LobbyMessageType.h"

#include <cstring>
#include <vector>

namespace {

// Subtracting as unsigned keeps the result right when the clock wraps: from 0xFFFFFFF0 to 0x10
// gives 32 ms.
uint32_t lobbyElapsedSince(int then) {
    return static_cast<uint32_t>(KS_API_GET_TIME()) - static_cast<uint32_t>(then);
}

// A negative length means the text is null-terminated and is measured here; zero is kept as a
// real, empty length.
int lobbyTextLength(const char* text, int length) {
    return length >= 0 ? length : KS_API_STRLEN(text);
}

// The packed set, or the byte 0 when there is none or it packs to nothing.
void addLobbySetOrZero(DataPacketLobby& packet, const CLobbyParameterAndQuery* set) {
    std::vector<uint8_t> packed;
    if (set && set->PackParameter(packed))
        packet.addQueryString(packed.data(), static_cast<int>(packed.size()));
    else
        packet.addByte(0);
}

// Starts a message of the given type. The caller adds its fields and hands it to queue(), which
// packs it.
std::unique_ptr<DataPacketLobby> newLobbyMessage(int32_t type) {
    auto packet = std::make_unique<DataPacketLobby>();
    packet->InitMessage(type);
    return packet;
}

} // namespace

ConnectionLobby::ConnectionLobby(const char* host, int port, SocketMaker maker)
    : m_host(host ? host : ""), m_port(port), m_socket(maker(host, port)) {}

ConnectionLobby::~ConnectionLobby() { disconnect(); }

// Polled until the connection is up or has failed. The first call only creates the socket; later
// calls try to connect. It returns 1 once, on the call that completes the connection, and 0 while
// pending, after a failure and on later calls, so a caller must look at the step to tell these
// apart. disconnect() leaves the step as it is.
int ConnectionLobby::connect() {
    if (m_connectStep == E_STEP_NONE) {
        if (m_host.empty() || m_port == 0 || !m_socket)
            m_connectStep = E_STEP_FAILED;
        else
            m_connectStep = m_socket->CreateSocket() ? E_STEP_CONNECTING : E_STEP_FAILED;
        return 0;
    }
    if (m_connectStep != E_STEP_CONNECTING || !m_socket)
        return 0;
    if (m_socket->ConnectByName(m_host.c_str(), 0)) {
        // Must be set before the first message, since addOutgoingPacket() drops everything while
        // it is false.
        m_connected = true;
        sendEstablishConnectionPackage();
        receiveDataLen();
        if (!m_socket) {
            // The first send or read already ended the connection.
            m_connectStep = E_STEP_FAILED;
            return 0;
        }
        // Starts the keep-alive interval at the moment the connection is complete.
        m_lastSendTime = KS_API_GET_TIME();
        m_connectStep = E_STEP_CONNECTED;
        m_socket->m_connectState = KestrelSocket::E_CONNECT_NONE;
        return 1;
    }
    const int state = m_socket->m_connectState;
    // These two states mean the attempt may still succeed on a later call; any other one ends it.
    if (state != KestrelSocket::E_CONNECT_NONE && state != KestrelSocket::E_CONNECT_UNDER_WAY) {
        m_connectStep = E_STEP_FAILED;
        m_socket->m_connectState = KestrelSocket::E_CONNECT_NONE;
    }
    return 0;
}

// Can be called repeatedly and from inside sendData() and receiveDataLen(). It destroys the socket
// and both queues, including received messages not yet fetched, so a caller must return at once
// without touching the socket or a reference to a queued frame. Clearing the offset and receive
// counters keeps half a frame from leaking into later traffic.
void ConnectionLobby::disconnect() {
    m_connected = false;
    if (m_socket) {
        m_socket->CloseSocket();
        m_socket.reset();
    }
    m_outgoing.clear();
    m_incoming.clear();
    m_sendOffset = 0;
    std::memset(m_receive, 0, sizeof m_receive);
    m_receiveStep = 0;
    m_needed = 0;
    m_received = 0;
    m_lastSendTime = 0;
}

// Takes ownership and silently drops the packet when there is no connection. A send is tried at
// once only if nothing was waiting; otherwise the packet queues behind older frames and goes out
// with a later sendData(). That send may end the connection, so callers must not assume the socket
// still exists afterwards.
void ConnectionLobby::addOutgoingPacket(std::unique_ptr<DataPacketLobby> packet) {
    if (!packet || !m_connected)
        return;
    const bool wasEmpty = m_outgoing.empty();
    m_outgoing.push_back(std::move(packet));
    if (wasEmpty)
        sendData();
}

// Writes frames in order until the queue is empty or the socket stops taking data. A failed poll
// keeps the queue for another try, while a failed write drops the connection and everything
// queued.
void ConnectionLobby::sendData() {
    while (!m_outgoing.empty()) {
        if (!m_connected || !m_socket) {
            KS_DEBUG_OUT("sendData: PPP not open, disconnect.\n");
            disconnect();
            return;
        }
        if (m_socket->Select(KestrelSocket::E_SELECT_WRITE) < 0) {
            KS_DEBUG_OUT("sendData: select error.\n");
            return;
        }
        const DataPacketLobby& head = *m_outgoing.front();
        // Only the unsent tail is offered. If 60 bytes of a 100-byte frame were taken, the offset
        // is 60 and the next call sends the other 40.
        const int remaining = head.getMessageLen() - static_cast<int>(m_sendOffset);
        const int sent = m_socket->Send(head.getMessageBody() + m_sendOffset, remaining);
        if (sent < 0) {
            disconnect();
            return;
        }
        m_lastSendTime = KS_API_GET_TIME();
        if (sent < remaining) {
            m_sendOffset += static_cast<size_t>(sent);
            return;
        }
        // The offset belongs to the head frame, so it must return to 0 when that frame leaves;
        // otherwise the next one would lose its first bytes.
        m_sendOffset = 0;
        m_outgoing.pop_front();
    }
}

// Reads lengths and bodies alike, with at most one Recv per call. Step 0 collects the two length
// bytes, step 1 the body, so a frame with content needs at least two calls. Short reads add up in
// m_received, and the next call carries on from there.
void ConnectionLobby::receiveDataLen() {
    if (!m_socket)
        return;
    // Runs at the start of a length or a body. m_needed is set only for a length, because in step
    // 1 it already holds the size of the body.
    if (m_received == 0) {
        std::memset(m_receive, 0, sizeof m_receive);
        if (m_receiveStep == 0)
            m_needed = 2;
    }
    if (m_socket->Select(KestrelSocket::E_SELECT_READ) < 0 || !m_socket->IsReadyForRW())
        return;
    // The size asked for is at least 1: a finished length or body resets the counters before the
    // next read. A result of 0 therefore never comes from asking for nothing, and it ends the
    // connection below, while a negative result leaves the counters alone for another try.
    const int count = m_socket->Recv(m_receive + m_received, m_needed - m_received);
    if (count < 0)
        return;
    if (count == 0) {
        disconnect();
        return;
    }
    m_received += count;
    if (m_receiveStep == 0 && m_received == 2) {
        // The length is big-endian and does not count its own two bytes: 0x01 0x2C announces a
        // body of 300.
        const int length = (m_receive[0] << 8) | m_receive[1];
        if (length > MAX_FRAME) {
            KS_DEBUG_OUT("receiveDataLen: a frame of %d bytes, disconnect.\n", length);
            disconnect();
            return;
        }
        // The body is stored from the start of the buffer, over the length bytes.
        m_received = 0;
        if (length == 0) {
            // Nothing follows: an empty message, which the reader refuses.
            auto packet = std::make_unique<DataPacketLobby>();
            packet->setMessageBody(m_receive, 0);
            m_incoming.push_back(std::move(packet));
            // The step stays 0, so the next call sets m_needed back to 2 and reads another length.
            m_needed = 0;
            return;
        }
        m_needed = length;
        m_receiveStep = 1;
        return;
    }
    // The message is queued only when its last byte is in. Returning to step 0 with the counters
    // cleared makes the next call expect a length.
    if (m_receiveStep == 1 && m_received == m_needed) {
        auto packet = std::make_unique<DataPacketLobby>();
        packet->setMessageBody(m_receive, static_cast<size_t>(m_received));
        m_incoming.push_back(std::move(packet));
        m_receiveStep = 0;
        m_needed = 0;
        m_received = 0;
        return;
    }
    // An incomplete length or body passes this check and waits for more. Only a count above what
    // was asked for would leave the stream position unknown.
    if (m_received > m_needed)
        disconnect();
}

// Hands over the oldest message and its ownership, or null when none is waiting.
std::unique_ptr<DataPacketLobby> ConnectionLobby::getNextIncomingPacket() {
    if (m_incoming.empty())
        return nullptr;
    std::unique_ptr<DataPacketLobby> packet = std::move(m_incoming.front());
    m_incoming.pop_front();
    return packet;
}

// Meant to be called regularly. Sending any frame restarts the interval, so keep-alives are added
// only when other traffic has paused. Returns 1 when the interval had run out and a keep-alive was
// passed on for sending.
int ConnectionLobby::keepConnectionAlive() {
    if (lobbyElapsedSince(m_lastSendTime) < static_cast<uint32_t>(KEEP_ALIVE_MS))
        return 0;
    sendEmpty(LobbyMessageType::KEEP_ALIVE);
    return 1;
}

// The last step of each message: packing must come after all fields are added and before queueing,
// because addOutgoingPacket() may read the length and body for sending straight away. The packet
// must not be null.
void ConnectionLobby::queue(std::unique_ptr<DataPacketLobby> packet) {
    packet->packMessage();
    addOutgoingPacket(std::move(packet));
}

void ConnectionLobby::sendEmpty(int32_t type) { queue(newLobbyMessage(type)); }

// Clears the receive state first, so the first bytes read on this connection are taken as a
// length. The request clock starts once the message has been handed to the queue.
void ConnectionLobby::sendEstablishConnectionPackage() {
    m_receiveStep = 0;
    m_needed = 0;
    m_received = 0;
    auto packet = newLobbyMessage(LobbyMessageType::ESTABLISH);
    packet->addInt(KS_API_GET_RANDOM(m_host.c_str()));
    queue(std::move(packet));
    m_requestStartTime = KS_API_GET_TIME();
}

// Only queues the message; the socket stays open until disconnect(), which would discard the
// message if it were still waiting.
void ConnectionLobby::sendFinishConnectionPackage() {
    auto packet = newLobbyMessage(LobbyMessageType::FINISH);
    packet->addInt(KS_API_GET_RANDOM(m_host.c_str()));
    queue(std::move(packet));
}

// A negative length has the login text measured up to its terminator.
void ConnectionLobby::sendLobbyLoginPackage(int gameId, const char* login, int length, uint8_t option) {
    auto packet = newLobbyMessage(LobbyMessageType::LOGIN);
    packet->addInt(gameId);
    packet->addShortLenString(login, lobbyTextLength(login, length));
    packet->addByte(option);
    queue(std::move(packet));
}

// The order of the add calls is the layout of the message, so it must not be changed here alone.
// Both blob lengths go to addBlob() unchanged, without the negative-length handling the login text
// has. Missing parameters still put a 0 byte at the end.
void ConnectionLobby::sendCreateLobbyPackage(const char* roomName, uint8_t option1, uint8_t option2,
                                             int16_t maxPlayers, const char* gameParam, int gameLength,
                                             const char* playerParam, int playerLength,
                                             const CLobbyParameterAndQuery* parameters) {
    auto packet = newLobbyMessage(LobbyMessageType::CREATE);
    packet->addShortLenString(roomName);
    packet->addByte(option1);
    packet->addByte(option2);
    packet->addShort(maxPlayers);
    packet->addBlob(gameParam, gameLength);
    packet->addBlob(playerParam, playerLength);
    addLobbySetOrZero(*packet, parameters);
    queue(std::move(packet));
}

void ConnectionLobby::sendGetLobbyListPackage(int version, int userNumber, uint8_t listSize, int offset,
                                              const CLobbyParameterAndQuery* conditions, uint8_t listOption) {
    static const int32_t types[3] = {LobbyMessageType::LIST, LobbyMessageType::LIST_1, LobbyMessageType::LIST_2};
    // A version outside 0 to 2 falls back to the first type, which also keeps the index inside the
    // table: version 5 sends LIST.
    auto packet = newLobbyMessage(types[version >= 0 && version <= 2 ? version : 0]);
    packet->addInt(userNumber);
    // A list size of 0 is raised to 1 and a negative offset becomes 0, so the request asks for at
    // least one entry from a valid start.
    packet->addByte(listSize == 0 ? 1 : listSize);
    packet->addInt(offset < 0 ? 0 : offset);
    addLobbySetOrZero(*packet, conditions);
    packet->addByte(listOption);
    queue(std::move(packet));
}

// The player blob goes last, after the room and status; its length is passed on as given.
void ConnectionLobby::sendJoinLobbyPackage(int roomId, uint8_t status, const char* playerParam, int length) {
    auto packet = newLobbyMessage(LobbyMessageType::JOIN);
    packet->addInt(roomId);
    packet->addByte(status);
    packet->addBlob(playerParam, length);
    queue(std::move(packet));
}

void ConnectionLobby::sendLeaveLobbyPackage() { sendEmpty(LobbyMessageType::LEAVE); }

void ConnectionLobby::sendGetLobbyInfoPackage(int roomId) {
    auto packet = newLobbyMessage(LobbyMessageType::INFO);
    packet->addInt(roomId);
    queue(std::move(packet));
}

void ConnectionLobby::sendKickOutPackage(const char* name) {
    auto packet = newLobbyMessage(LobbyMessageType::KICK);
    packet->addShortLenString(name);
    queue(std::move(packet));
}

void ConnectionLobby::sendSetGameParameterPackage(const char* text, int length,
                                                  const CLobbyParameterAndQuery* parameters) {
    auto packet = newLobbyMessage(LobbyMessageType::SET_GAME);
    packet->addBlob(text, length);
    // Null parameters add nothing here, unlike in sendCreateLobbyPackage(), where they become a 0
    // byte. A set that is given but packs to nothing still writes the 0.
    if (parameters)
        addLobbySetOrZero(*packet, parameters);
    queue(std::move(packet));
}

void ConnectionLobby::sendSetUserParameterPackage(const char* text, int length) {
    auto packet = newLobbyMessage(LobbyMessageType::SET_PLAYER);
    packet->addBlob(text, length);
    queue(std::move(packet));
}

void ConnectionLobby::sendSetPlayerStatusPackage(uint8_t status) {
    auto packet = newLobbyMessage(LobbyMessageType::SET_STATUS);
    packet->addByte(status);
    queue(std::move(packet));
}

void ConnectionLobby::sendLaunchLobbyGamePackage() { sendEmpty(LobbyMessageType::LAUNCH); }

// Carries the room id alone, without the status and player blob that sendJoinLobbyPackage() adds.
void ConnectionLobby::sendRejoinLobbyPackage(int roomId) {
    auto packet = newLobbyMessage(LobbyMessageType::REJOIN);
    packet->addInt(roomId);
    queue(std::move(packet));
}

void ConnectionLobby::sendGetLobbyForNamePackage(int version, const char* name, int length) {
    static const int32_t types[3] = {LobbyMessageType::BY_NAME, LobbyMessageType::BY_NAME_1,
                                     LobbyMessageType::BY_NAME_2};
    auto packet = newLobbyMessage(types[version >= 0 && version <= 2 ? version : 0]);
    // The same int, byte, int run that sendGetLobbyListPackage() fills with user number, list size
    // and offset, here all zero. The name follows as a blob.
    packet->addInt(0);
    packet->addByte(0);
    packet->addInt(0);
    packet->addBlob(name, length);
    queue(std::move(packet));
}

// The names must arrive already packed, with namesLength counting bytes and nameCount counting
// names. The two have to agree, since neither is checked against the other here.
void ConnectionLobby::sendGetLobbyForFriendPackage(int version, int userNumber, uint8_t nameCount,
                                                   uint8_t friendOption, const uint8_t* names, int namesLength,
                                                   const CLobbyParameterAndQuery* conditions, uint8_t listOption) {
    static const int32_t types[3] = {LobbyMessageType::BY_FRIEND, LobbyMessageType::BY_FRIEND_1,
                                     LobbyMessageType::BY_FRIEND_2};
    auto packet = newLobbyMessage(types[version >= 0 && version <= 2 ? version : 0]);
    packet->addInt(userNumber);
    packet->addByte(nameCount);
    packet->addInt(0);
    packet->addByte(friendOption);
    // The count is written a second time, directly before the names it describes; the first one
    // stands ahead of the fixed 0.
    packet->addByte(nameCount);
    packet->addQueryString(names, namesLength);
    // Only version 2 carries the conditions and list option. Version 3, for example, is sent with
    // the type of version 0 and so also ends after the names.
    if (version == 2) {
        addLobbySetOrZero(*packet, conditions);
        packet->addByte(listOption);
    }
    queue(std::move(packet));
}

void ConnectionLobby::sendAutoMatchPackage(const char* gameParam, int gameLength, const char* playerParam,
                                           int playerLength, int value1, int value2, int16_t value3) {
    auto packet = newLobbyMessage(LobbyMessageType::AUTO_MATCH);
    packet->addBlob(gameParam, gameLength);
    // Two fixed values of -1 sit between the game blob and the player blob; callers cannot set
    // them.
    packet->addShort(-1);
    packet->addShort(-1);
    packet->addBlob(playerParam, playerLength);
    packet->addInt(value1);
    packet->addInt(value2);
    packet->addShort(value3);
    queue(std::move(packet));
}

void ConnectionLobby::sendCancelAutoMatchPackage() { sendEmpty(LobbyMessageType::CANCEL_AUTO); }

void ConnectionLobby::sendGetPlayerCounterPackage() { sendEmpty(LobbyMessageType::COUNTERS); }

void ConnectionLobby::sendJoinPredefinedLobbyPackage(const char* roomName, int nameLength, const char* playerParam,
                                                     int playerLength, int16_t maxPlayers,
                                                     const CLobbyParameterAndQuery* conditions,
                                                     const CLobbyParameterAndQuery* values) {
    auto packet = newLobbyMessage(LobbyMessageType::PREDEFINED);
    packet->addBlob(roomName, nameLength);
    packet->addBlob(playerParam, playerLength);
    packet->addShort(maxPlayers);
    // Each set falls back to its own 0 byte, so null conditions with real values are sent as 0
    // followed by the values, and the second set keeps its place.
    addLobbySetOrZero(*packet, conditions);
    addLobbySetOrZero(*packet, values);
    queue(std::move(packet));
}

// The game blob goes before the player blob, with the mode last.
void ConnectionLobby::sendJoinRankedGamePackage(const char* gameParam, int gameLength, const char* playerParam,
                                                int playerLength, int16_t mode) {
    auto packet = newLobbyMessage(LobbyMessageType::RANKED);
    packet->addBlob(gameParam, gameLength);
    packet->addBlob(playerParam, playerLength);
    packet->addShort(mode);
    queue(std::move(packet));
}

void ConnectionLobby::sendCreateTeamPackage(const char* teamData, int teamLength, const char* playerParam,
                                            int playerLength, int16_t teamValue) {
    auto packet = newLobbyMessage(LobbyMessageType::CREATE_TEAM);
    packet->addBlob(teamData, teamLength);
    packet->addBlob(playerParam, playerLength);
    packet->addShort(teamValue);
    queue(std::move(packet));
}

// The member blob comes first. The team name has no length argument, so it must be
// null-terminated.
void ConnectionLobby::sendJoinTeamPackage(const char* memberParam, int memberLength, const char* teamName) {
    auto packet = newLobbyMessage(LobbyMessageType::JOIN_TEAM);
    packet->addBlob(memberParam, memberLength);
    packet->addBlob(teamName, KS_API_STRLEN(teamName));
    queue(std::move(packet));
}

void ConnectionLobby::sendLeaveTeamPackage() { sendEmpty(LobbyMessageType::LEAVE_TEAM); }

// The caller picks the message type, so one layout serves several start messages. The player blob
// comes before the game blob, the reverse of sendCreateLobbyPackage() and
// sendJoinRankedGamePackage(). Both pairs have the same C++ types, so swapped arguments would
// compile unnoticed.
void ConnectionLobby::sendStartGamePackage(int32_t type, const char* playerParam, int playerLength,
                                           const char* gameParam, int gameLength, int16_t maxPlayers,
                                           const CLobbyParameterAndQuery* first,
                                           const CLobbyParameterAndQuery* second) {
    auto packet = newLobbyMessage(type);
    packet->addBlob(playerParam, playerLength);
    packet->addBlob(gameParam, gameLength);
    packet->addShort(maxPlayers);
    addLobbySetOrZero(*packet, first);
    addLobbySetOrZero(*packet, second);
    queue(std::move(packet));
}
