#pragma once

#include "Gameplay/Core/Actions/Action.h"

class Entity;

// The self-destruct ability: a fuse of FUSE_TICKS ticks, then a blast that
// damages every enemy unit (never a building) whose centre lies within the
// radius in 3D, the self-destruct animation, and the unit's death.
class ActionSelfdestruct : public Action {
public:
    enum E_PHASE { PHASE_FUSE = 0, PHASE_ANIMATION = 1, PHASE_DYING = 2 };
    enum { FUSE_TICKS = 15, TILE_SIZE = 200 };

    ActionSelfdestruct() : ActionSelfdestruct(0, 0) {}
    // The radius in tiles and the damage to each unit hit, for Start().
    ActionSelfdestruct(int radius, int damage) : m_ticks(0), m_phase(PHASE_FUSE), m_radius(radius), m_damage(damage) {}

    int GetType() const override { return ACTION_SELFDESTRUCT; }
    // The tick length is not used. Arms the fuse; returns 0.
    int Start(quarn::u32 dt, int radius, int damage);
    void Start() override { Start(0, m_radius, m_damage); }
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DESTROY; }
    // Only the fuse can be cancelled: after the blast the unit has no
    // health left and nothing may keep it from dying.
    bool IsInterruptible() const override { return m_phase == PHASE_FUSE; }

    int GetPhase() const { return m_phase; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SDeathFieldAccess;
    void Blast(Game& game, Entity& owner);

    int m_ticks;
    // An E_PHASE.
    int m_phase;
    // Tiles.
    int m_radius;
    int m_damage;
};
