#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EIndexType.h"
#include "quarn/video/shader/EPrimitiveType.h"
#include "quarn/video/buffer/IBuffer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

// Which primitives to draw from a vertex range: an optional index buffer
// (offset, type, count), the primitive type, and the vertices the indices
// refer to. A value type; only the index buffer is shared.
class CPrimitiveStream {
public:
    CPrimitiveStream() = default;
    // indexCount is the number of vertices drawn when there is no index buffer.
    CPrimitiveStream(const boost::intrusive_ptr<IBuffer>& indexBuffer, u32 offset, u32 indexCount, u32 vertexStart,
                     u32 vertexEnd, E_INDEX_TYPE indexType, E_PRIMITIVE_TYPE primitiveType);

    // Primitives that the index count makes for the primitive type; 0 for a
    // type outside the table. Inline: batching asks on every draw.
    u32 getPrimitiveCount() const {
        const u32 n = m_indexCount;
        switch (m_primitiveType) {
        case EPT_POINTS:
        case EPT_LINE_LOOP:
            return n;
        case EPT_LINE_STRIP:
            return n > 1 ? n - 1 : 0;
        case EPT_LINES:
            return n / 2;
        case EPT_TRIANGLE_STRIP:
        case EPT_TRIANGLE_FAN:
            return n > 2 ? n - 2 : 0;
        case EPT_TRIANGLES:
            return n / 3;
        case EPT_QUAD_STRIP: {
            // Signed, rounded toward zero: 1 index gives (1 - 2) / 2 = 0, not -1.
            const s32 count = static_cast<s32>(n - 2u) / 2;
            return count > 0 ? static_cast<u32>(count) : 0;
        }
        case EPT_QUADS:
            return n / 4;
        default:
            return 0;
        }
    }

    // "PrimitiveType", then "IndexType", "Offset", "IndexCount",
    // "PrimitiveCount" (read-only), "VertexStart", "VertexEnd" with an index
    // buffer, or "VertexStart", "IndexCount", "PrimitiveCount" without.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    // Reads what serializeAttributes writes. Values that cannot stand (an
    // unknown name, a negative number, indices past the end of the index
    // buffer) are logged and leave their fields unchanged.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);

    const boost::intrusive_ptr<IBuffer>& getIndexBuffer() const { return m_indexBuffer; }
    void setIndexBuffer(const boost::intrusive_ptr<IBuffer>& buffer) { m_indexBuffer = buffer; }
    u32 getOffset() const { return m_offset; }
    void setOffset(u32 offset) { m_offset = offset; }
    u32 getIndexCount() const { return m_indexCount; }
    void setIndexCount(u32 count) { m_indexCount = count; }
    u32 getVertexStart() const { return m_vertexStart; }
    void setVertexStart(u32 start) { m_vertexStart = start; }
    u32 getVertexEnd() const { return m_vertexEnd; }
    void setVertexEnd(u32 end) { m_vertexEnd = end; }
    E_INDEX_TYPE getIndexType() const { return static_cast<E_INDEX_TYPE>(m_indexType); }
    void setIndexType(E_INDEX_TYPE type) { m_indexType = static_cast<u16>(type); }
    E_PRIMITIVE_TYPE getPrimitiveType() const { return static_cast<E_PRIMITIVE_TYPE>(m_primitiveType); }
    void setPrimitiveType(E_PRIMITIVE_TYPE type) { m_primitiveType = static_cast<u16>(type); }

private:
    void readIndexedFields(io::IAttributes* in);

    boost::intrusive_ptr<IBuffer> m_indexBuffer;
    u32 m_offset = 0;
    u32 m_indexCount = 0;
    u32 m_vertexStart = 0;
    u32 m_vertexEnd = 0;
    u16 m_indexType = EIT_16BIT;
    u16 m_primitiveType = EPT_TRIANGLES;
};

} // namespace video
} // namespace quarn
