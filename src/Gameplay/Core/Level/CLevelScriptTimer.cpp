// The mission script's countdown. It counts in game time (the match's
// clock), so a frame that runs no tick changes nothing; the frame update
// fires callbacks as the remaining time reaches theirs. Once the time has
// run out the countdown stops and every callback left fires at once, the
// end function (time 0) among them, in the set's order.
#include "Gameplay/Core/Level/CLevel.h"

#include "Gameplay/Core/Match/Game.h"

#include <cstdint>
#include <cstdio>

namespace {

int gameTime() { return Game::s_game ? Game::s_game->m_time : 0; }

// The time left of a countdown from start over duration, saturated: a
// script's duration near the int range must not wrap the end time into the
// past (which would end the countdown at once).
int remainingTime(int start, int duration) {
    const int64_t left = int64_t(start) + int64_t(duration) - int64_t(gameTime());
    return left > INT32_MAX ? INT32_MAX : left < INT32_MIN ? INT32_MIN : int(left);
}

} // namespace

void CLevel::FormatTimerText(int ms, char* text, size_t size) {
    const int minutes = (int)((float)ms * (1.0f / 60000.0f));
    const int seconds = (int)((float)ms * 0.001f) % 60;
    std::snprintf(text, size, "%02d:%02d", minutes, seconds);
}

void CLevel::StartScriptTimer(int duration, const char* endFunction, int x, int y, bool visible) {
    // A start of 0 means no countdown, so one started at time 0 starts at 1.
    const int now = gameTime();
    m_scriptTimerStart = now == 0 ? 1 : now;
    m_scriptTimerDuration = duration;
    m_scriptTimerX = x;
    m_scriptTimerY = y;
    m_scriptTimerVisible = visible;
    m_timerCallbacks.clear();
    m_timerCallbacks.insert(SCRIPT_TIMER_CALLBACK{0, endFunction ? endFunction : ""});
}

void CLevel::ShowScriptTimer(bool visible, int x, int y) {
    m_scriptTimerVisible = visible;
    m_scriptTimerX = x;
    m_scriptTimerY = y;
}

int CLevel::GetScriptTimer() const { return remainingTime(m_scriptTimerStart, m_scriptTimerDuration); }

void CLevel::CancelScriptTimer() {
    m_scriptTimerStart = 0;
    m_timerCallbacks.clear();
}

void CLevel::AddTimerCallback(int time, const char* function) {
    if (m_scriptTimerStart == 0 || !function)
        return;
    m_timerCallbacks.insert(SCRIPT_TIMER_CALLBACK{time, function});
}

void CLevel::RemoveTimerCallback(const char* function) {
    if (!function)
        return;
    for (TTimerCallbacks::iterator it = m_timerCallbacks.begin(); it != m_timerCallbacks.end(); ++it) {
        if (it->name == function) {
            m_timerCallbacks.erase(it);
            return;
        }
    }
}

void CLevel::FireTimerCallback(const SCRIPT_TIMER_CALLBACK& callback) {
    // A name the script does not define is dropped without a call.
    if (m_services->IsScriptFunctionDefined(callback.name))
        m_services->StartScriptFunction(m_services->GetScriptFunction(callback.name));
}

void CLevel::UpdateScriptTimer() {
    if (m_scriptTimerStart == 0)
        return;
    const int left = remainingTime(m_scriptTimerStart, m_scriptTimerDuration);
    const float remaining = (float)left;
    if (remaining < 0.f) {
        m_scriptTimerStart = 0;
        while (!m_timerCallbacks.empty()) {
            const SCRIPT_TIMER_CALLBACK callback = *m_timerCallbacks.begin();
            m_timerCallbacks.erase(m_timerCallbacks.begin());
            FireTimerCallback(callback);
        }
        return;
    }
    FormatTimerText(left, m_scriptTimerText, sizeof(m_scriptTimerText));
    while (!m_timerCallbacks.empty() && (float)m_timerCallbacks.begin()->time >= remaining) {
        const SCRIPT_TIMER_CALLBACK callback = *m_timerCallbacks.begin();
        m_timerCallbacks.erase(m_timerCallbacks.begin());
        FireTimerCallback(callback);
    }
}
