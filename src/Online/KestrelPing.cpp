/*
 * Measures the round trip to one host with a small state machine that Kernel advances a step per
 * call: resolve, send, wait, pause, send again. Each echo request carries its own send time, so
 * the reply alone yields the round trip. The thread publishes result and state through atomics;
 * the remaining members are used without a lock. The sequence counter is shared by all pings in
 * the process.
 */
#include "Online/KestrelPing.h"

#include "Online/KestrelApi.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace {

// Shared by every ping of the process: the first request carries 1.
std::atomic<uint32_t> g_sequence{1};

// Subtracts as unsigned so a wrapped clock still gives the right span: start 0xFFFFFFF0 and now
// 0x10 give 32 ms.
int elapsedSince(int start) {
    return static_cast<int>(static_cast<uint32_t>(KS_API_GET_TIME()) - static_cast<uint32_t>(start));
}

void putLittle16(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void putLittle32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t little16(const unsigned char* at) { return static_cast<uint32_t>(at[0] | (at[1] << 8)); }

uint32_t little32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

// RFC 1071 over the bytes as they lie (the sum is the same in either order
// when it is stored the way it was read).
uint16_t internetChecksum(const unsigned char* bytes, int length) {
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2) {
        uint16_t word;
        // Copied rather than cast, because the bytes need not be aligned for a 16-bit read.
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (length & 1)
        sum += bytes[length - 1];
    // Folds the carries back in until none is left. One pass may not do: 0x1FFFF becomes 0x10000,
    // and the second pass gives 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

} // namespace

uint16_t KestrelPing::NextSequence() {
    return static_cast<uint16_t>(g_sequence.load());
}

KestrelPing::KestrelPing(const char* host, int port)
    : m_host(host ? host : ""), m_hasHost(host != nullptr), m_port(port),
      m_socket(KestrelSocketFactory::GetSocket(host, port)) {}

// The thread must end while this object's members and its Kernel override still exist.
KestrelPing::~KestrelPing() {
    Stop();
}

int KestrelPing::Init() {
    if (!m_hasHost || m_port < 0)
        return 0;
    return m_socket->CreateIcmpSocket();
}

// A negative return means no ping is possible; the state then stays as it was and the result stays
// -1.
int KestrelPing::Prepare() {
    if (!Init()) {
        KS_DEBUG_OUT("KestrelPing: no ping (datagram ICMP refused or no host)\n");
        return -1;
    }
    m_state.store(E_RESOLVING);
    return 0;
}

int KestrelPing::Finish() {
    m_state.store(E_STOPPED);
    return 0;
}

// Works on a local copy of the state and stores it once at the end. The first two tests are
// separate ifs, so one call can resolve, send and poll in a row.
int KestrelPing::Kernel() {
    int state = m_state.load();
    if (state == E_RESOLVING) {
        // While the lookup gives no entry the state stays E_RESOLVING, and the next call asks
        // again.
        if (const SKestrelHostEntry* entry = m_socket->GetHostByName(m_host.c_str())) {
            char dotted[INET_ADDRSTRLEN] = {};
            in_addr address{};
            address.s_addr = entry->address;
            inet_ntop(AF_INET, &address, dotted, sizeof dotted);
            m_target = dotted;
            state = E_SENDING;
        }
    }
    if (state == E_SENDING) {
        if (SendEchoRequest() < 0) {
            m_result.store(E_RESULT_NONE);
            m_pauseStart = KS_API_GET_TIME();
            state = E_PAUSING;
        } else {
            m_replyStart = KS_API_GET_TIME();
            state = E_WAITING;
        }
    }
    if (state == E_WAITING) {
        const int ready = WaitForEchoReply();
        if (ready < 0) {
            m_result.store(E_RESULT_NONE);
            m_pauseStart = KS_API_GET_TIME();
            state = E_PAUSING;
        } else if (ready == 0) {
            // A time-out skips the pause, so the next call sends at once. The pause applies after
            // a reply or an error.
            if (elapsedSince(m_replyStart) >= REPLY_PERIOD_MS) {
                KS_DEBUG_OUT("TimeOut\n");
                m_result.store(E_RESULT_TIMEOUT);
                state = E_SENDING;
            }
        } else if (RecvEchoReply() >= 0) {
            // Reached only for an accepted reply. After a negative return the state stays
            // E_WAITING and m_replyStart is untouched, so stray packets can't extend the waiting
            // period.
            m_pauseStart = KS_API_GET_TIME();
            state = E_PAUSING;
        }
    } else if (state == E_PAUSING) {
        if (elapsedSince(m_pauseStart) >= PAUSE_PERIOD_MS)
            state = E_SENDING;
    }
    m_state.store(state);
    // Polling doesn't block, so this sleep keeps the thread from spinning.
    usleep(1000);
    return 0;
}

int KestrelPing::SendEchoRequest() {
    std::memset(m_request, 0, sizeof m_request);
    // The counter runs on in 32 bits while the packet holds 16, so 65535 is followed by 0.
    const uint32_t sequence = g_sequence.fetch_add(1) & 0xFFFF;
    m_lastSequence = static_cast<uint16_t>(sequence);
    m_request[0] = 8; // echo request
    m_request[1] = 0;
    putLittle16(m_request + 4, IDENTIFIER);
    putLittle16(m_request + 6, sequence);
    putLittle32(m_request + 12, static_cast<uint32_t>(KS_API_GET_TIME()));
    for (int i = 0; i < 32; ++i)
        m_request[16 + i] = static_cast<unsigned char>(32 + i);
    // Computed last, over the finished packet with its checksum field still zero from the memset;
    // any later change to the bytes would invalidate it.
    const uint16_t checksum = internetChecksum(m_request, REQUEST_SIZE);
    std::memcpy(m_request + 2, &checksum, 2);
    const int sent = m_socket->SendTo(m_request, REQUEST_SIZE, m_target.c_str(), m_port);
    if (sent < 0)
        m_result.store(E_RESULT_NONE);
    return sent;
}

int KestrelPing::WaitForEchoReply() {
    pollfd entry{m_socket->GetDescriptor(), POLLIN, 0};
    if (entry.fd < 0)
        return -1;
    // A zero time-out returns at once: 0 when nothing is there, positive when the socket has an
    // event, negative on error.
    return poll(&entry, 1, 0);
}

int KestrelPing::RecvEchoReply() {
    unsigned char reply[REPLY_BUFFER] = {};
    char source[INET_ADDRSTRLEN] = {};
    const int received = m_socket->RecvFrom(reply, sizeof reply, source);
    if (received < 0) {
        m_result.store(E_RESULT_NONE);
        return -1;
    }
    // The ICMP message alone: type, code, checksum, identifier, sequence,
    // then our payload with the send time at offset 12.
    const uint32_t sequence = received >= 8 ? little16(reply + 6) : 0;
    // 16 bytes is the least that holds the send time at offsets 12 to 15. Type 0 is an echo reply,
    // and the sequence test drops a late answer to a request that already timed out.
    if (received < 16 || reply[0] != 0 || sequence != m_lastSequence) {
        KS_DEBUG_OUT("recv icmp packet from %s type=%d code=%d\n", source, reply[0], reply[1]);
        return -2;
    }
    // A request stamped 1000 and read back at 1042 gives 42 ms.
    const int roundTrip = elapsedSince(static_cast<int>(little32(reply + 12)));
    m_result.store(roundTrip);
    if (roundTrip > 0)
        KS_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d time=%dms\n", m_target.c_str(), 32, static_cast<int>(sequence),
                     roundTrip);
    else
        KS_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d time<1ms\n", m_target.c_str(), 32, static_cast<int>(sequence));
    return received;
}
