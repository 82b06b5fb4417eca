// Resource containers, validated instead of relocated. A container's pointer
// slots hold offsets; the original rewrote them into addresses in place and
// kept the last image of each base in process-wide tables for the next load
// to consult. Here nothing is rewritten: every listed slot is checked once,
// at load, to sit on an aligned place of the data or a chunk and to hold 0,
// a string start, or a place inside the data or a chunk of this container
// or (bit 31 set, main containers only) of its dependency, which each
// container holds itself. After that, resolve() maps any stored value by the
// same rules with its size, so typed readers above never follow an unchecked
// offset. A file load keeps the header, strings and data in one block without
// the offset table (the image is the file less the table, chunks and
// trailer); a view reads the caller's bytes where they lie, read-only.
//
// Chunks start with a flags word that no record overlaps: a value equal to a
// chunk's start means the byte behind that word (how data slots address a
// chunk), values past the word map by range, and slots or values inside the
// word are refused. The only header word that may be a slot is the one at
// 32 (the string table's end, where a database's root lies), which a second
// container then stores with its base.
#include "quarn/res/CContainer.h"

#include "quarn/core/Printer.h"
#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/io/file/IReadFile.h"

#include <algorithm>
#include <cstdio>

namespace quarn {
namespace res {

namespace {

const char* const ErrorNames[] = {
    "no error",                                     // ECE_NONE
    "short read",                                   // ECE_READ_FAILED
    "shorter than a header",                        // ECE_TRUNCATED
    "not a resource container",                     // ECE_BAD_MAGIC
    "header size is not 60",                        // ECE_BAD_HEADER_SIZE
    "container size differs from the file's",      // ECE_SIZE_MISMATCH
    "offset table out of place",                    // ECE_BAD_TABLE
    "string table out of place",                    // ECE_BAD_STRING_TABLE
    "malformed string",                             // ECE_BAD_STRING
    "chunk area and trailer do not fit",            // ECE_BAD_AREAS
    "chunk table does not fit its area",            // ECE_BAD_CHUNK_TABLE
    "chunk out of order or outside its area",       // ECE_BAD_CHUNK
    "base is neither 0 nor 0x80000000",             // ECE_BAD_BASE
    "malformed dependency block",                   // ECE_BAD_DEPENDENCY
    "dependency could not be loaded",               // ECE_DEPENDENCY_MISSING
    "dependency is not a second container",         // ECE_BAD_DEPENDENCY_BASE
    "empty offset table",                           // ECE_NO_ROOT
    "root outside the data or misaligned",          // ECE_BAD_ROOT
    "slot outside the data and chunks or misaligned", // ECE_BAD_SLOT
    "slot points outside the container",            // ECE_BAD_TARGET
};
static_assert(sizeof(ErrorNames) / sizeof(ErrorNames[0]) == ECE_COUNT, "one name per container error");

const u8 Magic[4] = {'B', 'R', 'E', 'S'};
const u32 BaseBit = CContainer::SECOND_BASE;
const u32 ChunkEntrySize = 8;
// Longest dependency name, without its zero.
const u32 MaxDependencyName = 255;

bool aligned4(u64 offset) { return (offset & 3u) == 0; }

// Header fields, by their offsets.
struct SHeader {
    u32 headerSize;  // 8
    u32 size;        // 12
    u32 entryCount;  // 16
    u32 base;        // 20
    u32 table;       // 24
    u32 stringBegin; // 28
    u32 stringEnd;   // 32
    u32 dependency;  // 36
    u32 chunkArea;   // 44
    u32 chunkCount;  // 48
    u32 separate;    // 52
    u32 trailer;     // 56

    void read(const u8* p) {
        headerSize = core::readLE32(p + 8);
        size = core::readLE32(p + 12);
        entryCount = core::readLE32(p + 16);
        base = core::readLE32(p + 20);
        table = core::readLE32(p + 24);
        stringBegin = core::readLE32(p + 28);
        stringEnd = core::readLE32(p + 32);
        dependency = core::readLE32(p + 36);
        chunkArea = core::readLE32(p + 44);
        chunkCount = core::readLE32(p + 48);
        separate = core::readLE32(p + 52);
        trailer = core::readLE32(p + 56);
    }
    u32 tableEnd() const { return CContainer::HEADER_SIZE + 4 * entryCount; }
    u32 dataEnd() const { return size - chunkArea - trailer; }
};

} // namespace

const char* getContainerErrorName(E_CONTAINER_ERROR error) {
    return error >= 0 && error < ECE_COUNT ? ErrorNames[error] : "unknown";
}

// One load: checks the header, takes the bytes (read or viewed), then the
// chunks, strings, dependency and slots, in that order; the first fault ends it.
class CContainer::CBuilder {
public:
    CBuilder(const char* name, IDependencyLoader* dependencies)
        : m_result(new CContainer()), m_dependencies(dependencies) {
        m_result->m_name = name ? name : "";
    }

    boost::intrusive_ptr<CContainer> fromFile(io::IReadFile* file) {
        const long fileSize = file->getSize();
        u8 header[HEADER_SIZE];
        if (fileSize < static_cast<long>(HEADER_SIZE))
            return fail(ECE_TRUNCATED);
        if (!file->seek(0) || !readAll(file, header, HEADER_SIZE))
            return fail(ECE_READ_FAILED);
        if (fileSize > 0xFFFFFFFFl || !checkHeader(header, static_cast<u32>(fileSize), true))
            return refused();
        // Header, then everything from the string table to the data end.
        CContainer& c = *m_result;
        c.m_cut = m_h.tableEnd() - HEADER_SIZE;
        const u32 imageSize = HEADER_SIZE + (m_h.dataEnd() - m_h.tableEnd());
        c.m_ownedImage.reset(static_cast<u8*>(QuarnAllocUninitialised(imageSize)));
        if (!c.m_ownedImage)
            return fail(ECE_READ_FAILED);
        std::copy(header, header + HEADER_SIZE, c.m_ownedImage.get());
        // The table is read into its own words and put in host order there.
        if (!takeTable())
            return refused();
        u8* const table = reinterpret_cast<u8*>(m_table.get());
        if (!readAll(file, table, 4 * m_h.entryCount) ||
            !readAll(file, c.m_ownedImage.get() + HEADER_SIZE, imageSize - HEADER_SIZE))
            return fail(ECE_READ_FAILED);
        for (u32 i = 0; i < m_h.entryCount; ++i)
            m_table[i] = core::readLE32(table + 4 * i);
        c.m_image = c.m_ownedImage.get();
        c.m_imageSize = imageSize;
        std::vector<u8> chunkTable(ChunkEntrySize * size_t(m_h.chunkCount));
        if (!readAll(file, chunkTable.data(), static_cast<u32>(chunkTable.size())))
            return fail(ECE_READ_FAILED);
        if (!readChunkTable(chunkTable.data()) || !readChunks(file))
            return refused();
        return finish();
    }

    boost::intrusive_ptr<CContainer> fromMemory(const u8* data, u32 size) {
        if (!data || size < HEADER_SIZE)
            return fail(ECE_TRUNCATED);
        if (!checkHeader(data, size, false))
            return refused();
        CContainer& c = *m_result;
        c.m_image = data;
        c.m_imageSize = m_h.dataEnd();
        if (!takeTable())
            return refused();
        for (u32 i = 0; i < m_h.entryCount; ++i)
            m_table[i] = core::readLE32(data + HEADER_SIZE + 4 * i);
        if (!readChunkTable(data + m_h.dataEnd()))
            return refused();
        for (SChunk& chunk : c.m_chunks)
            chunk.data = data + chunk.offset;
        return finish();
    }

    E_CONTAINER_ERROR error() const { return m_error; }

private:
    boost::intrusive_ptr<CContainer> fail(E_CONTAINER_ERROR error) {
        m_error = error;
        return refused();
    }

    boost::intrusive_ptr<CContainer> refused() {
        if (m_detail.empty())
            os::Printer::logf(ELL_ERROR, "Resource container %s refused: %s", m_result->m_name.c_str(),
                              getContainerErrorName(m_error));
        else
            os::Printer::logf(ELL_ERROR, "Resource container %s refused: %s (%s)", m_result->m_name.c_str(),
                              getContainerErrorName(m_error), m_detail.c_str());
        m_result.reset();
        return m_result;
    }

    bool reject(E_CONTAINER_ERROR error, const char* what = 0, u32 index = 0) {
        m_error = error;
        if (what) {
            char text[96];
            std::snprintf(text, sizeof(text), "%s %u", what, index);
            m_detail = text;
        }
        return false;
    }

    bool outOfMemory() {
        m_detail = "out of memory";
        return reject(ECE_READ_FAILED);
    }

    // The offset table in host order, in a block of its own: every entry is
    // written before it is read, so the block is taken uninitialised.
    bool takeTable() {
        m_entries = m_h.entryCount;
        if (m_entries == 0)
            return true;
        m_table.reset(static_cast<u32*>(QuarnAllocUninitialised(4 * size_t(m_entries))));
        return m_table ? true : outOfMemory();
    }

    static bool readAll(io::IReadFile* file, u8* buffer, u32 count) {
        u32 done = 0;
        while (done < count) {
            const int got = file->read(buffer + done, count - done);
            if (got <= 0)
                return false;
            done += static_cast<u32>(got);
        }
        return true;
    }

    // Sizes are compared in 64 bits so that no sum of stored fields wraps.
    bool checkHeader(const u8* p, u32 sourceSize, bool exactSize) {
        if (!std::equal(Magic, Magic + 4, p))
            return reject(ECE_BAD_MAGIC);
        m_h.read(p);
        if (m_h.headerSize != HEADER_SIZE)
            return reject(ECE_BAD_HEADER_SIZE);
        if (exactSize ? m_h.size != sourceSize : (m_h.size > sourceSize || m_h.size < HEADER_SIZE))
            return reject(ECE_SIZE_MISMATCH);
        if (m_h.base != 0 && m_h.base != BaseBit)
            return reject(ECE_BAD_BASE);
        // Listed as a slot, the word carries the base like every stored
        // value; no offset of a second container reaches bit 31 on its own.
        if (m_h.base == BaseBit && (m_h.stringEnd & BaseBit))
            m_h.stringEnd -= BaseBit;
        const u64 tableEnd = HEADER_SIZE + 4 * u64(m_h.entryCount);
        if (m_h.table != HEADER_SIZE || tableEnd > m_h.size)
            return reject(ECE_BAD_TABLE);
        if (u64(m_h.chunkArea) + m_h.trailer > m_h.size - tableEnd)
            return reject(ECE_BAD_AREAS);
        if (m_h.stringBegin != tableEnd || m_h.stringEnd < tableEnd || m_h.stringEnd > m_h.dataEnd())
            return reject(ECE_BAD_STRING_TABLE);
        if ((m_h.chunkArea == 0) != (m_h.chunkCount == 0) ||
            ChunkEntrySize * u64(m_h.chunkCount) > m_h.chunkArea)
            return reject(ECE_BAD_CHUNK_TABLE);
        CContainer& c = *m_result;
        c.m_base = m_h.base;
        c.m_size = m_h.size;
        c.m_stringsBegin = static_cast<u32>(tableEnd);
        c.m_dataBegin = m_h.stringEnd;
        c.m_dataEnd = m_h.dataEnd();
        c.m_trailerSize = m_h.trailer;
        c.m_separateChunks = m_h.separate != 0;
        return true;
    }

    // Chunks follow the table back to back in rising order (gaps allowed),
    // all inside the chunk area; one-block loading relies on the first one
    // starting right behind the table.
    bool readChunkTable(const u8* table) {
        CContainer& c = *m_result;
        const u64 areaEnd = u64(c.m_dataEnd) + m_h.chunkArea;
        u64 next = u64(c.m_dataEnd) + ChunkEntrySize * u64(m_h.chunkCount);
        c.m_chunks.resize(m_h.chunkCount);
        for (u32 j = 0; j < m_h.chunkCount; ++j) {
            SChunk& chunk = c.m_chunks[j];
            chunk.size = core::readLE32(table + ChunkEntrySize * j);
            chunk.offset = core::readLE32(table + ChunkEntrySize * j + 4);
            chunk.flags = 0;
            chunk.data = 0;
            const bool first = j == 0;
            if ((first ? chunk.offset != next : chunk.offset < next) || chunk.size < CHUNK_FLAGS_SIZE)
                return reject(ECE_BAD_CHUNK, "chunk", j);
            next = u64(chunk.offset) + chunk.size;
            if (next > areaEnd)
                return reject(ECE_BAD_CHUNK, "chunk", j);
        }
        return true;
    }

    bool readChunks(io::IReadFile* file) {
        CContainer& c = *m_result;
        if (c.m_chunks.empty())
            return true;
        if (c.m_separateChunks) {
            c.m_ownedChunks.resize(c.m_chunks.size());
            for (size_t j = 0; j < c.m_chunks.size(); ++j) {
                std::vector<u8>& block = c.m_ownedChunks[j];
                block.resize(c.m_chunks[j].size);
                if (!file->seek(static_cast<long>(c.m_chunks[j].offset)) ||
                    !readAll(file, block.data(), c.m_chunks[j].size))
                    return reject(ECE_READ_FAILED, "chunk", static_cast<u32>(j));
                c.m_chunks[j].data = block.data();
            }
            return true;
        }
        const u32 first = c.m_chunks[0].offset;
        c.m_ownedChunks.resize(1);
        std::vector<u8>& block = c.m_ownedChunks[0];
        block.resize(c.m_dataEnd + m_h.chunkArea - first);
        if (!file->seek(static_cast<long>(first)) || !readAll(file, block.data(), static_cast<u32>(block.size())))
            return reject(ECE_READ_FAILED, "chunk area", 0);
        for (SChunk& chunk : c.m_chunks)
            chunk.data = block.data() + (chunk.offset - first);
        return true;
    }

    boost::intrusive_ptr<CContainer> finish() {
        for (SChunk& chunk : m_result->m_chunks)
            chunk.flags = core::readLE32(chunk.data);
        if (!readStrings() || !readDependency() || !checkSlots())
            return refused();
        return m_result;
    }

    // Each string: a 32-bit length L, L bytes of text, a zero, zero padding
    // to a multiple of 4; references point at the text. The walk is one
    // chain of dependent loads (each start follows from the length before
    // it), so its step is kept to a load, an add and a mask.
    bool readStrings() {
        CContainer& c = *m_result;
        if (!c.m_strings.cover(c.m_stringsBegin, c.m_dataBegin))
            return outOfMemory();
        const u8* const table = c.m_image + (c.m_stringsBegin - c.m_cut);
        const u64 size = c.m_dataBegin - c.m_stringsBegin;
        // The bits of one 64-word stretch gather in a register, so that the
        // set's stores do not form a second chain beside the walk's.
        u64* const bits = c.m_strings.words();
        u64 stretch = 0, pending = 0;
        u64 at = 0;
        while (at < size) {
            if (size - at < 4)
                return reject(ECE_BAD_STRING, "string at", static_cast<u32>(c.m_stringsBegin + at));
            const u64 length = core::readLE32(table + at);
            const u64 end = at + 4 + length;
            if (end >= size || table[end] != 0)
                return reject(ECE_BAD_STRING, "string at", static_cast<u32>(c.m_stringsBegin + at));
            // The table starts on a word, so the text's word is at / 4 + 1.
            const u64 word = (at >> 2) + 1;
            if ((word >> 6) != stretch) {
                bits[stretch] |= pending;
                stretch = word >> 6;
                pending = 0;
            }
            pending |= u64(1) << (word & 63u);
            at = (at + length + 8) & ~u64(3);
        }
        if (pending)
            bits[stretch] |= pending;
        if (at != size)
            return reject(ECE_BAD_STRING, "string table end", c.m_dataBegin);
        return true;
    }

    bool readDependency() {
        CContainer& c = *m_result;
        if (c.m_base != 0 || m_h.dependency == 0)
            return true;
        const u32 at = m_h.dependency;
        if (at < c.m_dataBegin || !aligned4(at) || u64(at) + 4 > c.m_dataEnd)
            return reject(ECE_BAD_DEPENDENCY, "block at", at);
        const u8* p = c.m_image + (at - c.m_cut);
        const u32 length = core::readLE32(p);
        if (length <= 1)
            return true;
        if (length > MaxDependencyName + 1 || u64(at) + 4 + length > c.m_dataEnd || p[4 + length - 1] != 0)
            return reject(ECE_BAD_DEPENDENCY, "block at", at);
        const char* name = reinterpret_cast<const char*>(p + 4);
        c.m_dependencyName.assign(name, length - 1);
        if (c.m_dependencyName.size() != length - 1 || c.m_dependencyName.find('\0') != std::string::npos)
            return reject(ECE_BAD_DEPENDENCY, "block at", at);
        if (m_dependencies)
            c.m_dependency = m_dependencies->loadDependency(c.m_dependencyName.c_str());
        if (!c.m_dependency) {
            m_detail = c.m_dependencyName;
            return reject(ECE_DEPENDENCY_MISSING);
        }
        if (c.m_dependency->getBase() != BaseBit) {
            m_detail = c.m_dependencyName;
            return reject(ECE_BAD_DEPENDENCY_BASE);
        }
        return true;
    }

    // A stored position of this container's own, base removed; false when
    // the value carries the other base.
    bool own(u32 stored, u32& position) const {
        if ((stored & BaseBit) != m_result->m_base)
            return false;
        position = stored - m_result->m_base;
        return true;
    }

    // The table's own chunk offsets may be listed; they are not slots.
    bool inChunkTableOffset(u32 position) const {
        const CContainer& c = *m_result;
        if (position < c.m_dataEnd || position - c.m_dataEnd >= ChunkEntrySize * u64(c.m_chunks.size()))
            return false;
        return (position - c.m_dataEnd) % ChunkEntrySize == 4;
    }

    bool validTarget(u32 value) const {
        const CContainer& c = *m_result;
        if (value == 0)
            return true;
        u32 position = 0;
        if (own(value, position))
            return c.getString(value) || c.resolve(value, 1);
        const CContainer* other = c.m_dependency.get();
        return other && (other->getLocalString(value) || other->resolveLocal(value, 1));
    }

    // Nearly every slot lies in the data and holds 0, a string start or a
    // place of this container: those are settled inline, the rest (slots in
    // chunks or the header, values into the dependency, and every refusal)
    // by checkSlot().
    bool checkSlots() {
        CContainer& c = *m_result;
        if (m_entries == 0)
            return reject(ECE_NO_ROOT);
        u32 root = 0;
        if (!own(m_table[0], root) || root < c.m_dataBegin || root >= c.m_dataEnd || !aligned4(root))
            return reject(ECE_BAD_ROOT);
        c.m_root = m_table[0];
        if (!c.m_slots.cover(c.m_dataBegin, c.m_size))
            return outOfMemory();
        // The string walk ends on a word, so offsets from the data's start
        // index the set's bits directly.
        QUARN_ASSERT(aligned4(c.m_dataBegin));
        SSlotScan scan;
        scan.table = m_table.get();
        scan.data = c.m_image + (c.m_dataBegin - c.m_cut);
        scan.base = c.m_base;
        scan.dataBegin = c.m_dataBegin;
        scan.dataSize = c.m_dataEnd - c.m_dataBegin;
        scan.bits = c.m_slots.words();
        scan.strings = c.m_strings.wordBits();
        u32 slots = 0;
        const u32 entries = m_entries;
        for (u32 i = 1; i < entries; ++i) {
            const u32 stop = scanSlots(scan, i, entries);
            slots += stop - i;
            if (stop == entries)
                break;
            i = stop;
            int counted = 0;
            if (!checkSlot(i, counted))
                return false;
            slots += counted;
        }
        c.m_slotCount = slots;
        return true;
    }

    // What the slot scan reads, copied out so that its loop holds it all in
    // registers.
    struct SSlotScan {
        const u32* table;
        const u8* data;
        u32 base;
        u32 dataBegin;
        u32 dataSize;
        u64* bits;
        SWordBits strings;
    };

    // Marks the entries from `from` on that lie in the data and hold 0, a
    // string start or a place of this container's data (what validTarget()
    // accepts of them), up to the first that does not: its index, or `end`.
    // No call in the loop, so that nothing it holds is spilled.
    __attribute__((noinline)) static u32 scanSlots(const SSlotScan& scan, u32 from, u32 end) {
        const u32* const table = scan.table;
        const u8* const data = scan.data;
        const u32 base = scan.base, dataBegin = scan.dataBegin, dataSize = scan.dataSize;
        u64* const bits = scan.bits;
        const SWordBits strings = scan.strings;
        u32 i = from;
        for (; i < end; ++i) {
            const u32 stored = table[i];
            const u32 offset = stored - base - dataBegin;
            if ((stored & BaseBit) != base || (offset & 3u) || u64(offset) + 4 > dataSize)
                break;
            const u32 value = core::readLE32(data + offset);
            const u32 target = value - base;
            if (value != 0 &&
                ((value & BaseBit) != base || (target - dataBegin >= dataSize && !strings.contains(target))))
                break;
            bits[offset >> 8] |= u64(1) << ((offset >> 2) & 63u);
        }
        return i;
    }

    // One entry of the offset table by every rule; counted is 1 when it is
    // a slot (the table's own chunk offsets and the root word are not).
    __attribute__((noinline)) bool checkSlot(u32 i, int& counted) {
        CContainer& c = *m_result;
        u32 position = 0;
        if (!own(m_table[i], position) || !aligned4(position))
            return reject(ECE_BAD_SLOT, "entry", i);
        if (inChunkTableOffset(position))
            return true;
        // Its value was checked with the header: the string table's end.
        if (position == ROOT_POINTER_WORD)
            return true;
        const bool inData = position >= c.m_dataBegin && u64(position) + 4 <= c.m_dataEnd;
        const u8* slot = inData ? c.m_image + (position - c.m_cut) : c.place(position, 4);
        if (!slot)
            return reject(ECE_BAD_SLOT, "entry", i);
        if (!validTarget(core::readLE32(slot)))
            return reject(ECE_BAD_TARGET, "entry", i);
        c.m_slots.insert(position);
        counted = 1;
        return true;
    }

    boost::intrusive_ptr<CContainer> m_result;
    IDependencyLoader* m_dependencies;
    SHeader m_h = {};
    struct SFreeTable {
        void operator()(u32* table) const { QuarnFree(table); }
    };
    std::unique_ptr<u32[], SFreeTable> m_table;
    u32 m_entries = 0;
    E_CONTAINER_ERROR m_error = ECE_NONE;
    std::string m_detail;
};

bool CContainer::CWordSet::cover(u32 begin, u32 end) {
    m_bits.reset();
    m_begin = begin & ~3u;
    m_words = end > m_begin ? (end - m_begin + 3u) >> 2 : 0;
    if (m_words == 0)
        return true;
    m_bits.reset(static_cast<u64*>(QuarnAlloc(8 * ((size_t(m_words) + 63u) >> 6), memory::EMH_DEFAULT)));
    if (!m_bits)
        m_words = 0;
    return m_bits != nullptr;
}

void CContainer::CWordSet::SFreeBits::operator()(u64* bits) const { QuarnFree(bits); }

void CContainer::CWordSet::insert(u32 position) {
    const u32 word = (position - m_begin) >> 2;
    QUARN_ASSERT(position >= m_begin && word < m_words);
    m_bits[word >> 6] |= u64(1) << (word & 63u);
}

void CContainer::SFreeBlock::operator()(u8* block) const { QuarnFree(block); }

CContainer::CContainer() { setReferenceCount(0); }

CContainer::~CContainer() {}

boost::intrusive_ptr<CContainer> CContainer::load(io::IReadFile* file, IDependencyLoader* dependencies,
                                                  E_CONTAINER_ERROR* error) {
    if (error)
        *error = ECE_NONE;
    if (!file) {
        if (error)
            *error = ECE_READ_FAILED;
        os::Printer::log("Resource container: no file", ELL_ERROR);
        return 0;
    }
    CBuilder builder(file->getFileName(), dependencies);
    boost::intrusive_ptr<CContainer> result = builder.fromFile(file);
    if (error)
        *error = builder.error();
    return result;
}

boost::intrusive_ptr<CContainer> CContainer::view(const void* data, u32 size, const char* name,
                                                  IDependencyLoader* dependencies, E_CONTAINER_ERROR* error,
                                                  IReferenceCounted* owner) {
    CBuilder builder(name, dependencies);
    boost::intrusive_ptr<CContainer> result = builder.fromMemory(static_cast<const u8*>(data), size);
    if (error)
        *error = builder.error();
    if (result)
        result->m_owner = owner;
    return result;
}

const CContainer::SChunk* CContainer::chunkAt(u32 position) const {
    if (position < m_dataEnd || m_chunks.empty())
        return 0;
    // The last chunk starting at or before the position.
    auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), position,
                                  [](u32 p, const SChunk& chunk) { return p < chunk.offset; });
    return after == m_chunks.begin() ? 0 : &*(after - 1);
}

const u8* CContainer::place(u32 position, u32 bytes) const {
    const u64 end = u64(position) + bytes;
    if (position >= m_dataBegin && end <= m_dataEnd)
        return m_image + (position - m_cut);
    const SChunk* chunk = chunkAt(position);
    if (!chunk || position < chunk->offset + CHUNK_FLAGS_SIZE || end > u64(chunk->offset) + chunk->size)
        return 0;
    return chunk->data + (position - chunk->offset);
}

const u8* CContainer::resolveLocal(u32 stored, u32 bytes) const {
    if ((stored & BaseBit) != m_base)
        return 0;
    return place(addressed(stored) - m_base, bytes);
}

u32 CContainer::addressedElsewhere(u32 stored) const {
    if (stored == 0)
        return 0;
    if ((stored & BaseBit) != m_base)
        return m_dependency ? m_dependency->addressed(stored) : stored;
    const SChunk* chunk = chunkAt(stored - m_base);
    return chunk && chunk->offset == stored - m_base ? stored + CHUNK_FLAGS_SIZE : stored;
}

const char* CContainer::getLocalString(u32 stored) const {
    if ((stored & BaseBit) != m_base)
        return 0;
    const u32 position = stored - m_base;
    if (!m_strings.contains(position))
        return 0;
    return reinterpret_cast<const char*>(m_image + (position - m_cut));
}

const u8* CContainer::resolveElsewhere(u32 stored, u32 bytes) const {
    if (stored == 0)
        return 0;
    if ((stored & BaseBit) == m_base)
        return resolveLocal(stored, bytes);
    return m_dependency ? m_dependency->resolveLocal(stored, bytes) : 0;
}

const char* CContainer::getStringElsewhere(u32 stored) const {
    if (stored == 0)
        return 0;
    if ((stored & BaseBit) == m_base)
        return getLocalString(stored);
    return m_dependency ? m_dependency->getLocalString(stored) : 0;
}

} // namespace res
} // namespace quarn
