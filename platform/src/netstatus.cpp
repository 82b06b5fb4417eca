/*
 * Reports the network as available when at least one interface other than loopback is up, running
 * and has an IPv4 or IPv6 address.
 */
#include "platform/netstatus.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/bps.h"

extern "C" {

int netstatus_get_availability(bool* is_available) {
    if (!is_available)
        return BPS_FAILURE;
    *is_available = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return BPS_FAILURE;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        int family = entry->ifa_addr->sa_family;
        bool up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        if (up && (family == AF_INET || family == AF_INET6)) {
            *is_available = true;
            break;
        }
    }
    freeifaddrs(list);
    return BPS_SUCCESS;
}

} // extern "C"
