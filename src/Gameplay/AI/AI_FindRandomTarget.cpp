#include "Gameplay/AI/AI_FindRandomTarget.h"

#include "Application/Data/RTSStream.h"

void AI_FindRandomTarget::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << IdOf(m_target);
}

bool AI_FindRandomTarget::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    stream >> m_loadedTargetId;
    return !stream.HasError();
}

void AI_FindRandomTarget::PostLoadResolvePointers() {
    AI_Action::PostLoadResolvePointers();
    m_target = ResolveId(m_loadedTargetId);
    m_loadedTargetId = 0;
}
