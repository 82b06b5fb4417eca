#pragma once

#include "quarn/scene/IParticleSystemSceneNode.h"

#include <vector>

namespace quarn {
namespace scene {

// The classic particle node: one emitter, an ordered list of affectors and up
// to ParticleSystemCapacity live particles, advanced on every animation pass
// with the engine timer's time. It simulates only: render draws nothing and
// the node keeps no vertices, though it still registers for drawing while it
// has particles. The scene-node factory makes it as "particleSystem".
class CParticleSystemSceneNode : public IParticleSystemSceneNode {
public:
    // The leading flag is accepted and ignored (no emitter is made); the
    // rotation is Euler angles in radians.
    CParticleSystemSceneNode(bool createDefaultEmitter, s32 id, const core::vector3df& position,
                             const core::vector3df& rotation, const core::vector3df& scale);
    ~CParticleSystemSceneNode() override;

    void setParticleSize(const core::dimension2df& size) override { m_particleSize = size; }
    void setParticlesAreGlobal(bool global) override { m_particlesAreGlobal = global; }
    IParticleEmitter* getEmitter() override { return m_emitter.get(); }
    void setEmitter(IParticleEmitter* emitter) override;
    void addAffector(IParticleAffector* affector) override;
    void removeAllAffectors() override;

    IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
        f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
        u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                          u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                          video::SColor minStartColor, video::SColor maxStartColor,
                                          u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleCylinderEmitter* createCylinderEmitter(const core::vector3df& center, f32 radius,
                                                    const core::vector3df& normal, f32 length, bool outlineOnly,
                                                    const core::vector3df& direction, u32 minParticlesPerSecond,
                                                    u32 maxParticlesPerSecond, video::SColor minStartColor,
                                                    video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                                    s32 maxAngleDegrees) override;
    IParticleMeshEmitter* createMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                                            const core::vector3df& direction, f32 normalDirectionModifier,
                                            s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
                                            u32 maxParticlesPerSecond, video::SColor minStartColor,
                                            video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                            s32 maxAngleDegrees) override;
    IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minParticlesPerSecond,
                                         u32 maxParticlesPerSecond, video::SColor minStartColor,
                                         video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                         s32 maxAngleDegrees) override;
    IParticleRingEmitter* createRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                                            const core::vector3df& direction, u32 minParticlesPerSecond,
                                            u32 maxParticlesPerSecond, video::SColor minStartColor,
                                            video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                            s32 maxAngleDegrees) override;
    IParticleSphereEmitter* createSphereEmitter(const core::vector3df& center, f32 radius,
                                                const core::vector3df& direction, u32 minParticlesPerSecond,
                                                u32 maxParticlesPerSecond, video::SColor minStartColor,
                                                video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                                s32 maxAngleDegrees) override;
    IParticleAttractionAffector* createAttractionAffector(const core::vector3df& point, f32 speed, bool attract,
                                                          bool affectX, bool affectY, bool affectZ) override;
    IParticleFadeOutAffector* createFadeOutParticleAffector(const video::SColor& targetColor,
                                                            u32 fadeOutTimeMs) override;
    IParticleGravityAffector* createGravityAffector(const core::vector3df& gravity, u32 timeForceLostMs) override;
    IParticleRotationAffector* createRotationAffector(const core::vector3df& degreesPerSecond,
                                                      const core::vector3df& pivot) override;
    IParticleSizeAffector* createSizeAffector(f32 targetSize, f32 variation, u32 growForTimeMs,
                                              u32 fadeForTimeMs) override;
    IParticleSpinAffector* createSpinAffector(u32 spinTimeMs, f32 variation) override;

    u32 getNumberOfParticles() const override { return (u32)m_particles.size(); }
    void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) override { m_billboardType = type; }
    void setTransparency(f32 transparency) override { m_transparency = transparency; }

    // Registers for the automatic pass while any particle is alive.
    bool onRegisterSceneNode() override;
    // The scene-node step, then (unless the engine timer is stopped) one
    // update at the engine timer's time, not at timeMs.
    void onAnimate(u32 timeMs) override;
    // Draws nothing.
    void render(void* renderData) override;
    // Node-local: around the particles of the last update that had any,
    // padded by half the larger particle side.
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    u32 getMaterialCount() const override { return 1; }
    // The node's one material slot whatever the index; the node never makes
    // a material. The const form of the scene node reports none.
    virtual boost::intrusive_ptr<video::CMaterial>& getMaterial(u32 index);
    using IParticleSystemSceneNode::getMaterial;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_PARTICLE_SYSTEM; }

    // After the node's own: "GlobalParticles", "ParticleWidth",
    // "ParticleHeight", "Emitter" and the emitter's settings, then per
    // affector "Affector" and its settings.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Only point and box emitters and the fade-out, gravity, size and spin
    // affectors come back; without "Emitter" both stay as they are.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    // Shares the affectors, makes a new emitter of the same kind and
    // settings, and copies no particles.
    ISceneNode* clone() override;

    // One update at now (engine ms): the first arms the clock only.
    void doParticleSystem(u32 now);

    const std::vector<SParticle>& getParticles() const { return m_particles; }
    const std::vector<IParticleAffector*>& getAffectors() const { return m_affectors; }

private:
    void emit(u32 now, u32 dt);
    // Drops the dead particles in order and moves the rest, gathering the
    // box in the particles' space.
    void ageAndMove(u32 now, u32 dt);
    // The source emitter's kind and settings as a new emitter (the creation
    // reference), or null.
    IParticleEmitter* copyEmitter(IParticleEmitter* source);

    boost::intrusive_ptr<IParticleEmitter> m_emitter;
    std::vector<IParticleAffector*> m_affectors;
    std::vector<SParticle> m_particles;
    core::dimension2df m_particleSize;
    u32 m_lastUpdateTime;
    core::aabbox3df m_box;
    boost::intrusive_ptr<video::CMaterial> m_material;
    E_PARTICLE_BILLBOARD_TYPE m_billboardType;
    bool m_particlesAreGlobal;
    f32 m_transparency;
    // A clone's copy of its source emitter's animated-mesh node, which the
    // emitter only borrows: kept alive here.
    boost::intrusive_ptr<ISceneNode> m_emitterNode;
};

} // namespace scene
} // namespace quarn
