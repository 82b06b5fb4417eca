#pragma once

#include "Gameplay/Core/Actions/Action.h"

class Entity;

// The last order of an entity. The full death takes the entity out of play
// at once (dead list, health -200, selection buttons refreshed), plays its
// death animation, then lets the corpse sink by the template's depth over
// its sink time, or leaves a wreck for good, or removes the entity when
// the animation ends. No command interrupts it.
class ActionDeath : public Action {
public:
    enum E_PHASE { PHASE_NONE = 0, PHASE_ANIMATION = 1, PHASE_SINKING = 2, PHASE_WRECK = 3 };
    // Health a dead entity is left with.
    static constexpr float DEAD_HEALTH = -200.f;

    ActionDeath() : ActionDeath(false) {}
    // inPlace: Start plays the death where the entity stands (StartNoRemove).
    explicit ActionDeath(bool inPlace) : m_sinkEndZ(0.f), m_sinkSpeed(0.f), m_phase(PHASE_NONE), m_inPlace(inPlace) {}

    // Clears the entity's orders and behaviours as the caller asks, pushes
    // a new death on it and starts it in full.
    static void Give(Entity& entity, bool resetBehaviors);

    int GetType() const override { return ACTION_DEATH; }
    // The full death, or StartNoRemove for an order made in place.
    void Start() override;
    // The death animation alone: the entity stays in play until removed.
    void StartNoRemove();
    int Run(quarn::u32 dt) override;
    // A "Screamer" whose owner has its spawn upgrade leaves a "Sporethrower";
    // then the entity removes itself (4).
    int End(quarn::u32 dt) override;
    bool IsInterruptible() const override { return false; }

    int GetPhase() const { return m_phase; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    // The owner is on the dead list once the death has started.
    void PostLoadResolvePointers(const EntityManager& entities) override;

private:
    friend struct SDeathFieldAccess;
    // After the animation: sink, wreck or removal.
    int AfterAnimation(Entity& owner, quarn::u32 dt);
    int Sink(Entity& owner, quarn::u32 dt);
    void LeaveSporethrower(Game& game, const Entity& owner) const;

    // Height at which the sinking corpse is removed, and world units per ms.
    float m_sinkEndZ;
    float m_sinkSpeed;
    // An E_PHASE.
    int m_phase;
    // How Start starts; not saved (a loaded death is never started).
    bool m_inPlace;
};
