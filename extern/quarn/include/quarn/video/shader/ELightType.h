#pragma once

namespace quarn {
namespace video {

// Kind of a light.
enum E_LIGHT_TYPE {
    ELT_POINT = 0,
    ELT_SPOT,
    ELT_DIRECTIONAL,
    ELT_AMBIENT,
    ELT_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_LIGHT_TYPE*);

} // namespace video
} // namespace quarn
