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
// to the implementation as they would with batching off.

#include "quarn/video/driver/IVideoDriver.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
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

// 16-bit indices address this many vertices.
const u32 BatchVertexLimit = 65536;
const E_INDEX_TYPE NoIndexType = (E_INDEX_TYPE)0xFF;

u32 techniqueBit(u8 technique) { return technique < 16 ? 1u << technique : 0; }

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

// Triangle types only: the batch is one 16-bit triangle list, and quads have
// no triangle rewrite.
bool isBatchableType(E_PRIMITIVE_TYPE type) {
    return type == EPT_TRIANGLE_STRIP || type == EPT_TRIANGLE_FAN || type == EPT_TRIANGLES;
}

} // namespace

u8 IVideoDriver::DefaultAttribMap[30];
static_assert(sizeof(IVideoDriver::DefaultAttribMap) == EVA_COUNT, "one stream index per vertex attribute");

void IVideoDriver::createAppendBuffers() {
    m_appendBuffers.create(2, m_parameters.appendVertexBytes, m_parameters.appendIndexBytes, this);
    // A new buffer has no layout yet.
    m_internalFlags |= EIF_CONFIGURE_APPEND_BUFFER;
}

void IVideoDriver::commitMaterial(const CMaterial* material, u8 technique) {
    m_currentMaterial = material;
    m_currentTechnique = technique;
    if (!material)
        return;
    if (material == m_lastCommittedMaterial && technique == m_lastCommittedTechnique &&
        !(material->getParametersDirtyMask() & techniqueBit(material->getTechnique()))) {
        const CMaterialRenderer& renderer = *material->getMaterialRenderer();
        if (technique >= renderer.getTechniqueCount())
            return;
        const CMaterialRenderer::STechnique& record = renderer.getTechnique(technique);
        if (record.passCount > 1 || (record.passCount == 1 && record.passes[0].renderStateChanged))
            commitMaterialRenderer();
        return;
    }
    commitCurrentMaterial();
    m_lastCommittedMaterial = material;
    m_lastCommittedTechnique = technique;
    markCommitted(*material, technique);
}

void IVideoDriver::destroySnapshot() {
    if (!m_snapshot)
        return;
    CMaterial* snapshot = m_snapshot;
    m_snapshot = 0;
    CMaterial::destroyProcessBufferHeap(snapshot);
}

void IVideoDriver::takeSnapshot(const CMaterial& material, u8 technique) {
    // The snapshot lives across draws; when the heap is short it comes from
    // the general heap rather than leaving batching without a material.
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    m_snapshot = material.cloneHeap();
    if (!m_snapshot)
        os::Printer::log("No memory for the batching copy of material", material.getName().c_str(), ELL_ERROR);
    m_snapshotSource = m_snapshot ? &material : 0;
    m_snapshotTechnique = technique;
}

void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                               const boost::intrusive_ptr<CVertexAttributeMap>* attributeMaps) {
    if (!(m_options & EO_BATCHING)) {
        m_batchBaker = 0;
        m_currentAttributeMaps = attributeMaps;
        if (!material) {
            m_currentMaterial = 0;
            m_currentTechnique = NO_TECHNIQUE;
            return;
        }
        commitMaterial(material.get(), technique);
        return;
    }
    const bool same = material && material.get() == m_snapshotSource && m_snapshot &&
                      !(material->getParametersDirtyMask() & techniqueBit(material->getTechnique())) &&
                      technique == m_snapshotTechnique;
    if (m_batchBaker) {
        if (!same && !m_batchBaker->isCompatible(material.get(), technique)) {
            flush();
            resetBatchMaterial(material.get(), technique);
        } else {
            configureAppendBufferIfFlagged();
        }
    } else {
        resetBatchMaterial(material.get(), technique);
    }
    if (!same) {
        destroySnapshot();
        m_snapshotSource = 0;
        if (material) {
            takeSnapshot(*material, technique);
            markCommitted(*material, technique);
        }
    }
    m_internalFlags &= ~EIF_CONFIGURE_APPEND_BUFFER;
    m_currentAttributeMaps = attributeMaps;
    if (!m_batchMaterial) {
        m_currentMaterial = 0;
        m_currentTechnique = NO_TECHNIQUE;
        return;
    }
    commitMaterial(m_batchMaterial.get(), 0);
}

void IVideoDriver::resetBatchMaterial(const CMaterial* material, u8 technique) {
    if (!material) {
        m_batchBaker = 0;
        m_batchMaterial = 0;
        return;
    }
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const IShader* shader = passCountOf(*material, technique) ? renderer.getPass(technique, 0).shader.get() : 0;
    if (!shader) {
        os::Printer::logf(ELL_ERROR, "Batching: technique %u of renderer %s has no shader", (u32)technique,
                          renderer.getName() ? renderer.getName() : "");
        m_batchBaker = 0;
        m_batchMaterial = 0;
        return;
    }
    if (!shader->getBatchBaker())
        shader->initBatchBaker(shader->getHashValue());
    m_batchBaker = shader->getBatchBaker();
    m_batchMaterial = m_batchBaker ? m_batchBaker->getBatchMaterial(*material, technique)
                                   : boost::intrusive_ptr<CMaterial>();
    if (!m_batchMaterial) {
        m_batchBaker = 0;
        return;
    }
    if (CAppendMeshBuffer* buffer = m_appendBuffers.current())
        m_batchBaker->configureAppendBuffer(*buffer);
    m_internalFlags &= ~EIF_CONFIGURE_APPEND_BUFFER;
}

void IVideoDriver::releaseBatchingState() {
    if (CAppendMeshBuffer* buffer = m_appendBuffers.current()) {
        buffer->unmap();
        buffer->clear();
    }
    m_batchBaker = 0;
    m_batchMaterial = 0;
    destroySnapshot();
    m_snapshotSource = 0;
    m_snapshotTechnique = NO_TECHNIQUE;
}

void IVideoDriver::configureAppendBufferIfFlagged() {
    if (!(m_internalFlags & EIF_CONFIGURE_APPEND_BUFFER))
        return;
    m_internalFlags &= ~EIF_CONFIGURE_APPEND_BUFFER;
    CAppendMeshBuffer* buffer = m_appendBuffers.current();
    if (m_batchBaker && buffer)
        m_batchBaker->configureAppendBuffer(*buffer);
}

void IVideoDriver::draw(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                        CDriverBinding** bindingSlot, const scene::IMeshBuffer*) {
    // Without an index buffer the index count is the number of vertices drawn.
    if (primitives.getIndexCount() == 0)
        return;
    if (m_options & EO_BATCHING)
        appendBatch(streams, primitives, bindingSlot);
    else
        drawImpl(streams, primitives, bindingSlot);
}

void IVideoDriver::flush() { drawPendingBatch(); }

bool IVideoDriver::isBatchable(const CPrimitiveStream& primitives, u32 vertexCount, u32 primitiveCount) const {
    const CAppendMeshBuffer* buffer = m_appendBuffers.current();
    if (!buffer || !m_batchBaker || !m_batchMaterial || !m_snapshot || buffer->getConfiguredStreams().empty())
        return false;
    if (primitives.getVertexEnd() < primitives.getVertexStart() || vertexCount == 0)
        return false;
    // A non-indexed draw bakes its whole vertex range; it must be what is drawn.
    if (!primitives.getIndexBuffer() && primitives.getIndexCount() != vertexCount)
        return false;
    // Counts are small here, so the byte products cannot overflow.
    return vertexCount <= m_largestBatchVertexCount && primitiveCount <= 3 * m_largestBatchVertexCount &&
           vertexCount * buffer->getVertexStride() <= buffer->getVertexBufferSize() &&
           3 * primitiveCount * buffer->getIndexSize() <= buffer->getIndexBufferSize() &&
           isBatchableType(primitives.getPrimitiveType()) &&
           (!primitives.getIndexBuffer() || primitives.getIndexType() == EIT_16BIT);
}

const u8* IVideoDriver::sourceAttributeMap(const CVertexStreams& streams) const {
    if (m_currentAttributeMaps && m_currentAttributeMaps[0])
        return m_currentAttributeMaps[0]->getIndices();
    std::memset(DefaultAttribMap, CVertexAttributeMap::None, sizeof(DefaultAttribMap));
    u8 i = 0;
    for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s, ++i)
        if (s->getAttribute() < EVA_COUNT)
            DefaultAttribMap[s->getAttribute()] = i;
    return DefaultAttribMap;
}

void IVideoDriver::bakeIntoBatch(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                                 u32 vertexCount, u32 primitiveCount) {
    CAppendMeshBuffer* buffer = m_appendBuffers.current();
    const u32 stride = buffer->getVertexStride();
    const u32 indexSize = buffer->getIndexSize();
    const u32 usedVertices = buffer->getUsedVertexBytes() / stride;
    // Room is compared in bytes: one division per draw is all the hot path
    // pays.
    const bool vertexRoom = (u64)buffer->getUsedVertexBytes() + (u64)vertexCount * stride <= buffer->getVertexBufferSize();
    const bool indexRoom =
        (u64)buffer->getUsedIndexBytes() + (u64)3 * primitiveCount * indexSize <= buffer->getIndexBufferSize();
    if (!vertexRoom || !indexRoom || usedVertices + vertexCount >= BatchVertexLimit) {
        drawPendingBatch();
        configureAppendBufferIfFlagged();
        buffer = m_appendBuffers.current();
    }
    if (!buffer->isMapped() && !buffer->map())
        return;
    // The buffer after a flush is laid out anew, maybe with another stride.
    const u32 batchStride = buffer->getVertexStride();
    const u32 batchIndexSize = buffer->getIndexSize();
    const u32 batchVertices = buffer->getUsedVertexBytes() / batchStride;
    const u32 batchTriangles = buffer->getUsedIndexBytes() / (batchIndexSize * 3);
    m_batchBaker->bake(streams, primitives, *m_snapshot, m_snapshotTechnique, sourceAttributeMap(streams),
                       *buffer->getVertexStreams(), buffer->getPrimitiveStream(), m_batchMaterial.get(),
                       m_batchBaker->getVertexAttributeMap()->getIndices(), this, primitives.getVertexStart(),
                       primitives.getVertexEnd(), 0, primitiveCount, batchVertices, batchTriangles, 0xFFFFFFFFu);
    const u32 vertexBytes = batchStride * (vertexCount + batchVertices);
    const u32 indexBytes = (primitiveCount + batchTriangles) * 3 * batchIndexSize;
    if (vertexBytes > buffer->getUsedVertexBytes())
        buffer->setUsedVertexBytes(vertexBytes);
    if (indexBytes > buffer->getUsedIndexBytes())
        buffer->setUsedIndexBytes(indexBytes);
}

void IVideoDriver::drawDirectly(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                                CDriverBinding** bindingSlot) {
    const bool keepBatch = (m_options & EO_BATCH_KEEP_ON_DIRECT_DRAW) != 0;
    if (!keepBatch) {
        drawPendingBatch();
        configureAppendBufferIfFlagged();
    }
    if (m_snapshot)
        commitMaterial(m_snapshot, m_snapshotTechnique);
    drawImpl(streams, primitives, bindingSlot);
    if (keepBatch && m_batchMaterial)
        commitMaterial(m_batchMaterial.get(), 0);
}

bool IVideoDriver::appendBatch(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                               CDriverBinding** bindingSlot) {
    // A flush may have moved to a buffer not laid out yet; lay it out before
    // its capacity is read.
    configureAppendBufferIfFlagged();
    const u32 vertexCount = primitives.getVertexEnd() - primitives.getVertexStart();
    const u32 primitiveCount = primitives.getPrimitiveCount();
    if (isBatchable(primitives, vertexCount, primitiveCount))
        bakeIntoBatch(streams, primitives, vertexCount, primitiveCount);
    else
        drawDirectly(streams, primitives, bindingSlot);
    return true;
}

bool IVideoDriver::drawPendingBatch() {
    CAppendMeshBuffer* buffer = m_appendBuffers.current();
    if (!buffer)
        return true;
    buffer->unmap();
    const u32 vertices = buffer->getUsedVertexBytes() / buffer->getVertexStride();
    const u32 indices = buffer->getUsedIndexBytes() / buffer->getIndexSize();
    if (vertices == 0 || indices == 0)
        return true;
    CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    primitives.setIndexCount(indices);
    primitives.setVertexStart(0);
    primitives.setVertexEnd(vertices);
    primitives.setIndexType(EIT_16BIT);
    buffer->getVertexStreams()->setVertexCount(vertices);

    // Baked vertices are in world space already.
    const bool replaceWorld = !getTransform(ETS_WORLD).getDefinitelyIdentityMatrix();
    core::matrix4 world(core::matrix4::EM4CONST_NOTHING);
    if (replaceWorld) {
        world = getTransform(ETS_WORLD);
        setTransform(ETS_WORLD, core::matrix4());
    }
    // A direct draw since the last bake left the snapshot current; the batch
    // is always drawn under its own material and attribute map.
    if (m_batchMaterial && m_currentMaterial != m_batchMaterial.get())
        commitMaterial(m_batchMaterial.get(), 0);
    const boost::intrusive_ptr<CVertexAttributeMap>* maps = m_currentAttributeMaps;
    m_currentAttributeMaps = m_batchBaker ? &m_batchBaker->getVertexAttributeMap() : 0;
    drawImpl(*buffer->getVertexStreams(), primitives, 0);
    m_currentAttributeMaps = maps;
    if (replaceWorld)
        setTransform(ETS_WORLD, world);

    buffer->clear();
    if (m_appendBuffers.advance())
        m_internalFlags |= EIF_CONFIGURE_APPEND_BUFFER;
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
