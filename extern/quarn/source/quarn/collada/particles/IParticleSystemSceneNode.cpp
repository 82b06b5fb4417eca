/*
 * Sets up a scene node at the identity transform that is also a Collada object, enrols it with its
 * root node and hands out its materials by index. Reading and writing attributes go straight to
 * ISceneNode, so nothing particle-specific is added there.
 */
#include "quarn/collada/particles/IParticleSystemSceneNode.h"

#include "quarn/collada/CRootSceneNode.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace collada {

IParticleSystemSceneNode::IParticleSystemSceneNode(const CColladaDatabase& database, const SRecordArray& forceUids,
                                                   CRootSceneNode* root)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      collada::IObject(database, ""), m_uid(""), m_lastTime(0), m_viewMatrix(0), m_boundingBox(0), m_forceUids(forceUids),
      m_root(root), m_hasTextureTransformTrack(false), m_diffuseColorId(video::IVideoDriver::INVALID_ID),
      m_scaleFlags() {
    // Without a root the node is enrolled nowhere. The root gets the pointer while construction is
    // still running, so addParticleSystem cannot count on overrides from a derived class.
    if (m_root)
        m_root->addParticleSystem(this);
    setAutomaticCulling(scene::ECT_FRUSTUM_BOX);
}

IParticleSystemSceneNode::~IParticleSystemSceneNode() {}

void IParticleSystemSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
}

void IParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
}

boost::intrusive_ptr<video::CMaterial> IParticleSystemSceneNode::getMaterial(u32 index) const {
    // An index past the end gives a null pointer, so callers must test the result.
    return index < m_materials.size() ? m_materials[index] : boost::intrusive_ptr<video::CMaterial>();
}

} // namespace collada
} // namespace quarn
