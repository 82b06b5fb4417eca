#include "Gameplay/AI/AI_UpgradeUnitTier.h"

#include "Application/Data/RTSStream.h"

void AI_UpgradeUnitTier::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_infantryQueued);
    stream << int32_t(m_vehicleQueued);
    stream << int32_t(m_airQueued);
}

bool AI_UpgradeUnitTier::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_infantryQueued);
    ReadInt(stream, m_vehicleQueued);
    ReadInt(stream, m_airQueued);
    return !stream.HasError();
}
