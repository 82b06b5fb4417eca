/*
 * Walks a byte buffer as a chain of length-prefixed records and passes each payload to the
 * database without copying it. Open must succeed first: it resets the reader, checks the header
 * and sets the cursor that ReadRecords then advances, call by call, until no records are left. A
 * bad frame or a refused record leads to Abandon, which zeroes the count left, so later calls
 * return 0 and a polling loop ends by itself.
 */
#include "Gameplay/Core/Database/CGameDbReader.h"

#include "Application/Log/CGameLog.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CRecordBytes.h"
#include "quarn/core/byteOrder.h"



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
    // The position is kept in locals while records go to the database, which
    // the compiler cannot prove leaves this reader alone.
    const uint8_t* const data = m_data;
    const size_t size = m_size;
    size_t cursor = m_cursor;
    int left = m_recordsLeft;
    int read = m_recordsRead;
    int handed = 0;
    int abandonAt = -1;
    while (left > 0 && handed < maxRecords) {
        // The cursor never passes size, as Open checks the header and each length is checked
        // below, so this unsigned subtraction cannot wrap.
        if (size - cursor < size_t(FRAME_BYTES)) {
            CGameLog::error("game database: file ends before record %d of %d", read, read + left);
            abandonAt = read;
            break;
        }
        const int code = int16_t(quarn::core::readLE16(data + cursor));
        const int length = int16_t(quarn::core::readLE16(data + cursor + 2));
        // With size 20 and the cursor at 8, a length of 8 still fits (20 - 8 - 4) and 9 is
        // refused.
        if (length < 0 || size_t(length) > size - cursor - FRAME_BYTES) {
            CGameLog::error("game database: record %d (code 0x%X) claims %d bytes, %zu remain", read,
                            unsigned(code & 0xFFFF), length, size - cursor - FRAME_BYTES);
            abandonAt = read;
            break;
        }
        const uint8_t* payload = data + cursor + FRAME_BYTES;
        cursor += FRAME_BYTES + size_t(length);
        --left;
        ++handed;
        // read++ passes the record's own index, so a refused record is read - 1 afterwards.
        if (IsGameDbRefusal(database.LoadTemplateInstance(code, payload, length, read++))) {
            abandonAt = read - 1;
            break;
        }
    }
    m_cursor = cursor;
    m_recordsLeft = left;
    m_recordsRead = read;
    // Must follow the write-back above, which would otherwise restore the count that Abandon sets
    // to zero.
    if (abandonAt >= 0)
        Abandon(database, abandonAt);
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
    // The count is at most 32767, so one pass takes the whole file; the next returns 0 and ends
    // the loop.
    while (reader.ReadRecords(database, 1 << 16) > 0) {
    }
    return !reader.HasFailed();
}
