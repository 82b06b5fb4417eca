/*
 * Holds short notices in a ring and shows them one at a time. AddMessage writes to the slot after
 * m_write, NextMessage moves m_current on towards it and fetches and wraps the text, and Update
 * decides when to move on. So lookup and wrapping happen once per notice, and Draw prints the
 * stored result. Both positions start at -1, which means that nothing has been written or shown
 * yet.
 */
#include "Interface/Hud/ILevelMessageQueue.h"

#include "Application/Log/CGameLog.h"
#include "Interface/CFont.h"
#include "Interface/FontHelper.h"

ILevelMessageQueue::ILevelMessageQueue(TTextSource texts) : m_texts(std::move(texts)), m_slots(SLOT_COUNT) {}

bool ILevelMessageQueue::AddMessage(int textId, int duration, int width, const char*) {
    // With slot 3 shown and slot 2 written last, next is 3 and the notice is dropped; after slot 9
    // the write wraps to 0.
    const int next = (m_write + 1) % SLOT_COUNT;
    // The slot shown, or before the first is shown the one shown first:
    // writing over it would lose a notice nobody has seen.
    const bool full = m_current >= 0 ? next == m_current : (m_write >= 0 && next == 0);
    if (full) {
        CGameLog::warning("MESSAGE QUEUE FULL!!! (text %d dropped)", textId);
        return false;
    }
    m_write = next;
    SMessage& slot = m_slots[size_t(next)];
    slot.textId = textId;
    slot.duration = duration;
    slot.width = width;
    slot.font = FontHelper::GetFont(FontHelper::SHADOW, true);
    return true;
}

void ILevelMessageQueue::Reset() {
    m_current = -1;
    m_elapsed = 0;
    m_write = -1;
    m_text.clear();
}

void ILevelMessageQueue::NextMessage() {
    if (m_current == m_write)
        return;
    m_current = (m_current + 1) % SLOT_COUNT;
    m_elapsed = 0;
    const SMessage& slot = m_slots[size_t(m_current)];
    std::string text = slot.textId >= 0 && m_texts ? m_texts(slot.textId) : std::string();
    if (text.size() >= TEXT_CAPACITY)
        text.resize(TEXT_CAPACITY - 1);
    m_text = text;
    if (slot.font && !text.empty())
        slot.font->SplitText(text.c_str(), &m_text[0], slot.width, ' ');
}

void ILevelMessageQueue::Update(int frameMs) {
    if (m_current < 0) {
        NextMessage();
        return;
    }
    if (m_elapsed < m_slots[size_t(m_current)].duration)
        m_elapsed += frameMs;
    else
        NextMessage();
}

bool ILevelMessageQueue::IsShowing() const {
    return m_current >= 0 && m_elapsed < m_slots[size_t(m_current)].duration;
}

const ILevelMessageQueue::SMessage* ILevelMessageQueue::GetCurrent() const {
    return m_current >= 0 ? &m_slots[size_t(m_current)] : nullptr;
}

int ILevelMessageQueue::GetWaitingCount() const {
    if (m_write < 0)
        return 0;
    // Adding the ring size covers a write that has wrapped: with slot 8 shown and slot 2 written
    // last, (2 - 8 + 10) % 10 gives 4.
    return (m_write - m_current + SLOT_COUNT) % SLOT_COUNT;
}

void ILevelMessageQueue::Draw(int screenWidth) {
    if (!IsShowing())
        return;
    CFont* font = m_slots[size_t(m_current)].font;
    if (font && !m_text.empty())
        font->DrawString(m_text.c_str(), screenWidth / 2, TEXT_Y, 17, 255);
}
