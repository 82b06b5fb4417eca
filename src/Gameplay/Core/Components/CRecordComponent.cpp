/*
 * Reads a record from a level stream into a temporary and adopts it only when whole, so a failed
 * read leaves the earlier record in use.
 */
#include "Gameplay/Core/Components/CRecordComponent.h"

#include "Application/Log/CGameLog.h"
#include "Quarn/Io/CMemoryStream.h"

bool CRecordComponent::Load(CMemoryStream* stream) {
    if (!stream)
        return true;
    std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(m_type, *stream);
    if (!record || stream->HasError()) {
        CGameLog::error("Component record of type %d runs past the end of its stream", m_type);
        return false;
    }
    m_private = std::move(record);
    return true;
}
