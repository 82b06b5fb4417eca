#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/CParticleParameterRegistry.h"
#include "quarn/particlesystem/IAnimationSampler.h"
#include "quarn/particlesystem/PForce.h"
#include "quarn/particlesystem/PSRandom.h"
#include "quarn/particlesystem/psCommon.h"
#include "quarn/particlesystem/SOverLifeSlot.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarn {
namespace video {
class CVertexStreams;
} // namespace video

namespace ps {

class PRenderData;

// The shared state of one behaviour-model particle system: the particle
// array, the named-parameter registry, the clock and the billboard
// orientation. Every model (generation, size, colour, emitter, motion,
// forces, spin, life, render data) and the system itself derive virtually
// from it, so a composed system holds exactly one context.
//
// The context declares every model hook with a default that does nothing (a
// range hook leaves its particles as they are, generateParticles bears
// none, the render hooks give null), and each model overrides the hooks of
// its own group; only the generator and the world matrix, which the system
// provides, have no default. Two models overriding one
// hook leave it without a final overrider, which the compiler refuses, so a
// composed system has exactly one implementation of each. A model reaches
// the system and the other models only through these hooks.
//
// Ranges are half-open [first, last) positions in the particle array.
template <class P>
class IParticleContext {
public:
    typedef P Particle;
    typedef std::vector<P, core::SAllocator<P>> ParticleArray;

    IParticleContext()
        : m_alignToMotion(0), m_axesInLocalSpace(0), m_currentTime(0.0f), m_previousTime(0.0f),
          m_timeStep(0.0f), m_localSpace(0), m_animationDatabase(nullptr), m_animationSampler(nullptr) {
        m_lockAxisFlag[0] = m_lockAxisFlag[1] = 0;
        m_registry.add("AnimationDatabase", &m_animationDatabase);
    }
    virtual ~IParticleContext() {}

    IParticleContext(const IParticleContext&) = delete;
    IParticleContext& operator=(const IParticleContext&) = delete;

    // Render data (the render-data model).
    virtual PRenderData* getRenderData(s32) { return nullptr; }
    virtual video::CVertexStreams* getRenderVertexStreams() { return nullptr; }
    virtual u32 getRenderBufferSizeNeeded() const { return 0; }
    virtual void setRenderBuffer(void*, u32) {}
    // The system's generator; the caller advances it.
    virtual PSRandom& getPRand() = 0;
    // Whether the colour model has a colour track.
    virtual bool hasColorAnimationTrack() { return false; }
    // The owner's world matrix, null for none (the identity).
    virtual const core::matrix4* getWorldMatrixPtr() const = 0;

    // Generation: the model-wide init, and this update's births, returning
    // the position of the first new particle (the end when none is born).
    virtual void initGenerationModel() {}
    virtual u32 generateParticles() { return getParticleCount(); }
    virtual void initPSizeModel() {}
    virtual void initPSize(u32, u32) {}
    virtual void applyPSize(u32, u32) {}
    virtual void initPColorModel() {}
    virtual void initPColor(u32, u32) {}
    virtual void applyPColor(u32, u32) {}
    virtual void initPEmitterModel() {}
    virtual void initPPosition(u32, u32) {}
    virtual void initPMotionModel() {}
    virtual void initPMotion(u32, u32) {}
    virtual void applyPMotion(u32, u32) {}
    // Forces: added forces are owned by the forces model (a system without
    // one drops them at once); removal by a pattern's key or by position.
    virtual s32 addPForce(PForce<P>* force) {
        os::Printer::logf(ELL_WARNING, "particle system: no forces model, force dropped");
        delete force;
        return 0;
    }
    virtual void removePForce(const PForce<P>*) {}
    virtual void removePForce(s32) {}
    virtual void initPForcesModel() {}
    virtual void initPForces(u32, u32) {}
    virtual void applyPForces(u32, u32) {}
    virtual void initPSpinModel() {}
    virtual void initPSpin(u32, u32) {}
    virtual void applyPSpin(u32, u32) {}
    virtual void initPLifeModel() {}
    virtual void initPLife(u32, u32) {}
    virtual void applyPLife(u32, u32) {}
    virtual void initPRenderDataModel() {}
    virtual void initPRenderData(u32, u32) {}
    virtual void applyPRenderData(u32, u32) {}

    static u32 hashString(const char* name) { return CParticleParameterRegistry::hashString(name); }

    // Stores the float through the address registered for the name. An
    // unknown name writes nothing (and leaves a null entry in the registry).
    // Only float parameters are written this way; others go through
    // getParameter with the type of the model's parameter table.
    void setParameter(const char* name, f32 value) {
        void* field = m_registry.find(name);
        if (field)
            std::memcpy(field, &value, sizeof(value));
    }
    // The address registered for the name, or null for an unknown name.
    void* getParameter(const char* name) { return m_registry.find(name); }
    const CParticleParameterRegistry& getRegistry() const { return m_registry; }

    // Billboard orientation: locks axis 0 or 1 to the given axis, stored
    // normalised and halved (a zero axis stays zero).
    void lockAxis(u32 index, const core::vector3d<f32>& axis) {
        if (index > 1) {
            os::Printer::logf(ELL_ERROR, "particle system: no lock axis %u, only 0 and 1", index);
            return;
        }
        m_lockAxisFlag[index] = 1;
        core::vector3d<f32> half(axis);
        half.normalize();
        m_lockAxis[index] = half * 0.5f;
    }
    bool isAxisLocked(u32 index) const { return index <= 1 && m_lockAxisFlag[index] != 0; }
    const core::vector3d<f32>& getLockAxis(u32 index) const { return m_lockAxis[index > 1 ? 1 : index]; }

    // The sampler of the owner's animations; null samples nothing.
    void setAnimationSampler(const IAnimationSampler* sampler) { m_animationSampler = sampler; }

    const ParticleArray& getParticles() const { return m_particles; }
    u32 getParticleCount() const { return (u32)m_particles.size(); }
    f32 getTime() const { return m_currentTime; }
    f32 getTimeStep() const { return m_timeStep; }

protected:
    // Registers a model's field under a name; the first registration of a
    // hash wins. Models call it from their constructors.
    template <class T>
    void registerPParameter(T& field, const char* name) {
        m_registry.add(name, &field);
    }

    // The most particles a generation model keeps alive for its MaxParticles:
    // a negative count (a variation larger than the count) is taken as 1,
    // never as 0 (no limit); a count above the framework's limit as the
    // limit. Both are logged.
    static s32 clampMaxParticles(s64 count) {
        if (count < 0) {
            os::Printer::logf(ELL_WARNING, "particle system: maximum particle count %lld is negative, using 1",
                              (long long)count);
            return 1;
        }
        if (count > PS_PARTICLE_LIMIT) {
            os::Printer::logf(ELL_WARNING, "particle system: maximum particle count %lld is above the limit %d",
                              (long long)count, PS_PARTICLE_LIMIT);
            return PS_PARTICLE_LIMIT;
        }
        return (s32)count;
    }

    // Empties the particle array, gives its storage back and reserves room
    // for maxParticles records (none for 0, no limit).
    void resetParticleStorage(s32 maxParticles) {
        ParticleArray().swap(m_particles);
        if (maxParticles > 0)
            m_particles.reserve((std::size_t)maxParticles);
    }

    // Appends up to due default records, never more than maxParticles alive
    // (0: the framework's limit; a negative maximum written after init
    // counts as 1) nor more than the framework's limit whatever the maximum,
    // and returns the position of the first new one: the end of the array
    // when none is born. A maximum lowered below the live count bears none
    // and cuts none. Both generation models bear through it.
    u32 appendParticles(s64 due, s32 maxParticles) {
        const u32 count = getParticleCount();
        if (due <= 0)
            return count;
        const s64 limit = maxParticles > 0 ? std::min((s64)maxParticles, (s64)PS_PARTICLE_LIMIT)
                                           : (maxParticles < 0 ? 1 : PS_PARTICLE_LIMIT);
        s64 total = (s64)count + due;
        if (total > limit)
            total = limit;
        if (total <= (s64)count)
            return count;
        m_particles.resize((std::size_t)total);
        return count;
    }

    const IAnimationSampler& getAnimationSampler() const {
        return m_animationSampler ? *m_animationSampler : getNullAnimationSampler();
    }

    // Samples a particle's tracks: the texture-transform track without
    // interpolation, its key search going on from transformHint (shared by
    // the particles of one call), and the colour track interpolated from
    // colourHint, written straight into the colour. A null track is skipped.
    void sampleTracks(P& particle, const void* transformTrack, s32 transformTimeMs, s32& transformHint,
                      const void* colourTrack, s32 colourTimeMs, s32 colourHint) const {
        const IAnimationSampler& sampler = getAnimationSampler();
        if (transformTrack) {
            // Translation u, v, rotation, scale u, v.
            f32 value[5] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
            sampler.getValue(transformTrack, m_animationDatabase, transformTimeMs, value, transformHint, false);
            setTextureTransform(particle.TexTransform, value);
        }
        if (colourTrack)
            sampler.getValue(colourTrack, m_animationDatabase, colourTimeMs, &particle.Color, colourHint, true);
    }

    // A scale that may follow a curve over the particle's normalised age:
    // the constant while the flag is off, 0 for a set flag without a curve,
    // else the curve sampled at age / life (only called on live particles,
    // whose life is above 0).
    f32 sampleOverLife(s32 flag, const SOverLifeSlot& slot, const P& particle) const {
        if (flag <= 0)
            return slot.getConstant();
        const void* curve = slot.getCurve();
        if (!curve)
            return 0.0f;
        const IAnimationSampler& sampler = getAnimationSampler();
        const f32 t = particle.Age / particle.Life;
        s32 hint = psToInt((f64)(t * 1000.0f) / 33.333332);
        f32 value = 0.0f;
        const s32 length = sampler.getLength(curve, m_animationDatabase, 0);
        sampler.getValue(curve, m_animationDatabase, psToInt((f32)length * t), &value, hint, true);
        return value;
    }

    u8 m_lockAxisFlag[2];
    core::vector3d<f32> m_lockAxis[2];
    u8 m_alignToMotion;
    u8 m_axesInLocalSpace;
    ParticleArray m_particles;
    CParticleParameterRegistry m_registry;
    f32 m_currentTime;
    f32 m_previousTime;
    f32 m_timeStep;
    u8 m_localSpace;
    // Written by the owner through the registry ("AnimationDatabase").
    const void* m_animationDatabase;

private:
    const IAnimationSampler* m_animationSampler;
};

} // namespace ps
} // namespace quarn
