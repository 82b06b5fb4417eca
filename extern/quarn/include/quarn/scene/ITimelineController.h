#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace scene {

// The clip range, loop and time scale that drive an animator's time; the
// animation layer implements it.
class ITimelineController : public virtual IReferenceCounted {
public:
    // Switches to the clip of that index.
    virtual void setClip(s32 index) = 0;
    // Switches only when a clip has that name; its index, or -1 (clip kept).
    virtual s32 setClip(const c8* name) = 0;
    // The index of the clip of that name, compared without case; -1 if none.
    virtual s32 getClipIndex(const c8* name) const = 0;
};

} // namespace scene
} // namespace quarn
