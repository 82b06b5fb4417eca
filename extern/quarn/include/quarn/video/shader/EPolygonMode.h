#pragma once

namespace quarn {
namespace video {

// How polygons are drawn; the driver emulates line and point modes.
enum E_POLYGON_MODE {
    EPM_FILL = 0,
    EPM_LINE,
    EPM_POINT,
    EPM_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_POLYGON_MODE*);

} // namespace video
} // namespace quarn
