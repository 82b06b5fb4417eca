/*
 * Runs a match's datagram transport over one socket and a fixed table of devices, each slot
 * holding a peer's address, state, unacknowledged datagrams and received numbers. update is the
 * frame step: by m_state it discovers, joins or accepts, or exchanges game traffic, then resends,
 * acknowledges, pings and drops silent devices. Incoming datagrams go from receiveLoop through
 * OnDataRecv to walkMessages, which handles the transport's own messages and puts the rest into
 * m_ring. Outgoing messages pass PutMessageInQueue, which has the header written, and end in
 * sendToDevice.
 */
#include "Multiplayer/Comms.h"

// Reliable delivery. Each datagram carries in its header the sender's view
// of what it has received from the addressee (highest number and a 32-bit
// mask), so every datagram, reliable or not, acknowledges. A reliable
// datagram is kept with its header bytes until acknowledged and sent again
// after the round-trip time plus 132 ms; at most 31 are in flight per
// device, later ones wait in the queue for an acknowledgement.
//
// What the receiver trusts: a reliable number is taken only inside the
// window a real sender can use (CReceivedNumbers), and only recorded (so
// acknowledged) once every message it carries has room in the ring: a
// datagram dropped for a full ring is sent again, never acknowledged and
// lost. Acknowledgements remove only datagrams that were really sent. A
// round-trip time not yet measured is a flag, not the value 1000.
//
// A send may call the session manager back (MP_RemovePlayer), which may
// empty the device's queue or the whole table: code that walks a queue
// stops at once after a failed send and touches nothing it held.

#include "Multiplayer/CMessageWalker.h"
#include "Multiplayer/CUdpSocket.h"
#include "Multiplayer/GamePacket.h"
#include "Multiplayer/UDPPacket.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using quarn::s32;
using quarn::u32;
using quarn::u8;

// The session manager hands the match's log lines on at their levels.
static_assert(int(Comms::LOG_INFO) == int(IRTSMpManager::LOG_INFO) &&
                  int(Comms::LOG_WARNING) == int(IRTSMpManager::LOG_WARNING) &&
                  int(Comms::LOG_ERROR) == int(IRTSMpManager::LOG_ERROR),
              "the transport's log levels are the multiplayer seam's");

namespace {

// The send failures that mean the peer or the network is gone.
bool isConnectionError(int errorNumber) {
    // Other errors leave the peer in place: sendToDevice reports them as SEND_NOT_SENT and removes
    // nobody.
    return errorNumber == EPIPE || errorNumber == ECONNRESET || errorNumber == ENETDOWN || errorNumber == ENETUNREACH ||
           errorNumber == EHOSTUNREACH;
}

// A sample below 0, as a clock difference read as signed can be, counts as 0, and one above the
// maximum counts as the maximum, which limits how far a single stray reading can move the average.
s32 clampSample(s32 sample) {
    return std::min(std::max(sample, 0), Comms::MAX_RTT_SAMPLE_MS);
}

// The whole buffer is cleared first, so the copy of at most NAME_SIZE characters ends in a zero
// and nothing of an older, longer name remains behind it. A null source gives an empty name.
void copyName(char (&to)[SDeviceDetails::NAME_BUFFER], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from)
        std::memcpy(to, from, strnlen(from, SDeviceDetails::NAME_SIZE));
}

} // namespace

Comms::Comms(ICommsServices& services, const IClock& clock, IDatagramSocketFactory* sockets)
    : m_services(services), m_clock(clock), m_sockets(sockets) {}

Comms::~Comms() {
    // Forced, so that the reconnect exception in CleanUp cannot keep the socket and the devices.
    CleanUp(true);
}

// Takes ownership of the socket; one held before is destroyed by the assignment. m_state is left
// alone, so update does not read from the socket while the state is still COMMS_IDLE.
void Comms::AttachSocket(std::unique_ptr<IDatagramSocket> socket, E_CONNECTION type, bool host) {
    m_socket = std::move(socket);
    m_connectionType = type;
    m_host = host;
}

// --- Device table ----------------------------------------------------------

bool Comms::IsDeviceConnected(int index) const {
    return validDevice(index) && m_devices[index].state == DEVICE_CONNECTED;
}

bool Comms::IsDeviceKnown(int index) const {
    return validDevice(index) && m_devices[index].state != DEVICE_FREE;
}

bool Comms::IsDeviceOnReconnect(int index) const {
    return validDevice(index) && m_devices[index].state == DEVICE_RECONNECTING;
}

bool Comms::IsConnected() const {
    return GetConnectedDevicesNo() > 0;
}

// Also brings a reconnecting device back to connected. A free slot is ignored, so the device must
// have been added first.
void Comms::Connected(int index) {
    if (!IsDeviceKnown(index))
        return;
    m_devices[index].state = DEVICE_CONNECTED;
    UpdateDiscoverPacket();
}

void Comms::SetDeviceReconnecting(int index) {
    if (!IsDeviceKnown(index))
        return;
    m_devices[index].state = DEVICE_RECONNECTING;
    // The u32 clock is stored as s32; ManageAttemptReconnect casts it back, which restores the
    // same bits before the difference is taken.
    m_devices[index].details.reconnectTime = static_cast<s32>(now());
}

int Comms::GetDevicesNo() const {
    return static_cast<int>(std::count_if(std::begin(m_devices), std::end(m_devices),
                                          [](const SDevice& d) { return d.state != DEVICE_FREE; }));
}

int Comms::GetConnectedDevicesNo() const {
    return static_cast<int>(std::count_if(std::begin(m_devices), std::end(m_devices),
                                          [](const SDevice& d) { return d.state == DEVICE_CONNECTED; }));
}

int Comms::GetDevicesRemainingNo() const {
    return static_cast<int>(std::count_if(std::begin(m_devices), std::end(m_devices), [](const SDevice& d) {
        return d.state == DEVICE_CONNECTED || d.state == DEVICE_RECONNECTING;
    }));
}

// Takes the lowest free slot. ConnectToServer_LocalWiFi relies on this: after the table is
// cleared, the chosen host gets slot 0, where a client expects it. A local host's own record lands
// there in the same way when the table is empty.
int Comms::GetFreeDeviceSlot() const {
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i)
        if (m_devices[i].state == DEVICE_FREE)
            return i;
    return -1;
}

int Comms::GetDeviceIdxFromMenu(int row) const {
    // row counts down only on occupied slots, because && skips row-- for a free one: with slots 0,
    // 2 and 5 in use, row 1 gives slot 2.
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i)
        if (m_devices[i].state != DEVICE_FREE && row-- == 0)
            return i;
    return -1;
}

// The device starts as DEVICE_KNOWN: it can be addressed with includeKnown, but
// UpdateReliableManagement and UpdatePing pass over it until Connected is called. Returns -1 and
// changes nothing when the table is full.
int Comms::AddDevice(const SDeviceDetails& record) {
    const int slot = GetFreeDeviceSlot();
    if (slot < 0)
        return -1;
    SDevice& device = m_devices[slot];
    device.details = record;
    device.details.name[SDeviceDetails::NAME_SIZE] = '\0';
    device.state = DEVICE_KNOWN;
    return slot;
}

void Comms::RemoveDevice(int index) {
    if (!validDevice(index))
        return;
    SDevice& device = m_devices[index];
    device.details = SDeviceDetails();
    // Sending and receiving numbers restart together for the slot's next device. Were an old
    // highest number of 500 kept, the new device's number 0 would lie 500 behind it and be refused
    // as too old.
    device.nextSequence = 0;
    device.received.reset();
    device.sent.clear();
    device.lastSendTime = 0;
    device.lastSample = 0;
    device.pingSendTime = 0;
    device.hasReceived = false;
    device.lastReceiveTime = 0;
    // The smoothed round-trip time stays as it was.
    device.state = DEVICE_FREE;
    UpdateDiscoverPacket();
}

void Comms::ClearDevicesList() {
    CommsLog(LOG_INFO, "Comms: ClearDevicesList()\n");
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i)
        RemoveDevice(i);
}

// A datagram's sender is identified by its address alone. Devices on reconnect match too, so their
// datagrams still arrive under their old slot.
int Comms::GetPeerIndexFromAddress(const SSocketAddress& address) const {
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i)
        if (m_devices[i].state != DEVICE_FREE && m_devices[i].details.address == address)
            return i;
    return -1;
}

const SDeviceDetails* Comms::GetDeviceDetails(int index) const {
    return IsDeviceKnown(index) ? &m_devices[index].details : nullptr;
}

SDeviceDetails* Comms::GetDeviceDetailsForUpdate(int index) {
    return IsDeviceKnown(index) ? &m_devices[index].details : nullptr;
}

// The name comes from the first source that has one: SetLocalDeviceName, the profile's login name,
// then the machine's host name up to its first dot, as in alpha for alpha.local. The last two are
// read again on each call, and the returned pointer refers to a member buffer that a later call
// may rewrite.
const char* Comms::GetLocalDeviceName() {
    if (m_localName[0])
        return m_localName;
    copyName(m_resolvedName, m_services.MP_GetProfileLoginName());
    if (m_resolvedName[0])
        return m_resolvedName;
    char host[256] = {};
    // One byte less than the buffer is offered, since gethostname need not terminate a name it
    // cuts; the last byte stays zero.
    if (gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    if (char* dot = std::strchr(host, '.'))
        *dot = '\0';
    copyName(m_resolvedName, host);
    CommsLog(LOG_INFO, "Comms: GetLocalDeviceName is %s\n", m_resolvedName);
    return m_resolvedName;
}

void Comms::SetLocalDeviceName(const char* name) {
    copyName(m_localName, name);
    CommsLog(LOG_INFO, "Comms: SetLocalDeviceName %s\n", m_localName);
}

// Byte 2 of the game details carries the number of connected devices, which SendDeviceDetails
// sends out. A local host's own record is not in DEVICE_CONNECTED, hence the added 1: two joined
// clients give 3.
void Comms::UpdateDiscoverPacket() {
    const bool local = m_connectionType == CONNECTION_LOCAL_WIFI || m_connectionType == CONNECTION_BLUETOOTH;
    m_gameDetails[2] = static_cast<u8>(GetConnectedDevicesNo() + (local ? 1 : 0));
}

bool Comms::IsLocal() {
    if (m_connectionType == CONNECTION_LOCAL_WIFI || m_connectionType == CONNECTION_BLUETOOTH)
        return true;
    if (m_connectionType == CONNECTION_ONLINE)
        return false;
    CommsLog(LOG_ERROR, "Comms: Connection type invalid\n");
    SetErrCode(ERR_CONNECTION_TYPE);
    return false;
}

// The byte 2 given here lasts until the next Connected or RemoveDevice, which count it anew.
void Comms::SetGameDetails(const u8 (&details)[SDeviceDetails::GAME_DETAILS_SIZE]) {
    std::memcpy(m_gameDetails, details, sizeof m_gameDetails);
}

// --- Sending ---------------------------------------------------------------

bool Comms::reachable(int index, bool includeKnown) const {
    if (!validDevice(index))
        return false;
    const E_DEVICE_STATE state = m_devices[index].state;
    if (state == DEVICE_CONNECTED)
        return true;
    // A host's slot 0 is its own record.
    return includeKnown && state != DEVICE_FREE && !(m_host && index == 0);
}

// An unreliable datagram carries nextSequence as well, but queueOne does not advance the number
// for it, and OnDataRecv checks and records numbers only for reliable ones.
void Comms::writeHeader(u8* bytes, bool reliable, int device) const {
    const SDevice& slot = m_devices[device];
    SDatagramHeader header;
    header.reliable = reliable;
    header.sequence = slot.nextSequence;
    header.highest = slot.received.highest();
    header.mask = slot.received.mask();
    header.write(bytes);
}

// Only a transport failure stops the loop; a datagram the system refused
// for one device is reported once all have had theirs.
template <typename Send>
int Comms::toEveryDevice(bool includeKnown, Send send) {
    // SEND_UNREACHABLE for one device leaves this at SEND_OK: a host has then lost that one peer,
    // and the others still get the datagram.
    int result = SEND_OK;
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i) {
        if (!reachable(i, includeKnown))
            continue;
        const int one = send(i);
        if (one == SEND_TRANSPORT_FAILED)
            return one;
        if (one == SEND_NOT_SENT)
            result = one;
    }
    return result;
}

// bytes must begin with HEADER_SIZE bytes kept free, because the header is written into the
// caller's buffer. With ALL_DEVICES the same buffer gets a new header for each device; that works
// because queueOne has sent or copied the bytes before the next device's turn.
int Comms::PutMessageInQueue(u8* bytes, s32 length, int device, bool reliable, bool includeKnown) {
    if (!bytes || length < mp::HEADER_SIZE || length > mp::MAX_DATAGRAM_SIZE) {
        CommsLog(LOG_ERROR, "Comms: PutMessageInQueue refused a datagram of %d bytes\n", static_cast<int>(length));
        return SEND_UNREACHABLE;
    }
    if (device == mp::ALL_DEVICES)
        return toEveryDevice(includeKnown, [&](int i) { return queueOne(bytes, length, i, reliable); });
    if (!reachable(device, includeKnown)) {
        CommsLog(LOG_WARNING, "Comms: PutMessageInQueue to not connected device id: %d, broacast: %d\n", device,
                 includeKnown ? 1 : 0);
        return SEND_UNREACHABLE;
    }
    return queueOne(bytes, length, device, reliable);
}

// An unreliable datagram is sent at once and forgotten. A reliable one is kept under the next
// number, and is sent at once if the window allows or left for SendMessageFromQueue if not. The
// number advances only when the entry is queued, and entries are added at the back, so the queue
// stays in ascending order.
int Comms::queueOne(u8* bytes, s32 length, int device, bool reliable) {
    SDevice& slot = m_devices[device];
    writeHeader(bytes, reliable, device);
    if (!reliable) {
        slot.lastSendTime = now();
        const int result = sendToDevice(bytes, length, device);
        return result < 0 ? result : SEND_OK;
    }
    SPacketData entry;
    entry.sequence = slot.nextSequence;
    entry.sendTime = now();
    entry.length = static_cast<u32>(length);
    entry.device = device;
    // The spread is measured from the oldest unacknowledged number, not by the queue's length: if
    // 5 is missing while 6 to 20 are acknowledged, 5 still limits what may go out. This keeps new
    // numbers within the receiver's AHEAD_LIMIT.
    if (!slot.sent.empty() && slot.nextSequence - slot.sent.front().sequence > SEND_WINDOW_SPREAD) {
        CommsLog(LOG_INFO, "Comms: PutMessageInQueue send failed because we have too may messages not acked\n");
    } else {
        slot.lastSendTime = now();
        const int result = sendToDevice(bytes, length, device);
        // The device may be gone now; its number stays unused.
        if (sendFailed(result))
            return result;
        entry.sent = true;
    }
    // The copy includes the header as written now, so a resend repeats these acknowledgement
    // fields, not newer ones.
    entry.bytes.assign(bytes, bytes + length);
    slot.sent.push_back(std::move(entry));
    ++slot.nextSequence;
    return SEND_OK;
}

// Sends the bytes as they stand: no header is written and nothing is kept for a resend.
int Comms::SendData(const u8* bytes, s32 length, int device, bool includeKnown) {
    if (device == mp::ALL_DEVICES)
        return toEveryDevice(includeKnown, [&](int i) { return sendToDevice(bytes, length, i); });
    if (!reachable(device, includeKnown)) {
        CommsLog(LOG_WARNING, "Comms: SendData to not connected device id: %d, broacast: %d\n", device,
                 includeKnown ? 1 : 0);
        return SEND_UNREACHABLE;
    }
    return sendToDevice(bytes, length, device);
}

int Comms::sendToDevice(const u8* bytes, s32 length, int device) {
    // No Bluetooth layer is built: its sends go nowhere and succeed.
    if (m_connectionType == CONNECTION_BLUETOOTH)
        return SEND_OK;
    if (!m_socket) {
        CommsLog(LOG_ERROR, "Comms: Senddata without a socket, client: %d\n", device);
        return SEND_TRANSPORT_FAILED;
    }
    int errorNumber = 0;
    // The wait for room is bounded by SEND_WAIT_MS. Failing to get it is held against the
    // transport as a whole, not against the device: CleanUp closes the socket and empties the
    // table, unless it keeps both for a reconnect in an online game.
    const IDatagramSocket::E_WAIT wait = m_socket->waitWritable(SEND_WAIT_MS, errorNumber);
    if (wait != IDatagramSocket::WAIT_READY) {
        if (wait == IDatagramSocket::WAIT_FAILED) {
            CommsLog(LOG_ERROR, "Comms: Senddata select failed\n");
            SetErrCode(ERR_SEND_WAIT);
        } else {
            CommsLog(LOG_ERROR, "Comms: Senddata no free socket found!! client: %d\n", device);
            SetErrCode(ERR_SEND_TIMEOUT);
        }
        CleanUp(false);
        return SEND_TRANSPORT_FAILED;
    }
    const SSocketAddress to = m_devices[device].details.address;
    if (m_socket->sendTo(to, bytes, static_cast<size_t>(length), errorNumber))
        return SEND_OK;
    // The device stays connected after such a refusal, and a datagram already in its queue goes
    // out again after its resend time.
    if (!isConnectionError(errorNumber)) {
        CommsLog(LOG_WARNING, "Comms: Senddata sendto refused for client: %d, err %d\n", device, errorNumber);
        return SEND_NOT_SENT;
    }
    CommsLog(LOG_ERROR, "Comms: Senddata sendto failed for client: %d\n", device);
    SetErrCode(ERR_SEND_CONNECTION);
    // A host has lost one client and goes on, so its result lets toEveryDevice continue. A client
    // has lost the host, its only peer, and reports a transport failure, which stops the loop.
    if (m_host) {
        CommsLog(LOG_WARNING, "Comms: Senddata error so remove client: %d\n", device);
        m_services.MP_RemovePlayer(device, false);
        return SEND_UNREACHABLE;
    }
    m_services.MP_RemovePlayer(device, false);
    return SEND_TRANSPORT_FAILED;
}

// Repeats the newest queued datagram of a connected device if its first message, whose type byte
// lies right behind the header, has the given type. The datagram keeps its number, so a receiver
// that already has it drops the copy as a duplicate.
bool Comms::ResendLastMessage(int type) {
    bool result = false;
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i) {
        SDevice& slot = m_devices[i];
        if (slot.state != DEVICE_CONNECTED || slot.sent.empty())
            continue;
        if (slot.sent.back().sequence - slot.sent.front().sequence > SEND_WINDOW_SPREAD + 1)
            continue;
        SPacketData& newest = slot.sent.back();
        if (newest.bytes.size() > static_cast<size_t>(mp::HEADER_SIZE) && newest.bytes[mp::HEADER_SIZE] == type) {
            // Both fields are set before the send, because a failed send can empty the queue and
            // leave newest dangling. Without sent, applyAcknowledgements would not remove an entry
            // that had still been waiting for the window.
            newest.sent = true;
            newest.sendTime = now();
            const int sent = sendToDevice(newest.bytes.data(), static_cast<s32>(newest.length), i);
            if (sendFailed(sent)) {
                CommsLog(LOG_WARNING, "Comms: SendData from queue failed for %d\n", i);
                continue;
            }
        }
        slot.lastSendTime = now();
        result = true;
    }
    return result;
}

// Entries that still wait for the window count as unacknowledged too. Devices on reconnect are
// left out, so they cannot hold the answer at false.
bool Comms::AllMessagesAcked() const {
    return std::none_of(std::begin(m_devices), std::end(m_devices),
                        [](const SDevice& d) { return d.state == DEVICE_CONNECTED && !d.sent.empty(); });
}

int Comms::SendTimeSynctoClient(int device, s32 clockValue) {
    u8 bytes[mp::HEADER_SIZE + 9] = {};
    UDPPacket packet(bytes, sizeof bytes);
    packet.addByte(mp::MP_MESSAGE_TIMESYNC);
    // The client gets its smoothed round-trip time beside the clock value. The type byte and two
    // ints make 1 + 4 + 4 = 9 bytes behind the header.
    packet.addInt(validDevice(device) ? m_devices[device].rtt : 0);
    packet.addInt(clockValue);
    packet.packMessage();
    if (packet.isPacketError())
        CommsLog(LOG_ERROR, "Comms: SendTimeSynctoClient memory overflow\n");
    const int result = PutMessageInQueue(bytes, packet.getMessageLen(), device, true, false);
    if (result < 0)
        CommsLog(LOG_ERROR, "Comms: SendTimeSynctoClient error: %d\n", result);
    return result;
}

// --- Reliability step --------------------------------------------------------

void Comms::UpdateReliableManagement() {
    const u32 spacing = m_state == COMMS_IN_GAME ? ACK_SPACING_IN_GAME_MS : ACK_SPACING_MS;
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i) {
        if (m_devices[i].state != DEVICE_CONNECTED)
            continue;
        // False means that a send failed and the device, or the whole table, may be gone, so
        // nothing more is done for this slot. The loop can go on because the state test at its top
        // skips freed slots.
        if (!SendMessageFromQueue(i))
            continue;
        SDevice& slot = m_devices[i];
        // Datagrams from queueOne carry the received numbers, so a separate acknowledgement is
        // needed only after a silence longer than spacing. Resends from SendMessageFromQueue do
        // not count here: they leave lastSendTime alone, and their stored headers hold older
        // acknowledgements.
        if (now() - slot.lastSendTime <= spacing)
            continue;
        if (!slot.received.empty() && SendMessageAcknowledge(i) < 0) {
            CommsLog(LOG_WARNING, "Comms SendMessageAcknowledge failed for %d\n", i);
            continue;
        }
        // Also reached when nothing reliable has arrived yet; the device is then looked at again
        // after another spacing.
        slot.lastSendTime = now();
    }
}

bool Comms::SendMessageFromQueue(int device) {
    SDevice& slot = m_devices[device];
    if (slot.sent.empty())
        return true;
    const u32 oldest = slot.sent.front().sequence;
    // With a round-trip time of 80 ms and the margin of 132 ms, an entry is resent once more than
    // 212 ms have passed since its last send. Resends are not counted or limited; a peer that has
    // fallen silent is left to CheckAndRemoveIdleDevices.
    const u32 resendAfter = static_cast<u32>(slot.rtt) + RESEND_MARGIN_MS;
    for (size_t i = 0; i < slot.sent.size(); ++i) {
        SPacketData& entry = slot.sent[i];
        if (entry.sent) {
            if (now() - entry.sendTime <= resendAfter)
                continue;
        } else {
            // Acknowledgements are applied in the receive step and not during this walk, so oldest
            // holds for all entries of the loop.
            if (entry.sequence - oldest > SEND_WINDOW_SPREAD)
                continue;
            CommsLog(LOG_INFO, "Comms: send queued message to %d\n", device);
            entry.sent = true;
        }
        // Set before the send, because entry must not be touched after a failed one. The next
        // resend is timed from here.
        entry.sendTime = now();
        const int result = sendToDevice(entry.bytes.data(), static_cast<s32>(entry.length), device);
        if (sendFailed(result)) {
            // The queue may have been emptied by the failure: touch nothing.
            CommsLog(LOG_WARNING, "Comms: SendData from queue failed for %d\n", device);
            return false;
        }
    }
    return true;
}

// The message is a bare type byte, and what counts is the header that queueOne writes before it.
// It goes unreliably: an acknowledgement that had to be acknowledged itself would never come to an
// end.
int Comms::SendMessageAcknowledge(int device) {
    u8 bytes[mp::HEADER_SIZE + 1] = {};
    bytes[mp::HEADER_SIZE] = mp::MP_MESSAGE_ACK;
    return PutMessageInQueue(bytes, sizeof bytes, device, false, false);
}

// Sets the starting value and lets UpdateRtt work for this device. m_pingNumber is shared by all
// devices, so its reset restarts the numbering for all of them.
void Comms::InitRtt(int device, s32 milliseconds) {
    if (!validDevice(device))
        return;
    m_devices[device].rtt = clampSample(milliseconds);
    m_devices[device].rttMeasured = true;
    m_pingNumber = 0;
    CommsLog(LOG_INFO, "Comms: InitRtt for client %d, value %d\n", device, static_cast<int>(m_devices[device].rtt));
}

void Comms::UpdateRtt(int device) {
    if (!IsDeviceConnected(device))
        return;
    SDevice& slot = m_devices[device];
    // Measurement starts with InitRtt.
    if (!slot.rttMeasured)
        return;
    // A moving average that gives the new sample a tenth of the weight: 100 ms and a sample of 200
    // give (9000 + 2000) / 100 = 110.
    slot.rtt = (slot.rtt * 90 + slot.lastSample * 10) / 100;
}

// Only a host starts pings. While the match loads, no ping datagram goes out, but
// MP_ServerSendPings is still called for each connected device.
void Comms::UpdatePing() {
    if (!m_host || now() - m_lastPingRound <= PING_INTERVAL_MS)
        return;
    const bool loading = m_services.MP_IsGameStateLoading();
    bool pinged[mp::DEVICE_SLOTS] = {};
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i) {
        if (m_devices[i].state != DEVICE_CONNECTED)
            continue;
        if (loading) {
            pinged[i] = true;
            continue;
        }
        // Set before the send, as handlePing measures the round trip from it. The ping carries the
        // previous lastSample, which is how the client learns a time that only the host measures.
        m_devices[i].pingSendTime = now();
        if (SendPingPacket(i, m_pingNumber, m_devices[i].lastSample) < 0)
            CommsLog(LOG_WARNING, "Comms: SendPingPacket failed for %d\n", i);
        else
            pinged[i] = true;
    }
    // A second pass after the sending loop, so that a device whose ping failed is left out and the
    // callback runs only when all pings are on their way.
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i)
        if (pinged[i])
            m_services.MP_ServerSendPings(i);
    m_lastPingRound = now();
    // Raised after the round: if the round sent number 7, m_pingNumber is now 8, and handlePing
    // accepts answers with 8 - 1 = 7.
    ++m_pingNumber;
}

// Used in both directions: a host sends the round's number with its last sample, a client returns
// the number with the value 0.
int Comms::SendPingPacket(int device, s32 number, s32 value) {
    UDPPacket packet(m_pingScratch, mp::HEADER_SIZE + mp::MP_MESSAGES_LENGTHS[mp::MP_MESSAGE_PING]);
    packet.addByte(mp::MP_MESSAGE_PING);
    packet.addInt(number);
    packet.addInt(value);
    packet.packMessage();
    if (packet.isPacketError())
        CommsLog(LOG_ERROR, "Comms: SendPingPacket memory overflow\n");
    return PutMessageInQueue(m_pingScratch, packet.getMessageLen(), device, false, false);
}

void Comms::CheckAndRemoveIdleDevices() {
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i) {
        const SDevice& slot = m_devices[i];
        // A device that has not been heard from since it got its slot has no receive time to judge
        // by, so it is not removed here.
        if (slot.state != DEVICE_CONNECTED || !slot.hasReceived || now() - slot.lastReceiveTime <= IDLE_TIMEOUT_MS)
            continue;
        CommsLog(LOG_INFO, "Removed idle player id: %d\n", i);
        m_services.MP_RemovePlayer(i, true);
    }
}

// Ends the wait that SetDeviceReconnecting began. Ordinary data from the device does not end it;
// the state has to be changed through Connected before the time-out.
void Comms::ManageAttemptReconnect() {
    for (int i = 0; i < mp::DEVICE_SLOTS; ++i) {
        const SDevice& slot = m_devices[i];
        if (slot.state != DEVICE_RECONNECTING)
            continue;
        if (now() - static_cast<u32>(slot.details.reconnectTime) <= RECONNECT_TIMEOUT_MS)
            continue;
        CommsLog(LOG_INFO, "Comms: Remove player because he did not reconnect in time\n");
        m_services.MP_RemovePlayer(i, true);
    }
}

// One frame's work. Receiving comes first, so acknowledgements that have just arrived save their
// datagrams from being resent, and the idle check sees the newest receive times. A receive step
// that returns false skips everything after it for this frame.
bool Comms::update() {
    bool received = true;
    switch (m_state) {
    case COMMS_IDLE:
        return true;
    case COMMS_DISCOVERING:
        received = UpdateDiscoverServers();
        break;
    case COMMS_CONNECTING:
        received = m_host ? UpdateAcceptClients() : UpdateConnectToServer();
        break;
    case COMMS_IN_GAME:
        received = UpdateInGameCommunication();
        break;
    }
    if (!received)
        return false;
    // Joins expire only after the frame's datagrams were handled, so a join read in this frame
    // still connects its slot.
    if (m_host && m_state == COMMS_CONNECTING)
        ExpirePendingJoins();
    UpdateReliableManagement();
    UpdatePing();
    ManageAttemptReconnect();
    CheckAndRemoveIdleDevices();
    return true;
}

// --- Receiving ---------------------------------------------------------------

// Takes waiting datagrams, at most a frame's worth, and hands each with its
// sender's slot (-1 unknown) to the step. A failed receive records the
// step's error code and ends the loop; the loop itself succeeds then.
template <typename Handle>
bool Comms::receiveLoop(int errorCode, const char* failure, Handle handle) {
    // A send inside the loop may shut the transport down and close the socket.
    for (int n = 0; n < MAX_DATAGRAMS_PER_FRAME && m_socket; ++n) {
        size_t length = 0;
        SSocketAddress from;
        int errorNumber = 0;
        const IDatagramSocket::E_RECEIVE received =
            m_socket->receiveFrom(m_receiveBuffer, sizeof m_receiveBuffer, length, from, errorNumber);
        if (received == IDatagramSocket::RECEIVE_NOTHING)
            break;
        if (received == IDatagramSocket::RECEIVE_FAILED) {
            CommsLog(LOG_ERROR, "%s err %d\n", failure, errorNumber);
            SetErrCode(errorCode);
            break;
        }
        // The slot is looked up anew for each datagram, because the one before may have added or
        // removed a device.
        const E_RECEIVED result = handle(GetPeerIndexFromAddress(from), from, static_cast<s32>(length));
        if (result == RECEIVED_FAILED)
            return false;
        if (result == RECEIVED_STOP)
            break;
    }
    return true;
}

bool Comms::UpdateInGameCommunication() {
    if (!m_socket || m_connectionType == CONNECTION_BLUETOOTH)
        return true;
    return receiveLoop(ERR_RECEIVE, "Comms: UpdateInGameCommunication recvfrom failed", [this](int slot, const SSocketAddress&, s32 length) {
        // No slot is given out during the game: a datagram from an unlisted address is dropped and
        // the loop goes on.
        if (slot < 0) {
            CommsLog(LOG_WARNING, "Comms: Received message from unknown peer INGAME ->ignored\n");
            return RECEIVED_NEXT;
        }
        if (!OnDataRecv(slot, m_receiveBuffer, length)) {
            CommsLog(LOG_WARNING, "Comms: In Game Receive Queue error !\n");
            return RECEIVED_FAILED;
        }
        return RECEIVED_NEXT;
    });
}

bool Comms::OnDataRecv(int slot, const u8* bytes, s32 length) {
    if (!IsDeviceKnown(slot) || !bytes) {
        CommsLog(LOG_WARNING, "Comms: OnDataRecv for a free device slot %d\n", slot);
        return false;
    }
    if (length < mp::HEADER_SIZE) {
        CommsLog(LOG_ERROR, "Comms: OnDataRecv incomplete message, type: %d, size %d, size left %d\n", 0,
                 mp::HEADER_SIZE, static_cast<int>(length));
        SetErrCode(ERR_INCOMPLETE_MESSAGE);
        return false;
    }
    SDevice& device = m_devices[slot];
    const SDatagramHeader header = SDatagramHeader::read(bytes);
    if (header.reliable) {
        switch (device.received.check(header.sequence)) {
        case CReceivedNumbers::NUMBER_NEW:
            break;
        // The whole copy is dropped: its acknowledgements are not applied and it does not renew
        // lastReceiveTime. The result is true so that the receive loop goes on.
        case CReceivedNumbers::NUMBER_DUPLICATE:
            return true;
        case CReceivedNumbers::NUMBER_TOO_OLD:
            CommsLog(LOG_WARNING, "Comms: OnDataRecv reliable number %u from %d is older than the remembered ones\n",
                     header.sequence, slot);
            return true;
        case CReceivedNumbers::NUMBER_TOO_FAR_AHEAD:
            CommsLog(LOG_WARNING, "Comms: OnDataRecv reliable number %u from %d lies beyond the send window\n",
                     header.sequence, slot);
            return true;
        }
    }
    // Done before the room check: what the peer has received of our datagrams holds even if its
    // own messages cannot be taken now.
    applyAcknowledgements(device, header);
    device.hasReceived = true;
    device.lastReceiveTime = now();
    if (countGameMessages(slot, bytes, length) > m_ring.freeSlots()) {
        // Not recorded: the sender keeps the datagram and sends it again.
        CommsLog(LOG_WARNING, "Comms: QueuePut QUEUE is FULL!\n");
        CommsLog(LOG_ERROR, "Comms: OnDataRecv game queue full!\n");
        return false;
    }
    // Recorded before the walk: a goodbye among the messages resets the slot, and recording after
    // that would put an old number into the freed slot's empty history.
    if (header.reliable)
        device.received.record(header.sequence);
    return walkMessages(slot, bytes, length);
}

void Comms::applyAcknowledgements(SDevice& device, const SDatagramHeader& header) {
    const auto acknowledged = [&header](const SPacketData& entry) {
        // The difference is unsigned, so an entry newer than highest wraps to a huge distance and
        // stays. With highest 10 and mask 5, binary 101, the entries 10 and 8 are removed and 9 is
        // kept for a resend.
        const u32 distance = header.highest - entry.sequence;
        return entry.sent && distance < 32 && ((header.mask >> distance) & 1u);
    };
    // remove_if keeps the order of the remaining entries, which the window checks need, as they
    // take the front for the oldest.
    device.sent.erase(std::remove_if(device.sent.begin(), device.sent.end(), acknowledged), device.sent.end());
}

// A goodbye from a connected device goes to the ring like a game message. From a device that is
// not connected it is settled in the transport by freeing the slot.
bool Comms::consumedByTransport(int type, bool connected) {
    switch (type) {
    case mp::MP_MESSAGE_DEVICE_DETAILS:
    case mp::MP_MESSAGE_PING:
    case mp::MP_MESSAGE_ACK:
        return true;
    case mp::MP_MESSAGE_QUIT:
        return !connected;
    default:
        return false;
    }
}

// At least as many as the walk will put into the ring: a join earlier in
// the datagram connects the slot, and its goodbye then goes to the ring.
int Comms::countGameMessages(int slot, const u8* bytes, s32 length) const {
    CMessageWalker walker(bytes, length, mp::HEADER_SIZE);
    bool connected = IsDeviceConnected(slot);
    int count = 0;
    // The count ends at a bad message, and walkMessages gets no further than that either.
    while (walker.next() == CMessageWalker::STEP_MESSAGE) {
        if (!consumedByTransport(walker.type(), connected))
            ++count;
        if (m_host && walker.type() == mp::MP_MESSAGE_DEVICE_DETAILS)
            connected = true;
    }
    return count;
}

// Messages in front of a bad one have already taken effect when the error is found; they are not
// undone.
bool Comms::walkMessages(int slot, const u8* bytes, s32 length) {
    CMessageWalker walker(bytes, length, mp::HEADER_SIZE);
    for (;;) {
        switch (walker.next()) {
        case CMessageWalker::STEP_END:
            return true;
        case CMessageWalker::STEP_INVALID_TYPE:
            CommsLog(LOG_ERROR, "Comms: OnDataRecv invalid message type %d\n", walker.type());
            SetErrCode(ERR_INVALID_MESSAGE_TYPE);
            return false;
        case CMessageWalker::STEP_INCOMPLETE:
            CommsLog(LOG_ERROR, "Comms: OnDataRecv incomplete message, type: %d, size %d, size left %d\n",
                     walker.type(), static_cast<int>(walker.messageLength()), static_cast<int>(walker.bytesLeft()));
            SetErrCode(ERR_INCOMPLETE_MESSAGE);
            return false;
        case CMessageWalker::STEP_NULL_MESSAGE:
            CommsLog(LOG_ERROR, "Comms: OnDataRecv null message\n");
            SetErrCode(ERR_NULL_MESSAGE);
            return false;
        case CMessageWalker::STEP_MESSAGE:
            break;
        }
        // The connection is asked for again with each message, since a join earlier in the same
        // datagram may have changed it.
        const E_HANDLED handled = consumedByTransport(walker.type(), IsDeviceConnected(slot))
                                      ? handleTransportMessage(slot, walker.message(), walker.messageLength())
                                      : MESSAGE_TO_RING;
        if (handled == MESSAGE_FAILED)
            return false;
        if (handled == MESSAGE_TO_RING && !QueuePut(walker.message(), walker.messageLength(), slot))
            return false;
        // A message may have ended the device (a goodbye): the rest is its own.
        if (!IsDeviceKnown(slot))
            return true;
    }
}

// A message longer than a slot is still queued, cut to the slot size, and counts as a success
// although it sets an error code; only a full ring gives false.
bool Comms::QueuePut(const u8* message, s32 length, int slot) {
    bool cut = false;
    if (!m_ring.put(message, length, slot, cut)) {
        CommsLog(LOG_WARNING, "Comms: QueuePut QUEUE is FULL!\n");
        CommsLog(LOG_ERROR, "Comms: OnDataRecv game queue full!\n");
        return false;
    }
    if (cut) {
        CommsLog(LOG_ERROR, "Comms: Game message too long!\n");
        SetErrCode(ERR_MESSAGE_TOO_LONG);
    }
    return true;
}

// Handles the types that consumedByTransport claims. The two switches must agree: a claimed type
// without a case here would fall to the default and land in the ring, uncounted by
// countGameMessages.
Comms::E_HANDLED Comms::handleTransportMessage(int slot, const u8* message, s32 length) {
    switch (message[0]) {
    case mp::MP_MESSAGE_ACK:
        return MESSAGE_HANDLED;
    case mp::MP_MESSAGE_PING:
        return handlePing(slot, message, length);
    case mp::MP_MESSAGE_QUIT:
        CommsLog(LOG_INFO, "Comms: Received BYE from %d\n", slot);
        removeAndRediscover(slot);
        return MESSAGE_HANDLED;
    case mp::MP_MESSAGE_DEVICE_DETAILS:
        return handleJoin(slot, message, length);
    default:
        return MESSAGE_TO_RING;
    }
}

Comms::E_HANDLED Comms::handlePing(int slot, const u8* message, s32 length) {
    // GamePacket takes a non-const pointer, hence the cast; only its get methods are called here.
    GamePacket packet(const_cast<u8*>(message), length);
    packet.getByte();
    const s32 number = packet.getInt();
    const s32 value = packet.getInt();
    SDevice& device = m_devices[slot];
    if (m_host) {
        // Only the newest round counts: it has overwritten pingSendTime, so an answer to an older
        // ping would be timed from the wrong start.
        if (number != m_pingNumber - 1) {
            CommsLog(LOG_INFO, "Comms: incorrect ping ID from client %d recvId: %d, wantedId: %d\n", slot,
                     static_cast<int>(number), static_cast<int>(m_pingNumber - 1));
            return MESSAGE_HANDLED;
        }
        device.lastSample = clampSample(static_cast<s32>(now() - device.pingSendTime));
        UpdateRtt(slot);
        return MESSAGE_HANDLED;
    }
    if (slot != 0 || !IsDeviceConnected(0))
        return MESSAGE_HANDLED;
    // A client takes the round-trip time from the host's value instead of measuring it, then
    // returns the number so that the host can time this round.
    device.lastSample = clampSample(value);
    UpdateRtt(0);
    return SendPingPacket(0, number, 0) < 0 ? MESSAGE_FAILED : MESSAGE_HANDLED;
}

Comms::E_HANDLED Comms::handleJoin(int slot, const u8* message, s32 length) {
    if (!m_host) {
        CommsLog(LOG_INFO, "Comms: Received MP_MESSAGE_DEVICE_DETAILS from added server %d\n", slot);
        return MESSAGE_HANDLED;
    }
    const bool local = m_connectionType == CONNECTION_LOCAL_WIFI || m_connectionType == CONNECTION_BLUETOOTH;
    // The host fills one place itself, hence the - 1: with a maximum of 4, three clients fit and
    // the fourth is refused. A slot that is already connected passes, because a client sends its
    // join several times and a repeat must not be answered as full.
    if (local && !IsDeviceConnected(slot) && GetConnectedDevicesNo() >= m_services.MP_GetMaxNbPlayers() - 1) {
        CommsLog(LOG_INFO, "Comms: OnNewConnection: Server full for client %d\n", slot);
        CommsLog(LOG_INFO, "Comms: send server full to client: %d\n", slot);
        u8 full[mp::HEADER_SIZE + 1] = {};
        full[mp::HEADER_SIZE] = mp::MP_MESSAGE_SERVER_FULL;
        // includeKnown is needed because the refused device is not connected. Its slot is not
        // freed here; if it stays DEVICE_KNOWN, ExpirePendingJoins clears it later.
        if (PutMessageInQueue(full, sizeof full, slot, false, true) < 0)
            CommsLog(LOG_WARNING, "Comms: SendServerFull send message failed\n");
        return MESSAGE_FAILED;
    }
    GamePacket packet(const_cast<u8*>(message), length);
    // The fields are read in the order in which SendDeviceDetails adds them: type, key, game
    // details, name.
    packet.getByte();
    packet.getInt();
    SDeviceDetails& details = m_devices[slot].details;
    packet.getBytes(details.gameDetails, SDeviceDetails::GAME_DETAILS_SIZE);
    packet.getBytes(details.name, SDeviceDetails::NAME_SIZE);
    // The name field is NAME_SIZE bytes and need not contain a zero.
    details.name[SDeviceDetails::NAME_SIZE] = '\0';
    CommsLog(LOG_INFO, "Comms:OnNewConnection: client(%d) - %s has joined\n", slot, details.name);
    Connected(slot);
    return MESSAGE_HANDLED;
}


// --- Starting, discovery and joining -----------------------------------------
//
// A local host binds the host port and keeps its own record in slot 0; a
// client broadcasts the 4-byte game key 15 times, one per frame, and lists
// every host that answers with its device details; joining sends the
// client's details to the chosen host (16 times, one per frame) and the
// host connects the slot unless its room is full.
//
// What a host gives a stranger: an address that sends the game key gets a
// slot and one answer. Such a slot expires when its device has not joined
// within JOIN_TIMEOUT_MS, at most MAX_PENDING_JOINS exist at once, and a
// repeated discovery from the same address is answered at most once per
// ANSWER_INTERVAL_MS, so a flood of keys neither fills the table for good
// nor turns the host into an amplifier.

std::unique_ptr<IDatagramSocket> Comms::OpenSocket(bool host, bool broadcast, quarn::u16 port, int& errorNumber,
                                                   const char*& step, SSocketAddress& bound) {
    // A factory, when there is one, takes the place of the system socket and has to fill bound
    // itself, from which a host takes its port and its own address.
    if (m_sockets)
        return m_sockets->open(host, broadcast, port, errorNumber, step, bound);
    CUdpSocket::SOptions options;
    options.bind = host;
    options.bindPort = port;
    options.broadcast = broadcast;
    std::unique_ptr<CUdpSocket> socket = CUdpSocket::open(options, errorNumber, step);
    if (socket)
        bound = socket->localAddress();
    return socket;
}

// Opens the socket for the role and connection type that m_host and m_connectionType already hold,
// so both must be set first. Only a host asks for a port, and only a local client needs permission
// to broadcast. A failure ends in CleanUp(true), which puts m_state back to COMMS_IDLE.
bool Comms::InitDiscover_WiFi() {
    CommsLog(LOG_INFO, "Comms: InitDiscover_WiFi...\n");
    const bool local = m_connectionType == CONNECTION_LOCAL_WIFI;
    if (local) {
        CommsLog(LOG_INFO, "Comms: InitServerAdress\n");
        m_hostPort = m_options.hostPort;
    } else {
        m_hostPort = m_matchServerPort;
        if (m_matchServerPort != 0)
            CommsLog(LOG_INFO, "Dedicated server ip %s, port %u\n", m_matchServerAddress.c_str(), m_matchServerPort);
    }
    int errorNumber = 0;
    const char* step = "";
    SSocketAddress bound;
    m_socket = OpenSocket(m_host, !m_host && local, m_host ? m_hostPort : 0, errorNumber, step, bound);
    if (!m_socket) {
        CommsLog(LOG_ERROR, "Comms: InitDiscover_WiFi %s failed err %d\n", step, errorNumber);
        const bool option = std::strcmp(step, "setsockopt") == 0;
        const bool binding = std::strcmp(step, "bind") == 0;
        SetErrCode(binding ? ERR_BIND : option ? ERR_BROADCAST : ERR_SOCKET);
        CleanUp(true);
        return false;
    }
    if (!m_host)
        return true;
    // The port really bound replaces the wanted one, which matters when port 0 let the system
    // choose.
    m_hostPort = bound.port;
    SDeviceDetails own;
    own.address = bound;
    copyName(own.name, GetLocalDeviceName());
    // The host's own record takes a slot like any device, which is why GetPendingJoinsNo and
    // ExpirePendingJoins start at slot 1.
    AddDevice(own);
    return true;
}

bool Comms::StartServer_WiFi(bool local) {
    CommsLog(LOG_INFO, "Comms: StartServer_WiFi %s\n", local ? "local" : "online");
    if (!local) {
        // No state of the game opens a host on the online service.
        CommsLog(LOG_ERROR, "Comms: StartServer_WiFi online hosting is not available\n");
        SetErrCode(ERR_CONNECTION_TYPE);
        return true;
    }
    m_connectionType = CONNECTION_LOCAL_WIFI;
    m_host = true;
    m_gameKey = mp::GAME_KEY;
    // Set before InitDiscover_WiFi, whose CleanUp must have the last word on m_state after a
    // failure. The method returns true even then; the failure shows in the error code and the idle
    // state.
    m_state = COMMS_CONNECTING;
    InitDiscover_WiFi();
    return true;
}

bool Comms::StartClient_WiFi(bool local) {
    CommsLog(LOG_INFO, "Comms: StartClient_WiFi %s\n", local ? "local" : "online");
    m_host = false;
    m_connectionType = local ? CONNECTION_LOCAL_WIFI : CONNECTION_ONLINE;
    m_gameKey = mp::GAME_KEY;
    m_state = COMMS_DISCOVERING;
    // The discovery counters start only with an open socket; after a failure m_state is already
    // COMMS_IDLE and update has nothing to do.
    if (InitDiscover_WiFi())
        ResetDiscover();
    return true;
}

// Call this before StartClient_WiFi: the port reaches m_hostPort only through InitDiscover_WiFi.
// At most 128 characters of the address are taken, and null gives an empty one. Resetting the
// resolver makes even an unchanged name be looked up afresh, and clearing the flag lets a missing
// destination be logged again.
void Comms::SetMatchServer(const char* address, quarn::u16 port) {
    m_matchServerAddress.assign(address ? address : "", address ? strnlen(address, 128) : 0);
    m_matchServerPort = port;
    m_noDestinationLogged = false;
    m_resolver.reset();
}

// The timer is set to now and UpdateDiscoverServers tests it strictly, so the first local datagram
// goes out from the next millisecond on.
void Comms::ResetDiscover() {
    CommsLog(LOG_INFO, "Comms: ResetDiscover counters\n");
    m_discoveryCounter = DISCOVERY_COUNT;
    m_discoveryTimer = now();
}

// Where discovery datagrams go; false while there is none yet (an online
// match server whose name is still being looked up, or no port delivered).
bool Comms::discoveryDestination(SSocketAddress& to) {
    to.port = m_hostPort;
    if (m_connectionType == CONNECTION_LOCAL_WIFI) {
        to.address = m_options.broadcastAddress;
        return true;
    }
    if (m_matchServerPort == 0 || m_matchServerAddress.empty()) {
        // Logged once until the next SetMatchServer, because an online client comes here on each
        // update while it discovers.
        if (!m_noDestinationLogged)
            CommsLog(LOG_WARNING, "Comms: no match server delivered, nothing to discover\n");
        m_noDestinationLogged = true;
        return false;
    }
    in_addr dotted{};
    // The first character decides: a letter means a host name for the resolver, anything else must
    // parse as a dotted IPv4 address.
    if (!std::isalpha(static_cast<unsigned char>(m_matchServerAddress[0]))) {
        if (inet_pton(AF_INET, m_matchServerAddress.c_str(), &dotted) != 1) {
            CommsLog(LOG_ERROR, "DiscoverServers inet_addr with %s failed\n", m_matchServerAddress.c_str());
            SetErrCode(ERR_RESOLVE);
            return false;
        }
        to.address = ntohl(dotted.s_addr);
        return true;
    }
    // A new name starts one lookup, and later updates only poll it. If no thread could be started,
    // the resolver has cleared its name, so the comparison fails again and the next update makes
    // another attempt.
    if (m_resolver.name() != m_matchServerAddress) {
        CommsLog(LOG_INFO, "DiscoverServers gethostbyname with %s\n", m_matchServerAddress.c_str());
        if (!m_resolver.start(m_matchServerAddress))
            SetErrCode(ERR_RESOLVE);
    }
    // poll writes to.address only with RESOLVE_DONE. While the lookup still runs, the default case
    // reports that there is no destination yet.
    switch (m_resolver.poll(to.address)) {
    case CHostResolver::RESOLVE_DONE:
        return true;
    case CHostResolver::RESOLVE_FAILED:
        if (!m_noDestinationLogged) {
            CommsLog(LOG_ERROR, "DiscoverServers could not resolve %s\n", m_matchServerAddress.c_str());
            SetErrCode(ERR_RESOLVE);
        }
        m_noDestinationLogged = true;
        return false;
    default:
        return false;
    }
}

bool Comms::SendDiscoverPacket_WiFi() {
    if (!m_socket)
        return false;
    SSocketAddress to;
    // Having no destination is not an error here: true keeps the discovery going while a lookup
    // runs.
    if (!discoveryDestination(to))
        return true;
    int errorNumber = 0;
    if (!sendGameKey(to, errorNumber)) {
        CommsLog(LOG_ERROR, "Comms: Broadcast sendto failed err %d\n", errorNumber);
        SetErrCode(ERR_DISCOVERY_SEND);
        return false;
    }
    CommsLog(LOG_INFO, "Comms: Broadcast discover packet\n");
    return true;
}

bool Comms::sendGameKey(const SSocketAddress& to, int& errorNumber) {
    // Least significant byte first, whatever the machine's own order; isGameKey puts the bytes
    // together in the same way. No datagram header precedes the key.
    const u8 key[4] = {static_cast<u8>(m_gameKey), static_cast<u8>(m_gameKey >> 8), static_cast<u8>(m_gameKey >> 16),
                       static_cast<u8>(m_gameKey >> 24)};
    return m_socket && m_socket->sendTo(to, key, sizeof key, errorNumber);
}

int Comms::SendJoin(int slot) {
    // A local host forgets a device that has not joined within its wait
    // (JOIN_TIMEOUT_MS), and a player may stay on the search for longer:
    // the game key before every join lets the host know the device again.
    // A host that still knows it answers with its details once more, which
    // a joining client ignores.
    if (m_connectionType == CONNECTION_LOCAL_WIFI && IsDeviceKnown(slot)) {
        int errorNumber = 0;
        if (!sendGameKey(m_devices[slot].details.address, errorNumber))
            CommsLog(LOG_WARNING, "Comms: the game key before the join was not sent, err %d\n", errorNumber);
    }
    return SendDeviceDetails(slot);
}

// Serves as a host's answer to a discovery and as a client's join alike; the role of the receiver
// tells the two apart. includeKnown lets it reach a device that is not connected yet.
int Comms::SendDeviceDetails(int slot) {
    u8 bytes[mp::HEADER_SIZE + 34] = {};
    UDPPacket packet(bytes, sizeof bytes);
    packet.addByte(mp::MP_MESSAGE_DEVICE_DETAILS);
    packet.addInt(static_cast<s32>(m_gameKey));
    packet.addBytes(m_gameDetails, SDeviceDetails::GAME_DETAILS_SIZE);
    u8 name[SDeviceDetails::NAME_SIZE] = {};
    const char* local = GetLocalDeviceName();
    // The field has a fixed NAME_SIZE bytes, padded with zeros; a name that fills it is sent
    // without a terminator, so the readers add one.
    std::memcpy(name, local, strnlen(local, SDeviceDetails::NAME_SIZE));
    packet.addBytes(name, SDeviceDetails::NAME_SIZE);
    packet.packMessage();
    if (packet.isPacketError())
        CommsLog(LOG_ERROR, "Comms: SendDeviceDetails memory overflow\n");
    const int result = PutMessageInQueue(bytes, packet.getMessageLen(), slot, false, true);
    if (result < 0) {
        CommsLog(LOG_ERROR, "Comms: SendDeviceDetails error: %d\n", result);
        SetErrCode(ERR_DEVICE_DETAILS_SEND);
    }
    return result;
}

bool Comms::isGameKey(const u8* bytes, s32 length) const {
    if (length < 4)
        return false;
    // Each byte is widened to u32 before its shift: as an int, a byte of 128 or more moved left by
    // 24 would reach the sign bit. Bytes after the fourth are ignored.
    const u32 key = u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
    return key == m_gameKey;
}

bool Comms::UpdateDiscoverServers() {
    // Online, the key goes out on each update once there is a destination; on the local network
    // the counter limits how often.
    if (m_connectionType == CONNECTION_ONLINE) {
        if (!SendDiscoverPacket_WiFi())
            return false;
    } else if (m_discoveryCounter > 0 && m_discoveryTimer < now()) {
        --m_discoveryCounter;
        // With the strict test above, a datagram sent at 100 sets the timer to 101 and the next
        // may go at 102, so even very short frames do not send twice in the same millisecond.
        m_discoveryTimer = now() + 1;
        if (!SendDiscoverPacket_WiFi())
            return false;
    }
    return receiveLoop(ERR_DISCOVERY_RECEIVE, "Comms: UpdateDiscoverServers recvfrom failed",
                       [this](int slot, const SSocketAddress& from, s32 length) {
                           // A host's first answer comes from an unknown address and adds the host
                           // to the list. Later answers from it find its slot and go through
                           // OnDataRecv, where handleJoin ignores them on a client.
                           const bool handled = slot < 0 ? OnDataRecvFromUnknown(from, m_receiveBuffer, length)
                                                         : OnDataRecv(slot, m_receiveBuffer, length);
                           if (!handled) {
                               CommsLog(LOG_ERROR, "Comms: In Game Receive Queue error !\n");
                               return RECEIVED_FAILED;
                           }
                           return RECEIVED_NEXT;
                       });
}

// A discovering client lists a host from its device details; nothing else
// from a stranger is taken.
bool Comms::OnDataRecvFromUnknown(const SSocketAddress& from, const u8* bytes, s32 length) {
    CommsLog(LOG_INFO, "Comms: received data from unknown peer\n");
    if (length < mp::HEADER_SIZE) {
        CommsLog(LOG_WARNING, "Comms: Received unknown message from unknown peer\n");
        return true;
    }
    CMessageWalker walker(bytes, length, mp::HEADER_SIZE);
    // The walk's errors are not reported for a stranger: a bad message just ends the loop, and the
    // result stays true.
    while (walker.next() == CMessageWalker::STEP_MESSAGE) {
        if (walker.type() != mp::MP_MESSAGE_DEVICE_DETAILS) {
            CommsLog(LOG_WARNING, "Comms: Received unknown message from unknown peer\n");
            continue;
        }
        if (m_host) {
            CommsLog(LOG_WARNING, "Comms: received device details from unknown device -> ignored\n");
            continue;
        }
        CommsLog(LOG_INFO, "Comms: received data from unknown peer = MP_MESSAGE_DEVICE_DETAILS\n");
        GamePacket packet(const_cast<u8*>(walker.message()), walker.messageLength());
        packet.getByte();
        // A host with another key is passed over without a log line.
        if (static_cast<u32>(packet.getInt()) != m_gameKey)
            continue;
        // One record per host: a second answer comes from a known slot.
        if (GetPeerIndexFromAddress(from) >= 0)
            continue;
        SDeviceDetails record;
        record.address = from;
        packet.getBytes(record.gameDetails, SDeviceDetails::GAME_DETAILS_SIZE);
        packet.getBytes(record.name, SDeviceDetails::NAME_SIZE);
        record.name[SDeviceDetails::NAME_SIZE] = '\0';
        if (AddDevice(record) < 0) {
            CommsLog(LOG_WARNING, "Comms: OnNewConnection: no free device slot\n");
            SetErrCode(ERR_NO_FREE_SLOT);
            continue;
        }
        CommsLog(LOG_INFO, "Comms: Discovered Server\n");
    }
    return true;
}

bool Comms::ConnectToServer_LocalWiFi(int slot) {
    if (m_state != COMMS_DISCOVERING || !IsDeviceKnown(slot)) {
        CommsLog(LOG_WARNING, "Comms: Connect to server Bad STATE\n");
        return false;
    }
    CommsLog(LOG_INFO, "Comms: Connect to server(index = %d) @ Wifi\n", slot);
    if (SendJoin(slot) < 0)
        return false;
    // The join is sent unreliably and may be lost, so UpdateConnectToServer repeats it up to
    // CONNECT_COUNT times.
    m_connectCounter = CONNECT_COUNT;
    m_connectTimer = now();
    // Copied by value, because ClearDevicesList resets the record it comes from. In the emptied
    // table AddDevice then gives the host slot 0, which Connected(0) and the later SendJoin(0)
    // count on.
    const SDeviceDetails chosen = m_devices[slot].details;
    ClearDevicesList();
    AddDevice(chosen);
    m_state = COMMS_CONNECTING;
    // The client treats the host as connected from here on, without waiting for its consent; a
    // refusal arrives as MP_MESSAGE_SERVER_FULL through the ring.
    Connected(0);
    return true;
}

bool Comms::UpdateConnectToServer() {
    // The joins run through their full count without looking at the host's answers.
    if (m_connectCounter > 0 && m_connectTimer < now()) {
        --m_connectCounter;
        m_connectTimer = now() + 1;
        CommsLog(LOG_INFO, "Comms: Sending connect packet to server\n");
        if (SendJoin(0) < 0)
            return false;
        CommsLog(LOG_INFO, "Comms: UpdateConnectToServer sent connect packet\n");
    }
    return receiveLoop(ERR_CONNECT_RECEIVE, "Comms: HandleConnectServerMessages recvfrom failed",
                       [this](int slot, const SSocketAddress&, s32 length) {
                           // A stranger's datagram is dropped; it cannot hold up the host's.
                           if (slot < 0) {
                               CommsLog(LOG_WARNING, "Comms: Receive data from unknown peer...\n");
                               return RECEIVED_NEXT;
                           }
                           CommsLog(LOG_INFO, "Comms: Received connect response from server: %d\n",
                                    length > mp::HEADER_SIZE ? m_receiveBuffer[mp::HEADER_SIZE] : 0);
                           if (!OnDataRecv(slot, m_receiveBuffer, length)) {
                               CommsLog(LOG_ERROR, "Comms: Receive Queue error !\n");
                               return RECEIVED_FAILED;
                           }
                           return RECEIVED_NEXT;
                       });
}

int Comms::GetPendingJoinsNo() const {
    int count = 0;
    // Slot 0 is left out: it holds the host's own record, which stays DEVICE_KNOWN.
    for (int i = 1; i < mp::DEVICE_SLOTS; ++i)
        if (m_devices[i].state == DEVICE_KNOWN)
            ++count;
    return count;
}

// The tests go from a free slot to the key to the number of waiting devices, and a stranger that
// fails one gets neither a slot nor an answer. Refusing it does not end the receive loop; only a
// failed answer to an accepted one does.
Comms::E_RECEIVED Comms::acceptFromUnknown(const SSocketAddress& from, s32 length) {
    if (GetFreeDeviceSlot() < 0) {
        CommsLog(LOG_WARNING, "Comms: OnNewConnection - too many connections\n");
        SetErrCode(ERR_TOO_MANY_CONNECTIONS);
        return RECEIVED_NEXT;
    }
    if (!isGameKey(m_receiveBuffer, length)) {
        CommsLog(LOG_INFO, "Comms:OnNewConnection: unknown packet type %d from unknown client\n",
                 length > mp::HEADER_SIZE ? m_receiveBuffer[mp::HEADER_SIZE] : 0);
        return RECEIVED_NEXT;
    }
    if (GetPendingJoinsNo() >= MAX_PENDING_JOINS) {
        CommsLog(LOG_WARNING, "Comms: OnNewConnection: too many devices waiting to join, ignored\n");
        return RECEIVED_NEXT;
    }
    CommsLog(LOG_WARNING, "Comms: New client accepted %d, nbConnected %d, nbKnown %d\n", -1, GetConnectedDevicesNo(),
             GetDevicesNo());
    SDeviceDetails record;
    record.address = from;
    const int slot = AddDevice(record);
    if (slot < 0) {
        CommsLog(LOG_WARNING, "Comms: OnNewConnection: no free device slot\n");
        SetErrCode(ERR_NO_FREE_SLOT);
        return RECEIVED_NEXT;
    }
    // knownSince starts the join time-out and lastAnswerTime the answer interval. Both must be set
    // here, since RemoveDevice leaves the values of the slot's former device in place.
    m_devices[slot].knownSince = now();
    m_devices[slot].lastAnswerTime = now();
    if (SendDeviceDetails(slot) < 0)
        return RECEIVED_FAILED;
    CommsLog(LOG_INFO, "Comms: OnNewConnection: NEW client on slot %d\n", slot);
    return RECEIVED_NEXT;
}

bool Comms::UpdateAcceptClients() {
    return receiveLoop(ERR_RECEIVE, "Comms: UpdateAcceptClients recvfrom failed",
                       [this](int slot, const SSocketAddress& from, s32 length) {
                           if (slot < 0)
                               return acceptFromUnknown(from, length);
                           // Slot 0 holds the host's own address, so a datagram that matches it is
                           // dropped.
                           if (slot == 0)
                               return RECEIVED_NEXT;
                           SDevice& device = m_devices[slot];
                           // The bare key has no header, so it has to be recognised before
                           // OnDataRecv reads the bytes as a datagram.
                           if (device.state != DEVICE_CONNECTED && isGameKey(m_receiveBuffer, length)) {
                               if (now() - device.lastAnswerTime < ANSWER_INTERVAL_MS)
                                   return RECEIVED_NEXT;
                               CommsLog(LOG_INFO, "Comms: allready accepted client %d ...\n", slot);
                               device.lastAnswerTime = now();
                               return SendDeviceDetails(slot) < 0 ? RECEIVED_FAILED : RECEIVED_NEXT;
                           }
                           if (!OnDataRecv(slot, m_receiveBuffer, length)) {
                               CommsLog(LOG_WARNING, "Comms: Accept client Receive Queue error !\n");
                               return RECEIVED_FAILED;
                           }
                           return RECEIVED_NEXT;
                       });
}

void Comms::ExpirePendingJoins() {
    for (int i = 1; i < mp::DEVICE_SLOTS; ++i) {
        const SDevice& device = m_devices[i];
        if (device.state != DEVICE_KNOWN || now() - device.knownSince <= JOIN_TIMEOUT_MS)
            continue;
        CommsLog(LOG_INFO, "Comms: device %d did not join in time, forgotten\n", i);
        // The slot is freed directly and not through MP_RemovePlayer, as a device still in
        // DEVICE_KNOWN has not connected.
        RemoveDevice(i);
    }
}

// A client whose last listed host said goodbye starts its search again; the discovery counter may
// have run out before that.
void Comms::removeAndRediscover(int slot) {
    RemoveDevice(slot);
    if (!m_host && GetDevicesNo() == 0)
        ResetDiscover();
}

// --- Shutdown, errors and log ------------------------------------------------

void Comms::CleanUp(bool forced) {
    CommsLog(LOG_INFO, "Comms: Cleanup(), number of erors: %d \n", m_errorNb);
    // An unforced shutdown in an online game is put off when the first error was a send that timed
    // out or lost its connection: socket, table and state stay for a reconnect. The first error
    // decides, so an earlier one of another kind still leads to the full shutdown.
    if (!forced && m_state == COMMS_IN_GAME && m_connectionType == CONNECTION_ONLINE &&
        (m_firstError == ERR_SEND_TIMEOUT || m_firstError == ERR_SEND_CONNECTION)) {
        CommsLog(LOG_INFO, "Comms: Cleanup() skiped because we attempt reconnect\n");
        m_reconnecting = true;
        // Keeps the time of the first failure, with 0 for not started; repeated calls must not
        // move the start.
        if (m_reconnectStart == 0)
            m_reconnectStart = now();
        return;
    }
    // Loops further up the call stack look at m_socket and the device states after a send, so the
    // null socket and the freed slots are what ends their work.
    m_socket.reset();
    ClearDevicesList();
    m_state = COMMS_IDLE;
}

// The first code stays until ResetErrorCode, because CleanUp decides by it; the last code and the
// count follow each error. A caller that shuts down sets its code before CleanUp, as sendToDevice
// does.
void Comms::SetErrCode(int code) {
    if (m_firstError == 0)
        m_firstError = code;
    m_lastError = code;
    ++m_errorNb;
    CommsLog(LOG_ERROR, "ERROR code: %d, m_errorNb: %d\n", code, m_errorNb);
}

void Comms::ResetErrorCode() {
    m_firstError = 0;
    m_lastError = 0;
    m_errorNb = 0;
}

void Comms::CommsLog(int level, const char* format, ...) const {
    if (level < m_logPriority)
        return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    // A line longer than 1023 characters is cut and still terminated.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // Our lines end in a newline; the game's log adds its own.
    size_t length = std::strlen(line);
    while (length > 0 && line[length - 1] == '\n')
        line[--length] = '\0';
    // Passed as an argument and not as the format, because names and addresses in the line may
    // contain percent signs.
    CGameLog::log("%s", line);
}

// An invalid device gives 0, and so may a measured one; IsRttMeasured tells whether InitRtt has
// set a value.
s32 Comms::GetRtt(int device) const {
    return validDevice(device) ? m_devices[device].rtt : 0;
}

bool Comms::IsRttMeasured(int device) const {
    return validDevice(device) && m_devices[device].rttMeasured;
}

s32 Comms::GetLastRttSample(int device) const {
    return validDevice(device) ? m_devices[device].lastSample : 0;
}

// Counts sent entries that wait for an acknowledgement and those that wait for the window alike.
int Comms::GetSentQueueLength(int device) const {
    return validDevice(device) ? static_cast<int>(m_devices[device].sent.size()) : 0;
}
