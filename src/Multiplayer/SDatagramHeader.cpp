/*
 * Converts the 13-byte datagram header by shifting bytes, so the result depends on neither the
 * host's byte order nor its alignment. The writer and the reader share the offsets 0, 1, 5 and 9
 * and must change together.
 */
#include "Multiplayer/SDatagramHeader.h"

using quarn::u32;
using quarn::u8;

namespace {

void writeLittle(u8* out, u32 value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<u8>(value >> (8 * i));
}

// Bytes 04 03 02 01 give 0x01020304.
u32 readLittle(const u8* bytes) {
    u32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<u32>(bytes[i]) << (8 * i);
    return value;
}

} // namespace

void SDatagramHeader::write(u8* out) const {
    out[0] = reliable ? 1 : 0;
    writeLittle(out + 1, sequence);
    writeLittle(out + 5, highest);
    writeLittle(out + 9, mask);
}

SDatagramHeader SDatagramHeader::read(const u8* bytes) {
    SDatagramHeader header;
    header.reliable = bytes[0] != 0;
    header.sequence = readLittle(bytes + 1);
    header.highest = readLittle(bytes + 5);
    header.mask = readLittle(bytes + 9);
    return header;
}
