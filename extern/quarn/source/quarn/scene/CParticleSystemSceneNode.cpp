/*
 * Runs a particle system as a scene node: it owns the live particles, one emitter that supplies
 * new ones, and a list of affectors that alter them on each update. The create methods only build
 * emitters and affectors; setEmitter and addAffector attach them, each taking its own reference.
 * Animation drives the updates, and registration queues the node while particles are alive. Saving
 * writes the emitter and then the affectors, an order that loading relies on, and cloning copies
 * the emitter but shares the affectors.
 */
#include "quarn/scene/CParticleSystemSceneNode.h"

// One update (doParticleSystem) runs in this order: emit, run the affectors,
// then age and move the particles while gathering the box, pad the box and,
// for global particles, bring it back into node space. Emission and the
// affectors are skipped on the first update (it only arms the clock), the
// affectors and the box whenever no particle is alive. Global particles are
// placed in world space when emitted and never follow the node afterwards;
// their velocity stays as the emitter gave it, only the start velocity is
// turned by the node's rotation and scale.

#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "quarn/scene/CParticleAttractionAffector.h"
#include "quarn/scene/CParticleBoxEmitter.h"
#include "quarn/scene/CParticleCylinderEmitter.h"
#include "quarn/scene/CParticleFadeOutAffector.h"
#include "quarn/scene/CParticleGravityAffector.h"
#include "quarn/scene/CParticleMeshEmitter.h"
#include "quarn/scene/CParticlePointEmitter.h"
#include "quarn/scene/CParticleRingEmitter.h"
#include "quarn/scene/CParticleRotationAffector.h"
#include "quarn/scene/CParticleSizeAffector.h"
#include "quarn/scene/CParticleSphereEmitter.h"
#include "quarn/scene/CParticleSpinAffector.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/IAnimatedMeshSceneNode.h"
#include "quarn/scene/ESceneNodeRenderPass.h"

#include <algorithm>

namespace quarn {
namespace scene {

// Each name stands at the index of its enumerator, so the order must follow the enum. The closing
// 0 sits at EPET_COUNT, the value saved for a node without an emitter.
const c8* const ParticleEmitterTypeNames[EPET_COUNT + 1] = {"Point", "AnimatedMesh", "Box",   "Cylinder",
                                                             "Mesh",  "Ring",         "Sphere", 0};
// The same rule holds here; "None" comes first and also serves as the entry that closes a saved
// list.
const c8* const ParticleAffectorTypeNames[EPAT_COUNT + 1] = {"None", "Attract", "FadeOut", "Gravity",
                                                              "Rotate", "Size",  "Spin",    0};

namespace {

const core::dimension2df DefaultParticleSize(5, 5);
const f32 DefaultTransparency = 1.0f;
// The render data the node registers with; it draws nothing either way.
void* const RenderData = reinterpret_cast<void*>(1);
// The bit of the save options that closes the affector list with "None".
const s32 CloseAffectorListFlag = io::SAttributeReadWriteOptions::EF_VALUES_ONLY;

// What loading makes before the emitter and affectors read their own
// settings.
const core::vector3df RestoredDirection(0, 0.03f, 0);
const u32 RestoredMinRate = 5;
const u32 RestoredMaxRate = 10;
const video::SColor RestoredMinColor(0, 0, 0, 255);
const video::SColor RestoredMaxColor(255, 255, 255, 255);
const u32 RestoredMinLife = 2000;
const u32 RestoredMaxLife = 4000;
const s32 RestoredMaxAngle = 0;
// Only a placeholder: loading a box emitter always replaces both edges.
const core::aabbox3df RestoredBox(-10, 0, -10, 5, 30, 10);
const u32 RestoredAffectorTime = 1000;
const core::vector3df RestoredGravity(0, -0.03f, 0);

// Pi divided by 180, used by clone to turn degrees into the radians it passes to the constructor.
const f32 DegreesToRadians = 0.017453292f;

template <class T>
T* grabbed(T* object) {
    if (object)
        object->grab();
    return object;
}

} // namespace

// The first argument is ignored. A last update time of 0 marks the clock as not yet armed, which
// doParticleSystem tests for.
CParticleSystemSceneNode::CParticleSystemSceneNode(bool, s32 id, const core::vector3df& position,
                                                   const core::vector3df& rotation, const core::vector3df& scale)
    : IParticleSystemSceneNode(id, position, core::quaternion(rotation), scale),
      m_particleSize(DefaultParticleSize), m_lastUpdateTime(0), m_box(-1, -1, -1, 1, 1, 1),
      m_billboardType(EPBT_DEFAULT), m_particlesAreGlobal(true), m_transparency(DefaultTransparency) {}

CParticleSystemSceneNode::~CParticleSystemSceneNode() {
    // The emitter is released while m_emitterNode is still held, because a copied animated mesh
    // emitter borrows that node.
    m_emitter.reset();
    // The affectors are plain pointers, so the vector's own destructor would free the list without
    // giving back the references.
    removeAllAffectors();
}

// Passing 0 detaches the emitter; particles already alive carry on.
void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter) {
    // The intrusive pointer takes the new reference before dropping the old.
    m_emitter = emitter;
}

// Takes a reference of its own, so the caller still has to drop the one from creation. Null is
// ignored. An affector added twice is listed twice, runs twice per update and is dropped twice on
// removal.
void CParticleSystemSceneNode::addAffector(IParticleAffector* affector) {
    if (!affector)
        return;
    affector->grab();
    m_affectors.push_back(affector);
}

void CParticleSystemSceneNode::removeAllAffectors() {
    std::vector<IParticleAffector*> affectors;
    // The member list is emptied before the first drop, so code that runs when an affector is
    // destroyed finds no pointer to it here.
    affectors.swap(m_affectors);
    for (IParticleAffector* affector : affectors)
        affector->drop();
}

// As with the other create methods, the result is not attached and the caller holds the reference
// it was created with: pass it to setEmitter, then drop it. The emitter borrows the scene node, so
// the caller must keep that node alive.
IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
    u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
    u32 maxLifeTime, s32 maxAngleDegrees) {
    return new CParticleAnimatedMeshSceneNodeEmitter(node, useNormalDirection, direction, normalDirectionModifier,
                                                     mbNumber, everyMeshVertex, minParticlesPerSecond,
                                                     maxParticlesPerSecond, minStartColor, maxStartColor,
                                                     minLifeTime, maxLifeTime, maxAngleDegrees);
}

// The box is given in node space; emit moves the positions into world space when the particles are
// global.
IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(const core::aabbox3df& box,
                                                                const core::vector3df& direction,
                                                                u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                                video::SColor minStartColor,
                                                                video::SColor maxStartColor, u32 minLifeTime,
                                                                u32 maxLifeTime, s32 maxAngleDegrees) {
    return new CParticleBoxEmitter(box, direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                   maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

// The normal is used as given, so its length scales the sweep: with normal (0, 2, 0), a drawn
// sweep of 5 moves the particle by 10.
IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length, bool outlineOnly,
    const core::vector3df& direction, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
    video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
    s32 maxAngleDegrees) {
    return new CParticleCylinderEmitter(center, radius, normal, length, outlineOnly, direction,
                                        minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                        maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

// The emitter shares the mesh through a counted pointer, unlike the animated mesh kind, which
// borrows its node.
IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection, const core::vector3df& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
    u32 maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime,
    u32 maxLifeTime, s32 maxAngleDegrees) {
    return new CParticleMeshEmitter(mesh, useNormalDirection, direction, normalDirectionModifier, mbNumber,
                                    everyMeshVertex, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                    maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

// Particles start at the node's origin, so for global particles they appear at the node's
// position.
IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(const core::vector3df& direction,
                                                               u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                               video::SColor minStartColor,
                                                               video::SColor maxStartColor, u32 minLifeTime,
                                                               u32 maxLifeTime, s32 maxAngleDegrees) {
    return new CParticlePointEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                     maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

// Radius and thickness are measured along each of X and Z, so a radius of 10 puts the middle of
// the band about 14.1 from the centre.
IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(const core::vector3df& center, f32 radius,
                                                                  f32 ringThickness,
                                                                  const core::vector3df& direction,
                                                                  u32 minParticlesPerSecond,
                                                                  u32 maxParticlesPerSecond,
                                                                  video::SColor minStartColor,
                                                                  video::SColor maxStartColor, u32 minLifeTime,
                                                                  u32 maxLifeTime, s32 maxAngleDegrees) {
    return new CParticleRingEmitter(center, radius, ringThickness, direction, minParticlesPerSecond,
                                    maxParticlesPerSecond, minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                    maxAngleDegrees);
}

// The radius bounds each axis of the diagonal, so a radius of 10 lets particles start up to about
// 17.3 from the centre.
IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(const core::vector3df& center, f32 radius,
                                                                      const core::vector3df& direction,
                                                                      u32 minParticlesPerSecond,
                                                                      u32 maxParticlesPerSecond,
                                                                      video::SColor minStartColor,
                                                                      video::SColor maxStartColor, u32 minLifeTime,
                                                                      u32 maxLifeTime, s32 maxAngleDegrees) {
    return new CParticleSphereEmitter(center, radius, direction, minParticlesPerSecond, maxParticlesPerSecond,
                                      minStartColor, maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleAttractionAffector* CParticleSystemSceneNode::createAttractionAffector(const core::vector3df& point,
                                                                                f32 speed, bool attract,
                                                                                bool affectX, bool affectY,
                                                                                bool affectZ) {
    return new CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

// A time of 0 is raised to 1 ms by the affector.
IParticleFadeOutAffector* CParticleSystemSceneNode::createFadeOutParticleAffector(const video::SColor& targetColor,
                                                                                  u32 fadeOutTimeMs) {
    return new CParticleFadeOutAffector(targetColor, fadeOutTimeMs);
}

// With a time of 0, a particle has the gravity vector only in the update of its birth, and its
// start vector from then on.
IParticleGravityAffector* CParticleSystemSceneNode::createGravityAffector(const core::vector3df& gravity,
                                                                          u32 timeForceLostMs) {
    return new CParticleGravityAffector(gravity, timeForceLostMs);
}

// Speeds are in degrees per second about each axis through the pivot; an axis with speed 0 is
// skipped.
IParticleRotationAffector* CParticleSystemSceneNode::createRotationAffector(const core::vector3df& degreesPerSecond,
                                                                            const core::vector3df& pivot) {
    return new CParticleRotationAffector(degreesPerSecond, pivot);
}

// A time of 0 for growing or fading switches that ramp off.
IParticleSizeAffector* CParticleSystemSceneNode::createSizeAffector(f32 targetSize, f32 variation,
                                                                    u32 growForTimeMs, u32 fadeForTimeMs) {
    return new CParticleSizeAffector(targetSize, variation, growForTimeMs, fadeForTimeMs);
}

// A spin time of 0 means 1000 ms here; to stop the spin, call setSpinTime with 0 afterwards.
IParticleSpinAffector* CParticleSystemSceneNode::createSpinAffector(u32 spinTimeMs, f32 variation) {
    return new CParticleSpinAffector(spinTimeMs, variation);
}

bool CParticleSystemSceneNode::onRegisterSceneNode() {
    CSceneManager* manager = getSceneManager();
    // An empty system is not queued, and a node without a manager is left alone; the result is
    // true in both cases.
    if (manager && !m_particles.empty())
        manager->registerNodeForRendering(this, m_material, RenderData, ESNRP_AUTOMATIC, 0,
                                          CSceneManager::NodeLayer);
    return true;
}

// The given time goes to the base class only. Particles run on the engine timer, and nothing is
// emitted, moved or removed while that timer is stopped.
void CParticleSystemSceneNode::onAnimate(u32 timeMs) {
    ISceneNode::onAnimate(timeMs);
    if (!os::Timer::isStopped())
        doParticleSystem(os::Timer::getTime());
}

void CParticleSystemSceneNode::render(void*) {}

// The index is ignored, so each one gives the same material. The pointer is returned by reference,
// which lets a caller replace it.
boost::intrusive_ptr<video::CMaterial>& CParticleSystemSceneNode::getMaterial(u32) { return m_material; }

void CParticleSystemSceneNode::doParticleSystem(u32 now) {
    // Without this step the first difference would span the whole time since the clock's zero, and
    // emission and movement would jump.
    if (m_lastUpdateTime == 0) {
        m_lastUpdateTime = now;
        return;
    }
    // Unsigned arithmetic keeps the difference right when the clock wraps: from 4294967290 to 10
    // it is 16.
    const u32 dt = now - m_lastUpdateTime;
    // Stored before the early return below, so time spent without particles does not turn up later
    // as one long step.
    m_lastUpdateTime = now;

    // Emission comes before the affectors because the size and spin affectors draw a particle's
    // variation only when its start time equals now. Run after them, new particles would miss that
    // draw.
    emit(now, dt);
    if (m_particles.empty())
        return;
    // They run in the order they were added, and a later one can overwrite an earlier one:
    // gravity, for instance, sets the velocity anew from the start vector.
    for (IParticleAffector* affector : m_affectors)
        affector->affect(now, m_particles.data(), (u32)m_particles.size());

    const core::matrix4& absolute = getAbsoluteTransformation();
    // The box starts as a single point at the node, in the same space as the particles, so it
    // contains the node even if the whole set expires in this update.
    m_box.reset(m_particlesAreGlobal ? absolute.getTranslation() : core::vector3df(0, 0, 0));
    // Runs after the affectors, so the velocities they set already count for this step.
    ageAndMove(now, dt);

    // Half the larger side covers a particle centred on its position: the default size of 5 by 5
    // adds 2.5 on each side.
    const f32 pad = std::max(m_particleSize.Width, m_particleSize.Height) * 0.5f;
    m_box.MaxEdge += core::vector3df(pad, pad, pad);
    m_box.MinEdge -= core::vector3df(pad, pad, pad);

    // Only the box is converted; the particles stay in world space. Local particles already have
    // their box in node space.
    if (m_particlesAreGlobal) {
        // A transformation that cannot be inverted gives the zero matrix:
        // the box becomes the point at the origin.
        const core::matrix4 toLocal(absolute, core::matrix4::EM4CONST_INVERSE);
        toLocal.transformBoxEx(m_box);
    }
    markBoxDirty();
}

// Hiding the node stops new particles, while those alive go on ageing. The emitter is not called
// meanwhile, so hidden time never reaches it.
void CParticleSystemSceneNode::emit(u32 now, u32 dt) {
    if (!m_emitter || !isVisible() || m_emitter->getMaxParticlesPerSecond() == 0)
        return;
    SParticle* out = 0;
    const s32 count = m_emitter->emitt(now, dt, out);
    if (count <= 0 || !out)
        return;
    const size_t old = m_particles.size();
    // The comparison keeps the unsigned subtraction from wrapping round if the list is already at
    // or above capacity.
    const size_t room = old < ParticleSystemCapacity ? ParticleSystemCapacity - old : 0;
    // With 3 places left and 10 particles offered, the first 3 are taken and the other 7 are
    // discarded.
    const size_t taken = std::min((size_t)count, room);
    // The particles are copied because the buffer belongs to the emitter; the point emitter, for
    // one, refills the same member on its next call.
    m_particles.insert(m_particles.end(), out, out + taken);

    const core::matrix4& absolute = getAbsoluteTransformation();
    // Starts at the old size so that only the newcomers are transformed; doing the older ones
    // again would move them a second time.
    for (size_t i = old; i < m_particles.size(); ++i) {
        SParticle& particle = m_particles[i];
        absolute.rotateVect(particle.startVector);
        // Local particles keep the position the emitter gave them, while the start velocity above
        // is turned in both cases.
        if (m_particlesAreGlobal)
            absolute.transformVect(particle.pos);
    }
}

// Drops expired particles, moves the rest and extends the box by their new positions. The caller
// must have reset the box, since points are only added here.
void CParticleSystemSceneNode::ageAndMove(u32 now, u32 dt) {
    // The step is in milliseconds, so velocities are units per millisecond: (0, 0.03, 0) over 16
    // ms moves a particle up by 0.48.
    const f32 step = (f32)dt;
    size_t kept = 0;
    // Compacting in place keeps the survivors in order, as shifting each
    // removal down would, in one pass.
    for (size_t i = 0; i < m_particles.size(); ++i) {
        SParticle& particle = m_particles[i];
        // A particle whose end is now survives this update.
        if (now > particle.endTime)
            continue;
        // New particles take the full step as well, so they are already away from their emission
        // point after their first update.
        particle.pos += particle.vector * step;
        m_box.addInternalPoint(particle.pos);
        // Until the first removal both indices are equal and no copy is needed. With five
        // particles and the second expired, those at 2, 3 and 4 move to 1, 2 and 3, and four are
        // kept.
        if (kept != i)
            m_particles[kept] = particle;
        ++kept;
    }
    // Shrinking keeps the capacity: steady effects allocate nothing.
    m_particles.resize(kept);
}

// The order of the entries is part of the format: affectors are read back by position, so the
// emitter's settings must come before them and each affector's settings right after its type.
void CParticleSystemSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addBool("GlobalParticles", m_particlesAreGlobal, false);
    out->addFloat("ParticleWidth", m_particleSize.Width, false);
    out->addFloat("ParticleHeight", m_particleSize.Height, false);
    // A missing emitter is still written, because loading returns early without an "Emitter" entry
    // and would leave the old emitter and affectors in place.
    out->addEnum("Emitter", m_emitter ? (s32)m_emitter->getType() : (s32)EPET_COUNT, ParticleEmitterTypeNames,
                 false);
    if (m_emitter)
        m_emitter->serializeAttributes(out, options);
    for (const IParticleAffector* affector : m_affectors) {
        // The type entry tells loading which affector to build and where the settings of the
        // previous one end.
        out->addEnum("Affector", (s32)affector->getType(), ParticleAffectorTypeNames, false);
        affector->serializeAttributes(out, 0);
    }
    // Written only when the options carry the flag; loading builds nothing for this entry.
    if (options && (options->Flags & CloseAffectorListFlag))
        out->addEnum("Affector", (s32)EPAT_NONE, ParticleAffectorTypeNames, false);
}

// Restores the node's own fields by name, then replaces the emitter and the affectors. Live
// particles are not touched here.
void CParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_particlesAreGlobal = in->getBool("GlobalParticles");
    m_particleSize.Width = in->getFloat("ParticleWidth");
    m_particleSize.Height = in->getFloat("ParticleHeight");
    // Without this entry the current emitter and affectors both stay.
    if (!in->existsAttribute("Emitter"))
        return;

    // Cleared before the type is known, so a kind that is not restored leaves no emitter rather
    // than the old one.
    setEmitter(0);
    IParticleEmitter* emitter = 0;
    switch (in->getEnum("Emitter", ParticleEmitterTypeNames)) {
    case EPET_POINT:
        emitter = createPointEmitter(RestoredDirection, RestoredMinRate, RestoredMaxRate, RestoredMinColor,
                                     RestoredMaxColor, RestoredMinLife, RestoredMaxLife, RestoredMaxAngle);
        break;
    case EPET_BOX:
        emitter = createBoxEmitter(RestoredBox, RestoredDirection, RestoredMinRate, RestoredMaxRate,
                                   RestoredMinColor, RestoredMaxColor, RestoredMinLife, RestoredMaxLife,
                                   RestoredMaxAngle);
        break;
    default:
        // The other kinds are not restored: the node stays without one.
        break;
    }
    s32 index = 1;
    if (emitter) {
        setEmitter(emitter);
        // setEmitter has taken its own reference, so this gives back the one from creation and the
        // object stays valid for the next line.
        emitter->drop();
        index = emitter->deserializeAttributes(0, in, 0) + 1;
    }

    removeAllAffectors();
    // Reads one unbroken run of affectors: the first entry with another name ends it, as does an
    // index outside the list.
    while (index >= 0 && index < in->getAttributeCount()) {
        const c8* name = in->getAttributeName(index);
        if (!name || core::stringc(name) != "Affector")
            break;
        const s32 type = in->getEnum(index, ParticleAffectorTypeNames);
        // Steps over the type entry so that the affector starts at its own first setting.
        ++index;
        IParticleAffector* affector = 0;
        switch (type) {
        case EPAT_FADE_OUT:
            // These arguments stand for any setting that the attributes do not supply, as the
            // affector's reader stops at the first missing name.
            affector = createFadeOutParticleAffector(video::SColor(0, 0, 0, 0), RestoredAffectorTime);
            break;
        case EPAT_GRAVITY:
            affector = createGravityAffector(RestoredGravity, RestoredAffectorTime);
            break;
        case EPAT_SIZE:
            affector = createSizeAffector(1.0f, 0.0f, RestoredAffectorTime, 0);
            break;
        case EPAT_SPIN:
            affector = createSpinAffector(RestoredAffectorTime, 0.0f);
            break;
        default:
            // "None", attraction, rotation and unknown kinds are passed over.
            break;
        }
        if (!affector)
            continue;
        // The affector returns the index after the last entry it used, which is where the next
        // type entry is looked for.
        index = affector->deserializeAttributes(index, in, options);
        addAffector(affector);
        // Balances the creation reference; the list now holds the affector.
        affector->drop();
    }
}

// Builds a second node with the same placement and settings, its own material and its own emitter.
// The caller receives the reference from creation.
ISceneNode* CParticleSystemSceneNode::clone() {
    // The rotation goes from quaternion to matrix to degrees, and negative angles are raised by a
    // full turn, so -90 becomes 270, before the change to radians.
    core::vector3df degrees = getRotation().getMatrix().getRotationDegrees();
    if (degrees.X < 0)
        degrees.X += 360;
    if (degrees.Y < 0)
        degrees.Y += 360;
    if (degrees.Z < 0)
        degrees.Z += 360;
    CParticleSystemSceneNode* copy =
        new CParticleSystemSceneNode(false, getID(), getPosition(), degrees * DegreesToRadians, getScale());
    copy->cloneMembers(this);
    // Cloned so that later changes to one node's material do not reach the other.
    if (m_material)
        copy->m_material = m_material->clone();
    // The affectors are shared, not duplicated: both nodes hold a reference to the same objects,
    // and changing one affects both systems.
    for (IParticleAffector* affector : m_affectors)
        copy->addAffector(affector);
    copy->m_particleSize = m_particleSize;
    // If this node's clock is armed, so is the copy's, and its first update emits at once.
    copy->m_lastUpdateTime = m_lastUpdateTime;
    copy->m_particlesAreGlobal = m_particlesAreGlobal;
    // Called on the copy, not on this node, so that a duplicated animated mesh node is kept by the
    // node whose emitter borrows it.
    if (IParticleEmitter* emitter = copy->copyEmitter(m_emitter.get())) {
        copy->setEmitter(emitter);
        emitter->drop();
    }
    return copy;
}

// Builds a new emitter of the same kind and settings and returns it with its creation reference,
// which the caller must drop. The result is 0 for null, for an unlisted kind, and for an object
// that reports a known kind but is not the engine's class.
IParticleEmitter* CParticleSystemSceneNode::copyEmitter(IParticleEmitter* source) {
    if (!source)
        return 0;
    const IParticleEmitter& e = *source;
    // Only the engine's own classes carry the lifetimes and the angle.
    switch (source->getType()) {
    case EPET_POINT:
        // The reported type alone does not prove the class, so the cast is checked before the
        // lifetimes and the angle are read.
        if (const CParticlePointEmitter* point = dynamic_cast<const CParticlePointEmitter*>(source))
            return createPointEmitter(e.getDirection(), e.getMinParticlesPerSecond(), e.getMaxParticlesPerSecond(),
                                      e.getMinStartColor(), e.getMaxStartColor(), point->getMinLifeTime(),
                                      point->getMaxLifeTime(), point->getMaxAngleDegrees());
        break;
    case EPET_BOX:
        if (const CParticleBoxEmitter* box = dynamic_cast<const CParticleBoxEmitter*>(source))
            return createBoxEmitter(box->getBox(), e.getDirection(), e.getMinParticlesPerSecond(),
                                    e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                    box->getMinLifeTime(), box->getMaxLifeTime(), box->getMaxAngleDegrees());
        break;
    case EPET_CYLINDER:
        if (const CParticleCylinderEmitter* c = dynamic_cast<const CParticleCylinderEmitter*>(source))
            return createCylinderEmitter(c->getCenter(), c->getRadius(), c->getNormal(), c->getLength(),
                                         c->getOutlineOnly(), e.getDirection(), e.getMinParticlesPerSecond(),
                                         e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                         c->getMinLifeTime(), c->getMaxLifeTime(), c->getMaxAngleDegrees());
        break;
    case EPET_RING:
        if (const CParticleRingEmitter* ring = dynamic_cast<const CParticleRingEmitter*>(source))
            return createRingEmitter(ring->getCenter(), ring->getRadius(), ring->getRingThickness(),
                                     e.getDirection(), e.getMinParticlesPerSecond(), e.getMaxParticlesPerSecond(),
                                     e.getMinStartColor(), e.getMaxStartColor(), ring->getMinLifeTime(),
                                     ring->getMaxLifeTime(), ring->getMaxAngleDegrees());
        break;
    case EPET_SPHERE:
        if (const CParticleSphereEmitter* sphere = dynamic_cast<const CParticleSphereEmitter*>(source))
            return createSphereEmitter(sphere->getCenter(), sphere->getRadius(), e.getDirection(),
                                       e.getMinParticlesPerSecond(), e.getMaxParticlesPerSecond(),
                                       e.getMinStartColor(), e.getMaxStartColor(), sphere->getMinLifeTime(),
                                       sphere->getMaxLifeTime(), sphere->getMaxAngleDegrees());
        break;
    case EPET_MESH:
        // The mesh itself is not duplicated; both emitters hold the same one.
        if (const CParticleMeshEmitter* mesh = dynamic_cast<const CParticleMeshEmitter*>(source))
            return createMeshEmitter(mesh->getMesh(), mesh->getUseNormalDirection(), e.getDirection(),
                                     mesh->getNormalDirectionModifier(), mesh->getMBNumber(),
                                     mesh->getEveryMeshVertex(), e.getMinParticlesPerSecond(),
                                     e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                     mesh->getMinLifeTime(), mesh->getMaxLifeTime(), mesh->getMaxAngleDegrees());
        break;
    case EPET_ANIMATED_MESH:
        if (const CParticleAnimatedMeshSceneNodeEmitter* animated =
                dynamic_cast<const CParticleAnimatedMeshSceneNodeEmitter*>(source)) {
            // The emitter borrows its node: this node keeps the duplicate alive.
            IAnimatedMeshSceneNode* node = 0;
            if (IAnimatedMeshSceneNode* original = animated->getAnimatedMeshSceneNode()) {
                // clone returns a reference that is already counted; false makes the pointer adopt
                // it, where adding another would keep the duplicate alive forever.
                m_emitterNode = boost::intrusive_ptr<ISceneNode>(original->clone(), false);
                // Gives 0 if the duplicate is not an animated mesh node, and the emitter is then
                // created without one.
                node = dynamic_cast<IAnimatedMeshSceneNode*>(m_emitterNode.get());
            }
            return createAnimatedMeshSceneNodeEmitter(
                node, animated->getUseNormalDirection(), e.getDirection(), animated->getNormalDirectionModifier(),
                animated->getMBNumber(), animated->getEveryMeshVertex(), e.getMinParticlesPerSecond(),
                e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                animated->getMinLifeTime(), animated->getMaxLifeTime(), animated->getMaxAngleDegrees());
        }
        break;
    default:
        break;
    }
    // Reached when the kind is not listed or the cast fails; clone then leaves the copy without an
    // emitter.
    return 0;
}

} // namespace scene
} // namespace quarn
