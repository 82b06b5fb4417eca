#pragma once

#include "Gameplay/Core/Actions/Action.h"

// The fall of an entity that changed from a flying to a ground form: it
// sinks at a fixed rate until it reaches the ground, marked with the
// special-move flag, and no command may interrupt it meanwhile.
class ActionDropDown : public Action {
public:
    ActionDropDown() : m_fallSpeed(0.f) {}
    explicit ActionDropDown(float fallSpeed) : m_fallSpeed(fallSpeed) {}

    int GetType() const override { return ACTION_DROP_DOWN; }
    // Sets the special-move flag.
    void Start() override;
    // 0 while falling, 3 on landing.
    int Run(quarn::u32 dt) override;
    bool IsInterruptible() const override { return false; }

    float GetFallSpeed() const { return m_fallSpeed; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    friend struct SOrderFieldAccess;
    // Height lost per ms.
    float m_fallSpeed;
};
