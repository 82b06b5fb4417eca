#include "Gameplay/Core/Database/CGameDbReader.h"

#include "Application/Log/CGameLog.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CRecordBytes.h"



CGameDbReader::CGameDbReader()
    : m_data(nullptr), m_size(0), m_cursor(0), m_recordsLeft(0), m_recordsRead(0), m_failed(false) {}

bool CGameDbReader::Open(const uint8_t* data, size_t size) {
    *this = CGameDbReader();
    if (!data || size < size_t(HEADER_BYTES)) {
        CGameLog::error("game database: file of %zu bytes has no header", data ? size : size_t(0));
        m_failed = true;
        return false;
    }
    const int count = CRecordBytes(data, HEADER_BYTES).I16(2);
    if (count < 0) {
        CGameLog::error("game database: negative record count %d", count);
        m_failed = true;
        return false;
    }
    m_data = data;
    m_size = size;
    m_cursor = HEADER_BYTES;
    m_recordsLeft = count;
    return true;
}

int CGameDbReader::ReadRecords(CGameDatabase& database, int maxRecords) {
    int handed = 0;
    while (m_recordsLeft > 0 && handed < maxRecords) {
        if (m_size - m_cursor < size_t(FRAME_BYTES)) {
            CGameLog::error("game database: file ends before record %d of %d", m_recordsRead,
                          m_recordsRead + m_recordsLeft);
            Abandon(database, m_recordsRead);
            break;
        }
        const CRecordBytes frame(m_data + m_cursor, FRAME_BYTES);
        const int code = frame.I16(0);
        const int size = frame.I16(2);
        if (size < 0 || size_t(size) > m_size - m_cursor - FRAME_BYTES) {
            CGameLog::error("game database: record %d (code 0x%X) claims %d bytes, %zu remain",
                          m_recordsRead, unsigned(code & 0xFFFF), size, m_size - m_cursor - FRAME_BYTES);
            Abandon(database, m_recordsRead);
            break;
        }
        const uint8_t* payload = m_data + m_cursor + FRAME_BYTES;
        m_cursor += FRAME_BYTES + size_t(size);
        --m_recordsLeft;
        ++handed;
        if (IsGameDbRefusal(database.LoadTemplateInstance(code, payload, size, m_recordsRead++))) {
            Abandon(database, m_recordsRead - 1);
            break;
        }
    }
    return handed;
}

// Records link to earlier ones by position: with one missing, every later
// index would name the wrong record, so nothing of the file is kept.
void CGameDbReader::Abandon(CGameDatabase& database, int record) {
    CGameLog::error("game database: loading abandoned at record %d; the database is left empty", record);
    database.Clean();
    m_failed = true;
    m_recordsLeft = 0;
}

bool CGameDbReader::LoadAll(CGameDatabase& database, const uint8_t* data, size_t size) {
    CGameDbReader reader;
    if (!reader.Open(data, size)) {
        database.Clean();
        return false;
    }
    while (reader.ReadRecords(database, 1 << 16) > 0) {
    }
    return !reader.HasFailed();
}
