#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/vector3d.h"

// The scene node of a game object, as the simulation side may touch it.
// The presentation adapts the engine's scene nodes to it; a headless match
// has no nodes, and every game object operation that forwards to its node
// checks for one.
class IGameObjectNode {
public:
    virtual ~IGameObjectNode() {}

    // References: whoever keeps a node grabs it and drops it when done; the
    // node is destroyed at the last drop.
    virtual void Grab() = 0;
    virtual void Drop() = 0;

    virtual void SetID(int id) = 0;
    virtual void SetPosition(const quarn::core::vector3df& position) = 0;
    // Relative to the parent, as SetPosition takes it.
    virtual quarn::core::vector3df GetPosition() const = 0;
    virtual void SetRotation(const quarn::core::quaternion& rotation) = 0;
    virtual quarn::core::quaternion GetRotation() const = 0;
    virtual void SetScale(const quarn::core::vector3df& scale) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // In the node's own space.
    virtual quarn::core::aabbox3df GetBoundingBox() const = 0;

    virtual const char* GetName() const = 0;
    virtual int GetChildCount() const = 0;
    // Null outside 0..GetChildCount()-1; the parent keeps the child.
    virtual IGameObjectNode* GetChild(int index) const = 0;
    // The node itself or its first descendant of the name; null when none.
    virtual IGameObjectNode* FindNode(const char* name) = 0;

    // The node and its subtree draw in the render layer.
    virtual void SetRenderLayer(int layer) = 0;

    // Whether the scene manager culled the node in its last frame.
    virtual bool IsCulled() const = 0;
};
