/*
 * Reports the named events of an animation track to a callback as playback time moves over their
 * keys. onUpdate turns a time step into a range of key indices with firstAfter and lastAtOrBefore,
 * and dispatchEvents calls the callback for each name on those keys. Key times are stored in
 * frames or in milliseconds depending on the track's format, and are converted where they are
 * compared or reported. m_lastKey carries over between ranged updates so that a key on the border
 * is not reported twice.
 */
#include "quarn/collada/animation/CEventsManager.h"

#include "quarn/core/Printer.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

// Milliseconds of one frame at 30 frames per second, in single precision.
constexpr f32 FRAME_MS = 33.333332f;

bool isFrameFormat(s32 format) { return format == 1 || format == 3; }

} // namespace

void FxEchoNotHandledEvents(const STriggeredEvent& event, void*) {
    os::Printer::log("Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback",
                     ELL_INFORMATION);
    os::Printer::log(event.name ? event.name : "", ELL_INFORMATION);
}

// No key has index -1, so the first update skips nothing.
CEventsManager::CEventsManager(const db::SEventsTrackRecord& track, EventsCallback callback, void* userData)
    : m_callback(callback), m_userData(userData), m_lastKey(-1), m_track(track) {}

bool CEventsManager::hasKnownFormat() const {
    return m_track && (isFrameFormat(m_track.timeFormat()) || m_track.timeFormat() == 4);
}

// An unknown format counts as no keys, which leaves the loops in firstAfter empty.
s32 CEventsManager::keyCount() const { return hasKnownFormat() ? s32(m_track.keyCount()) : 0; }

s32 CEventsManager::firstAfter(s32 time) const {
    const s32 n = keyCount();
    if (isFrameFormat(m_track.timeFormat())) {
        // The time is converted to frames rather than each key to milliseconds: 99 ms is 2.97
        // frames, so a key at frame 3 is still ahead. The scan stops at the first later key and so
        // relies on ascending key times.
        const f32 frames = f32(time) / FRAME_MS;
        for (s32 k = 0; k < n; ++k)
            if (f32(m_track.keyTime(u32(k))) > frames)
                return k;
        return n;
    }
    for (s32 k = 0; k < n; ++k)
        if (f32(m_track.keyTime(u32(k))) > f32(time))
            return k;
    return n;
}

// The callback must be set, which both onUpdate forms check. A firstKey above lastKey dispatches
// nothing.
void CEventsManager::dispatchEvents(s32 firstKey, s32 lastKey, s32 now) const {
    const bool frames = isFrameFormat(m_track.timeFormat());
    for (s32 k = firstKey; k <= lastKey; ++k) {
        const s32 stored = m_track.keyTime(u32(k));
        const f32 keyMs = frames ? f32(stored) * FRAME_MS : f32(stored);
        STriggeredEvent event;
        // How late the event is reported: a key at 100 ms seen at 120 ms has a delay of 20.
        event.delay = s32(f32(now) - keyMs);
        const u32 names = m_track.eventCount(u32(k));
        for (u32 e = 0; e < names; ++e) {
            event.name = m_track.eventName(u32(k), e);
            m_callback(event, m_userData);
        }
    }
}

void CEventsManager::onUpdate(s32 previousTime, s32 currentTime, s32 rangeStart, s32 rangeEnd) {
    if (previousTime == currentTime || !m_callback)
        return;
    // One millisecond earlier, so that a key exactly at previousTime is included.
    s32 first = firstAfter(previousTime - 1);
    const s32 last = lastAtOrBefore(currentTime);
    // The key the previous update ended on was reported then, unless the
    // range is that one key alone.
    if (first != last && first == m_lastKey)
        first = m_lastKey + 1;
    if (previousTime > currentTime) {
        // Wrapped: the tail of the range, at the time playback would have
        // reached without the wrap, then the head.
        dispatchEvents(first, lastAtOrBefore(rangeEnd), rangeEnd + (currentTime - rangeStart));
        dispatchEvents(firstAfter(rangeStart - 1), last, currentTime);
    } else {
        dispatchEvents(first, last, currentTime);
    }
    m_lastKey = last;
}

// Covers keys after fromTime up to toTime, and neither reads nor changes m_lastKey.
void CEventsManager::onUpdate(s32 fromTime, s32 toTime) {
    if (!m_callback)
        return;
    dispatchEvents(firstAfter(fromTime), lastAtOrBefore(toTime), toTime);
}

s32 CEventsManager::getEventTimeFromEventName(const char* name) const {
    if (!hasKnownFormat())
        return 0;
    // The search runs on after a match, so the last key with the name wins. An absent or null name
    // gives -1, an unknown format 0.
    s32 result = -1;
    const bool frames = isFrameFormat(m_track.timeFormat());
    const u32 keys = m_track.keyCount();
    for (u32 k = 0; name && k < keys; ++k) {
        const u32 names = m_track.eventCount(k);
        for (u32 e = 0; e < names; ++e) {
            const char* eventName = m_track.eventName(k, e);
            if (eventName && std::strcmp(eventName, name) == 0)
                result = frames ? s32(f32(m_track.keyTime(k)) * FRAME_MS) : m_track.keyTime(k);
        }
    }
    return result;
}

} // namespace collada
} // namespace quarn
