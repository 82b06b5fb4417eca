#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/image/STextureDesc.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {
class IVideoDriver;

// A mesh of fixed byte capacity into which batched geometry is appended: one
// interleaved vertex buffer laid out for one shader and one 16-bit index
// buffer holding a triangle list. Users map both buffers directly while they
// append, and either draw and clear it or copy its used part out.
class CAppendMeshBuffer : public IReferenceCounted {
public:
    CAppendMeshBuffer(u32 vertexBytes, u32 indexBytes, IVideoDriver* driver, E_BUFFER_USAGE usage, u32 attributeMask);
    ~CAppendMeshBuffer() override;

    CAppendMeshBuffer(const CAppendMeshBuffer&) = delete;
    CAppendMeshBuffer& operator=(const CAppendMeshBuffer&) = delete;

    // Empties it; the layout and the buffers stay.
    void clear();
    // Empties it and removes the layout (the configured slots lose their buffer).
    void reset();
    // The stream of that slot reads the vertex buffer at offset; stride follows
    // with adjustStride.
    void configureStream(u8 slot, s32 offset, E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, u16 componentCount);
    void adjustStride(u16 stride);
    // A new stream set describing the used vertices as laid out here, read
    // from buffer (a copy of the used vertex bytes).
    boost::intrusive_ptr<CVertexStreams> allocateConfiguredVertexStreams(const boost::intrusive_ptr<IBuffer>& buffer) const;

    // Maps both buffers for writing; false (nothing mapped) when either gives
    // no address.
    bool map();
    void unmap();
    bool isMapped() const { return m_mappedVertices != 0; }

    const boost::intrusive_ptr<CVertexStreams>& getVertexStreams() const { return m_streams; }
    CPrimitiveStream& getPrimitiveStream() { return m_primitives; }
    const CPrimitiveStream& getPrimitiveStream() const { return m_primitives; }
    const boost::intrusive_ptr<IBuffer>& getVertexBuffer() const { return m_vertexBuffer; }
    const boost::intrusive_ptr<IBuffer>& getIndexBuffer() const { return m_indexBuffer; }
    u8* getMappedVertices() const { return m_mappedVertices; }
    u8* getMappedIndices() const { return m_mappedIndices; }
    u32 getVertexBufferSize() const { return m_vertexCapacity; }
    u32 getIndexBufferSize() const { return m_indexCapacity; }
    u32 getUsedVertexBytes() const { return m_usedVertexBytes; }
    void setUsedVertexBytes(u32 bytes) {
        m_usedVertexBytes = bytes;
        m_usedVertices = bytes / m_vertexStride;
    }
    u32 getUsedIndexBytes() const { return m_usedIndexBytes; }
    void setUsedIndexBytes(u32 bytes) {
        m_usedIndexBytes = bytes;
        m_usedTriangles = bytes / (3 * m_indexSize);
    }
    // Whole vertices and triangles of the used bytes, kept beside them so
    // that a batched draw needs no division.
    u32 getUsedVertexCount() const { return m_usedVertices; }
    u32 getUsedTriangleCount() const { return m_usedTriangles; }
    void setUsedVertexCount(u32 vertices) {
        m_usedVertices = vertices;
        m_usedVertexBytes = vertices * m_vertexStride;
    }
    void setUsedTriangleCount(u32 triangles) {
        m_usedTriangles = triangles;
        m_usedIndexBytes = triangles * 3 * m_indexSize;
    }
    u32 getVertexStride() const { return m_vertexStride; }
    u32 getIndexSize() const { return m_indexSize; }
    bool gaveClientMemory() const { return m_gaveClientMemory; }
    const std::vector<u8>& getConfiguredStreams() const { return m_configuredStreams; }
    // Always set: the static compile tells batched geometry from asset meshes by it.
    bool isDynamic() const { return true; }

private:
    void giveStorage(IBuffer& buffer);

    boost::intrusive_ptr<CVertexStreams> m_streams;
    CPrimitiveStream m_primitives;
    u32 m_vertexCapacity;
    u32 m_usedVertexBytes;
    u32 m_indexCapacity;
    u32 m_usedIndexBytes;
    u32 m_vertexStride;
    u32 m_indexSize;
    u32 m_usedVertices;
    u32 m_usedTriangles;
    u8* m_mappedVertices;
    u8* m_mappedIndices;
    boost::intrusive_ptr<IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<IBuffer> m_indexBuffer;
    bool m_gaveClientMemory;
    std::vector<u8> m_configuredStreams;
};

} // namespace video
} // namespace quarn
