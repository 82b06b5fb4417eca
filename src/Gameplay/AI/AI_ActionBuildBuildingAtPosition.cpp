/*
 * Runs the parent's build steps but places at a stored point, which is saved behind the parent's
 * fields; the reader has to take them in that same order.
 */
#include "Gameplay/AI/AI_ActionBuildBuildingAtPosition.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Application/Data/RTSStream.h"

bool AI_ActionBuildBuildingAtPosition::Place() {
    return m_executor->PlaceBuildingFixedPos(m_unit, m_templateId, m_position);
}

void AI_ActionBuildBuildingAtPosition::write_to_stream(RTSStream& stream) const {
    AI_ActionBuildBuilding::write_to_stream(stream);
    stream << m_position;
}

bool AI_ActionBuildBuildingAtPosition::read_from_stream(RTSStream& stream) {
    if (!AI_ActionBuildBuilding::read_from_stream(stream))
        return false;
    stream >> m_position;
    return !stream.HasError();
}
