#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The attack-move to a map point (the base point): it walks there (the
// nested action) with an aggressive guard stacked above it, pauses its walk
// while the guard fights and walks on afterwards.
class AttackArea : public Action {
public:
    AttackArea(float x = 0.f, float y = 0.f);

    int GetType() const override { return ACTION_ATTACK_AREA; }
    // Starts the walk and pushes the guard; time is the command's
    // execution time (not used by the walk itself).
    void Start(quarn::u32 time);
    void Start() override { Start(0u); }
    int Run(quarn::u32 dt) override;
    // Releases the owner from its computer player's claim; 3.
    int End(quarn::u32 dt) override;
    Action** GetSubOrderSlot() override { return &m_subAction; }
    bool GetTargetPoint(quarn::core::vector2df& point) const override {
        point = m_point;
        return true;
    }

    // A new walk to the point; no longer paused.
    void Restart();
    // Runs the walk once more, drops it and pauses.
    void CleanChildren();

    // While walking, let the order below run too (the follow-attack-area order).
    void SetPassWhileMoving(bool pass) { m_passWhileMoving = pass ? 1 : 0; }
    bool IsPaused() const { return m_paused != 0; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    void IssueWalk();

    quarn::u8 m_passWhileMoving;
    quarn::u8 m_paused;
};
