#pragma once

#include "quarn/collada/CSceneNode.h"

namespace quarn {
namespace collada {

// A Collada node that turns toward the active camera whenever its world
// matrix is updated: its facing direction points at the viewer, freely or
// only about its axis. Its box is widened to hold its content in every
// orientation it can take.
//
// The settings come from the node record's billboard record; a node whose
// record has none (or none that fits) and a scene without an active camera
// update as a plain Collada node.
class CBillboardSceneNode : public CSceneNode {
public:
    CBillboardSceneNode(const CColladaDatabase& database, const db::SNodeRecord& record);
    ~CBillboardSceneNode() override;

    // World matrix = T(p) x R x (parent's rotation and scale) x local, where
    // p is the parent's position and R the turn toward the viewer.
    void updateAbsolutePosition(bool recursive) override;
    // The content's box made into a cube (or, about a principal axis, a
    // square prism) around the node's origin.
    void computeBoundingBox() override;
    // The box under the parent's world matrix only: the node's own turn and
    // local transform are already inside the widened box.
    const core::aabbox3df& getTransformedBoundingBox() const override;

    // The turn toward a viewer for a parent's world matrix; camera position
    // and view matrix as the active camera has them.
    core::matrix4 computeRotation(const core::matrix4& parent, const core::vector3df& cameraPosition,
                                  const core::matrix4& view) const;

private:
    mutable core::aabbox3df m_transformedBox;
};

} // namespace collada
} // namespace quarn
