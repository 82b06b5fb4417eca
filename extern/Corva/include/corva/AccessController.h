#pragma once

#include "corva/Mutex.h"

namespace corva {

// A reader/writer gate that waits by polling every millisecond. Readers share;
// a writer excludes everyone. Not reentrant: a holder must not ask again for
// a kind of access that waits for its own.
class AccessController {
public:
    AccessController() = default;
    AccessController(const AccessController&) = delete;
    AccessController& operator=(const AccessController&) = delete;

    void GetReadAccess();
    void ReleaseReadAccess();
    void GetWriteAccess();
    void ReleaseWriteAccess();

    int GetReaderCount();
    bool IsWriteHeld();

private:
    int m_readers = 0;
    int m_writer = 0;
    Mutex m_lock; // guards the two counts only
};

} // namespace corva
