#pragma once

#include "Gameplay/Core/Actions/Action.h"

class Entity;

// A behaviour that plays the "transform" animation and then hands the
// entity to the entity manager, which replaces it by one of the target
// template at its next update. While it exists the entity's transforming
// flag (m_busy) keeps its order stack from running.
class ActionTransform : public Action {
public:
    ActionTransform() : ActionTransform(0) {}
    explicit ActionTransform(int targetType) : m_targetType(targetType) {}
    // Clears the transforming flag of a live owner.
    ~ActionTransform() override;

    int GetType() const override { return ACTION_TRANSFORM; }
    // Sets the transforming flag and plays "transform".
    void Start() override;
    // 3 with the pending template set once the animation has ended or been
    // replaced by another; 0 meanwhile.
    int Run(quarn::u32 dt) override;

    int GetTargetType() const { return m_targetType; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

protected:
    void PlayTransformAnim(Entity& owner);
    // The common end of both transformations.
    int FinishWhenAnimEnds(Entity& owner);

    // The unit template to become; -1 none.
    int m_targetType;
};
