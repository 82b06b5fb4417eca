#pragma once

namespace quarn {
namespace video {

// Depth and stencil comparisons; 0 to 7 in OpenGL's order.
enum E_COMPARE_FUNC {
    ECF_NEVER = 0,
    ECF_LESS,
    ECF_EQUAL,
    ECF_LEQUAL,
    ECF_GREATER,
    ECF_NOTEQUAL,
    ECF_GEQUAL,
    ECF_ALWAYS,
    ECF_SEPARATE,
    ECF_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_COMPARE_FUNC*);

} // namespace video
} // namespace quarn
