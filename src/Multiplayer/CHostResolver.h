#pragma once

#include "quarn/core/quarnTypes.h"

#include <memory>
#include <string>

// Turns a match server's host name into an IPv4 address once, on a thread
// of its own, and keeps the answer: the main loop only polls. A lookup that
// is still running when the resolver goes away finishes on its own and its
// answer is dropped; nothing waits for it.
class CHostResolver {
public:
    enum E_STATUS { RESOLVE_IDLE, RESOLVE_PENDING, RESOLVE_DONE, RESOLVE_FAILED };

    CHostResolver() = default;
    ~CHostResolver();
    CHostResolver(const CHostResolver&) = delete;
    CHostResolver& operator=(const CHostResolver&) = delete;

    // Starts the lookup of this name, unless it is the one already looked up
    // or being looked up. False when no thread could be started.
    bool start(const std::string& name);
    // RESOLVE_DONE with the address (host byte order) once known.
    E_STATUS poll(quarn::u32& address);
    const std::string& name() const { return m_name; }
    void reset();

    // What the lookup thread shares with the resolver.
    struct SShared;

private:
    std::string m_name;
    std::shared_ptr<SShared> m_shared;
};
