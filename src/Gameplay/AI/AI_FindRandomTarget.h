#pragma once

#include "Gameplay/AI/AI_Action.h"

// Keeps one entity of the enemy as the goal of attack waves: the first
// living building of the enemy's list, or its first living unit when it has
// no building, held until that entity is gone. It never finishes.
class AI_FindRandomTarget : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_FIND_RANDOM_TARGET; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void PostLoadResolvePointers() override;
    void VisitState(IStateSink& sink) const override;

    ManagedPtr<Entity> m_target;

private:
    uint32_t m_loadedTargetId = 0;
};
