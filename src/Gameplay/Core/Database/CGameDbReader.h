#pragma once

#include <cstddef>
#include <cstdint>

class CGameDatabase;

// Cuts the game-database file into records and hands them, in file order, to
// the database, a bounded number per call so that loading can be spread over
// frames.
//
// File: bytes 2-3 the record count (signed 16-bit, little-endian), records
// from byte 8; each record a 16-bit data code, a 16-bit payload size and the
// payload. A frame that cannot be read (negative size, payload past the end
// of the file) or a record the database refuses ends the reading and empties
// the database: the file loads whole or not at all.
class CGameDbReader {
public:
    static const int HEADER_BYTES = 8;
    static const int FRAME_BYTES = 4;

    CGameDbReader();

    // The bytes must outlive the reading. False (logged) when the header is
    // short or the count negative; nothing is left to read then.
    bool Open(const uint8_t* data, size_t size);
    int GetRecordsLeft() const { return m_recordsLeft; }
    // True once a frame could not be read.
    bool HasFailed() const { return m_failed; }
    // Reads up to maxRecords records; returns how many were handed over.
    int ReadRecords(CGameDatabase& database, int maxRecords);

    // Opens and reads the whole file; false (the database emptied) when the
    // header, a frame or a record was bad.
    static bool LoadAll(CGameDatabase& database, const uint8_t* data, size_t size);

private:
    void Abandon(CGameDatabase& database, int record);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_cursor;
    int m_recordsLeft;
    int m_recordsRead;
    bool m_failed;
};
