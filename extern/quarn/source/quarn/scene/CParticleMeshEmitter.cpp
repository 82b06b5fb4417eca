/*
 * Sets up an emitter that works from the vertices of a mesh, held by a counted pointer, and leaves
 * the emission itself to the vertex emitter base.
 */
#include "quarn/scene/CParticleMeshEmitter.h"

namespace quarn {
namespace scene {

// The vertex options and the general settings go to the base as separate groups; only the mesh is
// kept here, so it stays alive as long as the emitter.
CParticleMeshEmitter::CParticleMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                                           const core::vector3df& direction, f32 normalDirectionModifier,
                                           s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
                                           u32 maxParticlesPerSecond, video::SColor minStartColor,
                                           video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                           s32 maxAngleDegrees)
    : CParticleVertexEmitterBase<IParticleMeshEmitter>(
          useNormalDirection, normalDirectionModifier, mbNumber, everyMeshVertex,
          SParticleEmitterSettings(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                   maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees)),
      m_mesh(mesh) {}

} // namespace scene
} // namespace quarn
