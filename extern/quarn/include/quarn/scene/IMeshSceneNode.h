#pragma once

#include "quarn/scene/IMesh.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

// The base of nodes that draw one static mesh. Such nodes are the ones a
// shadow-caster switch on a model's root marks: they keep the bit, every
// other node type only passes the call on.
class IMeshSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Null is allowed: the node then draws nothing.
    virtual void setMesh(const boost::intrusive_ptr<IMesh>& mesh) = 0;
    virtual boost::intrusive_ptr<IMesh> getMesh() const = 0;

    // Sets or clears this node's shadow-caster bit, then the children's.
    void setNodeHierarchyAsShadowCaster(bool shadowCaster) override;
    bool isShadowCaster() const { return hasFlag(ESNF_SHADOW_CASTER); }
};

} // namespace scene
} // namespace quarn
