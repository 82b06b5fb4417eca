#include "Gameplay/AI/AI_ActionRandomAttack.h"

#include "Application/Data/RTSStream.h"

void AI_ActionRandomAttack::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_unitCount) << int32_t(m_waypointIndex) << int32_t(m_state);
    stream << quarn::u32(m_waypoints.size());
    for (const quarn::core::vector2df& point : m_waypoints)
        stream << point;
}

bool AI_ActionRandomAttack::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    int32_t unitCount = 0, waypointIndex = 0, state = 0;
    stream >> unitCount >> waypointIndex >> state;
    m_unitCount = unitCount;
    m_waypointIndex = waypointIndex;
    m_state = state;
    quarn::u32 count = 0;
    if (!ReadCount(stream, MAX_SAVED_WAYPOINTS, "way points", count))
        return false;
    m_waypoints.assign(count, quarn::core::vector2df(0.f, 0.f));
    for (quarn::core::vector2df& point : m_waypoints)
        stream >> point;
    return !stream.HasError();
}
