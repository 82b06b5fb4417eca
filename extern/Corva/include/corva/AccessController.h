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

// Holds read access for one scope.
class ReadAccessHold {
public:
    explicit ReadAccessHold(AccessController& gate) : m_gate(gate) { m_gate.GetReadAccess(); }
    ~ReadAccessHold() { m_gate.ReleaseReadAccess(); }
    ReadAccessHold(const ReadAccessHold&) = delete;
    ReadAccessHold& operator=(const ReadAccessHold&) = delete;

private:
    AccessController& m_gate;
};

// Holds write access for one scope.
class WriteAccessHold {
public:
    explicit WriteAccessHold(AccessController& gate) : m_gate(gate) { m_gate.GetWriteAccess(); }
    ~WriteAccessHold() { m_gate.ReleaseWriteAccess(); }
    WriteAccessHold(const WriteAccessHold&) = delete;
    WriteAccessHold& operator=(const WriteAccessHold&) = delete;

private:
    AccessController& m_gate;
};

} // namespace corva
