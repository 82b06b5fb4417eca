/*
 * Keeps a sliding bit history of received sequence numbers with the newest at bit 0. check only
 * classifies a number and record marks it, so a caller may turn a new number down between the two
 * and will find it new again later. A higher number shifts the history up by the difference; a
 * lower one sets its bit in place.
 */
#include "Multiplayer/CReceivedNumbers.h"

using quarn::u32;

CReceivedNumbers::E_CHECK CReceivedNumbers::check(u32 sequence) const {
    // Before the first number, 0 to 31 are new, which is 32 ahead of an imagined highest of -1.
    if (!m_any)
        return sequence < AHEAD_LIMIT ? NUMBER_NEW : NUMBER_TOO_FAR_AHEAD;
    if (sequence > m_highest)
        return sequence - m_highest <= AHEAD_LIMIT ? NUMBER_NEW : NUMBER_TOO_FAR_AHEAD;
    const u32 distance = m_highest - sequence;
    if (distance >= static_cast<u32>(REMEMBERED))
        return NUMBER_TOO_OLD;
    return has(distance) ? NUMBER_DUPLICATE : NUMBER_NEW;
}

void CReceivedNumbers::record(u32 sequence) {
    if (!m_any) {
        m_any = true;
        m_highest = sequence;
        m_bits[0] = 1u;
        return;
    }
    if (sequence > m_highest) {
        shift(sequence - m_highest);
        m_highest = sequence;
        m_bits[0] |= 1u;
        return;
    }
    const u32 distance = m_highest - sequence;
    if (distance < static_cast<u32>(REMEMBERED))
        m_bits[distance / 32] |= 1u << (distance % 32);
}

void CReceivedNumbers::shift(u32 by) {
    const int words = REMEMBERED / 32;
    if (by >= static_cast<u32>(REMEMBERED)) {
        for (u32& word : m_bits)
            word = 0;
        return;
    }
    const int wordShift = static_cast<int>(by / 32);
    const int bitShift = static_cast<int>(by % 32);
    // Walks from the top word down, so each source word is read before it is overwritten. Moving
    // by 35 is one word and 3 bits.
    for (int i = words - 1; i >= 0; --i) {
        const int from = i - wordShift;
        u32 value = 0;
        if (from >= 0) {
            value = m_bits[from] << bitShift;
            // A shift by 32 is undefined for a 32-bit value, hence the test of bitShift.
            if (bitShift && from > 0)
                value |= m_bits[from - 1] >> (32 - bitShift);
        }
        m_bits[i] = value;
    }
}

void CReceivedNumbers::reset() {
    m_any = false;
    m_highest = 0;
    for (u32& word : m_bits)
        word = 0;
}
