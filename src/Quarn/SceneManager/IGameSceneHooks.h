#pragma once

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// What the game scene manager's frame asks of the level around it: the
// local player's visible terrain window once the camera is set up, and the
// in-world overlays drawn after the lists (the patrol line of the first
// selected unit, the debug tile grid). The manager works without hooks; the
// level installs them while it lives. Main thread.
class IGameSceneHooks {
public:
    virtual ~IGameSceneHooks() {}

    // After the active camera registered for the frame being drawn.
    virtual void OnCameraSetUp() = 0;
    // After the render lists of a frame, into the frame's driver.
    virtual void DrawFrameOverlays(quarn::video::IVideoDriver& driver) = 0;
};
