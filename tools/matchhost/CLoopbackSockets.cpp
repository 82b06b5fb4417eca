/*
 * Opens UDP sockets whose bind flag and address depend on whether the caller is the host.
 */
#include "matchhost/CLoopbackSockets.h"

#include "Multiplayer/CUdpSocket.h"

std::unique_ptr<IDatagramSocket> CLoopbackSockets::open(bool host, bool broadcast, quarn::u16 port, int& errorNumber,
                                                        const char*& step, SSocketAddress& bound) {
    CUdpSocket::SOptions options;
    options.bind = host;
    options.bindAddress = host ? SSocketAddress::LOOPBACK : 0;
    options.bindPort = port;
    options.broadcast = broadcast;
    std::unique_ptr<CUdpSocket> socket = CUdpSocket::open(options, errorNumber, step);
    // On failure bound keeps the caller's value, and the null pointer returned is the sign.
    if (socket)
        bound = socket->localAddress();
    return socket;
}
