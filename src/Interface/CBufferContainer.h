#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"
#include "quarn/video/shader/EMaterialType.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// A growable pair of driver buffers, one interleaved vertex buffer and one
// 16-bit index buffer, with a material and an optional texture: filled
// between two flushes and drawn in one call by the batches built on it
// (screen quads, point sprites). Both buffers stay mapped while vertices
// are added; ResetMapBuffers or render ends the mapping, ResetCounters or
// render starts a new batch over the same storage, which grows by a
// quarter (at least 10 elements) and shrinks only with CleanBuffers. The
// owner calls InitBuffer (directly or through InitNode) before adding.
// Main thread only.
class CBufferContainer {
public:
    // 16-bit indices reach this many vertices; a batch flushes before it
    // would pass them.
    static const int MAX_VERTICES = 65536;

    // The driver makes the buffers and the materials and draws the batch.
    explicit CBufferContainer(quarn::video::IVideoDriver* driver);
    virtual ~CBufferContainer();

    CBufferContainer(const CBufferContainer&) = delete;
    CBufferContainer& operator=(const CBufferContainer&) = delete;

    // The material, whatever the index.
    virtual boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(int index) const;
    void setMaterial(const boost::intrusive_ptr<quarn::video::CMaterial>& material) { m_material = material; }
    // Stores the texture; the material is left alone.
    virtual void setTexture(const boost::intrusive_ptr<quarn::video::ITexture>& texture);
    // Draws nothing here; the batches draw.
    virtual void render();
    // A texture: the textured blend material over it, and no buffers (the
    // owner makes them). None, or a material without a texture parameter:
    // the untextured material without depth.
    virtual void InitNode(const boost::intrusive_ptr<quarn::video::ITexture>& texture);
    // Storage for the counts and streams for the attribute mask (Position
    // always included); nothing happens while both capacities are above
    // the counts.
    virtual void InitBuffer(int vertexCount, int indexCount, quarn::u32 mask);
    // Ends both mappings, handing the written data to the driver.
    virtual void ResetMapBuffers();
    // Empties the batch; the storage stays.
    virtual void ResetCounters();

    // Room for k more vertices or indices; when new storage cannot be had
    // the old stays.
    void GrowVertexBuffer(int k);
    void GrowIndexBuffer(int k);
    // Releases both buffers; capacities, counts and mask back to 0.
    void CleanBuffers();

    const boost::intrusive_ptr<quarn::video::ITexture>& GetTexture() const { return m_texture; }
    int GetVertexCapacity() const { return m_vertexCapacity; }
    int GetIndexCapacity() const { return m_indexCapacity; }
    int GetVertexCount() const { return m_vertexCount; }
    int GetIndexCount() const { return m_indexCount; }
    int GetBytesPerVertex() const { return m_bytesPerVertex; }
    quarn::u32 GetAttributeMask() const { return m_attributeMask; }
    const boost::intrusive_ptr<quarn::video::CVertexStreams>& GetStreams() const { return m_streams; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetVertexBuffer() const { return m_vertexBuffer; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetIndexBuffer() const { return m_indexBuffer; }
    const boost::intrusive_ptr<quarn::video::CMaterialVertexAttributeMap>& GetAttributeMap() const {
        return m_attributeMap;
    }
    bool IsMapped() const { return m_vertexWriter || m_indexWriter; }

protected:
    typedef quarn::video::SMapBufferWrite<quarn::u8> TWriter;

    // A new instance of a built-in material type (null when the driver
    // cannot build it).
    boost::intrusive_ptr<quarn::video::CMaterial> newMaterial(quarn::video::E_MATERIAL_TYPE type) const;
    // The id of the material's texture parameter, 0xFFFF for none.
    static quarn::u16 textureParameterOf(const boost::intrusive_ptr<quarn::video::CMaterial>& material);
    // Steps of InitBuffer shared by the batches. prepareBuffers: false when
    // the capacities already suffice; else takes the counts and, for a new
    // mask or no buffers yet, makes the streams (and the buffers). layOut:
    // the streams over the vertex buffer, their vertex count the capacity;
    // returns the stride. rebuildAttributeMap: the material renderer's maps
    // for the streams. allocateStorage: the buffers' new storage.
    bool prepareBuffers(int vertexCount, int indexCount, quarn::u32 mask);
    quarn::u16 layOut();
    void rebuildAttributeMap();
    void allocateStorage();
    // The mapped data, mapping the buffer when it is not; null when it
    // cannot be mapped.
    quarn::u8* mappedVertices();
    quarn::u16* mappedIndices();
    // Flushes the pending batch when `vertices` more would pass the reach
    // of 16-bit indices.
    void flushBeforeOverflow(int vertices);
    // Draws the pending batch with the primitive type, with or without the
    // material's vertex attribute maps; then a new batch.
    void drawBatch(quarn::u32 primitiveType, bool withAttributeMap);

    quarn::video::IVideoDriver* m_driver;
    boost::intrusive_ptr<quarn::video::ITexture> m_texture;
    boost::intrusive_ptr<quarn::video::CMaterial> m_material;
    boost::intrusive_ptr<quarn::video::CMaterialVertexAttributeMap> m_attributeMap;
    int m_vertexCapacity;
    int m_indexCapacity;
    quarn::u32 m_attributeMask;
    int m_vertexCount;
    int m_indexCount;
    int m_bytesPerVertex;
    boost::intrusive_ptr<quarn::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<quarn::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<quarn::video::IBuffer> m_indexBuffer;
    std::unique_ptr<TWriter> m_vertexWriter;
    std::unique_ptr<TWriter> m_indexWriter;

private:
    // Shared by both growths: new storage of `capacity` elements of `size`
    // bytes with the old data copied over; false when it cannot be had.
    static bool grow(quarn::video::IBuffer& buffer, int oldCapacity, int newCapacity, int size);
};
