#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include "quarn/core/vector3d.h"

// The raze strike: the unit winds up ("range"), calls a strike down from high
// above onto the base point ("transform"), and ends when that animation has
// played; all the while it turns toward the point by half the remaining
// angle each tick and holds its busy-animation flag.
class ActionEarthshakerRaze : public Action {
public:
    enum E_PHASE { PHASE_WINDING_UP = 0, PHASE_FIRED = 1 };
    enum { STRIKE_HEIGHT = 4500, STRIKE_WARHEAD = 1, IMPACT_SOUND = 2 };

    ActionEarthshakerRaze() : ActionEarthshakerRaze(quarn::core::vector2df(0.f, 0.f), 0, 0) {}
    // The strike point, the blast radius and the blast damage.
    ActionEarthshakerRaze(const quarn::core::vector2df& point, int blastRadius, int blastDamage);
    // A raze deleted early (its unit's orders cleared) gives the busy flag
    // back: nothing else would.
    ~ActionEarthshakerRaze() override;

    int GetType() const override { return ACTION_EARTHSHAKER_RAZE; }
    void Start() override;
    int Run(quarn::u32 dt) override;

    int GetPhase() const { return m_phase; }
    // The unit's facing turned half way toward the point (z of the facing kept).
    static quarn::core::vector3df TurnHalfway(const quarn::core::vector3df& facing, const quarn::core::vector2df& from,
                                              const quarn::core::vector2df& to);

    void VisitState(IStateSink& sink) const override;
    // After the frame: blast radius, blast damage, phase.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    void Fire(Game& game, Entity& owner);

    int m_blastRadius;
    int m_blastDamage;
    // An E_PHASE.
    int m_phase;
};
