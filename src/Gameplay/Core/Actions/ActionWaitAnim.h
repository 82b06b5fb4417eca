#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include "quarn/core/vector3d.h"

class CGameObject;

// A new mega unit's arrival: the unit stays hidden and cannot be targeted
// or moved while the arrival animation plays, then appears. The animation
// is the level's pooled effect; whether the local player sees it decides
// only whether it is shown, never anything the tick reads.
class ActionWaitAnim : public Action {
public:
    // Pool kinds of the arrival animations, and the height an "Eschaton_unit"
    // appears at above the ground.
    enum { KIND_DEFAULT = 20, KIND_ESCHATON = 21, KIND_BATTLEMITE = 22, ESCHATON_HEIGHT = 740 };

    ActionWaitAnim() : ActionWaitAnim(0) {}
    // The unit template the unit was trained as.
    explicit ActionWaitAnim(int templateIndex)
        : m_template(templateIndex), m_timeLeft(-1), m_effect(nullptr), m_start(0.f, 0.f, 0.f) {}
    ~ActionWaitAnim() override;

    int GetType() const override { return ACTION_WAIT_ANIM; }
    // The position of the building the unit came from.
    void Start(const quarn::core::vector3df& from);
    void Start() override { Start(m_start); }
    int Run(quarn::u32 dt) override;
    // Links the owner, then starts the animation again with the time left.
    void PostLoadResolvePointers(const EntityManager& entities) override;

    void SetStartPosition(const quarn::core::vector3df& from) { m_start = from; }
    int GetTimeLeft() const { return m_timeLeft; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: template, time left.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    int PoolKind(const Entity& owner) const;
    // Whether the local player is to see the animation: an ally's unit, or
    // one on a tile in the local player's sight.
    static bool SeenByLocalPlayer(Game& game, const Entity& owner);

    int m_template;
    int m_timeLeft;
    CGameObject* m_effect;
    // Start's position for Start() without arguments; not saved.
    quarn::core::vector3df m_start;
};
