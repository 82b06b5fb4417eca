#pragma once

#include "CCommonGLDriver.h"

namespace quarn {
namespace video {

// The window system's framebuffer as seen by the driver: its OpenGL name,
// which is not necessarily 0, read when the driver starts.
class CCommonGLDriverBase::CFramebufferBase : public IVideoDriver::IFramebuffer {
public:
    CFramebufferBase(IVideoDriver* driver, const core::dimension2di& size) : IFramebuffer(driver, size), m_name(0) {}

    void unbind() override {}
    u32 getGLName() const { return m_name; }
    void setGLName(u32 name) { m_name = name; }

protected:
    u32 m_name;
};

// The screen framebuffer, the bottom of the render-target stack.
class CCommonGLDriver::CFramebuffer : public CCommonGLDriverBase::CFramebufferBase {
public:
    CFramebuffer(CCommonGLDriver* driver, const core::dimension2di& size) : CFramebufferBase(driver, size) {}

    // Draws into the window again: its framebuffer, upright (no flip), with
    // its viewport.
    void bind() override;
};

} // namespace video
} // namespace quarn
