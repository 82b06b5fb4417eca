#pragma once

namespace quarn {
namespace video {

enum E_DRIVER_TYPE {
    EDT_NULL = 0,
    EDT_OGLES2,
    EDT_COUNT
};

} // namespace video
} // namespace quarn
