#include "Gameplay/Core/Actions/ActionBlockAnim.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

ActionBlockAnim::~ActionBlockAnim() {
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 0;
}

void ActionBlockAnim::Start(int ms) {
    m_timeLeft = ms;
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 1;
}

int ActionBlockAnim::Run(quarn::u32 dt) {
    m_timeLeft -= int(dt);
    if (m_timeLeft > 0)
        return E_RESULT_RUNNING;
    if (Entity* owner = m_entity.get())
        owner->m_blocked = 0;
    return E_RESULT_DONE;
}

void ActionBlockAnim::VisitState(IStateSink& sink) const { sink.Int("timeLeft", m_timeLeft); }

void ActionBlockAnim::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft);
}

bool ActionBlockAnim::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timeLeft = 0;
    stream >> timeLeft;
    if (stream.HasError())
        return false;
    m_timeLeft = timeLeft;
    return true;
}
