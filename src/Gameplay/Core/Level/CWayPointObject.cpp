/*
 * Fills a way point from its component record and swaps its team on request.
 */
#include "Gameplay/Core/Level/CWayPointObject.h"

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"

bool CWayPointObject::Create(CMemoryStream& stream) {
    using namespace ComponentField;
    const std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(ECT_WAYPOINT, stream);
    // Members are assigned only past this check, so a failed read leaves them unchanged.
    if (!record)
        return false;
    m_id = record->GetInt(WAYPOINT_ID);
    for (int i = 0; i < 3; ++i)
        m_position[i] = record->GetFloat(WAYPOINT_POSITION + i);
    m_next = record->GetInt(WAYPOINT_NEXT);
    m_baseLocation = record->GetBool(WAYPOINT_BASE);
    m_team = record->GetInt(WAYPOINT_TEAM);
    return true;
}

void CWayPointObject::ToggleBaseTeam() {
    // The test keeps team 0 from becoming 3 - 0 = 3.
    if (m_team == 1 || m_team == 2)
        m_team = 3 - m_team;
}
