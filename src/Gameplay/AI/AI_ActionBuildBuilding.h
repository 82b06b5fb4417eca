#pragma once

#include "Gameplay/AI/AI_Action.h"

// Gets one building of a template (already the race's) put up near the
// base, then ends: it claims a builder through the executor's worker
// search, waits until the player can pay, and places the building. With no
// energy building and too little energy for the cost it gives up (2).
class AI_ActionBuildBuilding : public AI_Action {
public:
    explicit AI_ActionBuildBuilding(int templateId) : m_templateId(templateId) {}

    int GetType() const override { return AI_ACTION_BUILD_BUILDING; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    int m_templateId;

protected:
    // The shared steps; fixedSite places at the given point and keeps a
    // builder whatever its code.
    int RunBuild(bool fixedSite);
    // Sends the builder; false when the building could not be placed.
    virtual bool Place();
};
