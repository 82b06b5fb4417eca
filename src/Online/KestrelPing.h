#pragma once

// The lobby's round-trip meter: ICMP echo requests to the lobby host from a
// thread of its own, one every 5 s after a reply, at once after a 5 s
// time-out. It uses the kernel's datagram ICMP sockets (granted by the ping
// group range), never raw sockets or privileges: where they are refused,
// Start fails and the result stays -1 ("no ping"). The kernel gives the
// socket its own identifier and hands it only its own replies, which come
// without the IP header.

#include "Online/KestrelSocket.h"
#include "Online/KestrelThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class KestrelPing : public KestrelThread {
public:
    enum E_STATE { E_STOPPED = 1, E_RESOLVING = 2, E_SENDING = 3, E_WAITING = 4, E_PAUSING = 5 };
    enum E_RESULT { E_RESULT_NONE = -1, E_RESULT_TIMEOUT = -2 };
    static constexpr int REPLY_PERIOD_MS = 5000;
    static constexpr int PAUSE_PERIOD_MS = 5000;
    static constexpr int IDENTIFIER = 123;
    static constexpr int REQUEST_SIZE = 48;
    static constexpr int REPLY_BUFFER = 324;

    // The host (name or dotted address) and port; either may be refused by
    // Start (null host, negative port).
    KestrelPing(const char* host, int port);
    // Stops the thread first.
    ~KestrelPing() override;

    // The last round trip in milliseconds, -1 when none or after an error,
    // -2 after a time-out. Any thread.
    int GetResult() const { return m_result.load(); }
    // The ping's state; any thread.
    int GetState() const { return m_state.load(); }
    // The sequence number the next request of any ping carries.
    static uint16_t NextSequence();

protected:
    int Prepare() override;
    int Kernel() override;
    int Finish() override;

private:
    int Init();
    int SendEchoRequest();
    int RecvEchoReply();
    int WaitForEchoReply();

    std::string m_host;
    bool m_hasHost;
    std::string m_target;
    int m_port;
    std::unique_ptr<KestrelSocket> m_socket;
    std::atomic<int> m_result{E_RESULT_NONE};
    std::atomic<int> m_state{E_STOPPED};
    int m_replyStart = 0;
    int m_pauseStart = 0;
    uint16_t m_lastSequence = 0;
    unsigned char m_request[REQUEST_SIZE] = {};
};
