/*
 * Marks its owner busy, plays the transform animation and, once that is over, writes the target
 * template into the owner's pending type. Start has to come before Run, because Run only polls the
 * animation that Start sets. The busy flag is lowered by the destructor rather than by Run, so the
 * owner stays busy until the action is deleted.
 */
#include "Gameplay/Core/Actions/ActionTransform.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

ActionTransform::~ActionTransform() {
    if (Entity* owner = m_entity.get())
        owner->m_busy = 0;
}

void ActionTransform::Start() {
    if (Entity* owner = m_entity.get()) {
        owner->m_busy = 1;
        PlayTransformAnim(*owner);
    }
}

void ActionTransform::PlayTransformAnim(Entity& owner) {
    Game* game = Match();
    if (game && game->m_entityManager)
        owner.SetAnim(*game->m_entityManager, ANIM_TRANSFORM, false, true, true);
}

int ActionTransform::Run(quarn::u32) {
    Entity* owner = m_entity.get();
    return owner ? FinishWhenAnimEnds(*owner) : int(E_RESULT_DONE);
}

int ActionTransform::FinishWhenAnimEnds(Entity& owner) {
    // Both conditions must hold to keep waiting: if another animation has taken over, the
    // transformation completes at once instead of waiting for an end that would never be seen.
    if (!owner.IsCurrentAnimFinished() && owner.m_anim == ANIM_TRANSFORM)
        return E_RESULT_RUNNING;
    owner.m_pendingType = m_targetType;
    return E_RESULT_DONE;
}

void ActionTransform::VisitState(IStateSink& sink) const { sink.Int("targetType", m_targetType); }

void ActionTransform::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_targetType);
}

bool ActionTransform::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 targetType = 0;
    stream >> targetType;
    if (stream.HasError())
        return false;
    m_targetType = targetType;
    return true;
}
