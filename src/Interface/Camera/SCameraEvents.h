#pragma once

#include "Application/Input/IEvent.h"

#include "quarn/core/quarnTypes.h"

// The bus events between the full-screen gesture layer, the minimap, the
// local player controller and the game camera. Plain records (the bus
// queues copies); the ids are the gesture layer's.
enum E_CAMERA_EVENT {
    ECE_SCROLL = 6,
    ECE_SCROLL_RELEASE = 7,
    ECE_SINGLE_TAP = 8,
    ECE_DOUBLE_TAP = 10,
    ECE_DRAG = 11,
    ECE_DRAG_RELEASE = 12,
    ECE_MINIMAP_TOUCH = 13,
    ECE_MINIMAP_RELEASE = 14,
    // Raised by the game camera when its position changed in a frame.
    ECE_CAMERA_MOVED = 15
};

// No payload (scroll release, drag release, minimap release, camera moved).
struct ZeroEvent : public IEvent {
    explicit ZeroEvent(quarn::u32 id) : IEvent(id, sizeof(ZeroEvent)) {}
};

// A scroll (dx, dy) or a tap at (x, y): two 16-bit values.
struct SPairEvent : public IEvent {
    SPairEvent(quarn::u32 id, quarn::s16 first, quarn::s16 second)
        : IEvent(id, sizeof(SPairEvent)), a(first), b(second) {}
    quarn::s16 a;
    quarn::s16 b;
};

// A drag: its start point and its extent from it.
struct SDragEvent : public IEvent {
    SDragEvent(quarn::s16 startX, quarn::s16 startY, quarn::s16 width, quarn::s16 height)
        : IEvent(ECE_DRAG, sizeof(SDragEvent)), x0(startX), y0(startY), w(width), h(height) {}
    quarn::s16 x0;
    quarn::s16 y0;
    quarn::s16 w;
    quarn::s16 h;
};

// A minimap touch: the touched world point minus the controller's position.
struct SMinimapEvent : public IEvent {
    SMinimapEvent(float x, float y) : IEvent(ECE_MINIMAP_TOUCH, sizeof(SMinimapEvent)), dx(x), dy(y) {}
    float dx;
    float dy;
};
