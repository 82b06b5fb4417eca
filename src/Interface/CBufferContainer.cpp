/*
 * Keeps the storage, mapping and drawing that the sprite and quad batches share. InitBuffer sizes
 * the buffers and lays out the streams; an adding method then flushes if the indices would run
 * out, grows the storage, maps it and writes at the current counts. drawBatch unmaps, draws what
 * the counts cover and sets them back to 0. Capacities, counts and writers are shared state: new
 * storage makes an open mapping stale, so the writer is closed before the storage is replaced.
 */
#include "Interface/CBufferContainer.h"

#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EShaderParameterType.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace quarn;

CBufferContainer::CBufferContainer(video::IVideoDriver* driver)
    : m_driver(driver), m_vertexCapacity(0), m_indexCapacity(0), m_attributeMask(0), m_vertexCount(0),
      m_indexCount(0), m_bytesPerVertex(0) {}

CBufferContainer::~CBufferContainer() {
    m_material.reset();
    CleanBuffers();
    m_streams.reset();
    m_attributeMap.reset();
    m_texture.reset();
}

boost::intrusive_ptr<video::CMaterial> CBufferContainer::getMaterial(int) const {
    return m_material;
}

void CBufferContainer::setTexture(const boost::intrusive_ptr<video::ITexture>& texture) {
    m_texture = texture;
}

void CBufferContainer::render() {}

boost::intrusive_ptr<video::CMaterial> CBufferContainer::newMaterial(video::E_MATERIAL_TYPE type) const {
    video::CMaterialRendererManager* renderers = m_driver ? m_driver->getMaterialRendererManager() : nullptr;
    return renderers ? renderers->createMaterialInstance(type) : boost::intrusive_ptr<video::CMaterial>();
}

// 0xFFFF also stands for a null material or one without a renderer, so callers need only this one
// test before they use the material.
u16 CBufferContainer::textureParameterOf(const boost::intrusive_ptr<video::CMaterial>& material) {
    if (!material || !material->getMaterialRenderer())
        return 0xFFFF;
    return material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
}

void CBufferContainer::InitNode(const boost::intrusive_ptr<video::ITexture>& texture) {
    if (texture) {
        m_material = newMaterial(video::EMT_UNLIT_TEXTURED_BLEND);
        const u16 parameter = textureParameterOf(m_material);
        if (parameter != 0xFFFF) {
            m_material->setParameterCvt(parameter, 0, texture);
            return;
        }
    }
    // Reached without a texture, and also when the textured material could not be made or has no
    // texture parameter.
    m_material = newMaterial(video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH);
}

// The comparison is strict and needs both capacities: with 200 and 200 in place, asking for 200
// and 200 again lays out anew, while 199 and 199 returns false. When it goes on, both capacities
// take the new counts, even if one of them was larger.
bool CBufferContainer::prepareBuffers(int vertexCount, int indexCount, u32 mask) {
    if (m_vertexCapacity > vertexCount && m_indexCapacity > indexCount)
        return false;
    m_vertexCapacity = std::max(vertexCount, 0);
    m_indexCapacity = std::max(indexCount, 0);
    if (!m_vertexBuffer || mask != m_attributeMask) {
        m_attributeMask = mask;
        m_streams = video::CVertexStreams::allocate(mask);
        // The buffers are made once, with size 0, and survive a change of mask; allocateStorage
        // gives them their bytes afterwards.
        if (!m_vertexBuffer && m_driver) {
            m_vertexBuffer = m_driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, nullptr, true);
            m_indexBuffer = m_driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 0, nullptr, true);
        }
    }
    return true;
}

u16 CBufferContainer::layOut() {
    if (!m_streams)
        return 0;
    // Bit 0 is Position. It is added only for the layout, so m_attributeMask keeps the value the
    // caller gave and prepareBuffers can compare against it.
    const u16 stride = m_streams->setupStreams(m_vertexBuffer, m_attributeMask | 1u);
    m_streams->setVertexCount(u32(m_vertexCapacity));
    m_streams->updateStates(false);
    return stride;
}

// Run after layOut, since the map is built from the streams. The old map goes first, so a missing
// material or renderer leaves none rather than one for earlier streams.
void CBufferContainer::rebuildAttributeMap() {
    m_attributeMap.reset();
    if (m_material && m_material->getMaterialRenderer() && m_streams)
        m_attributeMap = video::CMaterialVertexAttributeMap::allocate(
            m_material->getMaterialRenderer(), boost::intrusive_ptr<const video::CVertexStreams>(m_streams));
}

void CBufferContainer::allocateStorage() {
    // New storage under an open mapping would leave the writers pointing
    // at freed memory.
    ResetMapBuffers();
    if (!m_vertexBuffer || !m_indexBuffer)
        return;
    // Uses the stride, so m_bytesPerVertex must be set before this runs: 200 vertices of 28 bytes
    // take 5600 bytes, and 200 indices take 400. The new arrays start zeroed and are handed to the
    // buffers.
    const u32 vertexBytes = u32(m_vertexCapacity) * u32(m_bytesPerVertex);
    const u32 indexBytes = u32(m_indexCapacity) * 2u;
    m_vertexBuffer->reset(vertexBytes, vertexBytes ? new u8[vertexBytes]() : nullptr, true);
    m_indexBuffer->reset(indexBytes, indexBytes ? new u8[indexBytes]() : nullptr, true);
}

// The order matters: the layout gives the stride that sizes the storage, and the attribute map
// needs the finished streams.
void CBufferContainer::InitBuffer(int vertexCount, int indexCount, u32 mask) {
    if (!prepareBuffers(vertexCount, indexCount, mask))
        return;
    m_bytesPerVertex = layOut();
    rebuildAttributeMap();
    allocateStorage();
}

void CBufferContainer::ResetMapBuffers() {
    m_vertexWriter.reset();
    m_indexWriter.reset();
}

void CBufferContainer::ResetCounters() {
    m_vertexCount = 0;
    m_indexCount = 0;
}

bool CBufferContainer::grow(video::IBuffer& buffer, int oldCapacity, int newCapacity, int size) {
    const size_t newBytes = size_t(newCapacity) * size_t(size);
    // The allocation does not throw. On failure the buffer is untouched and the caller keeps its
    // old capacity, which the adding methods check before they write.
    u8* storage = new (std::nothrow) u8[newBytes];
    if (!storage)
        return false;
    // Limited to what the buffer really holds, so the copy cannot read past its end when the
    // capacity claims more.
    const size_t oldBytes = std::min(size_t(oldCapacity) * size_t(size), size_t(buffer.getSize()));
    if (buffer.getData() && oldBytes)
        std::memcpy(storage, buffer.getData(), oldBytes);
    std::memset(storage + oldBytes, 0, newBytes - oldBytes);
    // Comes after the copy, because the buffer's old data is the source of it.
    buffer.reset(u32(newBytes), storage, true);
    return true;
}

void CBufferContainer::GrowVertexBuffer(int k) {
    const int need = m_vertexCount + k;
    if (m_vertexCapacity >= need || !m_vertexBuffer)
        return;
    // The writer points into the storage about to be replaced. A pointer from mappedVertices is
    // therefore stale after growth, and the adding methods ask for it only after this call.
    m_vertexWriter.reset();
    // A quarter on top of the need keeps growth rare: capacity 200, count 200 and k 4 give 204 +
    // 50 = 254.
    const int capacity = need + std::max(m_vertexCapacity >> 2, 10);
    if (!grow(*m_vertexBuffer, m_vertexCapacity, capacity, m_bytesPerVertex))
        return;
    m_vertexCapacity = capacity;
    // The streams carry the capacity as their vertex count, as layOut set it, so they must follow
    // each growth.
    if (m_streams)
        m_streams->setVertexCount(u32(capacity));
}

void CBufferContainer::GrowIndexBuffer(int k) {
    const int need = m_indexCount + k;
    if (m_indexCapacity >= need || !m_indexBuffer)
        return;
    m_indexWriter.reset();
    // At least 10 spare: from capacity 0, one index gives 1 + 10 = 11.
    const int capacity = need + std::max(m_indexCapacity >> 2, 10);
    if (!grow(*m_indexBuffer, m_indexCapacity, capacity, 2))
        return;
    m_indexCapacity = capacity;
}

void CBufferContainer::CleanBuffers() {
    // The writers unmap before the buffers they map go.
    ResetMapBuffers();
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
    m_indexCount = 0;
    m_vertexCapacity = 0;
    m_indexCapacity = 0;
    m_attributeMask = 0;
    m_vertexCount = 0;
}

u8* CBufferContainer::mappedVertices() {
    if (!m_vertexWriter && m_vertexBuffer)
        m_vertexWriter.reset(new TWriter(m_vertexBuffer, video::EBMA_WRITE));
    // A writer that got no data is dropped, so IsMapped does not count it and the next call tries
    // again.
    if (m_vertexWriter && !m_vertexWriter->get())
        m_vertexWriter.reset();
    return m_vertexWriter ? m_vertexWriter->get() : nullptr;
}

u16* CBufferContainer::mappedIndices() {
    if (!m_indexWriter && m_indexBuffer)
        m_indexWriter.reset(new TWriter(m_indexBuffer, video::EBMA_WRITE));
    if (m_indexWriter && !m_indexWriter->get())
        m_indexWriter.reset();
    return m_indexWriter ? reinterpret_cast<u16*>(m_indexWriter->get()) : nullptr;
}

// Indices 0 to 65535 reach 65536 vertices: 65532 + 4 still fits, 65533 + 4 flushes first. The
// flush goes through the virtual render, so the derived batch draws with its own primitive type.
void CBufferContainer::flushBeforeOverflow(int vertices) {
    if (m_vertexCount + vertices > MAX_VERTICES)
        render();
}

void CBufferContainer::drawBatch(u32 primitiveType, bool withAttributeMap) {
    // The written data must reach the driver before the draw, and the mapping ends even when there
    // is nothing to draw.
    ResetMapBuffers();
    if (m_indexCount == 0)
        return;
    if (m_driver && m_streams) {
        const u8 technique = m_material ? m_material->getTechnique() : video::IVideoDriver::NO_TECHNIQUE;
        // The maps were built for one renderer: a material set since with
        // another one draws without them.
        const bool mapFits = withAttributeMap && m_material && m_attributeMap &&
                             m_attributeMap->getMaterialRenderer() == m_material->getMaterialRenderer();
        m_driver->setMaterial(m_material, technique, mapFits ? &m_attributeMap->get(technique, 0) : nullptr);
        m_driver->draw(*m_streams, video::CPrimitiveStream(m_indexBuffer, 0, u32(m_indexCount), 0,
                                                           u32(m_vertexCount), video::EIT_16BIT,
                                                           video::E_PRIMITIVE_TYPE(primitiveType)));
    }
    // Also done without a driver or streams: the batch is then dropped, not kept for later.
    ResetCounters();
}
