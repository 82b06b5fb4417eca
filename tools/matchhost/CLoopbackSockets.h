#pragma once

#include "Multiplayer/IDatagramSocketFactory.h"

// The match server's sockets: the host's bound to 127.0.0.1 only, so that
// a test server is never reachable from another machine; a client's
// unbound, as the system's.
class CLoopbackSockets : public IDatagramSocketFactory {
public:
    std::unique_ptr<IDatagramSocket> open(bool host, bool broadcast, quarn::u16 port, int& errorNumber, const char*& step,
                                          SSocketAddress& bound) override;
};
