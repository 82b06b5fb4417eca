/*
 * Test double that writes each refresh request and its own deletion to a log held by reference,
 * which must therefore outlive it.
 */
#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Seams/ICommandButtonsManager.h"

class RecordingCommandButtons : public ICommandButtonsManager {
public:
    explicit RecordingCommandButtons(SimEventLog& log) : m_log(log) {}
    ~RecordingCommandButtons() override { m_log.Add("delete command buttons"); }

    void Refresh(bool) override { m_log.Add("buttons refresh"); }

private:
    SimEventLog& m_log;
};
