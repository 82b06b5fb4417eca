#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// Writes relocatable resource containers ("BRES"): a 60-byte little-endian
// header, the offset table (entry 0 the root, then one entry per pointer
// slot), the string table, the data, the dependency block (a length of 0
// when there is none), the chunk area and an optional trailer. Records are
// laid out in the data area as the caller adds them; pointers are given
// symbolically and turned into stored offsets (base included) when the file
// is built, so the caller never computes an offset.
//
// Each chunk is written as its flags word followed by the caller's bytes;
// offsets into a chunk count from the first of those bytes. A pointer to a
// chunk's first byte is stored as the chunk's start (the flags word's
// offset), the only form a data slot may take; other offsets are stored as
// they lie.
class ResContainerWriter {
public:
    static const uint32_t HEADER_SIZE = 60;
    static const uint32_t SECOND_BASE = 0x80000000u;

    // Where a pointer points.
    struct Ref {
        enum Area { NONE, DATA, STRING, CHUNK, RAW };
        Area area = NONE;
        uint32_t index = 0;  // string or chunk number
        uint32_t offset = 0; // inside the data or the chunk's bytes; the value for RAW
    };

    static Ref null() { return Ref(); }
    static Ref data(uint32_t offset) { return make(Ref::DATA, 0, offset); }
    static Ref chunk(uint32_t chunk, uint32_t offset) { return make(Ref::CHUNK, chunk, offset); }
    // A value stored as it is: an offset into the dependency (bit 31 set) or a fault a test wants.
    static Ref raw(uint32_t value) { return make(Ref::RAW, 0, value); }
    // The text of a string of the table; equal texts share one entry.
    Ref string(const std::string& text);

    // Appends zero bytes to the data area, padded first to align; returns
    // the record's offset inside the data area.
    uint32_t add(uint32_t size, uint32_t align = 4);
    void put8(uint32_t at, uint32_t value);
    void put16(uint32_t at, uint32_t value);
    void put32(uint32_t at, uint32_t value);
    void putF32(uint32_t at, float value);
    void putBytes(uint32_t at, const void* bytes, uint32_t size);
    // A listed pointer slot in the data area.
    void pointer(uint32_t at, const Ref& target);
    // A pointer value written without an offset-table entry.
    void unlistedPointer(uint32_t at, const Ref& target);
    // Chunks: appended to the chunk area in order, each behind its flags word.
    uint32_t addChunk(const std::vector<unsigned char>& bytes, uint32_t flags = 0);
    std::vector<unsigned char>& bytesOfChunk(uint32_t chunk) { return m_chunks.at(chunk); }
    // A listed pointer slot at `at` of the chunk's bytes.
    void chunkPointer(uint32_t chunk, uint32_t at, const Ref& target);
    // Lists a raw stored position as a slot (faults only).
    void rawEntry(uint32_t storedPosition) { m_rawEntries.push_back(storedPosition); }

    void setRoot(uint32_t dataOffset) { m_root = dataOffset; }
    void setBase(uint32_t base) { m_base = base; }
    void setDependency(const std::string& name) { m_dependency = name; }
    void setSeparateChunks(bool separate) { m_separateChunks = separate; }
    void setTrailer(const std::vector<unsigned char>& bytes) { m_trailer = bytes; }
    // Lists the header word at 32 (the string table's end, where the root
    // lies) as a slot, stored with the base.
    void setRootPointerSlot(bool listed) { m_rootPointerSlot = listed; }

    std::vector<unsigned char>& bytesOfData() { return m_data; }
    uint32_t dataSize() const { return static_cast<uint32_t>(m_data.size()); }

    // The whole file.
    std::vector<unsigned char> build() const;
    // Positions in the file last built, base included (for tests that patch bytes).
    uint32_t storedOf(const Ref& ref) const;
    uint32_t filePositionOfData(uint32_t dataOffset) const { return m_dataStart + dataOffset; }
    uint32_t filePositionOfTable() const { return HEADER_SIZE; }
    uint32_t filePositionOfChunkTable() const { return m_chunkAreaStart; }
    uint32_t filePositionOfDependency() const { return m_dependencyStart; }

private:
    struct Slot {
        bool inChunk;
        uint32_t chunk;
        uint32_t at;
        Ref target;
        bool listed;
    };
    static Ref make(Ref::Area area, uint32_t index, uint32_t offset) {
        Ref r;
        r.area = area;
        r.index = index;
        r.offset = offset;
        return r;
    }
    void layout() const;

    std::vector<unsigned char> m_data;
    std::vector<std::vector<unsigned char>> m_chunks;
    std::vector<uint32_t> m_chunkFlags;
    std::vector<std::string> m_strings;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_rawEntries;
    uint32_t m_root = 0;
    uint32_t m_base = 0;
    std::string m_dependency;
    bool m_separateChunks = false;
    bool m_rootPointerSlot = false;
    std::vector<unsigned char> m_trailer;
    // Filled by build().
    mutable uint32_t m_dataStart = 0;
    mutable uint32_t m_dependencyStart = 0;
    mutable uint32_t m_chunkAreaStart = 0;
    mutable std::vector<uint32_t> m_stringPositions;
    mutable std::vector<uint32_t> m_chunkPositions;
};

// A readable listing of a container's header, offset table, strings and
// chunks, for debugging fixtures; it reads the bytes without trusting them.
std::string dumpResContainer(const std::vector<unsigned char>& file);

} // namespace kvwriters
