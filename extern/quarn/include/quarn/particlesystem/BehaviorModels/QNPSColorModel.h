#pragma once

#include "quarn/core/Printer.h"
#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/psCommon.h"

#include <utility>

namespace quarn {
namespace ps {

// The particle's part of the texture (a tile of an H x V atlas, in sequence
// or at random, flipped on request), a random opaque colour, and the colour
// and texture-transform tracks over life or over age. The tile counter only
// grows, across restarts too, so a restarted effect goes on with the next
// tile. Tile counts below 1 are taken as 1 (logged at init).
template <class P>
class QNPSColorModel : public virtual IParticleContext<P> {
public:
    QNPSColorModel()
        : m_textureTransformTrack(nullptr), m_diffuseColorTrack(nullptr), m_animKeyMappingType(1),
          m_animOffset(0.0f), m_animOffsetVariation(0.0f), m_animLength(0.0f), m_animLengthVariation(0.0f),
          m_animScaleMultiplier(1.0f), m_animScaleMultiplierVariation(0.0f), m_tintStrength(0), m_tintColor(0),
          m_visibility(0), m_randomColor(0), m_tilesAcross(1), m_tilesDown(1), m_randomTile(0), m_tileCounter(0),
          m_flipU(0), m_flipV(0) {
        this->registerPParameter(m_textureTransformTrack, "TextureTransformTrack");
        this->registerPParameter(m_diffuseColorTrack, "DiffuseColorTrack");
        this->registerPParameter(m_animKeyMappingType, "AnimKeyMappingType");
        this->registerPParameter(m_animOffset, "AnimOffset");
        this->registerPParameter(m_animOffsetVariation, "AnimOffsetVariation");
        this->registerPParameter(m_animLength, "AnimLength");
        this->registerPParameter(m_animLengthVariation, "AnimLengthVariation");
        this->registerPParameter(m_animScaleMultiplier, "AnimScaleMultiplier");
        this->registerPParameter(m_animScaleMultiplierVariation, "AnimScaleMultiplierVariation");
        this->registerPParameter(m_tintStrength, "TintStrength");
        this->registerPParameter(m_tintColor, "TintColor");
        this->registerPParameter(m_visibility, "Visibility");
        this->registerPParameter(m_randomColor, "RandomColor");
        this->registerPParameter(m_tilesAcross, "TextureSubDiviseH");
        this->registerPParameter(m_tilesDown, "TextureSubDiviseV");
        this->registerPParameter(m_randomTile, "TextureSubDiviseRandomPick");
        this->registerPParameter(m_flipU, "FlipU");
        this->registerPParameter(m_flipV, "FlipV");
    }

    bool hasColorAnimationTrack() override { return m_diffuseColorTrack != nullptr; }

    void initPColorModel() override {
        if (m_tilesAcross < 1 || m_tilesDown < 1) {
            os::Printer::logf(ELL_WARNING, "particle system: texture tiles %d x %d, counts below 1 taken as 1",
                              m_tilesAcross, m_tilesDown);
            m_tilesAcross = m_tilesAcross < 1 ? 1 : m_tilesAcross;
            m_tilesDown = m_tilesDown < 1 ? 1 : m_tilesDown;
        }
    }

    void initPColor(u32 first, u32 last) override {
        PSRandom& random = this->getPRand();
        const bool animated = m_textureTransformTrack || m_diffuseColorTrack;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            pickTile(particle, random);
            if (m_flipU)
                std::swap(particle.TexRect[P::ETR_LEFT], particle.TexRect[P::ETR_RIGHT]);
            if (m_flipV)
                std::swap(particle.TexRect[P::ETR_TOP], particle.TexRect[P::ETR_BOTTOM]);
            if (animated)
                drawAnimationSpan(particle, random);
        }
        if (!m_randomColor)
            return;
        for (u32 i = first; i < last; ++i) {
            const f32 r = random.Randf();
            const f32 g = random.Randf();
            const f32 b = random.Randf();
            this->m_particles[i].Color = video::SColor((u32)(s32)(r * 255.0f), (u32)(s32)(g * 255.0f),
                                                       (u32)(s32)(b * 255.0f), 255);
        }
    }

    void applyPColor(u32 first, u32 last) override {
        if (!m_textureTransformTrack && !m_diffuseColorTrack)
            return;
        const IAnimationSampler& sampler = this->getAnimationSampler();
        const void* database = this->m_animationDatabase;
        const s32 transformLength =
            m_textureTransformTrack ? sampler.getLength(m_textureTransformTrack, database, 0) : 0;
        const s32 colorLength = m_diffuseColorTrack ? sampler.getLength(m_diffuseColorTrack, database, 0) : 0;
        // The transform's key search goes on from particle to particle.
        s32 transformHint = 0;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            const f32 position = m_animKeyMappingType == 1 ? particle.Age / particle.Life + particle.AnimOffset
                                                           : particle.AnimOffset + particle.Age;
            if (m_textureTransformTrack) {
                // Translation u, v, rotation, scale u, v.
                f32 value[5] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
                sampler.getValue(m_textureTransformTrack, database, psToInt(position * (f32)transformLength), value,
                                 transformHint, false);
                setTextureTransform(particle.TexTransform, value);
            }
            if (m_diffuseColorTrack) {
                s32 hint = psToInt((f64)(position * 1000.0f) / 33.333332);
                sampler.getValue(m_diffuseColorTrack, database, psToInt(position * (f32)colorLength), &particle.Color,
                                 hint, true);
            }
        }
    }

private:
    // A tile of the atlas when it has more than one; the default rectangle
    // (0, 0)-(1, 1) otherwise.
    void pickTile(P& particle, PSRandom& random) {
        const s64 across = m_tilesAcross < 1 ? 1 : m_tilesAcross;
        const s64 down = m_tilesDown < 1 ? 1 : m_tilesDown;
        if (across <= 1 && down <= 1)
            return;
        const s64 tiles = across * down;
        s64 index;
        if (m_randomTile > 0) {
            const f32 u = random.Randf();
            index = (s64)psToInt(u * (f32)tiles);
            // A draw of exactly 1 would name the tile past the last.
            if (index >= tiles)
                index = tiles - 1;
        } else {
            index = (s64)(m_tileCounter % (u64)tiles);
            ++m_tileCounter;
        }
        const s64 column = index % across;
        const s64 row = index / across;
        const f32 width = 1.0f / (f32)across;
        const f32 height = 1.0f / (f32)down;
        particle.TexRect[P::ETR_LEFT] = width * (f32)column;
        particle.TexRect[P::ETR_TOP] = height * (f32)row;
        particle.TexRect[P::ETR_RIGHT] = width * (f32)(column + 1);
        particle.TexRect[P::ETR_BOTTOM] = height * (f32)(row + 1);
    }

    // The offset first, then the length; each draws only when its relative
    // variation gives a non-zero span.
    void drawAnimationSpan(P& particle, PSRandom& random) {
        const f32 offsetSpan = m_animOffset * m_animOffsetVariation;
        const f32 lengthSpan = m_animLength * m_animLengthVariation;
        particle.AnimOffset = m_animOffset;
        if (offsetSpan != 0.0f)
            particle.AnimOffset = m_animOffset + offsetSpan * (random.Randf() - 0.5f);
        particle.AnimLength = m_animLength;
        if (lengthSpan != 0.0f)
            particle.AnimLength = m_animLength + lengthSpan * (random.Randf() - 0.5f);
    }

    const void* m_textureTransformTrack;
    const void* m_diffuseColorTrack;
    // 1: the tracks run once over the particle's life; else once per second.
    s32 m_animKeyMappingType;
    f32 m_animOffset;
    // Relative.
    f32 m_animOffsetVariation;
    f32 m_animLength;
    // Relative.
    f32 m_animLengthVariation;
    // Held for the owner; no model here reads them.
    f32 m_animScaleMultiplier;
    f32 m_animScaleMultiplierVariation;
    u32 m_tintStrength;
    u32 m_tintColor;
    u32 m_visibility;
    s32 m_randomColor;
    s32 m_tilesAcross;
    s32 m_tilesDown;
    s32 m_randomTile;
    // The next tile in sequence; never reset, not even by init.
    u64 m_tileCounter;
    s32 m_flipU;
    s32 m_flipV;
};

} // namespace ps
} // namespace quarn
