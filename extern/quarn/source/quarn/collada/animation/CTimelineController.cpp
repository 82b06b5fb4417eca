#include "quarn/collada/animation/CTimelineController.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAssert.h"

#include <cmath>
#include <strings.h>

namespace quarn {
namespace collada {

CTimelineController::CTimelineController() {}

db::SAnimationClipRecord CTimelineController::clip(s32 index) const {
    QUARN_ASSERT(index >= 0 && u32(index) < m_clips.count);
    db::SAnimationClipRecord r;
    static_cast<SRecord&>(r) = m_clips[u32(index)];
    return r;
}

void CTimelineController::jumpTo(s32 timeMs) {
    m_time = timeMs;
    m_positionMs = timeMs;
    m_started = false;
    m_endReached = false;
}

void CTimelineController::setClip(s32 index) {
    // Clip numbers come from content and scripts: one outside the library
    // is refused, the clip in force stays.
    if (index < 0 || u32(index) >= m_clips.count) {
        os::Printer::logf(ELL_WARNING, "Timeline: no clip %d (the animation has %u)", index, m_clips.count);
        return;
    }
    m_currentClip = index;
    m_started = false;
    m_endReached = false;
    m_rangeStart = getCurrentClipStart();
    m_rangeEnd = getCurrentClipEnd();
    m_time = m_rangeStart;
    m_positionMs = m_rangeStart;
}

s32 CTimelineController::setClip(const c8* name) {
    const s32 index = getClipIndex(name);
    if (index >= 0)
        setClip(index);
    return index;
}

s32 CTimelineController::getClipIndex(const c8* name) const {
    if (!name)
        return -1;
    for (u32 i = 0; i < m_clips.count; ++i) {
        const char* clipName = clip(s32(i)).name();
        if (clipName && strcasecmp(clipName, name) == 0)
            return s32(i);
    }
    return -1;
}

s32 CTimelineController::getClipCount() const { return s32(m_clips.count); }

void CTimelineController::setRange(s32 start, s32 end, bool jump) {
    if (!hasClipLibrary()) {
        m_rangeStart = start;
        m_rangeEnd = end;
    }
    if (jump)
        jumpTo(m_rangeStart);
}

void CTimelineController::callEnd() {
    if (m_endCallback)
        m_endCallback(this, m_callbackUserData);
}

void CTimelineController::publish() {
    // Through single-precision seconds, then truncated in double precision:
    // 0.9 s reads 899 ms, 0.251 s 250 ms.
    m_time = s32(f64(f32(m_positionMs / 1000.0)) * 1000.0);
}

void CTimelineController::update(s32 clockMs) {
    f64 step = 0.0;
    if (!m_started) {
        m_started = true;
    } else {
        // The difference of the integer clocks (across the clock's wrap too).
        const s32 elapsed = s32(u32(clockMs) - u32(m_lastClock));
        step = f64(elapsed) * f64(m_scale);
        m_positionMs += step;
    }
    m_lastClock = clockMs;

    const f64 length = f64(m_rangeEnd) - f64(m_rangeStart);
    f64 boundary, wrapBase;
    bool passed;
    if (step >= 0.0) {
        boundary = m_rangeEnd;
        passed = m_positionMs > boundary;
        wrapBase = m_rangeStart;
    } else {
        boundary = m_rangeStart;
        passed = m_positionMs < boundary;
        wrapBase = m_rangeEnd;
    }
    if (passed) {
        if (m_loop) {
            // fmod keeps the sign: a backward wrap lands before the end.
            m_positionMs = wrapBase + (length != 0.0 ? std::fmod(m_positionMs - boundary, length) : 0.0);
            callEnd();
        } else {
            m_positionMs = boundary;
            if (!m_endReached) {
                m_endReached = true;
                callEnd();
            }
        }
    }
    // Read after the callback, which may have moved the position.
    publish();
}

} // namespace collada
} // namespace quarn
