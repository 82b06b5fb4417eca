#pragma once

namespace quarn {
namespace video {

// Blend equations; Min and Max come from the blend-minmax extension.
enum E_BLEND_EQUATION {
    EBE_ADD = 0,
    EBE_SUBTRACT,
    EBE_REVERSE_SUBTRACT,
    EBE_MIN,
    EBE_MAX,
    EBE_SEPARATE,
    EBE_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_BLEND_EQUATION*);

} // namespace video
} // namespace quarn
