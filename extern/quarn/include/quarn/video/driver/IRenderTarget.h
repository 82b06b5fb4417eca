#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/rect.h"

namespace quarn {
namespace video {

class IVideoDriver;

// A surface the driver draws into: the screen framebuffer or a texture
// target. The driver draws into the one on top of its render-target stack.
// The count is 0 after construction: the creator's holder takes the first
// reference.
class IRenderTarget : public IReferenceCounted {
public:
    // What an attached texture or render buffer is used as.
    enum E_ATTACHMENT_TYPE {
        EAT_COLOR = 0,
        EAT_DEPTH,
        EAT_STENCIL,
        // One DEPTH24_STENCIL8 target serving as both.
        EAT_DEPTH_STENCIL
    };

    // The viewport starts as the whole target.
    IRenderTarget(IVideoDriver* driver, const core::dimension2di& size);

    // Clips the rectangle to the target and keeps it ordered (x0 <= x1,
    // y0 <= y1); when this target is current the driver applies it at once.
    virtual void setViewport(const core::rect<s32>& viewport);
    // Makes the target the one drawn into.
    virtual void bind() = 0;
    // Ends drawing into it (a texture target hands its picture on).
    virtual void unbind() = 0;

    IVideoDriver* getDriver() const { return m_driver; }
    const core::dimension2di& getSize() const { return m_size; }
    const core::rect<s32>& getViewport() const { return m_viewport; }
    // True when the viewport covers the whole target.
    bool isViewportFull() const {
        return m_viewport.getWidth() == m_size.Width && m_viewport.getHeight() == m_size.Height;
    }

protected:
    // The driver resizes the screen framebuffer on resize and rotation.
    friend class IVideoDriver;

    IVideoDriver* m_driver;
    core::dimension2di m_size;
    core::rect<s32> m_viewport;
};

} // namespace video
} // namespace quarn
