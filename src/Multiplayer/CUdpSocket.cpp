/*
 * Wraps a system UDP socket and converts between host byte order outside and network byte order
 * inside. open creates, configures and optionally binds the descriptor, and the object owns it
 * from then on. As the descriptor does not block, a caller waits for room with waitWritable before
 * sendTo and can call receiveFrom until it reports nothing. Waits, sends and receives interrupted
 * by a signal are repeated; their other system failures hand errno back to the caller.
 */
#include "Multiplayer/CUdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in toSystem(const SSocketAddress& address) {
    sockaddr_in system{};
    system.sin_family = AF_INET;
    system.sin_port = htons(address.port);
    system.sin_addr.s_addr = htonl(address.address);
    return system;
}

} // namespace

std::unique_ptr<CUdpSocket> CUdpSocket::open(const SOptions& options, int& errorNumber, const char*& step) {
    step = "socket";
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0) {
        errorNumber = errno;
        return nullptr;
    }
    // The object takes the descriptor right away, so the failing returns below close it through
    // the destructor. errno is saved before that, since close may change it.
    std::unique_ptr<CUdpSocket> socket(new CUdpSocket(descriptor));
    if (options.broadcast) {
        step = "setsockopt";
        const int on = 1;
        if (::setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            errorNumber = errno;
            return nullptr;
        }
    }
    if (options.bind) {
        step = "bind";
        const sockaddr_in address = toSystem(SSocketAddress{options.bindAddress, options.bindPort});
        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            errorNumber = errno;
            return nullptr;
        }
    }
    errorNumber = 0;
    step = "";
    return socket;
}

CUdpSocket::~CUdpSocket() {
    ::close(m_descriptor);
}

SSocketAddress CUdpSocket::localAddress() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET)
        return SSocketAddress{};
    return SSocketAddress{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

IDatagramSocket::E_WAIT CUdpSocket::waitWritable(int timeoutMs, int& errorNumber) {
    pollfd entry{m_descriptor, POLLOUT, 0};
    // Each retry after a signal waits the full timeoutMs again.
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        // Room to write counts even when an error flag is set beside it.
        if (ready > 0 && (entry.revents & POLLOUT))
            return WAIT_READY;
        if (ready > 0) {
            // POLLERR or POLLNVAL without room to write.
            errorNumber = EIO;
            return WAIT_FAILED;
        }
        if (ready == 0)
            return WAIT_TIMEOUT;
        if (errno != EINTR) {
            errorNumber = errno;
            return WAIT_FAILED;
        }
    }
}

bool CUdpSocket::sendTo(const SSocketAddress& to, const quarn::u8* bytes, std::size_t length, int& errorNumber) {
    const sockaddr_in address = toSystem(to);
    for (;;) {
        // MSG_NOSIGNAL makes a broken connection an EPIPE result instead of a SIGPIPE signal,
        // which would end the process by default.
        const ssize_t sent = ::sendto(m_descriptor, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                                      sizeof address);
        if (sent >= 0)
            return true;
        if (errno != EINTR) {
            errorNumber = errno;
            return false;
        }
    }
}

IDatagramSocket::E_RECEIVE CUdpSocket::receiveFrom(quarn::u8* buffer, std::size_t capacity, std::size_t& length,
                                                   SSocketAddress& from, int& errorNumber) {
    // sockaddr_storage has room for an address of any family, so the family can be checked before
    // the bytes are read as IPv4.
    sockaddr_storage sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t received;
    do {
        received = ::recvfrom(m_descriptor, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // An empty socket is the normal end of reading, not a failure.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return RECEIVE_NOTHING;
        errorNumber = errno;
        return RECEIVE_FAILED;
    }
    if (senderSize != sizeof(sockaddr_in) || sender.ss_family != AF_INET) {
        errorNumber = EAFNOSUPPORT;
        return RECEIVE_FAILED;
    }
    const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(&sender);
    from = SSocketAddress{ntohl(ipv4->sin_addr.s_addr), ntohs(ipv4->sin_port)};
    length = static_cast<std::size_t>(received);
    return RECEIVE_DATAGRAM;
}
