#pragma once

// What the sound manager asks of the running level about cinematics. The
// level installs it while it runs (CorvaSoundManager::SetSceneState); with
// none installed no cinematic is running. Main thread only.
class ISoundSceneState {
public:
    virtual ~ISoundSceneState() {}

    // True while the player skips a cinematic and the local controller is
    // in cinematic mode: label sounds are then not started at all.
    virtual bool IsSkippingCinematic() const = 0;
    // True while the listener does not follow the game camera (a scripted
    // camera path): events then take the cutscene distances.
    virtual bool HasScriptedListener() const = 0;
};
