#pragma once

#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace video {

// The window system's framebuffer as seen by the driver: its OpenGL name,
// which is not necessarily 0, read when the driver starts.
class CGLFramebufferBase : public IVideoDriver::IFramebuffer {
public:
    CGLFramebufferBase(IVideoDriver* driver, const core::dimension2di& size) : IFramebuffer(driver, size), m_name(0) {}

    void unbind() override {}
    u32 getGLName() const { return m_name; }
    void setGLName(u32 name) { m_name = name; }

protected:
    u32 m_name;
};

} // namespace video
} // namespace quarn
