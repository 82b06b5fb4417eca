#pragma once

namespace quarn {
namespace scene {

// The two particle node classes (the classic one here, the Collada one
// above the scene graph) keep one buffer shared by all their nodes. Each
// installs the function that frees it; a scene manager calls them when it
// is destroyed. None installed: nothing to free.
enum E_SHARED_PARTICLE_BUFFER {
    ESPB_CLASSIC = 0,
    ESPB_COLLADA,
    ESPB_COUNT
};

typedef void (*SharedParticleBufferRelease)();

// Null removes the kind's function; an unknown kind is ignored.
void setSharedParticleBufferRelease(E_SHARED_PARTICLE_BUFFER kind, SharedParticleBufferRelease release);
// Frees both kinds' buffers, classic first.
void releaseSharedParticleBuffers();

} // namespace scene
} // namespace quarn
