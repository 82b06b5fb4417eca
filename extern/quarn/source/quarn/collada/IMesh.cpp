/*
 * Supplies the defaults for meshes that need no per-frame work: the hooks do nothing, each buffer
 * is reported ready, and the world matrix reaches a non-null driver unchanged.
 */
#include "quarn/collada/IMesh.h"

#include "quarn/video/driver/ETransformationState.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace collada {

void IMesh::onAnimate(u32) {}

u32 IMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP, video::IVideoDriver*, u32) { return EPBR_READY; }

void IMesh::releaseProcessBuffer(video::IVideoDriver*, u32) {}

void IMesh::init(video::IVideoDriver*, bool) {}

void IMesh::setTransform(video::IVideoDriver* driver, const core::matrix4& world) {
    if (driver)
        driver->setTransform(video::ETS_WORLD, world);
}

} // namespace collada
} // namespace quarn
