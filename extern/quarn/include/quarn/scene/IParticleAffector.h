#pragma once

#include "quarn/scene/IParticleAttributeExchangingObject.h"
#include "quarn/scene/SParticle.h"

namespace quarn {
namespace scene {

// The index of the kind's name in ParticleAffectorTypeNames.
enum E_PARTICLE_AFFECTOR_TYPE {
    EPAT_NONE = 0,
    EPAT_ATTRACT = 1,
    EPAT_FADE_OUT = 2,
    EPAT_GRAVITY = 3,
    EPAT_ROTATE = 4,
    EPAT_SIZE = 5,
    EPAT_SPIN = 6,
    EPAT_COUNT = 7
};

// "None", "Attract", "FadeOut", "Gravity", "Rotate", "Size", "Spin", then null.
extern const c8* const ParticleAffectorTypeNames[EPAT_COUNT + 1];

// Changes the particles of a classic particle scene node once per update.
// Counted, starts enabled; a node that lists it holds a reference, and
// clones of the node share it. Main thread only.
class IParticleAffector : public IParticleAttributeExchangingObject {
public:
    IParticleAffector() : m_enabled(true) {}

    // Called on every update with at least one particle, enabled or not:
    // the affector checks its own flag. now in engine milliseconds.
    virtual void affect(u32 now, SParticle* particles, u32 count) = 0;

    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool getEnabled() const { return m_enabled; }

    // The indexed read returns the index of the first attribute not consumed.
    using IParticleAttributeExchangingObject::deserializeAttributes;

    virtual E_PARTICLE_AFFECTOR_TYPE getType() const = 0;

protected:
    bool m_enabled;
};

} // namespace scene
} // namespace quarn
