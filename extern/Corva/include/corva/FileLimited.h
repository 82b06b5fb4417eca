#pragma once

#include "corva/FileInterface.h"

namespace corva {

// A read-only window [start, start + length) of an opened file: an archive
// member. Reads stop at the window's end; seeks outside it fail.
class FileLimited : public FileInterface {
public:
    FileLimited(void* handle, int start, int length);

    int Read(void* buffer, int size, int count) override;
    // Origin 2 counts from the window's end (offset 0 is the end itself).
    int Seek(int offset, CorvaFileSeekOrigin origin) override;
    int Tell() override { return m_position; }
    int Write(const void*, int, int) override { return 0; }

    int GetLength() const { return m_length; }

private:
    int m_start;
    int m_length;
    int m_position = 0;
};

} // namespace corva
