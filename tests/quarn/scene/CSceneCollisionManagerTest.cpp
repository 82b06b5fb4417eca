// The collision manager's screen projection through a real camera: the
// centre, points a known fraction off the axis, a point behind the camera,
// and the answers without a camera.
#include "quarn/scene/CSceneCollisionManager.h"

#include "SceneNodeFixture.h"

#include "quarn/scene/CCameraSceneNode.h"

namespace quarn {
namespace scene {
namespace {

typedef core::vector3df V;

class SceneCollisionManagerTest : public test::SceneNodeTest {
protected:
    // Looking along +Z from the origin with a quarter-turn field of view
    // over the 1024 x 600 window: at depth 10 the view spans y in -10..10.
    CCameraSceneNode* addCamera() {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 1), false);
        m_smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setFOV(1.5707964f);
        camera->setAspectRatio(1024.0f / 600.0f);
        camera->recalculateMatrices();
        return camera;
    }
    ISceneCollisionManager& collision() { return *m_smgr->getSceneCollisionManager(); }
};

TEST_F(SceneCollisionManagerTest, ProjectsThroughTheGivenOrActiveCamera) {
    CCameraSceneNode* camera = addCamera();
    const f32 halfSpanX = 10 * 1024.0f / 600.0f;
    struct SCase {
        V point;
        core::position2di expected;
    };
    const SCase cases[] = {
        {V(0, 0, 10), {512, 300}},
        // Right-handed: looking along +Z, +X lies to the left.
        {V(halfSpanX / 2, 0, 10), {256, 300}},
        {V(-halfSpanX, 0, 10), {1024, 300}},
        {V(0, 5, 10), {512, 150}},      // up is up the screen
        {V(0, -10, 10), {512, 600}},
        {V(0, 0, -10), {-10000, -10000}}, // behind the camera
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, collision().getScreenCoordinatesFrom3DPosition(c.point, camera))
            << c.point.X << "," << c.point.Y << "," << c.point.Z;

    // Null: the active camera, and without one the off-screen answer.
    EXPECT_EQ(core::position2di(-1000, -1000), collision().getScreenCoordinatesFrom3DPosition(V(0, 0, 10)));
    m_smgr->setActiveCamera(camera);
    EXPECT_EQ(core::position2di(512, 150), collision().getScreenCoordinatesFrom3DPosition(V(0, 5, 10)));
}

} // namespace
} // namespace scene
} // namespace quarn
