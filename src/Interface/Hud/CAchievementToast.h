#pragma once

#include <deque>

// The announcement of an unlocked achievement: a notice button shows for
// 3.5 s (real time, whatever the game speed); pressed, it opens the toast
// for up to 10 s. During the toast's first 1.5 s play slows from 0.9 to a
// tenth of its speed (not in multiplayer) and presses are ignored; a press
// afterwards closes it. The next queued achievement is announced only once
// the toast has ended and its closing time has run out. Times in ms; main
// thread.
class CAchievementToast {
public:
    enum {
        NOTICE_MS = 3499,
        TOAST_MS = 13000,
        TOAST_LOCKED_MS = 1500,
        TOAST_CLOSING = 2999,
        TOAST_END_BELOW = 3000,
        BLINK_MS = 500,
    };

    explicit CAchievementToast(bool multiplayer = false) : m_multiplayer(multiplayer) {}

    void Queue(int achievementId) { m_queue.push_back(achievementId); }
    // One frame of t ms at the player's game speed setting; the presses of
    // the notice and the toast this frame. busy: the achievements manager
    // is busy.
    void Update(float t, float gameSpeedSetting, bool noticePressed, bool toastPressed, bool busy = false);

    bool IsNoticeShown() const { return m_noticeEnabled; }
    bool IsToastOpen() const { return m_toastOpen; }
    // The line under the toast blinks.
    bool IsBlinkOn() const { return m_blinkTimer >= 0.f; }
    int GetToastAchievement() const { return m_toastAchievement; }
    float GetNoticeTimer() const { return m_noticeTimer; }
    float GetToastTimer() const { return m_toastTimer; }
    // The game speed the toast asks for (1 when it asks nothing).
    float GetGameSpeed() const { return m_gameSpeed; }
    int GetQueuedCount() const { return int(m_queue.size()); }
    // The interface's toast bit (mask bit 14) follows the open toast.
    bool TakeMaskChange(bool& toastBit);
    // The pause menu opens over the open toast: its time is up (it ends on
    // the next update, with no closing time before the next notice) and
    // play is asked at full speed again.
    void CutShort();

private:
    void end();

    bool m_multiplayer;
    std::deque<int> m_queue;
    float m_noticeTimer = -1.f;
    float m_toastTimer = -1.f;
    float m_blinkTimer = 0.f;
    int m_toastAchievement = -1;
    bool m_noticeEnabled = false;
    bool m_toastOpen = false;
    float m_gameSpeed = 1.f;
    bool m_maskChanged = false;
};
