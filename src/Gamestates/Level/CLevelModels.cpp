#include "Gamestates/Level/CLevelModels.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"

#include "quarn/scene/ISceneNode.h"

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
    if (host && m_parent && host->GetGroup()->getParent() == m_parent)
        host->GetGroup()->remove();
    m_parent = nullptr;
}

size_t CLevelModels::GetCount(const CLevel& level) {
    size_t count = 0;
    for (const auto& bound : level.GetBoundObjects())
        if (bound.second && CGameObjectSceneHost::SceneNodeOf(bound.second->GetSceneNode()))
            ++count;
    return count;
}

quarn::scene::ISceneNode* CLevelModels::GetNode(const CLevel& level, int entityId) {
    const auto found = level.GetBoundObjects().find(entityId);
    if (found == level.GetBoundObjects().end() || !found->second)
        return nullptr;
    return CGameObjectSceneHost::SceneNodeOf(found->second->GetSceneNode());
}
