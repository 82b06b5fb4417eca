#pragma once

#include "CCommonGLDriver.h"
#include "CGLFramebufferBase.h"

namespace quarn {
namespace video {

// The screen framebuffer, the bottom of the render-target stack.
class CGLFramebuffer : public CGLFramebufferBase {
public:
    CGLFramebuffer(CCommonGLDriver* driver, const core::dimension2di& size) : CGLFramebufferBase(driver, size) {}

    // Draws into the window again: its framebuffer, upright (no flip), with
    // its viewport.
    void bind() override;
};

} // namespace video
} // namespace quarn
