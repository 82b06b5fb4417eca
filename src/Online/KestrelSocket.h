#pragma once

// The online client's socket, as its users see it: the lobby connection
// drives the connection operations once per update (ConnectByName, Select,
// IsReadyForRW, Send, Recv, CloseSocket), the ping uses the datagram ones
// (CreateIcmpSocket, GetHostByName, SendTo, RecvFrom). Nothing blocks:
// names are looked up on a thread of their own, descriptors stay
// non-blocking, readiness is a zero time-out poll and every limit runs on
// the monotonic clock of KS_API_GET_TIME. Game thread only (the ping
// thread owns its own socket).

#include "Online/KestrelHostCache.h"

#include <cstddef>
#include <memory>
#include <string>

class KestrelSocket {
public:
    enum E_STATE { E_STATE_IDLE = 0, E_STATE_ERROR = 7 };
    enum E_CONNECT { E_CONNECT_NONE = 0, E_CONNECT_UNDER_WAY = 1, E_CONNECT_DONE = 2, E_CONNECT_FAILED = 3 };
    enum XSocketSelectFlag { E_SELECT_READ = 0, E_SELECT_WRITE = 1 };
    enum E_SOCKET_TYPE { E_SOCKET_NONE = 0, E_SOCKET_STREAM = 1, E_SOCKET_DATAGRAM = 2 };

    // Limits of the connection steps, in milliseconds.
    static constexpr int LOOKUP_LIMIT_MS = 10000;
    static constexpr int CONNECT_LIMIT_MS = 30000;

    KestrelSocket(const char* host, int port);
    virtual ~KestrelSocket() = default;
    KestrelSocket(const KestrelSocket&) = delete;
    KestrelSocket& operator=(const KestrelSocket&) = delete;

    // The cached record of the name, or null while it is not resolved yet
    // (the first call starts the lookup; call again on later updates).
    virtual const SKestrelHostEntry* GetHostByName(const char* name) = 0;
    // An IPv4 stream socket; 1, or 0 with the error state's m_state.
    virtual int CreateSocket() = 0;
    // An IPv4 datagram ICMP socket where the kernel grants them (its ping
    // group range); 1, or 0. Never a raw socket.
    virtual int CreateIcmpSocket() = 0;
    virtual int GetLastError() const = 0;
    virtual int SetNonBlocking() = 0;
    // One step of the non-blocking connect to the resolved host and the
    // construction port: 1 once connected, else 0 (m_connectState tells
    // under way from failed).
    virtual int Connect() = 0;
    // The same behind a lookup of the name; port 0 means the construction port.
    virtual int ConnectByName(const char* name, int port) = 0;
    // Closes the descriptor when open (dropping unsent bytes); always 1.
    virtual int CloseSocket() = 0;
    // Zero time-out poll for readability (0) or writability (1), after
    // sending what earlier Sends left: 1 ready, 0 not, negative on an error,
    // on no descriptor or on another flag.
    virtual int Select(int flag) = 0;
    // Whether the last Select found the descriptor ready.
    virtual bool IsReadyForRW() const = 0;
    // Takes all the bytes: what the kernel does not accept now is kept and
    // sent by the next Select or Send. The length, or negative on an error
    // (also a later one of kept bytes, or more kept than SEND_KEEP_LIMIT).
    virtual int Send(const void* data, int length) = 0;
    // One receive: the count, 0 when the peer closed, negative on an error
    // or when nothing is there.
    virtual int Recv(void* buffer, int size) = 0;
    // One datagram to a dotted IPv4 address; the count or negative.
    virtual int SendTo(const void* data, int length, const char* address, int port) = 0;
    // One datagram; the count or negative. The source's dotted address goes
    // to source (16 bytes) when given.
    virtual int RecvFrom(void* buffer, int size, char* source) = 0;

    static constexpr size_t SEND_KEEP_LIMIT = 256 * 1024;

    int m_state = E_STATE_IDLE;
    int m_connectState = E_CONNECT_NONE;

    // 1 while a lookup works for this socket or has found nothing (until the
    // waiting caller's limit clears it), else 0.
    int LookupBusy() const;
    int GetSocketType() const { return m_socketType; }
    int GetPort() const { return m_port; }
    const std::string& GetHost() const { return m_host; }
    int GetDescriptor() const { return m_descriptor; }

protected:
    int m_descriptor = -1;
    const SKestrelHostEntry* m_hostEntry = nullptr; // owned by the cache
    int m_port = 0;
    std::string m_host;
    int m_socketType = E_SOCKET_NONE;
    std::shared_ptr<SLookupJob> m_lookup; // the last lookup this socket started
    int m_connectStartTime = 0;
    int m_lookupStartTime = 0;
};

namespace KestrelSocketFactory {
// A new socket for the host (may be null) and port.
std::unique_ptr<KestrelSocket> GetSocket(const char* host, int port);
} // namespace KestrelSocketFactory
