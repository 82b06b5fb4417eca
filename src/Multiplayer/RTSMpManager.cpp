/*
 * Keeps the match in step on every device: commands pass through the host, which gathers them
 * under a label, and a client enters a turn only once that label is acknowledged. Incoming
 * messages arrive in MP_HandleLockstepMessage, which records labels in m_turns and hands commands
 * to the match. The status checks read m_turns and take a tick back when a peer lags, while the
 * send methods empty m_entries and move m_currentLabel on. The turn delay must be set, by
 * MP_SyncSetStartGame on the host or MP_OnStartGameReceived on a client, before the host's labels
 * mean anything. OnTickSimulated feeds the hash check, whose failure ends in declareOutOfSync.
 */
#include "Multiplayer/RTSMpManager.h"

#include "Multiplayer/CMonotonicClock.h"

// The turns, as this device counts them. f is the match's count of ticks
// done; the tick being simulated is f, its turn f / 4. The host stamps a
// command made (or received) in turn T for 65 ms into turn D + T + 1 and
// gathers it in the message labelled D + T + 1, which it sends reliably at
// the last tick of turn T, so a client holds it D turns before it is due.
// On every other tick the host sends the newest unacknowledged commands
// message again, or an empty turn, so acknowledgements flow every tick.
// A client sends every tick: its own commands (reliably) labelled with its
// current turn, or an empty turn; the label tells the host how far it got.
//
// The turn delay follows the largest round trip at the last tick of each
// turn. When it grows by k, the k labels it skips go out in a turn-delay
// message that clients acknowledge without commands. When it shrinks, the
// open message stays open for one more turn, which keeps the labels
// gapless only after a decrease of one: so D falls by at most one a turn
// (a larger step would stamp commands for turns whose messages are gone).
//
// The check of the match: the state hash after the last tick of turn T
// rides behind the next commands (or empty) datagram to the host, and the
// host's behind its commands message to every client; each side compares
// every hash it gets with its own of that turn. A differing hash, or a
// command whose tick has already run, ends the match on every device as
// out of sync (the finder tells the others) with a dump of the state:
// never a silent desync.

#include "Gameplay/Core/Commands/Command.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using quarn::s32;
using quarn::u16;
using quarn::u32;
using quarn::u64;
using quarn::u8;

namespace {

// Indexed by the cause of an out-of-sync message, including one that a peer sent, so the order
// must follow the cause values. The assertion below checks the count, not the order.
const char* const CAUSE_TEXT[] = {
    "",
    "state hash differs",
    "command too late for its tick",
};
static_assert(sizeof(CAUSE_TEXT) / sizeof(CAUSE_TEXT[0]) == mpmsg::SOutOfSync::CAUSE_COUNT, "one text a cause");

// Rounds down: with four ticks a turn, ticks 8 to 11 all give turn 2.
int floorTurn(int tick) { return tick / RTSMpManager::TURN_TICKS; }

} // namespace

// One turn more than the one-way trip needs. A local session adds a whole turn before dividing,
// any other rounds to the nearest turn. A round trip of 0 gives 2 when local and 1 otherwise; a
// one-way trip of exactly one turn gives 3 and 2.
int RTSMpManager::TurnDelayFor(s32 roundTripMs, bool local) {
    // Half the round trip is the one-way time; a negative measurement counts as 0.
    const s32 half = std::max<s32>(roundTripMs, 0) / 2;
    return (half + (local ? TURN_MS : TURN_MS / 2)) / TURN_MS + 1;
}

RTSMpManager::RTSMpManager(const IClock& clock, IDatagramSocketFactory* sockets)
    : MpManager(clock, sockets), m_clock(clock) {
    // The turn state gets its starting values from the same reset that later matches use, so a new
    // field of that kind belongs there.
    MP_ResetTurnsManagement();
}

RTSMpManager::~RTSMpManager() = default;

namespace {
RTSMpManager* s_singleton = nullptr;
} // namespace

// Hands out the installed manager, or builds the program's own on first use. The clock is declared
// before the manager because the manager keeps a reference to it: statics are destroyed in reverse
// order, so the clock outlives it.
RTSMpManager& RTSMpManager::Singleton() {
    if (!s_singleton) {
        // Lives for the whole process, as the session may outlive any screen.
        static CMonotonicClock s_clock;
        static RTSMpManager s_program(s_clock);
        s_singleton = &s_program;
    }
    return *s_singleton;
}

// Puts another manager in place; the caller keeps ownership. After null, the next Singleton() call
// returns to the program's own manager, with whatever state it still holds.
void RTSMpManager::SetSingleton(RTSMpManager* manager) { s_singleton = manager; }

u32 RTSMpManager::now() const { return m_clock.nowMs(); }

// The line is passed as an argument of "%s", so a percent sign in it is printed and not taken for
// a conversion. Without a transport the line is dropped.
void RTSMpManager::CommsLog(int level, const char* line) {
    if (GetComms())
        GetComms()->CommsLog(level, "%s", line);
}

bool RTSMpManager::IsBluetoothTransport() const {
    return GetComms() && GetComms()->GetConnectionType() == Comms::CONNECTION_BLUETOOTH;
}

// --- Session --------------------------------------------------------------------

void RTSMpManager::MP_ResetGameDetails() {
    // The late-command record is cleared here and not in MP_ResetTurnsManagement. While
    // m_scheduleError stays set, RecordLateCommand and onCommands keep their old values.
    MpManager::MP_ResetGameDetails();
    m_scheduleError = false;
    m_lateCommandTime = 0;
    m_lateCurrentTime = 0;
    m_lastTurnReceived = 0;
    m_lateCommandName[0] = '\0';
    m_lastTurnTwice = 0;
    MP_ResetTurnsManagement();
}

// Forgets everything that belongs to one match's turns, but leaves the match pointer and
// m_currentLabel alone. MP_InitCommandsMessage sets the label again once the turn delay is known.
void RTSMpManager::MP_ResetTurnsManagement() {
    m_stalled = false;
    m_resendCountdown = 0;
    m_fastForward = false;
    m_hostWaiting = false;
    for (CTurnWindow& record : m_turns)
        record.Reset();
    m_deltaTurnDelay = 0;
    // Zero means that no delay has been chosen yet. MP_ComputeTurnExecutionDelay then takes the
    // measured value at once, without the limit on its fall and without a turn-delay message.
    m_turnDelay = 0;
    m_previousTurnDelay = 0;
    m_entries.clear();
    m_entryBytes = 0;
    // Hash slots are matched by turn number, so one left from the last match could be compared
    // with the same turn of the next.
    for (STurnHash& own : m_ownHashes)
        own = STurnHash();
    for (auto& device : m_peerHashes)
        for (STurnHash& peer : device)
            peer = STurnHash();
    m_hashPending = false;
    m_comparedTurns = 0;
    m_commandsSent = 0;
    m_seedReceived = false;
    m_outOfSync = false;
    m_outOfSyncTurn = -1;
    m_outOfSyncReason.clear();
    m_dumpPath.clear();
}

// The host's side of the start. The delay has to be settled first, because both the start
// parameters and the first label are made from it.
void RTSMpManager::MP_SyncSetStartGame() {
    MP_ComputeTurnExecutionDelay();
    // Clock synchronisation measured every round trip; without one the
    // delay of a round trip of nothing.
    if (m_turnDelay == 0)
        m_turnDelay = TurnDelayFor(0, IsLocal());
    m_previousTurnDelay = m_turnDelay;
    m_matchSeed = m_match ? m_match->GetSeed() : 0;
    // The base class keeps its own copy of the delay and seed for the start messages; the
    // m_turnDelay used in this file is a separate member.
    SetStartParameters(m_turnDelay, m_matchSeed);
    MP_InitCommandsMessage();
}

void RTSMpManager::MP_InitStartGame() {
    m_hostWaiting = false;
}

// The client's side of the start. It takes over the host's delay and seed, and works out how much
// slack this device has.
void RTSMpManager::MP_OnStartGameReceived(const mpmsg::SStartGame& start) {
    m_turnDelay = start.turnDelay;
    m_previousTurnDelay = m_turnDelay;
    MP_InitCommandsMessage();
    Comms* comms = GetComms();
    comms->CommsLog(Comms::LOG_INFO, "MSG StartGame turns ack-ed %d", m_turnDelay);
    const s32 roundTrip = comms->GetRtt(0);
    // The turns by which the host's delay exceeds what this client's own trip needs. With a delay
    // of 4 and a one-way trip of one turn this is 4 - 1 - 1 = 2. ClientCheckTurnStatus lets the
    // host's labels run that far ahead before it speeds up.
    m_deltaTurnDelay = m_turnDelay - 1 - (roundTrip / 2 + TURN_MS / 2) / TURN_MS;
    comms->CommsLog(Comms::LOG_INFO, "MSG StartGame delta turn delay for me %d", m_deltaTurnDelay);
    // The host's first message is labelled delay + 1, so no message ever comes for the turns
    // before it. With a delay of 2 the client acknowledges turns 0, 1 and 2 itself and first waits
    // for label 3; without this it would stall at tick 0.
    for (s32 turn = 0; turn <= m_turnDelay; ++turn)
        MP_AcknowledgeTurn(0, turn);
    // The seed is kept as well as passed on, since the match may be attached only later; SetMatch
    // then hands it over.
    m_matchSeed = start.seed;
    m_seedReceived = true;
    if (m_match)
        m_match->SetSeed(m_matchSeed);
}

// Attaches the match without owning it; null detaches it, and the methods that use m_match then
// skip that part. Works before or after the start message has arrived.
void RTSMpManager::SetMatch(ILockstepMatch* match) {
    m_match = match;
    // A client plays on the host's seed.
    if (m_match && m_seedReceived && !IsServer())
        m_match->SetSeed(m_matchSeed);
}

// A player without a name gets no connection message, but the match and the player record still
// learn that the player is gone.
void RTSMpManager::MP_RemoveGamePlayer(int playerId) {
    if (const char* name = MP_GetPlayerNameForPlayer(playerId))
        AddNewConnectionMsg(name, 2);
    if (m_match)
        m_match->PlayerQuit(playerId);
    MP_SetPlayerDisconnected(playerId);
}

// --- Commands -------------------------------------------------------------------

void RTSMpManager::MP_InitCommandsMessage() {
    m_entries.clear();
    m_entryBytes = 0;
    const int f = tickCount();
    // The host calls this at tick 0 or right after sending at the last tick of a turn, and in the
    // second case the next message belongs to the following turn. With a delay of 2, tick 0 gives
    // label 3, and after the send at tick 3 the label is 2 + 0 + 1 + 1 = 4.
    if (IsServer())
        m_currentLabel = m_turnDelay + floorTurn(f) + 1 + (f != 0 ? 1 : 0);
    else
        m_currentLabel = floorTurn(f);
}

// Serializes a local command and adds it to the open message. A length of 0 or one above
// MAX_COMMAND_BYTES is logged and the command dropped.
void RTSMpManager::AddCommand(const Command& command) {
    const unsigned int length = command.serialize(m_scratch, COMMAND_SCRATCH, Command::FLAG_MULTIPLAYER);
    if (length == 0 || length > static_cast<unsigned int>(MAX_COMMAND_BYTES)) {
        GetComms()->CommsLog(Comms::LOG_ERROR, "MpManager: MP_AddCommand packet error!!!!!!!!!!!!!!!!!!!!!!! cmdlen %d, msglen %d",
                             static_cast<int>(length), m_entryBytes);
    } else {
        MP_AddCommandBytes(m_scratch, static_cast<int>(length));
    }
    // Clearing the buffer at once is fine because MP_AddCommandBytes copied the record.
    std::memset(m_scratch, 0, sizeof m_scratch);
}

// Gathers one serialized record for the open message. A record that is null, empty, too long or
// beyond the remaining room is logged and dropped, and the entries already gathered stay as they
// are.
void RTSMpManager::MP_AddCommandBytes(const u8* record, int length) {
    // The body holds the label and every entry with its length byte.
    const int room = mpmsg::MAX_COMMANDS_MESSAGE - mp::COMMANDS_PREFIX_SIZE - mpmsg::COMMANDS_LABEL_SIZE;
    if (!record || length < 1 || length > MAX_COMMAND_BYTES || m_entryBytes + 1 + length > room) {
        if (GetComms())
            GetComms()->CommsLog(Comms::LOG_ERROR,
                                 "MpManager: MP_AddCommand packet error!!!!!!!!!!!!!!!!!!!!!!! cmdlen %d, msglen %d",
                                 length, m_entryBytes);
        return;
    }
    m_entries.emplace_back(record, record + length);
    // The length byte in front of each entry counts too: a record of 20 bytes uses 21 bytes of the
    // room.
    m_entryBytes += 1 + length;
    ++m_commandsSent;
}

// Ends the match on the first late command; later calls change nothing. RecordLateCommand has to
// be called before this, because it stops recording once the flag is set.
void RTSMpManager::SetLateCommandFlag() {
    const bool first = !m_scheduleError;
    m_scheduleError = true;
    if (first)
        declareOutOfSync(mpmsg::SOutOfSync::CAUSE_LATE_COMMAND, floorTurn(tickCount()),
                         CAUSE_TEXT[mpmsg::SOutOfSync::CAUSE_LATE_COMMAND], true);
}

// Keeps the details of the late command for as long as the flag is down. A long name is cut to the
// buffer, and null becomes an empty name.
void RTSMpManager::RecordLateCommand(u32 commandTime, int currentTime, const char* name) {
    if (m_scheduleError)
        return;
    m_lateCommandTime = commandTime;
    m_lateCurrentTime = currentTime;
    std::snprintf(m_lateCommandName, sizeof m_lateCommandName, "%s", name ? name : "");
}

// The time of the first tick of the turn that the open message is labelled with. With a delay of 2
// at tick 9, the turn is 2 and the stamp falls in turn 5; the label set after tick 7 is 2 + 1 + 1
// + 1 = 5 as well. Change this formula and the one in MP_InitCommandsMessage together.
u32 RTSMpManager::hostStamp() const {
    return static_cast<u32>((m_turnDelay + floorTurn(tickCount()) + 1) * TURN_MS + TURN_FIRST_TICK_MS);
}

// On the host a client's command gets the host's stamp and goes into the open message, so its
// sender also runs it only when it comes back from the host. On a client the command goes to the
// match with sender -1 and stamp 0.
void RTSMpManager::receiveCommand(const std::vector<u8>& entry, int device) {
    const bool host = IsServer();
    const int sender = host ? MP_GetPlayerIndexForDevice(device) : -1;
    // A device that has no player record cannot give commands.
    if (host && sender == mpmsg::NO_PLAYER)
        return;
    if (!m_match)
        return;
    // The flag clears itself, so one command is lost. Testing it after the sender and match checks
    // keeps a command that those reject from using it up.
    if (m_dropNextPeerCommand) {
        m_dropNextPeerCommand = false;
        GetComms()->CommsLog(Comms::LOG_WARNING, "MpManager: a received command dropped on purpose");
        return;
    }
    std::vector<u8> relay;
    ILockstepMatch::SReceived received;
    const u32 stamp = host ? hostStamp() : 0;
    if (!m_match->ReceiveCommand(entry.data(), static_cast<int>(entry.size()), sender, stamp, relay, received))
        return;
    if (host) {
        GetComms()->CommsLog(Comms::LOG_INFO, "Schedule command time %u curr_time %d", stamp, tickCount() * TICK_MS);
        MP_AddCommandBytes(relay.data(), static_cast<int>(relay.size()));
    }
}

// --- Turns ----------------------------------------------------------------------

void RTSMpManager::MP_AcknowledgeTurn(int device, s32 turn) {
    if (device < 0 || device >= mp::DEVICE_SLOTS)
        return;
    const CTurnWindow::E_ACK result = m_turns[device].Acknowledge(turn, !IsServer());
    // A label can come more than once, since unacknowledged messages are sent again and a client
    // repeats its current turn. The window reports it and only the last such turn is remembered.
    if (result == CTurnWindow::ACK_TWICE || result == CTurnWindow::ACK_BELOW_BASE)
        m_lastTurnTwice = turn;
}

// The newest label already sent is m_currentLabel - 1, so a client that has reported it has caught
// up with all it was given. True when there is no transport or no connected device.
bool RTSMpManager::MP_AreAllClientsSynced() const {
    const Comms* comms = GetComms();
    for (int d = 0; comms && d < mp::DEVICE_SLOTS; ++d)
        if (comms->IsDeviceConnected(d) && m_turns[d].GetHighest() < m_currentLabel - 1)
            return false;
    return true;
}

// Being behind by up to the turn delay is normal, as clients run that much later; only a gap above
// the delay plus LEFT_BEHIND_MARGIN counts.
bool RTSMpManager::MP_IsAClientLeftBehind() const {
    const Comms* comms = GetComms();
    const int turn = floorTurn(tickCount());
    for (int d = 0; comms && d < mp::DEVICE_SLOTS; ++d)
        if (comms->IsDeviceConnected(d) && turn - m_turns[d].GetHighest() > m_turnDelay + LEFT_BEHIND_MARGIN)
            return true;
    return false;
}

// Sets m_turnDelay from the slowest connected device and leaves the old value in
// m_previousTurnDelay, which ServerSendCommands compares afterwards. With no device connected the
// round trip counts as 0.
void RTSMpManager::MP_ComputeTurnExecutionDelay() {
    const Comms* comms = GetComms();
    if (!comms)
        return;
    s32 roundTrip = 0;
    for (int d = 0; d < mp::DEVICE_SLOTS; ++d) {
        if (!comms->IsDeviceConnected(d))
            continue;
        // One unmeasured device leaves both delays untouched, since the largest round trip is not
        // known yet.
        if (!comms->IsRttMeasured(d))
            return;
        roundTrip = std::max(roundTrip, comms->GetRtt(d));
    }
    m_previousTurnDelay = m_turnDelay;
    int delay = TurnDelayFor(roundTrip, IsLocal());
    // A rise is taken at once, a fall one step at a time: if the delay is 5 and the measurement
    // asks for 2, three calls give 4, 3 and 2.
    if (m_previousTurnDelay != 0 && delay < m_previousTurnDelay - 1)
        delay = m_previousTurnDelay - 1;
    m_turnDelay = delay;
    // A first delay needs no message to the clients, because no labels have been sent that it
    // could skip.
    if (delay == m_previousTurnDelay || m_previousTurnDelay == 0)
        return;
    GetComms()->CommsLog(Comms::LOG_ERROR, "Change turn delay old %d, new %d", m_previousTurnDelay, m_turnDelay);
    if (delay > m_previousTurnDelay)
        MP_SendTurnDelayDifference(delay - m_previousTurnDelay);
}

// Releases the labels that a larger delay jumps over. If the delay rises from 2 to 4 at tick 11,
// the open message has label 5 and the next will have 4 + 2 + 2 = 8, so the range is 6 to 7.
// Without it clients would stall at turn 6.
void RTSMpManager::MP_SendTurnDelayDifference(int difference) {
    const int f = tickCount();
    mpmsg::STurnDelay range;
    range.last = m_turnDelay + floorTurn(f) + (f != 0 ? 1 : 0);
    range.first = range.last + 1 - difference;
    sendLockstep(range, mp::ALL_DEVICES, true, "MP_SendTurnDelayDifference");
}

// The match takes back its tick, so the same tick is due again and the status check that held it
// is repeated.
void RTSMpManager::holdTick() {
    if (m_match)
        m_match->TakeBackTick();
}

void RTSMpManager::DecrementFrameCounter() { holdTick(); }

// Decides at the first tick of a turn whether the client may enter it; false means that the tick
// was taken back. The other ticks pass, since their turn has already been let through.
bool RTSMpManager::ClientCheckTurnStatus() {
    const int f = tickCount();
    if (f % TURN_TICKS != 0)
        return true;
    const s32 turn = floorTurn(f);
    const CTurnWindow& host = m_turns[0];
    if (!host.IsAcknowledged(turn)) {
        holdTick();
        // Only the first held tick of a stall sets the resend budget and start time; repeating
        // this each time would keep the budget full and the log growing.
        if (!m_stalled) {
            m_resendCountdown = STALL_RESENDS;
            m_stallStart = now();
            GetComms()->CommsLog(Comms::LOG_INFO, "CheckTurnStatus: Waiting for turn %d, frame %d", turn, f);
        }
        m_fastForward = false;
        m_stalled = true;
        return false;
    }
    // The turn that ends a stall does not judge fast forward; the next turn does that.
    if (m_stalled) {
        m_stalled = false;
        m_resendCountdown = 0;
    } else if (m_deltaTurnDelay + 1 < host.GetBase() - turn) {
        if (!m_fastForward)
            GetComms()->CommsLog(Comms::LOG_INFO, "Fast FWD enabled!! diff %d", host.GetBase() - turn);
        m_fastForward = true;
    } else {
        if (m_fastForward)
            GetComms()->CommsLog(Comms::LOG_INFO, "Fast FWD disabled!! diff %d", host.GetBase() - turn);
        m_fastForward = false;
    }
    return true;
}

// Decides at the last tick of a turn whether the host may go on. Waiting starts when a client is
// left behind, but ends only when all have caught up and every message is acknowledged, so the
// host does not flip between the two states.
bool RTSMpManager::ServerCheckTurnStatus() {
    if (tickCount() % TURN_TICKS != TURN_TICKS - 1)
        return true;
    if (m_hostWaiting) {
        if (MP_AreAllClientsSynced() && GetComms()->AllMessagesAcked()) {
            m_hostWaiting = false;
            m_stalled = false;
            GetComms()->CommsLog(Comms::LOG_INFO, "Server detect resume game, clients are synced");
            return true;
        }
        holdTick();
        return false;
    }
    if (MP_IsAClientLeftBehind()) {
        m_hostWaiting = true;
        m_stalled = true;
        m_stallStart = now();
        holdTick();
        GetComms()->CommsLog(Comms::LOG_INFO, "Server detect waiting is needed");
        return false;
    }
    return true;
}

// --- Sending --------------------------------------------------------------------

template <typename T>
bool RTSMpManager::sendLockstep(const T& message, int device, bool reliable, const char* what) {
    Comms* comms = GetComms();
    if (!comms)
        return false;
    u8 bytes[mp::MAX_DATAGRAM_SIZE] = {};
    UDPPacket packet(bytes, mp::HEADER_SIZE + mp::MP_MESSAGES_LENGTHS[T::TYPE]);
    if (!mpmsg::write(packet, message)) {
        comms->CommsLog(Comms::LOG_ERROR, "%s packet error", what);
        return false;
    }
    if (comms->PutMessageInQueue(bytes, packet.getMessageLen(), device, reliable, false) < 0) {
        comms->CommsLog(Comms::LOG_ERROR, "%s: message failed", what);
        return false;
    }
    return true;
}

// Adds the waiting hash behind the message in a datagram and returns the new length: 40 bytes
// become 53. When the hash does not fit, the length is unchanged and the hash stays pending for a
// later datagram.
s32 RTSMpManager::appendPendingHash(u8* datagram, s32 length, s32 capacity) {
    if (!m_hashPending)
        return length;
    const s32 hashLength = mp::MP_MESSAGES_LENGTHS[mp::MP_MESSAGE_TURNHASH];
    if (length + hashLength > capacity)
        return length;
    u8 bytes[mp::HEADER_SIZE + 16] = {};
    UDPPacket packet(bytes, mp::HEADER_SIZE + hashLength);
    mpmsg::STurnHash message;
    message.turn = m_pendingHash.turn;
    message.hash = m_pendingHash.hash;
    if (!mpmsg::write(packet, message))
        return length;
    // The hash was written as a packet of its own, so its empty header is left out of the copy.
    std::memcpy(datagram + length, bytes + mp::HEADER_SIZE, hashLength);
    m_hashPending = false;
    return length + hashLength;
}

// Sends the open message under m_currentLabel, even when it has no entries. The entries stay in
// place; the caller clears them with MP_InitCommandsMessage.
bool RTSMpManager::sendCommandsMessage(bool reliable, int device, const char* what) {
    Comms* comms = GetComms();
    u8 bytes[mp::MAX_DATAGRAM_SIZE] = {};
    UDPPacket packet(bytes, mp::HEADER_SIZE + mpmsg::MAX_COMMANDS_MESSAGE);
    mpmsg::SCommands message;
    message.label = m_currentLabel;
    message.entries = m_entries;
    if (!mpmsg::write(packet, message)) {
        comms->CommsLog(Comms::LOG_ERROR, "%s packet error", what);
        return false;
    }
    s32 length = packet.getMessageLen();
    // Must be read before appendPendingHash, which clears the flag. A datagram with a hash goes
    // out reliably, because the hash is not queued a second time.
    const bool hash = m_hashPending;
    length = appendPendingHash(bytes, length, mp::MAX_DATAGRAM_SIZE);
    if (length > LOGGED_COMMANDS_LENGTH)
        comms->CommsLog(Comms::LOG_INFO, "%s len %d", IsServer() ? "ServerSendCommand" : "ClientSendCommands",
                        static_cast<int>(length - 16));
    if (comms->PutMessageInQueue(bytes, length, device, reliable || hash, false) < 0) {
        comms->CommsLog(Comms::LOG_ERROR, "%s: message failed", what);
        return false;
    }
    return true;
}

// Sends the current label without commands. It is unreliable unless a hash rides along, as the
// next tick brings another. Clients ignore the label of a host's empty turn; only the host reads
// one.
bool RTSMpManager::sendEmptyTurn(int device, u16 size, const char* what) {
    Comms* comms = GetComms();
    u8 bytes[mp::MAX_DATAGRAM_SIZE] = {};
    UDPPacket packet(bytes, mp::HEADER_SIZE + mp::MP_MESSAGES_LENGTHS[mp::MP_MESSAGE_EMPTYTURN]);
    mpmsg::SEmptyTurn message;
    message.size = size;
    message.label = m_currentLabel;
    if (!mpmsg::write(packet, message)) {
        comms->CommsLog(Comms::LOG_ERROR, "%s packet error", what);
        return false;
    }
    const bool hash = m_hashPending;
    const s32 length = appendPendingHash(bytes, packet.getMessageLen(), mp::MAX_DATAGRAM_SIZE);
    if (comms->PutMessageInQueue(bytes, length, device, hash, false) < 0) {
        comms->CommsLog(Comms::LOG_ERROR, "%s: message failed", what);
        return false;
    }
    return true;
}

// For a turn in which no commands message goes out to carry the hash. Left waiting, it could be
// overwritten by the next turn's hash in OnTickSimulated. True when nothing is pending.
bool RTSMpManager::sendPendingHashAlone() {
    if (!m_hashPending)
        return true;
    mpmsg::STurnHash message;
    message.turn = m_pendingHash.turn;
    message.hash = m_pendingHash.hash;
    m_hashPending = false;
    return sendLockstep(message, IsServer() ? mp::ALL_DEVICES : 0, true, "MP_SendTurnHash");
}

// The host's send for each tick: the open message at the last tick of a turn, a resend or an empty
// turn on the others.
void RTSMpManager::ServerSendCommands() {
    Comms* comms = GetComms();
    if (!comms)
        return;
    const int f = tickCount();
    if (f % TURN_TICKS != TURN_TICKS - 1) {
        if (!comms->ResendLastMessage(mp::MP_MESSAGE_COMMANDS))
            sendEmptyTurn(mp::ALL_DEVICES, 0, "MP_ServerSendCommands");
        return;
    }
    MP_ComputeTurnExecutionDelay();
    // The open message must stay as it is, so this returns before MP_InitCommandsMessage would
    // drop its commands. If the delay falls from 4 to 3 in turn 2, the open label is 7, and
    // commands made in turn 3 are stamped for 3 + 3 + 1 = 7 too.
    if (m_turnDelay < m_previousTurnDelay) {
        comms->CommsLog(Comms::LOG_ERROR, "Turn delay decreased so do the magic!");
        // Makes the fall count once. If the next computation stops at an unmeasured device, the
        // pair would otherwise still look like a fall and hold the message for another turn.
        m_previousTurnDelay = m_turnDelay;
        sendPendingHashAlone();
        return;
    }
    sendCommandsMessage(true, mp::ALL_DEVICES, "MP_ServerSendCommands");
    MP_InitCommandsMessage();
}

// The client's send for each tick. A stalled client sends only until its resend budget is used up,
// and then returns early, which leaves newly gathered commands in m_entries for a later send.
void RTSMpManager::ClientSendCommands() {
    Comms* comms = GetComms();
    if (!comms)
        return;
    if (m_stalled) {
        if (m_resendCountdown <= 0)
            return;
        --m_resendCountdown;
    }
    if (m_stalled || !m_entries.empty()) {
        // During a stall this goes out reliably even without commands, so the host learns which
        // turn the client is stuck at.
        sendCommandsMessage(true, 0, "MP_ClientSendCommands");
    } else if (!m_hashPending && comms->ResendLastMessage(mp::MP_MESSAGE_COMMANDS)) {
        // The unacknowledged commands went again; they carry a label too.
    } else {
        sendEmptyTurn(0, mpmsg::COMMANDS_LABEL_SIZE, "MP_ClientSendCommands");
    }
    MP_InitCommandsMessage();
}

// --- Reconnection ---------------------------------------------------------------

void RTSMpManager::AttemptReconnect() {
    Comms* comms = GetComms();
    if (!comms)
        return;
    if (now() - comms->GetReconnectStart() <= Comms::RECONNECT_TIMEOUT_MS) {
        MP_ClientSendReconnectMessage();
        return;
    }
    comms->CommsLog(Comms::LOG_ERROR, "Reconnect has failed! remove player");
    comms->ClearReconnect();
    MP_RemovePlayer(0, true);
}

// The request is unreliable because AttemptReconnect repeats it. A local player without a valid
// device slot sends NO_DEVICE.
void RTSMpManager::MP_ClientSendReconnectMessage() {
    mpmsg::SReconnect message;
    const int device = MP_GetDeviceIndexForPlayer(GetLocalPlayerId());
    message.device = static_cast<u8>(device >= 0 && device < mp::DEVICE_SLOTS ? device : mpmsg::NO_DEVICE);
    GetComms()->CommsLog(Comms::LOG_ERROR, "MP_ClientSendReconnectMessage: sendReconnect");
    if (sendLockstep(message, 0, false, "MP_ClientSendReconnectMessage: sendReconnect"))
        GetComms()->CommsLog(Comms::LOG_ERROR, "MP_ClientSendReconnectMessage: sendReconnect success");
}

// The device is identified by the transport's index, not by the number inside the message. It is
// marked connected before the reliable reply is queued.
void RTSMpManager::onReconnect(const u8* message, s32 length, int device) {
    mpmsg::SReconnect reconnect;
    Comms* comms = GetComms();
    // A device the host still holds (its sends failed, the host's did not) is taken back too.
    if (!IsServer() || !mpmsg::read(message, length, reconnect) ||
        !(comms->IsDeviceOnReconnect(device) || comms->IsDeviceConnected(device)))
        return;
    comms->CommsLog(Comms::LOG_INFO, "Comms: Received reconnect from %d", device);
    comms->Connected(device);
    sendLockstep(mpmsg::SReconnectAccepted(), device, true, "SendAcceptedReconnectTo");
    comms->CommsLog(Comms::LOG_INFO, "Comms: Device %d successfully reconnected !", device);
}

// A stall may have used up its resends while the connection was down. The client would then stay
// silent and the host would not learn its turn, so the budget is filled again.
void RTSMpManager::onReconnectAccepted(int device) {
    Comms* comms = GetComms();
    if (IsServer() || device != 0)
        return;
    comms->CommsLog(Comms::LOG_INFO, "Reconnect accepted by server, we are back in business !");
    comms->ClearReconnect();
    if (m_stalled && m_resendCountdown == 0)
        m_resendCountdown = STALL_RESENDS;
}

// --- Incoming -------------------------------------------------------------------

void RTSMpManager::MP_HandleLockstepMessage(const u8* message, s32 length, int device) {
    switch (message[0]) {
    case mp::MP_MESSAGE_COMMANDS:
        onCommands(message, length, device);
        break;
    case mp::MP_MESSAGE_EMPTYTURN:
        onEmptyTurn(message, length, device);
        break;
    case mp::MP_MESSAGE_TURNDELAY:
        onTurnDelay(message, length, device);
        break;
    case mp::MP_MESSAGE_RECONNECT:
        onReconnect(message, length, device);
        break;
    case mp::MP_MESSAGE_RECONNECT_ACCEPTED:
        onReconnectAccepted(device);
        break;
    case mp::MP_MESSAGE_TURNHASH:
        onTurnHash(message, length, device);
        break;
    case mp::MP_MESSAGE_OUTOFSYNC:
        onOutOfSync(message, length, device);
        break;
    default:
        break;
    }
}

void RTSMpManager::onCommands(const u8* message, s32 length, int device) {
    mpmsg::SCommands commands;
    // A client hears only its host.
    if (!mpmsg::read(message, length, commands) || (!IsServer() && device != 0))
        return;
    // Stops at the first late command, so the value still shows the last label received before the
    // error.
    if (!m_scheduleError)
        m_lastTurnReceived = commands.label;
    // On the host the label is the client's current turn, on a client it is the turn in which
    // these commands are due.
    MP_AcknowledgeTurn(device, commands.label);
    for (const std::vector<u8>& entry : commands.entries)
        receiveCommand(entry, device);
}

// Tells the host how far a client without commands has got, which feeds the left-behind and synced
// checks.
void RTSMpManager::onEmptyTurn(const u8* message, s32 length, int device) {
    mpmsg::SEmptyTurn empty;
    if (!IsServer() || !mpmsg::read(message, length, empty))
        return;
    MP_AcknowledgeTurn(device, empty.label);
}

void RTSMpManager::onTurnDelay(const u8* message, s32 length, int device) {
    mpmsg::STurnDelay range;
    if (IsServer() || device != 0 || !mpmsg::read(message, length, range))
        return;
    // These turns have no commands; acknowledging them is what lets ClientCheckTurnStatus pass
    // them. Both ends are included.
    for (s32 turn = range.first; turn <= range.last; ++turn)
        MP_AcknowledgeTurn(device, turn);
}

// --- The check of the match -----------------------------------------------------

void RTSMpManager::OnTickSimulated() {
    const int f = tickCount();
    if (!m_match || m_outOfSync || f % TURN_TICKS != TURN_TICKS - 1)
        return;
    const s32 turn = floorTurn(f);
    // A ring by turn number: the own hash must be stored before the loop below, since compareHash
    // reads it from this slot.
    STurnHash& own = m_ownHashes[turn % HASH_HISTORY];
    own.turn = turn;
    own.hash = m_match->StateHash();
    CGameLog::debug("lockstep turn %d hash %016llx", int(turn), static_cast<unsigned long long>(own.hash));
    m_pendingHash = own;
    m_hashPending = true;
    for (int d = 0; d < mp::DEVICE_SLOTS && !m_outOfSync; ++d) {
        const STurnHash& peer = m_peerHashes[d][turn % HASH_HISTORY];
        if (peer.turn == turn)
            compareHash(d, turn, peer.hash);
    }
}

// Whichever side finishes a turn last makes the comparison. If this device has the hash of that
// turn it compares now, otherwise the peer's hash is kept for OnTickSimulated.
void RTSMpManager::onTurnHash(const u8* message, s32 length, int device) {
    mpmsg::STurnHash hash;
    if (!mpmsg::read(message, length, hash) || device < 0 || device >= mp::DEVICE_SLOTS)
        return;
    if (!IsServer() && device != 0)
        return;
    const STurnHash& own = m_ownHashes[hash.turn % HASH_HISTORY];
    // The slot is shared by turns HASH_HISTORY apart, so the stored turn number has to match.
    if (own.turn == hash.turn) {
        compareHash(device, hash.turn, hash.hash);
        return;
    }
    STurnHash& kept = m_peerHashes[device][hash.turn % HASH_HISTORY];
    kept.turn = hash.turn;
    kept.hash = hash.hash;
}

// Expects the own hash of the turn to be in its slot, which both callers check first.
void RTSMpManager::compareHash(int device, s32 turn, u64 hash) {
    // Emptied first, so the same hash is not compared twice.
    m_peerHashes[device][turn % HASH_HISTORY] = STurnHash();
    const u64 own = m_ownHashes[turn % HASH_HISTORY].hash;
    if (own == hash) {
        // Now and then the log says the devices still agree.
        if (++m_comparedTurns % AGREED_TURNS_LOGGED == 0)
            CGameLog::log("Multiplayer: %d turn hashes agreed with the other devices (turn %d)", m_comparedTurns,
                          static_cast<int>(turn));
        return;
    }
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s: turn %d, here %016llx, device %d %016llx",
                  CAUSE_TEXT[mpmsg::SOutOfSync::CAUSE_HASH], static_cast<int>(turn),
                  static_cast<unsigned long long>(own), device, static_cast<unsigned long long>(hash));
    declareOutOfSync(mpmsg::SOutOfSync::CAUSE_HASH, turn, reason, true);
}

// Takes over a peer's verdict. When the host passes it on to all devices, the finder gets it back
// too, but has already declared it and ignores it.
void RTSMpManager::onOutOfSync(const u8* message, s32 length, int device) {
    mpmsg::SOutOfSync found;
    if (!mpmsg::read(message, length, found) || (!IsServer() && device != 0))
        return;
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s on device %d in turn %d", CAUSE_TEXT[found.cause], device,
                  static_cast<int>(found.turn));
    // A host tells the other clients; a client heard it from the host.
    declareOutOfSync(found.cause, found.turn, reason, IsServer());
}

// The first cause wins and later ones are ignored, which also stops the message from going round
// in circles. The fields are set before writeDump, which uses the turn in the file name.
void RTSMpManager::declareOutOfSync(int cause, s32 turn, const std::string& reason, bool tellPeers) {
    if (m_outOfSync)
        return;
    m_outOfSync = true;
    m_outOfSyncTurn = turn;
    m_outOfSyncReason = reason;
    CGameLog::error("Multiplayer: out of sync (%s)", reason.c_str());
    writeDump();
    if (!tellPeers || !GetComms())
        return;
    mpmsg::SOutOfSync message;
    message.cause = static_cast<u8>(cause);
    message.turn = turn;
    // A reliable message goes out at once; the session ends soon after.
    sendLockstep(message, IsServer() ? mp::ALL_DEVICES : 0, true, "MP_SendOutOfSync");
}

// Saves the match's state as text for comparison between devices. Without a match there is nothing
// to write, and without a folder only the size is logged.
void RTSMpManager::writeDump() {
    if (!m_match)
        return;
    const std::string dump = m_match->StateDump();
    if (m_dumpFolder.empty()) {
        CGameLog::error("Multiplayer: out-of-sync state (%zu bytes) not written: no dump folder", dump.size());
        return;
    }
    char name[96];
    // The player id keeps files of several devices apart in one folder: turn 12 of player 1 gives
    // outofsync-turn12-player1.txt. An existing file of that name is overwritten.
    std::snprintf(name, sizeof name, "/outofsync-turn%d-player%d.txt", static_cast<int>(m_outOfSyncTurn),
                  GetLocalPlayerId());
    const std::string path = m_dumpFolder + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        CGameLog::error("Multiplayer: cannot write the out-of-sync state to %s", path.c_str());
        return;
    }
    const bool written = std::fwrite(dump.data(), 1, dump.size(), file) == dump.size();
    // The file is closed first, whatever fwrite returned, and a failing close counts as an error
    // because buffered data may be written only then.
    if (std::fclose(file) != 0 || !written) {
        CGameLog::error("Multiplayer: the out-of-sync state in %s is incomplete", path.c_str());
        return;
    }
    // Set only for a complete file, so a path that is not empty names a full dump.
    m_dumpPath = path;
    CGameLog::error("Multiplayer: out-of-sync state written to %s", path.c_str());
}
