/*
 * Adds a counted mesh to the stored settings of the vertex emitter base, whose emitt returns 0, so
 * changing the mesh or a setting here changes no particle output.
 */
#pragma once

#include "quarn/scene/CParticleVertexEmitterBase.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IParticleMeshEmitter.h"

namespace quarn {
namespace scene {

// Holds a reference on its mesh; emits nothing (see the base).
class CParticleMeshEmitter : public CParticleVertexEmitterBase<IParticleMeshEmitter> {
public:
    CParticleMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                         const core::vector3df& direction, f32 normalDirectionModifier, s32 mbNumber,
                         bool everyMeshVertex, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                         video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
                         u32 maxLifeTime, s32 maxAngleDegrees);

    // Assigning takes a reference on the new mesh and drops the one on the old, which may destroy
    // the old mesh.
    void setMesh(const boost::intrusive_ptr<const IMesh>& mesh) override { m_mesh = mesh; }
    // Refers to the member itself, so copy the pointer to keep this mesh past the next setMesh.
    const boost::intrusive_ptr<const IMesh>& getMesh() const override { return m_mesh; }

private:
    boost::intrusive_ptr<const IMesh> m_mesh;
};

} // namespace scene
} // namespace quarn
