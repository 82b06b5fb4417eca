#pragma once

#include "quarn/core/quarnTypes.h"

// One device's record of the turns acknowledged by the lockstep: the highest
// turn it has reported, and a window of 256 turns from a base, where the
// base is always the last turn of the unbroken run of acknowledged turns
// (entry 0 is marked once the first turn has been). A client keeps one for
// its host and gates its ticks on it; a host keeps one per client and reads
// only the highest reported turn.
class CTurnWindow {
public:
    static constexpr int SIZE = 256;
    enum E_ACK { ACK_NEW, ACK_TWICE, ACK_BELOW_BASE, ACK_BEYOND_WINDOW };

    void Reset();
    // Records the turn: the highest reported always; in the window only when
    // it is marked too (a client). Below the base, or 256 and more beyond
    // it, the window stays as it is.
    E_ACK Acknowledge(quarn::s32 turn, bool window);
    // Whether the turn's message is in hand: every turn up to the base is,
    // a turn beyond the window is not.
    bool IsAcknowledged(quarn::s32 turn) const;
    quarn::s32 GetBase() const { return m_base; }
    quarn::s32 GetHighest() const { return m_highest; }

private:
    quarn::s32 m_base = 0;
    quarn::s32 m_highest = 0;
    quarn::u8 m_acknowledged[SIZE] = {};
};
