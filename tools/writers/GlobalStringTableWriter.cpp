/*
 * Serializes the collected texts in insertion order; no offsets are stored, so a text's position
 * is the sum of the lengths before it.
 */
#include "writers/GlobalStringTableWriter.h"

#include "writers/ByteWriter.h"

namespace kvwriters {

std::vector<unsigned char> GlobalStringTableWriter::build(bool withTerminator, uint32_t headerPadding) const {
    ByteWriter data;
    for (const auto& entry : m_entries) {
        data.text(entry.second);
        if (withTerminator)
            data.u8(0);
    }
    ByteWriter out;
    // With headerPadding 4 the stored size is 12 and four filler bytes precede the count.
    out.text("CST").u8(0).u32le(8 + headerPadding).fill(headerPadding, 0xEE);
    out.u32le(uint32_t(m_entries.size())).u32le(uint32_t(data.size())).raw(data.bytes);
    for (const auto& entry : m_entries)
        out.u32le(entry.first).u16le(uint32_t(entry.second.size() + (withTerminator ? 1 : 0)));
    return out.bytes;
}

} // namespace kvwriters
