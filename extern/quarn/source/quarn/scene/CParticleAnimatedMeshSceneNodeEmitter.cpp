/*
 * Feeds a vertex-based particle emitter from an animated mesh node. The emission settings go to
 * the shared base class, while this class keeps the node, its animated mesh and one base frame of
 * that mesh. The three are set together, both at construction and whenever the node is changed, so
 * they belong to the same node.
 */
#include "quarn/scene/CParticleAnimatedMeshSceneNodeEmitter.h"

#include "quarn/scene/IAnimatedMeshSceneNode.h"

namespace quarn {
namespace scene {

namespace {

// The frame-0 request of a caller that does not animate.
const s32 BaseFrame = 0;
const s32 BaseDetail = 255;

} // namespace

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
    u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
    u32 maxLifeTime, s32 maxAngleDegrees)
    : CParticleVertexEmitterBase<IParticleAnimatedMeshSceneNodeEmitter>(
          useNormalDirection, normalDirectionModifier, mbNumber, everyMeshVertex,
          SParticleEmitterSettings(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                   maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees)),
      m_node(0) {
    setAnimatedMeshSceneNode(node);
}

void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) {
    m_node = node;
    // The new references are taken before the old ones go.
    const boost::intrusive_ptr<IAnimatedMesh> animated = node ? node->getMesh() : boost::intrusive_ptr<IAnimatedMesh>();
    // A null node, or a node without a mesh, leaves both mesh references null. The base frame is
    // fetched here once, so a mesh given to the node later is picked up only by another call of
    // this setter.
    const boost::intrusive_ptr<IMesh> base = animated ? animated->getMesh(BaseFrame, BaseDetail, -1, -1)
                                                      : boost::intrusive_ptr<IMesh>();
    m_animatedMesh = animated;
    m_baseMesh = base;
}

} // namespace scene
} // namespace quarn
