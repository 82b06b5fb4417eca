/*
 * Keeps one read position over a StreamMemoryBuffer's block and, by allowing buffer references,
 * lets ReadRef callers use the bytes in place; the stream is only pointed at, so it must outlive
 * the cursor.
 */
#pragma once

#include "corva/StreamCursorInterface.h"

namespace corva {

class StreamMemoryBuffer;

class StreamMemoryBufferCursor : public StreamCursorInterface {
public:
    explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream) : m_stream(stream) {}

    int Seek(int offset, int origin) override;
    int Tell() override { return m_position; }
    int Read(unsigned char* buffer, int size) override;
    int ReadRef(unsigned char*& data, int size) override;
    bool EndOfStream() override;
    bool AllowBufferReference() override { return true; }

private:
    StreamMemoryBuffer* m_stream;
    int m_position = 0;
};

} // namespace corva
