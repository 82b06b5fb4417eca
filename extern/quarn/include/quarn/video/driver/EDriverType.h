#pragma once

namespace quarn {
namespace video {

// The kinds a device can be asked for, and the codes its drivers report of
// themselves; every code a driver returns is one of these, so reading it as
// the enum stays within its values.
enum E_DRIVER_TYPE {
    EDT_NULL = 0,
    EDT_OGLES2,
    EDT_COUNT,
    // What the OpenGL ES 2 driver reports.
    EDT_OGLES2_DRIVER = 8,
    // What the programmable GL base reports.
    EDT_PROGRAMMABLE_GL = 0x78
};

} // namespace video
} // namespace quarn
