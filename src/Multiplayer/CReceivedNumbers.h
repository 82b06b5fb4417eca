#pragma once

#include "quarn/core/quarnTypes.h"

// The reliable sequence numbers received from one peer: the highest one H
// and which of the 256 numbers H - 255 .. H have arrived. It answers
// whether a number is new, a duplicate or outside the window that a sender
// can legitimately use, and builds the acknowledgement mask.
//
// Why a window: a sender has at most 32 datagrams past its oldest
// unacknowledged one in flight, and that one cannot be older than the
// first number not yet received here, so a new number is never more than
// 32 above H. Anything older than the 256 remembered numbers was received
// long ago (the sender cannot still be waiting on it), so it is refused
// rather than taken as new.
class CReceivedNumbers {
public:
    enum E_CHECK { NUMBER_NEW, NUMBER_DUPLICATE, NUMBER_TOO_OLD, NUMBER_TOO_FAR_AHEAD };

    static constexpr int REMEMBERED = 256;
    static constexpr quarn::u32 AHEAD_LIMIT = 32;

    E_CHECK check(quarn::u32 sequence) const;
    // Records a number that check called new.
    void record(quarn::u32 sequence);

    bool empty() const { return !m_any; }
    // 0 before any.
    quarn::u32 highest() const { return m_highest; }
    // Bit d set when highest - d has arrived, d = 0 .. 31.
    quarn::u32 mask() const { return m_bits[0]; }
    void reset();

private:
    bool has(quarn::u32 distance) const { return (m_bits[distance / 32] >> (distance % 32)) & 1u; }
    void shift(quarn::u32 by);

    bool m_any = false;
    quarn::u32 m_highest = 0;
    // Bit d of the whole array: number highest - d has arrived.
    quarn::u32 m_bits[REMEMBERED / 32] = {};
};
