/*
 * Carries a touch's new position and its finger id to the receivers attached to ID on the bus.
 */
#pragma once

#include "Application/Input/IEvent.h"

// A touch moved.
class EvTouchScreenMove : public IEvent {
public:
    static const quarn::u32 ID = 5;

    EvTouchScreenMove(quarn::s16 x, quarn::s16 y, quarn::s32 touchId)
        : IEvent(ID, sizeof(EvTouchScreenMove)), m_x(x), m_y(y), m_touchId(touchId) {}

    quarn::s16 m_x;
    quarn::s16 m_y;
    quarn::s32 m_touchId;
};
