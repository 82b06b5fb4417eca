/*
 * Collects data records, strings, chunks and symbolic pointers in memory and turns them into one
 * container file. The adding methods only store what they are given; build() first calls layout(),
 * which works out where each area begins, then resolves each slot through storedOf() and patches
 * copies of the data and chunks before writing everything out in order. The positions live in
 * mutable members, so storedOf() and the file position getters give meaningful results only after
 * a build, and for the contents it had. The dump at the end walks the finished bytes through the
 * same header fields.
 */
#include "writers/ResContainerWriter.h"

#include "writers/ByteWriter.h"

#include <cstdio>
#include <cstring>

namespace kvwriters {

namespace {

const uint32_t ChunkEntry = 8;
const uint32_t ChunkFlagsSize = 4;
const uint32_t RootPointerWord = 32;

// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
uint32_t pad4(uint32_t n) { return (n + 3u) & ~3u; }

// Reads past the end give 0, which lets the dump ask for a field at a position taken from the file
// itself.
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
    if (at + 4 > b.size())
        return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Uses at(), so a slot that reaches beyond the buffer throws std::out_of_range instead of writing
// outside it.
void set32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

// Strings are only ever appended, so an index handed out earlier stays valid. The Ref holds the
// index and not a position, because positions are unknown until layout() runs.
ResContainerWriter::Ref ResContainerWriter::string(const std::string& text) {
    for (uint32_t i = 0; i < m_strings.size(); ++i)
        if (m_strings[i] == text)
            return make(Ref::STRING, i, 0);
    m_strings.push_back(text);
    return make(Ref::STRING, static_cast<uint32_t>(m_strings.size() - 1), 0);
}

// With 5 bytes present and align 4, three zeros are added and the record starts at 8; an align of
// 0 or 1 adds none. The area itself starts at a multiple of 4 in the file, so a larger alignment
// holds only relative to the area's start.
uint32_t ResContainerWriter::add(uint32_t size, uint32_t align) {
    while (align > 1 && m_data.size() % align)
        m_data.push_back(0);
    const uint32_t at = static_cast<uint32_t>(m_data.size());
    m_data.resize(m_data.size() + size, 0);
    return at;
}

void ResContainerWriter::put8(uint32_t at, uint32_t value) { m_data.at(at) = static_cast<unsigned char>(value); }

void ResContainerWriter::put16(uint32_t at, uint32_t value) {
    m_data.at(at) = static_cast<unsigned char>(value);
    m_data.at(at + 1) = static_cast<unsigned char>(value >> 8);
}

void ResContainerWriter::put32(uint32_t at, uint32_t value) { set32(m_data, at, value); }

void ResContainerWriter::putF32(uint32_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(at, bits);
}

// The range must already be reserved with add(), since at() checks only its first byte. The size
// test lets an empty copy at the very end of the data pass without at() throwing.
void ResContainerWriter::putBytes(uint32_t at, const void* bytes, uint32_t size) {
    if (size)
        std::memcpy(&m_data.at(at), bytes, size);
}

// The data bytes stay as they are until build(), which writes the resolved value into a copy; a
// target may therefore be a record, string or chunk whose final position is still open.
void ResContainerWriter::pointer(uint32_t at, const Ref& target) { m_slots.push_back({false, 0, at, target, true}); }

void ResContainerWriter::unlistedPointer(uint32_t at, const Ref& target) {
    m_slots.push_back({false, 0, at, target, false});
}

uint32_t ResContainerWriter::addChunk(const std::vector<unsigned char>& bytes, uint32_t flags) {
    m_chunks.push_back(bytes);
    m_chunkFlags.push_back(flags);
    return static_cast<uint32_t>(m_chunks.size() - 1);
}

void ResContainerWriter::chunkPointer(uint32_t chunk, uint32_t at, const Ref& target) {
    m_slots.push_back({true, chunk, at, target, true});
}

// Positions of every area: the table's size depends on the slot count, the
// data's start on the strings, the chunks on the data and dependency block.
void ResContainerWriter::layout() const {
    // Counts the root, the raw entries, the optional header slot and the listed slots. This has to
    // equal the number of entries build() pushes, or every position after the table would be off.
    uint32_t entries = 1 + static_cast<uint32_t>(m_rawEntries.size()) + (m_rootPointerSlot ? 1 : 0);
    for (const Slot& slot : m_slots)
        entries += slot.listed ? 1 : 0;
    uint32_t at = HEADER_SIZE + 4 * entries;
    m_stringPositions.clear();
    for (const std::string& text : m_strings) {
        // A string's position is that of its text, 4 bytes behind its length word.
        m_stringPositions.push_back(at + 4);
        // Length word, text and terminating zero are padded together: "abc" takes 8 bytes, "abcd"
        // takes 12.
        at += pad4(4 + static_cast<uint32_t>(text.size()) + 1);
    }
    m_dataStart = at;
    at += pad4(static_cast<uint32_t>(m_data.size()));
    m_dependencyStart = at;
    // The length word is present even without a name; a name of 3 characters adds 4 bytes, one of
    // 4 adds 8.
    at += 4 + (m_dependency.empty() ? 0 : pad4(static_cast<uint32_t>(m_dependency.size()) + 1));
    m_chunkAreaStart = at;
    at += ChunkEntry * static_cast<uint32_t>(m_chunks.size());
    m_chunkPositions.clear();
    for (const std::vector<unsigned char>& chunk : m_chunks) {
        // This is the position of the flags word, not of the caller's first byte.
        m_chunkPositions.push_back(at);
        at += ChunkFlagsSize + pad4(static_cast<uint32_t>(chunk.size()));
    }
}

uint32_t ResContainerWriter::storedOf(const Ref& ref) const {
    switch (ref.area) {
    case Ref::NONE:
        return 0;
    case Ref::DATA:
        return m_base + m_dataStart + ref.offset;
    case Ref::STRING:
        return m_base + m_stringPositions.at(ref.index);
    // For a chunk placed at 200 with base 0, offset 0 gives 200 and offset 8 gives 200 + 4 + 8 =
    // 212.
    case Ref::CHUNK:
        // Behind the flags word; the chunk's first byte by the chunk's start.
        return m_base + m_chunkPositions.at(ref.index) + (ref.offset ? ChunkFlagsSize + ref.offset : 0);
    // The base is not added here, unlike in the data, string and chunk cases.
    case Ref::RAW:
        return ref.offset;
    }
    return 0;
}

std::vector<unsigned char> ResContainerWriter::build() const {
    layout();
    // Patching works on copies, so the builder keeps its unresolved state and can be extended and
    // built again.
    std::vector<unsigned char> data = m_data;
    data.resize(pad4(static_cast<uint32_t>(data.size())), 0);
    std::vector<std::vector<unsigned char>> chunks = m_chunks;
    std::vector<uint32_t> entries;
    // The root must be entry 0, as the dump takes the first entry for it; the order of the others
    // follows the order in which slots were added.
    entries.push_back(m_base + m_dataStart + m_root);
    if (m_rootPointerSlot)
        entries.push_back(m_base + RootPointerWord);
    for (const Slot& slot : m_slots) {
        const uint32_t value = storedOf(slot.target);
        if (slot.inChunk) {
            // The slot offset counts from the caller's bytes, and the copy has no flags word yet.
            // The table entry below is a file position and so adds the flags word's size.
            set32(chunks.at(slot.chunk), slot.at, value);
            if (slot.listed)
                entries.push_back(m_base + m_chunkPositions.at(slot.chunk) + ChunkFlagsSize + slot.at);
        } else {
            set32(data, slot.at, value);
            if (slot.listed)
                entries.push_back(m_base + m_dataStart + slot.at);
        }
    }
    entries.insert(entries.end(), m_rawEntries.begin(), m_rawEntries.end());

    ByteWriter tail;
    // The table stores the size with the flags word but without padding, taken from the unpadded
    // originals: a 10-byte chunk is listed as 14 and occupies 16. Its position is stored without
    // the base.
    for (size_t j = 0; j < chunks.size(); ++j)
        tail.u32le(ChunkFlagsSize + static_cast<uint32_t>(m_chunks[j].size())).u32le(m_chunkPositions[j]);
    for (size_t j = 0; j < chunks.size(); ++j) {
        chunks[j].resize(pad4(static_cast<uint32_t>(chunks[j].size())), 0);
        tail.u32le(m_chunkFlags[j]).raw(chunks[j]);
    }
    const uint32_t chunkArea = static_cast<uint32_t>(tail.size());
    // When the header word is listed as a slot it must carry the base like the other listed
    // pointers; otherwise it is a plain file position.
    const uint32_t stringEnd = (m_rootPointerSlot ? m_base : 0) + m_dataStart;
    const uint32_t total = m_chunkAreaStart + chunkArea + static_cast<uint32_t>(m_trailer.size());

    ByteWriter out;
    // Eight bytes here and thirteen 32-bit words after them make up the 60 bytes of HEADER_SIZE,
    // on which the layout depends.
    out.text("BRES").u16le(0).u16le(0);
    out.u32le(HEADER_SIZE).u32le(total).u32le(static_cast<uint32_t>(entries.size())).u32le(m_base);
    out.u32le(HEADER_SIZE).u32le(HEADER_SIZE + 4 * static_cast<uint32_t>(entries.size())).u32le(stringEnd);
    out.u32le(m_dependencyStart).u32le(0);
    out.u32le(chunkArea).u32le(static_cast<uint32_t>(m_chunks.size())).u32le(m_separateChunks ? 1 : 0);
    out.u32le(static_cast<uint32_t>(m_trailer.size()));
    for (uint32_t entry : entries)
        out.u32le(entry);
    for (const std::string& text : m_strings) {
        out.u32le(static_cast<uint32_t>(text.size())).text(text).u8(0);
        // Fills up behind the terminator to match layout(): "abcd" has 5 bytes with its zero and
        // gets 3 more.
        out.fill(pad4(static_cast<uint32_t>(text.size()) + 1) - (text.size() + 1));
    }
    out.raw(data);
    if (m_dependency.empty()) {
        out.u32le(0);
    } else {
        out.u32le(static_cast<uint32_t>(m_dependency.size()) + 1).text(m_dependency).u8(0);
        out.fill(pad4(static_cast<uint32_t>(m_dependency.size()) + 1) - (m_dependency.size() + 1));
    }
    out.raw(tail.bytes).raw(m_trailer);
    return out.bytes;
}

std::string dumpResContainer(const std::vector<unsigned char>& b) {
    std::string out;
    char line[160];
    auto field = [&](const char* name, size_t at) {
        std::snprintf(line, sizeof(line), "  %-16s %u (0x%08x)\n", name, le32(b, at), le32(b, at));
        out += line;
    };
    if (b.size() < ResContainerWriter::HEADER_SIZE || std::memcmp(b.data(), "BRES", 4) != 0)
        return "not a resource container\n";
    std::snprintf(line, sizeof(line), "resource container, %zu bytes\n", b.size());
    out += line;
    const char* names[] = {"header size", "size", "entries", "base", "table", "strings begin", "strings end",
                           "dependency at", "(unused)", "chunk area", "chunk count", "separate chunks", "trailer"};
    // The names stand in header order from byte 8 on, one word each, so a name's place in the list
    // decides which word it labels.
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        field(names[i], 8 + 4 * i);
    const uint32_t base = le32(b, 20);
    const uint32_t entries = le32(b, 16);
    // Bounded by the file size as well as the stored count, so a count too large for the file
    // cannot keep the loop going.
    for (uint32_t i = 0; i < entries && ResContainerWriter::HEADER_SIZE + 4 * size_t(i) + 4 <= b.size(); ++i) {
        const uint32_t entry = le32(b, ResContainerWriter::HEADER_SIZE + 4 * size_t(i));
        // Entries include the base: with base 1000, an entry of 1060 means byte 60.
        const uint32_t position = entry - base;
        if (i == 0)
            std::snprintf(line, sizeof(line), "  entry 0: root at %u\n", position);
        else if (position + 4 <= b.size())
            std::snprintf(line, sizeof(line), "  entry %u: slot at %u holds 0x%08x\n", i, position, le32(b, position));
        else
            std::snprintf(line, sizeof(line), "  entry %u: slot at %u outside the file\n", i, position);
        out += line;
    }
    uint32_t at = le32(b, 28);
    const uint32_t end = le32(b, 32);
    while (at + 4 <= end && at + 4 <= b.size()) {
        const uint32_t length = le32(b, at);
        if (at + 4 + size_t(length) > b.size())
            break;
        // At most 60 characters are printed, which keeps the text within the line buffer; the step
        // to the next string still uses the full length.
        std::snprintf(line, sizeof(line), "  string at %u: \"%.*s\"\n", at + 4, static_cast<int>(length > 60 ? 60 : length),
                      reinterpret_cast<const char*>(b.data() + at + 4));
        out += line;
        at += pad4(4 + length + 1);
    }
    const uint32_t chunkArea = le32(b, 44);
    // The header has no field for the chunk area's start, so it is counted back from the end: size
    // 1000, area 200 and trailer 50 give 750.
    const uint32_t chunkStart = le32(b, 12) - chunkArea - le32(b, 56);
    for (uint32_t j = 0; j < le32(b, 48) && chunkStart + 8 * size_t(j) + 8 <= b.size(); ++j) {
        const uint32_t chunkAt = le32(b, chunkStart + 8 * j + 4);
        std::snprintf(line, sizeof(line), "  chunk %u: %u bytes at %u, flags 0x%08x\n", j, le32(b, chunkStart + 8 * j),
                      chunkAt, le32(b, chunkAt));
        out += line;
    }
    return out;
}

} // namespace kvwriters
