/*
 * Run waits out a timer, then measures how far the followed entity is from the last attack-move's
 * destination, and replaces that move if the distance is large enough. Timer and position are
 * saved, so a loaded order resumes its wait.
 */
#include "Gameplay/Core/Actions/ActionFollowAttackArea.h"

#include "Gameplay/Core/Actions/AttackArea.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

ActionFollowAttackArea::ActionFollowAttackArea(const ManagedPtr<Entity>& followed)
    : m_timer(REISSUE_MS), m_lastPos(NO_POSITION, NO_POSITION) {
    m_target = followed;
}

int ActionFollowAttackArea::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    const Entity* followed = m_target.get();
    if (!owner || !followed)
        return E_RESULT_RUNNING;
    // At 100 ms a tick, 30 runs use up the 3000. If the entity has not moved far enough by then,
    // the timer stays spent and the distance is checked every tick.
    if (m_timer > 0) {
        m_timer -= int(dt);
        return E_RESULT_RUNNING;
    }
    const quarn::core::vector2df at = followed->GetPos2D();
    const float dx = at.X - m_lastPos.X, dy = at.Y - m_lastPos.Y;
    // Compares squares: an offset of (120, 160) gives exactly 40000 and does not count as moved.
    if (dx * dx + dy * dy > float(MOVED_SQ)) {
        // Clears the previous attack-move first, so that moves do not pile up.
        owner->DestroyStackAbove(this);
        ::AttackArea* move = new ::AttackArea(at.X, at.Y);
        move->SetPassWhileMoving(true);
        owner->PushAction(move);
        move->Start(dt);
        // Remembered, so that an entity standing still is not chased anew
        // every few seconds.
        m_lastPos = at;
        m_timer = REISSUE_MS;
    }
    return E_RESULT_RUNNING;
}

void ActionFollowAttackArea::VisitState(IStateSink& sink) const {
    sink.Int("timer", m_timer);
    sink.Float("lastPosX", m_lastPos.X);
    sink.Float("lastPosY", m_lastPos.Y);
}

void ActionFollowAttackArea::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timer) << m_lastPos.X << m_lastPos.Y;
}

bool ActionFollowAttackArea::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timer = 0;
    float x = 0.f, y = 0.f;
    stream >> timer >> x >> y;
    if (stream.HasError())
        return false;
    m_timer = timer;
    m_lastPos = quarn::core::vector2df(x, y);
    return true;
}
