/*
 * Hands a node over to the scene manager's deletion queue once the scene time has passed a fixed
 * moment.
 */
#include "quarn/scene/CSceneNodeAnimatorDelete.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"

namespace quarn {
namespace scene {

CSceneNodeAnimatorDelete::CSceneNodeAnimatorDelete(CSceneManager* manager, u32 deletionTime)
    : m_deletionTime(deletionTime), m_sceneManager(manager) {}

void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, u32 timeMs) {
    // Strictly later: with a deletion time of 5000, a call at 5000 does nothing and one at 5001
    // goes on.
    if (!node || !m_sceneManager || timeMs <= m_deletionTime)
        return;
    // The editor keeps what the game would remove.
    const io::IAttributes* parameters = m_sceneManager->getParameters();
    if (parameters && parameters->getBool("QUARN_Editor"))
        return;
    m_sceneManager->addToDeletionQueue(node);
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::createClone() {
    return new CSceneNodeAnimatorDelete(m_sceneManager, m_deletionTime);
}

} // namespace scene
} // namespace quarn
