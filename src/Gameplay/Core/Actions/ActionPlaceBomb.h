#pragma once

#include "Gameplay/Core/Actions/Action.h"

// Walks a bomber next to an enemy building and plants a timed bomb on it:
// the bomb counts m_countdown ms down and then deals m_bombDamage for the
// bomber's owner. Planting starts the bomber's PlaceBomb cooldown.
class ActionPlaceBomb : public Action {
public:
    ActionPlaceBomb() : ActionPlaceBomb(ManagedPtr<Entity>(), 0, 0, 0) {}
    // The building, the bomb's countdown (ms) and damage, and the cooldown
    // (ms) that planting sets.
    ActionPlaceBomb(const ManagedPtr<Entity>& building, int countdown, int bombDamage, int cooldown);

    int GetType() const override { return ACTION_PLACE_BOMB; }
    // Walks next to the building (the walk runs on top first).
    void Start() override;
    // Once the walk has ended: plants the bomb when the building is still
    // there; 3 in every case.
    int Run(quarn::u32 dt) override;

    int GetCountdown() const { return m_countdown; }
    int GetBombDamage() const { return m_bombDamage; }
    int GetCooldown() const { return m_cooldown; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: countdown, bomb damage, cooldown.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    int m_countdown;
    int m_bombDamage;
    int m_cooldown;
};
