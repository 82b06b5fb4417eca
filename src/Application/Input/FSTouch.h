#pragma once

#include "quarn/core/position2d.h"
#include "quarn/core/quarnTypes.h"

// Gestures a touch can be bound to; the recognisers assign 1 to 4.
typedef quarn::s32 E_GESTURE;

// One finger followed over time by the gesture recognisers. Times are the
// application time in milliseconds, given by the caller at each step.
class FSTouch {
public:
    // A movement of at most this many pixels on both axes is still a tap.
    static const quarn::s16 kStationaryPixels = 10;

    FSTouch(quarn::s32 id, const quarn::core::position2d<quarn::s16>& position, quarn::u32 nowMs);

    // The finger is now at position.
    void Move(const quarn::core::position2d<quarn::s16>& position, quarn::u32 nowMs);
    void End(quarn::u32 nowMs);
    // Makes the current position the new start.
    void resetMove();
    bool hasMoved() const;
    // True while the touch is unbound or bound to this gesture.
    bool canMakeGesture(E_GESTURE gesture) const;

    quarn::s32 m_id;
    quarn::core::position2d<quarn::s16> m_start;
    quarn::core::position2d<quarn::s16> m_move;
    quarn::u32 m_startTime;
    quarn::u32 m_endTime; // 0 while the finger is down
    quarn::u32 m_moveTime;
    E_GESTURE m_gesture;
};
