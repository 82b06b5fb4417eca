#pragma once

#include "quarn/core/quarnTypes.h"

// A peer's IPv4 socket address: the address and port, both in host byte
// order. Two senders are the same peer when both are equal; that is the
// byte-for-byte comparison of their zero-padded IPv4 socket addresses.
struct SSocketAddress {
    quarn::u32 address = 0;
    quarn::u16 port = 0;

    bool operator==(const SSocketAddress& other) const { return address == other.address && port == other.port; }
    bool operator!=(const SSocketAddress& other) const { return !(*this == other); }

    // 127.0.0.1
    static constexpr quarn::u32 LOOPBACK = 0x7F000001u;
};
