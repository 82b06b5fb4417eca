// The pending batch and the snapshot material.
//
// setMaterial with batching keeps a copy of the material (the snapshot): the
// caller may change or drop its own before the batch is drawn, and the baker
// reads the values it bakes from the copy. Draws are baked behind what the
// current append buffer holds; a buffer that has been drawn is emptied and
// the ring moves on, and a move to a buffer laid out for another shader
// leaves a configure pending until the batch material's baker lays it out.

#include "quarn/video/driver/batching/CBatcher.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/shader/IShader.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const u8 NoTechnique = 0xFF;

// Triangle types only: the batch is one 16-bit triangle list, and quads have
// no triangle rewrite.
bool isBatchableType(E_PRIMITIVE_TYPE type) {
    return type == EPT_TRIANGLE_STRIP || type == EPT_TRIANGLE_FAN || type == EPT_TRIANGLES;
}

// The used part of the buffer takes in what a bake wrote; it never shrinks.
void grow(CAppendMeshBuffer& buffer, u32 vertices, u32 triangles) {
    if (vertices * buffer.getVertexStride() > buffer.getUsedVertexBytes())
        buffer.setUsedVertexCount(vertices);
    if (triangles * 3 * buffer.getIndexSize() > buffer.getUsedIndexBytes())
        buffer.setUsedTriangleCount(triangles);
}

} // namespace

CBatcher::CBatcher()
    : m_bakedAttributeMap(0), m_snapshot(0), m_snapshotSource(0), m_snapshotTechnique(NoTechnique),
      m_configurePending(false) {
    m_repeat.token = 0;
}

CBatcher::~CBatcher() { release(); }

void CBatcher::createBuffers(u32 count, u32 vertexBytes, u32 indexBytes, IVideoDriver* driver) {
    forgetRepeat();
    m_ring.create(count, vertexBytes, indexBytes, driver);
    // A new buffer has no layout yet.
    m_configurePending = true;
}

void CBatcher::destroyBuffers() {
    forgetRepeat();
    m_ring.clear();
}

void CBatcher::destroySnapshot() {
    if (!m_snapshot)
        return;
    CMaterial* snapshot = m_snapshot;
    m_snapshot = 0;
    CMaterial::destroyProcessBufferHeap(snapshot);
}

void CBatcher::replaceSnapshot(const CMaterial* material, u8 technique) {
    forgetRepeat();
    destroySnapshot();
    m_snapshotSource = 0;
    if (!material)
        return;
    {
        // The snapshot lives across draws; when the heap is short it comes
        // from the general heap rather than leaving batching without a
        // material.
        core::SScopedEnableProcessBufferHeapExcess excess(true);
        m_snapshot = material->cloneHeap();
    }
    m_snapshotTechnique = technique;
    if (!m_snapshot) {
        os::Printer::log("No memory for the batching copy of material", material->getName().c_str(), ELL_ERROR);
        return;
    }
    m_snapshotSource = material;
}

void CBatcher::forgetSnapshotSource(const CMaterial* material) {
    if (material == m_snapshotSource)
        m_snapshotSource = 0;
}

void CBatcher::drop() {
    forgetRepeat();
    m_baker = 0;
    m_batchMaterial = 0;
}

void CBatcher::forgetBaker() {
    forgetRepeat();
    m_baker = 0;
}

void CBatcher::reset(const CMaterial* material, u8 technique) {
    forgetRepeat();
    if (!material) {
        drop();
        return;
    }
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const bool hasPass = technique < renderer.getTechniqueCount() && renderer.getTechnique(technique).passCount;
    const IShader* shader = hasPass ? renderer.getPass(technique, 0).shader.get() : 0;
    if (!shader) {
        os::Printer::logf(ELL_ERROR, "Batching: technique %u of renderer %s has no shader", (u32)technique,
                          renderer.getName() ? renderer.getName() : "");
        drop();
        return;
    }
    if (!shader->getBatchBaker())
        shader->initBatchBaker(shader->getHashValue());
    m_baker = shader->getBatchBaker();
    m_bakedAttributeMap = m_baker ? m_baker->getVertexAttributeMap()->getIndices() : 0;
    m_batchMaterial = m_baker ? m_baker->getBatchMaterial(*material, technique) : boost::intrusive_ptr<CMaterial>();
    if (!m_batchMaterial) {
        m_baker = 0;
        return;
    }
    if (CAppendMeshBuffer* buffer = m_ring.current())
        m_baker->configureAppendBuffer(*buffer);
    m_configurePending = false;
}

bool CBatcher::accepts(const CMaterial* material, u8 technique) const {
    return m_baker && m_baker->isCompatible(material, technique);
}

void CBatcher::configure() {
    forgetRepeat();
    m_configurePending = false;
    CAppendMeshBuffer* buffer = m_ring.current();
    if (m_baker && buffer)
        m_baker->configureAppendBuffer(*buffer);
}

bool CBatcher::canBake(const CPrimitiveStream& primitives, u32 vertexCount, u32 primitiveCount,
                       u32 largestVertexCount) const {
    const CAppendMeshBuffer* buffer = m_ring.current();
    if (!buffer || !m_baker || !m_batchMaterial || !m_snapshot || buffer->getConfiguredStreams().empty())
        return false;
    if (primitives.getVertexEnd() < primitives.getVertexStart() || vertexCount == 0)
        return false;
    // A non-indexed draw bakes its whole vertex range; it must be what is drawn.
    if (!primitives.getIndexBuffer() && primitives.getIndexCount() != vertexCount)
        return false;
    // Counts are small here, so the byte products cannot overflow.
    return vertexCount <= largestVertexCount && primitiveCount <= 3 * largestVertexCount &&
           vertexCount * buffer->getVertexStride() <= buffer->getVertexBufferSize() &&
           3 * primitiveCount * buffer->getIndexSize() <= buffer->getIndexBufferSize() &&
           isBatchableType(primitives.getPrimitiveType()) &&
           (!primitives.getIndexBuffer() || primitives.getIndexType() == EIT_16BIT);
}

bool CBatcher::hasRoomFor(u32 vertexCount, u32 primitiveCount) const {
    const CAppendMeshBuffer& buffer = *m_ring.current();
    return hasRoom(buffer, buffer.getUsedVertexBytes() / buffer.getVertexStride(), vertexCount, primitiveCount);
}

bool CBatcher::bake(const CVertexStreams& streams, const CPrimitiveStream& primitives, u32 vertexCount,
                    u32 primitiveCount, const u8* sourceAttributeMap, IVideoDriver* driver, bool anyRoom,
                    const u8* streamsMap) {
    CAppendMeshBuffer* buffer = m_ring.current();
    const u32 batchVertices = buffer->getUsedVertexCount();
    if (!anyRoom && !hasRoom(*buffer, batchVertices, vertexCount, primitiveCount))
        return false;
    if (!buffer->isMapped() && !buffer->map())
        return true;
    const u32 batchTriangles = buffer->getUsedTriangleCount();
    const SBakeJob job = makeJob(*buffer, streams, primitives, primitiveCount, sourceAttributeMap, driver);
    m_baker->bake(job);
    noteRepeat(job, primitives, streamsMap);
    grow(*buffer, batchVertices + vertexCount, batchTriangles + primitiveCount);
    return true;
}

SBakeJob CBatcher::makeJob(const CAppendMeshBuffer& buffer, const CVertexStreams& streams,
                           const CPrimitiveStream& primitives, u32 primitiveCount, const u8* sourceAttributeMap,
                           IVideoDriver* driver) const {
    SBakeJob job;
    job.srcStreams = &streams;
    job.srcPrimitives = &primitives;
    job.srcMaterial = m_snapshot;
    job.srcTechnique = m_snapshotTechnique;
    job.srcAttributeMap = sourceAttributeMap;
    job.dstStreams = buffer.getVertexStreams().get();
    job.dstPrimitives = &buffer.getPrimitiveStream();
    job.dstMaterial = m_batchMaterial.get();
    job.dstAttributeMap = m_bakedAttributeMap;
    job.driver = driver;
    job.world = &driver->getTransform(ETS_WORLD);
    job.vertexStart = primitives.getVertexStart();
    job.vertexEnd = primitives.getVertexEnd();
    job.firstPrimitive = 0;
    job.endPrimitive = primitiveCount;
    job.dstVertexOffset = buffer.getUsedVertexCount();
    job.dstPrimitiveOffset = buffer.getUsedTriangleCount();
    job.attributeMask = 0xFFFFFFFFu;
    return job;
}

// Read at the bake: no stream was edited between the plan's look at the
// streams and this. The job stays as it is for a repeat but for the
// primitives' address, the source map's and the places in the batch.
void CBatcher::noteRepeat(const SBakeJob& job, const CPrimitiveStream& primitives, const u8* streamsMap) {
    m_repeat.token = m_baker->getRepeatToken();
    if (!m_repeat.token)
        return;
    m_repeat.job = job;
    m_repeat.streams = job.srcStreams;
    m_repeat.edits = SVertexStream::getEditCount();
    m_repeat.indexBuffer = primitives.getIndexBuffer().get();
    m_repeat.offset = primitives.getOffset();
    m_repeat.indexCount = primitives.getIndexCount();
    m_repeat.vertexStart = primitives.getVertexStart();
    m_repeat.vertexEnd = primitives.getVertexEnd();
    m_repeat.indexType = primitives.getIndexType();
    m_repeat.primitiveType = primitives.getPrimitiveType();
    std::memcpy(m_repeat.sourceMap, job.srcAttributeMap, sizeof(m_repeat.sourceMap));
    m_repeat.streamsMap = streamsMap;
    const CAppendMeshBuffer& buffer = *m_ring.current();
    m_repeat.vertexBytes = (u64)(job.vertexEnd - job.vertexStart) * buffer.getVertexStride();
    m_repeat.indexBytes = (u64)3 * job.endPrimitive * buffer.getIndexSize();
    m_repeat.lane = m_baker->getRepeatLane();
}

CAppendMeshBuffer* CBatcher::closePendingBatch() {
    CAppendMeshBuffer* buffer = m_ring.current();
    if (!buffer)
        return 0;
    buffer->unmap();
    const u32 vertices = buffer->getUsedVertexBytes() / buffer->getVertexStride();
    const u32 indices = buffer->getUsedIndexBytes() / buffer->getIndexSize();
    if (vertices == 0 || indices == 0)
        return 0;
    CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    primitives.setIndexCount(indices);
    primitives.setVertexStart(0);
    primitives.setVertexEnd(vertices);
    primitives.setIndexType(EIT_16BIT);
    buffer->getVertexStreams()->setVertexCount(vertices);
    return buffer;
}

void CBatcher::finishPendingBatch() {
    // Validated again once a batch, in the next buffer.
    forgetRepeat();
    m_ring.current()->clear();
    if (m_ring.advance())
        m_configurePending = true;
}

void CBatcher::release() {
    forgetRepeat();
    if (CAppendMeshBuffer* buffer = m_ring.current()) {
        buffer->unmap();
        buffer->clear();
    }
    drop();
    destroySnapshot();
    m_snapshotSource = 0;
    m_snapshotTechnique = NoTechnique;
}

} // namespace video
} // namespace quarn
