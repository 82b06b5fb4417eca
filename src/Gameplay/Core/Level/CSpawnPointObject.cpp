/*
 * Decodes a player start from the level stream, one base record followed by two single bytes, and
 * answers id, position and rotation out of that record, or zeros while no record is held.
 */
#include "Gameplay/Core/Level/CSpawnPointObject.h"

#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"

bool CSpawnPointObject::Create(CMemoryStream& stream) {
    m_base = CComponentTemplate::Generate(ECT_BASE, stream);
    m_levelStart = stream.ReadChar() != 0;
    m_spare = stream.ReadChar() != 0;
    // One error test after the last read covers both bytes as well.
    return m_base && !stream.HasError();
}

int CSpawnPointObject::GetId() const { return m_base ? m_base->GetInt(ComponentField::BASE_ID) : 0; }

float CSpawnPointObject::GetPosition(int axis) const {
    return m_base ? m_base->GetFloat(ComponentField::BASE_POSITION + axis) : 0.f;
}

float CSpawnPointObject::GetRotation(int axis) const {
    return m_base ? m_base->GetFloat(ComponentField::BASE_ROTATION + axis) : 0.f;
}
