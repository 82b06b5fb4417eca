#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/scene/IParticleEmitter.h"

namespace quarn {
namespace scene {

// Emits at random points of a box (node-local).
class IParticleBoxEmitter : public IParticleEmitter {
public:
    virtual void setBox(const core::aabbox3df& box) = 0;
    virtual const core::aabbox3df& getBox() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_BOX; }
};

} // namespace scene
} // namespace quarn
