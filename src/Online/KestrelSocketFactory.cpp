/*
 * Callers get a CIPhoneSocket, which they own through the base class.
 */
#include "Online/CIPhoneSocket.h"
#include "Online/KestrelSocket.h"

std::unique_ptr<KestrelSocket> KestrelSocketFactory::GetSocket(const char* host, int port) {
    return std::make_unique<CIPhoneSocket>(host, port);
}
