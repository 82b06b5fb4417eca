#pragma once

#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/ISkinnedMesh.h"

namespace quarn {
namespace collada {

// Shows a skinned mesh. Everything is the mesh node's, except that while
// skinning is on the vertices are already in world space: the node reports
// the identity as its absolute transformation and the mesh's box as its
// world box. With skinning off it reports where the mesh really draws its
// bind pose (the mesh's getTransform of the node's matrix).
class CSkinnedMeshSceneNode : public CMeshSceneNode {
public:
    // mesh must be an ISkinnedMesh.
    CSkinnedMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const db::SNodeRecord& record, s32 id,
                          const core::vector3df& position, const core::quaternion& rotation,
                          const core::vector3df& scale);

    scene::E_SCENE_NODE_TYPE getType() const override;
    // The mesh's box, untransformed.
    const core::aabbox3df& getTransformedBoundingBox() const override { return getBoundingBox(); }
    const core::matrix4& getAbsoluteTransformation() const override;
    void setIsSkinningEnabled(bool enabled);

private:
    ISkinnedMesh* skinnedMesh() const { return static_cast<ISkinnedMesh*>(getColladaMesh().get()); }

    mutable core::matrix4 m_skinTransform;
};

} // namespace collada
} // namespace quarn
