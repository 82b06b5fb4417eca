#pragma once

#include "quarn/core/quarnTypes.h"

// The received game messages waiting for the session manager: 256 slots of
// 2048 bytes with the device each came from. Full when the read index is
// one past the write index, so it holds 255 messages. Fixed storage:
// putting and taking never allocate.
class CMessageRing {
public:
    static constexpr int SLOTS = 256;
    static constexpr int SLOT_SIZE = 2048;

    bool empty() const { return m_read == m_write; }
    bool full() const { return freeSlots() == 0; }
    int freeSlots() const { return SLOTS - 1 - ((m_write - m_read + SLOTS) % SLOTS); }
    int count() const { return (m_write - m_read + SLOTS) % SLOTS; }
    void reset() { m_read = m_write = 0; }

    // False when full. A message longer than a slot is stored cut to it;
    // cut reports that.
    bool put(const quarn::u8* bytes, quarn::s32 length, int device, bool& cut);
    // The oldest message (valid until its slot is reused), or null when empty.
    quarn::u8* get(quarn::s32& length, int& device);

private:
    struct SSlot {
        quarn::u8 bytes[SLOT_SIZE];
        quarn::s32 length;
        int device;
    };
    SSlot m_slots[SLOTS] = {};
    int m_read = 0;
    int m_write = 0;
};
