#include "Gameplay/AI/AI_ScoutBase.h"

#include "Application/Data/RTSStream.h"

void AI_ScoutBase::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_minDelay) << int32_t(m_maxDelay) << int32_t(m_countdown) << int32_t(m_state)
           << int32_t(m_scoutedPlayer);
}

bool AI_ScoutBase::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    int32_t fields[5] = {};
    for (int32_t& field : fields)
        stream >> field;
    m_minDelay = fields[0];
    m_maxDelay = fields[1];
    m_countdown = fields[2];
    m_state = fields[3];
    m_scoutedPlayer = fields[4];
    return !stream.HasError();
}
