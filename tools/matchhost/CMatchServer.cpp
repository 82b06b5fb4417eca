#include "matchhost/CMatchServer.h"

// The match server stands where a host device would, with everything of a
// host but the match itself.
//
// Gathering: the session runs as a host on its own socket; each client that
// joins asks for the patch files (one request, then one confirmation per
// file), and the files go out one at a time, a file's chunks only once the
// previous file is confirmed, because a client puts one file together at a
// time. A device whose name is not one of the room's (when names are given)
// is kicked. Once every player is in and has both files, each gets the
// start-loading message with its player id and the four records, built
// from the details each client advertised (race, colour, team, rating).
//
// Loading: the session's clock synchronisation runs as on a host; at its
// end the turn delay D is fixed from the largest round trip and the start
// messages carry it.
//
// Playing: the tick counter f advances every 66 ms of this clock. A tick
// whose f mod 4 is not 3 sends one datagram (the newest unacknowledged
// commands message again, else an empty turn carrying the open message's
// label), so acknowledgements keep flowing. The last tick of turn T sends
// the open commands message reliably to everyone and opens the next one,
// labelled D + T + 2. A client's commands are taken into the open message
// with the execution time 65 ms into turn D + T + 1 (T the turn now), the
// same stamp a host gives its own. A command that claims another player
// than the sender's is dropped: the server relays only what a peer may
// issue. At a turn's end the server holds the turns (waiting) while a
// client is more than D + 5 turns behind, until every client has reported
// the last label and every reliable datagram was acknowledged.
//
// Hashes: every player sends its state hash after the last tick of each
// turn. The server has no match of its own to hash, so it stands between
// the players: once every connected player's hash of a turn is in, alike
// they go back as the agreed hash (each player compares it with its own, as
// it would a host's), apart every player is told the match is out of sync.
// A player that never sends a turn's hash holds only that turn's verdict; a
// player left alone gets none.

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstring>

using quarn::s32;
using quarn::u16;
using quarn::u32;
using quarn::u8;

namespace {

s32 signedSince(u32 now, u32 then) {
    return static_cast<s32>(now - then);
}

} // namespace

CMatchServer::CMatchServer(const IClock& clock, IDatagramSocketFactory* sockets, const SSettings& settings)
    : MpManager(clock, sockets), m_clock(clock), m_settings(settings) {
    m_settings.players = std::max(1, std::min(m_settings.players, MAX_PLAYERS));
}

bool CMatchServer::Start() {
    Comms::SNetworkOptions options;
    options.hostPort = m_settings.port;
    SetNetworkOptions(options);
    SetLoadingParameters(m_settings.level, m_settings.gameType);
    // The transport counts the host as one of the players of a room.
    SetMaxNbPlayers(m_settings.players + 1);
    MP_StartServer(true);
    m_startedAt = now();
    if (!GetComms() || GetComms()->GetState() == Comms::COMMS_IDLE || GetPort() == 0) {
        CGameLog::error("Match server: the host socket could not be opened");
        m_phase = PHASE_FAILED;
        return false;
    }
    GetComms()->SetLocalDeviceName("match server");
    GetComms()->UpdateDiscoverPacket();
    return true;
}

quarn::u16 CMatchServer::GetPort() const {
    return GetComms() ? GetComms()->GetHostPort() : 0;
}

void CMatchServer::Update() {
    Comms* comms = GetComms();
    if (!comms || m_phase == PHASE_OVER || m_phase == PHASE_FAILED)
        return;
    comms->update();
    switch (m_phase) {
    case PHASE_GATHERING:
        gather();
        break;
    case PHASE_LOADING:
        dropStrangers();
        if (MP_SyncPlayers()) {
            m_phase = PHASE_PLAYING;
        } else if (connectedClients() == 0 || signedSince(now(), m_startedAt) > static_cast<s32>(m_settings.startLimitMs)) {
            CGameLog::error("Match server: the match did not start");
            m_phase = PHASE_FAILED;
        }
        break;
    case PHASE_PLAYING:
        play();
        break;
    default:
        break;
    }
}

template <typename T>
bool CMatchServer::queueMessage(const T& message, int device, bool reliable, const char* what) {
    std::vector<u8> bytes = mpmsg::datagram(message);
    if (bytes.empty()) {
        GetComms()->CommsLog(Comms::LOG_ERROR, "%s memory overflow", what);
        return false;
    }
    if (GetComms()->PutMessageInQueue(bytes.data(), static_cast<s32>(bytes.size()), device, reliable, false) < 0) {
        GetComms()->CommsLog(Comms::LOG_ERROR, "%s message failed", what);
        return false;
    }
    return true;
}

// --- Gathering ------------------------------------------------------------------

bool CMatchServer::admitted(int device) const {
    if (m_settings.names.empty())
        return true;
    const SDeviceDetails* details = GetComms()->GetDeviceDetails(device);
    return details && std::find(m_settings.names.begin(), m_settings.names.end(), details->name) != m_settings.names.end();
}

void CMatchServer::gather() {
    Comms& comms = *GetComms();
    for (int n = 0; n < 1024; ++n) {
        s32 length = 0;
        int device = 0;
        const u8* message = comms.RecvData(length, device);
        if (!message)
            break;
        if (length >= 1)
            onPatchMessage(device, message[0]);
    }
    int ready = 0;
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d) {
        if (!comms.IsDeviceConnected(d)) {
            m_patchSend[d] = SPatchSend();
            continue;
        }
        if (!admitted(d)) {
            kick(d, "is not a player of this room");
            continue;
        }
        sendPatchChunks(d);
        ready += m_patchSend[d].file == PATCH_FILES ? 1 : 0;
    }
    if (ready >= m_settings.players) {
        startLoading();
    } else if (signedSince(now(), m_startedAt) > static_cast<s32>(m_settings.startLimitMs)) {
        CGameLog::error("Match server: %d of %d players came", ready, m_settings.players);
        m_phase = PHASE_FAILED;
    }
}

void CMatchServer::kick(int device, const char* why) {
    Comms& comms = *GetComms();
    comms.CommsLog(Comms::LOG_WARNING, "Match server: %s %s", comms.GetDeviceDetails(device)->name, why);
    queueMessage(mpmsg::SKick(), device, false, "Match server: kick");
    comms.RemoveDevice(device);
}

void CMatchServer::dropStrangers() {
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
        if (GetComms()->IsDeviceConnected(d) && playerRecordOfDevice(d) < 0)
            kick(d, "came after the match was set");
}

void CMatchServer::onPatchMessage(int device, int type) {
    if (device <= 0 || device >= mp::DEVICE_SLOTS)
        return;
    SPatchSend& send = m_patchSend[device];
    if (type == mp::MP_MESSAGE_PATCHREQUEST && send.file < 0) {
        GetComms()->CommsLog(Comms::LOG_INFO, "Start sending to %d", device);
        send.file = 0;
        send.nextChunk = 0;
    } else if (type == mp::MP_MESSAGE_PATCHRECEIVED && send.file >= 0 && send.file < PATCH_FILES && send.nextChunk < 0) {
        ++send.file;
        send.nextChunk = 0;
    }
}

void CMatchServer::sendPatchChunks(int device) {
    SPatchSend& send = m_patchSend[device];
    if (send.file < 0 || send.file >= PATCH_FILES || send.nextChunk < 0)
        return;
    const std::vector<u8>& file = m_settings.patches[send.file];
    const int size = static_cast<int>(std::min<size_t>(file.size(), mpmsg::PATCH_MAX_SIZE));
    const int chunks = std::max(1, (size + mpmsg::PATCH_CHUNK_SIZE - 1) / mpmsg::PATCH_CHUNK_SIZE);
    Comms& comms = *GetComms();
    for (int n = 0; n < CHUNKS_PER_FRAME && send.nextChunk < chunks; ++n) {
        if (comms.GetSentQueueLength(device) >= MAX_UNACKED_CHUNKS)
            return;
        mpmsg::SPatchChunk chunk;
        const int at = send.nextChunk * mpmsg::PATCH_CHUNK_SIZE;
        chunk.number = static_cast<u8>(send.nextChunk);
        chunk.remaining = static_cast<u16>(size - at);
        std::copy_n(file.begin() + at, std::min(mpmsg::PATCH_CHUNK_SIZE, size - at), chunk.data);
        if (!queueMessage(chunk, device, true, "Match server: patch chunk"))
            return;
        ++send.nextChunk;
    }
    if (send.nextChunk >= chunks) {
        comms.CommsLog(Comms::LOG_INFO, "Sent patch file finished for device %d, file size: %d", device, size);
        send.nextChunk = -1;
    }
}

void CMatchServer::startLoading() {
    Comms& comms = *GetComms();
    MP_ResetPlayersDetails();
    int playerId = 1;
    for (int d = 1; d < mp::DEVICE_SLOTS && playerId <= m_settings.players; ++d) {
        if (!comms.IsDeviceConnected(d) || m_patchSend[d].file != PATCH_FILES)
            continue;
        const SDeviceDetails& details = *comms.GetDeviceDetails(d);
        // The client's details block: [3] race, [4] colour, [5] team, [7..8] rating.
        const u8 choices[mpmsg::CHOICES_SIZE] = {details.gameDetails[3], details.gameDetails[4], details.gameDetails[5],
                                                 details.gameDetails[7], details.gameDetails[8]};
        MP_AddPlayerDetails(details.name, d, playerId++, choices);
    }
    comms.EnterGame();
    dropStrangers();
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
        if (comms.IsDeviceConnected(d))
            MP_ServerSendStartLoading(d);
    comms.CommsLog(Comms::LOG_INFO, "Match server: %d players loading level %d", playerId - 1, m_settings.level);
    m_phase = PHASE_LOADING;
}

// --- Start ------------------------------------------------------------------------

void CMatchServer::MP_SyncSetStartGame() {
    m_turnDelay = 0;
    m_tick = 0;
    computeTurnDelay();
    if (m_turnDelay == 0)
        m_turnDelay = 1;
    SetStartParameters(m_turnDelay, m_settings.seed);
    initCommandsMessage();
}

void CMatchServer::MP_InitStartGame() {
    m_tick = 0;
    m_waiting = false;
    std::fill(std::begin(m_highest), std::end(m_highest), 0);
    m_nextTickTime = now();
    initCommandsMessage();
}

// --- Turns ----------------------------------------------------------------------------

int CMatchServer::connectedClients() const {
    int count = 0;
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
        count += GetComms()->IsDeviceConnected(d) || GetComms()->IsDeviceOnReconnect(d) ? 1 : 0;
    return count;
}

void CMatchServer::play() {
    dropStrangers();
    MP_HandleIncomingMessages();
    if (!GetComms() || connectedClients() == 0) {
        CGameLog::log("Match server: every player has left; the match is over");
        m_phase = PHASE_OVER;
        return;
    }
    for (int n = 0; n < MAX_TICKS_PER_FRAME && signedSince(now(), m_nextTickTime) >= 0; ++n) {
        // A held tick is tried again one tick later.
        tick();
        m_nextTickTime += TICK_MS;
    }
    if (signedSince(now(), m_nextTickTime) >= 0)
        m_nextTickTime = now();
}

bool CMatchServer::tick() {
    if (m_tick % TICKS_PER_TURN == TICKS_PER_TURN - 1) {
        if (m_waiting) {
            if (!allClientsSynced() || !GetComms()->AllMessagesAcked())
                return false;
            m_waiting = false;
            GetComms()->CommsLog(Comms::LOG_INFO, "Server detect resume game, clients are synced");
        } else if (aClientLeftBehind()) {
            m_waiting = true;
            GetComms()->CommsLog(Comms::LOG_INFO, "Server detect waiting is needed");
            return false;
        }
    }
    sendTurn();
    ++m_tick;
    return true;
}

void CMatchServer::sendTurn() {
    Comms& comms = *GetComms();
    if (m_tick % TICKS_PER_TURN != TICKS_PER_TURN - 1) {
        if (comms.ResendLastMessage(mp::MP_MESSAGE_COMMANDS))
            return;
        mpmsg::SEmptyTurn empty;
        empty.size = static_cast<u16>(mpmsg::COMMANDS_LABEL_SIZE + m_commandsBytes);
        empty.label = m_commands.label;
        queueMessage(empty, mp::ALL_DEVICES, false, "Match server: empty turn");
        return;
    }
    const int previous = m_turnDelay;
    computeTurnDelay();
    if (m_turnDelay < previous) {
        // The open message waits a turn, so that the labels stay gapless.
        comms.CommsLog(Comms::LOG_ERROR, "Turn delay decreased so do the magic!");
        return;
    }
    if (!queueMessage(m_commands, mp::ALL_DEVICES, true, "MP_ServerSendCommands"))
        comms.CommsLog(Comms::LOG_ERROR, "MP_ServerSendCommands: message failed");
    initCommandsMessage();
}

void CMatchServer::initCommandsMessage() {
    m_commands.entries.clear();
    m_commandsBytes = 0;
    m_commands.label = m_turnDelay + m_tick / TICKS_PER_TURN + 1 + (m_tick != 0 ? 1 : 0);
}

int CMatchServer::computeTurnDelay() {
    const Comms& comms = *GetComms();
    s32 roundTrip = 0;
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
        if (comms.IsDeviceConnected(d))
            roundTrip = std::max(roundTrip, comms.GetRtt(d));
    if (roundTrip == Comms::INITIAL_RTT_MS)
        return m_turnDelay;
    const int previous = m_turnDelay;
    m_turnDelay = (roundTrip / 2 + TURN_MS / 2) / TURN_MS + 1;
    if (m_turnDelay == previous || previous == 0)
        return m_turnDelay;
    if (m_turnDelay > previous)
        sendTurnDelayDifference(m_turnDelay - previous);
    GetComms()->CommsLog(Comms::LOG_ERROR, "Change turn delay old %d, new %d", previous, m_turnDelay);
    return m_turnDelay;
}

void CMatchServer::sendTurnDelayDifference(int grown) {
    const int started = m_tick != 0 ? 1 : 0;
    mpmsg::STurnDelay delay;
    delay.first = m_turnDelay + m_tick / TICKS_PER_TURN + 1 + started - grown;
    delay.last = m_turnDelay + m_tick / TICKS_PER_TURN + started;
    queueMessage(delay, mp::ALL_DEVICES, true, "MpManager: MP_SendTurnDelayDifference");
}

void CMatchServer::acknowledge(int device, s32 label) {
    if (device > 0 && device < mp::DEVICE_SLOTS)
        m_highest[device] = std::max(m_highest[device], label);
}

bool CMatchServer::allClientsSynced() const {
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
        if (GetComms()->IsDeviceConnected(d) && m_highest[d] < m_commands.label - 1)
            return false;
    return true;
}

bool CMatchServer::aClientLeftBehind() const {
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
        if (GetComms()->IsDeviceConnected(d) && m_tick / TICKS_PER_TURN - m_highest[d] > m_turnDelay + LEFT_BEHIND_TURNS)
            return true;
    return false;
}

int CMatchServer::commandPlayerOffset(const std::vector<u8>& record) {
    if (record.size() <= static_cast<size_t>(COMMAND_SIZE_OFFSET))
        return -1;
    // A two-byte size (bit 7 of its first byte) moves the fields after it one byte on.
    return (record[COMMAND_SIZE_OFFSET] & 0x80) != 0 ? 11 : 10;
}

void CMatchServer::MP_HandleLockstepMessage(const u8* message, s32 length, int device) {
    if (m_phase != PHASE_PLAYING || length < 1)
        return;
    switch (message[0]) {
    case mp::MP_MESSAGE_COMMANDS:
        onCommands(message, length, device);
        break;
    case mp::MP_MESSAGE_EMPTYTURN: {
        mpmsg::SEmptyTurn empty;
        if (mpmsg::read(message, length, empty))
            acknowledge(device, empty.label);
        break;
    }
    case mp::MP_MESSAGE_RECONNECT:
        onReconnect(device);
        break;
    case mp::MP_MESSAGE_TURNHASH:
        onTurnHash(message, length, device);
        break;
    default:
        break;
    }
}

void CMatchServer::onCommands(const u8* message, s32 length, int device) {
    mpmsg::SCommands received;
    if (!mpmsg::read(message, length, received))
        return;
    acknowledge(device, received.label);
    const int player = MP_GetPlayerIndexForDevice(device);
    const u32 stamp = static_cast<u32>((m_turnDelay + m_tick / TICKS_PER_TURN + 1) * TURN_MS + TICK_MS - 1);
    for (std::vector<u8>& record : received.entries) {
        const int at = commandPlayerOffset(record);
        if (at < 0 || static_cast<size_t>(at) >= record.size() || player == mpmsg::NO_PLAYER || record[at] != player) {
            GetComms()->CommsLog(Comms::LOG_WARNING, "Match server: a command from device %d for another player refused",
                                 device);
            ++m_commandsRefused;
            continue;
        }
        const int entryBytes = 1 + static_cast<int>(record.size());
        if (3 + mpmsg::COMMANDS_LABEL_SIZE + m_commandsBytes + entryBytes > mpmsg::MAX_COMMANDS_MESSAGE) {
            GetComms()->CommsLog(Comms::LOG_ERROR, "MP_ServerSendCommands packet error");
            ++m_commandsRefused;
            continue;
        }
        for (int b = 0; b < 4; ++b)
            record[COMMAND_TIME_OFFSET + b] = static_cast<u8>(stamp >> (8 * b));
        m_commands.entries.push_back(record);
        m_commandsBytes += entryBytes;
        ++m_commandsRelayed;
    }
}

void CMatchServer::onTurnHash(const u8* message, s32 length, int device) {
    mpmsg::STurnHash received;
    if (!mpmsg::read(message, length, received) || received.turn < 0 || device <= 0 || device >= mp::DEVICE_SLOTS ||
        playerRecordOfDevice(device) < 0 || m_turnOutOfSync >= 0)
        return;
    STurnHashes& turn = m_hashes[received.turn % HASH_TURNS_KEPT];
    if (turn.turn != received.turn) {
        // A turn this far back has had its verdict, or never will.
        if (turn.turn > received.turn)
            return;
        turn = STurnHashes();
        turn.turn = received.turn;
    }
    turn.sent[device] = true;
    turn.hash[device] = received.hash;
    Comms& comms = *GetComms();
    int first = -1;
    int judged = 0;
    for (int d = 1; d < mp::DEVICE_SLOTS; ++d) {
        if (!comms.IsDeviceConnected(d) || playerRecordOfDevice(d) < 0)
            continue;
        if (!turn.sent[d])
            return;
        ++judged;
        if (first < 0) {
            first = d;
        } else if (turn.hash[d] != turn.hash[first]) {
            comms.CommsLog(Comms::LOG_ERROR, "Match server: out of sync in turn %d (device %d %016llx, device %d %016llx)",
                           static_cast<int>(received.turn), first, static_cast<unsigned long long>(turn.hash[first]), d,
                           static_cast<unsigned long long>(turn.hash[d]));
            m_turnOutOfSync = received.turn;
            mpmsg::SOutOfSync found;
            found.cause = mpmsg::SOutOfSync::CAUSE_HASH;
            found.turn = received.turn;
            queueMessage(found, mp::ALL_DEVICES, true, "Match server: out of sync");
            return;
        }
    }
    // A player left alone has nobody to agree with.
    if (judged < 2) {
        turn = STurnHashes();
        return;
    }
    mpmsg::STurnHash agreed;
    agreed.turn = received.turn;
    agreed.hash = turn.hash[first];
    turn = STurnHashes();
    if (queueMessage(agreed, mp::ALL_DEVICES, true, "Match server: agreed turn hash"))
        ++m_turnsAgreed;
}

void CMatchServer::onReconnect(int device) {
    Comms& comms = *GetComms();
    if (!comms.IsDeviceOnReconnect(device))
        return;
    comms.CommsLog(Comms::LOG_INFO, "Comms: Received reconnect from %d", device);
    comms.Connected(device);
    queueMessage(mpmsg::SReconnectAccepted(), device, false, "Match server: reconnect accepted");
    comms.CommsLog(Comms::LOG_INFO, "Comms: Device %d successfully reconnected !", device);
}
