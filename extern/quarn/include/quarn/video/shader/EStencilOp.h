#pragma once

namespace quarn {
namespace video {

// Stencil operations.
enum E_STENCIL_OP {
    ESO_KEEP = 0,
    ESO_ZERO,
    ESO_REPLACE,
    ESO_INCR,
    ESO_INCR_WRAP,
    ESO_DECR,
    ESO_DECR_WRAP,
    ESO_INVERT,
    ESO_SEPARATE,
    ESO_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_STENCIL_OP*);

} // namespace video
} // namespace quarn
