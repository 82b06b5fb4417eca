#pragma once

#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IComponent.h"

// The playing state of one clip, read and written by the game object's
// animation shortcuts.
struct SAnimationController {
    // Index in the animation file's clip library; -1 none.
    int clipId = -1;
    int clipLength = 0;
    int clipStart = 0;
    int clipEnd = 0;
    // Playback rate; negative plays backwards.
    float speed = 1.0f;
    bool loop = false;
    // Milliseconds played into the clip.
    int time = 0;
    // The clip reached its end on the last update.
    bool ended = false;
};

// The animation component (type 6) as the simulation side sees it. Its
// animators play on the scene, so the implementation lives with the
// presentation; a headless match has none.
class IAnimationComponent : public IComponent {
public:
    using IComponent::IComponent;

    int GetType() const override { return ECT_ANIMATED; }

    // The clip id of the name, -1 when the file has no such clip.
    virtual int FindClip(const char* name) const = 0;
    // Starts the clip from its beginning at speed 1 (-1 is ignored; the
    // clip already playing restarts).
    virtual void PlayClip(int clipId) = 0;
    // The first controller; null until the animators are built.
    virtual SAnimationController* GetController() = 0;
    virtual void SetCurrentAnimationTime(int ms) = 0;
};
