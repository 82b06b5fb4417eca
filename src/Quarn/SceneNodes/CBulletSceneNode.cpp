/*
 * Makes a beam node of eight fixed texture corners that takes its driver from the parent's scene
 * manager.
 */
#include "Quarn/SceneNodes/CBulletSceneNode.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

using namespace quarn;

namespace {

// The second four pairs repeat the first four.
const float kStreakCorners[8][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};

video::IVideoDriver* driverOf(const scene::ISceneNode* parent) {
    const scene::CSceneManager* manager = parent ? parent->getSceneManager() : nullptr;
    return manager ? manager->getVideoDriver() : nullptr;
}

} // namespace

CBulletSceneNode::CBulletSceneNode(scene::ISceneNode* parent)
    : CBeamSceneNode(parent, driverOf(parent), kStreakCorners) {
    // The base is constructed first, so m_driver can be read here; a null driver or renderer
    // manager skips the assignment.
    if (video::CMaterialRendererManager* renderers = m_driver ? m_driver->getMaterialRendererManager() : nullptr)
        m_material = renderers->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
}
