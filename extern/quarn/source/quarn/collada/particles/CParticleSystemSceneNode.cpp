/*
 * The scene node for the older emitter records. After construction it is inert; initParticleSystem
 * builds the system from its behaviour models, writes the record's values into it by name and
 * prepares billboards or meshes. Materials are appended next, then init binds the animations and
 * starts the system, and onAnimate updates it each frame. A node whose system was never created
 * passes through init and onAnimate without any particle work.
 */
#include "quarn/collada/particles/CParticleSystemSceneNode.h"

#include "quarn/collada/CRootSceneNode.h"
#include "quarn/particlesystem/BehaviorModels/PColorModel.h"
#include "quarn/particlesystem/BehaviorModels/PEmitterModel.h"
#include "quarn/particlesystem/BehaviorModels/PForcesModel.h"
#include "quarn/particlesystem/BehaviorModels/PGenerationModel.h"
#include "quarn/particlesystem/BehaviorModels/PLifeModel.h"
#include "quarn/particlesystem/BehaviorModels/PMotionModel.h"
#include "quarn/particlesystem/BehaviorModels/PSizeModel.h"
#include "quarn/particlesystem/BehaviorModels/PSpinModel.h"

namespace quarn {
namespace collada {

using namespace db;

namespace {

// The direction modes of the record: none, a direction with its spread, or
// only the spread.
enum E_DIRECTION_MODE : s32 { EDM_NONE = 0, EDM_DIRECTION = 1, EDM_SPREAD_ONLY = 2 };
// A block of three floats and a fourth (a direction or an axis, and its variation).
const u32 VectorBlockSize = 16;
const s32 SpinAxisGiven = 1;

} // namespace

// One billboard for all nodes of this class, created on first use. The QNPS node has a function of
// its own, so the two classes do not share one.
SSharedBillboard& CParticleSystemSceneNode::sharedBillboard() {
    static SSharedBillboard shared;
    return shared;
}

CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database, const SEmitterFields& emitter,
                                                   const SRecordArray& forceUids, CRootSceneNode* root)
    : CColladaParticleNodeImpl(database, forceUids, root), m_emitter(emitter) {
    // The uid is set only if the record has an id; otherwise it keeps its initial value.
    if (const char* uid = emitter ? emitter.id() : 0)
        m_uid = uid;
    setAutomaticCulling(scene::ECT_FRUSTUM_BOX);
}

// The system has to be created first, because writeParameters stores the values in it by name. The
// billboard flag and the cleared attribute mask are what setParticleMesh later builds on, so that
// call must follow this one. An empty record leaves the node without a system.
void CParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* driver, bool billboards) {
    if (!m_emitter)
        return;
    createSystem<ps::PGenerationModel<ps::SParticle>, ps::PSizeModel<ps::SParticle>, ps::PColorModel<ps::SParticle>,
                 ps::PEmitterModel<ps::SParticle>, ps::PMotionModel<ps::SParticle>, ps::PForcesModel<ps::SParticle>,
                 ps::PSpinModel<ps::SParticle>, ps::PLifeModel<ps::SParticle>>(billboards);
    writeParameters();
    m_billboards = billboards;
    m_driver = driver;
    m_vertexAttributeMask = 0;
    // Mesh nodes skip this step; their indices are set up in setParticleMesh, for the same maximum
    // of particles.
    if (billboards)
        useSharedBillboard(driver, m_emitter.s32At(EEF_MAX_PARTICLES));
    storeRenderMesh();
    keepFramePointers();
}

// Copies the record's fields into system parameters found by name, so each name must be one that
// the behaviour models use. The direction and the spin axis lie in separate blocks that the record
// points to and that may be missing.
void CParticleSystemSceneNode::writeParameters() {
    const SEmitterFields& e = m_emitter;
    const s32 type = e.s32At(EEF_EMITTER_TYPE);
    writeEmitterShape(e, type);
    setInt("MaxParticles", e.s32At(EEF_MAX_PARTICLES));
    setFloat("BirthRate", e.f32At(EEF_BIRTH_RATE));
    setFloat("Life", e.f32At(EEF_LIFE));
    setFloat("LifeVariation", e.f32At(EEF_LIFE_VARIATION));
    setFloat("TargetSize", e.f32At(EEF_TARGET_SIZE));
    setFloat("SizeVariation", e.f32At(EEF_SIZE_VARIATION));
    setFloat("SizeGrowthTime", e.f32At(EEF_SIZE_GROWTH_TIME));
    setFloat("SizeFadeTime", e.f32At(EEF_SIZE_FADE_TIME));
    setFloat("Speed", e.f32At(EEF_SPEED));
    setFloat("SpeedVariation", e.f32At(EEF_SPEED_VARIATION));

    // Asks for 16 bytes: three floats at 0, 4 and 8, and a fourth at 12. A missing block leaves
    // the direction parameters at the system's own defaults.
    const SRecord direction = e.pointer(EEF_DIRECTION, VectorBlockSize);
    switch (e.s32At(EEF_DIRECTION_MODE)) {
    case EDM_DIRECTION:
        if (direction) {
            setVector("Direction", vectorAt(direction, 0));
            setFloat("DirectionVariation", direction.f32At(12));
        }
        break;
    case EDM_SPREAD_ONLY:
        // In this mode the spread is the float at 4, not the one at 12, and the direction itself
        // is not set.
        if (direction)
            setFloat("DirectionVariation", direction.f32At(4));
        break;
    case EDM_NONE:
        // Only the direction is cleared; its variation stays as the system has it.
        setVector("Direction", core::vector3df(0, 0, 0));
        break;
    default:
        break;
    }

    setInt("AnimKeyMappingType", e.s32At(EEF_ANIM_KEY_MAPPING_TYPE));
    setFloat("AnimOffset", e.f32At(EEF_ANIM_OFFSET));
    setFloat("AnimOffsetVariation", e.f32At(EEF_ANIM_OFFSET_VARIATION));
    setFloat("AnimLength", e.f32At(EEF_ANIM_LENGTH));
    setFloat("AnimLengthVariation", e.f32At(EEF_ANIM_LENGTH_VARIATION));
    // A multiplier of 0 would freeze the colour animation: it means 1.
    const f32 multiplier = e.f32At(EEF_ANIM_SCALE_MULTIPLIER);
    setFloat("AnimScaleMultiplier", multiplier == 0.0f ? 1.0f : multiplier);
    setFloat("AnimScaleMultiplierVariation", e.f32At(EEF_ANIM_SCALE_MULTIPLIER_VARIATION));
    setFloat("SpinTime", e.f32At(EEF_SPIN_TIME));
    setFloat("SpinVariation", e.f32At(EEF_SPIN_VARIATION));
    setFloat("SpinPhase", e.f32At(EEF_SPIN_PHASE));
    setFloat("SpinPhaseVariation", e.f32At(EEF_SPIN_PHASE_VARIATION));
    const s32 axisType = e.s32At(EEF_SPIN_AXIS_TYPE);
    setInt("SpinAxisType", axisType);
    const SRecord axis = e.pointer(EEF_SPIN_AXIS, VectorBlockSize);
    // The axis is used only if the type asks for it and the block exists. In all other cases zeros
    // are written explicitly, though SpinAxisType still carries the record's value.
    if (axisType == SpinAxisGiven && axis) {
        setVector("SpinAxis", vectorAt(axis, 0));
        setFloat("SpinAxisVariation", axis.f32At(12));
    } else {
        setVector("SpinAxis", core::vector3df(0, 0, 0));
        setFloat("SpinAxisVariation", 0.0f);
    }
}

// Index setup applies to mesh nodes only, and the attribute mask is set only once indices exist.
// The render mesh is stored last so that it is based on the new mesh and mask.
void CParticleSystemSceneNode::setParticleMesh(const boost::intrusive_ptr<scene::CMeshBuffer>& mesh) {
    m_particleMesh = mesh;
    if (!m_billboards && m_emitter) {
        useMeshIndices(m_emitter.s32At(EEF_MAX_PARTICLES));
        if (m_meshIndices)
            m_vertexAttributeMask = MeshAttributes;
    }
    storeRenderMesh();
}

// Call this after the materials have been appended: the diffuse colour id comes from the first
// one, and without any it is INVALID_ID. Animations and the render material are in place before
// the system itself is initialised.
void CParticleSystemSceneNode::init() {
    if (!m_system)
        return;
    bindAnimations(false);
    m_diffuseColorId = m_materials.empty() ? video::IVideoDriver::INVALID_ID : diffuseColorIdOf(m_materials[0]);
    storeRenderMaterial();
    m_system->init();
}

void CParticleSystemSceneNode::onAnimate(u32 timeMs) {
    ISceneNode::onAnimate(timeMs);
    if (!m_system)
        return;
    // Emission follows the parent, read afresh every frame.
    m_system->setWorldMatrixPtr(getParent() ? &getParent()->getAbsoluteTransformation() : 0);
    m_lastTime = timeMs;
    // The system counts in seconds: 1500 ms becomes 1.5.
    m_system->update(static_cast<f32>(timeMs) / 1000.0f);
}

} // namespace collada
} // namespace quarn
