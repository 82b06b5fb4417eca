#include "Gameplay/AI/AI_UpgradePopCap.h"

#include "Application/Data/RTSStream.h"

void AI_UpgradePopCap::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_level);
    stream << quarn::u8(m_pending ? 1 : 0);
}

bool AI_UpgradePopCap::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_level);
    quarn::u8 pending = 0;
    stream >> pending;
    m_pending = pending != 0;
    return !stream.HasError();
}
