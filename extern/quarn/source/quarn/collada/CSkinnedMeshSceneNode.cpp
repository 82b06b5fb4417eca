/*
 * Places a skinned mesh in the scene graph and decides which world transform its vertices get.
 * Skinning on or buffer 0 prepared means identity; otherwise the mesh combines the node's
 * transform with its own.
 */
#include "quarn/collada/CSkinnedMeshSceneNode.h"

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/scene/ECullingTypes.h"

namespace quarn {
namespace collada {

CSkinnedMeshSceneNode::CSkinnedMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const db::SNodeRecord& record,
                                             s32 id, const core::vector3df& position,
                                             const core::quaternion& rotation, const core::vector3df& scale)
    : CMeshSceneNode(mesh, record, id, position, rotation, scale) {
    QUARN_ASSERT(!mesh || mesh->getType() == IMesh::EMT_SKINNED || mesh->getType() == IMesh::EMT_MODULAR_SKINNED);
    // Culling tests the box against the view frustum.
    setAutomaticCulling(scene::ECT_FRUSTUM_BOX);
}

scene::E_SCENE_NODE_TYPE CSkinnedMeshSceneNode::getType() const { return asSceneNodeType(ECSNT_SKINNED_MESH); }

const core::matrix4& CSkinnedMeshSceneNode::getAbsoluteTransformation() const {
    static const core::matrix4 Identity;
    const ISkinnedMesh* mesh = skinnedMesh();
    if (!mesh || mesh->isSkinningEnabled() || mesh->isBufferPrepared(0))
        return Identity;
    // Stored in a member because the method returns a reference. The next call that gets here
    // overwrites it, so callers should copy a matrix they want to keep.
    m_skinTransform = mesh->getTransform(ISceneNode::getAbsoluteTransformation());
    return m_skinTransform;
}

void CSkinnedMeshSceneNode::setIsSkinningEnabled(bool enabled) {
    if (ISkinnedMesh* mesh = skinnedMesh())
        mesh->setIsSkinningEnabled(enabled);
}

} // namespace collada
} // namespace quarn
