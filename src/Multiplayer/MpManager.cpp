/*
 * Runs a multiplayer session for the game: it keeps the player table and the ready flag of each
 * device, and owns the Comms object that carries the messages. Outgoing messages are filled in as
 * mpmsg structs and queued in Comms; incoming ones are drained by MP_HandleIncomingMessages and
 * routed by their first byte to a handler that updates the shared state. MP_SyncPlayers steps
 * m_syncState from loading to the start of play and returns true on the frame play begins. Device
 * name, network options and match server must be set before MP_StartServer or MP_StartClient,
 * because MP_BeginCommunication passes them on when it builds Comms.
 */
#include "Multiplayer/MpManager.h"

// Clock synchronisation. After loading, a client reports that it is ready
// and the host asks its clock 50 times, one request per frame, noting the
// session time of each request. Each reply gives a round trip (now minus
// the request's time) and an offset (the host's session time at the
// midpoint of the exchange minus the client's clock). Twenty frames later
// the sample with the shortest round trip above 0 wins: its offset goes to
// the client, which from then on reads the host's session time from its
// own clock. The host then counts down 2000 ms, sending every frame the
// time left and its session time; a client, from the first such message
// that reaches it, knows the start moment in session time (session time +
// time left) whichever message that was, so a lost first message changes
// nothing.
//
// What a reply may claim: only a request that went out and was not yet
// answered takes a reply, once; anything else is dropped.

#include "Multiplayer/PatchValidation.h"

#include "Application/Log/CGameLog.h"

#include "platform/bps.h"
#include "platform/netstatus.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using quarn::s32;
using quarn::u32;
using quarn::u8;

// Indexed by the order in which the files arrive, so entry 0 names the first file completed in
// onPatchChunk; acceptPatch uses the name when it logs a refusal.
const char* const MpManager::PATCH_FILE_NAME[PATCH_FILES] = {"gamedb.gamedb", "GlobalStringTable.gst"};

namespace {

// The sample index after the last request and the grace frames.
constexpr int MPMANAGER_EVALUATE = MpManager::CLOCK_SAMPLES + MpManager::CLOCK_GRACE_FRAMES;

// Clock values are 32-bit and wrap; sums and differences of them (and of a
// peer's, which may be anything) are taken modulo 2^32.
s32 mpManagerWrap(long long value) {
    // Going through u32 gives the wrap. A reference of 2147483000 and a clock 1000 ms later, which
    // as s32 reads -2147483296, differ by -4294966296, and the cast brings that back to 1000. The
    // sign of a difference is meaningful only while the two times lie less than 2^31 ms apart.
    return static_cast<s32>(static_cast<u32>(value));
}

} // namespace

// The clock is held by reference and the socket factory by plain pointer, so both must outlive the
// manager. A sample index of -1 means that no clock sampling runs for that device.
MpManager::MpManager(const IClock& clock, IDatagramSocketFactory* sockets) : m_clock(clock), m_sockets(sockets) {
    std::fill(std::begin(m_sampleIndex), std::end(m_sampleIndex), -1);
    MP_ResetPlayersDetails();
}

// Comms was built with a reference to this manager, so it is destroyed here first, while the other
// members still exist.
MpManager::~MpManager() {
    m_comms.reset();
}

// --- Session and transport ----------------------------------------------------

void MpManager::SetLoadingParameters(u8 levelId, u8 gameType) {
    m_levelId = levelId;
    m_gameType = gameType;
}

// A null address is stored as an empty string and a long one is cut to 128 characters. The value
// reaches Comms at the next MP_BeginCommunication, so a session already running keeps the old
// server.
void MpManager::SetMatchServer(const char* address, quarn::u16 port) {
    m_matchServerAddress.assign(address ? address : "", address ? strnlen(address, 128) : 0);
    m_matchServerPort = port;
}

MpManager::ProfileNameSource MpManager::s_profileName = nullptr;

// Returns an empty string, not null, both when no source is installed and when the source has no
// name.
const char* MpManager::MP_GetProfileLoginName() const {
    const char* name = s_profileName ? s_profileName() : nullptr;
    return name ? name : "";
}

// The separate reset matters: with the second one alone, the new Comms would be constructed while
// the old one was still alive. Anything the old object had queued or connected is gone afterwards.
const char* MpManager::MP_BeginCommunication() {
    m_comms.reset();
    m_comms.reset(new Comms(*this, m_clock, m_sockets));
    m_comms->SetNetworkOptions(m_networkOptions);
    m_comms->SetMatchServer(m_matchServerAddress.c_str(), m_matchServerPort);
    if (!m_deviceName.empty())
        m_comms->SetLocalDeviceName(m_deviceName.c_str());
    m_comms->ResetQueue();
    return m_comms->GetLocalDeviceName();
}

// The state of the last session is cleared before the new Comms exists. When the server cannot
// start, no game details are published, but the new Comms object stays in place until
// MP_EndCommunication or another start.
bool MpManager::MP_StartServer(bool local) {
    MP_ResetGameDetails();
    MP_BeginCommunication();
    if (!m_comms->StartServer_WiFi(local))
        return false;
    MP_CreateGameDetails();
    return true;
}

// Unlike the server path, the game details are published even when starting failed; the caller
// learns of the failure from the return value alone.
bool MpManager::MP_StartClient(bool local) {
    MP_ResetGameDetails();
    MP_BeginCommunication();
    const bool started = m_comms->StartClient_WiFi(local);
    MP_CreateGameDetails();
    return started;
}

// Queues the quit message for all devices as unreliable, so nobody may count on its arrival.
// Without a Comms object there is nobody to tell and the call does nothing.
void MpManager::MP_QuitMultiplayerGame() {
    if (!m_comms)
        return;
    u8 bytes[mp::HEADER_SIZE + 1] = {};
    UDPPacket packet(bytes, sizeof bytes);
    mpmsg::write(packet, mpmsg::SQuit());
    if (m_comms->PutMessageInQueue(bytes, packet.getMessageLen(), mp::ALL_DEVICES, false, true) < 0)
        m_comms->CommsLog(Comms::LOG_WARNING, "Comms: Send Quit message failed");
}

// Keeps the Comms object and empties only its device list, which is why a message handler such as
// onQuit can call it and still use m_comms. MP_EndCommunication is the call that destroys the
// object.
void MpManager::MP_Disconnect() {
    MP_QuitMultiplayerGame();
    if (m_comms)
        m_comms->ClearDevicesList();
}

void MpManager::MP_EndCommunication() {
    MP_QuitMultiplayerGame();
    m_comms.reset();
    m_ratedMatch = false;
}

// A failed BPS query counts as no network.
bool MpManager::MP_IsWLanEnabled() {
    bool available = false;
    if (netstatus_get_availability(&available) != BPS_SUCCESS)
        return false;
    return available;
}

// --- Players and devices ------------------------------------------------------

void MpManager::MP_ResetPlayersDetails() {
    for (SPlayer& player : m_players)
        player = SPlayer();
}

// Takes the first free slot. Ids and devices are stored as single bytes, so a player id of -1
// becomes 255. Ids already in the table are not compared; with a duplicate, the lookups below
// answer from the lower slot.
bool MpManager::MP_AddPlayerDetails(const char* name, int device, int playerId, const u8 (&choices)[mpmsg::CHOICES_SIZE]) {
    for (SPlayer& player : m_players) {
        if (player.record.state != mpmsg::SPlayerRecord::STATE_FREE)
            continue;
        player.record.playerId = static_cast<u8>(playerId);
        player.record.state = mpmsg::SPlayerRecord::STATE_PRESENT;
        player.record.device = static_cast<u8>(device);
        std::memcpy(player.record.choices, choices, mpmsg::CHOICES_SIZE);
        mpmsg::copyName(player.record.name, name);
        CGameLog::log("MpManager: MP_AddPlayerDetails %s, device %d, player %d", player.record.name, device, playerId);
        return true;
    }
    CGameLog::error("MpManager: MP_AddPlayerDetails failed - no empty slot for %s!", name ? name : "");
    return false;
}

// The stored byte is compared as a signed value, as in the other lookups by player id: a stored
// 255 matches -1. Resetting the whole slot also clears the ping.
void MpManager::MP_RemovePlayerDetails(int playerId) {
    for (SPlayer& player : m_players)
        if (static_cast<signed char>(player.record.playerId) == playerId)
            player = SPlayer();
}

void MpManager::MP_RemoveGamePlayer(int playerId) {
    MP_RemovePlayerDetails(playerId);
}

// Keeps the record, so name, race and team can still be looked up, and the slot is not handed to a
// new player. MP_RemovePlayerDetails is what empties it.
void MpManager::MP_SetPlayerDisconnected(int playerId) {
    for (SPlayer& player : m_players)
        if (static_cast<signed char>(player.record.playerId) == playerId)
            player.record.state = mpmsg::SPlayerRecord::STATE_DISCONNECTED;
}

void MpManager::MP_AddPingValueToPlayer(int device, int ping) {
    for (SPlayer& player : m_players)
        if (player.record.device == device)
            player.ping = static_cast<u8>(ping);
}

// The first slot with this id decides. If that slot is free the result is null without a log
// entry; an id that is nowhere in the table also gives null, but logs an error.
const char* MpManager::MP_GetPlayerNameForPlayer(int playerId) const {
    for (const SPlayer& player : m_players)
        if (static_cast<signed char>(player.record.playerId) == playerId)
            return player.record.state != mpmsg::SPlayerRecord::STATE_FREE ? player.record.name : nullptr;
    CGameLog::error("MpManager: MP_GetPlayerNameForPlayer no playerId %d!", playerId);
    return nullptr;
}

// Looks at the id alone and not at the state, so a disconnected player is found too. The pointer
// leads into m_players, and its contents change when the slot is reset or a new table arrives.
const MpManager::SPlayer* MpManager::findPlayer(int playerId) const {
    for (const SPlayer& player : m_players)
        if (static_cast<signed char>(player.record.playerId) == playerId)
            return &player;
    return nullptr;
}

int MpManager::MP_GetRaceForPlayer(int playerId) const {
    if (const SPlayer* player = findPlayer(playerId))
        return player->record.choices[0];
    CGameLog::error("MpManager: MP_GetRaceForPlayer no race for player %d !", playerId);
    return 255;
}

// The team byte is signed, so 255 reads as -1. An unknown player gives 0, which cannot be told
// apart from a real team 0.
int MpManager::MP_GetTeamForPlayer(int playerId) const {
    if (const SPlayer* player = findPlayer(playerId))
        return static_cast<signed char>(player->record.choices[2]);
    CGameLog::warning("Player id not found %d", playerId);
    return 0;
}

// The rating is split over two bytes, low byte first: 220 and 5 give 220 + 256 * 5 = 1500.
int MpManager::MP_GetRatingForPlayer(int playerId) const {
    if (const SPlayer* player = findPlayer(playerId))
        return player->record.choices[3] + 256 * player->record.choices[4];
    CGameLog::warning("Player id not found %d", playerId);
    return 0;
}

int MpManager::MP_GetDeviceIndexForPlayer(int playerId) const {
    for (const SPlayer& player : m_players)
        if (static_cast<signed char>(player.record.playerId) == playerId)
            return player.record.device;
    CGameLog::error("MpManager: MP_GetDeviceIndexForPlayer no deviceId for player %d !", playerId);
    return mpmsg::NO_DEVICE;
}

int MpManager::MP_GetPlayerIndexForDevice(int device) const {
    const int index = playerRecordOfDevice(device);
    if (index >= 0)
        return m_players[index].record.playerId;
    CGameLog::error("MpManager: MP_GetPlayerIndexForDevice no playerId for device %d !", device);
    return mpmsg::NO_PLAYER;
}

// Returns the slot in m_players, not the player id; MP_GetPlayerIndexForDevice turns the one into
// the other. Free slots are skipped whatever device number they hold.
int MpManager::playerRecordOfDevice(int device) const {
    for (int i = 0; i < MAX_PLAYERS; ++i)
        if (m_players[i].record.device == device && m_players[i].record.state != mpmsg::SPlayerRecord::STATE_FREE)
            return i;
    return -1;
}

// --- Game details and handshakes ----------------------------------------------

void MpManager::MP_ResetGameDetails() {
    // Touches only the manager's own state and never m_comms, so the start methods can call it
    // before a Comms object exists.
    m_nPlayerIdx = -1;
    MP_ResetClientsReadyToStart();
    MP_ResetPlayersDetails();
    ResetConnectionMsg();
}

// Starts from the details Comms already holds, so bytes not set here keep their values. The
// discovery packet has to be rebuilt afterwards to carry the change.
void MpManager::MP_CreateGameDetails() {
    if (!m_comms)
        return;
    u8 details[SDeviceDetails::GAME_DETAILS_SIZE] = {};
    std::memcpy(details, m_comms->GetGameDetails(), sizeof details);
    details[0] = m_levelId;
    details[1] = m_gameType;
    details[3] = 3;
    details[4] = 0;
    details[5] = 0;
    m_comms->SetGameDetails(details);
    m_comms->UpdateDiscoverPacket();
}

// Builds the details from zero, unlike MP_CreateGameDetails, so byte 2 and the bytes after 8
// become 0. The rating takes two bytes, low one first: 1500 is stored as 220 and 5, and bits above
// the sixteenth are lost.
void MpManager::MP_UpdateGameDetails(int race, int colour, int team, int ready, int rating) {
    if (!m_comms)
        return;
    u8 details[SDeviceDetails::GAME_DETAILS_SIZE] = {};
    details[0] = m_levelId;
    details[1] = m_gameType;
    details[3] = static_cast<u8>(race);
    details[4] = static_cast<u8>(colour);
    details[5] = static_cast<u8>(team);
    details[6] = static_cast<u8>(ready);
    details[7] = static_cast<u8>(rating & 0xFF);
    details[8] = static_cast<u8>((rating >> 8) & 0xFF);
    m_comms->SetGameDetails(details);
    m_comms->UpdateDiscoverPacket();
}

// The packet is limited to the header plus the fixed length of the message type, or to
// MAX_MESSAGES_SIZE for commands, whose length varies. A message that outgrows this makes the
// write fail and is not queued. True means that the message was queued, not that it arrived.
template <typename T>
bool MpManager::sendMessage(const T& message, int device, bool reliable, const char* what, bool includeKnown) {
    if (!m_comms)
        return false;
    u8 bytes[mp::MAX_DATAGRAM_SIZE] = {};
    UDPPacket packet(bytes, mp::HEADER_SIZE + (T::TYPE == mp::MP_MESSAGE_COMMANDS ? mp::MAX_MESSAGES_SIZE
                                                                                   : mp::MP_MESSAGES_LENGTHS[T::TYPE]));
    if (!mpmsg::write(packet, message)) {
        m_comms->CommsLog(Comms::LOG_ERROR, "%s memory overflow", what);
        return false;
    }
    if (m_comms->PutMessageInQueue(bytes, packet.getMessageLen(), device, reliable, includeKnown) < 0) {
        m_comms->CommsLog(Comms::LOG_ERROR, "%s message failed", what);
        return false;
    }
    return true;
}

// The message has to be built for each recipient separately, because it also tells the recipient
// its own place in the list.
void MpManager::MP_ServerSendLocalLobbyDetails(int device, int revision) {
    if (!m_comms)
        return;
    m_comms->CommsLog(Comms::LOG_INFO, "MP_ServerSendLocalLobbyDetails");
    mpmsg::SLobbyDetails lobby;
    lobby.revision = revision;
    mpmsg::copyName(lobby.hostName, m_comms->GetLocalDeviceName());
    // Bytes 3 to 6 of the game details are race, colour, team and ready, as MP_UpdateGameDetails
    // lays them out; the entries below copy the same four.
    std::memcpy(lobby.hostDetails, m_comms->GetGameDetails() + 3, 4);
    lobby.levelId = m_comms->GetGameDetails()[0];
    // A local room connects at most three devices; more are not listed.
    for (int i = 0; i < mp::DEVICE_SLOTS && lobby.count < mpmsg::MAX_LISTED_DEVICES; ++i) {
        if (!m_comms->IsDeviceConnected(i))
            continue;
        const SDeviceDetails* details = m_comms->GetDeviceDetails(i);
        mpmsg::SLobbyDetails::SEntry& entry = lobby.entries[lobby.count++];
        mpmsg::copyName(entry.name, details->name);
        std::memcpy(entry.details, details->gameDetails + 3, 4);
        // The count has already gone up, so positions start at 1: with devices 1 and 3 connected,
        // device 3 gets position 2. A recipient that is not listed leaves the field at its initial
        // value.
        if (i == device)
            lobby.position = lobby.count;
    }
    sendMessage(lobby, device, true, "MP_ServerSendLocalLobbyDetails: lobbyNames");
}

void MpManager::MP_ClientSendLocalLobbyDetails(int race, int colour, int team, int ready) {
    if (!m_comms)
        return;
    mpmsg::SClientDetails client;
    mpmsg::copyName(client.name, m_comms->GetLocalDeviceName());
    const u8 details[6] = {static_cast<u8>(race), static_cast<u8>(colour), static_cast<u8>(team), static_cast<u8>(ready),
                           0, 0};
    std::memcpy(client.details, details, sizeof details);
    sendMessage(client, mp::ALL_DEVICES, true, "MP_ServerSendLocalLobbyDetails: lobbyNames");
}

// Each recipient gets the same table but its own player id, which onPlayersDetails compares with
// the index the client believes it has. The message therefore cannot be sent once to all devices.
void MpManager::MP_SendPlayersDetailsTo(int device) {
    mpmsg::SPlayersDetails players;
    players.playerId = static_cast<u8>(MP_GetPlayerIndexForDevice(device));
    for (int i = 0; i < MAX_PLAYERS; ++i)
        players.records[i] = m_players[i].record;
    sendMessage(players, device, true, "MP_SendPlayersDetailsTo: playersDetails");
}

void MpManager::MP_ServerSendStartLoading(int device) {
    mpmsg::SStartLoading loading;
    loading.levelId = m_levelId;
    loading.playerId = static_cast<u8>(MP_GetPlayerIndexForDevice(device));
    for (int i = 0; i < MAX_PLAYERS; ++i)
        loading.records[i] = m_players[i].record;
    sendMessage(loading, device, true, "MP_ServerSendStartLoading: startLoading");
}

// Goes to device 0, the host, and is sent as reliable: the host begins clock sampling for this
// client only when the message arrives.
void MpManager::MP_ClientSendFinishedLoading() {
    sendMessage(mpmsg::SFinishedLoading(), 0, true, "MP_ClientSendFinishedLoading: finishLoad");
}

void MpManager::MP_SendKickTo(int device) {
    if (m_comms)
        m_comms->CommsLog(Comms::LOG_INFO, "MpManager: SendKickTo %d", device);
    sendMessage(mpmsg::SKick(), device, true, "SendKickTo: msgKick");
}

// Queues the message directly instead of through sendMessage, so a failure is logged as a warning
// and a success is logged as well.
void MpManager::MP_ServerSendPlayerQuit(int playerId) {
    mpmsg::SPlayerQuit quit;
    quit.playerId = static_cast<u8>(playerId);
    if (!m_comms)
        return;
    u8 bytes[mp::HEADER_SIZE + 2] = {};
    UDPPacket packet(bytes, sizeof bytes);
    if (!mpmsg::write(packet, quit) ||
        m_comms->PutMessageInQueue(bytes, packet.getMessageLen(), mp::ALL_DEVICES, true, false) < 0) {
        m_comms->CommsLog(Comms::LOG_WARNING, "Comms: Send player quit message failed");
        return;
    }
    m_comms->CommsLog(Comms::LOG_INFO, "Comms: Sent player quit message for player %d", playerId);
}

// The same masked byte goes into the message and into the host's own table, so both sides hold the
// same number. The message is unreliable and the list ends at MAX_PAIRS devices.
void MpManager::MP_ServerSendPings(int device) {
    if (!m_comms)
        return;
    mpmsg::SPings pings;
    for (int i = 0; i < mp::DEVICE_SLOTS && pings.count < mpmsg::SPings::MAX_PAIRS; ++i) {
        if (!m_comms->IsDeviceConnected(i))
            continue;
        const u8 ping = static_cast<u8>(m_comms->GetLastRttSample(i) & 0xFF);
        pings.pairs[pings.count++] = {static_cast<u8>(i), ping};
        MP_AddPingValueToPlayer(i, ping);
    }
    sendMessage(pings, device, false, "MP_ServerSendPings: playersPings");
}

void MpManager::MP_SetClientReadyToStart(int device) {
    if (device < 0 || device >= mp::DEVICE_SLOTS || !m_comms)
        return;
    m_ready[device] = true;
    m_comms->CommsLog(Comms::LOG_INFO, "MpManager: Client %d ready to start. Rtt %d", device,
                      static_cast<int>(m_comms->GetRtt(device)));
}

// Only connected devices count, so a client that drops out stops holding up the others. With no
// device connected the answer is true.
bool MpManager::MP_AreAllClientsReadyToStart() const {
    if (!m_comms)
        return false;
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i)
        if (m_comms->IsDeviceConnected(i) && !m_ready[i])
            return false;
    return true;
}

// Besides the ready flags this clears m_clockBaseSet, and that is what allows a host in SYNC_IDLE
// to begin another sampling round. Without it MP_SyncPlayers would stay idle on the host after the
// first match.
void MpManager::MP_ResetClientsReadyToStart() {
    std::fill(std::begin(m_ready), std::end(m_ready), false);
    std::fill(std::begin(m_sampleIndex), std::end(m_sampleIndex), -1);
    m_syncState = SYNC_IDLE;
    m_clockBase = 0;
    m_clockBaseSet = false;
    m_startReferenceSet = false;
    m_startReference = 0;
}

// Ends in one of three ways: a reconnect attempt that keeps the player, a removal by the host that
// tells the others, or a local removal on a client.
void MpManager::MP_RemovePlayer(int device, bool forced) {
    if (!m_comms || device < 0 || device >= mp::DEVICE_SLOTS)
        return;
    // A reconnect is tried only for an unforced removal, in a running game that is not local, when
    // the last error was a send failure and the device still counts as connected. Ready flag and
    // player record stay untouched on this path.
    if (!forced && m_comms->GetState() == Comms::COMMS_IN_GAME && m_comms->GetLastErr() == Comms::ERR_SEND_CONNECTION &&
        m_comms->IsDeviceConnected(device) && !m_comms->IsLocal()) {
        m_comms->CommsLog(Comms::LOG_INFO, "MP_RemovePlayer skiped because we attempt reconnect for device %d", device);
        if (m_comms->IsHost())
            m_comms->SetDeviceReconnecting(device);
        m_comms->StartReconnecting();
        return;
    }
    m_ready[device] = false;
    m_sampleIndex[device] = -1;
    // Looked up before anything is removed, since the later steps need the id. A device without a
    // player logs an error and gives NO_PLAYER, and the record steps are then skipped.
    const int playerId = MP_GetPlayerIndexForDevice(device);
    if (m_comms->IsHost()) {
        m_comms->RemoveDevice(device);
        if (playerId != mpmsg::NO_PLAYER) {
            MP_ServerSendPlayerQuit(playerId);
            MP_RemoveGamePlayer(playerId);
        }
        return;
    }
    // Device 0 is the host as a client sees it. When it goes in a game that is not local, the
    // player records are kept; for other devices a client drops only the record and leaves Comms
    // alone.
    if (device == 0) {
        m_comms->RemoveDevice(0);
        if (!m_comms->IsLocal())
            return;
    }
    if (playerId != mpmsg::NO_PLAYER)
        MP_RemoveGamePlayer(playerId);
}

// --- Connection messages ------------------------------------------------------

void MpManager::AddNewConnectionMsg(const char* text, int kind) {
    if (!text)
        return;
    // A kind of -1 marks a free slot, so callers must not pass -1 as a kind. When all slots are
    // taken the message is dropped without a log entry.
    for (SConnectionMessage& message : m_connectionMessages) {
        if (message.kind != -1)
            continue;
        mpmsg::copyName(message.text, text);
        message.kind = kind;
        message.timeLeft = CONNECTION_MESSAGE_MS;
        return;
    }
}

void MpManager::RemoveConnectionMsg(int slot) {
    if (slot < 0 || slot >= CONNECTION_MESSAGES)
        return;
    m_connectionMessages[slot] = SConnectionMessage();
}

void MpManager::ResetConnectionMsg() {
    for (int i = 0; i < CONNECTION_MESSAGES; ++i)
        RemoveConnectionMsg(i);
}

// --- Clock synchronisation and start -------------------------------------------

void MpManager::SetStartParameters(int turnDelay, s32 seed) {
    // Used by the host, which puts both values into its start messages. The turn delay travels as
    // one byte, so it has to lie between 0 and 255.
    m_turnDelay = turnDelay;
    m_seed = seed;
}

// Messages are handled before the state is looked at, so a reply or start message takes effect in
// the frame it is read. m_comms is tested after that step because it is used without a test in the
// states below.
bool MpManager::MP_SyncPlayers() {
    MP_HandleIncomingMessages();
    if (!m_comms)
        return false;
    switch (m_syncState) {
    case SYNC_IDLE:
        m_startReferenceSet = false;
        m_startReference = 0;
        if (!m_comms->IsHost()) {
            MP_ClientSendFinishedLoading();
            m_syncState = SYNC_CLIENT_WAITING;
        } else if (!m_clockBaseSet) {
            // This moment becomes zero of the session time. The base is set once per reset, so a
            // host that returns to SYNC_IDLE after the start does not sample again. The progress
            // time starts here too, giving clients the full limit from now.
            m_clockBase = static_cast<s32>(m_clock.nowMs());
            m_clockBaseSet = true;
            m_lastProgressTime = m_clock.nowMs();
            m_syncState = SYNC_SAMPLING;
        }
        return false;
    case SYNC_SAMPLING:
        return syncHostSampling();
    case SYNC_COUNTDOWN:
        return syncCountdown();
    case SYNC_CLIENT_WAITING:
        return syncClientWaiting();
    default:
        return false;
    }
}

// One call advances each sampling device by one step. With 50 samples and 20 grace frames, index 0
// to 49 sends a request, 50 to 69 only waits for late replies, and 70 evaluates.
bool MpManager::syncHostSampling() {
    for (int d = 0; d < mp::DEVICE_SLOTS; ++d) {
        int& k = m_sampleIndex[d];
        if (k < 0)
            continue;
        if (k < CLOCK_SAMPLES) {
            // Until the reply comes, the slot holds the request's session time negated, so onClock
            // can get the round trip by simply adding its own time. A request that is never
            // answered keeps its awaited flag and is left out of the evaluation.
            m_roundTripSamples[d][k] = mpManagerWrap(-static_cast<long long>(GetSessionTime()));
            m_offsetSamples[d][k] = 0;
            m_sampleAwaited[d][k] = true;
            MP_SendReqClock(k, d);
            ++k;
        } else if (k < MPMANAGER_EVALUATE) {
            ++k;
        } else {
            evaluateClockSamples(d);
        }
    }
    // Tested after the loop, so the last client to be evaluated lets the countdown state begin in
    // the same frame.
    if (MP_AreAllClientsReadyToStart()) {
        MP_SyncSetStartGame();
        m_syncState = SYNC_COUNTDOWN;
        return false;
    }
    // The limit runs from the last client that became ready, not from the start of sampling, so a
    // group that keeps finishing one by one is not cut off. Past the limit, connected devices that
    // are not ready are removed.
    if (m_clock.nowMs() - m_lastProgressTime > SYNC_PROGRESS_LIMIT_MS)
        for (int d = 0; d < mp::DEVICE_SLOTS; ++d)
            if (m_comms && m_comms->IsDeviceConnected(d) && !m_ready[d])
                MP_RemovePlayer(d, false);
    return false;
}

// Picks the quickest exchange, since a short round trip leaves the least room for the two
// directions to differ, and the midpoint offset relies on them being alike. Among equal round
// trips the earliest sample stays.
void MpManager::evaluateClockSamples(int device) {
    if (device < 0 || device >= mp::DEVICE_SLOTS)
        return;
    int best = -1;
    for (int k = 0; k < CLOCK_SAMPLES; ++k) {
        const bool answered = !m_sampleAwaited[device][k] && m_roundTripSamples[device][k] > 0;
        if (answered && (best < 0 || m_roundTripSamples[device][k] < m_roundTripSamples[device][best]))
            best = k;
    }
    // Ends sampling for this device before either outcome, so the next frame does not evaluate it
    // again.
    m_sampleIndex[device] = -1;
    if (best < 0) {
        MP_RemovePlayer(device, false);
        return;
    }
    // The client gets its offset before it is marked ready, because the ready flag may let the
    // countdown begin, and the client needs the offset to place the start moment on its own clock.
    m_comms->InitRtt(device, m_roundTripSamples[device][best]);
    m_comms->SendTimeSynctoClient(device, m_offsetSamples[device][best]);
    MP_SetClientReadyToStart(device);
    m_lastProgressTime = m_clock.nowMs();
}

void MpManager::MP_SendReqClock(int index, int device) {
    mpmsg::SReqClock request;
    request.index = static_cast<u8>(index);
    sendMessage(request, device, false, "MP_SendReqClock: reqClock");
}

void MpManager::MP_SendClock(int index, s32 clock) {
    mpmsg::SClock reply;
    reply.index = static_cast<u8>(index);
    reply.clock = clock;
    sendMessage(reply, 0, false, "MP_SendClock: sendClock");
}

// The first call fixes the start reference; later ones only report how much time is left. With a
// reference of 10000 and a clock of 10300, remaining is 10000 - 10300 + 2000 = 1700.
void MpManager::MP_ServerSendStartGame(int device) {
    if (!m_startReferenceSet) {
        m_comms->CommsLog(Comms::LOG_INFO, "MpManager: SyncStart all clients GO in %d!", START_COUNTDOWN_MS);
        m_startReference = static_cast<s32>(m_clock.nowMs());
        m_startReferenceSet = true;
    }
    mpmsg::SStartGame start;
    start.remaining = mpManagerWrap(static_cast<long long>(m_startReference) - static_cast<s32>(m_clock.nowMs()) +
                                    START_COUNTDOWN_MS);
    start.sessionTime = GetSessionTime();
    start.turnDelay = static_cast<u8>(m_turnDelay);
    start.seed = m_seed;
    sendMessage(start, device, false, "MP_ServerSendStartGame: sendStart");
}

// Sending comes first because the first send sets m_startReference, which the test below reads.
// The frame that starts play still sends a message, with a remaining time below 0.
bool MpManager::syncCountdown() {
    MP_ServerSendStartGame(mp::ALL_DEVICES);
    // The start needs more than the countdown: with a reference of 10000 the host still waits at
    // 12000 and goes at 12001. syncClientWaiting uses the same comparison, so both sides cross the
    // mark alike.
    if (mpManagerWrap(static_cast<long long>(m_clock.nowMs()) - m_startReference) <= START_COUNTDOWN_MS)
        return false;
    m_syncState = SYNC_IDLE;
    MP_InitStartGame();
    m_comms->CommsLog(Comms::LOG_INFO, "MpManager: SyncStart all clients GO GO!");
    return true;
}

// True only while a client waits for the start; a missing Comms object counts as a lost host.
bool MpManager::HasLostTheHostBeforeStart() const {
    return m_syncState == SYNC_CLIENT_WAITING && (!m_comms || !m_comms->IsConnected());
}

bool MpManager::syncClientWaiting() {
    // Without its host a client would start a match that no turn ever
    // reaches; the loading state takes it to the connection-lost screen.
    if (!m_comms->IsConnected())
        return false;
    // m_startReference is in the client's own clock here, as onStartGame converted it, so it is
    // compared with nowMs and not with session time.
    const bool due = m_startReferenceSet &&
                     mpManagerWrap(static_cast<long long>(m_clock.nowMs()) - m_startReference) > START_COUNTDOWN_MS;
    if (!due)
        return false;
    m_syncState = SYNC_IDLE;
    MP_InitStartGame();
    m_comms->CommsLog(Comms::LOG_INFO, "MpManager: Client GO GO!");
    return true;
}

// --- Incoming messages ----------------------------------------------------------

void MpManager::MP_HandleIncomingMessages() {
    // The ring holds at most its size; a reaction may queue nothing into it.
    for (int n = 0; m_comms && n < 1024; ++n) {
        // m_comms is tested again on each round because a handler may have changed the session. A
        // null message means that nothing is left to read for this frame.
        s32 length = 0;
        int device = 0;
        const u8* message = m_comms->RecvData(length, device);
        if (!message)
            return;
        handleOneMessage(message, length, device);
    }
}

void MpManager::handleOneMessage(const u8* message, s32 length, int device) {
    if (length < 1)
        return;
    switch (message[0]) {
    case mp::MP_MESSAGE_PLAYERSDETAILS:
        onPlayersDetails(message, length);
        break;
    case mp::MP_MESSAGE_TIMESYNC:
        onTimeSync(message, length);
        break;
    case mp::MP_MESSAGE_REQCLOCK:
        onClockRequest(message, length);
        break;
    case mp::MP_MESSAGE_CLOCK:
        onClock(message, length, device);
        break;
    case mp::MP_MESSAGE_QUIT:
        onQuit(device);
        break;
    case mp::MP_MESSAGE_PLAYER_QUIT:
        onPlayerQuit(message, length);
        break;
    case mp::MP_MESSAGE_PINGS:
        onPings(message, length);
        break;
    case mp::MP_MESSAGE_FINISHEDLOADING:
        onFinishedLoading(device);
        break;
    case mp::MP_MESSAGE_STARTGAME:
        onStartGame(message, length);
        break;
    case mp::MP_MESSAGE_PATCHCHUNK:
        onPatchChunk(message, length);
        break;
    // These types belong to the running match and are passed on with their bytes unread; checking
    // their length is up to the receiver.
    case mp::MP_MESSAGE_RECONNECT:
    case mp::MP_MESSAGE_RECONNECT_ACCEPTED:
    case mp::MP_MESSAGE_COMMANDS:
    case mp::MP_MESSAGE_EMPTYTURN:
    case mp::MP_MESSAGE_TURNDELAY:
    case mp::MP_MESSAGE_TURNHASH:
    case mp::MP_MESSAGE_OUTOFSYNC:
        MP_HandleLockstepMessage(message, length, device);
        break;
    default:
        break;
    }
}

void MpManager::MP_HandleLockstepMessage(const u8*, s32, int) {}

void MpManager::onPlayersDetails(const u8* message, s32 length) {
    mpmsg::SPlayersDetails players;
    if (!mpmsg::read(message, length, players))
        return;
    m_comms->CommsLog(Comms::LOG_INFO, "MpManager: HandleincomingMessages I am player %d", players.playerId);
    // The id comes from the sender's table. If it differs from the index this client holds, the
    // two sides disagree about who is who, and the connection to device 0 is given up.
    if (players.playerId != m_nPlayerIdx) {
        m_comms->CommsLog(Comms::LOG_ERROR,
                          "MpManager: HandleincomingMessages PLAYER IDX WRONG!! m_nPlayerIdx %d, _playerId %d",
                          m_nPlayerIdx, players.playerId);
        MP_RemovePlayer(0, false);
    }
    // Replaces the records only, so pings already measured stay with their slots.
    for (int i = 0; i < MAX_PLAYERS; ++i)
        m_players[i].record = players.records[i];
}

void MpManager::onTimeSync(const u8* message, s32 length) {
    if (m_comms->IsHost()) {
        m_comms->CommsLog(Comms::LOG_WARNING, "MP_HandleIncomingMessages server received MP_MESSAGE_TIMESYNC");
        return;
    }
    mpmsg::STimeSync sync;
    if (!mpmsg::read(message, length, sync))
        return;
    m_comms->InitRtt(0, sync.roundTrip);
    // The offset is session time minus client clock, and the base is clock minus session time,
    // hence the changed sign. An offset of -48960 gives a base of 48960, and a clock of 50000 then
    // reads as session time 1040.
    m_clockBase = mpManagerWrap(-static_cast<long long>(sync.offset));
    m_clockBaseSet = true;
}

// Replies with the raw clock, not with session time: the base is not known yet, and the host works
// out the offset from exactly this value.
void MpManager::onClockRequest(const u8* message, s32 length) {
    mpmsg::SReqClock request;
    if (mpmsg::read(message, length, request))
        MP_SendClock(request.index, static_cast<s32>(m_clock.nowMs()));
}

void MpManager::onClock(const u8* message, s32 length, int device) {
    mpmsg::SClock reply;
    if (!m_comms->IsHost() || !mpmsg::read(message, length, reply) || device < 0 || device >= mp::DEVICE_SLOTS)
        return;
    const int k = reply.index;
    if (k >= CLOCK_SAMPLES || !m_sampleAwaited[device][k]) {
        m_comms->CommsLog(Comms::LOG_WARNING, "MpManager: clock reply %d from %d was not asked for, ignored", k, device);
        return;
    }
    // Cleared before the slot is overwritten, so a duplicate of this reply is dropped by the test
    // above instead of reading the round trip as a request time.
    m_sampleAwaited[device][k] = false;
    const s32 now = GetSessionTime();
    // Worked through: a request at session time 1000 left -1000 here. If the reply is handled at
    // 1080 with client clock 50000, the midpoint is (1080 + 1000) / 2 = 1040, the offset 1040 -
    // 50000 = -48960, and the round trip 1080 - 1000 = 80.
    const s32 sent = m_roundTripSamples[device][k];
    m_offsetSamples[device][k] = mpManagerWrap((static_cast<long long>(now) - sent) / 2 - reply.clock);
    m_roundTripSamples[device][k] = mpManagerWrap(static_cast<long long>(now) + sent);
}

// Only a client in a game that is not local, told by device 0, leaves the whole session, since its
// host is gone. In the other cases just the sending device is removed.
void MpManager::onQuit(int device) {
    if (m_comms->IsHost() || m_comms->IsLocal() || device != 0)
        MP_RemovePlayer(device, false);
    else
        MP_Disconnect();
    if (m_comms)
        m_comms->CommsLog(Comms::LOG_INFO, "MpManager: Received MP_MESSAGE_QUIT");
}

// The host ignores this message, as it is the one that announces departures. The id is turned into
// a device first, and an id missing from the table ends the handling there.
void MpManager::onPlayerQuit(const u8* message, s32 length) {
    m_comms->CommsLog(Comms::LOG_INFO, "MpManager: Received MP_MESSAGE_PLAYER_QUIT");
    mpmsg::SPlayerQuit quit;
    if (m_comms->IsHost() || !mpmsg::read(message, length, quit))
        return;
    const int device = MP_GetDeviceIndexForPlayer(quit.playerId);
    if (device != mpmsg::NO_DEVICE)
        MP_RemovePlayer(device, false);
}

void MpManager::onPings(const u8* message, s32 length) {
    mpmsg::SPings pings;
    if (!mpmsg::read(message, length, pings))
        return;
    for (int i = 0; i < pings.count; ++i)
        MP_AddPingValueToPlayer(pings.pairs[i].device, pings.pairs[i].ping);
    // Comes after the loop so that the client's own measurement of its link to the host replaces a
    // value the message may have given for device 0.
    MP_AddPingValueToPlayer(0, m_comms->GetLastRttSample(0) & 0xFF);
}

void MpManager::onFinishedLoading(int device) {
    if (!m_comms->IsHost()) {
        m_comms->CommsLog(Comms::LOG_WARNING, "MP_HandleIncomingMessages client received MP_MESSAGE_FINISHEDLOADING");
        return;
    }
    if (device < 0 || device >= mp::DEVICE_SLOTS)
        return;
    // Requests go out only in SYNC_SAMPLING, so a client that finishes loading before the host has
    // reached that state waits at index 0.
    m_sampleIndex[device] = 0;
    // Flags left from an earlier round would let a late reply fill a slot of this one before its
    // request is sent.
    std::fill(std::begin(m_sampleAwaited[device]), std::end(m_sampleAwaited[device]), false);
    m_comms->CommsLog(Comms::LOG_INFO, "MP_HandleIncomingMessages client %d finished loading", device);
}

// The start moment in the host's session time is the message's session time
// plus its time left, whichever message of the countdown arrives first; the
// client's clock reads session time through its clock base.
void MpManager::onStartGame(const u8* message, s32 length) {
    mpmsg::SStartGame start;
    if (m_comms->IsHost() || m_startReferenceSet || !mpmsg::read(message, length, start))
        return;
    // With base 48960, session time 3000 and remaining 2000 the reference is 51960. A later
    // message with 3100 and 1900 gives the same 51960. The client starts once its clock passes
    // 53960, which is session time 5000.
    m_startReference = mpManagerWrap(static_cast<long long>(m_clockBase) + start.sessionTime + start.remaining -
                                     START_COUNTDOWN_MS);
    m_startReferenceSet = true;
    m_receivedTurnDelay = start.turnDelay;
    m_receivedSeed = start.seed;
    m_comms->CommsLog(Comms::LOG_INFO, "MpManager: STARTGAME in %d, timeSent %d currtime: %d",
                      static_cast<int>(start.remaining), static_cast<int>(start.sessionTime),
                      static_cast<int>(GetSessionTime()));
    // Called last, when reference, turn delay and seed are already stored.
    MP_OnStartGameReceived(start);
}

// --- Patches ----------------------------------------------------------------------

void MpManager::MP_InitReceivePatch() {
    // Has to run before a new set of patches: it is what lifts an earlier refusal and restarts the
    // file count, which also serves as the index of the next file.
    m_patchFilesReceived = 0;
    m_patchRefused = false;
    for (int i = 0; i < PATCH_FILES; ++i) {
        m_patches[i].clear();
        m_patchAccepted[i] = false;
    }
    MP_SetReadyToReceiveNewPatch();
}

void MpManager::MP_SetReadyToReceiveNewPatch() {
    m_patchReceiver.reset();
}

void MpManager::MP_SendPatchRequest(int first, int second) {
    mpmsg::SPatchRequest request;
    request.first = static_cast<u8>(first);
    request.second = static_cast<u8>(second);
    if (sendMessage(request, mp::ALL_DEVICES, true, "MP_SendPatchRequest: requestPatch"))
        m_comms->CommsLog(Comms::LOG_INFO, "Client sent patch request!");
}

void MpManager::MP_SendPatchFileReceivedSuccess() {
    if (sendMessage(mpmsg::SPatchReceived(), mp::ALL_DEVICES, true, "MP_SendPatchFileReceivedSuccess: patchReceived"))
        m_comms->CommsLog(Comms::LOG_INFO, "Client sent patch received success!");
}

// Null means that no accepted data exists for this file: not received yet, refused, or sent empty.
// The pointer stays usable until MP_InitReceivePatch clears the bytes it leads to.
const std::vector<u8>* MpManager::GetPatch(int index) const {
    if (index < 0 || index >= PATCH_FILES || !m_patchAccepted[index])
        return nullptr;
    return &m_patches[index];
}

// Files come one after another through a single receiver. Once a file is refused, further chunks
// are ignored until MP_InitReceivePatch is called.
void MpManager::onPatchChunk(const u8* message, s32 length) {
    mpmsg::SPatchChunk chunk;
    if (m_comms->IsHost() || m_patchRefused || MP_IsPatchingFinished() || !mpmsg::read(message, length, chunk))
        return;
    switch (m_patchReceiver.add(chunk)) {
    case CPatchReceiver::CHUNK_COMPLETE:
        break;
    default:
        return;
    }
    const int index = m_patchFilesReceived;
    // An empty file stands for no change. It is confirmed and counted like the others, but not
    // marked as accepted, so GetPatch gives null for it.
    if (m_patchReceiver.bytes().empty()) {
        m_comms->CommsLog(Comms::LOG_INFO, "Received empty patch file!");
    } else if (!acceptPatch(index, m_patchReceiver.bytes())) {
        // Never confirmed: the match cannot run on data the others do not have.
        m_patchRefused = true;
        MP_SetReadyToReceiveNewPatch();
        return;
    } else {
        MP_WritePatchToFile(index);
    }
    // Only now is the file confirmed, after its check has passed. The count then moves on to the
    // next index, and the receiver is emptied so that the next file does not continue this one.
    MP_SendPatchFileReceivedSuccess();
    ++m_patchFilesReceived;
    MP_SetReadyToReceiveNewPatch();
}

// An index other than PATCH_GAME_DATABASE is checked as a string table against the packaged
// strings, so another kind of patch file would need a branch of its own.
bool MpManager::acceptPatch(int index, const std::vector<u8>& bytes) {
    const bool valid = index == PATCH_GAME_DATABASE ? PatchValidation::checkGameDatabase(bytes)
                                                    : PatchValidation::checkStringTable(bytes, m_packagedStrings);
    if (!valid) {
        m_comms->CommsLog(Comms::LOG_ERROR, "MpManager: patch file %s refused", PATCH_FILE_NAME[index]);
        return false;
    }
    // Takes a copy, because onPatchChunk resets the receiver that owns these bytes right
    // afterwards.
    m_patches[index] = bytes;
    m_patchAccepted[index] = true;
    return true;
}

// Writes no file: the bytes stay in m_patches, and the index is passed on to MP_ApplyGamePatch.
void MpManager::MP_WritePatchToFile(int index) {
    MP_ApplyGamePatch(index);
}

void MpManager::MP_ApplyGamePatch(int) {}
