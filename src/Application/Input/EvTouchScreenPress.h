#pragma once

#include "Application/Input/IEvent.h"

// A touch went down (pressed true) or came up or was cancelled (pressed false).
class EvTouchScreenPress : public IEvent {
public:
    static const quarn::u32 ID = 4;

    EvTouchScreenPress(quarn::s16 x, quarn::s16 y, quarn::s32 touchId, bool pressed)
        : IEvent(ID, sizeof(EvTouchScreenPress)), m_x(x), m_y(y), m_touchId(touchId), m_pressed(pressed) {}

    quarn::s16 m_x;
    quarn::s16 m_y;
    quarn::s32 m_touchId;
    bool m_pressed;
};
