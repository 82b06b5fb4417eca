#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {

// Kinds of engine event; the first word of every SEvent.
enum EEVENT_TYPE {
    EET_POINTER_INPUT_EVENT = 1,
    // A key going down or up; no tablet device sends one, the first-person
    // camera animator reads them.
    EET_KEY_INPUT_EVENT = 2
};

// What a pointer (touch) event reports.
enum EPOINTER_INPUT_EVENT {
    EPIE_PRESSED = 0,
    EPIE_RELEASED = 3,
    EPIE_MOVED = 6
};

// The engine's event record: six 32-bit words, the type and five words of
// payload whose meaning the type gives. Plain data, copied when queued.
struct SEvent {
    struct SPointerInput {
        // The touch's small identifier (0 for the first finger).
        s32 ID;
        // Pixels.
        s32 X;
        s32 Y;
        s32 Reserved;
        // An EPOINTER_INPUT_EVENT.
        s32 Action;
    };
    struct SKeyInput {
        s32 Key;
        // Non-zero while the key is down.
        s32 PressedDown;
    };

    s32 EventType;
    union {
        SPointerInput PointerInput;
        SKeyInput KeyInput;
        s32 Payload[5];
    };
};

static_assert(sizeof(SEvent) == 6 * 4, "an event is six 32-bit words");

} // namespace quarn
