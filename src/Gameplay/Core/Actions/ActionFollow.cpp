/*
 * Follows by repeated short walks. Run advances the nested walk, counts down a delay, then
 * compares the target's position with the one last walked to and issues a new walk if needed. Only
 * when no walk is left does it try to put a worker into the building. Losing the owner, target or
 * match leads to End.
 */
#include "Gameplay/Core/Actions/ActionFollow.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"

using quarn::core::vector2df;

namespace {

// Where the followed entity "was" before the first look: no real position.
const float kNoPosition = -999999.f;

bool IsFinished(int result) { return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE; }

} // namespace

ActionFollow::ActionFollow(int entityId) : m_delay(0), m_lastTargetPos(kNoPosition, kNoPosition) {
    Game* game = Match();
    if (entityId != 0 && game && game->m_entityManager)
        m_target = game->m_entityManager->FindEntity(entityId);
}

// The impossible position makes the first Run see a moved target and issue a walk at once.
void ActionFollow::Start() {
    m_lastTargetPos = vector2df(kNoPosition, kNoPosition);
    m_delay = 0;
    if (Entity* owner = m_entity.get())
        owner->m_targetId = m_target ? m_target->m_id : 0;
}

int ActionFollow::End(quarn::u32) {
    if (Entity* owner = m_entity.get())
        owner->m_aiWord1 = 0;
    delete m_subAction;
    m_subAction = nullptr;
    return E_RESULT_DONE;
}

// At level 2 a refinery takes 7 workers and an energy building 4. The 0 for other buildings makes
// EnterBuilding refuse.
int ActionFollow::WorkerCapacity(const Entity& building) {
    const int level = building.m_gatherCapacity;
    if (building.IsRefinery())
        return 2 * level + 3;
    if (building.IsEnergyBuilding())
        return level + 2;
    return 0;
}

// The list of stored healths doubles as the head count: with room for 3, a fourth worker finds
// size 3 and is refused. The worker itself is removed through the result Run returns.
bool ActionFollow::EnterBuilding(Entity& worker, Entity& building) {
    if (building.m_constructionLeft > 0 || !building.HasAttachedMineral())
        return false;
    if ((int)building.m_storedWorkerHealth.size() >= WorkerCapacity(building))
        return false;
    building.m_storedWorkerHealth.push_back(int(worker.m_health));
    return true;
}

int ActionFollow::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Entity* target = m_target.get();
    Game* game = Match();
    if (!target || !owner || !game)
        return End(dt);
    // Runs before the delay check, so the owner keeps walking while the delay counts down.
    if (m_subAction && IsFinished(m_subAction->Run(dt))) {
        delete m_subAction;
        m_subAction = nullptr;
    }
    if (m_delay > 0) {
        --m_delay;
        return E_RESULT_RUN_BELOW;
    }
    const vector2df at = target->GetPos2D();
    // A target that moved along one axis only is not followed anew.
    if (at.X != m_lastTargetPos.X && at.Y != m_lastTargetPos.Y) {
        m_lastTargetPos = at;
        // Gives 5 to 19 ticks. The delay holds back entering a building as well as the next look
        // at the target.
        m_delay = FOLLOW_DELAY + game->m_seed.Below(FOLLOW_DELAY_SPREAD);
        vector2df spot = at;
        if (game->m_terrain)
            game->m_terrain->GetClosestPosition(m_entity, m_target, spot);
        // The old walk has to go before the slot is handed over to receive the new one.
        delete m_subAction;
        m_subAction = nullptr;
        if (game->m_entityManager)
            owner->IssueMoveAction(*game->m_entityManager, spot, false, &m_subAction);
    }
    if (m_subAction || !owner->IsWorker() || !(target->IsRefinery() || target->IsEnergyBuilding()))
        return E_RESULT_RUN_BELOW;
    // A refused worker stays in the order and tries again on later ticks, so it can enter once
    // there is room.
    return EnterBuilding(*owner, *target) ? E_RESULT_DESTROY : E_RESULT_RUN_BELOW;
}

void ActionFollow::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_delay << m_lastTargetPos.X << m_lastTargetPos.Y;
}

bool ActionFollow::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_delay >> m_lastTargetPos.X >> m_lastTargetPos.Y;
    return !stream.HasError();
}

void ActionFollow::VisitState(IStateSink& sink) const {
    sink.Int("delay", m_delay);
    VisitVector(sink, "lastTargetPos", m_lastTargetPos);
}
