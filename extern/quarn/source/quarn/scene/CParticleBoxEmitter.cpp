/*
 * Emits particles from points drawn inside an axis-aligned box, while rate, colours, lifetimes and
 * direction sit in the shared emitter settings. Saving writes half the box's extent followed by
 * those settings, and loading builds a box centred on the origin from that half extent.
 */
#include "quarn/scene/CParticleBoxEmitter.h"

#include "particleMath.h"

#include "quarn/io/attributes/IAttributes.h"

namespace quarn {
namespace scene {

namespace {

// The test is written so that zero, negatives and not-a-number give 1; a loaded box therefore has
// a positive size on each axis.
f32 positiveOrOne(f32 value) { return value > 0 ? value : 1.0f; }

} // namespace

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                         u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                         video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
                                         u32 maxLifeTime, s32 maxAngleDegrees)
    : CParticleShapeEmitter<IParticleBoxEmitter>(SParticleEmitterSettings(direction, minParticlesPerSecond,
                                                                          maxParticlesPerSecond, minStartColor,
                                                                          maxStartColor, minLifeTime, maxLifeTime,
                                                                          maxAngleDegrees)),
      m_box(box) {}

core::vector3df CParticleBoxEmitter::samplePosition() {
    const core::vector3df& low = m_box.MinEdge;
    const core::vector3df extent = m_box.MaxEdge - m_box.MinEdge;
    // One draw per axis, in order; the arguments of a call have no order.
    const f32 x = low.X + particleMath::drawOffset(extent.X);
    const f32 y = low.Y + particleMath::drawOffset(extent.Y);
    const f32 z = low.Z + particleMath::drawOffset(extent.Z);
    return core::vector3df(x, y, z);
}

void CParticleBoxEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    // Edges (-10, 0, -10) and (5, 30, 10) are written as (7.5, 15, 10).
    out->addVector3d("Box", (m_box.MaxEdge - m_box.MinEdge) * 0.5f, false);
    m_settings.serialize(out);
}

s32 CParticleBoxEmitter::deserializeAttributes(s32, io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    if (!in)
        return -1;
    // Read by name, so the start index is ignored. A read value of (2, 0, 3) gives edges (-2, -1,
    // -3) and (2, 1, 3).
    const core::vector3df read = in->getVector3d("Box");
    const core::vector3df half(positiveOrOne(read.X), positiveOrOne(read.Y), positiveOrOne(read.Z));
    m_box.MinEdge = -half;
    m_box.MaxEdge = half;
    return m_settings.deserialize(in);
}

} // namespace scene
} // namespace quarn
