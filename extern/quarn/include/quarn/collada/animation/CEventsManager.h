#pragma once

#include "quarn/collada/animation/IEventsManager.h"
#include "quarn/collada/database/databaseRecords.h"

namespace quarn {
namespace collada {

// The events manager over a database's events track. The track is borrowed
// from the image: whoever makes a manager keeps the database loaded while
// it lives. Key times of frame formats (1, 3) are compared in frames, of
// millisecond keys (4) in milliseconds; a track of any other format reports
// nothing.
class CEventsManager : public IEventsManager {
public:
    CEventsManager(const db::SEventsTrackRecord& track, EventsCallback callback, void* userData);

    // Plain fields: a user driving the manager itself may set them.
    void setCallback(EventsCallback callback, void* userData) {
        m_callback = callback;
        m_userData = userData;
    }
    EventsCallback getCallback() const { return m_callback; }
    void* getUserData() const { return m_userData; }
    // The last key reached by the previous four-argument update; -1 before.
    s32 getLastKey() const { return m_lastKey; }

    void onUpdate(s32 previousTime, s32 currentTime, s32 rangeStart, s32 rangeEnd) override;
    void onUpdate(s32 fromTime, s32 toTime) override;
    s32 getEventTimeFromEventName(const char* name) const override;

private:
    bool hasKnownFormat() const;
    s32 keyCount() const;
    // The smallest key later than time (the count when none); the largest
    // at or before it (-1 when none).
    s32 firstAfter(s32 time) const;
    s32 lastAtOrBefore(s32 time) const { return firstAfter(time) - 1; }
    void dispatchEvents(s32 firstKey, s32 lastKey, s32 now) const;

    EventsCallback m_callback;
    void* m_userData;
    s32 m_lastKey;
    db::SEventsTrackRecord m_track;
};

} // namespace collada
} // namespace quarn
