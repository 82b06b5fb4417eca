// The socket's connection machinery. A connect runs as two steps, one per
// caller update: the non-blocking connect (after the name's lookup when it
// goes by name), then zero time-out polls for its end, for at most 30 s on
// the monotonic clock. A lookup that has not answered 10 s after it started
// fails the connect. Descriptors stay non-blocking once connected: Send
// keeps what the kernel does not take and the next Select or Send resumes
// it, so the lobby can hand over a whole frame without the game waiting.
#include "Online/CIPhoneSocket.h"

#include "Online/KestrelApi.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The unsigned subtraction keeps the result right when the millisecond counter wraps: from
// 0x7FFFFFFF to 0x80000000 is 1 ms, where a signed subtraction would overflow.
int elapsedSince(int start) {
    return static_cast<int>(static_cast<uint32_t>(KS_API_GET_TIME()) - static_cast<uint32_t>(start));
}

// Takes the address in network order, as in_addr holds it. The output needs INET_ADDRSTRLEN bytes.
void dotted(uint32_t address, char* output) {
    in_addr in{};
    in.s_addr = address;
    inet_ntop(AF_INET, &in, output, INET_ADDRSTRLEN);
}

} // namespace

CIPhoneSocket::CIPhoneSocket(const char* host, int port) : KestrelSocket(host, port) {}

CIPhoneSocket::~CIPhoneSocket() {
    // A lookup thread still running keeps its own share of the job.
    CloseSocket();
}

int CIPhoneSocket::Startup() {
    KestrelHostCache::Instance().Clear();
    return std::signal(SIGPIPE, SIG_IGN) == SIG_ERR ? -1 : 0;
}

void CIPhoneSocket::Clearup() {
    KestrelHostCache::Instance().Clear();
}

// Never blocks. The first call for an uncached name starts a lookup and returns null; the caller
// repeats the call until the entry turns up in the cache. The start time taken here is what
// ConnectByName measures its limit against.
const SKestrelHostEntry* CIPhoneSocket::GetHostByName(const char* name) {
    if (!name || std::strlen(name) > KestrelHostCache::NAME_LIMIT)
        return nullptr;
    if (m_lookup && m_lookup->busy.load() == 1)
        return nullptr; // under way, or found nothing until the caller gives up
    if (const SKestrelHostEntry* entry = KestrelHostCache::Instance().Find(name)) {
        KS_DEBUG_OUT("GetHostByName() Existed %s \n", name);
        return entry;
    }
    // A new job replaces this socket's share of the previous one. Name and start time are set
    // before the thread gets the job.
    m_lookup = std::make_shared<SLookupJob>();
    m_lookup->name = name;
    m_lookupStartTime = KS_API_GET_TIME();
    if (!KestrelHostCache::StartLookup(m_lookup))
        KS_DEBUG_OUT("GetHostByName() no lookup thread for %s \n", name);
    return nullptr;
}

// Returns 1 or 0. A new descriptor also clears the send failure and the kept bytes, so nothing
// meant for an earlier peer reaches the next one.
int CIPhoneSocket::CreateSocket() {
    CloseSocket(); // a socket made anew never leaks the old descriptor
    m_descriptor = socket(AF_INET, SOCK_STREAM, 0);
    if (m_descriptor < 0) {
        KS_DEBUG_OUT("CWin32Socket::CreateSocket() error [%d] \n", errno);
        m_state = E_STATE_ERROR;
        return 0;
    }
    m_sendFailed = false;
    m_kept.clear();
    return 1;
}

int CIPhoneSocket::CreateIcmpSocket() {
    CloseSocket();
    // A datagram ICMP socket, made non-blocking at creation, so it needs no SetNonBlocking call.
    m_descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (m_descriptor < 0)
        return 0;
    m_socketType = E_SOCKET_DATAGRAM;
    return 1;
}

int CIPhoneSocket::GetLastError() const { return errno; }

// Adds O_NONBLOCK to the flags already set. On failure the socket is closed as well, because a
// blocking descriptor would stall the caller's update.
int CIPhoneSocket::SetNonBlocking() {
    const int flags = m_descriptor >= 0 ? fcntl(m_descriptor, F_GETFL, 0) : -1;
    if (flags < 0 || fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        KS_DEBUG_OUT("CIPhoneSocket::SetNonBlocking() err = %d \n", errno);
        CloseSocket();
        m_state = E_STATE_ERROR;
        return 0;
    }
    return 1;
}

// With E_CONNECT_FAILED set, later Connect and ConnectByName calls fall through both of their
// steps and return 0.
void CIPhoneSocket::EnterErrorState() {
    CloseSocket();
    m_state = E_STATE_ERROR;
    m_connectState = E_CONNECT_FAILED;
}

void CIPhoneSocket::IssueConnect(uint32_t address, int port, bool byName) {
    if (!SetNonBlocking()) {
        KS_DEBUG_OUT(byName ? "CIPhoneSocket::ConnectByName(): SetNonBlocking() err : can not set unblock!!!\n"
                            : "CIPhoneSocket::Connect() err : can not set unblock!!!\n");
        EnterErrorState();
        return;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // The address is already in network order, so only the port is converted.
    peer.sin_addr.s_addr = address;
    // EINPROGRESS is the normal answer of a non-blocking connect. An immediate success takes the
    // same path, and the next update's FinishConnect confirms it.
    if (connect(m_descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 || errno == EINPROGRESS) {
        m_connectState = E_CONNECT_UNDER_WAY;
        m_connectStartTime = KS_API_GET_TIME();
        return;
    }
    KS_DEBUG_OUT(byName ? "CIPhoneSocket::ConnectByName: connect() err = %d \n" : "CIPhoneSocket::Connect() err = %d \n",
                 errno);
    EnterErrorState();
}

// Returns 1 once, on the call that completes the connect. A 0 means either still waiting or
// failed; m_connectState tells which.
int CIPhoneSocket::FinishConnect() {
    const int ready = Select(E_SELECT_WRITE);
    if (ready < 0) {
        EnterErrorState();
        return 0;
    }
    // Nothing to report yet. The attempt goes on until more than CONNECT_LIMIT_MS have passed
    // since IssueConnect.
    if (ready == 0 || !m_ready) {
        if (elapsedSince(m_connectStartTime) > CONNECT_LIMIT_MS) {
            KS_DEBUG_OUT("CIPhoneSocket::Connect() no answer in %d ms \n", CONNECT_LIMIT_MS);
            EnterErrorState();
        }
        return 0;
    }
    // Writable does not mean connected: a refused connect also ends the poll. SO_ERROR holds the
    // real outcome, and 0 is success.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) < 0 || pending != 0) {
        KS_DEBUG_OUT("CIPhoneSocket::Connect() err = %d \n", pending);
        EnterErrorState();
        return 0;
    }
    m_connectState = E_CONNECT_DONE;
    m_socketType = E_SOCKET_STREAM;
    return 1;
}

// The first call issues the connect to the host entry found earlier, and the following calls poll
// it. An entry and an open descriptor must exist beforehand, otherwise the connect fails at once.
int CIPhoneSocket::Connect() {
    if (m_connectState == E_CONNECT_NONE) {
        if (!m_hostEntry || m_descriptor < 0) {
            EnterErrorState();
            return 0;
        }
        IssueConnect(m_hostEntry->address, m_port, false);
        return 0;
    }
    if (m_connectState == E_CONNECT_UNDER_WAY)
        return FinishConnect();
    return 0;
}

// Called once per update. While the state is E_CONNECT_NONE it repeats the lookup, then issues the
// connect in the call that gets the entry; from then on it only polls.
int CIPhoneSocket::ConnectByName(const char* name, int port) {
    if (m_connectState == E_CONNECT_NONE) {
        if (!name || std::strlen(name) > KestrelHostCache::NAME_LIMIT) {
            // No lookup can start for it, so there is nothing to wait for.
            KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): no valid name\n");
            EnterErrorState();
            return 0;
        }
        m_hostEntry = GetHostByName(name);
        if (!m_hostEntry) {
            // No entry yet is normal while the lookup runs. Once LOOKUP_LIMIT_MS is reached, this
            // socket drops its share of the job and the connect fails.
            if (m_lookup && elapsedSince(m_lookupStartTime) >= LOOKUP_LIMIT_MS) {
                KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): GetHostByName() err = %d \n", m_lookup->busy.load());
                m_lookup.reset();
                EnterErrorState();
            }
            return 0;
        }
        char address[INET_ADDRSTRLEN] = {};
        dotted(m_hostEntry->address, address);
        KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): Server name is: %s\n", m_hostEntry->name.c_str());
        KS_DEBUG_OUT("CIPhoneSocket::ConnectByName(): Server address is: %s\n", address);
        if (m_descriptor < 0) {
            EnterErrorState();
            return 0;
        }
        // Port 0 stands for the port given to the constructor.
        IssueConnect(m_hostEntry->address, port ? port : m_port, true);
        return 0;
    }
    if (m_connectState == E_CONNECT_UNDER_WAY)
        return FinishConnect();
    return 0;
}

// Can be called repeatedly: the descriptor becomes -1 after the first close. Bytes still kept for
// sending are dropped.
int CIPhoneSocket::CloseSocket() {
    if (m_descriptor >= 0) {
        KS_DEBUG_OUT("CloseSocket() [%d]\n", m_descriptor);
        close(m_descriptor);
        m_descriptor = -1;
    }
    m_kept.clear();
    m_ready = false;
    return 1;
}

// Sends from the front until the kernel takes no more. Of 1000 kept bytes with 600 taken, the last
// 400 stay in order for the next try.
bool CIPhoneSocket::FlushKept() {
    while (!m_kept.empty()) {
        const ssize_t sent = send(m_descriptor, m_kept.data(), m_kept.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            // A full kernel buffer or an interrupted call is no failure; the rest stays kept.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            m_sendFailed = true;
            return false;
        }
        m_kept.erase(0, static_cast<size_t>(sent));
    }
    return true;
}

// Returns -1 on an error, 0 when nothing is ready and a positive count otherwise, without waiting.
// It also pushes kept bytes out first, so they drain even when the caller has nothing new to send.
int CIPhoneSocket::Select(int flag) {
    m_ready = false;
    if (m_descriptor < 0 || (flag != E_SELECT_READ && flag != E_SELECT_WRITE))
        return -1;
    if (m_sendFailed || !FlushKept())
        return -1;
    pollfd entry{m_descriptor, static_cast<short>(flag == E_SELECT_READ ? POLLIN : POLLOUT), 0};
    const int result = poll(&entry, 1, 0);
    // An interrupted poll counts as not ready rather than as an error.
    if (result < 0)
        return errno == EINTR ? 0 : result;
    // An error or hang-up counts as ready too, so that the caller goes on to the call that reports
    // it, such as the SO_ERROR check in FinishConnect.
    m_ready = result > 0 && (entry.revents & (entry.events | POLLERR | POLLHUP)) != 0;
    return result;
}

// Returns the full length once the bytes are sent or kept, so the caller never resends a part.
// With 1000 bytes given and 600 taken by the kernel, 400 are kept and 1000 is returned. A failure
// persists until CreateSocket.
int CIPhoneSocket::Send(const void* data, int length) {
    if (m_descriptor < 0 || length < 0 || (length > 0 && !data) || m_sendFailed)
        return -1;
    if (!FlushKept())
        return -1;
    const char* bytes = static_cast<const char*>(data);
    size_t taken = 0;
    // New bytes go to the kernel directly only when nothing older waits; otherwise they would
    // overtake the kept ones and break the stream's order.
    if (m_kept.empty() && length > 0) {
        const ssize_t sent = send(m_descriptor, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_sendFailed = true;
            return -1;
        }
        taken = sent > 0 ? static_cast<size_t>(sent) : 0;
    }
    const size_t rest = static_cast<size_t>(length) - taken;
    // Bounds the memory that a peer which stops reading can tie up. Passing the limit ends sending
    // on this socket.
    if (m_kept.size() + rest > SEND_KEEP_LIMIT) {
        KS_DEBUG_OUT("CIPhoneSocket::Send() the peer takes nothing, %d bytes waiting\n", static_cast<int>(m_kept.size()));
        m_sendFailed = true;
        return -1;
    }
    m_kept.append(bytes + taken, rest);
    KS_DEBUG_OUT("CIPhoneSocket::Send() [time:%d]\n[%d]\n", KS_API_GET_TIME(), length);
    return length;
}

// The result is that of recv: 0 when the peer has closed the stream, and -1 with errno EAGAIN when
// nothing has arrived yet.
int CIPhoneSocket::Recv(void* buffer, int size) {
    if (m_descriptor < 0 || size < 0 || !buffer)
        return -1;
    return static_cast<int>(recv(m_descriptor, buffer, static_cast<size_t>(size), 0));
}

int CIPhoneSocket::SendTo(const void* data, int length, const char* address, int port) {
    if (m_descriptor < 0 || length < 0 || !data || !address)
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // Only a dotted IPv4 address is accepted here; host names are not looked up.
    if (inet_pton(AF_INET, address, &peer.sin_addr) != 1)
        return -1;
    const int sent = static_cast<int>(sendto(m_descriptor, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                             reinterpret_cast<const sockaddr*>(&peer), sizeof peer));
    // The datagram's bytes stay out of the log: only where and how many.
    KS_DEBUG_OUT("CIPhoneSocket::SendTo()\n [%s:%d] [%d]\n", address, port, sent);
    return sent;
}

int CIPhoneSocket::RecvFrom(void* buffer, int size, char* source) {
    if (m_descriptor < 0 || size < 0 || !buffer)
        return -1;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int received = static_cast<int>(
        recvfrom(m_descriptor, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&peer), &length));
    if (received < 0) {
        // Having no datagram waiting is the ordinary case for a non-blocking socket, so it is not
        // logged.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            KS_DEBUG_OUT("CIPhoneSocket::RecvFrom() last error = [%d]\n", errno);
        return received;
    }
    char address[INET_ADDRSTRLEN] = {};
    dotted(peer.sin_addr.s_addr, address);
    // The whole array is copied whatever the text's length, so source needs INET_ADDRSTRLEN bytes.
    // It may be null.
    if (source)
        std::memcpy(source, address, sizeof address);
    KS_DEBUG_OUT("CIPhoneSocket::RecvFrom()\n [%s:%d] [%d]\n", address, ntohs(peer.sin_port), received);
    return received;
}
