#include "Gameplay/AI/AI_TokenDecider.h"

#include "Application/Data/RTSStream.h"

void AI_TokenDecider::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_tokensPerBuilding);
}

bool AI_TokenDecider::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_tokensPerBuilding);
    return !stream.HasError();
}
