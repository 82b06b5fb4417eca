#pragma once

#include "quarn/scene/CParticleEmitterBase.h"

#include <vector>

namespace quarn {
namespace scene {

// An emitter that samples each new particle's position in a shape and hands
// out its batch from a buffer it keeps: the buffer only grows, so steady
// emission allocates nothing.
template <class Interface>
class CParticleShapeEmitter : public CParticleEmitterBase<Interface> {
public:
    s32 emitt(u32 now, u32 timeSinceLastCall, SParticle*& out) override {
        SParticleEmitterSettings& settings = this->m_settings;
        f32 period = 0;
        if (!settings.isDue(timeSinceLastCall, period))
            return 0;
        m_buffer.clear();
        const u32 count = settings.takeBatchCount(period);
        for (u32 i = 0; i < count; ++i) {
            SParticle particle = SParticle();
            particle.pos = samplePosition();
            settings.fill(particle, now);
            m_buffer.push_back(particle);
        }
        out = m_buffer.data();
        return (s32)m_buffer.size();
    }

protected:
    explicit CParticleShapeEmitter(const SParticleEmitterSettings& settings)
        : CParticleEmitterBase<Interface>(settings) {}

    // One position in the shape, node-local; takes the shape's draws.
    virtual core::vector3df samplePosition() = 0;

private:
    std::vector<SParticle> m_buffer;
};

} // namespace scene
} // namespace quarn
