/*
 * Refreshes the culling frustum from the active camera each time the node registers, before its
 * children do.
 */
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"

#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include "quarn/scene/ICameraSceneNode.h"

const char* const CGlobalRootSceneNode::Name = "GlobalRoot";

CGlobalRootSceneNode::CGlobalRootSceneNode(quarn::s32 id) : CEmptySceneNode(id), m_frustums(1) { setName(Name); }

bool CGlobalRootSceneNode::onRegisterSceneNode() {
    quarn::scene::CSceneManager* manager = getSceneManager();
    if (!manager)
        return true;
    // Copied by value, so the list stays usable after the camera changes or goes away.
    if (const quarn::scene::ICameraSceneNode* camera = manager->getActiveCamera())
        m_frustums[0] = *camera->getViewFrustum();
    // Has to come before the base call, which registers the children that are culled against this
    // list. With another kind of manager the cast gives null and the step is skipped.
    if (CHaldenSceneManager* game = dynamic_cast<CHaldenSceneManager*>(manager))
        game->SetFrustumList(&m_frustums);
    CEmptySceneNode::onRegisterSceneNode();
    return true;
}
