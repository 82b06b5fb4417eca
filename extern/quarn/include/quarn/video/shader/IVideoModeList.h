#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/dimension2d.h"

namespace quarn {
namespace video {

// The display modes a device offers, and its desktop mode. Count 1 at
// construction (the device owns it).
class IVideoModeList : public IReferenceCounted {
public:
    virtual s32 getVideoModeCount() const = 0;
    // 0 x 0 for an index outside the list.
    virtual core::dimension2d<s32> getVideoModeResolution(s32 index) const = 0;
    // Bits per pixel; 0 for an index outside the list.
    virtual s32 getVideoModeDepth(s32 index) const = 0;
    virtual const core::dimension2d<s32>& getDesktopResolution() const = 0;
    virtual s32 getDesktopDepth() const = 0;
};

} // namespace video
} // namespace quarn
