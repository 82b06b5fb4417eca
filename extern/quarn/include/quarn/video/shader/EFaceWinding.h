#pragma once

namespace quarn {
namespace video {

// The winding of front faces.
enum E_FACE_WINDING {
    EFW_CCW = 0,
    EFW_CW,
    EFW_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_FACE_WINDING*);

} // namespace video
} // namespace quarn
