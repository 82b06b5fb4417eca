#pragma once

#include "corva/StreamInterface.h"

namespace corva {

struct StreamMemoryBufferParams {
    void* data;
    int size;
    bool copy;  // copy the bytes into a block of the stream's own
    bool adopt; // take ownership of the caller's block (CorvaFree at the end)
};

// A block of memory; its cursors can hand out pointers into it.
class StreamMemoryBuffer : public StreamInterface {
public:
    // Null params: an empty stream.
    explicit StreamMemoryBuffer(const StreamMemoryBufferParams* params);
    ~StreamMemoryBuffer() override;

    StreamCursorInterface* CreateNewCursor() override;
    int GetType() override { return EST_MEMORY; }

    const unsigned char* GetData() const { return m_data; }

private:
    unsigned char* m_data = nullptr;
    bool m_ownsData = false;
};

// Factory of stream type 0: params is a StreamMemoryBufferParams*.
StreamInterface* StreamMemoryBufferFactory(void* params);

} // namespace corva
