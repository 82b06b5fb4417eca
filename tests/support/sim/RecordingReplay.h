#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/IRTSReplay.h"

// Replay double: plays back with the given mode when told to.
class RecordingReplay : public IRTSReplay {
public:
    RecordingReplay(SimEventLog& log, bool playingBack, int mode)
        : m_log(log), m_playingBack(playingBack), m_mode(mode) {}
    ~RecordingReplay() override { m_log.Add("delete replay"); }

    bool IsPlayingBack() const override { return m_playingBack; }
    int GetGameMode() const override { return m_mode; }

private:
    SimEventLog& m_log;
    bool m_playingBack;
    int m_mode;
};
