/*
 * The scene node for QNPS emitter records, with its own particle type and mostly its own behaviour
 * models. The constructor notes which scales follow a curve over life, and initParticleSystem
 * creates the system and fills it from the record by parameter name. Once the materials are
 * appended, init binds the animations and starts the system. On each frame onAnimate hands the
 * camera's view to the system and then updates it. Buffers are sized for the largest particle
 * count that the record's variation allows.
 */
#include "quarn/collada/particles/CQuarnNewParticleSystemSceneNode.h"

#include "quarn/collada/CRootSceneNode.h"
#include "quarn/particlesystem/BehaviorModels/PEmitterModel.h"
#include "quarn/particlesystem/BehaviorModels/PForcesModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSColorModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSGenerationModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSLifeModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSMotionModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSSizeModel.h"
#include "quarn/particlesystem/BehaviorModels/QNPSSpinModel.h"
#include "quarn/particlesystem/SOverLifeSlot.h"
#include "quarn/particlesystem/psCommon.h"

#include <algorithm>

namespace quarn {
namespace collada {

using namespace db;

namespace {

// The most particles the record's maximum and its variation allow. Both
// counts come from the file: added wide, then held to what one system may
// keep alive.
s32 mostParticles(const SQNPSEmitterFields& emitter) {
    // A negative variation counts as 0, so 100 with 20 gives 120 and 100 with -5 gives 100. Two
    // counts of 2000000000 add up to more than 32 bits can hold with a sign, so the sum is made in
    // 64 bits and the cast comes after the limit. A negative total gives 0.
    const s64 variation = std::max(0, emitter.s32At(EQF_MAX_PARTICLES_VARIATION));
    const s64 most = s64(emitter.s32At(EQF_MAX_PARTICLES)) + variation;
    return static_cast<s32>(std::min(std::max(most, s64(0)), s64(ps::PS_PARTICLE_LIMIT)));
}

} // namespace

// Separate from the older node's billboard: each class has its own static, made on first use and
// shared by all its nodes.
SSharedBillboard& CQuarnNewParticleSystemSceneNode::sharedBillboard() {
    static SSharedBillboard shared;
    return shared;
}

CQuarnNewParticleSystemSceneNode::CQuarnNewParticleSystemSceneNode(const CColladaDatabase& database,
                                                                   const SQNPSEmitterFields& emitter,
                                                                   const SRecordArray& forceUids, CRootSceneNode* root)
    : CColladaParticleNodeImpl(database, forceUids, root), m_emitter(emitter), m_viewRotationMatrix(0) {
    if (const char* uid = emitter ? emitter.id() : 0)
        m_uid = uid;
    if (emitter) {
        // These flags repeat the ones that writeParameters sends to the system, but they are known
        // from construction on, even if no system is ever created. An empty record leaves them at
        // their initial values.
        m_scaleFlags[ESF_SIZE] = emitter.u8At(EQF_SIZE_SCALE_OVER_LIFE) != 0;
        m_scaleFlags[ESF_SPEED] = emitter.u8At(EQF_SPEED_SCALE_OVER_LIFE) != 0;
        m_scaleFlags[ESF_SPIN] = emitter.u8At(EQF_SPIN_SCALE_OVER_LIFE) != 0;
        m_scaleFlags[ESF_MOTION_RANDOM] = emitter.u8At(EQF_MOTION_RANDOM_SCALE_OVER_LIFE) != 0;
    }
    // The node's own registration, beside the base's.
    if (m_root)
        m_root->addParticleSystem(this);
}

// The system comes first, since the steps after it write to it or fetch pointers from it. The
// shared billboard is sized with mostParticles, because the variation can raise the count above
// the record's plain maximum.
void CQuarnNewParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* driver, bool billboards) {
    if (!m_emitter)
        return;
    createSystem<ps::QNPSGenerationModel<ps::QNPSParticle>, ps::QNPSSizeModel<ps::QNPSParticle>,
                 ps::QNPSColorModel<ps::QNPSParticle>, ps::PEmitterModel<ps::QNPSParticle>,
                 ps::QNPSMotionModel<ps::QNPSParticle>, ps::PForcesModel<ps::QNPSParticle>,
                 ps::QNPSSpinModel<ps::QNPSParticle>, ps::QNPSLifeModel<ps::QNPSParticle>>(billboards);
    writeParameters();
    m_billboards = billboards;
    m_driver = driver;
    m_vertexAttributeMask = 0;
    if (billboards)
        useSharedBillboard(driver, mostParticles(m_emitter));
    storeRenderMesh();
    keepFramePointers();
    // Points into the system's own parameters, so it is valid only as long as this system exists.
    // It is null if the system has no such parameter, which onAnimate checks.
    m_viewRotationMatrix = static_cast<core::matrix4*>(m_system->getParameter("ViewRotMatrix"));
    // Set once, to this node's own transformation; the pointer follows the node as it moves. The
    // older node instead passes its parent's transformation on every frame.
    m_system->setWorldMatrixPtr(&getAbsoluteTransformation());
}

// Writes the record's fields by parameter name. Unlike in the older record, directions and axes
// lie in the record itself, so no separate block has to be checked.
void CQuarnNewParticleSystemSceneNode::writeParameters() {
    const SQNPSEmitterFields& e = m_emitter;
    const s32 type = e.s32At(EQF_EMITTER_TYPE);
    writeEmitterShape(e, type);
    setFloat("BirthRate", e.f32At(EQF_BIRTH_RATE));
    setFloat("BirthRateVariation", e.f32At(EQF_BIRTH_RATE_VARIATION));
    setInt("MaxParticles", e.s32At(EQF_MAX_PARTICLES));
    setInt("MaxParticlesVariation", e.s32At(EQF_MAX_PARTICLES_VARIATION));
    setFloat("Life", e.f32At(EQF_LIFE));
    setFloat("LifeVariation", e.f32At(EQF_LIFE_VARIATION));
    setFloat("TargetSize", e.f32At(EQF_TARGET_SIZE));
    setFloat("SizeVariation", e.f32At(EQF_SIZE_VARIATION));
    // A scale that follows a curve over life keeps its slot for the curve.
    const auto overLife = [this, &e](const char* flag, u32 flagOffset, const char* scale, u32 scaleOffset) {
        // The flag is always written, and the constant only when the flag is 0. With
        // SizeScaleOverLife at 0 and a SizeScale of 2, the slot gets the constant 2; with the flag
        // at 1, that 2 is ignored. A scale that the system does not know is skipped.
        const u8 on = e.u8At(flagOffset);
        setInt(flag, on);
        if (on == 0)
            if (ps::SOverLifeSlot* slot = static_cast<ps::SOverLifeSlot*>(m_system->getParameter(scale)))
                slot->setConstant(e.f32At(scaleOffset));
    };
    overLife("SizeScaleOverLife", EQF_SIZE_SCALE_OVER_LIFE, "SizeScale", EQF_SIZE_SCALE);
    setFloat("Speed", e.f32At(EQF_SPEED));
    setFloat("SpeedVariation", e.f32At(EQF_SPEED_VARIATION));
    overLife("SpeedScaleOverLife", EQF_SPEED_SCALE_OVER_LIFE, "SpeedScale", EQF_SPEED_SCALE);
    // The variation is a vector with a value for each axis, where the older emitter has a single
    // float.
    setVector("Direction", vectorAt(e, EQF_DIRECTION));
    setVector("DirectionVariation", vectorAt(e, EQF_DIRECTION_VARIATION));
    setInt("StartAngleType", e.u8At(EQF_START_ANGLE_TYPE));
    setFloat("SpinPhase", e.f32At(EQF_SPIN_PHASE));
    setFloat("SpinPhaseVariation", e.f32At(EQF_SPIN_PHASE_VARIATION));
    setInt("SpinKeepAlignedToMotion", e.u8At(EQF_SPIN_KEEP_ALIGNED));
    setFloat("SpinTime", e.f32At(EQF_SPIN_TIME));
    setFloat("SpinVariation", e.f32At(EQF_SPIN_VARIATION));
    overLife("SpinScaleOverLife", EQF_SPIN_SCALE_OVER_LIFE, "SpinScale", EQF_SPIN_SCALE);
    setVector("SpinPivotPoint", vectorAt(e, EQF_SPIN_PIVOT_POINT));
    setInt("SpinAxisType", e.u8At(EQF_SPIN_AXIS_TYPE));
    setVector("SpinAxis", vectorAt(e, EQF_SPIN_AXIS));
    setVector("SpinAxisVariation", vectorAt(e, EQF_SPIN_AXIS_VARIATION));
    setFloat("MotionRandom", e.f32At(EQF_MOTION_RANDOM));
    setFloat("MotionRandomVariation", e.f32At(EQF_MOTION_RANDOM_VARIATION));
    overLife("MotionRandomScaleOverLife", EQF_MOTION_RANDOM_SCALE_OVER_LIFE, "MotionRandomScale",
             EQF_MOTION_RANDOM_SCALE);
    // The record has one subdivision count; it serves both directions.
    setInt("TextureSubDiviseH", e.u8At(EQF_TEXTURE_SUBDIVISE_H));
    setInt("TextureSubDiviseV", e.u8At(EQF_TEXTURE_SUBDIVISE_H));
    setInt("TextureSubDiviseRandomPick", e.u8At(EQF_TEXTURE_SUBDIVISE_RANDOM_PICK));
}

// Runs after the materials have been appended, because the diffuse colour id is taken from the
// first; without one it is INVALID_ID. The bindings and the render material are set before the
// system's own init.
void CQuarnNewParticleSystemSceneNode::init() {
    if (!m_system)
        return;
    bindAnimations(true);
    m_diffuseColorId = m_materials.empty() ? video::IVideoDriver::INVALID_ID : diffuseColorIdOf(m_materials[0]);
    storeRenderMaterial();
    m_system->init();
}

void CQuarnNewParticleSystemSceneNode::onAnimate(u32 timeMs) {
    ISceneNode::onAnimate(timeMs);
    if (!m_system)
        return;
    m_lastTime = timeMs;
    // Written before the update, so that the particles of this frame are computed with this
    // frame's camera and not the last one.
    if (m_viewRotationMatrix)
        *m_viewRotationMatrix = cameraView(getSceneManager());
    m_system->update(static_cast<f32>(timeMs) / 1000.0f);
}

// The base class stores the mesh, then indices are set up for the largest possible particle count.
// Billboard nodes skip the indices, so initParticleSystem must already have stored which kind this
// node is.
void CQuarnNewParticleSystemSceneNode::setParticleMesh(const boost::intrusive_ptr<scene::CMeshBuffer>& mesh) {
    CColladaParticleNodeImpl::setParticleMesh(mesh);
    if (!m_billboards && m_emitter)
        useMeshIndices(mostParticles(m_emitter));
}

} // namespace collada
} // namespace quarn
