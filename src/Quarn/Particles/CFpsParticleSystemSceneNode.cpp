/*
 * Simulates one particle system and draws it as quads that are laid out along the camera's axes. A
 * stored record is read whole by SFpsParticleSystemRecord::Read and copied into the node by Apply,
 * after Init has made the buffers and a default material. onAnimate runs doParticleSystem, which
 * advances the timers, emits, runs the affectors and moves the particles; render then writes four
 * vertices for each particle. reallocateBuffers keeps capacity, indices and texture coordinates in
 * step with the particle count. Particle positions are in world space when m_bParticlesAreGlobal
 * is set, otherwise in the node's space.
 */
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"

#include "Application/Log/CGameLog.h"
#include "Quarn/CCustomColladaFactory.h"
#include "Quarn/Io/CMemoryStream.h"

#include "quarn/collada/CColladaDatabase.h"

#include "quarn/core/Randomizer.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ESceneNodeRenderPass.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace quarn;

// Shared by the particle systems: while it is set, doParticleSystem treats a node as paused.
bool CFpsParticleSystemSceneNode::m_bInterrupt = false;

namespace {

// A non-null marker passed at registration and not dereferenced here. render fills the vertices
// but skips the draw when it is given null.
void* const RenderData = reinterpret_cast<void*>(1);

// Reads a stored string: a 32-bit length and that many bytes, refused when
// the length does not fit in what is left.
bool readString32(CMemoryStream& in, std::string& out) {
    const int n = in.ReadInt();
    if (in.HasError() || n < 0 || n > in.GetRemaining())
        return false;
    // Copied straight from the buffer, so the cursor has to be stepped over the bytes afterwards.
    out.assign(reinterpret_cast<const char*>(in.GetData() + in.GetPosition()), size_t(n));
    in.SetPosition(in.GetPosition() + n);
    return true;
}

// v turned by the quaternion (x, y, z, w).
core::vector3df rotateBy(const core::vector3df& v, float x, float y, float z, float w) {
    // The rotation matrix of a unit quaternion, written out. A quarter turn about Z, with z and w
    // both 0.7071, takes (1, 0, 0) to (0, 1, 0).
    return core::vector3df((1 - 2 * (y * y + z * z)) * v.X + 2 * (x * y - w * z) * v.Y + 2 * (x * z + w * y) * v.Z,
                           2 * (x * y + w * z) * v.X + (1 - 2 * (x * x + z * z)) * v.Y + 2 * (y * z - w * x) * v.Z,
                           2 * (x * z - w * y) * v.X + 2 * (y * z + w * x) * v.Y + (1 - 2 * (x * x + y * y)) * v.Z);
}

// Turns H and U about the (unnormalised) axis by the angle in radians.
void turnAbout(const core::vector3df& axis, float angle, core::vector3df& h, core::vector3df& u) {
    // A quaternion holds half the turn: for an angle of pi, s is 1 and c is 0.
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    h = rotateBy(h, axis.X * s, axis.Y * s, axis.Z * s, c);
    u = rotateBy(u, axis.X * s, axis.Y * s, axis.Z * s, c);
}

// Works on a copy because normalize changes the vector in place.
core::vector3df normalised(core::vector3df v) { return v.normalize(); }

} // namespace

CFpsParticleSystemSceneNode::CFpsParticleSystemSceneNode(bool defaultEmitter, int id, const core::vector3df& position,
                                                         const core::vector3df& rotation, const core::vector3df& scale)
    : ISceneNode(id, position, core::quaternion(rotation), scale) {
    setAutomaticCulling(2);
    if (defaultEmitter) {
        CFpsParticleBoxEmitter* emitter =
            createBoxEmitter(core::aabbox3df(-10, 0, -10, 5, 30, 10), core::vector3df(0, 0.03f, 0), 0, 5, 10, 5, 5, 0,
                             video::SColor(0, 0, 0, 255), video::SColor(255, 255, 255, 255), 2000, 4000, 0, 0, 0, 0, 0);
        setEmitter(emitter);
        // The node holds the emitter by now, so the reference from new is given up.
        emitter->drop();
    }
    SetRandomLifeTime();
}

CFpsParticleSystemSceneNode::~CFpsParticleSystemSceneNode() {
    m_emitter.reset();
    m_affectors.clear();
}

CFpsParticleBoxEmitter* CFpsParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3df& box, const core::vector3df& direction, u32 speedVariation, u32 minRate, u32 maxRate,
    float width, float height, int sizeVariation, video::SColor minColor, video::SColor maxColor, u32 minLife,
    u32 maxLife, int maxAngleXY, int maxAngleYZ, int maxAngleXZ, int minStartRotation, int maxStartRotation) {
    return new CFpsParticleBoxEmitter(box, direction, speedVariation, minRate, maxRate, width, height, sizeVariation,
                                      minColor, maxColor, minLife, maxLife, maxAngleXY, maxAngleYZ, maxAngleXZ,
                                      minStartRotation, maxStartRotation);
}

// Carries over the parameters passed below and nothing else. The final false adopts the reference
// from new; adding another would keep the emitter alive for good.
boost::intrusive_ptr<CFpsParticleBoxEmitter> CFpsParticleSystemSceneNode::copyBoxEmitter(
    const CFpsParticleBoxEmitter& box) {
    return boost::intrusive_ptr<CFpsParticleBoxEmitter>(
        createBoxEmitter(box.getBox(), box.getDirection(), box.getSpeedVariation(), box.getMinParticlesPerSecond(),
                         box.getMaxParticlesPerSecond(), float(box.getParticleWidth()), float(box.getParticleHeight()),
                         box.getSizeVariation(), box.getMinStartColor(), box.getMaxStartColor(), box.getMinLifeTime(),
                         box.getMaxLifeTime(), box.getMaxAngleDegreesXY(), box.getMaxAngleDegreesYZ(),
                         box.getMaxAngleDegreesXZ(), box.getInitialRotMin(), box.getInitialRotMax()),
        false);
}

// Gives bare starting values that the callers here overwrite through Deserialize. The caller must
// adopt the reference from new, and an unknown kind gives null. The rotation affector is handed
// this node, so it has to be made by the node that will run it; Apply and clone therefore make new
// ones instead of sharing.
IFpsParticleAffector* CFpsParticleSystemSceneNode::createAffector(int kind) {
    const core::vector3df zero(0, 0, 0);
    switch (kind) {
    case EFPAT_ATTRACT:
        return new CFpsParticleAttractionAffector(zero, 0, true, true, true, true);
    case EFPAT_FADE_OUT:
        return new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0, 1);
    case EFPAT_GRAVITY:
        return new CFpsParticleGravityAffector(zero, 0, 1);
    case EFPAT_ROTATE:
        return new CFpsParticleRotationAffector(this, zero, zero, zero, 0, 1);
    case EFPAT_SIZE:
        return new CFpsParticleSizeAffector(0, 0, 0, 0, 1);
    case EFPAT_SPIN:
        return new CFpsParticleSpinAffector(0, 0, 0, 1);
    default:
        return nullptr;
    }
}

void CFpsParticleSystemSceneNode::addAffector(IFpsParticleAffector* affector) {
    // The list adds a reference of its own, so the caller still releases the one it holds.
    if (affector)
        m_affectors.push_back(affector);
}

void CFpsParticleSystemSceneNode::removeAffector(IFpsParticleAffector* affector) {
    for (auto it = m_affectors.begin(); it != m_affectors.end(); ++it)
        if (it->get() == affector) {
            // Erasing invalidates the iterator, so the search ends here; a second entry of the
            // same affector would stay.
            m_affectors.erase(it);
            return;
        }
}

// --- Life cycle

void CFpsParticleSystemSceneNode::SetRandomLifeTime() {
    m_delayElapsed = m_elapsed = m_restartElapsed = 0;
    // Limits of 2000 and 4000 with a random 5500 give 2000 + 5500 % 2000 = 3500; the upper limit
    // itself is not drawn. Equal limits return early because a range of 0 cannot be a divisor, and
    // the 64-bit range does not overflow for limits far apart.
    const auto drawBetween = [](int low, int high) {
        if (low == high)
            return u32(low);
        const int64_t range = int64_t(high) - low;
        return u32(int64_t(low) + int64_t(os::Randomizer::rand()) % range);
    };
    m_lifeTime = drawBetween(m_sysMinLifeTime, m_sysMaxLifeTime);
    m_restartTime = drawBetween(m_restartTimeMin, m_restartTimeMax);
}

// A restart limit of -1 turns restarting off, and without that a system never counts as ended.
// With both life limits at -1, m_lifeTime becomes the largest u32, which m_elapsed cannot exceed,
// so an endless system does not end either.
bool CFpsParticleSystemSceneNode::IsEnded() const {
    return m_particles.size() == 0 && m_elapsed > m_lifeTime && (m_restartTimeMin == -1 || m_restartTimeMax == -1);
}

void CFpsParticleSystemSceneNode::Restart(bool clearParticles) {
    if (clearParticles)
        m_particles.clear();
    if (m_emitter)
        m_emitter->Reset();
    // Zero makes the next doParticleSystem take a step of 0 ms, so the time before the restart is
    // not charged to the new cycle.
    m_lastTime = 0;
    m_bPaused = false;
    SetRandomLifeTime();
}

void CFpsParticleSystemSceneNode::onAnimate(u32 timeMs) {
    // m_lastTime stands still as well while the node is hidden, so the first step after showing it
    // spans the hidden time unless Restart came in between.
    if (!isVisible())
        return;
    ISceneNode::onAnimate(timeMs);
    doParticleSystem(timeMs);
}

void CFpsParticleSystemSceneNode::doParticleSystem(u32 now) {
    // Zero marks a system that has not run since Restart; without this case its first step would
    // be the whole clock value. The unsigned difference stays right when the clock wraps.
    const u32 dt = m_lastTime == 0 ? 0 : now - m_lastTime;
    m_lastTime = now;

    if (m_bPaused || m_bInterrupt) {
        // The particles' times move along with the clock, so one with 300 ms left still has 300 ms
        // left after the pause. m_lastTime was already updated, which keeps the pause out of the
        // next step.
        for (u32 i = 0; i < m_particles.size(); ++i) {
            m_particles[i].startTime += dt;
            m_particles[i].endTime += dt;
        }
        return;
    }

    bool delaying = false, counting = false;
    // Compared as signed 64-bit numbers so that a negative start delay means no wait; as u32, -500
    // would become 4294966796. The frame in which the delay runs out still counts as delaying, so
    // emission begins one frame later.
    if (int64_t(m_delayElapsed) < int64_t(m_startDelay)) {
        m_delayElapsed += dt;
        delaying = counting = true;
    } else if (m_sysMinLifeTime == -1 || m_sysMaxLifeTime == -1 || m_elapsed <= m_lifeTime) {
        // A life limit of -1 keeps the system emitting without end; otherwise it emits until
        // m_elapsed passes m_lifeTime.
        counting = true;
    } else if (m_restartTimeMin != -1 && m_restartTimeMax != -1) {
        // Time counts towards a restart only once the emitting phase is over. counting stays false
        // after the Restart below, so the new cycle begins with the next call.
        m_restartElapsed += dt;
        if (m_restartElapsed > m_restartTime)
            Restart(false);
    }

    const core::matrix4& absolute = getAbsoluteTransformation();
    if (m_emitter && isVisible() && counting && !delaying) {
        u32 emission = dt;
        // A step of 0, as on the first frame after Restart, turns a negative start delay into a
        // head start: -500 gives the emitter 500 ms to fill at once. Negating in 64 bits keeps
        // even the lowest int in range.
        if (dt == 0)
            emission = m_startDelay < 0 ? u32(-int64_t(m_startDelay)) : 0;
        int orientation = 0;
        scene::CSceneManager* manager = getSceneManager();
        if (video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr)
            orientation = driver->getRenderTargetCount() > 1 ? 0 : int(driver->getOrientation());
        // Marks where the new particles begin. Only these are moved to world space below, because
        // older global particles were converted in the frame that emitted them; a second pass
        // would transform them twice.
        const u32 before = m_particles.size();
        m_emitter->emitt(now, emission, m_particles, orientation);
        if (m_bParticlesAreGlobal)
            for (u32 i = before; i < m_particles.size(); ++i) {
                absolute.transformVect(m_particles[i].pos);
                if (m_bUseRotation)
                    absolute.rotateVect(m_particles[i].vector);
            }
    }

    // Saved before the affectors and the movement, so that lastPos to pos covers the whole move of
    // this frame. render takes the flight direction from the two.
    if (m_bDirectionalRotation)
        for (u32 i = 0; i < m_particles.size(); ++i)
            m_particles[i].lastPos = m_particles[i].pos;

    for (const auto& affector : m_affectors)
        affector->affect(now - dt, now, m_particles, m_particles.size());

    // The box is gathered in the particles' own space, starting from the node's position for
    // global particles and from the origin for local ones.
    m_box.reset(m_bParticlesAreGlobal ? absolute.getTranslation() : core::vector3df(0, 0, 0));
    const float step = float(dt);
    for (u32 i = 0; i < m_particles.size();) {
        SFpsParticle& p = m_particles[i];
        // A particle still lives at exactly endTime. Erasing brings the next one into slot i, so i
        // advances only when nothing was erased.
        if (now > p.endTime) {
            m_particles.erase(i);
            continue;
        }
        // The velocity is per millisecond: 0.03 over a step of 16 ms moves a particle by 0.48.
        p.pos += p.vector * step;
        m_box.addInternalPoint(p.pos);
        ++i;
    }
    markBoxDirty();
    if (m_bParticlesAreGlobal) {
        // Global particles give a box in world space, while the node's box is kept in its own
        // space.
        const core::matrix4 toLocal(absolute, core::matrix4::EM4CONST_INVERSE);
        toLocal.transformBoxEx(m_box);
    }
    // Only emitting frames use up the lifetime; the start delay and the wait for a restart have
    // counters of their own.
    if (counting && !delaying)
        m_elapsed += dt;
}

scene::ISceneNode* CFpsParticleSystemSceneNode::clone() {
    core::vector3df euler = getRotation().getMatrix().getRotationDegrees();
    // Brings each angle into 0 to 360 degrees and then to radians for the constructor: -90 becomes
    // 270 and then about 4.712.
    for (float* a : {&euler.X, &euler.Y, &euler.Z}) {
        *a = std::fmod(*a, 360.0f);
        if (*a < 0)
            *a += 360.0f;
        *a *= 0.017453292f;
    }
    CFpsParticleSystemSceneNode* copy = new CFpsParticleSystemSceneNode(false, getID(), getPosition(), euler, getScale());
    scene::CSceneManager* manager = getSceneManager();
    if (manager)
        manager->getRootSceneNode()->addChild(copy);
    // Init sets a default material, so it has to come before the source's material is cloned over
    // it further down.
    copy->Init();
    copy->setDirectionalRotation(m_bDirectionalRotation);
    copy->setProjectDirection(m_bProjectDirection);
    copy->setSysMinLifeTime(m_sysMinLifeTime);
    copy->setSysMaxLifeTime(m_sysMaxLifeTime);
    copy->setRestartTimeMin(m_restartTimeMin);
    copy->setRestartTimeMax(m_restartTimeMax);
    copy->setStartDelay(m_startDelay);
    // Needs the limits copied above. The clone draws its own times and starts its counters at 0
    // instead of taking over the source's.
    copy->SetRandomLifeTime();
    copy->cloneMembers(this);
    if (m_material)
        copy->m_material = m_material->clone();
    copy->m_materialBDAEPath = m_materialBDAEPath;
    for (const auto& affector : m_affectors) {
        // Copied through the stored layout, which carries every parameter.
        CMemoryStream bytes(nullptr, 0, true);
        affector->Serialize(bytes);
        boost::intrusive_ptr<IFpsParticleAffector> made(copy->createAffector(affector->getType()), false);
        if (!made)
            continue;
        // After writing, bytes stands at its end; a second stream borrowing the same array starts
        // at 0. bytes must stay alive as long as in is read.
        CMemoryStream in(const_cast<u8*>(bytes.GetData()), unsigned(bytes.GetSize()), false);
        made->Deserialize(in);
        made->setEnabled(affector->getEnabled());
        copy->addAffector(made.get());
    }
    // If the source has already run, the clone's next frame is an ordinary step instead of a first
    // step of 0, so a negative start delay gives it no head start.
    copy->m_lastTime = m_lastTime;
    copy->m_bParticlesAreGlobal = m_bParticlesAreGlobal;
    // An emitter of another kind is not copied. The clone then has none, as it was built without
    // the default one.
    if (const auto* box = dynamic_cast<const CFpsParticleBoxEmitter*>(m_emitter.get()))
        copy->setEmitter(copy->copyBoxEmitter(*box).get());
    return copy;
}

// --- Stored record

bool SFpsParticleSystemRecord::Read(CMemoryStream& in) {
    const int start = in.GetPosition();
    if (!readString32(in, name)) {
        CGameLog::error("Particle system record at byte %d refused: its name runs past the data", start);
        return false;
    }
    // Refuses a truncated record before the single reads, which would otherwise fill the fields
    // with zeros.
    if (in.GetRemaining() < FIXED_BLOCK) {
        CGameLog::error("Particle system '%s' refused: its record is cut short", name.c_str());
        return false;
    }
    // Only the byte 1 means true; 0, 2 or -1 all read as false.
    global = in.ReadChar() == 1;
    directional = in.ReadChar() == 1;
    project = in.ReadChar() == 1;
    lifeMin = in.ReadInt();
    lifeMax = in.ReadInt();
    restartMin = in.ReadInt();
    restartMax = in.ReadInt();
    startDelay = in.ReadInt();
    layer = in.ReadInt();
    uv.UpperLeftCorner.X = in.ReadFloat();
    uv.UpperLeftCorner.Y = in.ReadFloat();
    uv.LowerRightCorner.X = in.ReadFloat();
    uv.LowerRightCorner.Y = in.ReadFloat();
    const int emitterKind = in.ReadInt();
    if (emitterKind != EFPET_BOX) {
        CGameLog::error("Particle system '%s' refused: emitter kind %d has no layout", name.c_str(), emitterKind);
        return false;
    }
    emitter = boost::intrusive_ptr<CFpsParticleBoxEmitter>(
        new CFpsParticleBoxEmitter(core::aabbox3df(), core::vector3df(), 0, 0, 0, 0, 0, 0, video::SColor(),
                                   video::SColor(), 0, 0, 0, 0, 0, 0, 0),
        false);
    // No result is checked here: a short read sets the sticky error, which the HasError test after
    // the count picks up.
    emitter->Deserialize(in);
    const int count = in.ReadInt();
    // Each entry takes at least its kind word and the smallest record.
    if (in.HasError() || count < 0 || count > in.GetRemaining() / (4 + CFpsParticleFadeOutAffector::RECORD_BYTES)) {
        CGameLog::error("Particle system '%s' refused: %d affectors do not fit in the data", name.c_str(), count);
        return false;
    }
    affectors.clear();
    // The record's affectors are sources for Apply to copy, not to be run: a rotation affector
    // made here was handed this temporary node, which ends with Read.
    CFpsParticleSystemSceneNode maker(false, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                      core::vector3df(1, 1, 1));
    for (int i = 0; i < count; ++i) {
        const int kind = in.ReadInt();
        const int bytes = FpsAffectorRecordBytes(kind);
        // An unknown kind has no length to skip: what follows would be misread.
        if (bytes == 0) {
            CGameLog::error("Particle system '%s' refused: affector %d has unknown kind %d", name.c_str(), i, kind);
            return false;
        }
        // Record sizes differ by kind, so the bound on count, which uses the smallest, does not
        // prove that this one fits.
        if (in.GetRemaining() < bytes) {
            CGameLog::error("Particle system '%s' refused: affector %d is cut short", name.c_str(), i);
            return false;
        }
        // Used without a null test, so createAffector has to know each kind for which
        // FpsAffectorRecordBytes gives a length. A new kind must be added to both.
        boost::intrusive_ptr<IFpsParticleAffector> affector(maker.createAffector(kind), false);
        affector->Deserialize(in);
        affectors.push_back(affector);
    }
    // The order of the tests is the order in the data: texture, effect, material file.
    if (!readString32(in, texture) || !readString32(in, effect) || !readString32(in, materialFile) || in.HasError()) {
        CGameLog::error("Particle system '%s' refused: its names run past the data", name.c_str());
        return false;
    }
    return true;
}

bool CFpsParticleSystemSceneNode::Deserialize(CMemoryStream& in) {
    // Read into a local first, so a refused record leaves the node as it was.
    SFpsParticleSystemRecord record;
    if (!record.Read(in))
        return false;
    Apply(record);
    return true;
}

void CFpsParticleSystemSceneNode::Apply(const SFpsParticleSystemRecord& record) {
    setName(record.name.c_str());
    m_bParticlesAreGlobal = record.global;
    m_bDirectionalRotation = record.directional;
    m_bProjectDirection = record.project;
    m_sysMinLifeTime = record.lifeMin;
    m_sysMaxLifeTime = record.lifeMax;
    m_restartTimeMin = record.restartMin;
    m_restartTimeMax = record.restartMax;
    m_startDelay = record.startDelay;
    setRenderingLayer(record.layer);
    m_uvRect = record.uv;
    // Draws from the limits just set and zeroes the counters, so it cannot move above them.
    SetRandomLifeTime();

    // The record's objects may be taken by several nodes: each gets copies.
    m_emitter.reset();
    if (record.emitter) {
        setEmitter(copyBoxEmitter(*record.emitter).get());
    }
    removeAllAffectors();
    for (const auto& source : record.affectors) {
        // Writing each source out and reading it back into an affector made here ties the copy to
        // this node.
        CMemoryStream bytes(nullptr, 0, true);
        source->Serialize(bytes);
        boost::intrusive_ptr<IFpsParticleAffector> affector(createAffector(source->getType()), false);
        CMemoryStream in(const_cast<u8*>(bytes.GetData()), unsigned(bytes.GetSize()), false);
        affector->Deserialize(in);
        addAffector(affector.get());
    }
    m_materialBDAEPath = record.materialFile;

    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    video::CMaterialRendererManager* renderers = driver ? driver->getMaterialRendererManager() : nullptr;
    // A Collada file's effect of the name, or the built-in material whose
    // renderer has the name; neither found keeps the current material.
    if (driver && !record.materialFile.empty()) {
        const collada::CColladaDatabase database(record.materialFile.c_str(), &g_customColladaFactory);
        const collada::db::SEffectRecord effect =
            database.isValid() ? database.getEffect(record.effect.c_str()) : collada::db::SEffectRecord();
        // Once a material file is named, the built-in names are not tried, even if the file lacks
        // the effect.
        if (effect)
            if (const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
                    database.constructEffect(driver, effect, nullptr))
                m_material = video::CMaterial::allocate(renderer);
    } else if (renderers) {
        // The table is indexed by material type and may hold null entries, which the loop passes
        // over. The search stops at the first match even when no instance could be made; the
        // current material then stays.
        const char* const* names = video::getStringsInternal(static_cast<const video::E_MATERIAL_TYPE*>(nullptr));
        for (int type = 0; type <= video::EMT_FORCE_COMMIT_TEXTURE; ++type)
            if (names[type] && record.effect == names[type]) {
                if (boost::intrusive_ptr<video::CMaterial> made =
                        renderers->createMaterialInstance(static_cast<video::E_MATERIAL_TYPE>(type)))
                    m_material = made;
                break;
            }
    }
    boost::intrusive_ptr<video::ITexture> texture;
    if (driver && driver->getTextureManager() && !record.texture.empty())
        texture = driver->getTextureManager()->getTexture(record.texture.c_str());
    // Without a driver or texture manager the texture stays null as well, so the warning also
    // appears then.
    if (!texture && !record.texture.empty())
        CGameLog::warning("PS '%s' cannot load texture '%s'!!!", record.name.c_str(), record.texture.c_str());
    if (m_material) {
        // The texture is handed on even when it is null: after a failed load or with an empty name
        // the material is given null instead of being left untouched.
        const u16 id = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        if (id != 0xFFFF)
            m_material->setParameter(id, 0, texture);
    }
}

// --- Drawing

void CFpsParticleSystemSceneNode::Init() {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    // Matches the new, empty buffers, so the next reallocateBuffers fills them from the start.
    // Without a driver no buffers are made, and reallocateBuffers returns at once.
    m_capacity = 0;
    m_vertexStreams = video::CVertexStreams::allocate(u8(1), 1u << video::EVA_COLOR0);
    if (!driver)
        return;
    if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
        m_material = renderers->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
    m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_DYNAMIC, 0, nullptr, true);
    m_indexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_DYNAMIC, 0, nullptr, true);
    if (!m_vertexBuffer)
        return;
    // One vertex holds three position floats at byte 0, four colour bytes at 12 and two texture
    // floats at 16. writeUVs and render use the same places counted in floats (0, 3 and 4), so a
    // change here has to be made there too.
    m_vertexStreams->getStream(video::EVA_POSITION)->set(m_vertexBuffer, 0, video::EVAVT_FLOAT, 3, VERTEX_STRIDE);
    m_vertexStreams->getStream(video::EVA_TEXCOORD0)->set(m_vertexBuffer, 16, video::EVAVT_FLOAT, 2, VERTEX_STRIDE);
    m_vertexStreams->getStream(video::EVA_COLOR0)->set(m_vertexBuffer, 12, video::EVAVT_UBYTE, 4, VERTEX_STRIDE);
    m_vertexStreams->updateStates(false);
    m_vertexStreams->setVertexCount(0);
}

void CFpsParticleSystemSceneNode::writeUVs(float* vertices, u32 fromQuad, u32 toQuad) const {
    const float left = m_uvRect.UpperLeftCorner.X, top = m_uvRect.UpperLeftCorner.Y;
    const float right = m_uvRect.LowerRightCorner.X, bottom = m_uvRect.LowerRightCorner.Y;
    // The corner order has to match the corners in render: lower left, upper left, upper right,
    // lower right. Another order would turn or mirror the texture.
    const float corners[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
    for (u32 q = fromQuad; q < toQuad; ++q)
        for (int k = 0; k < 4; ++k) {
            // Corner 1 of quad 2 is vertex 9; its coordinates start four floats in, behind
            // position and colour.
            float* uv = vertices + (q * 4 + u32(k)) * (VERTEX_STRIDE / 4) + 4;
            uv[0] = corners[k][0];
            uv[1] = corners[k][1];
        }
}

// Makes room for the current particles and keeps the parts of the buffers that render does not
// write. grow adds one QUAD_STEP even when there is room, and rewriteUVs renews the coordinates of
// the old quads as well as the new ones. Capacity rises in whole steps and is not lowered here.
void CFpsParticleSystemSceneNode::reallocateBuffers(bool grow, bool rewriteUVs) {
    if (!m_vertexBuffer || !m_indexBuffer)
        return;
    const u32 count = m_particles.size();
    if (count <= m_capacity && !grow && !rewriteUVs)
        return;
    u32 capacity = m_capacity;
    if (grow)
        capacity += QUAD_STEP;
    while (capacity < count)
        capacity += QUAD_STEP;
    // Read before setVertexCount raises it: it tells how much to copy and at which quad the new
    // part begins.
    const u32 oldVertices = m_vertexStreams->getVertexCount();
    if (capacity != m_capacity) {
        const u32 bytes = capacity * 4 * VERTEX_STRIDE;
        u8* block = new u8[bytes]();
        {
            // The braces end the read mapping before reset gives the buffer its new storage.
            video::SMapBufferRead<u8> old(m_vertexBuffer, video::EBRMA_CURRENT);
            if (old && oldVertices)
                std::memcpy(block, old.get(), oldVertices * VERTEX_STRIDE);
        }
        m_vertexStreams->setVertexCount(capacity * 4);
        m_vertexBuffer->reset(bytes, block, true);
    }
    if (float* data = static_cast<float*>(m_vertexBuffer->map(video::EBMA_READ_WRITE))) {
        writeUVs(data, rewriteUVs ? 0 : oldVertices / 4, capacity);
        m_vertexBuffer->unmap();
    }
    if (capacity != m_capacity) {
        const u32 oldIndices = m_capacity * 6;
        u16* block = new u16[capacity * 6]();
        {
            video::SMapBufferRead<u16> old(m_indexBuffer, video::EBRMA_CURRENT);
            if (old && oldIndices)
                std::memcpy(block, old.get(), oldIndices * 2);
        }
        // Two triangles for each new quad, continuing after the copied ones. Quad 1 starts at
        // vertex 4 and gets the indices 4, 6, 5 and 4, 7, 6.
        for (u32 q = oldVertices / 4, i = oldIndices; i < capacity * 6; ++q, i += 6) {
            const u16 v = u16(q * 4);
            const u16 pattern[6] = {v, u16(v + 2), u16(v + 1), v, u16(v + 3), u16(v + 2)};
            std::memcpy(block + i, pattern, sizeof(pattern));
        }
        m_indexBuffer->reset(capacity * 6 * 2, block, true);
    }
    // Stored last, because the comparisons above and oldIndices need the old value.
    m_capacity = capacity;
}

void CFpsParticleSystemSceneNode::SetUVMapping(const core::rectf& uv) {
    m_uvRect = uv;
    // The coordinates stay in the buffer between frames and render does not write them, so a new
    // rectangle shows only after this rewrite.
    reallocateBuffers(false, true);
}

bool CFpsParticleSystemSceneNode::onRegisterSceneNode() {
    // A hidden or empty system is not queued, and the base call is skipped too.
    if (!isVisible() || m_particles.size() == 0)
        return false;
    if (scene::CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, m_material, RenderData, scene::ESNRP_AUTOMATIC, 0,
                                          scene::CSceneManager::NodeLayer);
    return ISceneNode::onRegisterSceneNode();
}

// Applies m_viewProjection, divides by w and maps -1..1 to pixels. With a half width of 400, a
// quotient of 0.5 gives 400 * 1.5 = 600; Y is flipped because it grows downwards on the screen. A
// point with w below 0.01 is refused, since dividing by it would give a huge or mirrored position.
bool CFpsParticleSystemSceneNode::project3DTo2D(const core::vector3df& p, core::vector2df* out) const {
    const core::matrix4& m = m_viewProjection;
    const float w = m[3] * p.X + m[7] * p.Y + m[11] * p.Z + m[15];
    if (w < 0.01f)
        return false;
    out->X = float(m_halfViewportWidth) * ((m[0] * p.X + m[4] * p.Y + m[8] * p.Z + m[12]) / w + 1);
    out->Y = float(m_halfViewportHeight) * (1 - (m[1] * p.X + m[5] * p.Y + m[9] * p.Z + m[13]) / w);
    return true;
}

void CFpsParticleSystemSceneNode::render(void* renderData) {
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;
    const core::matrix4& view = camera->getViewMatrix();
    // Prepared once per call for project3DTo2D, which only this mode uses. Without a current
    // render target the half sizes keep their last values.
    if (m_bDirectionalRotation && m_bProjectDirection) {
        if (video::IRenderTarget* target = driver->getCurrentRenderTarget()) {
            m_halfViewportWidth = target->getViewport().getWidth() / 2;
            m_halfViewportHeight = target->getViewport().getHeight() / 2;
        }
        m_viewProjection = camera->getProjectionMatrix() * view;
    }
    // Stays transparent black without a fade-out affector; with several, the last in the list
    // decides.
    video::SColor fadeTarget(0, 0, 0, 0);
    bool spin = false;
    for (const auto& affector : m_affectors) {
        if (affector->getType() == EFPAT_FADE_OUT)
            fadeTarget = static_cast<const CFpsParticleFadeOutAffector*>(affector.get())->getTargetColor();
        spin = spin || affector->getType() == EFPAT_SPIN;
    }
    // The camera's axes in world space, read out of the view matrix. Quads spanned by right and up
    // face the camera.
    const core::vector3df right(view[0], view[4], view[8]), up(view[1], view[5], view[9]), axis(view[2], view[6], view[10]);

    // Particles may have been added since the last draw, and the loop below writes four vertices
    // for each. It has to run before the mapping because it maps the same buffer itself.
    reallocateBuffers(false, false);
    float* data = m_vertexBuffer ? static_cast<float*>(m_vertexBuffer->map(video::EBMA_READ_WRITE)) : nullptr;
    if (!data)
        return;
    const core::matrix4& absolute = getAbsoluteTransformation();
    // Local particles get the node's full transform here when m_bUseRotation is set; otherwise
    // only its translation reaches them, through the world matrix at the end. Global ones are in
    // world space already.
    const bool transformed = m_bUseRotation && !m_bParticlesAreGlobal;
    const u32 count = m_particles.size();
    const core::vector3df emitted = m_emitter ? normalised(m_emitter->getDirection()) : core::vector3df();
    for (u32 n = 0; n < count; ++n) {
        // Walks the list backwards: of three particles, the one at index 2 fills quad 0 and is
        // drawn first.
        SFpsParticle& p = m_particles[count - 1 - n];
        core::vector3df h = right * (p.size.Width / 2), u = up * (p.size.Height / 2);
        if (m_transparency < 1) {
            const float t = std::min(1.0f, std::max(0.0f, m_transparency));
            // m_transparency is the share of the particle's own colour that is kept: at 0.25, a
            // channel of 200 with target 0 becomes 200 + 0.75 * (0 - 200) = 50. The difference is
            // taken in float because unsigned values would wrap when the target is lower.
            const auto blend = [t](u32 c, u32 target) {
                return u32(std::min(255.0f, std::max(0.0f, float(c) + (1 - t) * (float(target) - float(c)))));
            };
            p.color = video::SColor(blend(p.color.getRed(), fadeTarget.getRed()),
                                    blend(p.color.getGreen(), fadeTarget.getGreen()),
                                    blend(p.color.getBlue(), fadeTarget.getBlue()),
                                    blend(p.color.getAlpha(), fadeTarget.getAlpha()));
        }
        // startRotation is in degrees and is converted, while p.spin is used as radians. This turn
        // comes first, and the ones below add to it.
        if (p.startRotation != 0)
            turnAbout(axis, -p.startRotation * 0.017453292f, h, u);
        // The ways of turning exclude each other: a spin affector wins over the direction on the
        // screen, and that over the direction in space.
        if (spin) {
            turnAbout(axis, p.spin, h, u);
        } else if (m_bDirectionalRotation && m_bProjectDirection) {
            // Projection needs world positions, so local ones first get the same transform, or the
            // bare translation, that drawing gives them.
            core::vector3df a = p.pos, b = p.lastPos;
            if (transformed) {
                absolute.transformVect(a);
                absolute.transformVect(b);
            } else if (!m_bParticlesAreGlobal) {
                a += absolute.getTranslation();
                b += absolute.getTranslation();
            }
            // Preset because project3DTo2D leaves its output alone when it refuses a point.
            core::vector2df sa(0, 0), sb(0, 0);
            project3DTo2D(a, &sa);
            project3DTo2D(b, &sb);
            // With X as the first argument the angle is measured from the screen's Y axis: a move
            // of (0, 5) gives 0 and one of (5, 0) gives pi / 2, applied with the sign reversed.
            turnAbout(axis, -std::atan2(sa.X - sb.X, sa.Y - sb.Y), h, u);
        } else if (m_bDirectionalRotation && m_emitter) {
            // Turns the quad by the rotation that takes the emitter's direction to the particle's
            // own. d is the cosine of the angle between them.
            const core::vector3df m = normalised(p.pos - p.lastPos);
            const float d = emitted.dotProduct(m);
            if (d <= -1) {
                // Opposite directions have a zero cross product and so no axis of their own. An
                // axis at right angles to emitted serves instead, found with X, or with Y when
                // emitted lies along X; w = 0 makes it a half turn.
                core::vector3df turnAxis = emitted.crossProduct(core::vector3df(1, 0, 0));
                if (turnAxis.getLengthSQ() == 0)
                    turnAxis = emitted.crossProduct(core::vector3df(0, 1, 0));
                turnAxis.normalize();
                h = rotateBy(h, turnAxis.X, turnAxis.Y, turnAxis.Z, 0);
                u = rotateBy(u, turnAxis.X, turnAxis.Y, turnAxis.Z, 0);
            } else if (d < 1) {
                // Builds the quaternion without trigonometry. For directions at right angles d is
                // 0, s is 1.414 and w is 0.707, a quarter turn. When d reaches 1 the directions
                // agree and the quad is left as it is.
                const float s = std::sqrt(2 * (1 + d));
                const core::vector3df c = emitted.crossProduct(m) / s;
                h = rotateBy(h, c.X, c.Y, c.Z, s / 2);
                u = rotateBy(u, c.X, c.Y, c.Z, s / 2);
            }
        }
        // Only the centre goes through the node's transform. h and u are in world space already,
        // and transforming them too would turn the quad away from the camera.
        core::vector3df centre = p.pos;
        if (transformed)
            absolute.transformVect(centre);
        const core::vector3df corners[4] = {centre - h - u, centre - h + u, centre + h + u, centre + h - u};
        for (int k = 0; k < 4; ++k) {
            float* v = data + (n * 4 + u32(k)) * (VERTEX_STRIDE / 4);
            v[0] = corners[k].X;
            v[1] = corners[k].Y;
            v[2] = corners[k].Z;
            // The colour is four bytes, red first, in a slot of the float array; memcpy puts them
            // there without converting them to a number.
            u8 rgba[4] = {u8(p.color.getRed()), u8(p.color.getGreen()), u8(p.color.getBlue()), u8(p.color.getAlpha())};
            std::memcpy(v + 3, rgba, 4);
        }
    }
    m_vertexBuffer->unmap();
    if (!renderData)
        return;
    core::matrix4 world;
    if (!m_bUseRotation && !m_bParticlesAreGlobal)
        world.setTranslation(absolute.getTranslation());
    driver->setTransform(video::ETS_WORLD, world);
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255));
    // Draws only the quads filled in this call, six indices and four vertices each; the buffers
    // may have room for more.
    driver->draw(*m_vertexStreams, video::CPrimitiveStream(m_indexBuffer, 0, 6 * count, 0, 4 * count,
                                                            video::EIT_16BIT, video::EPT_TRIANGLES));
}
