/*
 * Defines the control surface of a particle node: it builds emitters and affectors of each kind,
 * attaches them and reports how many particles exist. The usual path is to create an object,
 * adjust it through its own setters, attach it and then release the reference that came with the
 * create call. Attaching takes a separate reference, so skipping that release leaks the object,
 * while releasing before attaching can destroy it. Once attached, the emitter supplies new
 * particle records and the affectors change the node's particles on later updates.
 */
#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/dimension2d.h"
#include "quarn/scene/IParticleAffector.h"
#include "quarn/scene/IParticleEmitter.h"
#include "quarn/scene/ISceneNode.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {

// Declarations are enough here because the create operations deal only in pointers and references.
// Code that passes a returned box emitter, for example, to setEmitter must include that kind's
// header, since the conversion to the base class needs the full definition.
class IAnimatedMeshSceneNode;
class IMesh;
class IParticleAnimatedMeshSceneNodeEmitter;
class IParticleAttractionAffector;
class IParticleBoxEmitter;
class IParticleCylinderEmitter;
class IParticleFadeOutAffector;
class IParticleGravityAffector;
class IParticleMeshEmitter;
class IParticleRingEmitter;
class IParticleRotationAffector;
class IParticleSizeAffector;
class IParticleSphereEmitter;
class IParticleSpinAffector;

// Stored by the node and read by nothing.
enum E_PARTICLE_BILLBOARD_TYPE { EPBT_DEFAULT = 0 };

// A scene node that runs particles from one emitter through a list of
// affectors. The create operations return a new emitter or affector holding
// the caller's reference; the node does not keep it until given it with
// setEmitter or addAffector. Main thread only.
class IParticleSystemSceneNode : public ISceneNode {
public:
    IParticleSystemSceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                             const core::vector3df& scale)
        : ISceneNode(id, position, rotation, scale) {}

    // Only pads the bounding box.
    virtual void setParticleSize(const core::dimension2df& size) = 0;
    // Global particles live in world space and stay put when the node moves.
    virtual void setParticlesAreGlobal(bool global) = 0;
    // No reference is taken.
    virtual IParticleEmitter* getEmitter() = 0;
    // Holds the new emitter before releasing the old one; null removes it.
    virtual void setEmitter(IParticleEmitter* emitter) = 0;
    // Holds the affector and appends it; affectors run in insertion order.
    virtual void addAffector(IParticleAffector* affector) = 0;
    // Drops the node's references; an affector that a clone or a caller also holds lives on. To
    // stop a single affector, call setEnabled(false) on it, which also stops it in clones that
    // share it.
    virtual void removeAllAffectors() = 0;

    // The returned emitter borrows node, which must outlive its use there. Attaching this kind
    // yields no new particles. mbNumber, the life times and the angle have no setter on the
    // emitter interfaces, so they are chosen here.
    virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
        f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
        u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    virtual IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                                  u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                  video::SColor minStartColor, video::SColor maxStartColor,
                                                  u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // The disc stays in the XZ plane whatever the normal is. With centre 0, radius 2, length 10
    // and normal (1, 0, 0), points fall between x = -2 and x = 12.
    virtual IParticleCylinderEmitter* createCylinderEmitter(const core::vector3df& center, f32 radius,
                                                            const core::vector3df& normal, f32 length,
                                                            bool outlineOnly, const core::vector3df& direction,
                                                            u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                            video::SColor minStartColor,
                                                            video::SColor maxStartColor, u32 minLifeTime,
                                                            u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // Unlike the animated-mesh kind, this takes a counted mesh pointer, but it likewise emits
    // nothing.
    virtual IParticleMeshEmitter* createMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh,
                                                    bool useNormalDirection, const core::vector3df& direction,
                                                    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex,
                                                    u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                    video::SColor minStartColor, video::SColor maxStartColor,
                                                    u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // Returns the base interface because a point has no shape settings. direction is per
    // millisecond: (0, 0.03, 0) means 30 units per second.
    virtual IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minParticlesPerSecond,
                                                 u32 maxParticlesPerSecond, video::SColor minStartColor,
                                                 video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                                 s32 maxAngleDegrees) = 0;
    virtual IParticleRingEmitter* createRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                                                    const core::vector3df& direction, u32 minParticlesPerSecond,
                                                    u32 maxParticlesPerSecond, video::SColor minStartColor,
                                                    video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                                    s32 maxAngleDegrees) = 0;
    // Points can lie outside radius: a radius of 10 reaches about 17.3 from the centre.
    virtual IParticleSphereEmitter* createSphereEmitter(const core::vector3df& center, f32 radius,
                                                        const core::vector3df& direction, u32 minParticlesPerSecond,
                                                        u32 maxParticlesPerSecond, video::SColor minStartColor,
                                                        video::SColor maxStartColor, u32 minLifeTime,
                                                        u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // speed is per second, unlike an emitter's direction. An axis passed as false leaves that
    // coordinate alone.
    virtual IParticleAttractionAffector* createAttractionAffector(const core::vector3df& point, f32 speed,
                                                                  bool attract, bool affectX, bool affectY,
                                                                  bool affectZ) = 0;
    // Counted back from the end of life: with 1000 and a particle living 4000 ms, the colour
    // starts to change at age 3000 and is halfway at 3500.
    virtual IParticleFadeOutAffector* createFadeOutParticleAffector(const video::SColor& targetColor,
                                                                    u32 fadeOutTimeMs) = 0;
    // gravity acts as a starting velocity that wears off, not as an acceleration. With (0, -0.02,
    // 0), 1000 ms and a zero start velocity, the velocity at age 250 is (0, -0.015, 0).
    virtual IParticleGravityAffector* createGravityAffector(const core::vector3df& gravity,
                                                            u32 timeForceLostMs) = 0;
    virtual IParticleRotationAffector* createRotationAffector(const core::vector3df& degreesPerSecond,
                                                              const core::vector3df& pivot) = 0;
    // variation only shrinks: a target of 10 with 20 percent gives sizes from 8 to 10.
    virtual IParticleSizeAffector* createSizeAffector(f32 targetSize, f32 variation, u32 growForTimeMs,
                                                      u32 fadeForTimeMs) = 0;
    // With 2000 ms and no variation, a particle aged 500 ms has turned 90 degrees; variation
    // shortens the period, so particles spin faster.
    virtual IParticleSpinAffector* createSpinAffector(u32 spinTimeMs, f32 variation) = 0;

    // Updates that find no particles do not call the affectors, including those that measure time
    // from their previous call.
    virtual u32 getNumberOfParticles() const = 0;
    virtual void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) = 0;
    virtual void setTransparency(f32 transparency) = 0;
};

} // namespace scene
} // namespace quarn
