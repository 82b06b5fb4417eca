#pragma once

#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace video {

// The OpenGL ES 2 driver on the context current on this thread (count 1,
// the caller's); null, logged, when the context cannot carry it.
IVideoDriver* createOpenGLES2Driver(const SDriverCreationParameters& parameters);

} // namespace video
} // namespace quarn
