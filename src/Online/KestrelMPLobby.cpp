// The lobby client. A request sets the request status (which answer it
// waits for) and, for most, the waiting flag that puts it under the 18 s
// time-out; an answer of a type whose status does not match is dropped
// unread, so a late answer to a request that a newer one replaced changes
// nothing. Callbacks run from inside Update and may call back into the
// client (a new request, mpDisconnect): every state change of an answer is
// made before its callback, and nothing of the packet is read after it.
// A failed reply keeps its code and a hex dump of its bytes as the error
// text; the bytes are the server's, so they are never logged or shown.
#include "Online/KestrelMPLobby.h"

#include "Online/CLobbyParameterAndQuery.h"
#include "Online/KestrelApi.h"
#include "Online/LobbyMessageType.h"
#include "Online/OnlineConfigLines.h"

namespace {

constexpr int32_t RESULT_OK = 0;

// "socket://host:port": the host and port of the third '/' field.
bool splitLobbyAddress(const std::string& address, std::string& host, int& port) {
    char field[128] = {};
    if (KS_API_PARSE_DATA(address.c_str(), field, sizeof field, 2, '/') < 0)
        return false;
    char hostPart[128] = {};
    char portPart[128] = {};
    KS_API_PARSE_DATA(field, hostPart, sizeof hostPart, 0, ':');
    KS_API_PARSE_DATA(field, portPart, sizeof portPart, 1, ':');
    host = hostPart;
    port = KS_API_ATOI(portPart);
    // Host and port are already written when this refuses them, for instance a good host with port
    // 70000, so a caller must not use them after false.
    return !host.empty() && port > 0 && port < 65536;
}

// Writes two digits for each byte, high half first: 0x3F gives 3 and 15, hence "3F". A count of 0
// gives an empty text.
std::string hexDump(const uint8_t* bytes, int count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace

// A null address is kept as an empty string, which LoadConfig and StartPing can both handle. The
// observer is called without a null check throughout, so it must be set and must outlive the
// client.
KestrelMPLobby::KestrelMPLobby(KestrelMPBaseObserver* observer, const char* lobbyAddress,
                               ConnectionLobby::SocketMaker maker)
    : m_observer(observer), m_maker(maker), m_lobbyAddress(lobbyAddress ? lobbyAddress : "") {
    LoadConfig();
    m_pingValue = -1;
}

KestrelMPLobby::~KestrelMPLobby() {
    // The ping thread is stopped and joined here, before any member it
    // could reach goes away.
    mpDisconnect();
    m_connection.reset();
}

// Reads the game id and the server address. The configured KestrelMPURL wins; the address given to
// the constructor is tried only when the configured one does not split into a host and a valid
// port. Should a key appear twice, the later value replaces the earlier one.
void KestrelMPLobby::LoadConfig() {
    std::string configured;
    OnlineConfigLines::Read([&](const std::string& key, const std::string& value) {
        if (key == "QTI")
            m_gameId = KS_API_ATOI(value.c_str());
        else if (key == "KestrelMPURL")
            configured = value;
    });
    if (!splitLobbyAddress(configured, m_serverHost, m_serverPort) &&
        !splitLobbyAddress(m_lobbyAddress, m_serverHost, m_serverPort)) {
        // A failed split may have left half an address behind, so both parts are cleared together.
        m_serverHost.clear();
        m_serverPort = 0;
    }
}

// Only prepares the connection; Update drives the connect, and success is reported when the
// server's ESTABLISHED message arrives. If that message has already come, success is reported at
// once, from inside this call, and the existing connection stays.
void KestrelMPLobby::mpSendEstablishConnection() {
    if (m_connectionState != E_CONN_NONE) {
        m_lastError = 0;
        m_observer->OnMPEstablishConnectionSuccess();
        return;
    }
    mpDisconnect();
    m_connection.reset();
    m_lastError = E_ERR_PENDING;
    m_connection = std::make_unique<ConnectionLobby>(m_serverHost.c_str(), m_serverPort, m_maker);
    // Step 1 is what makes Update call connect() on the new object; without it Update would report
    // a lost connection.
    m_connectStep = 1;
}

// On a live connection this only asks the server to finish, and the teardown follows when FINISHED
// arrives. Otherwise it tears down locally and reports success before returning. It returns 0,
// with no callback, when there is no connection object.
int KestrelMPLobby::mpSendDisconnect() {
    if (!m_connection)
        return 0;
    if (m_connection->isConnected()) {
        m_lastError = E_ERR_PENDING;
        m_connection->sendFinishConnectionPackage();
        StartRequest(E_REQ_FINISH, true);
        return 1;
    }
    mpDisconnect();
    m_lastError = 0;
    m_observer->OnMPDisconnectSuccess();
    return 1;
}

// Closes the connection without telling the observer. It also frees the current packet, so a
// packet pointer held by Dispatch is dead once a callback has called this. The connection object
// stays, and m_waiting, m_requestStatus and m_lastError are left for the caller to set.
void KestrelMPLobby::mpDisconnect() {
    m_pingValue = -1;
    if (m_ping) {
        m_ping->Stop();
        m_ping.reset();
    }
    if (m_connection)
        m_connection->disconnect();
    m_current.reset();
    m_connectionState = E_CONN_NONE;
}

// Runs one step of the client. While connected it moves bytes in and out, checks the time-out and
// handles at most one message, so several queued messages take several calls. Before that it
// drives the connect. With neither a live nor a pending connection it tears down and reports
// E_ERR_NO_CONNECTION.
void KestrelMPLobby::Update() {
    if (m_connection && m_connection->isConnected()) {
        m_connection->receiveDataLen();
        if (m_connection->HasOutgoing())
            m_connection->sendData();
        m_pingValue = m_ping ? m_ping->GetResult() : -1;
        // The unsigned difference survives a wrap of the clock. The test comes before the messages
        // are looked at, so an answer taken in by this same call loses once the limit has passed;
        // a difference of exactly REQUEST_TIMEOUT_MS still waits.
        if (m_waiting && static_cast<uint32_t>(KS_API_GET_TIME()) -
                                 static_cast<uint32_t>(m_connection->m_requestStartTime) >
                             REQUEST_TIMEOUT_MS) {
            HandleTimeout();
            return;
        }
        if (mpProcessIncomingMessages())
            m_current.reset();
        return;
    }
    if (m_connection && m_connection->HasSocket() && m_connectStep == 1) {
        if (m_connection->connect()) {
            // The socket is up, but the server has yet to send ESTABLISHED, so that wait goes
            // under the time-out too. The flag is set by hand and the request status left alone,
            // because ESTABLISHED is accepted under any status.
            m_connection->m_requestStartTime = KS_API_GET_TIME();
            m_waiting = 1;
            m_connectStep = 2;
            return;
        }
        // Up to E_STEP_CONNECTING the attempt is still running and the next Update tries again; a
        // later step without success means it failed.
        if (m_connection->GetConnectStep() <= ConnectionLobby::E_STEP_CONNECTING)
            return;
        m_connectStep = 3;
    }
    mpDisconnect();
    m_lastError = E_ERR_NO_CONNECTION;
    m_observer->OnMPNetworkError(E_ERR_NO_CONNECTION);
}

void KestrelMPLobby::HandleTimeout() {
    m_waiting = 0;
    KS_DEBUG_OUT("Timeout expired! m_LobbyStatus = %d\n", m_requestStatus);
    // The code depends on how far the session got, so it must be chosen before mpDisconnect puts
    // the state back to E_CONN_NONE.
    m_lastError = m_connectionState <= E_CONN_CONNECTED ? E_ERR_TIMEOUT_LOGIN : E_ERR_TIMEOUT;
    mpDisconnect();
    m_observer->OnMPFunctionError("Timeout", m_lastError);
    m_requestStatus = E_REQ_NONE;
}

// Guards requests that need a login. States above E_CONN_LOGGED_IN, such as in a room or in a
// game, pass as well, so the order of the state values matters. A failure is reported here, from
// inside the request call, and the caller just returns.
bool KestrelMPLobby::LoggedIn() {
    if (m_connection && m_connectionState >= E_CONN_LOGGED_IN)
        return true;
    m_lastError = E_ERR_NOT_LOGGED_IN;
    m_observer->OnMPNetworkError(E_ERR_NOT_LOGGED_IN);
    return false;
}

// Restarts the time-out clock and replaces the awaited status, so one status is awaited at a time.
// Passing false for waiting also takes an older request's time-out away.
void KestrelMPLobby::StartRequest(int status, bool waiting) {
    if (m_connection)
        m_connection->m_requestStartTime = KS_API_GET_TIME();
    m_requestStatus = status;
    m_waiting = waiting ? 1 : 0;
}

// Needs only a connection, since the login itself is what raises the state that LoggedIn checks.
// Without a connection nothing is sent and no callback comes.
void KestrelMPLobby::mpSendLobbyLogin(int gameId, const char* login, int length, uint8_t option) {
    if (!m_connection)
        return;
    m_lastError = E_ERR_PENDING;
    m_connection->sendLobbyLoginPackage(gameId, login, length, option);
    StartRequest(E_REQ_LOGIN, true);
}

void KestrelMPLobby::mpSendCreateLobby(int /*gameId*/, const char* roomName, uint8_t option1, uint8_t option2,
                                       int maxPlayers, const char* gameParam, int gameLength,
                                       const char* playerParam, int playerLength,
                                       const CLobbyParameterAndQuery* parameters) {
    sendRequest(E_REQ_CREATE, true, [&](ConnectionLobby& c) {
        c.sendCreateLobbyPackage(roomName, option1, option2, static_cast<int16_t>(maxPlayers), gameParam, gameLength,
                                 playerParam, playerLength, parameters);
    });
}

void KestrelMPLobby::mpSendGetLobbyList(int /*gameId*/, int userNumber, int offset, int listSize,
                                        const CLobbyParameterAndQuery* conditions, uint8_t listOption,
                                        int version) {
    sendRequest(E_REQ_LIST, true, [&](ConnectionLobby& c) {
        // The list size travels as one byte, so it must lie in 0 to 255; 256 would go out as 0.
        // The package takes the version first and the size before the offset, unlike this method's
        // own parameters.
        c.sendGetLobbyListPackage(version, userNumber, static_cast<uint8_t>(listSize), offset, conditions,
                                  listOption);
    });
}

void KestrelMPLobby::mpSendJoinLobby(int roomId, uint8_t status, const char* playerParam, int length) {
    sendRequest(E_REQ_JOIN, true, [&](ConnectionLobby& c) {
        c.sendJoinLobbyPackage(roomId, status, playerParam, length);
    });
}

void KestrelMPLobby::mpSendJoinPredefinedLobby(const char* roomName, int nameLength, const char* playerParam,
                                               int playerLength, int maxPlayers,
                                               const std::map<int, std::string>& values) {
    if (!LoggedIn())
        return;
    CLobbyParameterAndQuery conditions;
    CLobbyParameterAndQuery parameters;
    // Each value is used twice: as a condition for finding a room and as a parameter under the
    // same key. An entry 5 = "a" thus becomes a condition on 5 with "a" and parameter 5 set to
    // "a".
    for (const auto& entry : values) {
        conditions.AddQueryCondition(entry.first, 2, entry.second.c_str());
        parameters.SetParameterValue(entry.first, entry.second.c_str());
    }
    m_lastError = E_ERR_PENDING;
    m_connection->sendJoinPredefinedLobbyPackage(roomName, nameLength, playerParam, playerLength,
                                                 static_cast<int16_t>(maxPlayers), &conditions, &parameters);
    StartRequest(E_REQ_JOIN, true);
}

// The state returns to E_CONN_LOGGED_IN only when the server's LEFT answer arrives with code 0,
// not here.
void KestrelMPLobby::mpSendLeaveLobby() {
    sendRequest(E_REQ_LEAVE, true, [&](ConnectionLobby& c) {
        c.sendLeaveLobbyPackage();
    });
}

void KestrelMPLobby::mpSendGetLobbyInfo(int roomId) {
    sendRequest(E_REQ_INFO, true, [&](ConnectionLobby& c) {
        c.sendGetLobbyInfoPackage(roomId);
    });
}

void KestrelMPLobby::mpSendKickOut(const char* name) {
    sendRequest(E_REQ_KICK, true, [&](ConnectionLobby& c) {
        c.sendKickOutPackage(name);
    });
}

void KestrelMPLobby::mpSendSetGameParameter(const char* text, int length, const CLobbyParameterAndQuery* parameters) {
    sendRequest(E_REQ_GAME_PARAM, true, [&](ConnectionLobby& c) {
        c.sendSetGameParameterPackage(text, length, parameters);
    });
}

void KestrelMPLobby::mpSendSetUserParameter(const char* text, int length) {
    sendRequest(E_REQ_PLAYER_PARAM, true, [&](ConnectionLobby& c) {
        c.sendSetUserParameterPackage(text, length);
    });
}

void KestrelMPLobby::mpSendSetPlayerStatus(uint8_t status) {
    sendRequest(E_REQ_STATUS, true, [&](ConnectionLobby& c) {
        c.sendSetPlayerStatusPackage(status);
    });
}

void KestrelMPLobby::mpSendLaunchLobbyGame() {
    sendRequest(E_REQ_LAUNCH, true, [&](ConnectionLobby& c) {
        c.sendLaunchLobbyGamePackage();
    });
}

void KestrelMPLobby::mpSendRejoinLobby(int roomId) {
    sendRequest(E_REQ_REJOIN, true, [&](ConnectionLobby& c) {
        c.sendRejoinLobbyPackage(roomId);
    });
}

void KestrelMPLobby::mpSendGetLobbyForName(const char* name, int length, int version) {
    sendRequest(E_REQ_BY_NAME, true, [&](ConnectionLobby& c) {
        c.sendGetLobbyForNamePackage(version, name, length);
    });
}

void KestrelMPLobby::mpSendGetLobbyForFriend(int userNumber, uint8_t friendOption, uint8_t nameCount,
                                             const uint8_t* names, int namesLength,
                                             const CLobbyParameterAndQuery* conditions, uint8_t listOption,
                                             int version) {
    sendRequest(E_REQ_BY_FRIEND, true, [&](ConnectionLobby& c) {
        // nameCount goes before friendOption here, the reverse of this method's parameters. Both
        // are uint8_t, so the compiler would not notice a swap.
        c.sendGetLobbyForFriendPackage(version, userNumber, nameCount, friendOption, names, namesLength, conditions,
                                       listOption);
    });
}

void KestrelMPLobby::mpSendGetPlayerCounter() {
    sendRequest(E_REQ_COUNTERS, true, [&](ConnectionLobby& c) {
        c.sendGetPlayerCounterPackage();
    });
}

// Starts no request status and no time-out, as a match may take long to find. m_autoMatch stands
// in for the status: Dispatch drops AUTO_MATCHED and PUSH_MATCHED while it is 0, so it is set
// before the package goes out.
void KestrelMPLobby::mpSendAutoMatchRequest(const char* gameParam, int gameLength, const char* playerParam,
                                            int playerLength, int value1, int value2, int value3) {
    if (!LoggedIn())
        return;
    m_lastError = E_ERR_PENDING;
    m_autoMatch = 1;
    m_connection->sendAutoMatchPackage(gameParam, gameLength, playerParam, playerLength, value1, value2,
                                       static_cast<int16_t>(value3));
}

void KestrelMPLobby::mpSendCancelAutoMatchRequest() {
    if (!LoggedIn())
        return;
    m_lastError = E_ERR_PENDING;
    // Cleared before the cancel is sent, so a match that crosses it on the way is dropped. The
    // state goes back as well, because an AUTO_MATCHED answer may already have moved it to
    // E_CONN_IN_ROOM.
    m_autoMatch = 0;
    m_connectionState = E_CONN_LOGGED_IN;
    m_connection->sendCancelAutoMatchPackage();
    StartRequest(E_REQ_CANCEL_AUTO, true);
}

void KestrelMPLobby::mpSendJoinRankedGameRequest(const char* gameParam, int gameLength, const char* playerParam,
                                                 int playerLength, int mode) {
    if (!LoggedIn())
        return;
    if (mode < 0 || mode > 3) {
        m_observer->OnMPFunctionError("randed mode param only 0 - 4", E_ERR_RANKED_MODE);
        return;
    }
    m_lastError = E_ERR_PENDING;
    // A ranked join ends interest in an earlier auto-match; its late answers are then dropped. No
    // status is set for the ranked request, and Dispatch takes RANKED_JOINED without checking one.
    m_autoMatch = 0;
    m_connection->sendJoinRankedGamePackage(gameParam, gameLength, playerParam, playerLength,
                                            static_cast<int16_t>(mode));
}

void KestrelMPLobby::mpSendCreateTeam(const char* teamData, int teamLength, const char* playerParam,
                                      int playerLength, int teamValue) {
    // Sent without a time-out, like the other team and start requests below: false clears the
    // waiting flag, so a missing answer does not close the connection.
    sendRequest(E_REQ_COUNTERS, false, [&](ConnectionLobby& c) {
        c.sendCreateTeamPackage(teamData, teamLength, playerParam, playerLength, static_cast<int16_t>(teamValue));
    });
}

void KestrelMPLobby::mpSendJoinTeam(const char* teamName, const char* memberParam, int memberLength) {
    if (!LoggedIn())
        return;
    // An empty name is refused before anything is sent, and the status of an earlier request stays
    // untouched. The error callback runs inside this call.
    if (KS_API_STRLEN(teamName) == 0) {
        m_lastError = E_ERR_TEAM_NAME;
        m_observer->OnMPFunctionError("Join team name can't empty!", E_ERR_TEAM_NAME);
        return;
    }
    m_lastError = E_ERR_PENDING;
    m_connection->sendJoinTeamPackage(memberParam, memberLength, teamName);
    StartRequest(E_REQ_COUNTERS, false);
}

void KestrelMPLobby::mpSendLeaveTeam() {
    sendRequest(E_REQ_COUNTERS, false, [&](ConnectionLobby& c) {
        c.sendLeaveTeamPackage();
    });
}

void KestrelMPLobby::mpSendStartGameAsTeam(const char* playerParam, int playerLength, const char* gameParam,
                                           int gameLength, int maxPlayers, const CLobbyParameterAndQuery* first,
                                           const CLobbyParameterAndQuery* second) {
    // Shares its package with the single start; only the message type differs. Here the player's
    // data comes before the game's, the reverse of the auto-match and ranked packages.
    sendRequest(E_REQ_COUNTERS, false, [&](ConnectionLobby& c) {
        c.sendStartGamePackage(LobbyMessageType::START_TEAM, playerParam, playerLength, gameParam, gameLength,
                               static_cast<int16_t>(maxPlayers), first, second);
    });
}

void KestrelMPLobby::mpSendStartGameAsSingle(const char* playerParam, int playerLength, const char* gameParam,
                                             int gameLength, int maxPlayers, const CLobbyParameterAndQuery* first,
                                             const CLobbyParameterAndQuery* second) {
    sendRequest(E_REQ_COUNTERS, false, [&](ConnectionLobby& c) {
        c.sendStartGamePackage(LobbyMessageType::START_SINGLE, playerParam, playerLength, gameParam, gameLength,
                               static_cast<int16_t>(maxPlayers), first, second);
    });
}

// Does nothing while a ping is running, so a repeated ESTABLISHED starts no second one;
// mpDisconnect removes it, and the next connection starts afresh. The host comes from
// m_lobbyAddress, not from the configured server address that the connection may use.
void KestrelMPLobby::StartPing() {
    if (m_ping || m_lobbyAddress.empty())
        return;
    char field[128] = {};
    char host[128] = {};
    KS_API_PARSE_DATA(m_lobbyAddress.c_str(), field, sizeof field, 2, '/');
    KS_API_PARSE_DATA(field, host, sizeof host, 0, ':');
    if (!host[0])
        return;
    m_ping = std::make_unique<KestrelPing>(host, 0);
    if (m_ping->Start() != 0)
        m_ping.reset(); // no ICMP here: the ping value stays -1
}

// Reads the code that follows the header and so moves the packet on to the data the observer will
// read. After false the packet is gone and the error reported, so the caller must return without
// touching either.
bool KestrelMPLobby::ReadResult(int32_t& code, const char* brokenTrace) {
    if (m_current->getInt(code))
        return true;
    KS_DEBUG_OUT("%s", brokenTrace);
    m_current.reset();
    m_lastError = E_ERR_BROKEN;
    m_observer->OnMPNetworkError(E_ERR_BROKEN);
    return false;
}

void KestrelMPLobby::FunctionError(int32_t code) {
    // The dump goes into a member, not a view of the packet, so the text stays valid through the
    // callback even if the observer disconnects and thereby frees the packet.
    m_errorText = hexDump(m_current->getMessageBody(), m_current->getMessageLen());
    m_lastError = code;
    KS_DEBUG_OUT("lobby: reply refused with code %d\n", code);
    m_observer->OnMPFunctionError(m_errorText.c_str(), code);
}

// Takes one packet from the connection, reads its type and hands it to Dispatch. Returns 1 only
// for ESTABLISHED and LEFT; 0 covers no packet, an unreadable header and the other types, so it
// does not mean that nothing happened.
int KestrelMPLobby::mpProcessIncomingMessages() {
    if (!m_connection)
        return 0;
    if (m_connectionState >= E_CONN_LOGGED_IN)
        m_connection->keepConnectionAlive();
    m_current.reset();
    m_current = m_connection->getNextIncomingPacket();
    if (!m_current)
        return 0;
    int32_t type = 0;
    if (!m_current->readHeader(type)) {
        KS_DEBUG_OUT("Msg error\n");
        m_current.reset();
        m_lastError = E_ERR_BROKEN;
        m_observer->OnMPNetworkError(E_ERR_BROKEN);
        return 0;
    }
    KS_DEBUG_OUT("get respone Msg type: %d\n", type);
    Dispatch(type);
    // The callback may have freed the packet or replaced the connection, so from here on only the
    // local type is used; resetting an empty pointer does no harm.
    m_current.reset();
    return type == LobbyMessageType::ESTABLISHED || type == LobbyMessageType::LEFT ? 1 : 0;
}

// Matches an answer to the awaited status, updates the state and calls the observer. In the tests
// of the form "status != X || !answer()" the order matters: answer() clears the wait, so calling
// it for a stale answer would take the time-out and status from the newer request.
void KestrelMPLobby::Dispatch(int32_t type) {
    using namespace LobbyMessageType;
    DataPacketLobby* packet = m_current.get();
    const int status = m_requestStatus;
    // Clears the wait before the code is read; the code's read and its
    // error report. True when the code is 0 and the answer goes on.
    auto answer = [&](const char* brokenTrace = "Msg error 2\n") {
        // Cleared before the code is read because a refusal calls the observer, who may start a
        // new request at once; clearing afterwards would wipe that request's wait.
        m_waiting = 0;
        m_requestStatus = E_REQ_NONE;
        int32_t code = 0;
        if (!ReadResult(code, brokenTrace))
            return false;
        if (code != RESULT_OK) {
            FunctionError(code);
            return false;
        }
        return true;
    };
    // Like answer, but leaves the waiting flag and the status as they are. The two start-game
    // answers use it.
    auto readOnly = [&](const char* brokenTrace) {
        int32_t code = 0;
        if (!ReadResult(code, brokenTrace))
            return false;
        if (code != RESULT_OK) {
            FunctionError(code);
            return false;
        }
        return true;
    };
    auto listVersion = [](int32_t t) {
        return t == LISTED || t == BY_NAME_LISTED || t == BY_FRIEND_LISTED         ? LOBBY_VERSION_0
               : t == LISTED_1 || t == BY_NAME_LISTED_1 || t == BY_FRIEND_LISTED_1 ? LOBBY_VERSION_1
                                                                                   : LOBBY_VERSION_2;
    };

    switch (type) {
    case ESTABLISHED:
        m_waiting = 0;
        m_connectionState = E_CONN_CONNECTED;
        m_lastError = 0;
        // Comes before the callback: if the observer disconnects there, mpDisconnect finds this
        // ping and stops it.
        StartPing();
        m_observer->OnMPEstablishConnectionSuccess();
        return;
    case FINISHED:
        if (status != E_REQ_FINISH)
            return;
        m_waiting = 0;
        m_requestStatus = E_REQ_NONE;
        mpDisconnect();
        // The finish answer carries no code that is read here; its arrival under the right status
        // is enough.
        m_lastError = 0;
        m_observer->OnMPDisconnectSuccess();
        return;
    case LOGGED_IN:
        if (status != E_REQ_LOGIN)
            return;
        m_connectionState = E_CONN_LOGGED_IN;
        if (!answer())
            return;
        m_lastError = 0;
        m_observer->OnMPLoginSuccess(packet);
        return;
    case KEPT_ALIVE: {
        int32_t code = 0;
        // Read only to notice a broken reply; the code's value is ignored. Wait and status stay
        // untouched, so a keep-alive answer that arrives between a request and its reply disturbs
        // nothing.
        ReadResult(code, "Msg error\n");
        return;
    }
    case CREATED:
        if (status != E_REQ_CREATE)
            return;
        m_connectionState = E_CONN_IN_ROOM;
        m_master = 1;
        if (!answer())
            return;
        m_lastError = 0;
        m_observer->OnMPCreateSessionSuccess(packet);
        return;
    case LISTED: case LISTED_1: case LISTED_2:
    case BY_NAME_LISTED: case BY_NAME_LISTED_1: case BY_NAME_LISTED_2:
    case BY_FRIEND_LISTED: case BY_FRIEND_LISTED_1: case BY_FRIEND_LISTED_2: {
        const bool list = type == LISTED || type == LISTED_1 || type == LISTED_2;
        const bool byName = type == BY_NAME_LISTED || type == BY_NAME_LISTED_1 || type == BY_NAME_LISTED_2;
        // Each of the three list families accepts only its own status or that status's ALT form,
        // so a by-name list that arrives while a plain list is awaited is dropped. All three end
        // in the same callback, with the version taken from the type.
        const bool accepted = list     ? (status == E_REQ_LIST || status == E_REQ_LIST_ALT)
                              : byName ? (status == E_REQ_BY_NAME || status == E_REQ_BY_NAME_ALT)
                                       : (status == E_REQ_BY_FRIEND || status == E_REQ_BY_FRIEND_ALT);
        if (!accepted || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPListSessionSuccess(packet, listVersion(type));
        return;
    }
    case JOINED:
        if (status != E_REQ_JOIN || !answer())
            return;
        // The counterpart of CREATED, which sets m_master to 1. Unlike there, nothing changes
        // until the code has proved to be 0, so a refused join leaves the state alone.
        m_master = 0;
        m_connectionState = E_CONN_IN_ROOM;
        m_lastError = 0;
        m_observer->OnMPJoinSessionSuccess(packet);
        return;
    case LEFT:
        if (status != E_REQ_LEAVE || !answer())
            return;
        m_lastError = 0;
        m_connectionState = E_CONN_LOGGED_IN;
        m_observer->OnMPLeaveSessionSuccess();
        return;
    case INFO_REPLY:
        if (status != E_REQ_INFO || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPGetLobbyInfo(packet);
        return;
    case KICKED:
        if (status != E_REQ_KICK || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPKickOutPlayerSuccess();
        return;
    case GAME_SET: case PLAYER_SET: case STATUS_SET: {
        // The three setters share one callback, which tells them apart by the type passed on. Each
        // type must still match its own request: a late PLAYER_SET does not end the wait for
        // GAME_SET.
        const int wanted = type == GAME_SET     ? E_REQ_GAME_PARAM
                           : type == PLAYER_SET ? E_REQ_PLAYER_PARAM
                                                                  : E_REQ_STATUS;
        if (status != wanted || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPSetParamSuccess(type);
        return;
    }
    case LAUNCHED:
        if (status != E_REQ_LAUNCH || !answer())
            return;
        m_lastError = 0;
        m_connectionState = E_CONN_IN_GAME;
        m_observer->OnMPStartGameSuccess(packet);
        return;
    case REJOINED:
        if (status != E_REQ_REJOIN || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPRejoinLobbySuccess(packet, false);
        return;
    case AUTO_MATCHED: {
        if (!m_autoMatch)
            return;
        int32_t code = 0;
        packet->getInt(code); // a missing code counts as 0
        // E_ERR_MATCH_WAITING is let through with 0 and passed on as the result, so the observer
        // has to tell the two apart.
        if (code != RESULT_OK && code != E_ERR_MATCH_WAITING) {
            FunctionError(code);
            return;
        }
        m_connectionState = E_CONN_IN_ROOM;
        m_observer->OnMPAutoMatchRequeset(code);
        return;
    }
    case AUTO_CANCELLED:
        if (status != E_REQ_CANCEL_AUTO || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPAutoMatchRequesetCancel();
        return;
    case COUNTED:
        if (status != E_REQ_COUNTERS || !answer())
            return;
        m_lastError = 0;
        m_observer->OnMPGetPlayerCounterSuccess(packet);
        return;
    case PREDEFINED_JOINED:
        if (!answer("Join Predefined Room Error 2\n"))
            return;
        m_lastError = 0;
        m_observer->OnMPJoinPreDefinedRoomSessionSuccess(packet);
        return;
    case RANKED_JOINED:
        // There is no status to compare, since the ranked request sets none. answer() still clears
        // whatever wait and status are in force.
        if (!answer("Join ranked game get error return\n"))
            return;
        m_lastError = 0;
        m_observer->OnMPJoinRandedGameSessionSuccess(packet);
        return;
    case TEAM_CREATED:
        m_requestStatus = E_REQ_NONE;
        // The team answers are passed on with no code read, so the packet stands right after the
        // type and the observer reads any result itself. TEAM_JOINED and TEAM_LEFT do the same.
        m_observer->OnMPCreateTeamSessionSuccess(packet);
        return;
    case TEAM_JOINED:
        m_requestStatus = E_REQ_NONE;
        m_observer->OnMPJoinTeamSessionSuccess(packet);
        return;
    case TEAM_LEFT:
        m_observer->OnMPLeaveTeamSessionSuccess(packet);
        return;
    case STARTED_TEAM:
        if (!readOnly("start game as team get error return\n"))
            return;
        m_lastError = 0;
        // Set so that a JOINED message that follows passes its status check; otherwise it would be
        // dropped. No time-out is started for it.
        m_requestStatus = E_REQ_JOIN;
        m_observer->OnMPStartGameAsTeamSessionSuccess();
        return;
    case STARTED_SINGLE:
        if (!readOnly("start game as single get error return\n"))
            return;
        m_lastError = 0;
        m_observer->OnMPStartGameAsSingleSessionSuccess();
        return;
    case PUSH_PLAYER_JOINED: case PUSH_PLAYER_JOINED_GAME: case PUSH_PLAYER_LEFT: case PUSH_PLAYER_REMOVED:
    case PUSH_GAME_PARAM: case PUSH_PLAYER_PARAM: case PUSH_PLAYER_STATUS: case PUSH_PLAYER_RECORD:
    case PUSH_ELSEWHERE:
        // Pushes are not answers to a request, so wait and status stay as they are. One callback
        // serves the whole group and gets the type to tell them apart.
        m_observer->OnMPProcessPushMessages(packet, type);
        return;
    case PUSH_LAUNCHED:
        // Brings the client to the same state as its own LAUNCHED answer would, and does so before
        // the callback, so the observer already sees the game as running.
        m_connectionState = E_CONN_IN_GAME;
        m_observer->OnMPProcessPushMessages(packet, type);
        return;
    case PUSH_GAME_SERVER:
        m_lastError = 0;
        m_observer->OnMPProcessPushMessages(packet, type);
        return;
    case PUSH_MATCHED:
        // A match pushed after a cancel or a ranked join is dropped here, as both clear
        // m_autoMatch.
        if (!m_autoMatch)
            return;
        m_lastError = 0;
        m_observer->OnMPProcessPushMessages(packet, type);
        return;
    case PUSH_TEAM_MEMBER_JOINED:
        m_observer->OnMPPushUserJoinSessionSuccess(packet);
        return;
    case PUSH_TEAM_MEMBER_LEFT:
        m_observer->OnMPPushLeaveTeamSessionSuccess(packet);
        return;
    case PUSH_TEAM_DROPPED:
        m_observer->OnMPPushDropTeamSessionSuccess(packet);
        return;
    case PUSH_TEAM_ROOM:
        // Prepares for the JOINED message in the same way as STARTED_TEAM, this time without a
        // request from this client.
        m_requestStatus = E_REQ_JOIN;
        m_observer->OnMPPushTeamGameRoomSessionSuccess(packet);
        return;
    default:
        // An unknown type is traced and skipped; wait, status and state do not change, and the
        // caller frees the packet.
        KS_DEBUG_OUT("Received unknow message type.%d\n", type);
        return;
    }
}
