// The skinned mesh: technique choice per buffer, the shared cache and the
// world transform of skinned vertices.
//
// A buffer's technique is chosen again only when its material's technique
// index changes (one byte compare per use) and initialised again only when
// the choice changed. onAnimate makes every cached result stale; the first
// buffer that needs a result computes it for all. The joint pointers are
// looked up only when the mesh is attached, never per frame, and a mesh
// whose joints were not all found is never drawn, so no frame reads a joint
// that is not there.

#include "quarn/collada/CSkinnedMesh.h"

#include "detail/CColladaHardwareSkinTechnique.h"
#include "detail/CColladaSoftwareSkinTechnique.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/CDriverBinding.h"
#include "quarn/video/driver/ETransformationState.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

// Declaration order is preference order: reverifySkinTechnique walks m_techniques from index 0 and
// takes the first available one, so software is tried last. The values also index m_techniques and
// are what getTechniqueIndex returns.
enum E_TECHNIQUE { ET_TEXTURE, ET_MATRIX, ET_QUATERNION, ET_SOFTWARE, ET_COUNT };

// Drops the first character without looking at it, so "#body" gives "body". A null or empty url
// gives an empty id, not a null pointer.
const char* idOfUrl(const char* url) { return url && *url ? url + 1 : ""; }

} // namespace

CSkinnedMesh::CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                           const db::SControllerRecord& controller, CRootSceneNode* root)
    : ISkinnedMesh(database, controller ? controller.id() : 0),
      m_skin(controller ? controller.skin() : db::SSkinRecord()),
      m_box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)), m_driver(driver) {
    // A refused mesh keeps no buffers, source or techniques, so code that reaches m_techniques or
    // m_source must first test m_valid or the pointer itself.
    m_valid = m_skin && instanciateMesh(driver, root, controller);
    if (!m_valid) {
        m_buffers.clear();
        m_source = 0;
        return;
    }
    const CDatabaseImage* image = database.getDatabaseImage();
    const s32 index = image ? image->getIndex(db::EL_CONTROLLERS, controller) : -1;
    // Without a database image, or with a controller the image does not list (index -1), the
    // techniques get a null slot.
    boost::intrusive_ptr<video::IBuffer>* slot =
        index < 0 ? 0 : database.getResFile()->getSkinInfluenceBufferSlot(static_cast<u32>(index));
    m_techniques[ET_TEXTURE].reset(new detail::CColladaHardwareTextureSkinTechnique(m_skin, m_cache, slot));
    m_techniques[ET_MATRIX].reset(new detail::CColladaHardwareMatrixSkinTechnique(m_skin, m_cache, slot));
    m_techniques[ET_QUATERNION].reset(new detail::CColladaHardwareQuatSkinTechnique(m_skin, m_cache, slot));
    m_techniques[ET_SOFTWARE].reset(new detail::CColladaSoftwareSkinTechnique(m_skin, m_cache, slot));
}

// The buffers hold raw pointers into m_techniques, so they are cleared before the techniques are
// destroyed. Each binding is deleted by hand first, as clearing the vector would only drop the
// pointer.
CSkinnedMesh::~CSkinnedMesh() {
    m_cache.boneTexture = 0;
    for (SSkinBuffer& buffer : m_buffers) {
        delete buffer.binding;
        buffer.binding = 0;
    }
    m_buffers.clear();
    m_source = 0;
    // Software first, texture last.
    for (s32 i = ET_COUNT - 1; i >= 0; --i)
        m_techniques[i].reset();
}

// Builds the undeformed source and sizes m_buffers to match it, one entry per source buffer. Any
// failure returns false and the constructor then drops what was built so far.
bool CSkinnedMesh::instanciateMesh(video::IVideoDriver* driver, CRootSceneNode* root,
                                   const db::SControllerRecord& controller) {
    const CColladaDatabase& database = getDatabase();
    const char* sourceId = idOfUrl(m_skin.sourceUrl());
    m_source = database.constructGeometry(driver, sourceId);
    // The source may itself be a controller, such as a morph. A controller that names itself as
    // its source is not constructed from here, since that would lead back to the same id.
    if (!m_source && std::strcmp(sourceId, controller.id()) != 0)
        m_source = database.constructController(driver, sourceId, root);
    if (!m_source) {
        os::Printer::logf(ELL_ERROR, "Skinned mesh %s: source \"%s\" is neither a geometry nor a controller; refused",
                          getObjectId(), sourceId);
        return false;
    }
    const u32 buffers = m_source->getMeshBufferCount();
    // Each buffer has one bit in m_preparedBuffers, so this limit keeps the shifts by buffer index
    // in init and updateTechnique within the mask.
    if (buffers > MAX_PREPARED_BUFFERS) {
        os::Printer::logf(ELL_ERROR, "Skinned mesh %s: %u buffers, more than the %u a skinned mesh tracks; refused",
                          getObjectId(), buffers, MAX_PREPARED_BUFFERS);
        return false;
    }
    if (!checkInfluences())
        return false;
    m_box = m_source->getBoundingBox();
    m_buffers.resize(buffers);
    return true;
}

// Proves that skinning can read an influence for every source vertex and that each weighted joint
// index lies below the joint count. The techniques can then index without checks of their own. A
// source with no vertices passes, and init repeats the check after the source is initialised.
bool CSkinnedMesh::checkInfluences() const {
    u32 vertices = 0;
    for (u32 i = 0; i < m_source->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<scene::CMeshBuffer> buffer = m_source->getMeshBuffer(i);
        if (!buffer || !buffer->getVertexStreams())
            continue;
        // The larger of the two counts is used, so a primitive range that ends past the stream's
        // vertex count must be covered by influence data too.
        vertices = std::max(vertices, std::max(buffer->getVertexStreams()->getVertexCount(),
                                               buffer->getPrimitiveStream().getVertexEnd()));
    }
    const u32 size = m_skin.influenceSize();
    const u32 joints = m_skin.jointCount();
    const u32 influences = m_skin.influencesPerVertex();
    // The product is tested in 64 bits before the 32-bit one is used: 0x10000000 vertices of 16
    // bytes make 2^32, which would wrap to 0 and pass as a tiny request.
    if (u64(vertices) * size > 0xFFFFFFFFu || (vertices && !m_skin.pointer(128, vertices * size))) {
        os::Printer::logf(ELL_ERROR, "Skinned mesh %s: influence data shorter than the source's %u vertices; refused",
                          getObjectId(), vertices);
        return false;
    }
    for (u32 v = 0; v < vertices; ++v) {
        // The first zero weight ends a vertex's list, so joints behind it are not checked. Weights
        // 0.7, 0.3, 0, 0 check two joints; with 40 joints, index 39 passes and 40 is refused.
        for (u32 k = 0; k < influences && m_skin.influenceWeight(v, k) != 0.0f; ++k) {
            if (m_skin.influenceJoint(v, k) >= joints) {
                os::Printer::logf(ELL_ERROR, "Skinned mesh %s: vertex %u names joint %u of %u; refused", getObjectId(),
                                  v, u32(m_skin.influenceJoint(v, k)), joints);
                return false;
            }
        }
    }
    return true;
}

// All buffers share one driver: the constructor's, until init receives one that is not null.
video::IVideoDriver* CSkinnedMesh::driverOf(const SSkinBuffer&) const { return m_driver; }

// Finds the buffer's technique by pointer identity and returns its E_TECHNIQUE value, or -1 while
// none is chosen. The buffer index must be in range.
s32 CSkinnedMesh::getTechniqueIndex(u32 buffer) const {
    for (s32 i = 0; i < ET_COUNT; ++i)
        if (m_techniques[i] && m_buffers[buffer].technique == m_techniques[i].get())
            return i;
    return -1;
}

void CSkinnedMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (index >= m_buffers.size())
        return;
    SSkinBuffer& buffer = m_buffers[index];
    buffer.material = material;
    buffer.attributeMap = attributeMap;
    // Both ids are reset because a new material may carry the same technique index as the old one;
    // the compare in reverifySkinTechnique would then see no change and keep the old choice.
    buffer.techniqueId = SSkinBuffer::NotChosen;
    buffer.initialisedTechniqueId = SSkinBuffer::NotChosen;
    if (m_source)
        m_source->setMaterial(index, material, attributeMap);
}

const core::aabbox3df& CSkinnedMesh::getBoundingBox() const {
    // The texture technique computes the box whichever technique draws the buffers. While joints
    // are missing or nothing is stale, the last box is returned: at first the source's, or the
    // unit box from -1 to 1 if the mesh was refused.
    if ((m_cache.dirty & SSkinCache::ED_BOUNDING_BOX) && m_techniques[ET_TEXTURE] && m_cache.jointsComplete)
        m_box = m_techniques[ET_TEXTURE]->computeBoundingBox();
    return m_box;
}

// Only marks results stale and computes nothing. The flags are ORed in, so those still set since
// attach are not lost.
void CSkinnedMesh::onAnimate(u32 timeMs) {
    if (m_source)
        m_source->onAnimate(timeMs);
    m_cache.dirty |= SSkinCache::ED_FRAME;
}

void CSkinnedMesh::attach(scene::ISceneNode* root) {
    if (!m_valid)
        return;
    m_root = root;
    for (const std::unique_ptr<detail::IColladaSkinTechnique>& technique : m_techniques)
        technique->attach(root);
    // A new root means new joint nodes, so everything cached is stale, not just the per-frame
    // part.
    m_cache.dirty = SSkinCache::ED_ALL;
    // The techniques share m_cache, so one lookup through the software technique serves them all.
    // It must precede the loop below, which reads the joints it found.
    m_techniques[ET_SOFTWARE]->preparePtrCache();
    // A missing joint is only reported here and m_valid stays set. Drawing is held back by
    // jointsComplete, which skin and onPrepareBufferForRendering test.
    for (u32 i = 0; i < m_cache.joints.size(); ++i)
        if (!m_cache.joints[i])
            os::Printer::logf(ELL_ERROR, "Skinned mesh %s: joint \"%s\" is not in the scene; the mesh is not drawn",
                              getObjectId(), m_skin.jointName(i));
}

// Chooses the buffer's technique from its material. With techniqueId 2 and a material still at 2
// it returns after the compare; once the material moves to 3, the candidates are asked in
// E_TECHNIQUE order. Without a material or renderer the earlier choice stands.
void CSkinnedMesh::reverifySkinTechnique(SSkinBuffer& buffer) {
    if (!buffer.material || !buffer.material->getMaterialRenderer())
        return;
    const u8 t = buffer.material->getTechnique();
    if (t == buffer.techniqueId)
        return;
    buffer.techniqueId = t;
    const video::CMaterialRenderer::STechnique& technique = buffer.material->getMaterialRenderer()->getTechnique(t);
    for (const std::unique_ptr<detail::IColladaSkinTechnique>& candidate : m_techniques) {
        if (candidate->checkAvailability(technique)) {
            buffer.technique = candidate.get();
            return;
        }
    }
}

// Initialises the source first, then every drawable buffer, whether or not its technique changed;
// updateTechnique is the variant that skips unchanged buffers.
void CSkinnedMesh::init(video::IVideoDriver* driver, bool perDraw) {
    if (!m_valid)
        return;
    m_source->init(driver, false);
    // A source that makes its buffers when initialised (a morph) is checked now.
    if (!checkInfluences()) {
        m_valid = false;
        m_buffers.clear();
        return;
    }
    if (driver)
        m_driver = driver;
    // Kept for updateTechnique, which may have to initialise a newly chosen technique long after
    // this call.
    m_perDraw = perDraw;
    for (u32 i = 0; i < m_buffers.size(); ++i) {
        SSkinBuffer& buffer = m_buffers[i];
        const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(i);
        reverifySkinTechnique(buffer);
        // A buffer without a material or source buffer is never drawn.
        if (!buffer.technique || !source || !source->getVertexStreams())
            continue;
        const bool prepared = buffer.technique->init(buffer, *source, driver, perDraw);
        // Sets or clears only this buffer's bit: with mask 5 (buffers 0 and 2), an unprepared
        // buffer 2 gives 5 & ~4 = 1.
        m_preparedBuffers = prepared ? m_preparedBuffers | (1u << i) : m_preparedBuffers & ~(1u << i);
        buffer.initialisedTechniqueId = buffer.techniqueId;
    }
}

// Compares the technique id last chosen with the one last initialised, so a material change costs
// one initialisation at the next use. If the source buffer is missing, the initialised id is left
// alone and the next use tries again.
void CSkinnedMesh::updateTechnique(u32 index) {
    SSkinBuffer& buffer = m_buffers[index];
    reverifySkinTechnique(buffer);
    if (!buffer.technique || buffer.techniqueId == buffer.initialisedTechniqueId)
        return;
    const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(index);
    if (!source || !source->getVertexStreams())
        return;
    const bool prepared = buffer.technique->init(buffer, *source, driverOf(buffer), m_perDraw);
    m_preparedBuffers = prepared ? m_preparedBuffers | (1u << index) : m_preparedBuffers & ~(1u << index);
    buffer.initialisedTechniqueId = buffer.techniqueId;
}

// Skins one buffer outside the render steps. The index must be below the buffer count; a buffer
// without technique, proxy or source is skipped.
void CSkinnedMesh::skin(u32 index) {
    if (!m_valid || !m_cache.jointsComplete)
        return;
    updateTechnique(index);
    SSkinBuffer& buffer = m_buffers[index];
    const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(index);
    if (buffer.technique && buffer.proxy && source)
        buffer.technique->skin(buffer, *source);
}

// The loop does not stop at the first buffer that needs output, because each buffer's technique
// has to be brought up to date on the way.
bool CSkinnedMesh::needOutputBuffer() {
    bool needed = false;
    for (SSkinBuffer& buffer : m_buffers) {
        reverifySkinTechnique(buffer);
        needed = needed || (buffer.technique && buffer.technique->needOutputBuffer());
    }
    return needed;
}

u32 CSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver, u32 index) {
    if (!m_valid || index >= m_buffers.size() || !m_cache.jointsComplete)
        return EPBR_DONT_REGISTER;
    // The source prepares first, even with skinning on, because the technique below reads its
    // buffer.
    const u32 sourceResult = m_source->onPrepareBufferForRendering(step, driver, index);
    // One flag serves the whole mesh and each prepare that gets this far overwrites it, so
    // releaseProcessBuffer acts on the latest prepare. It is set only for the draw step, and only
    // if the source reported a process buffer.
    m_sourceReleasePending = step == EPBS_DRAW && (sourceResult & EPBR_PROCESS_BUFFER);
    SSkinBuffer& buffer = m_buffers[index];
    if (m_skinningEnabled) {
        updateTechnique(index);
        const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(index);
        if (!buffer.technique || !buffer.proxy || !source)
            return EPBR_DONT_REGISTER;
        return buffer.technique->onPrepareBufferForRendering(step, driver, buffer, *source);
    }
    // With skinning off the source's own answer stands, except that a buffer whose binding has a
    // static batch is not registered.
    return buffer.binding && buffer.binding->getStaticBatch() ? u32(EPBR_DONT_REGISTER) : sourceResult;
}

// Hands back the source's process buffer if the last draw step took one, then this mesh's own,
// which is released only while skinning is on.
void CSkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 index) {
    if (m_sourceReleasePending) {
        m_source->releaseProcessBuffer(driver, index);
        m_sourceReleasePending = false;
    }
    if (m_skinningEnabled)
        ISkinnedMesh::releaseProcessBuffer(driver, index);
}

void CSkinnedMesh::setIsSkinningEnabled(bool enabled) {
    // Tests the state before the change, which is why the base is called only at the end.
    if (!m_skinningEnabled && enabled)
        m_cache.dirty |= SSkinCache::ED_FRAME;
    // The streams are switched only while buffer 0 is not prepared; getTransform tests the same
    // bit for the whole mesh.
    if (!(m_preparedBuffers & 1u) && m_valid) {
        for (u32 i = 0; i < m_buffers.size(); ++i) {
            SSkinBuffer& buffer = m_buffers[i];
            reverifySkinTechnique(buffer);
            const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(i);
            if (!buffer.technique || !buffer.technique->needOutputBuffer() || !buffer.proxy || !source)
                continue;
            video::CVertexStreams& streams = *buffer.proxy->getVertexStreams();
            if (enabled) {
                // Positions and normals come from process memory again.
                for (u32 attribute : {u32(video::EVA_POSITION), u32(video::EVA_NORMAL)}) {
                    video::SVertexStream* stream = streams.getStream(attribute);
                    // A mesh may lack one of the attributes, for example normals; getStream then
                    // gives end(), which must not be written to.
                    if (stream != streams.end())
                        stream->set(0, 0, video::EVAVT_FLOAT, 3, 0);
                }
                streams.updateStates(false);
            } else {
                // The undeformed source.
                streams.setStreams(*source->getVertexStreams(), detail::SkinnedAttributes, 0, false);
            }
        }
    }
    ISkinnedMesh::setIsSkinningEnabled(enabled);
}

// Returns identity when the vertices need no further world transform, that is with skinning on or
// buffer 0 prepared. Otherwise the undeformed source is drawn, and its vertices go through the
// bind shape first and then through world.
core::matrix4 CSkinnedMesh::getTransform(const core::matrix4& world) const {
    if (m_skinningEnabled || (m_preparedBuffers & 1u))
        return core::matrix4();
    // Created without initial values, since the loop writes all 16 elements.
    core::matrix4 bindShape(core::matrix4::EM4CONST_NOTHING);
    for (u32 k = 0; k < 16; ++k)
        bindShape[k] = m_skin.bindShapeMatrix(k);
    // Without clearing the flag, later code could take the bind shape for identity and skip it,
    // just as the next test does with world.
    bindShape.setDefinitelyIdentityMatrix(false);
    if (world.getDefinitelyIdentityMatrix())
        return bindShape;
    return detail::IColladaSkinTechnique::affineProduct(world, bindShape);
}

void CSkinnedMesh::setTransform(video::IVideoDriver* driver, const core::matrix4& world) {
    if (driver)
        driver->setTransform(video::ETS_WORLD, getTransform(world));
}

} // namespace collada
} // namespace quarn
