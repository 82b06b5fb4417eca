/*
 * Looks up a host name without making the caller wait. start gives a detached thread its own copy
 * of the name and a shared result block; the thread writes the address and then the status, and
 * poll reads them in the opposite order. Both sides hold the block by shared_ptr, so reset or the
 * destructor can let go of it while getaddrinfo still runs.
 */
#include "Multiplayer/CHostResolver.h"

#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

using quarn::u32;

struct CHostResolver::SShared {
    std::atomic<int> status{RESOLVE_PENDING};
    std::atomic<u32> address{0};
};

namespace {

void resolveHostNameOnThread(std::shared_ptr<CHostResolver::SShared> shared, std::string name);

} // namespace

CHostResolver::~CHostResolver() {
    reset();
}

void CHostResolver::reset() {
    m_shared.reset();
    m_name.clear();
}

bool CHostResolver::start(const std::string& name) {
    // The same name is not looked up again whatever its outcome was; a failed name needs a reset
    // before it is tried anew.
    if (m_shared && name == m_name)
        return true;
    auto shared = std::make_shared<SShared>();
    try {
        std::thread(resolveHostNameOnThread, shared, name).detach();
    } catch (const std::system_error&) {
        reset();
        return false;
    }
    m_name = name;
    m_shared = shared;
    return true;
}

CHostResolver::E_STATUS CHostResolver::poll(u32& address) {
    if (!m_shared)
        return RESOLVE_IDLE;
    const E_STATUS status = static_cast<E_STATUS>(m_shared->status.load(std::memory_order_acquire));
    if (status == RESOLVE_DONE)
        address = m_shared->address.load(std::memory_order_relaxed);
    return status;
}

namespace {

void resolveHostNameOnThread(std::shared_ptr<CHostResolver::SShared> shared, std::string name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        shared->status.store(CHostResolver::RESOLVE_FAILED, std::memory_order_release);
        return;
    }
    const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    shared->address.store(ntohl(ipv4->sin_addr.s_addr), std::memory_order_relaxed);
    freeaddrinfo(found);
    // This release store pairs with the acquire load in poll: whoever sees RESOLVE_DONE also sees
    // the address stored before it.
    shared->status.store(CHostResolver::RESOLVE_DONE, std::memory_order_release);
}

} // namespace
