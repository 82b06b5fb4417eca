#pragma once

#include "corva/StreamCursorInterface.h"

namespace corva {

class FileInterface;
class StreamCFile;

// A cursor with its own open file and a cached position.
class StreamCFileCursor : public StreamCursorInterface {
public:
    explicit StreamCFileCursor(StreamCFile* stream);
    ~StreamCFileCursor() override;

    void Init() override;
    void Shutdown() override;
    int Seek(int offset, int origin) override;
    int Tell() override;
    int Read(unsigned char* buffer, int size) override;
    bool EndOfStream() override;

private:
    StreamCFile* m_stream;
    FileInterface* m_file = nullptr;
    int m_position = -1; // -1: unknown, refreshed from the file
};

} // namespace corva
