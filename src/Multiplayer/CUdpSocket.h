#pragma once

#include "Multiplayer/IDatagramSocket.h"

#include <memory>

// A POSIX IPv4 UDP socket, non-blocking, waited on with poll. Closed with
// the object.
class CUdpSocket : public IDatagramSocket {
public:
    struct SOptions {
        // Host byte order; 0 and port 0 let the system choose.
        quarn::u32 bindAddress = 0;
        quarn::u16 bindPort = 0;
        // Bind at all (a local client sends from whatever port the system picks).
        bool bind = false;
        bool broadcast = false;
    };

    // The open socket, or null with errorNumber set and step naming what
    // failed ("socket", "setsockopt", "bind").
    static std::unique_ptr<CUdpSocket> open(const SOptions& options, int& errorNumber, const char*& step);
    ~CUdpSocket() override;

    // The address the socket is bound to (after the first send for an
    // unbound one); port 0 when unknown.
    SSocketAddress localAddress() const;

    E_WAIT waitWritable(int timeoutMs, int& errorNumber) override;
    bool sendTo(const SSocketAddress& to, const quarn::u8* bytes, std::size_t length, int& errorNumber) override;
    E_RECEIVE receiveFrom(quarn::u8* buffer, std::size_t capacity, std::size_t& length, SSocketAddress& from,
                          int& errorNumber) override;

private:
    explicit CUdpSocket(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};
