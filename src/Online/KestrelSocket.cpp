/*
 * Holds host and port; without a lookup job, LookupBusy is 0.
 */
#include "Online/KestrelSocket.h"

KestrelSocket::KestrelSocket(const char* host, int port) : m_port(port), m_host(host ? host : "") {}

int KestrelSocket::LookupBusy() const {
    return m_lookup ? m_lookup->busy.load() : 0;
}
