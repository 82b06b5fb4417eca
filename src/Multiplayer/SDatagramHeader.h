#pragma once

#include "quarn/core/quarnTypes.h"

// The 13 bytes in front of every datagram but the discovery one, integers
// little-endian (unlike message bodies): reliable flag, sequence number,
// highest reliable number received from the addressee, acknowledgement
// mask (bit d: number highest - d has arrived).
struct SDatagramHeader {
    bool reliable = false;
    quarn::u32 sequence = 0;
    quarn::u32 highest = 0;
    quarn::u32 mask = 0;

    // Writes the 13 bytes at out.
    void write(quarn::u8* out) const;
    // Reads 13 bytes at bytes; any non-zero flag byte is reliable.
    static SDatagramHeader read(const quarn::u8* bytes);
};
