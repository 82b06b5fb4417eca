#pragma once

#include "quarn/scene/CParticleVertexEmitterBase.h"
#include "quarn/scene/IAnimatedMesh.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IParticleAnimatedMeshSceneNodeEmitter.h"

namespace quarn {
namespace scene {

// Borrows its animated-mesh node and holds the node's animated mesh and that
// mesh's frame 0, taken when the node is set; emits nothing (see the base).
class CParticleAnimatedMeshSceneNodeEmitter
    : public CParticleVertexEmitterBase<IParticleAnimatedMeshSceneNodeEmitter> {
public:
    CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, bool useNormalDirection,
                                          const core::vector3df& direction, f32 normalDirectionModifier,
                                          s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
                                          u32 maxParticlesPerSecond, video::SColor minStartColor,
                                          video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                          s32 maxAngleDegrees);

    // A null node, or one without a mesh, leaves the emitter holding no mesh.
    void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
    IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return m_node; }

    const boost::intrusive_ptr<IAnimatedMesh>& getAnimatedMesh() const { return m_animatedMesh; }
    const boost::intrusive_ptr<IMesh>& getBaseMesh() const { return m_baseMesh; }

private:
    IAnimatedMeshSceneNode* m_node;
    boost::intrusive_ptr<IAnimatedMesh> m_animatedMesh;
    boost::intrusive_ptr<IMesh> m_baseMesh;
};

} // namespace scene
} // namespace quarn
