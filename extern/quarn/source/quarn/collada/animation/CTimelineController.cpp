#include "quarn/collada/animation/CTimelineController.h"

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
    m_position = f32(timeMs) / 1000.0f;
    m_started = false;
    m_endReached = false;
}

void CTimelineController::setClip(s32 index) {
    m_currentClip = index;
    m_started = false;
    m_endReached = false;
    m_rangeStart = getCurrentClipStart();
    m_rangeEnd = getCurrentClipEnd();
    m_time = m_rangeStart;
    m_length = f32(m_rangeEnd - m_rangeStart) / 1000.0f;
    m_position = f32(m_rangeStart) / 1000.0f;
    m_start = f32(m_rangeStart) / 1000.0f;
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
        m_length = f32(end - start) / 1000.0f;
        m_start = f32(start) / 1000.0f;
    }
    if (jump)
        jumpTo(m_rangeStart);
}

void CTimelineController::callEnd() {
    if (m_endCallback)
        m_endCallback(this, m_callbackUserData);
}

void CTimelineController::update(s32 clockMs) {
    f32 step = 0.0f;
    if (!m_started) {
        m_started = true;
    } else {
        // The difference of the integer clocks, so that it stays exact
        // after hours of play (and across the clock's wrap).
        const s32 elapsed = s32(u32(clockMs) - u32(m_lastClock));
        step = f32(elapsed) / 1000.0f * m_scale;
        m_position = m_position + step;
    }
    m_lastClock = clockMs;

    f32 boundary, wrapBase;
    bool passed;
    if (step >= 0.0f) {
        boundary = f32(m_rangeEnd) / 1000.0f;
        passed = m_position > boundary;
        wrapBase = m_start;
    } else {
        boundary = f32(m_rangeStart) / 1000.0f;
        passed = m_position < boundary;
        wrapBase = m_start + m_length;
    }
    if (passed) {
        if (m_loop) {
            m_position = wrapBase + (m_length != 0.0f ? std::fmod(m_position - boundary, m_length) : 0.0f);
            callEnd();
        } else {
            m_position = boundary;
            if (!m_endReached) {
                m_endReached = true;
                callEnd();
            }
        }
    }
    // Read after the callback, which may have moved the position.
    m_time = s32(m_position * 1000.0f);
}

} // namespace collada
} // namespace quarn
