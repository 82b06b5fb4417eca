#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace collada {

// One animation event reported to the game: valid during the call only.
struct STriggeredEvent {
    // Playback time minus the event's key time, in milliseconds.
    s32 delay;
    // Points into the database's events track.
    const char* name;
};

typedef void (*EventsCallback)(const STriggeredEvent& event, void* userData);

// Reports the events an animation's playback crosses. Times are
// milliseconds on the animation's time line.
class IEventsManager : public virtual IReferenceCounted {
public:
    // The events between two playback times of a timeline whose loop range
    // is [rangeStart, rangeEnd]; previous > current is taken as a wrap.
    virtual void onUpdate(s32 previousTime, s32 currentTime, s32 rangeStart, s32 rangeEnd) = 0;
    // The events with key time in (fromTime, toTime]; no memory, no wrap.
    virtual void onUpdate(s32 fromTime, s32 toTime) = 0;
    // The time of the last key carrying name; -1 when none does.
    virtual s32 getEventTimeFromEventName(const char* name) const = 0;
};

// The default callback: logs the event it was given.
void FxEchoNotHandledEvents(const STriggeredEvent& event, void* userData);

} // namespace collada
} // namespace quarn
