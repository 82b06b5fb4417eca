#pragma once

#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Components/IGeometryNodes.h"

#include <map>
#include <memory>

namespace quarn {
namespace scene {
class ISceneNode;
}
} // namespace quarn

class CBoxSceneNode;
class CCylinderSceneNode;
class CPlaneSceneNode;

// A game object's node over an engine scene node. The node made for a game
// object (a model's scene, a procedural node) and the views of its
// descendants that GetChild and FindNode hand out share one reference
// count: a view stays valid while its object's node is held, and the last
// Drop of any of them lets the whole family and its scene nodes go (the
// node leaves the scene it stands in). Each view grabs its scene node.
// Main thread.
class CSceneObjectNodeFamily;

template <class TInterface> class TSceneObjectNode : public TInterface {
public:
    void Grab() override;
    void Drop() override;

    void SetID(int id) override;
    void SetPosition(const quarn::core::vector3df& position) override;
    quarn::core::vector3df GetPosition() const override;
    void SetRotation(const quarn::core::quaternion& rotation) override;
    quarn::core::quaternion GetRotation() const override;
    void SetScale(const quarn::core::vector3df& scale) override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    quarn::core::aabbox3df GetBoundingBox() const override;
    const char* GetName() const override;
    int GetChildCount() const override;
    IGameObjectNode* GetChild(int index) const override;
    IGameObjectNode* FindNode(const char* name) override;
    void SetRenderLayer(int layer) override;
    bool IsCulled() const override;

    quarn::scene::ISceneNode* GetSceneNode() const { return m_node; }

    TSceneObjectNode(quarn::scene::ISceneNode* node, CSceneObjectNodeFamily* family);
    ~TSceneObjectNode() override;

protected:
    quarn::scene::ISceneNode* m_node;
    CSceneObjectNodeFamily* m_family;

    friend class CSceneObjectNodeFamily;
};

typedef TSceneObjectNode<IGameObjectNode> CSceneObjectNode;

// The shared count and the views of one family.
class CSceneObjectNodeFamily {
public:
    // A new family whose first node is a view of node; one reference, the
    // caller's. The view grabs the node.
    static CSceneObjectNode* Create(quarn::scene::ISceneNode* node);
    // The same for a procedural node, adapted to its interface.
    static IBoxNode* CreateBox(CBoxSceneNode* node);
    static ICylinderNode* CreateCylinder(CCylinderSceneNode* node);
    static IPlaneNode* CreatePlane(CPlaneSceneNode* node);

    // The scene node behind a node this module made; null for any other.
    static quarn::scene::ISceneNode* SceneNodeOf(IGameObjectNode* node);

    void Grab() { ++m_references; }
    void Drop();
    // The view of a scene node of the family's tree, made on first ask.
    IGameObjectNode* ViewOf(quarn::scene::ISceneNode* node);

private:
    CSceneObjectNodeFamily() {}
    ~CSceneObjectNodeFamily();
    template <class TView, class TNode> static TView* Start(TNode* node);

    int m_references = 1;
    quarn::scene::ISceneNode* m_firstScene = nullptr;
    std::map<quarn::scene::ISceneNode*, std::unique_ptr<IGameObjectNode>> m_views;
};
