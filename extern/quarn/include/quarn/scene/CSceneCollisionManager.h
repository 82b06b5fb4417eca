#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/scene/ISceneCollisionManager.h"

#include <vector>

namespace quarn {
namespace scene {

// The scene manager's collision manager (see ISceneCollisionManager).
class CSceneCollisionManager : public ISceneCollisionManager {
public:
    // The manager is borrowed (it owns this object); the driver is held.
    CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);
    ~CSceneCollisionManager() override;

    CSceneCollisionManager(const CSceneCollisionManager&) = delete;
    CSceneCollisionManager& operator=(const CSceneCollisionManager&) = delete;

    bool getCollisionPoint(const core::line3df& ray, ITriangleSelector* selector, core::vector3df& outCollisionPoint,
                           core::triangle3df& outTriangle) override;
    core::vector3df getCollisionResultPosition(ITriangleSelector* selector, const core::vector3df& position,
                                               const core::vector3df& radius, const core::vector3df& move,
                                               core::triangle3df& outTriangle, bool& outFalling,
                                               f32 slidingSpeed = 0.0005f,
                                               const core::vector3df& gravity = core::vector3df(0, 0, 0)) override;
    core::line3df getRayFromScreenCoordinates(const core::position2di& position,
                                              ICameraSceneNode* camera = 0) override;
    core::position2di getScreenCoordinatesFrom3DPosition(const core::vector3df& position,
                                                         ICameraSceneNode* camera = 0) override;
    ISceneNode* getSceneNodeFromScreenCoordinatesBB(const core::position2di& position, s32 idBitMask = 0,
                                                    bool noDebugObjects = false) override;
    ISceneNode* getSceneNodeFromRayBB(const core::line3df& ray, s32 idBitMask = 0, bool noDebugObjects = false,
                                      ISceneNode* root = 0) override;
    ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, s32 idBitMask = 0,
                                         bool noDebugObjects = false) override;

    // Collide-and-slide takes at most this many steps per move.
    static constexpr s32 MaxSlideSteps = 6;

private:
    // One ellipsoid move; the vectors without "world" are in ellipsoid space
    // (world divided by the radii).
    struct SCollisionData {
        core::vector3df radius;
        core::vector3df worldVelocity;
        core::vector3df worldPosition;
        core::vector3df velocity;
        core::vector3df normalizedVelocity;
        core::vector3df basePoint;
        bool foundCollision = false;
        f32 nearestDistance = 0;
        core::vector3df intersectionPoint;
        core::triangle3df intersectionTriangle;
        // How often a triangle became the nearest contact during the pass.
        s32 triangleHits = 0;
        // Also the distance kept from a contact.
        f32 slidingSpeed = 0;
        ITriangleSelector* selector = 0;
    };

    void getPickedNodeBB(ISceneNode* node, const core::line3df& ray, s32 idBitMask, bool noDebugObjects,
                         f32& bestDistance, ISceneNode*& bestNode);
    core::vector3df collideEllipsoidWithWorld(ITriangleSelector* selector, const core::vector3df& position,
                                              const core::vector3df& radius, const core::vector3df& velocity,
                                              f32 slidingSpeed, const core::vector3df& gravity,
                                              core::triangle3df& outTriangle, bool& outFalling);
    core::vector3df collideWithWorld(s32 depth, SCollisionData& data, const core::vector3df& position,
                                     const core::vector3df& velocity);
    // The unit sphere at data.basePoint moving by data.velocity against one
    // triangle facing the move; keeps the nearest contact in data.
    static void testTriangleIntersection(SCollisionData& data, const core::triangle3df& triangle);
    // The selector's triangles that meet box into the shared buffer; their count.
    s32 fetchTriangles(ITriangleSelector* selector, const core::aabbox3df& box, const core::matrix4* transform);

    CSceneManager* m_sceneManager;
    video::IVideoDriver* m_driver;
    std::vector<core::triangle3df> m_triangles;
};

} // namespace scene
} // namespace quarn
