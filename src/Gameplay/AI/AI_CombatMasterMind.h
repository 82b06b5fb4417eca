#pragma once

#include "Gameplay/AI/AI_Action.h"

#include "quarn/core/vector2d.h"

#include <vector>

// Leads the army. At random intervals (below 2134 ms) it sends the free
// combat units to attack while the battle simulation expects a victory and
// the army has more than 100 hit points, keeps the attackers round a leader
// (the main unit, m_unit), pulls a group back when the balance of forces
// around it turns, and sends the army back to its own buildings once after
// attacking is no longer advised. It never finishes.
//
// Its record is the common part alone; the phase, the leader's last position
// and the timer go into the continuation block, so that a loaded match plays
// on as the one never saved.
class AI_CombatMasterMind : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_COMBAT_MASTER_MIND; }
    int Run() override;
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    // 1 after a run that attacked, 0 after a quiet one.
    int m_phase = 0;
    quarn::core::vector2df m_lastLeaderPos = quarn::core::vector2df(0.f, 0.f);
    // ms until the next run.
    int m_timer = 0;

private:
    // One run with a wish to attack; leader is the leader's position (valid
    // while there is one, and set when this pass chooses one), moved how far
    // it moved since the last run.
    void AttackPass(const std::vector<ManagedPtr<Entity>>& units, quarn::core::vector2df& leader, float moved);
    // Every combat unit attack-moves next to its nearest own building.
    void RegroupPass(const std::vector<ManagedPtr<Entity>>& units);
    // Sends the unit to a point drawn within 500 of the centre on both axes.
    void SendAround(const ManagedPtr<Entity>& unit, const quarn::core::vector2df& centre);
    // Whether the enemies within 2800 of the unit outweigh its friends; the
    // enemies' centre when they do.
    bool Outmatched(const ManagedPtr<Entity>& unit, quarn::core::vector2df& enemyCentre);
    // A walk 4000 straight away from the enemies' centre, to the free spot there.
    void Retreat(const ManagedPtr<Entity>& unit, const quarn::core::vector2df& enemyCentre);
};
