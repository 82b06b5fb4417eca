/*
 * Walks the event list with a single index that only moves forward. Poll compares the next event's
 * time with an anchor, which is the first call or the moment the last "after" line was met, and
 * passes due events to Run, which injects them into the platform layer or gives them to the record
 * probe. A failed wait ends playback for good.
 */
#include "Application/InputScript/CInputScriptPlayer.h"

#include <utility>

#include "Application/Log/CGameLog.h"
#include "platform/control.h"
#include "platform/screen.h"

CInputScriptPlayer::CInputScriptPlayer(std::vector<SInputEvent> events, SProbes probes)
    : m_events(std::move(events)), m_probes(std::move(probes)) {}

void CInputScriptPlayer::Poll(int64_t nowMs) {
    if (m_failed)
        return;
    if (!m_started) {
        m_started = true;
        m_anchorMs = nowMs;
    }
    while (m_next < m_events.size()) {
        const SInputEvent& event = m_events[m_next];
        if (event.kind == SInputEvent::AFTER) {
            // The wait starts at the poll that first reaches the line, not when the script
            // started.
            if (m_waitSinceMs < 0)
                m_waitSinceMs = nowMs;
            if (m_probes.stateOnTop && m_probes.stateOnTop(event.id)) {
                CGameLog::log("input script: line %d: state %d on top after %lld ms", event.line, event.id,
                              (long long)(nowMs - m_waitSinceMs));
                // Later times count from this poll: with the state seen at 5000, a line at 200
                // runs at the first poll from 5200 on.
                m_anchorMs = nowMs;
                m_waitSinceMs = -1;
                ++m_next;
                continue;
            }
            // Tested after the state, so a state found on top by a late poll still counts even
            // when the wait has run out.
            if (nowMs - m_waitSinceMs > event.timeMs) {
                CGameLog::error("input script: line %d: no state of kind %d on top within %d ms; the script stops",
                                event.line, event.id, event.timeMs);
                m_failed = true;
                kvplatform::injectExit();
            }
            return;
        }
        // A late poll goes on through the loop and runs all overdue events in order, up to the
        // next unmet wait.
        if (nowMs < m_anchorMs + event.timeMs)
            return;
        ++m_next;
        Run(event);
    }
}

void CInputScriptPlayer::Run(const SInputEvent& event) {
    switch (event.kind) {
    case SInputEvent::DOWN:
        kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, event.id, event.x, event.y);
        break;
    case SInputEvent::MOVE:
        kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_MOVE, event.id, event.x, event.y);
        break;
    case SInputEvent::UP:
        kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, event.id, event.x, event.y);
        break;
    case SInputEvent::KEY:
        kvplatform::injectKey(event.id);
        break;
    case SInputEvent::EXIT:
        CGameLog::log("input script: line %d: exit", event.line);
        kvplatform::injectExit();
        break;
    case SInputEvent::SHOT:
    case SInputEvent::CHECK:
        if (m_probes.record)
            m_probes.record(event);
        break;
    case SInputEvent::AFTER:
        break;
    }
}
