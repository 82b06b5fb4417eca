#include "Gameplay/Core/Match/CAlertHistory.h"

#include "Gameplay/Core/Entities/Entity.h"

#include <algorithm>

CAlertHistory::CAlertHistory() : m_count(0), m_cursor(0) { std::fill(m_enabled, m_enabled + ALERT_TYPE_COUNT, true); }

bool CAlertHistory::IsEnabled(int type) const { return type >= 0 && type < ALERT_TYPE_COUNT && m_enabled[type]; }

void CAlertHistory::SetEnabled(int type, bool on) {
    if (type >= ALERT_UNIT_SPAWNED && type < ALERT_TYPE_COUNT)
        m_enabled[type] = on;
}

bool CAlertHistory::Record(const SAlertEvent& alert) {
    const bool grew = m_count < CAPACITY;
    if (grew)
        ++m_count;
    for (int i = m_count - 1; i > 0; --i)
        m_alerts[i] = m_alerts[i - 1];
    m_alerts[0] = alert;
    m_cursor = 0;
    return grew;
}

SAlertEvent CAlertHistory::GetMostRecentOfType(int type) const {
    // The search starts from an empty record of time 0, and an entry
    // replaces the kept one only with a strictly later time: of equal times
    // the one nearer the front is kept, and an alert of time 0 (the first
    // tick) is never found.
    const SAlertEvent* best = nullptr;
    int bestTime = 0;
    for (int i = 0; i < m_count; ++i) {
        const SAlertEvent& entry = m_alerts[i];
        if (entry.type == type && entry.time > bestTime) {
            best = &entry;
            bestTime = entry.time;
        }
    }
    return best ? *best : SAlertEvent();
}

SAlertEvent CAlertHistory::ToggleNext() {
    if (m_count == 0)
        return SAlertEvent();
    const SAlertEvent entry = m_alerts[m_cursor];
    if (++m_cursor >= m_count)
        m_cursor = 0;
    return entry;
}

void CAlertHistory::Clear() {
    for (SAlertEvent& entry : m_alerts)
        entry = SAlertEvent();
    m_count = 0;
    m_cursor = 0;
}
