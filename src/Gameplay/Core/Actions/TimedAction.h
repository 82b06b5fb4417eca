#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The base of the orders that hold a state on their owner for a time and give
// it back when the time is up: the time left is their whole saved state.
class TimedAction : public Action {
public:
    int GetTimeLeft() const { return m_timeLeft; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: time left.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

protected:
    explicit TimedAction(int ms) : m_timeLeft(ms) {}
    // Takes dt (ms) off the time left; true once it has run out.
    bool CountDown(quarn::u32 dt) {
        m_timeLeft -= int(dt);
        return m_timeLeft <= 0;
    }

    int m_timeLeft;
};
