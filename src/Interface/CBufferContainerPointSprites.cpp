/*
 * Collects points as vertices with a matching index each and draws them as one point list.
 * InitBuffer replaces the default stream layout with a fixed one, and AddPoint writes bytes at the
 * same offsets, so the two must change together. Points stay pending until render, or until the
 * next one would pass the index range.
 */
#include "Interface/CBufferContainerPointSprites.h"

#include "quarn/video/shader/EPrimitiveType.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"

#include <cstring>

using namespace quarn;

CBufferContainerPointSprites::~CBufferContainerPointSprites() = default;

void CBufferContainerPointSprites::InitNode(const boost::intrusive_ptr<video::ITexture>& texture) {
    if (texture) {
        m_material = newMaterial(video::EMT_UNLIT_TEXTURED_BLEND);
        const u16 parameter = textureParameterOf(m_material);
        if (parameter != 0xFFFF) {
            m_material->setParameterCvt(parameter, 0, texture);
            // No buffers exist yet on this path; the owner's InitBuffer call makes them.
            m_attributeMask = POINT_MASK;
            return;
        }
    }
    m_material = newMaterial(video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH);
    m_attributeMask = POINT_MASK;
    InitBuffer(INITIAL_VERTICES, INITIAL_INDICES, POINT_MASK);
}

void CBufferContainerPointSprites::InitBuffer(int vertexCount, int indexCount, u32 mask) {
    if (!prepareBuffers(vertexCount, indexCount, mask))
        return;
    m_bytesPerVertex = BYTES_PER_VERTEX;
    layOut();
    if (m_streams) {
        // The size is one float where the default layout would put four
        // bytes of a second colour.
        struct SLayout {
            u32 attribute, offset, valueType, components;
        };
        // The offsets follow from the sizes: 12 bytes of position, 8 of texture coordinates, 4 of
        // colour and 4 of size make 28.
        const SLayout layout[] = {{video::EVA_POSITION, 0, video::EVAVT_FLOAT, 3},
                                  {video::EVA_TEXCOORD0, 12, video::EVAVT_FLOAT, 2},
                                  {video::EVA_COLOR0, 20, video::EVAVT_UBYTE, 4},
                                  {video::EVA_COLOR1, 24, video::EVAVT_FLOAT, 1}};
        for (const SLayout& l : layout) {
            video::SVertexStream* stream = m_streams->getStream(l.attribute);
            // getStream answers end() for an attribute the mask left out, and that one is skipped.
            if (stream != m_streams->end())
                stream->set(m_vertexBuffer, l.offset, u16(l.valueType), u16(l.components), BYTES_PER_VERTEX);
        }
        // layOut updated the states for the default layout, so they are updated again for this
        // one, before the attribute map is built from the streams.
        m_streams->updateStates(false);
    }
    rebuildAttributeMap();
    allocateStorage();
}

void CBufferContainerPointSprites::AddPoint(const core::vector3df& position, video::SColor colour, float size,
                                            float u, float v) {
    flushBeforeOverflow(1);
    GrowVertexBuffer(1);
    // Taken after the growth, which may have replaced the storage.
    u8* vertices = mappedVertices();
    // Growth can fail and keep the old capacity; the point is then dropped instead of written past
    // the end.
    if (!vertices || m_vertexCapacity < m_vertexCount + 1)
        return;
    u8* out = vertices + size_t(m_vertexCount) * BYTES_PER_VERTEX;
    const float head[5] = {position.X, position.Y, position.Z, u, v};
    std::memcpy(out, head, sizeof(head));
    std::memcpy(out + 20, &colour.color, sizeof(colour.color));
    std::memcpy(out + 24, &size, sizeof(size));
    ++m_vertexCount;
    GrowIndexBuffer(1);
    u16* indices = mappedIndices();
    if (!indices || m_indexCapacity < m_indexCount + 1)
        return;
    // The flush above keeps the count below 65536, so the cast loses nothing.
    indices[m_indexCount] = u16(m_indexCount);
    ++m_indexCount;
}

void CBufferContainerPointSprites::render() {
    drawBatch(video::EPT_POINTS, true);
}
