#pragma once

#include "quarn/scene/ISceneCollisionManager.h"

namespace quarn {
namespace scene {

// The scene manager's collision manager: today the projection of world
// points to the screen.
class CSceneCollisionManager : public ISceneCollisionManager {
public:
    // The manager is borrowed (it owns this object); the driver is held.
    CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);
    ~CSceneCollisionManager() override;

    CSceneCollisionManager(const CSceneCollisionManager&) = delete;
    CSceneCollisionManager& operator=(const CSceneCollisionManager&) = delete;

    core::position2di getScreenCoordinatesFrom3DPosition(const core::vector3df& position,
                                                         ICameraSceneNode* camera = 0) override;

private:
    CSceneManager* m_sceneManager;
    video::IVideoDriver* m_driver;
};

} // namespace scene
} // namespace quarn
