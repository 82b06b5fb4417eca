#pragma once

namespace quarn {
namespace video {

// How a primitive stream's elements form primitives. OpenGL ES 2 has no quads:
// the driver draws a quad strip as a triangle strip and converts quads.
enum E_PRIMITIVE_TYPE {
    EPT_POINTS = 0,
    EPT_LINE_STRIP,
    EPT_LINE_LOOP,
    EPT_LINES,
    EPT_TRIANGLE_STRIP,
    EPT_TRIANGLE_FAN,
    EPT_TRIANGLES,
    EPT_QUAD_STRIP,
    EPT_QUADS,
    EPT_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_PRIMITIVE_TYPE*);

} // namespace video
} // namespace quarn
