#pragma once

// The animation component's view of the engine side of one animation file
// playing on a scene node: its clip library, the animator set with its
// timeline, and its events manager. The presentation makes it
// (IGameObjectHost::CreateAnimationPlayer); the component keeps the clock.
class IAnimationPlayer {
public:
    struct SClip {
        const char* name;
        // On the file's timeline, in ms.
        int start;
        int end;
    };

    virtual ~IAnimationPlayer() {}

    virtual int GetClipCount() const = 0;
    // Null outside 0..GetClipCount()-1.
    virtual const SClip* GetClip(int clipId) const = 0;
    // The animator set shows exactly this instant of the file's timeline.
    virtual void SetInstant(int ms) = 0;
    // Reports the events of the clip [clipStart, clipEnd] crossed in [from,
    // to]; their texts come back through the sink the player was made with.
    virtual void ReportEvents(int from, int to, int clipStart, int clipEnd) = 0;
    // Applies the pose at the instant to the bound scene.
    virtual void Animate() = 0;
};

// Where an animation player sends the texts of the events it crosses.
class IAnimationEventSink {
public:
    virtual ~IAnimationEventSink() {}
    virtual void HandleEvents(const char* text) = 0;
};
