/*
 * Heals a building in timed steps once a walk to it has finished. Start builds the walk as
 * m_subAction, Run drives it until it is done and then gathers time in m_elapsedMs, and
 * RepairLimit tells Run whether another step is due or the order is over. Because the walk is held
 * inside this order, it moves only when Run passes its dt on.
 */
#include "Gameplay/Core/Actions/ActionRepair.h"

#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

#include <algorithm>

ActionRepair::ActionRepair() : m_elapsedMs(0), m_reserved{0.f, 0.f} {}

ActionRepair::ActionRepair(ManagedPtr<Entity> target) : ActionRepair() { m_target = target; }

void ActionRepair::Start() {
    Entity* repairer = m_entity.get();
    const Entity* target = m_target.get();
    Game* game = Match();
    m_elapsedMs = 0;
    m_reserved[0] = m_reserved[1] = 0.f;
    // The order owns its walk: without this a second Start would leak the earlier one.
    delete m_subAction;
    m_subAction = nullptr;
    if (!repairer || !target || !game || !game->m_terrain)
        return;
    quarn::core::vector2df spot = target->GetPos2D();
    game->m_terrain->GetClosestPosition(m_entity, m_target, spot);
    ActionGoTo* walk = new ActionGoTo;
    walk->AttachToEntity(m_entity);
    m_subAction = walk;
    walk->Start(spot.X, spot.Y);
    repairer->m_targetId = target->m_id;
}

// During construction the limit is the finished share, cut to whole points: a maximum of 500, a
// buildTime of 20000 and 5000 left give 1 - 0.25 = 0.75, so 375. Without build stats, or with a
// buildTime of 0, which cannot be divided by, it is the full maximum.
int ActionRepair::RepairLimit(const Entity& target) {
    const int maximum = int(target.m_maxHealth);
    const BuildStatsProps* stats = target.m_props ? target.m_props->buildStats : nullptr;
    if (target.m_constructionLeft == 0 || !stats || stats->buildTime == 0)
        return maximum;
    const float built = 1.f - float(target.m_constructionLeft) / float(stats->buildTime);
    return int(float(maximum) * built);
}

int ActionRepair::Run(quarn::u32 dt) {
    if (m_subAction) {
        // No repair time is gathered while walking. The run in which the walk ends goes on below,
        // and its whole dt already counts.
        if (m_subAction->Run(dt) != E_RESULT_DONE)
            return E_RESULT_RUNNING;
        delete m_subAction;
        m_subAction = nullptr;
    }
    Entity* target = m_target.get();
    Entity* repairer = m_entity.get();
    Game* game = Match();
    if (!target || !repairer || !game)
        return End(dt);
    const int health = int(target->m_health);
    // Set in each run that finds the target damaged, not just in those that make a step.
    if (health < int(target->m_maxHealth))
        target->m_beingRepaired = 1;
    const int limit = RepairLimit(*target);

    m_elapsedMs += int(dt);
    // Exactly 1000 ms are not enough yet; 1001 are, and leave 1. A first run of 2500 makes one
    // step and keeps 1500, which gives the next run its step whatever its dt. The limit is judged
    // behind this gate too, so a full building ends the order only when a step is due.
    if (m_elapsedMs <= STEP_MS)
        return E_RESULT_RUNNING;
    m_elapsedMs -= STEP_MS;

    const bool local = repairer->m_playerId == game->m_mainPlayerId;
    // With a limit of 375, health 370 still gets a whole step to 380, and the next due step ends
    // the order. With a limit of 500, 495 goes to 500.
    if (limit > health) {
        if (game->m_entityManager)
            repairer->SetAnim(*game->m_entityManager, ANIM_GATHER, true, true, true);
        // The step may pass the construction's share; only the full maximum caps it.
        target->m_health = std::min(float(int(target->m_maxHealth)), target->m_health + float(REPAIR_STEP));
        if (local && game->m_level)
            game->m_level->ActivateAchievement(REPAIR_ACHIEVEMENT);
        return E_RESULT_RUNNING;
    }
    if (local && game->m_level)
        game->m_level->PlayCommandSound("repair", repairer->m_id);
    return End(dt);
}

int ActionRepair::End(quarn::u32) {
    if (Entity* repairer = m_entity.get()) {
        repairer->m_targetId = -1;
        repairer->m_aiWord1 = 0;
    }
    return E_RESULT_DONE;
}

void ActionRepair::VisitState(IStateSink& sink) const {
    sink.Int("elapsedMs", m_elapsedMs);
    sink.Float("reserved0", m_reserved[0]);
    sink.Float("reserved1", m_reserved[1]);
}

void ActionRepair::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_elapsedMs) << m_reserved[0] << m_reserved[1];
}

bool ActionRepair::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 elapsed = 0;
    stream >> elapsed >> m_reserved[0] >> m_reserved[1];
    m_elapsedMs = elapsed;
    return !stream.HasError();
}
