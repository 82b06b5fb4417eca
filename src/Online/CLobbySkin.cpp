// The lobby observer. Its records (rooms, players, team members,
// spectators) are owned by their tables; the current room and the own
// player are plain pointers into them (or, for a current room that is in no
// list, into a record of its own), cleared whenever the record they name is
// released. The lobby client may report from inside its Update that this
// object should drop it (a disconnect reply); the client is then kept until
// its Update has returned, so no callback ever returns into a deleted client.
#include "Online/CLobbySkin.h"

#include "Online/CLobbyParameterAndQuery.h"
#include "Online/KestrelApi.h"
#include "Online/LobbyMessageType.h"

#include <algorithm>

namespace {

// Unsigned subtraction gives the elapsed milliseconds even when the clock value has wrapped since
// the start.
uint32_t lobbySkinElapsed(int then) {
    return static_cast<uint32_t>(KS_API_GET_TIME()) - static_cast<uint32_t>(then);
}

int lobbyLength(const std::string& text) { return static_cast<int>(text.size()); }

// Turns an empty text into null, so the ranked game request sees no difference between an empty
// and an absent parameter.
const char* orNull(const char* text) { return text && *text ? text : nullptr; }

} // namespace

CLobbySkin::CLobbySkin(const SLobbyFriendList& friends, const char* lobbyAddress, const char* userId, int gameId,
                       int userNumber, ConnectionLobby::SocketMaker maker)
    : m_maker(maker), m_friends(friends), m_lobbyAddress(lobbyAddress ? lobbyAddress : ""),
      m_userId(userId ? userId : ""), m_gameId(gameId), m_userNumber(userNumber) {
    // Address and user id keep at most 99 characters; null arguments have already become empty
    // strings.
    m_lobbyAddress = m_lobbyAddress.substr(0, 99);
    m_userId = m_userId.substr(0, 99);
}

// The records go first, then the client. Disconnect may move the client to m_retired instead of
// deleting it, so that is emptied last.
CLobbySkin::~CLobbySkin() {
    ClearAllRoomAndPlayer(false);
    Disconnect();
    m_retired.reset();
}

// Sets the three values that steer the caller together. The follow-up is the state that
// IsHandleEventBack returns to. Code that also sends a request must call this first, because
// Request then marks the sub-state as waiting and a later State call could overwrite that.
void CLobbySkin::State(LobbyState state, LobbyState followUp, OnlineSubState status) {
    m_LobbyState = state;
    m_followUp = followUp;
    m_OnlineSubState = status;
}

void CLobbySkin::SetOnlineState(LobbyState state, LobbyState followUp) {
    State(state, followUp, ONLINE_SUBSTATE_IDLE);
}

// Takes over the query and keeps it, so that the room searches by condition and by friend can use
// the same one repeatedly until the next call replaces it.
void CLobbySkin::SetSearchCondition(int start, uint8_t count, uint8_t flag,
                                    std::unique_ptr<CLobbyParameterAndQuery> query) {
    m_searchStart = start;
    m_searchCount = count;
    m_searchFlag = flag;
    m_searchQuery = std::move(query);
}

// Null for an index outside the filled part of the table. The pointer is good until the record is
// released, for instance by the next room list or by ClearAllRoomAndPlayer.
const SLobbyRoomInfo* CLobbySkin::GetRoom(int index) const {
    return index >= 0 && index < m_roomCount ? m_rooms[index].get() : nullptr;
}

const SLobbyPlayerInfo* CLobbySkin::GetPlayer(int index) const {
    return index >= 0 && index < m_playerCount ? m_players[index].get() : nullptr;
}

const SLobbyPlayerInfo* CLobbySkin::GetTeamMember(int index) const {
    return index >= 0 && index < m_teamCount ? m_team[index].get() : nullptr;
}

// ---- Frame step.

void CLobbySkin::Update() {
    // Without a client or a lobby state there is nothing to drive, and the launch timer is not
    // checked either.
    if (!m_client || m_LobbyState == LOBBY_STATE_NONE)
        return;
    // The client runs while a request waits for its answer or while it has a connection, so pushes
    // also arrive when no request is pending.
    if (m_OnlineSubState == ONLINE_SUBSTATE_WAITING || m_client->GetConnectionState() != 0) {
        // The client's callbacks run inside this call and may reach Disconnect. The flag makes
        // Disconnect park the client in m_retired, which is emptied only after Update has
        // returned. From here on m_client may be null.
        m_inClientUpdate = true;
        m_client->Update();
        m_inClientUpdate = false;
        m_retired.reset();
    }
    // The timer starts when a launch is confirmed or pushed and is stopped once the game server is
    // known. Running over it fails with ERROR_LAUNCH, which IsHandleEventBack answers by leaving
    // the room.
    if (m_launchWaiting && lobbySkinElapsed(m_launchTimer) > LAUNCH_LIMIT_MS) {
        KS_DEBUG_OUT("CLobbySkin: no game server %d ms after the launch\n", static_cast<int>(LAUNCH_LIMIT_MS));
        m_launchWaiting = false;
        m_errorID = ERROR_LAUNCH;
        m_OnlineSubState = ONLINE_SUBSTATE_FAILED;
    }
}

// Closes the connection and gives up the client. m_client is null afterwards in both cases, so
// IsHandleEventConnect makes a new one.
void CLobbySkin::Disconnect() {
    if (!m_client)
        return;
    m_client->mpDisconnect();
    if (m_inClientUpdate)
        m_retired = std::move(m_client);
    else
        m_client.reset();
}

void CLobbySkin::StartLaunchTimer() {
    m_launchTimer = KS_API_GET_TIME();
    m_launchWaiting = true;
}

// Common gate of the requests: false without a client, in which case nothing is sent. It does not
// touch the lobby state, yet most reply handlers ignore an answer unless that state matches, so
// the state has to be right before the reply arrives.
bool CLobbySkin::Request() {
    if (!m_client)
        return false;
    m_OnlineSubState = ONLINE_SUBSTATE_WAITING;
    return true;
}

// ---- Errors.

int CLobbySkin::IsLobbyError() const {
    // Sorts the error codes by what the player can still do. 16399 means the room is gone and
    // 16398 that the request was refused. A code not listed, such as 41, counts as a lost
    // connection.
    switch (m_errorID) {
    case 0:
    case 16433:
        return E_LOBBY_OK;
    case 16399: case 16406: case 16417: case 16424: case 16425: case 16426: case 16432: case 16512:
        return E_LOBBY_ROOM_GONE;
    case 16398: case 16416: case 16430: case 16466: case 16467: case 16468: case 16469:
        return E_LOBBY_REFUSED;
    default:
        return E_LOBBY_LOST;
    }
}

// The text for the current error code. Its groups are finer than those of IsLobbyError: 16466 and
// 16467 are both refusals there but have separate messages here.
const char* CLobbySkin::ShowErrorMSG() const {
    switch (m_errorID) {
    case 41: return "Request Time Out";
    case 16385: case 16407: case 16408: return "Undefined parameter value in respone";
    case 16398: case 16430: return "This room is full or locked";
    case 16399: case 16406: case 16424: case 16426: case 16432: return "This room has been destroyed";
    case -2: case 16403: case 16404: case 16427: case 16429: case 16431: case 16434:
        return "Lost the connect, please login again";
    case 16409: case 16419: return "This function is provide for master";
    case 16416: return "Wait a moment, not all player ready";
    case 16417: case 16512: return "Failed when launch game";
    case 16418: case 16421: return "First you must join into a room";
    case 16422: return "This function is provide for player";
    case 16425: return "Failed when create room ";
    case 16464: return "The same account is logined, occupied by other";
    case 16466: return "This team not exist";
    case 16467: return "This team is full";
    case 16468: return "You are not team lead";
    case 16469: return "This team is offline.";
    default: return "unknow error message.";
    }
}

// Records a refused request. The lobby state stays as it was, so IsHandleEventBack can still use
// the follow-up stored with it.
void CLobbySkin::OnMPFunctionError(const char* /*text*/, int code) {
    m_errorID = code;
    m_OnlineSubState = ONLINE_SUBSTATE_FAILED;
}

void CLobbySkin::OnMPNetworkError(int code) {
    KS_DEBUG_OUT("CLobbySkin::OnMPNetworkError m_OnlineSubState = %d\n", static_cast<int>(m_OnlineSubState));
    KS_DEBUG_OUT("CLobbySkin::OnMPNetworkError m_LobbyState = %d\n", static_cast<int>(m_LobbyState));
    KS_DEBUG_OUT("CLobbySkin::OnMPNetworkError m_errorID = %d\n", m_errorID);
    // Once the launch is confirmed or the game server is known, losing the lobby connection no
    // longer matters to the game, so it is not reported as an error.
    if ((m_LobbyState == LOBBY_STATE_LAUNCH && m_OnlineSubState == ONLINE_SUBSTATE_SUCCESS) ||
        m_LobbyState == LOBBY_STATE_GAME_SERVER_READY)
        return;
    m_OnlineSubState = ONLINE_SUBSTATE_FAILED;
    // A login from elsewhere also ends the connection. Its own code is kept, because the network
    // error that follows would hide the real cause.
    if (m_errorID != ERROR_ELSEWHERE)
        m_errorID = code;
    if (m_client)
        m_client->mpDisconnect();
}

// ---- Records.

void CLobbySkin::Release(std::unique_ptr<SLobbyPlayerInfo>& slot) {
    // Clears m_ownPlayer before the record it points to is deleted. Code that deletes a player
    // record another way must re-point m_ownPlayer itself, as PushPlayerRecord does.
    if (slot && slot.get() == m_ownPlayer)
        m_ownPlayer = nullptr;
    slot.reset();
}

void CLobbySkin::ClearSpectators() {
    for (auto& spectator : m_spectators)
        Release(spectator);
    m_spectators.clear();
}

// Closes the gap and keeps the order: removing index 0 of three moves 1 to 0 and 2 to 1 and leaves
// slot 2 empty. The records themselves do not move in memory, so m_ownPlayer stays valid.
void CLobbySkin::RemovePlayerAt(int index) {
    Release(m_players[index]);
    for (int i = index; i + 1 < m_playerCount; ++i)
        m_players[i] = std::move(m_players[i + 1]);
    --m_playerCount;
}

// Returns to a state without room, players, team, role or game server. It also wipes the own
// parameter and the pending game parameter, so callers set those and the role after this call.
// With ownRoom set, a fresh room with the own name as master becomes current.
void CLobbySkin::ClearAllRoomAndPlayer(bool ownRoom) {
    m_launchWaiting = false;
    m_launchTimer = 0;
    bool inTable = false;
    for (auto& room : m_rooms) {
        // Looked up before the records are deleted, since the comparison needs the old pointers.
        // It only decides whether the log line appears.
        inTable = inTable || (room && room.get() == m_currentRoom);
        room.reset();
    }
    if (m_currentRoom && !inTable)
        KS_DEBUG_OUT("-------------m_cCurrentRoom NOT FOUND------------------\n");
    m_roomCount = 0;
    m_looseRoom.reset();
    m_currentRoom = nullptr;
    ClearSpectators();
    for (auto& player : m_players)
        Release(player);
    m_playerCount = 0;
    m_ownPlayer = nullptr;
    for (auto& member : m_team)
        Release(member);
    m_teamCount = 0;
    m_pendingGameParameter.clear();
    m_ownParameter.clear();
    if (ownRoom) {
        // The room count is already 0 here, so the new room takes the first slot.
        SLobbyRoomInfo* room = NewCurrentRoomInTable();
        room->masterName = m_ownName;
    }
    m_roomRole = 0;
    m_gameServerAddress.clear();
    m_gameServerNumber = 0;
    m_gameServerPort = 0;
}

// Appends an empty room to the table and makes it current. With a full table the room goes to
// m_looseRoom instead, so the result is never null.
SLobbyRoomInfo* CLobbySkin::NewCurrentRoomInTable() {
    if (m_roomCount < MAX_ROOMS) {
        m_rooms[m_roomCount] = std::make_unique<SLobbyRoomInfo>();
        m_currentRoom = m_rooms[m_roomCount].get();
        ++m_roomCount;
    } else {
        m_looseRoom = std::make_unique<SLobbyRoomInfo>();
        m_currentRoom = m_looseRoom.get();
    }
    return m_currentRoom;
}

// Reads the fields in packet order; a changed order would shift all that follow. Afterwards the
// packet stands behind the parameter, where OnMPJoinRandedGameSessionSuccess goes on to read the
// player count.
void CLobbySkin::SetCurrentRoom(DataPacketLobby& packet) {
    // The table keeps its own records; the room read here stands alone.
    auto room = std::make_unique<SLobbyRoomInfo>();
    int32_t id = 0;
    packet.getInt(id);
    room->id = id;
    packet.getShortLenString(room->masterName);
    packet.getShortLenString(room->masterAlias);
    packet.getByte(room->maxPlayers);
    packet.getByte(room->inGame);
    packet.getByte(room->option1);
    packet.getByte(room->option2);
    packet.getInt(room->roomInt1);
    packet.getInt(room->roomInt2);
    packet.getBlob(room->parameter);
    m_looseRoom = std::move(room);
    m_currentRoom = m_looseRoom.get();
}

// Only an unreadable name makes this fail, which is how the list readers notice that the packet
// has ended. The team byte is present only in some messages, so the caller must say whether to
// read it.
bool CLobbySkin::ReadPlayer(DataPacketLobby& packet, SLobbyPlayerInfo& player, bool teamByte) {
    if (!packet.getShortLenString(player.name))
        return false;
    packet.getShortLenString(player.alias);
    packet.getByte(player.status);
    packet.getShortLenString(player.parameter);
    if (teamByte)
        packet.getByte(player.team);
    return true;
}

// Adds to the tables rather than replacing them; callers wanting a new list clear it first. A join
// push uses it with a count of 1. The loop stops at the first unreadable record, so a count larger
// than the packet's content does no harm.
void CLobbySkin::SetPlayerList(DataPacketLobby& packet, int count) {
    for (int i = 0; i < count; ++i) {
        auto player = std::make_unique<SLobbyPlayerInfo>();
        // A team game's records carry one byte more. The role must therefore be settled before
        // this is called.
        if (!ReadPlayer(packet, *player, (m_roomRole & E_ROLE_TEAM) != 0))
            return;
        const bool own = player->name == m_ownName;
        // Status 4 marks a spectator, kept apart from the players and not subject to their limit.
        // The vector may grow, but it moves only the owning pointers, so m_ownPlayer stays valid.
        if (player->status == 4) {
            if (own)
                m_ownPlayer = player.get();
            m_spectators.push_back(std::move(player));
            continue;
        }
        if (m_playerCount >= MAX_PLAYERS)
            continue; // a fifth player is not kept
        // A slot past the count can still hold a record. It is released before m_ownPlayer is set,
        // because Release would otherwise act on the old pointer too late.
        Release(m_players[m_playerCount]);
        if (own)
            m_ownPlayer = player.get();
        m_players[m_playerCount++] = std::move(player);
    }
}

// The team counterpart of SetPlayerList: it appends, has no spectators and reads no team byte.
// Members beyond MAX_TEAM are read but dropped.
void CLobbySkin::SetTeamList(DataPacketLobby& packet, int count) {
    for (int i = 0; i < count; ++i) {
        auto member = std::make_unique<SLobbyPlayerInfo>();
        if (!ReadPlayer(packet, *member, false))
            return;
        if (m_teamCount >= MAX_TEAM)
            continue;
        Release(m_team[m_teamCount]);
        if (member->name == m_ownName)
            m_ownPlayer = member.get();
        m_team[m_teamCount++] = std::move(member);
    }
}

// Builds the own player's record from the login names and the parameter last set, for replies that
// confirm an action without sending this record back.
std::unique_ptr<SLobbyPlayerInfo> CLobbySkin::OwnRecord(uint8_t status) {
    auto own = std::make_unique<SLobbyPlayerInfo>();
    own->name = m_ownName;
    own->alias = m_ownAlias;
    own->status = status;
    own->parameter = m_ownParameter;
    return own;
}

// ---- Requests.

void CLobbySkin::IsHandleEventConnect() {
    // An existing client is used again. Request is not used here because it needs a client; the
    // waiting sub-state is set directly, so that Update starts to drive the connection.
    if (!m_client)
        m_client = std::make_unique<KestrelMPLobby>(this, m_lobbyAddress.c_str(), m_maker);
    m_OnlineSubState = ONLINE_SUBSTATE_WAITING;
    m_client->mpSendEstablishConnection();
}

// Also called from OnMPEstablishConnectionSuccess with flag 0, so a connect leads straight into
// the login.
void CLobbySkin::IsHandleEventLgoin(uint8_t flag) {
    if (!Request())
        return;
    m_client->mpSendLobbyLogin(m_gameId, m_userId.c_str(), lobbyLength(m_userId), flag);
}

void CLobbySkin::IsHandleEventGetPlayerCounter() {
    if (Request())
        m_client->mpSendGetPlayerCounter();
}

void CLobbySkin::IsHandleEventFilterRoom_Name(const char* name) {
    // The old rooms are dropped before the search is sent, even when there is no client to send
    // it. The same holds for the two other searches.
    ClearAllRoomAndPlayer(false);
    if (Request())
        m_client->mpSendGetLobbyForName(name, KS_API_STRLEN(name), 1);
}

void CLobbySkin::IsHandleEventFilterRoom_Condition() {
    ClearAllRoomAndPlayer(false);
    if (Request())
        m_client->mpSendGetLobbyList(m_gameId, m_userNumber, m_searchStart, m_searchCount, m_searchQuery.get(),
                                     m_searchFlag, 2);
}

void CLobbySkin::IsHandleEventFilterRoom_Friend(uint8_t option) {
    ClearAllRoomAndPlayer(false);
    if (Request())
        m_client->mpSendGetLobbyForFriend(m_userNumber, option, m_friends.packedCount, m_friends.packed.data(),
                                          static_cast<int>(m_friends.packed.size()), m_searchQuery.get(),
                                          m_searchFlag, 2);
}

void CLobbySkin::IsHandleEventRoomInfo(int index) {
    // The index refers to the last room list. The chosen room becomes current before the request,
    // because OnMPGetLobbyInfo writes the details into the current room.
    if (index < 0 || index >= m_roomCount || !m_rooms[index])
        return;
    m_currentRoom = m_rooms[index].get();
    if (Request())
        m_client->mpSendGetLobbyInfo(m_currentRoom->id);
}

void CLobbySkin::IsHandleEventJoinRoom(int index, uint8_t status, const char* parameter) {
    if (index < 0 || index >= m_roomCount || !m_rooms[index])
        return;
    // The reply brings only a player list, so the room that is joined has to be remembered here.
    m_currentRoom = m_rooms[index].get();
    if (Request())
        m_client->mpSendJoinLobby(m_currentRoom->id, status, parameter, KS_API_STRLEN(parameter));
}

void CLobbySkin::IsHandleEventJoinPredefineRoom(const char* name, const char* text, int players,
                                                const std::map<int, std::string>& values) {
    // No listed room is chosen here, so a record is created for it.
    // OnMPJoinPreDefinedRoomSessionSuccess later fills in the id, which PushGameServer compares.
    SLobbyRoomInfo* room = NewCurrentRoomInTable();
    room->maxPlayers = static_cast<uint8_t>(players);
    room->parameter = name ? name : "";
    if (Request())
        m_client->mpSendJoinPredefinedLobby(name, KS_API_STRLEN(name), text, KS_API_STRLEN(text), players, values);
}

void CLobbySkin::IsHandleEventCreatRoom(const CLobbyParameterAndQuery* query, const char* roomParameter,
                                        const char* playerParameter) {
    // Kept for the reply, where OnMPCreateSessionSuccess builds the own player record from it.
    m_ownParameter = playerParameter ? playerParameter : "";
    // A current room that already exists is used as it is, and its options and player limit go
    // into the request. Only a missing one is created with default values.
    if (!m_currentRoom)
        NewCurrentRoomInTable()->masterName = m_ownName;
    m_currentRoom->parameter = roomParameter ? roomParameter : "";
    if (!Request())
        return;
    m_client->mpSendCreateLobby(m_gameId, m_ownName.c_str(), m_currentRoom->option1, m_currentRoom->option2,
                                m_currentRoom->maxPlayers, roomParameter, KS_API_STRLEN(roomParameter),
                                playerParameter, KS_API_STRLEN(playerParameter), query);
}

void CLobbySkin::IsHandleEventSetGameParam(const char* text, const CLobbyParameterAndQuery* query) {
    // Held back until the server confirms; OnMPSetParamSuccess then copies it into the current
    // room.
    m_pendingGameParameter = text ? text : "";
    if (Request())
        m_client->mpSendSetGameParameter(text, KS_API_STRLEN(text), query);
}

void CLobbySkin::IsHandleEventSetPlayerParam(const char* text) {
    // The own record takes this over only in OnMPSetParamSuccess.
    m_ownParameter = text ? text : "";
    if (Request())
        m_client->mpSendSetUserParameter(text, KS_API_STRLEN(text));
}

void CLobbySkin::IsHandleEventSetReady() {
    // Only status 2 can become ready, which is status 3. Without an own record, or when already
    // ready, nothing is sent.
    if (!m_ownPlayer || m_ownPlayer->status != 2)
        return;
    if (Request())
        m_client->mpSendSetPlayerStatus(3);
}

void CLobbySkin::IsHandleEventKickOut(const char* name) {
    // The reply comes without a name, so OnMPKickOutPlayerSuccess finds the player to remove by
    // this copy.
    m_kickName = std::string(name ? name : "").substr(0, NAME_LIMIT);
    if (Request())
        m_client->mpSendKickOut(m_kickName.c_str());
}

void CLobbySkin::IsHandleEventLeaveRoom() {
    // The room is forgotten at once, without waiting for the reply. This also resets the role and
    // the launch timer.
    ClearAllRoomAndPlayer(false);
    if (Request())
        m_client->mpSendLeaveLobby();
}

void CLobbySkin::IshandleEventLaunch() {
    if (Request())
        m_client->mpSendLaunchLobbyGame();
}

void CLobbySkin::IsHandleEventRejoinRoom(int number) {
    // After a game the state must be LOBBY_STATE_REJOIN, or OnMPRejoinLobbySuccess would ignore
    // the answer. Without a finished game the caller's state is left alone.
    if (m_gameOver)
        State(LOBBY_STATE_REJOIN, LOBBY_STATE_NONE, m_OnlineSubState);
    if (Request())
        m_client->mpSendRejoinLobby(number);
}

void CLobbySkin::IsHandleEventAutoMatch(const char* roomParameter, const char* playerParameter, int a, int b,
                                        int c) {
    // Clearing comes first because it also resets the role, the current room and the own
    // parameter, which are set anew below.
    ClearAllRoomAndPlayer(false);
    m_roomRole = E_ROLE_AUTO;
    m_autoMatchResult = 0;
    NewCurrentRoomInTable()->parameter = roomParameter ? roomParameter : "";
    m_ownParameter = playerParameter ? playerParameter : "";
    if (Request())
        m_client->mpSendAutoMatchRequest(roomParameter, KS_API_STRLEN(roomParameter), playerParameter,
                                         KS_API_STRLEN(playerParameter), a, b, c);
}

void CLobbySkin::IsHandleEventAutoMatchCancel() {
    // Result 0 means no match state; OnMPAutoMatchRequeset sets 1 while the server searches and 2
    // on success.
    m_autoMatchResult = 0;
    if (Request())
        m_client->mpSendCancelAutoMatchRequest();
}

void CLobbySkin::IsHandleEventJoinRankedGame(const char* roomParameter, const char* playerParameter, int mode) {
    // The room stands outside the table, so a listed room is not overwritten. Mode 1 is for two
    // players, and other modes are for four.
    m_looseRoom = std::make_unique<SLobbyRoomInfo>();
    m_looseRoom->maxPlayers = mode == 1 ? 2 : 4;
    m_looseRoom->parameter = roomParameter ? roomParameter : "";
    m_currentRoom = m_looseRoom.get();
    m_pendingGameParameter = roomParameter ? roomParameter : "";
    m_ownParameter = playerParameter ? playerParameter : "";
    if (Request())
        m_client->mpSendJoinRankedGameRequest(orNull(roomParameter), KS_API_STRLEN(roomParameter),
                                              orNull(playerParameter), KS_API_STRLEN(playerParameter), mode);
}

void CLobbySkin::IsHandleEventJoinRankedGameCancel() {
    // Enters the state in which OnMPLeaveSessionSuccess accepts an answer. The sub-state is passed
    // through unchanged here and becomes waiting in Request.
    State(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY, m_OnlineSubState);
    ClearAllRoomAndPlayer(false);
    if (Request())
        m_client->mpSendCancelRankedGameRequest();
}

void CLobbySkin::IsHandleEventCreateTeam(int number, const char* text, int length, const char* parameter,
                                         int parameterLength) {
    // The role is set before the reply, which adds E_ROLE_MASTER to it. The combined value still
    // answers the team tests made with the & operator.
    m_roomRole = E_ROLE_TEAM;
    // The text is taken by length, so it need not be terminated; a negative length counts as 0.
    m_ownParameter = parameter ? std::string(parameter, static_cast<size_t>(std::max(parameterLength, 0))) : "";
    if (Request())
        m_client->mpSendCreateTeam(text, length, parameter, parameterLength, number);
}

void CLobbySkin::IsHandleEventJoinTeam(const char* name, const char* parameter, int length) {
    // OnMPJoinTeamSessionSuccess later adds E_ROLE_MEMBER to this role.
    m_roomRole = E_ROLE_TEAM;
    if (Request())
        m_client->mpSendJoinTeam(name, parameter, length);
}

void CLobbySkin::IsHandleEventLeaveTeam() {
    // State comes before the request so that its waiting sub-state survives.
    // OnMPLeaveTeamSessionSuccess then leads back to the lobby.
    State(LOBBY_STATE_LEAVE_TEAM, LOBBY_STATE_IN_LOBBY, m_OnlineSubState);
    ClearAllRoomAndPlayer(false);
    if (Request())
        m_client->mpSendLeaveTeam();
}

void CLobbySkin::IsHandleEventStartGameAsSingle(const char* playerParam, int playerLength, const char* gameParam,
                                                int gameLength, int maxPlayers, const CLobbyParameterAndQuery* first,
                                                const CLobbyParameterAndQuery* second) {
    // The team role makes SetPlayerList expect the team byte in later player records.
    State(LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY, m_OnlineSubState);
    m_roomRole = E_ROLE_TEAM;
    if (Request())
        m_client->mpSendStartGameAsSingle(playerParam, playerLength, gameParam, gameLength, maxPlayers, first,
                                          second);
}

void CLobbySkin::IsHandleEventStartGameAsTeam(const char* playerParam, int playerLength, const char* gameParam,
                                              int gameLength, int maxPlayers, const CLobbyParameterAndQuery* first,
                                              const CLobbyParameterAndQuery* second) {
    if (Request())
        m_client->mpSendStartGameAsTeam(playerParam, playerLength, gameParam, gameLength, maxPlayers, first, second);
}

void CLobbySkin::IsHandleDisconnect() {
    if (Request())
        m_client->mpSendDisconnect();
}

void CLobbySkin::IsHandleEventBack(bool disconnect) {
    // The kind is worked out before the error code is cleared below.
    const int kind = IsLobbyError();
    // The room is of no more use but the connection is, so the player only leaves the room. For
    // 16399 the state becomes LOBBY_STATE_LEAVE_ROOM with the lobby as follow-up, and the leave
    // request sets the sub-state to waiting.
    if (m_errorID == ERROR_LAUNCH || kind == E_LOBBY_ROOM_GONE) {
        m_OnlineSubState = ONLINE_SUBSTATE_IDLE;
        m_errorID = 0;
        State(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
        IsHandleEventLeaveRoom();
        return;
    }
    // A lost connection leaves no state to return to. Code 41, for example, sets the follow-up to
    // LOBBY_STATE_NONE, and the check below then drops the client.
    if (kind == E_LOBBY_LOST) {
        m_followUp = LOBBY_STATE_NONE;
        m_roomRole = 0;
    }
    if (disconnect || m_followUp == LOBBY_STATE_NONE)
        Disconnect();
    // For a refusal such as 16398 the client is kept and the stored follow-up becomes the new
    // state, unless the caller asked to disconnect or there is no follow-up.
    State(m_followUp, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE);
    m_errorID = 0;
}

void CLobbySkin::OnMPGameOver() {
    // Set before the rejoin below, which switches to LOBBY_STATE_REJOIN only when this flag is
    // true. OnMPRejoinLobbySuccess clears it again.
    m_gameOver = true;
    m_gameServerAddress.clear();
    m_gameServerNumber = 0;
    m_gameServerPort = 0;
    // Rooms of these roles are left after the game. The comparison is exact, so a role combined
    // from several flags does not match and goes on to the rejoin, as an ordinary master or member
    // does.
    if (m_roomRole == E_ROLE_AUTO || m_roomRole == E_ROLE_PREDEFINED || m_roomRole == E_ROLE_RANKED ||
        m_roomRole == E_ROLE_TEAM) {
        State(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
        IsHandleEventLeaveRoom();
        return;
    }
    IsHandleEventRejoinRoom(0);
}

// ---- Replies.

void CLobbySkin::OnMPEstablishConnectionSuccess() {
    // Reply handlers check the state first, so that an answer arriving after the player has moved
    // on changes nothing.
    if (m_LobbyState != LOBBY_STATE_CONNECT)
        return;
    State(LOBBY_STATE_LOGIN, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE);
    IsHandleEventLgoin(0);
}

void CLobbySkin::OnMPDisconnectSuccess() {
    if (m_LobbyState != LOBBY_STATE_DISCONNECT)
        return;
    // This runs inside the client's own Update, so Disconnect parks the client instead of deleting
    // it.
    Disconnect();
    State(LOBBY_STATE_NONE, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE);
    m_roomRole = 0;
}

void CLobbySkin::OnMPLoginSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_LOGIN)
        return;
    std::string name;
    std::string alias;
    // Both names must be readable and within NAME_LIMIT before either is stored. The own name is
    // compared later to find the own record in the lists.
    if (!packet || !packet->getShortLenString(name) || name.size() > NAME_LIMIT ||
        !packet->getShortLenString(alias) || alias.size() > NAME_LIMIT) {
        KS_DEBUG_OUT("CLobbySkin: the login reply names no usable player\n");
        m_OnlineSubState = ONLINE_SUBSTATE_FAILED;
        return;
    }
    m_ownName = name;
    m_ownAlias = alias;
    m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
}

void CLobbySkin::OnMPGetPlayerCounterSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_PLAYER_COUNTER)
        return;
    m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
    // The reply holds one integer per counter, in the order of the array.
    for (int& counter : m_playerCounters) {
        int32_t value = 0;
        packet->getInt(value);
        counter = value;
    }
}

void CLobbySkin::OnMPListSessionSuccess(DataPacketLobby* packet, LobbyVersion version) {
    if (m_LobbyState != LOBBY_STATE_FIND_ROOM_BY_NAME && m_LobbyState != LOBBY_STATE_LIST_ROOMS &&
        m_LobbyState != LOBBY_STATE_LIST_FRIEND_ROOMS)
        return;
    int32_t count = 0;
    packet->getInt(count);
    // Keeps the loop within the table whatever number the packet names, negative ones included.
    count = std::clamp<int32_t>(count, 0, MAX_ROOMS);
    State(LOBBY_STATE_ROOMS_LISTED, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
    // Storing the new rooms deletes the old ones, so a current room inside the table must be let
    // go first. A loose room is not affected and stays current.
    if (m_currentRoom && m_looseRoom.get() != m_currentRoom)
        m_currentRoom = nullptr;
    m_roomCount = 0;
    for (int i = 0; i < count; ++i) {
        auto room = std::make_unique<SLobbyRoomInfo>();
        int32_t id = 0;
        // A list that breaks off keeps the rooms read so far. If the third record is unreadable, i
        // is 2, two rooms remain, and the loop at the end empties slot 2 and those behind it.
        if (!packet->getInt(id) || !packet->getShortLenString(room->masterName)) {
            KS_DEBUG_OUT("CLobbySkin: the room list ends after %d of %d rooms\n", i, count);
            break;
        }
        room->id = id;
        packet->getShortLenString(room->masterAlias);
        packet->getByte(room->maxPlayers);
        packet->getByte(room->inGame);
        packet->getByte(room->option1);
        packet->getByte(room->option2);
        packet->getInt(room->roomInt1);
        packet->getInt(room->roomInt2);
        // The record grows with the version: the parameter is there from LOBBY_VERSION_1 on, the
        // list number only in LOBBY_VERSION_2. Reading a field that was not sent would take bytes
        // from the next room.
        if (version >= LOBBY_VERSION_1)
            packet->getBlob(room->parameter);
        if (version == LOBBY_VERSION_2) {
            int32_t number = 0;
            packet->getInt(number);
            room->listNumber = number;
        }
        m_rooms[i] = std::move(room);
        m_roomCount = i + 1;
    }
    for (int i = m_roomCount; i < MAX_ROOMS; ++i)
        m_rooms[i].reset();
}

void CLobbySkin::OnMPGetLobbyInfo(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_ROOM_INFO || !m_currentRoom)
        return;
    m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
    // The details overwrite the current room in place, so pointers to it stay valid. The field
    // order differs from the room list: here the parameter comes second and the master's alias
    // later.
    SLobbyRoomInfo& room = *m_currentRoom;
    packet->getShortLenString(room.masterName);
    packet->getBlob(room.parameter);
    packet->getByte(room.option1);
    packet->getByte(room.option2);
    packet->getInt(room.roomInt1);
    packet->getInt(room.roomInt2);
    packet->getShortLenString(room.masterAlias);
    packet->getByte(room.maxPlayers);
    packet->getByte(room.inGame);
}

void CLobbySkin::OnMPCreateSessionSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_CREATE_ROOM)
        return;
    for (auto& player : m_players)
        Release(player);
    m_playerCount = 0;
    State(LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
    // A team role is kept, because replacing it would make SetPlayerList skip the team byte.
    if (!(m_roomRole & E_ROLE_TEAM))
        m_roomRole = E_ROLE_MASTER;
    // The creator is the first player and starts with status 2, the one from which
    // IsHandleEventSetReady may go on.
    auto own = OwnRecord(2);
    if (m_roomRole & E_ROLE_TEAM)
        own->team = 0;
    m_ownPlayer = own.get();
    m_players[m_playerCount++] = std::move(own);
    int32_t id = -1;
    packet->getInt(id);
    // The room may have been cleared between request and reply, so one is made to hold the id.
    if (!m_currentRoom)
        NewCurrentRoomInTable()->masterName = m_ownName;
    m_currentRoom->id = id;
}

void CLobbySkin::OnMPJoinSessionSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_JOIN_ROOM)
        return;
    State(LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
    // Settled before the list is read, since the role decides on the team byte. A team role stays
    // as it is.
    if (!(m_roomRole & E_ROLE_TEAM))
        m_roomRole = E_ROLE_MEMBER;
    // The reply brings the complete list, so the old players and spectators go first;
    // SetPlayerList only appends.
    for (auto& player : m_players)
        Release(player);
    m_playerCount = 0;
    ClearSpectators();
    int32_t count = 0;
    packet->getInt(count);
    SetPlayerList(*packet, count);
}

void CLobbySkin::OnMPJoinPreDefinedRoomSessionSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_JOIN_ROOM)
        return;
    // A predefined room skips the waiting room. Launch with success is the very pair that
    // PushGameServer requires, so the server's address can be taken from now on.
    State(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_SUCCESS);
    m_roomRole = E_ROLE_PREDEFINED;
    int32_t id = -1;
    packet->getInt(id);
    if (m_currentRoom)
        m_currentRoom->id = id;
    if (m_playerCount < MAX_PLAYERS) {
        // The reply contains no player list; the own record is added with status 3, which stands
        // for ready.
        auto own = OwnRecord(3);
        m_ownPlayer = own.get();
        m_players[m_playerCount++] = std::move(own);
    }
}

void CLobbySkin::OnMPJoinRandedGameSessionSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_JOIN_ROOM)
        return;
    State(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_SUCCESS);
    m_roomRole = E_ROLE_RANKED;
    // The room's fields come before the player count in the packet, so this must run first. It
    // also replaces the provisional room made with the request.
    SetCurrentRoom(*packet);
    for (auto& player : m_players)
        Release(player);
    m_playerCount = 0;
    int32_t count = 0;
    packet->getInt(count);
    SetPlayerList(*packet, count);
}

void CLobbySkin::OnMPLeaveSessionSuccess() {
    if (m_LobbyState != LOBBY_STATE_LEAVE_ROOM)
        return;
    m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
    // When the role is exactly E_ROLE_TEAM, leaving the room goes on to leaving the team, and that
    // request sets the sub-state back to waiting.
    if (m_roomRole == E_ROLE_TEAM)
        IsHandleEventLeaveTeam();
    m_roomRole = 0;
}

void CLobbySkin::OnMPKickOutPlayerSuccess() {
    if (m_LobbyState != LOBBY_STATE_KICK)
        return;
    State(LOBBY_STATE_IN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
    for (int i = 0; i < m_playerCount; ++i) {
        // The name kept by IsHandleEventKickOut is searched among the players first, then among
        // the spectators. A name found in neither changes nothing.
        if (m_players[i] && m_players[i]->name == m_kickName) {
            RemovePlayerAt(i);
            return;
        }
    }
    for (auto it = m_spectators.begin(); it != m_spectators.end(); ++it) {
        if ((*it)->name == m_kickName) {
            Release(*it);
            m_spectators.erase(it);
            return;
        }
    }
}

void CLobbySkin::OnMPSetParamSuccess(int responseType) {
    // One reply serves three requests, and the lobby state tells which one it answers. Only now do
    // the values held back by the request reach the records.
    if (m_LobbyState == LOBBY_STATE_SET_PLAYER_PARAM) {
        m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
        if (m_ownPlayer)
            m_ownPlayer->parameter = m_ownParameter;
    } else if (m_LobbyState == LOBBY_STATE_SET_GAME_PARAM) {
        m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
        if (m_currentRoom)
            m_currentRoom->parameter = m_pendingGameParameter;
    } else if (m_LobbyState == LOBBY_STATE_SET_READY) {
        m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
        // The ready status is taken over only from the matching response type; another reply in
        // this state still ends the waiting.
        if (responseType == LobbyMessageType::STATUS_SET && m_ownPlayer)
            m_ownPlayer->status = 3;
    }
}

void CLobbySkin::OnMPStartGameSuccess(DataPacketLobby* /*packet*/) {
    if (m_LobbyState != LOBBY_STATE_LAUNCH)
        return;
    m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
    // The confirmation does not name the game server. It arrives by push, and Update gives up when
    // it takes longer than LAUNCH_LIMIT_MS.
    StartLaunchTimer();
}

void CLobbySkin::OnMPRejoinLobbySuccess(DataPacketLobby* packet, bool /*flag*/) {
    if (m_LobbyState != LOBBY_STATE_REJOIN)
        return;
    State(LOBBY_STATE_IN_ROOM, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE);
    // The room may have been released meanwhile. An existing one is refilled in place and keeps
    // its id.
    if (!m_currentRoom)
        NewCurrentRoomInTable();
    SLobbyRoomInfo& room = *m_currentRoom;
    packet->getShortLenString(room.masterName);
    packet->getByte(room.option1);
    packet->getByte(room.option2);
    packet->getByte(room.maxPlayers);
    packet->getBlob(room.parameter);
    packet->getByte(room.inGame);
    std::string address;
    if (packet->getBlob(address) && !address.empty())
        m_gameServerAddress = address.substr(0, 127);
    int16_t number = 0;
    int16_t port = 0;
    packet->getShort(number);
    packet->getShort(port);
    // The packet delivers signed 16-bit values. Port 50000 arrives as -15536, and the cast
    // restores it.
    m_gameServerNumber = static_cast<uint16_t>(number);
    m_gameServerPort = static_cast<uint16_t>(port);
    // A room that is already playing goes straight to the launch. With an address and a non-zero
    // number or port the server is known at once and the timer stops; otherwise the timer runs
    // until PushGameServer delivers them.
    if (room.inGame && m_LobbyState != LOBBY_STATE_GAME_SERVER_READY) {
        State(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_SUCCESS);
        StartLaunchTimer();
        if (!m_gameServerAddress.empty() && (m_gameServerNumber || m_gameServerPort)) {
            m_launchWaiting = false;
            m_launchTimer = 0;
            State(LOBBY_STATE_GAME_SERVER_READY, LOBBY_STATE_IN_ROOM, ONLINE_SUBSTATE_IDLE);
        }
    }
    // The player list is the last part of the packet, so it is read after the server data, into
    // emptied tables.
    for (auto& player : m_players)
        Release(player);
    m_playerCount = 0;
    ClearSpectators();
    int32_t count = 0;
    packet->getInt(count);
    SetPlayerList(*packet, count);
    m_gameOver = false;
}

void CLobbySkin::OnMPAutoMatchRequeset(int result) {
    if (m_LobbyState != LOBBY_STATE_AUTO_MATCH)
        return;
    // Result 0 ends the wait with success. While the server still searches, the sub-state stays as
    // it is, so a waiting request keeps waiting. Other results change nothing.
    if (result == 0) {
        m_autoMatchResult = 2;
        m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
    } else if (result == KestrelMPLobby::E_ERR_MATCH_WAITING) {
        m_autoMatchResult = 1;
    }
}

void CLobbySkin::OnMPAutoMatchRequesetCancel() {
    if (m_LobbyState == LOBBY_STATE_AUTO_MATCH_CANCEL)
        m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
}

void CLobbySkin::OnMPCreateTeamSessionSuccess(DataPacketLobby* packet) {
    int32_t code = 0;
    std::string name;
    packet->getInt(code);
    packet->getShortLenString(name);
    // The old members go first, because Release could otherwise clear the pointer to the new own
    // record.
    for (auto& member : m_team)
        Release(member);
    auto own = OwnRecord(0);
    m_ownPlayer = own.get();
    m_team[0] = std::move(own);
    m_teamCount = 1;
    // Added to the role rather than assigned, so that the team flag remains.
    m_roomRole |= E_ROLE_MASTER;
    State(LOBBY_STATE_IN_TEAM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
}

void CLobbySkin::OnMPJoinTeamSessionSuccess(DataPacketLobby* packet) {
    if (m_LobbyState != LOBBY_STATE_JOIN_TEAM)
        return;
    m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS;
    for (auto& member : m_team)
        Release(member);
    m_teamCount = 0;
    int32_t code = 0;
    // A non-zero code in the reply is a refusal. OnMPFunctionError then replaces the success set
    // above with a failure and stores the code.
    if (!packet->getInt(code) || code != 0) {
        OnMPFunctionError("Join team fail.", code);
        return;
    }
    std::string ignored;
    int32_t value = 0;
    // These values are read only to move the packet on to the member count.
    packet->getShortLenString(ignored);
    packet->getShortLenString(ignored);
    packet->getInt(value);
    int32_t count = 0;
    packet->getInt(count);
    m_playerCount = 0;
    SetTeamList(*packet, count);
    m_roomRole |= E_ROLE_MEMBER;
    State(LOBBY_STATE_IN_TEAM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
}

void CLobbySkin::OnMPLeaveTeamSessionSuccess(DataPacketLobby* /*packet*/) {
    State(LOBBY_STATE_IN_LOBBY, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
}

void CLobbySkin::OnMPStartGameAsTeamSessionSuccess() { m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS; }

void CLobbySkin::OnMPStartGameAsSingleSessionSuccess() { m_OnlineSubState = ONLINE_SUBSTATE_SUCCESS; }

// The push carries a single member record, which is appended to the team.
void CLobbySkin::OnMPPushUserJoinSessionSuccess(DataPacketLobby* packet) { SetTeamList(*packet, 1); }

void CLobbySkin::OnMPPushLeaveTeamSessionSuccess(DataPacketLobby* packet) {
    std::string name;
    packet->getShortLenString(name);
    for (int i = 0; i < m_teamCount; ++i) {
        if (m_team[i] && m_team[i]->name == name) {
            Release(m_team[i]);
            // The last member fills the gap, so the order is not kept: when B leaves A, B, C, the
            // team becomes A, C. If the last one leaves, its slot simply stays empty.
            m_team[i] = std::move(m_team[m_teamCount - 1]);
            --m_teamCount;
            break;
        }
    }
    std::string ignored;
    uint8_t byte = 0;
    packet->getShortLenString(ignored);
    packet->getByte(byte);
    packet->getBlob(ignored);
    // Without members there is no team left, so the player is back in the lobby.
    if (m_teamCount == 0)
        State(LOBBY_STATE_IN_LOBBY, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
}

void CLobbySkin::OnMPPushDropTeamSessionSuccess(DataPacketLobby* /*packet*/) {
    for (auto& member : m_team)
        Release(member);
    m_teamCount = 0;
    State(LOBBY_STATE_IN_LOBBY, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
}

void CLobbySkin::OnMPPushTeamGameRoomSessionSuccess(DataPacketLobby* packet) {
    // The server has put the team into a room. Its data becomes the current room, and the state is
    // set so that OnMPJoinSessionSuccess accepts the player list that fills it.
    SetCurrentRoom(*packet);
    State(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_WAITING);
}

// ---- Pushes.

void CLobbySkin::PushLeft(DataPacketLobby& packet) {
    // Without a room whose master is known there is nothing to compare the message with.
    if (!m_currentRoom || m_currentRoom->masterName.empty())
        return;
    std::string master;
    packet.getShortLenString(master);
    // The first name is the room's master after the departure. If it is now the own name, both the
    // role here and the client's master setting have to follow.
    if (!master.empty() && master != m_currentRoom->masterName) {
        m_currentRoom->masterName = master;
        m_currentRoom->masterAlias = m_ownAlias;
        if (master == m_ownName) {
            m_roomRole = E_ROLE_MASTER;
            if (m_client)
                m_client->SetMaster(true);
        }
    }
    std::string gone;
    packet.getShortLenString(gone);
    if (gone.empty())
        return;
    // The own player has been removed. Everything of the room is dropped and the client goes back
    // to the logged-in stage, so the connection stays usable.
    if (gone == m_ownName) {
        ClearAllRoomAndPlayer(false);
        if (m_client)
            m_client->SetConnectionState(KestrelMPLobby::E_CONN_LOGGED_IN);
        State(LOBBY_STATE_IN_LOBBY, LOBBY_STATE_NONE, ONLINE_SUBSTATE_IDLE);
        return;
    }
    for (auto it = m_spectators.begin(); it != m_spectators.end(); ++it) {
        if ((*it)->name == gone) {
            Release(*it);
            // Erasing invalidates the iterator, so the loop has to end here.
            m_spectators.erase(it);
            return;
        }
    }
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i] && m_players[i]->name == gone) {
            RemovePlayerAt(i);
            return;
        }
    }
}

void CLobbySkin::PushPlayerParameter(DataPacketLobby& packet) {
    std::string name;
    std::string ignored;
    std::string parameter;
    packet.getShortLenString(name);
    packet.getShortLenString(ignored);
    packet.getBlob(parameter);
    // Players and team members are separate records, so the same person can be in both tables and
    // each is brought up to date.
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i] && m_players[i]->name == name) {
            m_players[i]->parameter = parameter;
            break;
        }
    }
    for (int i = 0; i < m_teamCount; ++i) {
        if (m_team[i] && m_team[i]->name == name) {
            m_team[i]->parameter = parameter;
            break;
        }
    }
}

void CLobbySkin::PushPlayerStatus(DataPacketLobby& packet) {
    std::string name;
    packet.getShortLenString(name);
    if (m_playerCount == 0) {
        KS_DEBUG_OUT("OnMPProcessPushMessages: error get list failed\n");
        return;
    }
    for (int i = 0; i < m_playerCount; ++i) {
        // The further fields are read only for the player that matches; an unknown name leaves
        // just a log line.
        if (!m_players[i] || m_players[i]->name != name)
            continue;
        std::string ignored;
        uint8_t status = 0;
        packet.getShortLenString(ignored);
        if (!packet.getByte(status)) {
            KS_DEBUG_OUT("OnMPProcessPushMessages: error get status failed\n");
            return;
        }
        m_players[i]->status = status;
        return;
    }
    KS_DEBUG_OUT("OnMPProcessPushMessages: no find this player\n");
}

void CLobbySkin::PushPlayerRecord(DataPacketLobby& packet) {
    if (!m_currentRoom)
        return;
    auto player = std::make_unique<SLobbyPlayerInfo>();
    if (!ReadPlayer(packet, *player, false))
        return;
    if (player->status == 4) {
        // A spectator's new record replaces the old one of the same name, so nobody is listed
        // twice.
        for (auto it = m_spectators.begin(); it != m_spectators.end(); ++it) {
            if ((*it)->name == player->name) {
                Release(*it);
                m_spectators.erase(it);
                break;
            }
        }
        m_spectators.push_back(std::move(player));
        return;
    }
    for (int i = 0; i < MAX_PLAYERS && m_players[i]; ++i) {
        if (m_players[i]->name == player->name) {
            // Decided before the assignment, which deletes the old record. m_ownPlayer is then set
            // to the new one and never left pointing at freed memory.
            const bool own = m_players[i].get() == m_ownPlayer;
            m_players[i] = std::move(player);
            if (own)
                m_ownPlayer = m_players[i].get();
            return;
        }
    }
    // An unknown name is a new player, accepted only while both the room's own limit and the table
    // have space.
    if (m_playerCount < m_currentRoom->maxPlayers && m_playerCount < MAX_PLAYERS) {
        Release(m_players[m_playerCount]);
        m_players[m_playerCount++] = std::move(player);
    }
}

void CLobbySkin::PushGameServer(DataPacketLobby& packet) {
    // The address counts only after a confirmed launch; in other states the push is ignored.
    if (m_LobbyState != LOBBY_STATE_LAUNCH || m_OnlineSubState != ONLINE_SUBSTATE_SUCCESS)
        return;
    std::string address;
    if (!packet.getShortLenString(address))
        KS_DEBUG_OUT("GET SERVER IP FAILED\n");
    int16_t number = 0;
    int16_t port = 0;
    int32_t roomId = 0;
    packet.getShort(number);
    packet.getShort(port);
    // The room id is the last field and must be readable for the message to count as complete.
    const bool complete = packet.getInt(roomId);
    m_gameServerAddress = address.substr(0, 127);
    m_gameServerNumber = static_cast<uint16_t>(number);
    m_gameServerPort = static_cast<uint16_t>(port);
    // The server has to belong to the current room. A match stops the timer and ends the launch;
    // otherwise the launch fails, and IsHandleEventBack then leaves the room.
    if (complete && m_currentRoom && m_currentRoom->id == roomId) {
        m_launchWaiting = false;
        m_launchTimer = 0;
        State(LOBBY_STATE_GAME_SERVER_READY, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_IDLE);
        return;
    }
    KS_DEBUG_OUT("Room ID Error.\n");
    m_errorID = ERROR_LAUNCH;
    State(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY, ONLINE_SUBSTATE_FAILED);
}

void CLobbySkin::OnMPProcessPushMessages(DataPacketLobby* packet, int type) {
    switch (type) {
    case LobbyMessageType::PUSH_PLAYER_JOINED:
        // A join is a player list of one, so spectators and the own record are handled the same
        // way as in a full list.
        SetPlayerList(*packet, 1);
        return;
    case LobbyMessageType::PUSH_PLAYER_JOINED_GAME:
        SetPlayerList(*packet, 1);
        if (m_playerCount > 0)
            JoinUserOnGameLanuched(m_players[m_playerCount - 1].get());
        return;
    case LobbyMessageType::PUSH_PLAYER_LEFT:
    case LobbyMessageType::PUSH_PLAYER_REMOVED:
        PushLeft(*packet);
        return;
    case LobbyMessageType::PUSH_GAME_PARAM:
        if (m_currentRoom)
            packet->getBlob(m_currentRoom->parameter);
        return;
    case LobbyMessageType::PUSH_PLAYER_PARAM:
        PushPlayerParameter(*packet);
        return;
    case LobbyMessageType::PUSH_PLAYER_STATUS:
        PushPlayerStatus(*packet);
        return;
    case LobbyMessageType::PUSH_LAUNCHED:
        // Members who did not start the game learn of it here and reach the same state and timer
        // as the one who launched it.
        State(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_ROOM, ONLINE_SUBSTATE_SUCCESS);
        StartLaunchTimer();
        return;
    case LobbyMessageType::PUSH_PLAYER_RECORD:
        PushPlayerRecord(*packet);
        return;
    case LobbyMessageType::PUSH_GAME_SERVER:
        PushGameServer(*packet);
        return;
    case LobbyMessageType::PUSH_MATCHED:
        SetCurrentRoom(*packet);
        // The message describes only the room. The own player is added with status 2; others come
        // by further pushes.
        if (m_playerCount < MAX_PLAYERS) {
            auto own = OwnRecord(2);
            m_ownPlayer = own.get();
            m_players[m_playerCount++] = std::move(own);
        }
        return;
    case LobbyMessageType::PUSH_ELSEWHERE: {
        std::string ignored;
        packet->getShortLenString(ignored);
        if (m_client)
            m_client->mpDisconnect();
        // Set after mpDisconnect, and left alone by OnMPNetworkError, so this stays the reported
        // cause.
        m_errorID = ERROR_ELSEWHERE;
        m_OnlineSubState = ONLINE_SUBSTATE_FAILED;
        return;
    }
    default:
        return;
    }
}
