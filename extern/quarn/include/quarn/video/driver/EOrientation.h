#pragma once

namespace quarn {
namespace video {

// The screen's rotation in steps of 90 degrees; odd values swap width and
// height.
enum E_ORIENTATION {
    EO_0 = 0,
    EO_90,
    EO_180,
    EO_270,
    EO_COUNT
};

// "0", "90", "180", "270", then null.
const char* const* getStringsInternal(const E_ORIENTATION*);

} // namespace video
} // namespace quarn
