/*
 * Decodes one whole camera record from the stream, then copies its fields out by their layout
 * index.
 */
#include "Gameplay/Core/Level/CCameraWayPointObject.h"

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"

bool CCameraWayPointObject::Create(CMemoryStream& stream) {
    using namespace ComponentField;
    const std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(ECT_CAMERA_WAYPOINT, stream);
    // Nothing is assigned before this test, so a failed read leaves the members as they were.
    if (!record)
        return false;
    m_id = record->GetInt(CAMERA_ID);
    for (int i = 0; i < 3; ++i)
        m_position[i] = record->GetFloat(CAMERA_POSITION + i);
    m_next = record->GetInt(CAMERA_NEXT);
    m_target = record->GetInt(CAMERA_TARGET);
    m_name = record->GetString(CAMERA_NAME);
    m_duration = record->GetInt(CAMERA_DURATION);
    m_cameraValue = record->GetInt(CAMERA_VALUE);
    return true;
}
