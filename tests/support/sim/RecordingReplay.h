/*
 * Replay double whose playback state and mode are fixed at construction, while the recording flag
 * is a field the test may flip at any time. Saved commands are kept as entries and also logged,
 * whereas frame lengths are only kept. The log is held by reference and must outlive the object,
 * since the destructor writes to it.
 */
#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"

#include <string>
#include <vector>

// Replay double: plays back with the given mode when told to, and keeps
// what it is asked to record.
class RecordingReplay : public IRTSReplay {
public:
    RecordingReplay(SimEventLog& log, bool playingBack, int mode)
        : m_log(log), m_playingBack(playingBack), m_mode(mode) {}
    ~RecordingReplay() override { m_log.Add("delete replay"); }

    bool IsPlayingBack() const override { return m_playingBack; }
    int GetGameMode() const override { return m_mode; }
    void Save(const Command& command) override {
        // Copies the name, flags and time, so the entry stays valid after the command is gone.
        saved.push_back(SSaved{command.GetName(), command.GetFlags(), command.GetTime()});
        m_log.Add(std::string("replay save ") + command.GetName());
    }
    bool IsRecording() const override { return recording; }
    void SaveFrameLength(quarn::u32 length) override { frameLengths.push_back(length); }

    struct SSaved {
        std::string name;
        quarn::u32 flags;
        quarn::u32 time;
    };
    std::vector<SSaved> saved;
    bool recording = false;
    std::vector<quarn::u32> frameLengths;

private:
    SimEventLog& m_log;
    bool m_playingBack;
    int m_mode;
};
