#include "quarn/scene/CSceneCollisionManager.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cmath>

namespace quarn {
namespace scene {

CSceneCollisionManager::CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : m_sceneManager(manager), m_driver(driver) {
    if (m_driver)
        m_driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager() {
    if (m_driver)
        m_driver->drop();
}

core::position2di CSceneCollisionManager::getScreenCoordinatesFrom3DPosition(const core::vector3df& position,
                                                                             ICameraSceneNode* camera) {
    const core::position2di none(NoProjection, NoProjection);
    if (!m_sceneManager || !m_driver)
        return none;
    if (!camera)
        camera = m_sceneManager->getActiveCamera();
    const video::IRenderTarget* target = m_driver->getCurrentRenderTarget();
    if (!camera || !target)
        return none;

    const core::rect<s32>& viewport = target->getViewport();
    const s32 halfWidth = (viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) / 2;
    const s32 halfHeight = (viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) / 2;
    // The product skips a factor flagged identity.
    const core::matrix4 m = camera->getProjectionMatrix() * camera->getViewMatrix();
    const f32 x = m[0] * position.X + m[4] * position.Y + m[8] * position.Z + m[12];
    const f32 y = m[1] * position.X + m[5] * position.Y + m[9] * position.Z + m[13];
    const f32 w = m[3] * position.X + m[7] * position.Y + m[11] * position.Z + m[15];
    if (w < 0)
        return core::position2di(BehindCamera, BehindCamera);
    const f32 k = w == 0 ? 1.0f : 1.0f / w;
    return core::position2di(halfWidth + static_cast<s32>(std::floor(halfWidth * k * x + 0.5f)),
                             halfHeight - static_cast<s32>(std::floor(halfHeight * k * y + 0.5f)));
}

ISceneCollisionManager* createSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver) {
    return new CSceneCollisionManager(manager, driver);
}

} // namespace scene
} // namespace quarn
