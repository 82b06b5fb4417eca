#pragma once

#include "quarn/core/quarnTypes.h"

// What a recorded touch is, from the platform glue to the touch ring and its
// drain. Stored in the ring as a 32-bit word.
enum E_TOUCH_KIND : quarn::s32 {
    ETK_BEGAN = 0, // a finger touches the screen
    ETK_MOVED = 1,
    ETK_ENDED = 2, // the finger leaves the screen
};
