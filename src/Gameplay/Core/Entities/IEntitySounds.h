#pragma once

#include "quarn/core/vector3d.h"

// The sound requests the simulation raises: entities start and stop their
// attack and voice events through this, and the presentation side plays
// them. Handles are the player's own; 0 is no sound. Without an instance
// (a headless match) entities raise nothing.
class IEntitySounds {
public:
    virtual ~IEntitySounds() {}

    // Starts the named event at the position; the handle of the sound, 0
    // when the event does not exist.
    virtual int PlayEvent(const char* name, const quarn::core::vector3df& position) = 0;
    virtual bool ExistsEvent(const char* name) const = 0;
    virtual bool IsPlaying(int handle) const = 0;
    virtual void Stop(int handle) = 0;
    virtual void Pause(int handle) = 0;
    virtual void Resume(int handle) = 0;
    // Moves a playing sound along with its entity; the default leaves it.
    virtual void SetPosition(int handle, const quarn::core::vector3df& position) {
        (void)handle;
        (void)position;
    }
};
