#pragma once

#include "corva/StreamCursorInterface.h"

namespace corva {

enum E_STREAM_TYPE { EST_MEMORY = 0, EST_FILE = 1 };

// One byte source (a file or a memory block) and the factory of its cursors.
// Cursors must be destroyed through their stream before the stream itself.
class StreamInterface {
public:
    virtual ~StreamInterface() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    virtual int Size() { return m_size; }
    // A new cursor at the start, or null.
    virtual StreamCursorInterface* CreateNewCursor() = 0;
    // Null is ignored.
    virtual void DestroyCursor(StreamCursorInterface* cursor);
    virtual int GetType() = 0;

protected:
    int m_size = 0;
};

} // namespace corva
