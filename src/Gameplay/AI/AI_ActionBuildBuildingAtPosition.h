#pragma once

#include "Gameplay/AI/AI_ActionBuildBuilding.h"

#include "quarn/core/vector3d.h"

// The same as AI_ActionBuildBuilding at a given point (the fixed base
// set-up rebuilds lost buildings where they stood); it keeps its builder
// whatever the builder's reservation code.
class AI_ActionBuildBuildingAtPosition : public AI_ActionBuildBuilding {
public:
    AI_ActionBuildBuildingAtPosition(int templateId, const quarn::core::vector3df& position)
        : AI_ActionBuildBuilding(templateId), m_position(position) {}

    int GetType() const override { return AI_ACTION_BUILD_BUILDING_AT_POSITION; }
    int Run() override { return RunBuild(true); }
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    quarn::core::vector3df m_position;

protected:
    bool Place() override;
};
