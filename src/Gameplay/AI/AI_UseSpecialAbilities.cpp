#include "Gameplay/AI/AI_UseSpecialAbilities.h"

#include "Application/Data/RTSStream.h"

void AI_UseSpecialAbilities::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_transformTimer);
    stream << int32_t(m_timerA);
    stream << int32_t(m_timerB);
}

bool AI_UseSpecialAbilities::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_transformTimer);
    ReadInt(stream, m_timerA);
    ReadInt(stream, m_timerB);
    return !stream.HasError();
}
