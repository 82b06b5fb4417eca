#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/res/EContainerError.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace quarn {
namespace io {
class IReadFile;
}

namespace res {

class CContainer;

// Loads the container a main container names as its dependency. Called
// before the main container's slots are checked, since they may point into it.
class IDependencyLoader {
public:
    virtual ~IDependencyLoader() {}
    // The loaded container of that name, or null when it cannot be had.
    virtual boost::intrusive_ptr<CContainer> loadDependency(const char* name) = 0;
};

// One validated resource container. Stored pointer values stay offsets:
// resolve() turns one into an address after checking it against the area it
// may point into, so nothing is rewritten and no state outside the object is
// consulted. Every chunk begins with a 32-bit flags word: a value equal to a
// chunk's start addresses the first byte behind that word, and nothing may
// point into the word itself. The count starts at 0.
class CContainer : public IReferenceCounted {
public:
    static constexpr u32 HEADER_SIZE = 60;
    // Every stored value of a container with this base has bit 31 set; a
    // main container's values with bit 31 set point into its dependency.
    static constexpr u32 SECOND_BASE = 0x80000000u;
    // The header word holding the string table's end, where a database's
    // root lies; the offset table may list it as a slot.
    static constexpr u32 ROOT_POINTER_WORD = 32;
    // Bytes of the flags word at the start of every chunk.
    static constexpr u32 CHUNK_FLAGS_SIZE = 4;

    struct SChunk {
        u32 offset; // stored offset of the chunk's first byte (its flags word), base removed
        u32 size;   // flags word included
        u32 flags;  // the chunk's first word: which kinds of data it holds
        const u8* data; // the flags word; the chunk's records follow it
    };

    // Reads a container from file (name used in log lines). Null, with the
    // reason in *error and one log line, when anything is out of place.
    static boost::intrusive_ptr<CContainer> load(io::IReadFile* file, IDependencyLoader* dependencies,
                                                 E_CONTAINER_ERROR* error = 0);
    // Validates a container that lies in memory and reads it there: the bytes
    // are never written. size may exceed the container's own size. owner,
    // when given, holds the bytes and is kept alive with the container (and
    // so with every main container that names this one as its dependency);
    // without one the bytes must outlive every holder of the container.
    static boost::intrusive_ptr<CContainer> view(const void* data, u32 size, const char* name,
                                                 IDependencyLoader* dependencies, E_CONTAINER_ERROR* error = 0,
                                                 IReferenceCounted* owner = 0);

    ~CContainer() override;
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    // Address of `bytes` bytes at a stored value (a record, an array) in this
    // container's data or one of its chunks, or in its dependency; null for 0
    // and for anything that does not lie wholly inside one such area.
    const u8* resolve(u32 stored, u32 bytes) const;
    // The text of a stored string reference; null unless it is the start of
    // a string of the string table (here or in the dependency).
    const char* getString(u32 stored) const;
    // True when the offset table lists this stored position as a slot.
    bool isSlot(u32 stored) const;
    // The stored position a value addresses, for reading fields at offsets
    // from it: a chunk's start becomes the position behind its flags word,
    // anything else stays as it is.
    u32 addressed(u32 stored) const;
    // A word set's bits by value: lookups in a loop that also calls out
    // keep these in registers instead of reading them through the
    // container after every call.
    struct SWordBits {
        u32 begin;
        u32 words;
        const u64* bits;
        // begin is aligned, so that a position below it wraps to a word of
        // at least `words`: one comparison bounds both sides.
        bool contains(u32 position) const {
            const u32 offset = position - begin;
            const u32 word = offset >> 2;
            return !(offset & 3u) && word < words && ((bits[word >> 6] >> (word & 63u)) & 1u);
        }
    };
    // isSlot() and, for this container's own strings, getString() of many
    // fields: a value these refuse may still be one of the dependency's
    // strings, which the container's own calls settle.
    struct SFieldLookup {
        u32 base;
        SWordBits slots;
        SWordBits strings;
        bool isSlot(u32 stored) const { return (stored & SECOND_BASE) == base && slots.contains(stored - base); }
        bool isOwnString(u32 stored) const {
            return stored != 0 && (stored & SECOND_BASE) == base && strings.contains(stored - base);
        }
    };
    SFieldLookup getFieldLookup() const {
        return SFieldLookup{m_base, m_slots.wordBits(), m_strings.wordBits()};
    }
    // The stored position of the root record (entry 0 of the offset table).
    u32 getRoot() const { return m_root; }

    u32 getBase() const { return m_base; }
    u32 getContainerSize() const { return m_size; }
    // Bytes kept for the header, strings and data (the offset table, chunks
    // and trailer are not part of it).
    u32 getImageSize() const { return m_imageSize; }
    // Listed slots, each entry counted (an entry listed twice counts twice).
    u32 getSlotCount() const { return m_slotCount; }
    const std::vector<SChunk>& getChunks() const { return m_chunks; }
    bool hasSeparateChunks() const { return m_separateChunks; }
    u32 getTrailerSize() const { return m_trailerSize; }
    const std::string& getDependencyName() const { return m_dependencyName; }
    CContainer* getDependency() const { return m_dependency.get(); }
    const std::string& getName() const { return m_name; }

private:
    class CBuilder;
    friend class CBuilder;

    CContainer();

    // A set of word-aligned stored positions inside [begin, end), one bit a
    // word: a lookup is a shift and a mask, whatever the set holds, and the
    // set never takes more than a 32nd of the bytes it covers. Its bits come
    // zero-filled from the allocation hooks, which is their only clearing.
    class CWordSet {
    public:
        // Empties the set and covers the range; false when its bits cannot be had.
        bool cover(u32 begin, u32 end);
        // position is aligned and inside the covered range.
        void insert(u32 position);
        // The bits, one a word from the covered start, for loops that fill
        // the set in one pass.
        u64* words() { return m_bits.get(); }
        bool contains(u32 position) const { return wordBits().contains(position); }
        SWordBits wordBits() const { return SWordBits{m_begin, m_words, m_bits.get()}; }

    private:
        struct SFreeBits {
            void operator()(u64* bits) const;
        };

        u32 m_begin = 0;
        u32 m_words = 0;
        std::unique_ptr<u64[], SFreeBits> m_bits;
    };

    struct SFreeBlock {
        void operator()(u8* block) const;
    };

    // The common case of the lookups inline (a value of this container in
    // its data or string table); everything else out of line.
    bool ownData(u32 stored, u32 bytes) const {
        const u32 position = stored - m_base;
        return stored != 0 && (stored & SECOND_BASE) == m_base && position >= m_dataBegin &&
               u64(position) + bytes <= m_dataEnd;
    }
    const u8* resolveElsewhere(u32 stored, u32 bytes) const;
    u32 addressedElsewhere(u32 stored) const;
    const char* getStringElsewhere(u32 stored) const;
    const u8* resolveLocal(u32 stored, u32 bytes) const;
    // bytes bytes at a position of this container (base removed) in its
    // data or in one chunk behind the chunk's flags word.
    const u8* place(u32 position, u32 bytes) const;
    const SChunk* chunkAt(u32 position) const;
    const char* getLocalString(u32 stored) const;

    std::string m_name;
    u32 m_base = 0;
    u32 m_size = 0;
    u32 m_imageSize = 0;
    // Stored positions below the header size map as they are; the rest lie
    // m_cut bytes lower in m_image (the offset table is not kept in memory).
    u32 m_cut = 0;
    u32 m_stringsBegin = 0;
    u32 m_dataBegin = 0;
    u32 m_dataEnd = 0;
    u32 m_trailerSize = 0;
    u32 m_root = 0;
    const u8* m_image = 0;
    // A file load's image, taken uninitialised: the read writes every byte.
    std::unique_ptr<u8, SFreeBlock> m_ownedImage;
    std::vector<std::vector<u8>> m_ownedChunks;
    std::vector<SChunk> m_chunks;
    bool m_separateChunks = false;
    // Stored positions (base removed): the slots, over the data and chunks,
    // and the string starts, over the string table.
    CWordSet m_slots;
    CWordSet m_strings;
    u32 m_slotCount = 0;
    std::string m_dependencyName;
    boost::intrusive_ptr<CContainer> m_dependency;
    // What holds a viewed image's bytes, or null.
    boost::intrusive_ptr<IReferenceCounted> m_owner;
};

// Data positions lie below every chunk, so none of them is a chunk's start.
inline const u8* CContainer::resolve(u32 stored, u32 bytes) const {
    if (ownData(stored, bytes))
        return m_image + (stored - m_base - m_cut);
    return resolveElsewhere(stored, bytes);
}

inline u32 CContainer::addressed(u32 stored) const {
    return ownData(stored, 0) ? stored : addressedElsewhere(stored);
}

inline const char* CContainer::getString(u32 stored) const {
    if (stored != 0 && (stored & SECOND_BASE) == m_base) {
        const u32 position = stored - m_base;
        return m_strings.contains(position) ? reinterpret_cast<const char*>(m_image + (position - m_cut)) : 0;
    }
    return getStringElsewhere(stored);
}

inline bool CContainer::isSlot(u32 stored) const {
    return (stored & SECOND_BASE) == m_base && m_slots.contains(stored - m_base);
}

} // namespace res
} // namespace quarn
