/*
 * Takes achievements one at a time from the queue through a notice to an open toast, using two
 * countdown timers that are idle below zero. Update drives each step, and the open state's changes
 * are flagged until TakeMaskChange collects them.
 */
#include "Interface/Hud/CAchievementToast.h"

#include <algorithm>

void CAchievementToast::Update(float t, float gameSpeedSetting, bool noticePressed, bool toastPressed, bool busy) {
    // Dividing by the speed setting keeps the notice's length in real time; a setting of zero or
    // less counts t as it is.
    if (m_noticeTimer >= 0.f)
        m_noticeTimer -= gameSpeedSetting > 0.f ? t / gameSpeedSetting : t;
    if (!m_queue.empty() && !busy && m_noticeTimer < 0.f && m_toastTimer < 0.f) {
        m_toastAchievement = m_queue.front();
        m_queue.pop_front();
        m_noticeEnabled = true;
        m_noticeTimer = NOTICE_MS;
    }
    if (m_noticeEnabled && m_noticeTimer < 0.f) {
        m_noticeEnabled = false;
    } else if (m_noticeEnabled && noticePressed) {
        m_noticeEnabled = false;
        m_toastOpen = true;
        m_maskChanged = true;
        m_toastTimer = TOAST_MS;
        m_noticeTimer = -1.f;
        // The press opened it: it does not also count as a press on it.
        toastPressed = false;
    }
    if (m_toastTimer >= 0.f) {
        const float T = m_toastTimer;
        // The speed falls with the timer: 13000 gives 1.0, capped to 0.9, and 12250 gives 0.55.
        if (m_toastOpen && !m_multiplayer && T > TOAST_MS - TOAST_LOCKED_MS)
            m_gameSpeed = std::min((T - (TOAST_MS - TOAST_LOCKED_MS)) * 0.9f / TOAST_LOCKED_MS + 0.1f, 0.9f);
        m_toastTimer -= t;
    }
    m_blinkTimer -= t;
    if (m_blinkTimer < -BLINK_MS)
        m_blinkTimer = BLINK_MS;
    if (!m_toastOpen)
        return;
    const bool locked = m_toastTimer > TOAST_MS - TOAST_LOCKED_MS;
    if (toastPressed && !locked) {
        // Just below the closing limit, so about 3 s still pass before the next notice.
        m_toastTimer = TOAST_CLOSING;
        end();
    } else if (m_toastTimer < TOAST_END_BELOW) {
        end();
    }
}

void CAchievementToast::end() {
    m_toastOpen = false;
    m_maskChanged = true;
    if (!m_multiplayer)
        m_gameSpeed = 1.f;
}

void CAchievementToast::CutShort() {
    if (!m_toastOpen)
        return;
    // Below zero at once, so the next Update calls end().
    m_toastTimer = -1.f;
    if (!m_multiplayer)
        m_gameSpeed = 1.f;
}

bool CAchievementToast::TakeMaskChange(bool& toastBit) {
    toastBit = m_toastOpen;
    const bool changed = m_maskChanged;
    m_maskChanged = false;
    return changed;
}
