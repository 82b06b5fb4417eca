/*
 * Keeps one release callback per shared particle buffer kind and runs those that are set; a kind
 * outside the table is ignored on registration.
 */
#include "quarn/scene/sharedParticleBuffers.h"

namespace quarn {
namespace scene {

namespace {
SharedParticleBufferRelease s_releases[ESPB_COUNT] = {0, 0};
} // namespace

void setSharedParticleBufferRelease(E_SHARED_PARTICLE_BUFFER kind, SharedParticleBufferRelease release) {
    if ((unsigned)kind < ESPB_COUNT)
        s_releases[kind] = release;
}

// Callbacks stay registered afterwards, so a second call runs them again.
void releaseSharedParticleBuffers() {
    for (SharedParticleBufferRelease release : s_releases) {
        if (release)
            release();
    }
}

} // namespace scene
} // namespace quarn
