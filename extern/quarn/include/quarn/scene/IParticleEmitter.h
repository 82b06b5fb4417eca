#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/IParticleAttributeExchangingObject.h"
#include "quarn/scene/SParticle.h"

namespace quarn {
namespace scene {

// The index of the kind's name in ParticleEmitterTypeNames.
enum E_PARTICLE_EMITTER_TYPE {
    EPET_POINT = 0,
    EPET_ANIMATED_MESH = 1,
    EPET_BOX = 2,
    EPET_CYLINDER = 3,
    EPET_MESH = 4,
    EPET_RING = 5,
    EPET_SPHERE = 6,
    // One past the last name: a node saved without an emitter writes it.
    EPET_COUNT = 7
};

// "Point", "AnimatedMesh", "Box", "Cylinder", "Mesh", "Ring", "Sphere", then null.
extern const c8* const ParticleEmitterTypeNames[EPET_COUNT + 1];

// Makes the particles of a classic particle scene node. Counted; whoever
// constructs one (or receives it from a node's create operation) holds the
// first reference. Main thread only.
class IParticleEmitter : public IParticleAttributeExchangingObject {
public:
    // Gathers timeSinceLastCall (ms) and emits what is due at now (ms).
    // Returns the number of new records and points out at them; the records
    // belong to the emitter and stay valid until its next emitting call.
    // When nothing is emitted out may be left untouched.
    virtual s32 emitt(u32 now, u32 timeSinceLastCall, SParticle*& out) = 0;

    // Velocity of a new particle, per millisecond.
    virtual void setDirection(const core::vector3df& direction) = 0;
    virtual void setMinParticlesPerSecond(u32 perSecond) = 0;
    virtual void setMaxParticlesPerSecond(u32 perSecond) = 0;
    virtual void setMinStartColor(const video::SColor& color) = 0;
    virtual void setMaxStartColor(const video::SColor& color) = 0;
    virtual const core::vector3df& getDirection() const = 0;
    virtual u32 getMinParticlesPerSecond() const = 0;
    virtual u32 getMaxParticlesPerSecond() const = 0;
    virtual const video::SColor& getMinStartColor() const = 0;
    virtual const video::SColor& getMaxStartColor() const = 0;

    // The indexed read returns the index of the last attribute read (the
    // caller resumes one past it).
    using IParticleAttributeExchangingObject::deserializeAttributes;

    virtual E_PARTICLE_EMITTER_TYPE getType() const { return EPET_POINT; }
};

} // namespace scene
} // namespace quarn
