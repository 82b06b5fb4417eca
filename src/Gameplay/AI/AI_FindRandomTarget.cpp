/*
 * Picks an entity of the executor's current enemy and holds it in m_target across runs, saves and
 * loads. Loading takes two steps: read_from_stream keeps just the saved id, and
 * PostLoadResolvePointers must follow to turn it into a handle.
 */
#include "Gameplay/AI/AI_FindRandomTarget.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

namespace {

ManagedPtr<Entity> FirstLiving(const CHandleList& list) {
    for (const ManagedPtr<Entity>& handle : list)
        if (handle)
            return handle;
    return ManagedPtr<Entity>();
}

} // namespace

int AI_FindRandomTarget::Run() {
    const Game* game = m_executor->GetGame();
    // A target still held ends the run here, so a building that appears later does not displace a
    // unit chosen earlier.
    if (m_target || m_executor->m_enemyId == 0 || !game)
        return RESULT_KEEP;
    // An enemy id a saved game names but the match lacks has nothing to aim at.
    const GamePlayer* enemy = game->GetPlayerById(m_executor->m_enemyId, true);
    if (!enemy)
        return RESULT_KEEP;
    m_target = FirstLiving(enemy->buildings);
    // With nothing in either list the target stays empty, and the next run searches again.
    if (!m_target)
        m_target = FirstLiving(enemy->units);
    return RESULT_KEEP;
}

void AI_FindRandomTarget::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << IdOf(m_target);
}

bool AI_FindRandomTarget::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    stream >> m_loadedTargetId;
    return !stream.HasError();
}

void AI_FindRandomTarget::PostLoadResolvePointers() {
    AI_Action::PostLoadResolvePointers();
    m_target = ResolveId(m_loadedTargetId);
    m_loadedTargetId = 0;
}

void AI_FindRandomTarget::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    VisitHandle(sink, "m_target", m_target);
}
