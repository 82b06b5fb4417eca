#pragma once

#include "Gameplay/AI/AI_Action.h"

// Trains one unit of a template in one of the player's producing buildings,
// then ends. Start reserves an idle, free, finished producer (code 10) and
// notes the unit's cost; Run queues the unit once the player can pay (the
// producer then reads code 9 until the queue finishes the job).
class AI_ActionBuildUnit : public AI_Action {
public:
    explicit AI_ActionBuildUnit(int templateId) : m_templateId(templateId) {}

    int GetType() const override { return AI_ACTION_BUILD_UNIT; }
    void Start() override;
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_templateId;
};
