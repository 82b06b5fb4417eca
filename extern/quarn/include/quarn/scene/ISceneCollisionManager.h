#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/position2d.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace scene {

class CSceneManager;
class ICameraSceneNode;

// The geometric queries of one scene manager, which creates and owns it.
// Main thread only.
class ISceneCollisionManager : public virtual IReferenceCounted {
public:
    // Off-screen answers of getScreenCoordinatesFrom3DPosition.
    static const s32 NoProjection = -1000;
    static const s32 BehindCamera = -10000;

    // The pixel of the current render target's viewport at which camera
    // (null: the active camera) sees position, y growing downwards.
    // (NoProjection, NoProjection) without a manager, driver or camera;
    // (BehindCamera, BehindCamera) for a point behind the camera.
    virtual core::position2di getScreenCoordinatesFrom3DPosition(const core::vector3df& position,
                                                                 ICameraSceneNode* camera = 0) = 0;
};

// Count 1, the caller's; the manager is borrowed, the driver held.
ISceneCollisionManager* createSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);

} // namespace scene
} // namespace quarn
