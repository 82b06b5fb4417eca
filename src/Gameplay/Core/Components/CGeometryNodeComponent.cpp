/*
 * Hands a scene node to the owning game object and copies the object's placement onto it while the
 * object still shows that node.
 */
#include "Gameplay/Core/Components/CGeometryNodeComponent.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"

void CGeometryNodeComponent::Adopt(IGameObjectNode* node) {
    if (!node || !m_owner)
        return;
    m_owner->SetSceneNode(node);
    // The owner must hold the node before the creator's reference goes.
    node->Drop();
    m_node = node;
}

IGameObjectNode* CGeometryNodeComponent::Node() const {
    return (m_owner && m_node && m_owner->GetSceneNode() == m_node) ? m_node : nullptr;
}

void CGeometryNodeComponent::PlaceNode() const {
    IGameObjectNode* node = Node();
    if (!node)
        return;
    node->SetID(m_owner->GetID());
    node->SetPosition(m_owner->GetPosition());
    node->SetScale(m_owner->GetScale());
    node->SetRotation(m_owner->GetRotationQuaternion());
}
