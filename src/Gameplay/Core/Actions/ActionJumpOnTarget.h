#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include "quarn/core/vector3d.h"

// The leap of a "Mangler" onto a free spot next to its target: the chase
// runs it as its nested action. The unit flies a straight ground track at
// a fixed speed under an arc that peaks 250 units above it, marked with the
// entity's special-move flag (no shooting) until it lands; the landing spot
// is reserved as an obstacle disc for the walkers meanwhile.
class ActionJumpOnTarget : public Action {
public:
    // Ground speed (units per ms), the leap's cooldown (ms, the owner's first
    // cooldown slot) and the arc's lift at t = 0 (it falls off linearly).
    static constexpr float SPEED = 1.6f;
    enum { COOLDOWN = 4000, LIFT = 1000 };

    ActionJumpOnTarget();

    int GetType() const override { return ACTION_JUMP_ON_TARGET; }
    // Sets the cooldown, then finds the landing spot; without a spot (or a
    // clear line to it) the special-move flag stays clear and the first run
    // ends the leap where the unit stands.
    void Start(const ManagedPtr<Entity>& target);
    // On the target Create stored.
    void Start() override { Start(m_target); }
    int Run(quarn::u32 dt) override;
    // Clears the special-move flag and puts the shadow back; 3.
    int End(quarn::u32 dt) override;

    float GetDistance() const { return m_distance; }
    float GetTravelled() const { return m_travelled; }
    const quarn::core::vector3df& GetLanding() const { return m_landing; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    // The landing point free next to the target, in a clear line from the
    // owner; false when there is none.
    bool FindLanding(Game& game, Entity& owner, const Entity& target, quarn::core::vector2df& out) const;

    // Saved as one block of ten floats, in this order.
    float m_speed;
    float m_distance;
    float m_travelled;
    quarn::core::vector3df m_landing;
    quarn::core::vector3df m_start;
    // The "shadow" node's height before the leap (presentation only).
    float m_shadowZ;
};
