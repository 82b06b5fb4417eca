// The combat master mind's run: a timer of random length, then either an
// attack pass (while the executor expects to win and the army is worth
// more than 100 hit points) or, once after the attacking stops, a regroup
// pass. In an attack pass free units join the attack (round the leader when
// there is one, else at their best target), and units of the attack group
// elect a leader when they meet superior enemies: the leader retreats and
// the group gathers round it while it moves.
//
// Every draw is the match's, in this order: one per run, then two per unit
// sent round a point (x first).
#include "Gameplay/AI/AI_CombatMasterMind.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

#include <cfloat>

namespace {

// The longest pause between two runs, ms (exclusive).
const int kRunInterval = 2134;
// An army worth no more hit points than this does not attack.
const float kLeastArmyHp = 100.f;
// The radius of the balance of forces round a unit of the group.
const int kBalanceRadius = 2800;
// A leader that moved farther than this since the last run draws the group after it.
const float kLeaderMoved = 800.f;
// Units sent round a point land within this of it on both axes.
const int kSpread = 500;
// How far a retreat goes from the enemies' centre.
const float kRetreatDistance = 4000.f;

} // namespace

int AI_CombatMasterMind::Run() {
    if (m_timer > 0) {
        m_timer -= m_executor->TickLength();
        return RESULT_KEEP;
    }
    m_timer += m_executor->Draw(kRunInterval);
    quarn::core::vector2df leader(0.f, 0.f);
    float moved = 0.f;
    if (const Entity* unit = m_unit.get()) {
        leader = unit->GetPos2D();
        moved = m_lastLeaderPos.getDistanceFrom(leader);
        m_lastLeaderPos = leader;
    } else {
        // So that the first run that finds a leader sees it move far.
        m_lastLeaderPos = quarn::core::vector2df(FLT_MAX, FLT_MAX);
    }
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return RESULT_KEEP;
    // The passes give orders; the list they walk stays as it is.
    const std::vector<ManagedPtr<Entity>> units(player->units.begin(), player->units.end());
    const float hp = m_executor->GetCombatUnitsTotalHp(m_executor->m_playerId);
    if (m_executor->m_wouldWin && hp > kLeastArmyHp) {
        if (m_phase == 0)
            MatchTally::Current().Count(MatchTally::ATTACK_WAVE);
        AttackPass(units, leader, moved);
        m_phase = 1;
        return RESULT_KEEP;
    }
    if (m_phase == 1)
        RegroupPass(units);
    m_phase = 0;
    return RESULT_KEEP;
}

void AI_CombatMasterMind::AttackPass(const std::vector<ManagedPtr<Entity>>& units, quarn::core::vector2df& leader,
                                     float moved) {
    for (const ManagedPtr<Entity>& handle : units) {
        Entity* unit = handle.get();
        if (!unit || unit->IsWorker() || unit->m_blocked)
            continue;
        if (unit->m_aiWord1 == AI_Executor::RESERVED_NONE) {
            if (m_unit) {
                SendAround(handle, leader);
                unit->m_aiWord1 = AI_Executor::RESERVED_ATTACKER;
                continue;
            }
            const ManagedPtr<Entity> target = m_executor->MatchUnit(handle);
            if (const Entity* t = target.get()) {
                m_executor->OrderUnits({handle}, t->GetPos2D(), true);
                unit->m_aiWord1 = AI_Executor::RESERVED_ATTACKER;
            }
            continue;
        }
        if (unit->m_aiWord1 != AI_Executor::RESERVED_ATTACKER)
            continue;
        quarn::core::vector2df enemies(0.f, 0.f);
        if (!m_unit) {
            if (Outmatched(handle, enemies)) {
                m_unit = handle;
                leader = unit->GetPos2D();
                Retreat(handle, enemies);
            }
        } else if (m_unit.get() == unit) {
            if (Outmatched(handle, enemies)) {
                Retreat(handle, enemies);
            } else {
                unit->m_aiWord1 = AI_Executor::RESERVED_NONE;
                m_unit = ManagedPtr<Entity>();
            }
        } else if (moved > kLeaderMoved) {
            SendAround(handle, leader);
        } else if (unit->m_aggressionTimer > 0 && unit->m_lastAggressor) {
            m_executor->OrderUnits({handle}, unit->m_lastAggressor->GetPos2D(), true);
        }
    }
}

void AI_CombatMasterMind::RegroupPass(const std::vector<ManagedPtr<Entity>>& units) {
    const GamePlayer* player = m_executor->GetPlayer();
    for (const ManagedPtr<Entity>& handle : units) {
        Entity* unit = handle.get();
        if (!unit || unit->IsWorker() || unit->m_blocked)
            continue;
        const Entity* nearest = nullptr;
        float best = FLT_MAX;
        for (const ManagedPtr<Entity>& building : player->buildings) {
            const Entity* b = building.get();
            if (!b)
                continue;
            const float squared = b->GetPos2D().getDistanceFromSQ(unit->GetPos2D());
            if (squared < best) {
                best = squared;
                nearest = b;
            }
        }
        if (!nearest)
            continue;
        SendAround(handle, nearest->GetPos2D());
        unit->m_aiWord1 = AI_Executor::RESERVED_ATTACKER;
    }
}

void AI_CombatMasterMind::SendAround(const ManagedPtr<Entity>& unit, const quarn::core::vector2df& centre) {
    const int a = m_executor->Draw(2 * kSpread);
    const int b = m_executor->Draw(2 * kSpread);
    const quarn::core::vector2df to(centre.X - float(kSpread) + float(a), centre.Y - float(kSpread) + float(b));
    m_executor->OrderUnits({unit}, to, true);
}

bool AI_CombatMasterMind::Outmatched(const ManagedPtr<Entity>& unit, quarn::core::vector2df& enemyCentre) {
    quarn::core::vector2df friends(0.f, 0.f);
    return m_executor->CheckArea(unit, kBalanceRadius, enemyCentre, friends);
}

void AI_CombatMasterMind::Retreat(const ManagedPtr<Entity>& unit, const quarn::core::vector2df& enemyCentre) {
    const Game* game = m_executor->GetGame();
    const Entity* u = unit.get();
    if (!u || !game || !game->m_terrain)
        return;
    quarn::core::vector2df away = enemyCentre - u->GetPos2D();
    away.normalize();
    const quarn::core::vector2df to = u->GetPos2D() - away * kRetreatDistance;
    const quarn::core::vector2df spot = game->m_terrain->GetClosestFreeSpot(quarn::core::vector3df(to.X, to.Y, 0.f));
    m_executor->OrderUnits({unit}, spot, false);
}

void AI_CombatMasterMind::WriteContinuation(RTSStream& stream) const {
    stream << int32_t(m_phase) << m_lastLeaderPos << int32_t(m_timer);
}

bool AI_CombatMasterMind::ReadContinuation(RTSStream& stream) {
    int32_t phase = 0, timer = 0;
    quarn::core::vector2df last(0.f, 0.f);
    stream >> phase >> last >> timer;
    if (stream.HasError())
        return false;
    m_phase = phase;
    m_lastLeaderPos = last;
    m_timer = timer;
    return true;
}

void AI_CombatMasterMind::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_phase", m_phase);
    VisitVector(sink, "m_lastLeaderPos", m_lastLeaderPos);
    sink.Int("m_timer", m_timer);
}
