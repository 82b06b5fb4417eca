#pragma once

#include "quarn/core/quarnTypes.h"

class Command;

// The match's replay recorder and player, owned by the match.
class IRTSReplay {
public:
    virtual ~IRTSReplay() {}

    // True while a recorded match is being played back.
    virtual bool IsPlayingBack() const = 0;
    // The game mode recorded in the replay (meaningful while playing back).
    virtual int GetGameMode() const = 0;
    // While recording, appends the command's record (extra flag
    // Command::FLAG_REPLAY) when it carries Command::FLAG_LOCAL_INPUT; the
    // command is not kept.
    virtual void Save(const Command& command) = 0;
    // True while a match is being recorded.
    virtual bool IsRecording() const { return false; }
    // While recording, appends the length (ms) of the tick being run.
    virtual void SaveFrameLength(quarn::u32 length) { (void)length; }
};
