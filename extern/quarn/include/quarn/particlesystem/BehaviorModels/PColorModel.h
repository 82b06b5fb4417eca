#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/BehaviorModels/PColorTracks.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

namespace quarn {
namespace ps {

// Colour and texture-transform tracks of the older record, read at the
// particle's own time in milliseconds (not scaled by the track's length):
// with AnimKeyMappingType 1 the particle plays AnimLength seconds of the
// track over its life, times AnimScaleMultiplier, from its offset; with any
// other mapping the track follows the age from the offset. Offset and
// length are drawn at birth with relative variations, each draw made only
// when its span is not 0. No tiles, flips or random colours.
template <class P>
class PColorModel : public PColorTracks<P> {
public:
    PColorModel() : PColorTracks<P>(0, 0.0f) {}

    void initPColor(u32 first, u32 last) override {
        if (!this->isAnimated())
            return;
        PSRandom& random = this->getPRand();
        for (u32 i = first; i < last; ++i)
            this->drawAnimationSpan(this->m_particles[i], random);
    }

    void applyPColor(u32 first, u32 last) override {
        if (!this->isAnimated())
            return;
        s32 transformHint = 0;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 timeMs = animationTimeMs(particle);
            this->sampleTracks(particle, this->m_textureTransformTrack, psToInt(timeMs), transformHint,
                               this->m_diffuseColorTrack, psToInt(timeMs), psToInt((f64)timeMs / 33.333332));
        }
    }

    // The particle's track time in milliseconds (only for live particles,
    // whose life is above 0).
    f32 animationTimeMs(const P& particle) const {
        if (this->m_animKeyMappingType == PColorTracks<P>::EKM_OVER_LIFE)
            return (particle.AnimOffset +
                    particle.Age * particle.AnimLength / particle.Life * this->m_animScaleMultiplier) *
                   1000.0f;
        return (particle.AnimOffset + particle.Age) * 1000.0f;
    }
};

} // namespace ps
} // namespace quarn
