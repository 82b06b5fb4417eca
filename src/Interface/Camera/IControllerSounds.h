#pragma once

#include "quarn/core/vector3d.h"

// Where the controller's flat and positioned sounds go: the program's sound
// manager by default (pack-default loop mode, no fade; events without
// culling at the listener defaults). The entities' own voices go through
// the match's entity sounds. Main thread.
class IControllerSounds {
public:
    virtual ~IControllerSounds() {}
    virtual void Play(const char* label) = 0;
    virtual void PlayPositioned(const char* label, const quarn::core::vector3df& position) = 0;
};
