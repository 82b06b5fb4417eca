/*
 * Sets this node's shadow-caster flag, which the base version leaves alone, then recurses into
 * children.
 */
#include "quarn/scene/IMeshSceneNode.h"

namespace quarn {
namespace scene {

void IMeshSceneNode::setNodeHierarchyAsShadowCaster(bool shadowCaster) {
    setFlag(ESNF_SHADOW_CASTER, shadowCaster);
    ISceneNode::setNodeHierarchyAsShadowCaster(shadowCaster);
}

} // namespace scene
} // namespace quarn
