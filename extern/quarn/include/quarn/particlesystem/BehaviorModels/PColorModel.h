#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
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
class PColorModel : public virtual IParticleContext<P> {
public:
    enum E_KEY_MAPPING { EKM_OVER_LIFE = 1 };

    PColorModel()
        : m_textureTransformTrack(nullptr), m_diffuseColorTrack(nullptr), m_animKeyMappingType(0),
          m_animOffset(0.0f), m_animOffsetVariation(0.0f), m_animLength(0.0f), m_animLengthVariation(0.0f),
          m_animScaleMultiplier(0.0f), m_animScaleMultiplierVariation(0.0f) {
        this->registerPParameter(m_textureTransformTrack, "TextureTransformTrack");
        this->registerPParameter(m_diffuseColorTrack, "DiffuseColorTrack");
        this->registerPParameter(m_animKeyMappingType, "AnimKeyMappingType");
        this->registerPParameter(m_animOffset, "AnimOffset");
        this->registerPParameter(m_animOffsetVariation, "AnimOffsetVariation");
        this->registerPParameter(m_animLength, "AnimLength");
        this->registerPParameter(m_animLengthVariation, "AnimLengthVariation");
        this->registerPParameter(m_animScaleMultiplier, "AnimScaleMultiplier");
        this->registerPParameter(m_animScaleMultiplierVariation, "AnimScaleMultiplierVariation");
    }

    bool hasColorAnimationTrack() override { return m_diffuseColorTrack != nullptr; }

    void initPColor(u32 first, u32 last) override {
        if (!m_textureTransformTrack && !m_diffuseColorTrack)
            return;
        PSRandom& random = this->getPRand();
        const f32 offsetSpan = m_animOffset * m_animOffsetVariation;
        const f32 lengthSpan = m_animLength * m_animLengthVariation;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            particle.AnimOffset = m_animOffset;
            if (offsetSpan != 0.0f)
                particle.AnimOffset += offsetSpan * (random.Randf() - 0.5f);
            particle.AnimLength = m_animLength;
            if (lengthSpan != 0.0f)
                particle.AnimLength += lengthSpan * (random.Randf() - 0.5f);
        }
    }

    void applyPColor(u32 first, u32 last) override {
        if (!m_textureTransformTrack && !m_diffuseColorTrack)
            return;
        const IAnimationSampler& sampler = this->getAnimationSampler();
        const void* database = this->m_animationDatabase;
        // The transform's key search goes on from particle to particle.
        s32 transformHint = 0;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 timeMs = animationTimeMs(particle);
            if (m_textureTransformTrack) {
                // Translation u, v, rotation, scale u, v.
                f32 value[5] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
                sampler.getValue(m_textureTransformTrack, database, psToInt(timeMs), value, transformHint, false);
                setTextureTransform(particle.TexTransform, value);
            }
            if (m_diffuseColorTrack) {
                s32 hint = psToInt((f64)timeMs / 33.333332);
                sampler.getValue(m_diffuseColorTrack, database, psToInt(timeMs), &particle.Color, hint, true);
            }
        }
    }

    // The particle's track time in milliseconds (only for live particles,
    // whose life is above 0).
    f32 animationTimeMs(const P& particle) const {
        if (m_animKeyMappingType == EKM_OVER_LIFE)
            return (particle.AnimOffset + particle.Age * particle.AnimLength / particle.Life * m_animScaleMultiplier) *
                   1000.0f;
        return (particle.AnimOffset + particle.Age) * 1000.0f;
    }

private:
    const void* m_textureTransformTrack;
    const void* m_diffuseColorTrack;
    s32 m_animKeyMappingType;
    // Seconds, with relative variations.
    f32 m_animOffset;
    f32 m_animOffsetVariation;
    f32 m_animLength;
    f32 m_animLengthVariation;
    // The time multiplier of mapping 1.
    f32 m_animScaleMultiplier;
    // Held for the owner; no model here reads it.
    f32 m_animScaleMultiplierVariation;
};

} // namespace ps
} // namespace quarn
