#pragma once

#include "quarn/core/Printer.h"
#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/BehaviorModels/PColorTracks.h"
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
class QNPSColorModel : public PColorTracks<P> {
public:
    QNPSColorModel()
        : PColorTracks<P>(PColorTracks<P>::EKM_OVER_LIFE, 1.0f), m_tintStrength(0), m_tintColor(0),
          m_visibility(0), m_randomColor(0), m_tilesAcross(1), m_tilesDown(1), m_randomTile(0), m_tileCounter(0),
          m_flipU(0), m_flipV(0) {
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
        const bool animated = this->isAnimated();
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            pickTile(particle, random);
            if (m_flipU)
                std::swap(particle.TexRect[P::ETR_LEFT], particle.TexRect[P::ETR_RIGHT]);
            if (m_flipV)
                std::swap(particle.TexRect[P::ETR_TOP], particle.TexRect[P::ETR_BOTTOM]);
            if (animated)
                this->drawAnimationSpan(particle, random);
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
        if (!this->isAnimated())
            return;
        const IAnimationSampler& sampler = this->getAnimationSampler();
        const void* database = this->m_animationDatabase;
        const void* transformTrack = this->m_textureTransformTrack;
        const void* colorTrack = this->m_diffuseColorTrack;
        const s32 transformLength = transformTrack ? sampler.getLength(transformTrack, database, 0) : 0;
        const s32 colorLength = colorTrack ? sampler.getLength(colorTrack, database, 0) : 0;
        const bool overLife = this->m_animKeyMappingType == PColorTracks<P>::EKM_OVER_LIFE;
        s32 transformHint = 0;
        for (u32 i = first; i < last; ++i) {
            P& particle = this->m_particles[i];
            // The tracks run from 0 to 1 over the life or over each second.
            const f32 position =
                overLife ? particle.Age / particle.Life + particle.AnimOffset : particle.AnimOffset + particle.Age;
            this->sampleTracks(particle, transformTrack, psToInt(position * (f32)transformLength), transformHint,
                               colorTrack, psToInt(position * (f32)colorLength),
                               psToInt((f64)(position * 1000.0f) / 33.333332));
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

    // Held for the owner; no model here reads them.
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
