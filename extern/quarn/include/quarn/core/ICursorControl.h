#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/position2d.h"
#include "quarn/core/rect.h"

namespace quarn {
namespace gui {

// The pointer position kept for the scene manager and camera animators. On a
// touch device it only stores and converts positions; nothing is drawn. It
// stands in core because the device that implements it is built above the
// scene graph that holds it.
class ICursorControl : public virtual IReferenceCounted {
public:
    // Visibility is a flag only.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

    // Relative position, 0 to 1 across the window; stored truncated to pixels.
    virtual void setPosition(const core::position2d<f32>& position) = 0;
    virtual void setPosition(f32 x, f32 y) = 0;
    // Position in pixels.
    virtual void setPosition(const core::position2d<s32>& position) = 0;
    virtual void setPosition(s32 x, s32 y) = 0;

    virtual const core::position2d<s32>& getPosition() = 0;
    // The position divided by the reference rectangle's size when one is set,
    // else by the window's size; 0 on an axis whose size is 0.
    virtual core::position2d<f32> getRelativePosition() = 0;

    // Copies the rectangle (evened out, see the implementation) and uses it
    // for relative positions; null turns it off.
    virtual void setReferenceRect(core::rect<s32>* rect = 0) = 0;
};

} // namespace gui
} // namespace quarn
