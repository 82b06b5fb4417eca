#pragma once

#include "Multiplayer/IDatagramSocket.h"
#include "Multiplayer/SSocketAddress.h"

#include <memory>

// Opens a session's socket: a host's bound to every local address at the
// port (0: the system picks one), a client's unbound, with broadcast when
// asked. Null on failure, with the system's error number and the step that
// failed ("socket", "setsockopt", "bind"). Main thread.
class IDatagramSocketFactory {
public:
    virtual ~IDatagramSocketFactory() {}
    virtual std::unique_ptr<IDatagramSocket> open(bool host, bool broadcast, quarn::u16 port, int& errorNumber,
                                                  const char*& step, SSocketAddress& bound) = 0;
};
