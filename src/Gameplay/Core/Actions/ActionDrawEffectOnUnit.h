#pragma once

#include "Gameplay/Core/Actions/Action.h"

class CGameObject;

// A behaviour that keeps an effect of the level's effect library on its
// owner for a time. The effect instance is presentation only: it is neither
// saved nor part of the match's state, and a loaded behaviour makes a new
// one on its first tick.
class ActionDrawEffectOnUnit : public Action {
public:
    ActionDrawEffectOnUnit() : ActionDrawEffectOnUnit(0) {}
    // The display time in ms.
    explicit ActionDrawEffectOnUnit(int timeLeft) : m_timeLeft(timeLeft), m_effect(nullptr), m_effectId(0) {}
    // Gives the instance back to its pool.
    ~ActionDrawEffectOnUnit() override;

    int GetType() const override { return ACTION_DRAW_EFFECT_ON_UNIT; }
    // Shows the effect at the owner's position.
    void Start(int effectId);
    void Start() override { Start(m_effectId); }
    // 3 once the time is up; else counts down and moves the effect along.
    int Run(quarn::u32 dt) override;

    // The effect Start() shows.
    void SetEffectId(int effectId) { m_effectId = effectId; }
    int GetTimeLeft() const { return m_timeLeft; }
    int GetEffectId() const { return m_effectId; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: time left, effect id.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    void Draw();

    int m_timeLeft;
    CGameObject* m_effect;
    int m_effectId;
};
