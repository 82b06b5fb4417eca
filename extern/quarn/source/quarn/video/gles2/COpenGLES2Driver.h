#pragma once

#include "CProgrammableGLDriver.h"

namespace quarn {
namespace video {

// The OpenGL ES 2 driver the device creates (createOpenGLES2Driver).
class COpenGLES2Driver : public CProgrammableGLDriver {
public:
    explicit COpenGLES2Driver(const SDriverCreationParameters& parameters);
    // Drops the driver-owned drawing resources while the driver is whole.
    ~COpenGLES2Driver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES2_DRIVER; }

protected:
    // The application shell swaps through EGL.
    bool swapBuffersImpl(s32) override { return false; }
};

} // namespace video
} // namespace quarn
