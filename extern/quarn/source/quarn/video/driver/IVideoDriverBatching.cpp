// Material commit, draw and run-time batching of the driver interface.
//
// Commit: state reaches the implementation (commitCurrentMaterial) only when
// the material, its technique or its values changed since the last commit;
// the same material again costs at most a re-application of a multi-pass or
// changed render state (commitMaterialRenderer).
//
// Batching (EO_BATCHING): setMaterial keeps a snapshot of the material in
// the process-buffer heap and makes the batch material of its shader's baker
// current. Draws of up to 16 vertices of triangle types are baked into the
// current append buffer in world space; anything else is drawn directly with
// the snapshot. A flush draws the append buffer with an identity world
// transform and moves to the next buffer of the ring, so the one just handed
// to the graphics API is not written again until the ring comes round.
// Without a material (and so without baker or snapshot), draws go straight
// to the implementation as they would with batching off. The pending batch
// and the snapshot are CBatcher's; this file decides when to commit, bake,
// draw directly and flush.

#include "quarn/video/driver/IVideoDriver.h"

#include "quarn/core/Printer.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/batching/CGenericBaker.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/BakerMap.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/SScopedDriverOption.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

// Every shader layout batches through the generic baker unless a test or a
// tool installs another. Installed here, in the object every driver links, so
// the shader library below needs no link to the batching code.
const TBatchBakerFactory InstalledBakerFactory = setBatchBakerFactory(&CGenericBaker::create);

const E_INDEX_TYPE NoIndexType = EIT_NONE;

u32 techniqueBit(u8 technique) { return technique < 16 ? 1u << technique : 0; }

// Whether the values of the technique in effect changed since their commit.
// The technique in effect goes through the driver's technique map, so it is
// only looked up when a technique it can be is dirty: the base technique,
// or one of the renderer's (a map entry naming none is ignored). A new
// material marks all sixteen bits, and those past the renderer's
// techniques stay set.
bool techniqueInEffectDirty(const CMaterial& material, u16 dirty) {
    return (dirty & techniqueBit(material.getTechnique())) != 0;
}

// Whether a technique the material can be in has changed values: false
// means effectiveTechniqueDirty is false, without the map look-up.
inline bool reachableTechniqueDirty(const CMaterial& material) {
    const u16 dirty = material.getParametersDirtyMask();
    if (!dirty)
        return false;
    const u32 reachable = material.getMaterialRenderer()->getTechniqueMask() | techniqueBit(material.getBaseTechnique());
    return (dirty & reachable) != 0;
}

inline bool effectiveTechniqueDirty(const CMaterial& material) {
    return reachableTechniqueDirty(material) &&
           techniqueInEffectDirty(material, material.getParametersDirtyMask());
}

// Whether the commit of the material last committed, with nothing changed,
// re-applies the renderer's state.
inline bool recommitsRenderer(const CMaterial& material, u8 technique) {
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    if (technique >= renderer.getTechniqueCount())
        return false;
    const CMaterialRenderer::STechnique& record = renderer.getTechnique(technique);
    return record.passCount > 1 || (record.passCount == 1 && record.passes[0].renderStateChanged);
}

u8 passCountOf(const CMaterial& material, u8 technique) {
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    return technique < renderer.getTechniqueCount() ? renderer.getTechnique(technique).passCount : 0;
}

// Clears the committed technique's dirty bit and refreshes its value hash.
void markCommitted(const CMaterial& material, u8 technique) {
    CMaterial& m = const_cast<CMaterial&>(material);
    if (!(m.getParametersDirtyMask() & techniqueBit(technique)))
        return;
    m.clearParametersDirty(technique);
    if ((m.getHashDirtyMask() & techniqueBit(technique)) && passCountOf(m, m.getTechnique()) == 1)
        m.updateParametersHashCode(technique);
}

} // namespace

u8 IVideoDriver::DefaultAttribMap[30];
static_assert(sizeof(IVideoDriver::DefaultAttribMap) == EVA_COUNT, "one stream index per vertex attribute");

void IVideoDriver::createAppendBuffers() {
    m_batcher.createBuffers(2, m_parameters.appendVertexBytes, m_parameters.appendIndexBytes, this);
}

// Inline: every batched draw commits its batch material again, and that
// is nearly always the one committed last.
inline void IVideoDriver::commitMaterial(const CMaterial* material, u8 technique) {
    m_currentMaterial = material;
    m_currentTechnique = technique;
    if (!material)
        return;
    if (material != m_lastCommittedMaterial || technique != m_lastCommittedTechnique ||
        effectiveTechniqueDirty(*material)) {
        commitChangedMaterial(material, technique);
        return;
    }
    if (recommitsRenderer(*material, technique))
        commitMaterialRenderer();
}

void IVideoDriver::commitChangedMaterial(const CMaterial* material, u8 technique) {
    commitCurrentMaterial();
    m_lastCommittedMaterial = material;
    m_lastCommittedTechnique = technique;
    markCommitted(*material, technique);
}

// Most batched draws set the material of the draw before again, unchanged:
// then the snapshot stays, and the batch material, committed last and
// unchanged too, is only made current. Every call in this path is its last
// step, so it needs no frame of its own; anything else takes the full path,
// which decides the same for this case.
void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                               const boost::intrusive_ptr<CVertexAttributeMap>* attributeMaps) {
    const CMaterial* batchMaterial = m_batcher.batchMaterial().get();
    if (!(m_options & EO_BATCHING) || !m_batcher.isSnapshotOf(material.get(), technique) || !m_batcher.baker() ||
        !batchMaterial || m_batcher.isConfigurePending() || reachableTechniqueDirty(*material) ||
        batchMaterial != m_lastCommittedMaterial || m_lastCommittedTechnique != 0 ||
        reachableTechniqueDirty(*batchMaterial)) {
        setMaterialInFull(material, technique, attributeMaps);
        return;
    }
    m_currentAttributeMaps = attributeMaps;
    m_currentMaterial = batchMaterial;
    m_currentTechnique = 0;
    if (recommitsRenderer(*batchMaterial, 0))
        commitMaterialRenderer();
}

void IVideoDriver::setMaterialInFull(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                                     const boost::intrusive_ptr<CVertexAttributeMap>* attributeMaps) {
    if (!(m_options & EO_BATCHING)) {
        m_batcher.forgetBaker();
        m_currentAttributeMaps = attributeMaps;
        if (!material) {
            m_currentMaterial = 0;
            m_currentTechnique = NO_TECHNIQUE;
            return;
        }
        commitMaterial(material.get(), technique);
        return;
    }
    const bool same = m_batcher.isSnapshotOf(material.get(), technique) && !effectiveTechniqueDirty(*material);
    if (m_batcher.baker()) {
        if (!same && !m_batcher.accepts(material.get(), technique)) {
            flush();
            m_batcher.reset(material.get(), technique);
        } else {
            m_batcher.configureIfPending();
        }
    } else {
        m_batcher.reset(material.get(), technique);
    }
    if (!same) {
        m_batcher.replaceSnapshot(material.get(), technique);
        if (material)
            markCommitted(*material, technique);
    }
    m_batcher.cancelPendingConfigure();
    m_currentAttributeMaps = attributeMaps;
    const CMaterial* batchMaterial = m_batcher.batchMaterial().get();
    if (!batchMaterial) {
        m_currentMaterial = 0;
        m_currentTechnique = NO_TECHNIQUE;
        return;
    }
    commitMaterial(batchMaterial, 0);
}

void IVideoDriver::resetBatchMaterial(const CMaterial* material, u8 technique) { m_batcher.reset(material, technique); }

void IVideoDriver::releaseBatchingState() { m_batcher.release(); }

void IVideoDriver::draw(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                        CDriverBinding** bindingSlot, const scene::CMeshBuffer*) {
    // Without an index buffer the index count is the number of vertices drawn.
    if (primitives.getIndexCount() == 0)
        return;
    if (!(m_options & EO_BATCHING)) {
        drawImpl(streams, primitives, bindingSlot);
        return;
    }
    // Most draws repeat the one before in another place: what canBake and
    // the bake plan found for that one holds until the batch ends. A
    // pending layout forgets it.
    if (!m_batcher.isConfigurePending() && m_batcher.repeatsLastBake(streams, primitives) &&
        m_batcher.bakeRepeat(primitives, ownSourceAttributeMap(streams)))
        return;
    appendBatch(streams, primitives, bindingSlot);
}

void IVideoDriver::flush() { drawPendingBatch(); }

// Inline: one call per batched draw.
inline const u8* IVideoDriver::sourceAttributeMap(const CVertexStreams& streams) {
    const u8* map = ownSourceAttributeMap(streams);
    if (map != m_batchSourceMap)
        return map;
    // Handed on in the shared table, which the GL driver rewrites meanwhile.
    static_assert(sizeof(m_batchSourceMap) == sizeof(DefaultAttribMap), "one stream index per vertex attribute");
    std::memcpy(DefaultAttribMap, m_batchSourceMap, sizeof(DefaultAttribMap));
    return DefaultAttribMap;
}

// Bakes read a map's entries only, during the call: a repeat takes the
// driver's own copy as it is.
inline const u8* IVideoDriver::ownSourceAttributeMap(const CVertexStreams& streams) {
    if (m_currentAttributeMaps && m_currentAttributeMaps[0])
        return m_currentAttributeMaps[0]->getIndices();
    // Draws of one mesh come in runs; its map is worked out once a run.
    const u64 edits = SVertexStream::getEditCount();
    if (&streams != m_batchSourceMapStreams || edits != m_batchSourceMapEdits) {
        std::memset(m_batchSourceMap, CVertexAttributeMap::None, sizeof(m_batchSourceMap));
        u8 i = 0;
        for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s, ++i)
            if (s->getAttribute() < EVA_COUNT)
                m_batchSourceMap[s->getAttribute()] = i;
        m_batchSourceMapStreams = &streams;
        m_batchSourceMapEdits = edits;
    }
    return m_batchSourceMap;
}

// The driver's own map when the draw takes it (no attribute maps are
// current): it follows the streams, so the batcher's repeat of a bake of
// them need not compare it.
const u8* IVideoDriver::streamsMapOf(const CVertexStreams& streams) {
    const u8* map = ownSourceAttributeMap(streams);
    return map == m_batchSourceMap ? map : 0;
}

void IVideoDriver::drawDirectly(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                                CDriverBinding** bindingSlot) {
    const bool keepBatch = (m_options & EO_BATCH_KEEP_ON_DIRECT_DRAW) != 0;
    if (!keepBatch) {
        drawPendingBatch();
        m_batcher.configureIfPending();
    }
    if (const CMaterial* snapshot = m_batcher.snapshot())
        commitMaterial(snapshot, m_batcher.snapshotTechnique());
    drawImpl(streams, primitives, bindingSlot);
    if (keepBatch && m_batcher.batchMaterial())
        commitMaterial(m_batcher.batchMaterial().get(), 0);
}

bool IVideoDriver::appendBatch(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                               CDriverBinding** bindingSlot) {
    // A flush may have moved to a buffer not laid out yet; lay it out before
    // its capacity is read.
    m_batcher.configureIfPending();
    const u32 vertexCount = primitives.getVertexEnd() - primitives.getVertexStart();
    const u32 primitiveCount = primitives.getPrimitiveCount();
    if (!m_batcher.canBake(primitives, vertexCount, primitiveCount, m_largestBatchVertexCount)) {
        drawDirectly(streams, primitives, bindingSlot);
        return true;
    }
    if (m_batcher.bake(streams, primitives, vertexCount, primitiveCount, sourceAttributeMap(streams), this, false,
                       streamsMapOf(streams)))
        return true;
    // No room left: the batch so far is drawn first.
    drawPendingBatch();
    m_batcher.configureIfPending();
    m_batcher.bake(streams, primitives, vertexCount, primitiveCount, sourceAttributeMap(streams), this, true,
                   streamsMapOf(streams));
    return true;
}

bool IVideoDriver::drawPendingBatch() {
    CAppendMeshBuffer* buffer = m_batcher.closePendingBatch();
    if (!buffer)
        return true;
    // Baked vertices are in world space already.
    const bool replaceWorld = !getTransform(ETS_WORLD).getDefinitelyIdentityMatrix();
    core::matrix4 world(core::matrix4::EM4CONST_NOTHING);
    if (replaceWorld) {
        world = getTransform(ETS_WORLD);
        setTransform(ETS_WORLD, core::matrix4());
    }
    // A direct draw since the last bake left the snapshot current; the batch
    // is always drawn under its own material and attribute map.
    const CMaterial* batchMaterial = m_batcher.batchMaterial().get();
    if (batchMaterial && m_currentMaterial != batchMaterial)
        commitMaterial(batchMaterial, 0);
    const boost::intrusive_ptr<CVertexAttributeMap>* maps = m_currentAttributeMaps;
    const IBatchBaker* baker = m_batcher.baker().get();
    m_currentAttributeMaps = baker ? &baker->getVertexAttributeMap() : 0;
    drawImpl(*buffer->getVertexStreams(), buffer->getPrimitiveStream(), 0);
    m_currentAttributeMaps = maps;
    if (replaceWorld)
        setTransform(ETS_WORLD, world);
    m_batcher.finishPendingBatch();
    return true;
}

void IVideoDriver::forceCommitTexture(const boost::intrusive_ptr<ITexture>& texture) {
    if (!(m_options & EO_FORCE_COMMIT_TEXTURE) || !texture || !m_materialRendererManager || !m_forceCommitStreams)
        return;
    const SScopedDriverOption noBatching(this, EO_BATCHING, false);
    u16 id = m_materialRendererManager->getBuiltInId(EMT_FORCE_COMMIT_TEXTURE);
    if (id == INVALID_ID)
        id = m_materialRendererManager->createMaterialRenderer(EMT_FORCE_COMMIT_TEXTURE);
    const boost::intrusive_ptr<CMaterial> material = m_materialRendererManager->getMaterialInstance(id);
    if (!material) {
        os::Printer::log("No material to force textures onto the GPU", ELL_ERROR);
        return;
    }
    const u16 parameter = (u16)texture->getType();
    material->setParameter(parameter, 0, texture);

    const boost::intrusive_ptr<CVertexAttributeMap>* maps = m_currentAttributeMaps;
    const CMaterial* previous = m_currentMaterial;
    const u8 previousTechnique = m_currentTechnique;
    m_currentAttributeMaps = m_forceCommitAttributeMaps;
    commitMaterial(material.get(), (u8)texture->getType());
    draw(*m_forceCommitStreams,
         CPrimitiveStream(boost::intrusive_ptr<IBuffer>(), 0, 1, 0, 1, NoIndexType, EPT_POINTS));
    material->setParameter(parameter, 0, boost::intrusive_ptr<ITexture>());

    m_currentAttributeMaps = maps;
    if (previous) {
        commitMaterial(previous, previousTechnique);
    } else {
        m_currentMaterial = 0;
        m_currentTechnique = previousTechnique;
    }
}

} // namespace video
} // namespace quarn
