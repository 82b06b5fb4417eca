#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

// One particle of a game particle system. Times are milliseconds of the
// scene's animation clock; velocities are units per millisecond.
struct SFpsParticle {
    quarn::core::vector3df pos;
    quarn::core::vector3df lastPos;
    quarn::core::vector3df vector;
    quarn::u32 startTime;
    quarn::u32 endTime;
    quarn::video::SColor color;
    quarn::video::SColor startColor;
    quarn::core::vector3df startVector;
    float spin;
    float spinRange;
    float startSpin;
    quarn::core::vector3df rotationSpeed;
    quarn::core::vector3df rotation;
    quarn::core::dimension2df size;
    quarn::core::dimension2df sizeRange;
    quarn::core::dimension2df startSize;
    float startRotation;
};

// The fixed pool of one system: allocated once, removal moves the last live
// particle into the hole, so a step never allocates.
class CParticleArray {
public:
    enum { CAPACITY = 100 };

    CParticleArray() : m_particles(new SFpsParticle[CAPACITY]()), m_count(0) {}
    ~CParticleArray() { delete[] m_particles; }
    CParticleArray(const CParticleArray&) = delete;
    CParticleArray& operator=(const CParticleArray&) = delete;

    quarn::u32 size() const { return m_count; }
    quarn::u32 getAvailable() const { return CAPACITY - m_count; }
    // The record at the end, not cleared: fields the emitter leaves keep the
    // values of the particle that lived there before. Callers check
    // getAvailable first.
    SFpsParticle& addNew() { return m_particles[m_count++]; }
    void erase(quarn::u32 index) {
        m_particles[index] = m_particles[m_count - 1];
        --m_count;
    }
    void clear() { m_count = 0; }

    SFpsParticle& operator[](quarn::u32 index) { return m_particles[index]; }
    const SFpsParticle& operator[](quarn::u32 index) const { return m_particles[index]; }

private:
    SFpsParticle* m_particles;
    quarn::u32 m_count;
};
