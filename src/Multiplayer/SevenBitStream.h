#pragma once

#include "quarn/core/quarnTypes.h"

// Packs values of 7 bits, eight to a group of 7 bytes: values 1 to 7 in the
// low 7 bits of bytes 0 to 6, the eighth spread over the bytes' top bits
// (its bit 6 in byte 0's, down to its bit 0 in byte 6's). The callback
// takes a full group when writing and fills one when reading; it answers
// false when it cannot (reading then gives -1).
class SevenBitStream {
public:
    enum { GROUP_BYTES = 7, GROUP_VALUES = 8 };
    typedef bool (*TCallback)(quarn::u8* group, void* userData);

    SevenBitStream(TCallback callback, void* userData, bool reading);

    // Values above 127 keep their low 7 bits.
    void Write(quarn::u32 value);
    // The next value, or -1 when no further group can be fetched.
    int Read();
    // Hands the group as it stands to the callback once and detaches it;
    // a partly filled group keeps its earlier bytes.
    void Flush();

    // Values buffered in the current group (-1 before a reader's first).
    int GetCount() const { return m_count; }
    // A reader starts over: its next Read fetches a group.
    void ResetReading() { m_count = -1; }

private:
    quarn::u8 m_buffer[GROUP_BYTES];
    int m_count;
    bool m_reading;
    TCallback m_callback;
    void* m_userData;
};
