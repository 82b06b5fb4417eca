/*
 * Cursor double that writes its reset, reload, mode re-entry and destruction into an event log it
 * holds by reference, so the log must outlive it.
 */
#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Seams/IRTSCursor.h"

class RecordingCursor : public IRTSCursor {
public:
    explicit RecordingCursor(SimEventLog& log) : m_log(log) {}
    ~RecordingCursor() override { m_log.Add("delete cursor"); }

    void Reset() override { m_log.Add("cursor reset"); }
    void Reload() override { m_log.Add("cursor reload"); }
    void ReenterMode() override { m_log.Add("cursor mode again"); }

private:
    SimEventLog& m_log;
};
