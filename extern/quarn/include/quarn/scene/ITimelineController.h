#pragma once

#include "quarn/scene/ITimeController.h"

namespace quarn {
namespace scene {

// Turns the engine clock into an animation's playback time: a range (a clip
// or an explicit start and end), loop and time scale. The animation layer
// implements it. Clip accessors that take an index need a clip library and
// an index inside it.
class ITimelineController : public ITimeController {
public:
    // The playback time in milliseconds, as of the last update or jump.
    s32 getTime() const { return m_time; }

    virtual void jumpTo(s32 timeMs) { m_time = timeMs; }
    // Switches to the clip of that index.
    virtual void setClip(s32 index) = 0;
    // Switches only when a clip has that name; its index, or -1 (clip kept).
    virtual s32 setClip(const c8* name) = 0;
    // The index of the clip of that name, compared without case; -1 if none.
    virtual s32 getClipIndex(const c8* name) const = 0;
    virtual s32 getClipCount() const = 0;
    virtual s32 getClipStart(s32 index) const = 0;
    virtual s32 getClipEnd(s32 index) const = 0;
    virtual s32 getClipLength(s32 index) const = 0;
    virtual s32 getCurrentClipStart() const = 0;
    virtual s32 getCurrentClipEnd() const = 0;
    virtual s32 getCurrentClipLength() const = 0;
    virtual s32 getCurrentClipIndex() const = 0;
    virtual const c8* getClipName(s32 index) const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const { return false; }
    virtual void setScale(f32) {}
    virtual f32 getScale() const { return 1.0f; }
    // The playback range in milliseconds; jump moves to its start.
    virtual void setRange(s32 start, s32 end, bool jump) = 0;
    // The range in force (the current clip's, or the one set), in ms.
    virtual s32 getRangeStart() const = 0;
    virtual s32 getRangeEnd() const = 0;

protected:
    s32 m_time = 0;
};

} // namespace scene
} // namespace quarn
