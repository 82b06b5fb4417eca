/*
 * Serializes the added objects into one byte vector: an 8-byte header, a table of absolute
 * offsets, then the object records. The records go into a separate body first, because the table
 * stands ahead of them and needs their lengths. With reverseOffsets the records are cut out of
 * that body again and laid down last object first, while table entry i still belongs to object i.
 */
#include "writers/ObjectLibraryWriter.h"

#include "writers/ComponentRecordWriter.h"

namespace kvwriters {

std::vector<unsigned char> ObjectLibraryWriter::build(bool reverseOffsets, int version) const {
    ByteWriter body;
    std::vector<uint32_t> offsets;
    // Offsets count from the start of the file, so two objects put the first record at byte 8 + 4
    // * 2 = 16.
    const uint32_t headerBytes = 8 + 4 * uint32_t(m_objects.size());
    for (const SObject& object : m_objects) {
        offsets.push_back(headerBytes + uint32_t(body.size()));
        body.u32be(uint32_t(object.id)).u16be(uint32_t(object.components.size()));
        ComponentRecordWriter::text(body, object.name);
        for (const SComponent& c : object.components)
            body.u16be(uint32_t(c.type)).u16be(c.shared ? 1 : 0);
        for (const SComponent& c : object.components)
            body.raw(c.record);
    }
    ByteWriter file;
    file.u16be(0x474F).u16be(uint32_t(version)).u32be(uint32_t(m_objects.size()));
    for (size_t i = 0; i < offsets.size(); ++i)
        file.u32be(offsets[reverseOffsets ? offsets.size() - 1 - i : i]);
    // Reversed offsets still point at their own objects: the records stay
    // in order, only the table lists them the other way round.
    if (reverseOffsets) {
        // Keeps the 8 header bytes and drops the table just written, since moving the records
        // gives them new offsets.
        file.bytes.resize(8);
        ByteWriter reordered;
        std::vector<uint32_t> reversedOffsets;
        std::vector<std::vector<unsigned char>> records;
        for (size_t i = 0; i < m_objects.size(); ++i) {
            const size_t end = i + 1 < offsets.size() ? offsets[i + 1] - headerBytes : body.size();
            records.emplace_back(body.bytes.begin() + (offsets[i] - headerBytes), body.bytes.begin() + end);
        }
        std::vector<uint32_t> placed(records.size());
        // Records of 20 and 30 bytes: object 1 lands at 16 and object 0 at 46, so the table reads
        // 46, 16.
        for (size_t i = records.size(); i-- > 0;) {
            placed[i] = headerBytes + uint32_t(reordered.size());
            reordered.raw(records[i]);
        }
        for (uint32_t offset : placed)
            file.u32be(offset);
        file.raw(reordered.bytes);
        return file.bytes;
    }
    file.raw(body.bytes);
    return file.bytes;
}

} // namespace kvwriters
