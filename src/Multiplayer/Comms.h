#pragma once

#include "Multiplayer/CHostResolver.h"
#include "Multiplayer/CMessageRing.h"
#include "Multiplayer/CReceivedNumbers.h"
#include "Multiplayer/IClock.h"
#include "Multiplayer/ICommsServices.h"
#include "Multiplayer/IDatagramSocket.h"
#include "Multiplayer/IDatagramSocketFactory.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/SDatagramHeader.h"
#include "Multiplayer/SDeviceDetails.h"
#include "Multiplayer/SSocketAddress.h"

#include "quarn/core/quarnTypes.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// The transport of one multiplayer session: 32 device slots, reliable
// delivery over one datagram socket, the ring of received game messages,
// round-trip measurement and the removal of idle peers. The session
// manager owns it, hands it messages and drains the ring; the application
// calls update once per frame. Main thread only, no locks; only a send may
// wait (for room in the socket, at most a second). Receiving allocates
// nothing: the receive buffer and the ring are part of the object, which
// is large; make it with new.
class Comms {
public:
    enum E_COMMS_STATE { COMMS_IDLE = 0, COMMS_DISCOVERING = 1, COMMS_CONNECTING = 2, COMMS_IN_GAME = 3 };
    enum E_CONNECTION { CONNECTION_NONE = 0, CONNECTION_LOCAL_WIFI = 1, CONNECTION_BLUETOOTH = 2, CONNECTION_ONLINE = 3 };
    enum E_DEVICE_STATE { DEVICE_FREE = 0, DEVICE_KNOWN = 1, DEVICE_CONNECTED = 2, DEVICE_RECONNECTING = 3 };
    // The log's levels, the same as the match's multiplayer seam.
    enum E_LOG { LOG_INFO = 1, LOG_WARNING = 2, LOG_ERROR = 3 };
    // Results of sending and queueing. SEND_NOT_SENT: the system refused
    // an unreliable datagram for a passing reason (a reliable one is then
    // kept and sent again, as if it had gone).
    enum E_SEND { SEND_OK = 1, SEND_UNREACHABLE = -1, SEND_TRANSPORT_FAILED = -2, SEND_NOT_SENT = -3 };
    enum E_ERROR {
        ERR_DISCOVERY_RECEIVE = 4,
        ERR_RESOLVE = 5,
        ERR_DISCOVERY_SEND = 6,
        ERR_ADDRESS_INFO = 7,
        ERR_SOCKET = 8,
        ERR_BROADCAST = 9,
        ERR_BIND = 10,
        ERR_DEVICE_DETAILS_SEND = 13,
        ERR_NO_FREE_SLOT = 14,
        ERR_CONNECT_RECEIVE = 15,
        ERR_TOO_MANY_CONNECTIONS = 16,
        ERR_CONNECTION_TYPE = 17,
        ERR_INVALID_MESSAGE_TYPE = 18,
        ERR_INCOMPLETE_MESSAGE = 19,
        ERR_NULL_MESSAGE = 20,
        ERR_NULL_ADDRESS = 21,
        ERR_SEND_WAIT = 22,
        ERR_SEND_TIMEOUT = 23,
        ERR_SEND_CONNECTION = 24,
        ERR_RECEIVE = 25,
        ERR_MESSAGE_TOO_LONG = 26,
    };

    // Timings, in milliseconds.
    static constexpr quarn::u32 RESEND_MARGIN_MS = 132;
    static constexpr quarn::u32 ACK_SPACING_MS = 990;
    static constexpr quarn::u32 ACK_SPACING_IN_GAME_MS = 132;
    static constexpr quarn::u32 PING_INTERVAL_MS = 3000;
    static constexpr quarn::u32 IDLE_TIMEOUT_MS = 40000;
    static constexpr quarn::u32 RECONNECT_TIMEOUT_MS = 40000;
    static constexpr int SEND_WAIT_MS = 1000;
    // A reliable datagram goes out only while it is at most this far above
    // the oldest unacknowledged one: 31 in flight.
    static constexpr quarn::u32 SEND_WINDOW_SPREAD = 30;
    static constexpr quarn::s32 INITIAL_RTT_MS = 1000;
    // A round-trip sample from a peer is clamped to this.
    static constexpr quarn::s32 MAX_RTT_SAMPLE_MS = 40000;
    // Datagrams taken from the socket in one frame; the rest wait a frame.
    static constexpr int MAX_DATAGRAMS_PER_FRAME = 1024;
    // Discovery datagrams of one local search, and device details sent
    // while connecting (one more goes with the connect itself).
    static constexpr int DISCOVERY_COUNT = 15;
    static constexpr int CONNECT_COUNT = 15;
    // A host forgets a device that answered its discovery but has not joined
    // within this time, keeps at most this many such devices, and answers
    // one address at most once in this interval.
    static constexpr quarn::u32 JOIN_TIMEOUT_MS = 5000;
    static constexpr int MAX_PENDING_JOINS = 8;
    static constexpr quarn::u32 ANSWER_INTERVAL_MS = 1000;
    // 255.255.255.255: where a local client looks for hosts.
    static constexpr quarn::u32 LIMITED_BROADCAST = 0xFFFFFFFFu;

    // Where a session's sockets go. The defaults are the protocol's; tests
    // move the host off the fixed port (0: the system picks one, which
    // GetHostPort then reports) and the search onto another broadcast address.
    struct SNetworkOptions {
        quarn::u16 hostPort = mp::HOST_PORT;
        quarn::u32 broadcastAddress = LIMITED_BROADCAST;
    };

    // The factory opens the session's socket (null: the system's UDP socket).
    Comms(ICommsServices& services, const IClock& clock, IDatagramSocketFactory* sockets = nullptr);
    virtual ~Comms();
    Comms(const Comms&) = delete;
    Comms& operator=(const Comms&) = delete;

    // Takes the socket of a started session with its connection type and
    // role (what the start operations set up).
    void AttachSocket(std::unique_ptr<IDatagramSocket> socket, E_CONNECTION type, bool host);

    // Starting and ending a session. Set the options before a start.
    void SetNetworkOptions(const SNetworkOptions& options) { m_options = options; }
    // The host's bound port, or the port its clients send to.
    quarn::u16 GetHostPort() const { return m_hostPort; }
    // Local host (true; the online host mode is not built): true even when
    // the socket could not be set up, which then shows as an error code and
    // the idle state.
    bool StartServer_WiFi(bool local);
    // Local (true) or online client, discovering.
    bool StartClient_WiFi(bool local);
    // An online client's match server as the lobby delivered it: a dotted
    // address or a host name (looked up off the main thread, once), and a
    // port (0: none delivered, the search then sends nothing).
    void SetMatchServer(const char* address, quarn::u16 port);
    void ResetDiscover();
    // Joins the discovered host in that slot; false in a state other than
    // discovering or when the details could not be sent.
    bool ConnectToServer_LocalWiFi(int slot);
    // Discovery datagrams sent since the start (for the search's display).
    int GetDiscoveryCounter() const { return m_discoveryCounter; }
    // The room states when loading starts.
    void EnterGame() { m_state = COMMS_IN_GAME; }
    E_COMMS_STATE GetState() const { return m_state; }
    E_CONNECTION GetConnectionType() const { return m_connectionType; }
    bool IsHost() const { return m_host; }
    quarn::u32 GetGameKey() const { return m_gameKey; }

    // Device table.
    bool IsDeviceConnected(int index) const;
    bool IsDeviceKnown(int index) const;
    bool IsDeviceOnReconnect(int index) const;
    bool IsConnected() const;
    void Connected(int index);
    // The lockstep's reconnect: the slot waits, its record stamped now.
    void SetDeviceReconnecting(int index);
    int GetDevicesNo() const;
    int GetConnectedDevicesNo() const;
    int GetDevicesRemainingNo() const;
    int GetFreeDeviceSlot() const;
    int GetDeviceIdxFromMenu(int row) const;
    // The record goes into the first free slot as known; -1 when none is free.
    int AddDevice(const SDeviceDetails& record);
    void RemoveDevice(int index);
    void ClearDevicesList();
    int GetPeerIndexFromAddress(const SSocketAddress& address) const;
    // Null for a free slot.
    const SDeviceDetails* GetDeviceDetails(int index) const;
    // The same record for the room screens, which keep a client's name and
    // choices in it; null for a free slot.
    SDeviceDetails* GetDeviceDetailsForUpdate(int index);
    const char* GetLocalDeviceName();
    void SetLocalDeviceName(const char* name);
    virtual void UpdateDiscoverPacket();
    bool IsLocal();
    const quarn::u8* GetGameDetails() const { return m_gameDetails; }
    void SetGameDetails(const quarn::u8 (&details)[SDeviceDetails::GAME_DETAILS_SIZE]);

    // Queues one datagram whose first 13 bytes are free for the header
    // (length counts them) to a device or to all (255); include known lets
    // it reach slots that are known but not connected. SEND_OK, or a
    // negative E_SEND.
    int PutMessageInQueue(quarn::u8* bytes, quarn::s32 length, int device, bool reliable, bool includeKnown);
    // Sends ready datagram bytes, header included, once.
    virtual int SendData(const quarn::u8* bytes, quarn::s32 length, int device, bool includeKnown);
    // The oldest received game message (valid until its slot is reused) and
    // its device, or null when none waits.
    quarn::u8* RecvData(quarn::s32& length, int& device) { return m_ring.get(length, device); }
    quarn::u8* QueueGet(quarn::s32& length, int& device) { return m_ring.get(length, device); }
    bool QueueIsEmpty() const { return m_ring.empty(); }
    bool QueueIsFull() const { return m_ring.full(); }
    void ResetQueue() { m_ring.reset(); }
    // Sends again, at once, every device's newest unacknowledged datagram
    // whose first message has this type; true when any device qualified.
    bool ResendLastMessage(int type);
    bool AllMessagesAcked() const;
    void InitRtt(int device, quarn::s32 milliseconds);
    int SendTimeSynctoClient(int device, quarn::s32 clockValue);
    // The per-frame step; false when its receive step failed.
    bool update();
    // One received datagram from a known slot.
    bool OnDataRecv(int slot, const quarn::u8* bytes, quarn::s32 length);
    // Shutdown: closes the socket and forgets every device, unless an
    // online match may still reconnect (not forced).
    void CleanUp(bool forced);

    // Reliability state, for the session manager and the display.
    quarn::s32 GetRtt(int device) const;
    bool IsRttMeasured(int device) const;
    quarn::s32 GetLastRttSample(int device) const;
    int GetSentQueueLength(int device) const;
    int GetPingNumber() const { return m_pingNumber; }
    bool IsReconnecting() const { return m_reconnecting; }
    quarn::u32 GetReconnectStart() const { return m_reconnectStart; }
    // The reconnecting flag, and its start time unless one is set.
    void StartReconnecting() {
        m_reconnecting = true;
        if (m_reconnectStart == 0)
            m_reconnectStart = now();
    }
    void ClearReconnect() {
        m_reconnecting = false;
        m_reconnectStart = 0;
    }

    // Errors and log.
    void SetErrCode(int code);
    int GetLastErr() const { return m_lastError; }
    int GetFirstErr() const { return m_firstError; }
    int GetErrorCount() const { return m_errorNb; }
    void ResetErrorCode();
    void CommsLog(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void SetLogPriority(int level) { m_logPriority = level; }
    int GetLogPriority() const { return m_logPriority; }

private:
    struct SPacketData {
        quarn::u32 sequence = 0;
        quarn::u32 sendTime = 0;
        quarn::u32 length = 0;
        int device = 0;
        bool sent = false;
        std::vector<quarn::u8> bytes;
    };
    struct SDevice {
        E_DEVICE_STATE state = DEVICE_FREE;
        SDeviceDetails details;
        quarn::s32 rtt = INITIAL_RTT_MS;
        // Kept apart from the value: a measured 1000 ms is still measured.
        bool rttMeasured = false;
        quarn::s32 lastSample = 0;
        quarn::u32 pingSendTime = 0;
        bool hasReceived = false;
        quarn::u32 lastReceiveTime = 0;
        quarn::u32 lastSendTime = 0;
        quarn::u32 nextSequence = 0;
        // A host's record of a device that has not joined yet: when it was
        // taken in, and when it was last answered.
        quarn::u32 knownSince = 0;
        quarn::u32 lastAnswerTime = 0;
        std::deque<SPacketData> sent;
        CReceivedNumbers received;
    };
    enum E_HANDLED { MESSAGE_HANDLED, MESSAGE_TO_RING, MESSAGE_FAILED };

    bool validDevice(int index) const { return index >= 0 && index < mp::DEVICE_SLOTS; }
    bool reachable(int index, bool includeKnown) const;
    quarn::u32 now() const { return m_clock.nowMs(); }
    void writeHeader(quarn::u8* bytes, bool reliable, int device) const;
    template <typename Send>
    int toEveryDevice(bool includeKnown, Send send);
    int queueOne(quarn::u8* bytes, quarn::s32 length, int device, bool reliable);
    int sendToDevice(const quarn::u8* bytes, quarn::s32 length, int device);
    static bool sendFailed(int result) { return result < 0 && result != SEND_NOT_SENT; }

    void UpdateReliableManagement();
    bool SendMessageFromQueue(int device);
    int SendMessageAcknowledge(int device);
    void UpdateRtt(int device);
    void UpdatePing();
    int SendPingPacket(int device, quarn::s32 number, quarn::s32 value);
    void CheckAndRemoveIdleDevices();
    void ManageAttemptReconnect();
    bool UpdateInGameCommunication();

    enum E_RECEIVED { RECEIVED_NEXT, RECEIVED_STOP, RECEIVED_FAILED };
    template <typename Handle>
    bool receiveLoop(int errorCode, const char* failure, Handle handle);
    std::unique_ptr<IDatagramSocket> OpenSocket(bool host, bool broadcast, quarn::u16 port, int& errorNumber,
                                                const char*& step, SSocketAddress& bound);
    bool InitDiscover_WiFi();
    bool SendDiscoverPacket_WiFi();
    bool discoveryDestination(SSocketAddress& to);
    int SendDeviceDetails(int slot);
    bool sendGameKey(const SSocketAddress& to, int& errorNumber);
    // A client's join: its device details, after the game key on a local network.
    int SendJoin(int slot);
    bool UpdateDiscoverServers();
    bool UpdateAcceptClients();
    bool UpdateConnectToServer();
    E_RECEIVED acceptFromUnknown(const SSocketAddress& from, quarn::s32 length);
    bool OnDataRecvFromUnknown(const SSocketAddress& from, const quarn::u8* bytes, quarn::s32 length);
    bool isGameKey(const quarn::u8* bytes, quarn::s32 length) const;
    int GetPendingJoinsNo() const;
    void ExpirePendingJoins();
    void removeAndRediscover(int slot);

    void applyAcknowledgements(SDevice& device, const SDatagramHeader& header);
    static bool consumedByTransport(int type, bool connected);
    int countGameMessages(int slot, const quarn::u8* bytes, quarn::s32 length) const;
    bool walkMessages(int slot, const quarn::u8* bytes, quarn::s32 length);
    E_HANDLED handleTransportMessage(int slot, const quarn::u8* message, quarn::s32 length);
    E_HANDLED handlePing(int slot, const quarn::u8* message, quarn::s32 length);
    E_HANDLED handleJoin(int slot, const quarn::u8* message, quarn::s32 length);
    bool QueuePut(const quarn::u8* message, quarn::s32 length, int slot);

    ICommsServices& m_services;
    const IClock& m_clock;
    IDatagramSocketFactory* m_sockets;
    E_COMMS_STATE m_state = COMMS_IDLE;
    E_CONNECTION m_connectionType = CONNECTION_NONE;
    bool m_host = false;
    quarn::u32 m_gameKey = mp::GAME_KEY;
    quarn::u8 m_gameDetails[SDeviceDetails::GAME_DETAILS_SIZE] = {};
    char m_localName[SDeviceDetails::NAME_BUFFER] = {};
    char m_resolvedName[SDeviceDetails::NAME_BUFFER] = {};
    int m_lastError = 0;
    int m_firstError = 0;
    int m_errorNb = 0;
    int m_logPriority = LOG_INFO;
    bool m_reconnecting = false;
    quarn::u32 m_reconnectStart = 0;
    quarn::s32 m_pingNumber = 0;
    quarn::u32 m_lastPingRound = 0;
    SNetworkOptions m_options;
    quarn::u16 m_hostPort = mp::HOST_PORT;
    std::string m_matchServerAddress;
    quarn::u16 m_matchServerPort = 0;
    CHostResolver m_resolver;
    bool m_noDestinationLogged = false;
    int m_discoveryCounter = 0;
    quarn::u32 m_discoveryTimer = 0;
    int m_connectCounter = 0;
    quarn::u32 m_connectTimer = 0;
    std::unique_ptr<IDatagramSocket> m_socket;
    quarn::u8 m_receiveBuffer[mp::RECEIVE_BUFFER_SIZE] = {};
    quarn::u8 m_pingScratch[mp::MAX_MESSAGES_SIZE] = {};
    CMessageRing m_ring;
    SDevice m_devices[mp::DEVICE_SLOTS];
};
