/*
 * Follows one finger as a start point plus an offset, on times supplied by the caller.
 */
#include "Application/Input/FSTouch.h"

#include <cstdlib>

using quarn::s16;
using quarn::u32;
using quarn::core::position2d;

FSTouch::FSTouch(quarn::s32 id, const position2d<s16>& position, u32 nowMs)
    : m_id(id), m_start(position), m_move(0, 0), m_startTime(nowMs), m_endTime(0), m_moveTime(nowMs),
      m_gesture(0) {}

void FSTouch::Move(const position2d<s16>& position, u32 nowMs) {
    // Measured from m_start, not from the previous position: start 100, then 104 and 112, gives 4
    // and 12, and only 12 passes the tap limit.
    m_move.X = (s16)(position.X - m_start.X);
    m_move.Y = (s16)(position.Y - m_start.Y);
    m_moveTime = nowMs;
}

void FSTouch::End(u32 nowMs) {
    m_endTime = nowMs;
}

void FSTouch::resetMove() {
    // Start 100 and offset 12 become start 112 and offset 0; the times stay.
    m_start.X = (s16)(m_start.X + m_move.X);
    m_start.Y = (s16)(m_start.Y + m_move.Y);
    m_move = position2d<s16>(0, 0);
}

bool FSTouch::hasMoved() const {
    return std::abs(m_move.X) > kStationaryPixels || std::abs(m_move.Y) > kStationaryPixels;
}

bool FSTouch::canMakeGesture(E_GESTURE gesture) const {
    return m_gesture == 0 || m_gesture == gesture;
}
