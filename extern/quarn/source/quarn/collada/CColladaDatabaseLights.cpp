// Cameras and lights of a database, built through its factory and listed
// with the scene's root, which later links cameras to their targets and
// gives material parameters their lights.

#include "quarn/collada/CColladaDatabase.h"

#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CRootSceneNode.h"

namespace quarn {
namespace collada {

CCameraSceneNode* CColladaDatabase::constructCamera(const db::SCameraRecord& camera, CRootSceneNode* root) const {
    if (!camera)
        return 0;
    CCameraSceneNode* node = getFactory()->createCameraNode(*this, camera);
    if (node && root)
        root->addCamera(node);
    return node;
}

CCameraSceneNode* CColladaDatabase::constructCamera(const char* id, CRootSceneNode* root) const {
    return id ? constructCamera(getCamera(id), root) : 0;
}

CLightSceneNode* CColladaDatabase::constructLight(const db::SLightRecord& light, CRootSceneNode* root) const {
    if (!light)
        return 0;
    CLightSceneNode* node = getFactory()->createLight(*this, light);
    if (node && root)
        root->addLight(node);
    return node;
}

CLightSceneNode* CColladaDatabase::constructLight(const char* id, CRootSceneNode* root) const {
    return id ? constructLight(getLight(id), root) : 0;
}

} // namespace collada
} // namespace quarn
