/*
 * Queues messages in a circular array: put copies into the slot at m_write, get returns a pointer
 * into the slot at m_read, and each index steps from 255 back to 0.
 */
#include "Multiplayer/CMessageRing.h"

#include <cstring>

bool CMessageRing::put(const quarn::u8* bytes, quarn::s32 length, int device, bool& cut) {
    if (full())
        return false;
    cut = length > SLOT_SIZE;
    // A negative length is stored as 0, so it never reaches memcpy as a huge size.
    const quarn::s32 stored = cut ? SLOT_SIZE : (length > 0 ? length : 0);
    SSlot& slot = m_slots[m_write];
    if (stored > 0)
        std::memcpy(slot.bytes, bytes, static_cast<size_t>(stored));
    slot.length = stored;
    slot.device = device;
    m_write = (m_write + 1) % SLOTS;
    return true;
}

quarn::u8* CMessageRing::get(quarn::s32& length, int& device) {
    if (empty())
        return nullptr;
    SSlot& slot = m_slots[m_read];
    m_read = (m_read + 1) % SLOTS;
    length = slot.length;
    device = slot.device;
    return slot.bytes;
}
