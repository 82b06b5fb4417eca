#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"

namespace quarn {
namespace scene {

// A rectangle of a size with a top and a bottom colour, turned to face the
// camera. Shared by the billboard node and the billboard text node.
class IBillboard {
public:
    virtual ~IBillboard() {}

    virtual void setSize(const core::dimension2df& size) = 0;
    virtual const core::dimension2df& getSize() const = 0;
    // All four corners.
    virtual void setColor(video::SColor color) = 0;
    virtual void setColor(video::SColor top, video::SColor bottom) = 0;
    virtual void getColor(video::SColor& top, video::SColor& bottom) const = 0;
};

} // namespace scene
} // namespace quarn
