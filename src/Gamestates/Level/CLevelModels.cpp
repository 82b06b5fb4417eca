/*
 * Moves the installed host's object group between frame scenes and switches its visibility. Sync
 * hangs the group under a parent and remembers that parent, Hide leaves it there unseen, and
 * Detach removes it only if it still hangs there. The group belongs to the host, so several
 * instances may act on the same one. QueueGeometry is separate from this: it is static and fills
 * the render lists while the group is being registered.
 */
#include "Gamestates/Level/CLevelModels.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Quarn/SceneNodes/CColouredGeometryNode.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneNode.h"

#include <cstdint>

CLevelModels::~CLevelModels() { Detach(); }

const quarn::scene::ISceneNode* CLevelModels::GetGroup() const {
    const CGameObjectSceneHost* host = CGameObjectSceneHost::Installed();
    return host ? host->GetGroup() : nullptr;
}

void CLevelModels::Sync(quarn::scene::ISceneNode* parent) {
    CGameObjectSceneHost* host = CGameObjectSceneHost::Installed();
    if (!parent || !host)
        return;
    quarn::scene::ISceneNode* group = host->GetGroup();
    // The group has one parent at a time, so it leaves the old one first. With an unchanged parent
    // only the visibility is set.
    if (group->getParent() != parent) {
        if (group->getParent())
            group->remove();
        parent->addChild(group);
    }
    m_parent = parent;
    group->setVisible(true);
}

void CLevelModels::Hide() {
    if (CGameObjectSceneHost* host = CGameObjectSceneHost::Installed())
        host->GetGroup()->setVisible(false);
}

void CLevelModels::Detach() {
    CGameObjectSceneHost* host = CGameObjectSceneHost::Installed();
    // Another instance may have moved the group since this one's Sync; comparing parents keeps
    // this call from pulling it out of that scene.
    if (host && m_parent && host->GetGroup()->getParent() == m_parent)
        host->GetGroup()->remove();
    m_parent = nullptr;
}

int CLevelModels::QueueGeometry(quarn::scene::CSceneManager& scene, const quarn::scene::ISceneNode& group) {
    // The level's objects hang right under the group; what hangs below a
    // model (its effects) registers through the model itself.
    int queued = 0;
    for (quarn::scene::ISceneNode* child : group.getChildren()) {
        CColouredGeometryNode* geometry = CColouredGeometryNode::AsBody(child);
        // Hidden or culled bodies are left out of both lists for this frame.
        if (!geometry || !geometry->isVisible() || scene.isCulled(geometry))
            continue;
        // The render data is the node's list selector: 1 the opaque list,
        // 2 the translucent one. The pass follows the material's blending.
        const CColouredGeometryNode::E_LIST lists[] = {CColouredGeometryNode::OPAQUE_LIST,
                                                       CColouredGeometryNode::TRANSLUCENT_LIST};
        for (CColouredGeometryNode::E_LIST list : lists) {
            // An empty list is not registered. A body with both opaque and translucent faces is
            // registered twice, each time with its own material and selector, and adds 2 to the
            // result.
            if (geometry->GetIndexCount(list) <= 0)
                continue;
            void* selector = reinterpret_cast<void*>(uintptr_t(list + 1));
            // Only entries the scene accepts are counted.
            if (scene.registerNodeForRendering(geometry, geometry->getMaterial(quarn::u32(list)), selector,
                                               quarn::scene::ESNRP_AUTOMATIC))
                ++queued;
        }
    }
    return queued;
}

size_t CLevelModels::GetCount(const CLevel& level) {
    size_t count = 0;
    // An entity can be bound to a null object, or to one whose node has no scene node behind it;
    // neither counts.
    for (const auto& bound : level.GetBoundObjects())
        if (bound.second && CGameObjectSceneHost::SceneNodeOf(bound.second->GetSceneNode()))
            ++count;
    return count;
}

quarn::scene::ISceneNode* CLevelModels::GetNode(const CLevel& level, int entityId) {
    // Uses find, so asking for an unknown id gives null and adds nothing to the level's map.
    const auto found = level.GetBoundObjects().find(entityId);
    if (found == level.GetBoundObjects().end() || !found->second)
        return nullptr;
    return CGameObjectSceneHost::SceneNodeOf(found->second->GetSceneNode());
}
