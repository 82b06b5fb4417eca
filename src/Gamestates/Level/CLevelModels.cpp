#include "Gamestates/Level/CLevelModels.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/CCustomColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"


CLevelModels::CLevelModels() : m_group(new quarn::scene::CEmptySceneNode(-1)) {}

CLevelModels::~CLevelModels() {
    Clear();
    Detach();
    m_group->drop();
}

quarn::scene::ISceneNode* CLevelModels::GetNode(int entityId) const {
    const auto found = m_nodes.find(entityId);
    return found == m_nodes.end() ? nullptr : found->second.node;
}

std::string CLevelModels::ModelFileOf(const Game& game, const Entity& entity) {
    const CGameDatabase* database = game.GetDatabase();
    if (!database || !entity.m_props || entity.m_props->modelName == 0)
        return std::string();
    const char* name = database->GetGlobalString(entity.m_props->modelName);
    return name ? std::string(name) : std::string();
}

void CLevelModels::Sync(const Game& game, quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver) {
    if (!parent || !driver || !game.m_entityManager)
        return;
    if (m_group->getParent() != parent) {
        Detach();
        parent->addChild(m_group);
    }
    m_group->setVisible(true);
    ++m_sync;
    for (const ManagedPtr<Entity>& entity : game.m_entityManager->GetEntities()) {
        if (!entity)
            continue;
        const int id = entity->GetId();
        const auto found = m_nodes.find(id);
        quarn::scene::ISceneNode* node = found == m_nodes.end() ? nullptr : found->second.node;
        if (found != m_nodes.end())
            found->second.seen = m_sync;
        if (!node) {
            const std::string file = ModelFileOf(game, *entity);
            if (file.empty() || m_refused.count(file))
                continue;
            quarn::collada::CColladaDatabase model(file.c_str(), &g_customColladaFactory);
            node = model.isValid() ? model.constructScene(driver) : nullptr;
            if (!node) {
                m_refused.insert(file);
                CGameLog::error("The model '%s' cannot be read: its units are not drawn", file.c_str());
                continue;
            }
            m_nodes[id] = SNode{node, m_sync};
            m_group->addChild(node);
        }
        // A node told of a position rebuilds its matrix in the frame's update:
        // only the units that moved pay for it.
        if (node->getPosition() != entity->m_position)
            node->setPosition(entity->m_position);
    }
    for (auto entry = m_nodes.begin(); entry != m_nodes.end();) {
        if (entry->second.seen == m_sync) {
            ++entry;
            continue;
        }
        entry->second.node->remove();
        entry->second.node->drop();
        entry = m_nodes.erase(entry);
    }
}

void CLevelModels::Hide() { m_group->setVisible(false); }

void CLevelModels::Detach() {
    if (m_group->getParent())
        m_group->remove();
}

void CLevelModels::Clear() {
    m_group->removeAll();
    for (const auto& entry : m_nodes)
        entry.second.node->drop();
    m_nodes.clear();
    m_refused.clear();
}
