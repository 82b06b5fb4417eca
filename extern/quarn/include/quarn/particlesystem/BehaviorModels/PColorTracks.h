#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

namespace quarn {
namespace ps {

// The colour and texture-transform tracks that both records' colour models
// play, with their key mapping, the per-particle offset and length and
// their relative variations, and the scale multiplier, registered first and
// in this order. The two models differ in their defaults and in how they
// turn a particle's age into a track time.
template <class P>
class PColorTracks : public virtual IParticleContext<P> {
public:
    // 1: the tracks follow the particle's life; other values its age.
    enum E_KEY_MAPPING { EKM_OVER_LIFE = 1 };

    bool hasColorAnimationTrack() override { return m_diffuseColorTrack != nullptr; }

protected:
    PColorTracks(s32 keyMapping, f32 scaleMultiplier)
        : m_textureTransformTrack(nullptr), m_diffuseColorTrack(nullptr), m_animKeyMappingType(keyMapping),
          m_animOffset(0.0f), m_animOffsetVariation(0.0f), m_animLength(0.0f), m_animLengthVariation(0.0f),
          m_animScaleMultiplier(scaleMultiplier), m_animScaleMultiplierVariation(0.0f) {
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

    bool isAnimated() const { return m_textureTransformTrack || m_diffuseColorTrack; }

    // The particle's own offset and length, drawn at birth.
    void drawAnimationSpan(P& particle, PSRandom& random) const {
        ps::drawAnimationSpan(m_animOffset, m_animOffsetVariation, m_animLength, m_animLengthVariation, random,
                              particle.AnimOffset, particle.AnimLength);
    }

    const void* m_textureTransformTrack;
    const void* m_diffuseColorTrack;
    s32 m_animKeyMappingType;
    // Seconds, with relative variations.
    f32 m_animOffset;
    f32 m_animOffsetVariation;
    f32 m_animLength;
    f32 m_animLengthVariation;
    // The older record's time multiplier of mapping 1; the newer record
    // holds it for the owner.
    f32 m_animScaleMultiplier;
    // Held for the owner; no model reads it.
    f32 m_animScaleMultiplierVariation;
};

} // namespace ps
} // namespace quarn
