#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include <list>

struct WeaponProps;

// Fires the owner's weapon at one target (the base target): it keeps the
// owner facing it, paces the shots with the owner's shot and recovery
// timers, plays the attack clip and launches the salvo. It never moves the
// owner: while it has nothing to do it lets the orders below run (5).
class ActionAttack : public Action {
public:
    // An "Annihilator" always fires four projectiles, fanned out over the
    // targets within 90 degrees of its main one.
    enum { FAN_SHOTS = 4, FAN_HALF_ANGLE = 90 };

    // endWhenOutOfRange: end as soon as the target leaves weapon range
    // instead of waiting for the orders below to close in. Not saved.
    explicit ActionAttack(bool endWhenOutOfRange = false);

    int GetType() const override { return ACTION_ATTACK; }
    void Start(const ManagedPtr<Entity>& target) { m_target = target; }
    int Run(quarn::u32 dt) override;
    // Idle clip, the shot vectors cleared; 3.
    int End(quarn::u32 dt) override;

    bool EndsWhenOutOfRange() const { return m_endWhenOutOfRange != 0; }

    // The targets of a fanned salvo: the extra targets more than 90 degrees
    // off the main target's direction from the shooter go, and the rest are
    // sorted by descending angle (a stable sort).
    static void PruneAndSortFan(const Entity& shooter, const Entity& main, std::list<ManagedPtr<Entity>>& targets);

    void VisitState(IStateSink& sink) const override;
    // The out-of-range rule, which the save frame leaves out.
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream, const EntityManager& entities) override;

private:
    friend struct SOrderFieldAccess;
    void LaunchSalvo(Game& game, Entity& owner, const WeaponProps& weapon);

    quarn::u8 m_endWhenOutOfRange;
};
