#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/line3d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/triangle3d.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace scene {

class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

// The geometric queries of one scene manager, which creates and owns it:
// screen positions to world rays and back, bounding-box picking, the first
// hit of a segment on a triangle set, and collide-and-slide of an ellipsoid.
// Main thread only: the queries share one triangle buffer.
class ISceneCollisionManager : public virtual IReferenceCounted {
public:
    // Off-screen answers of getScreenCoordinatesFrom3DPosition.
    static const s32 NoProjection = -1000;
    static const s32 BehindCamera = -10000;

    // The hit of ray nearest its start, strictly inside the segment, among
    // the selector's triangles; false (outputs untouched) without a hit or a
    // selector.
    virtual bool getCollisionPoint(const core::line3df& ray, ITriangleSelector* selector,
                                   core::vector3df& outCollisionPoint, core::triangle3df& outTriangle) = 0;

    // Moves the ellipsoid (centre position, radii radius) by move, sliding
    // along the selector's triangles, then by gravity; returns the new
    // centre. outTriangle gets the last triangle touched and outFalling
    // whether the gravity move touched nothing. slidingSpeed is the distance
    // kept from what is touched. Without a selector or with a zero radius
    // the position comes back and the outputs are untouched.
    virtual core::vector3df getCollisionResultPosition(ITriangleSelector* selector,
                                                       const core::vector3df& position,
                                                       const core::vector3df& radius, const core::vector3df& move,
                                                       core::triangle3df& outTriangle, bool& outFalling,
                                                       f32 slidingSpeed = 0.0005f,
                                                       const core::vector3df& gravity = core::vector3df(0, 0, 0)) = 0;

    // The ray through the pixel from the camera (null: the active camera),
    // from the camera position (an orthographic camera: the pixel's place on
    // the view plane) to the far plane. The zero ray without a camera.
    virtual core::line3df getRayFromScreenCoordinates(const core::position2di& position,
                                                      ICameraSceneNode* camera = 0) = 0;

    // The pixel of the current render target's viewport at which camera
    // (null: the active camera) sees position, y growing downwards.
    // (NoProjection, NoProjection) without a manager, driver or camera;
    // (BehindCamera, BehindCamera) for a point behind the camera.
    virtual core::position2di getScreenCoordinatesFrom3DPosition(const core::vector3df& position,
                                                                 ICameraSceneNode* camera = 0) = 0;

    // Bounding-box picking: the visible node whose box the ray meets, the one
    // whose farthest corner is nearest the start. idBitMask 0 takes every
    // node, otherwise only nodes whose id shares a bit with it; children of
    // rejected or hidden-by-mask nodes are still searched, those of
    // invisible nodes are not. Null when nothing is hit.
    virtual ISceneNode* getSceneNodeFromScreenCoordinatesBB(const core::position2di& position, s32 idBitMask = 0,
                                                            bool noDebugObjects = false) = 0;
    // root null: the scene's root node.
    virtual ISceneNode* getSceneNodeFromRayBB(const core::line3df& ray, s32 idBitMask = 0,
                                              bool noDebugObjects = false, ISceneNode* root = 0) = 0;
    // Along the camera's view, out to its far value; null without a camera.
    virtual ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, s32 idBitMask = 0,
                                                 bool noDebugObjects = false) = 0;
};

// Count 1, the caller's; the manager is borrowed, the driver held.
ISceneCollisionManager* createSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);

} // namespace scene
} // namespace quarn
