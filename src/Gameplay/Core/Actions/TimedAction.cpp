/*
 * Saves, loads and reports the time left of a timed order; the Action part comes first in the
 * stream both ways, and the time is assigned only after a clean read.
 */
#include "Gameplay/Core/Actions/TimedAction.h"

#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

void TimedAction::VisitState(IStateSink& sink) const { sink.Int("timeLeft", m_timeLeft); }

void TimedAction::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft);
}

bool TimedAction::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timeLeft = 0;
    stream >> timeLeft;
    if (stream.HasError())
        return false;
    m_timeLeft = timeLeft;
    return true;
}
