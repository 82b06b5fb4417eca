#pragma once

#include "Gameplay/AI/AI_Action.h"

// Keeps one enemy building (or unit) as the goal of attack waves.
// What it does on each tick belongs to the combat work still to come; until
// then it keeps its place in the list, its target and its record.
class AI_FindRandomTarget : public AI_Action {
public:
    int GetType() const override { return AI_ACTION_FIND_RANDOM_TARGET; }
    int Run() override { return RESULT_KEEP; }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void PostLoadResolvePointers() override;

    ManagedPtr<Entity> m_target;

private:
    uint32_t m_loadedTargetId = 0;
};
