/*
 * Describes one draw range: which indices of an index buffer to read, the vertex range and the
 * primitive type, and moves that description to and from named attributes. Writing branches on
 * whether an index buffer is held, and reading follows the same split. Values read in are taken
 * over field by field, unusable ones are logged and leave the field as it was, and an indexed
 * range is then checked against the size of the buffer. The buffer itself is not serialized, so it
 * must be attached before reading.
 */
#include "quarn/video/buffer/CPrimitiveStream.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"

namespace quarn {
namespace video {

namespace {

// Looked up by E_INDEX_TYPE value, so the entries must stay in the order of that enum.
const u32 IndexSize[] = {
    1, // EIT_8BIT
    2, // EIT_16BIT
    4, // EIT_32BIT
};
static_assert(sizeof(IndexSize) / sizeof(IndexSize[0]) == EIT_COUNT, "one size per index type");

// The null pointer carries no data; its type alone selects which name table comes back.
const char* const* primitiveTypeNames() { return getStringsInternal(static_cast<const E_PRIMITIVE_TYPE*>(0)); }
const char* const* indexTypeNames() { return getStringsInternal(static_cast<const E_INDEX_TYPE*>(0)); }

// A type outside the table counts as four bytes, the widest entry, so the bounds check errs
// towards refusing.
u32 indexSize(u16 type) { return type < EIT_COUNT ? IndexSize[type] : IndexSize[EIT_32BIT]; }

const char* orEmpty(const char* text) { return text ? text : ""; }

// A count or position read back must not be negative; otherwise the field keeps its value.
void readUnsigned(io::IAttributes* in, const char* name, u32& field) {
    // Read as signed, so that a negative number in the attributes is caught here and does not turn
    // into a huge unsigned count.
    const s32 value = in->getInt(name);
    if (value < 0) {
        os::Printer::logf(ELL_ERROR, "Primitive stream: negative %s %d ignored", name, value);
        return;
    }
    field = static_cast<u32>(value);
}

} // namespace

CPrimitiveStream::CPrimitiveStream(const boost::intrusive_ptr<IBuffer>& indexBuffer, u32 offset, u32 indexCount,
                                   u32 vertexStart, u32 vertexEnd, E_INDEX_TYPE indexType,
                                   E_PRIMITIVE_TYPE primitiveType)
    : m_indexBuffer(indexBuffer), m_offset(offset), m_indexCount(indexCount), m_vertexStart(vertexStart),
      m_vertexEnd(vertexEnd), m_indexType(static_cast<u16>(indexType)),
      m_primitiveType(static_cast<u16>(primitiveType)) {}

void CPrimitiveStream::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addEnum("PrimitiveType", m_primitiveType, primitiveTypeNames(), false);
    if (m_indexBuffer) {
        out->addEnum("IndexType", m_indexType, indexTypeNames(), false);
        out->addInt("Offset", static_cast<s32>(m_offset), false);
        out->addInt("IndexCount", static_cast<s32>(m_indexCount), false);
        // Derived from the other fields and written for information; deserializeAttributes does
        // not read it back.
        out->addInt("PrimitiveCount", static_cast<s32>(getPrimitiveCount()), true);
        out->addInt("VertexStart", static_cast<s32>(m_vertexStart), false);
        out->addInt("VertexEnd", static_cast<s32>(m_vertexEnd), false);
    } else {
        out->addInt("VertexStart", static_cast<s32>(m_vertexStart), false);
        out->addInt("IndexCount", static_cast<s32>(m_indexCount), false);
        out->addInt("PrimitiveCount", static_cast<s32>(getPrimitiveCount()), true);
    }
}

void CPrimitiveStream::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    // A negative result means that the name matched no known type; the previous type then stays.
    const s32 primitiveType = in->getEnum("PrimitiveType", primitiveTypeNames());
    if (primitiveType >= 0)
        m_primitiveType = static_cast<u16>(primitiveType);
    else
        os::Printer::log("Primitive stream: unknown primitive type ignored", orEmpty(in->getEnum("PrimitiveType")),
                          ELL_ERROR);
    // Saved before reading, because the bounds check needs the new values in place and must be
    // able to put these back.
    const u32 oldIndexCount = m_indexCount;
    readUnsigned(in, "IndexCount", m_indexCount);
    readUnsigned(in, "VertexStart", m_vertexStart);
    if (!m_indexBuffer)
        return;

    const u32 oldOffset = m_offset;
    const u16 oldIndexType = m_indexType;
    readIndexedFields(in);
    // The driver reads this many indices from the buffer: a description that
    // runs past its end is refused whole.
    const u64 end = static_cast<u64>(m_offset) + static_cast<u64>(m_indexCount) * indexSize(m_indexType);
    // Six 16-bit indices at offset 4 end at byte 16: a 16-byte buffer accepts them, a 15-byte one
    // does not. The sum is 64 bits wide so that a large count cannot wrap round and pass.
    if (end > m_indexBuffer->getSize()) {
        os::Printer::logf(ELL_ERROR, "Primitive stream: %u indices at offset %u run past the %u-byte index buffer",
                          m_indexCount, m_offset, m_indexBuffer->getSize());
        m_indexCount = oldIndexCount;
        m_offset = oldOffset;
        m_indexType = oldIndexType;
    }
}

// Each field is looked up first, so an attribute set without it keeps the current value and logs
// nothing.
void CPrimitiveStream::readIndexedFields(io::IAttributes* in) {
    if (in->existsAttribute("IndexType")) {
        const s32 indexType = in->getEnum("IndexType", indexTypeNames());
        if (indexType >= 0)
            m_indexType = static_cast<u16>(indexType);
        else
            os::Printer::log("Primitive stream: unknown index type ignored", orEmpty(in->getEnum("IndexType")), ELL_ERROR);
    }
    if (in->existsAttribute("Offset"))
        readUnsigned(in, "Offset", m_offset);
    if (in->existsAttribute("VertexEnd"))
        readUnsigned(in, "VertexEnd", m_vertexEnd);
}

} // namespace video
} // namespace quarn
