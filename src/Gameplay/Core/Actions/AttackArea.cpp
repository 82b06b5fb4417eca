/*
 * Walks its owner to a point with an aggressive guard pushed above it on the stack. The walk is
 * the nested action: Run advances it, CleanChildren drops it and pauses, and Restart issues a
 * fresh one and resumes. On arrival Run removes whatever is stacked above and ends the order.
 */
#include "Gameplay/Core/Actions/AttackArea.h"

#include "Gameplay/Core/Actions/ActionAggressive.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

namespace {

bool IsFinished(int result) { return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE; }

} // namespace

AttackArea::AttackArea(float x, float y) : m_passWhileMoving(0), m_paused(0) {
    m_point = quarn::core::vector2df(x, y);
}

void AttackArea::IssueWalk() {
    Entity* owner = m_entity.get();
    Game* game = Match();
    // The old walk is deleted first, so reissuing never leaks it. Without an owner or entity
    // manager the slot stays null, which an unpaused Run treats as arrival.
    delete m_subAction;
    m_subAction = nullptr;
    if (owner && game && game->m_entityManager)
        owner->IssueMoveAction(*game->m_entityManager, m_point, false, &m_subAction);
}

void AttackArea::Start(quarn::u32) {
    IssueWalk();
    ActionAggressive::PushOnto(m_entity);
    m_paused = 0;
}

int AttackArea::Run(quarn::u32 dt) {
    // This test must come first: a paused order has no walk, and the code below would take that
    // for arrival.
    if (m_paused)
        return E_RESULT_RUNNING;
    if (m_subAction && !IsFinished(m_subAction->Run(dt)))
        return m_passWhileMoving ? E_RESULT_RUN_BELOW : E_RESULT_RUNNING;
    delete m_subAction;
    m_subAction = nullptr;
    if (Entity* owner = m_entity.get())
        owner->DestroyStackAbove(this);
    return End(dt);
}

int AttackArea::End(quarn::u32) {
    if (Entity* owner = m_entity.get())
        owner->m_aiWord1 = 0;
    return E_RESULT_DONE;
}

// Unlike Start, this pushes no guard, so resuming does not stack a second one.
void AttackArea::Restart() {
    IssueWalk();
    m_paused = 0;
}

void AttackArea::CleanChildren() {
    Game* game = Match();
    // The walk gets one last step of the latest tick's length, and its result is ignored, so even
    // a walk that finishes here leaves the order paused until Restart.
    if (m_subAction && game)
        m_subAction->Run(quarn::u32(game->m_lastTickLength));
    delete m_subAction;
    m_subAction = nullptr;
    m_paused = 1;
}

void AttackArea::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_passWhileMoving << m_paused;
}

bool AttackArea::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_passWhileMoving >> m_paused;
    return !stream.HasError();
}

void AttackArea::VisitState(IStateSink& sink) const {
    sink.Int("passWhileMoving", m_passWhileMoving);
    sink.Int("paused", m_paused);
}
