#include "Gameplay/AI/AI_ChangeEnemy.h"

#include "Application/Data/RTSStream.h"

void AI_ChangeEnemy::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_interval);
}

bool AI_ChangeEnemy::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_interval);
    return !stream.HasError();
}
