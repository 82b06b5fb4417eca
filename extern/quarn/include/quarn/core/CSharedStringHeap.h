#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/SSharedString.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace quarn {
namespace core {

// The process-wide set of interned texts behind SSharedString: a chained
// hash set with prime bucket counts (11 at start, maximum load factor 1).
class CSharedStringHeap {
public:
    typedef detail::SSharedStringHeapEntry SEntry;
    typedef SEntry::SData SData;

    CSharedStringHeap();
    // Frees the nodes and buckets; blocks still referenced are left to
    // their handles.
    ~CSharedStringHeap();

    CSharedStringHeap(const CSharedStringHeap&) = delete;
    CSharedStringHeap& operator=(const CSharedStringHeap&) = delete;

    // h ^= (h << 6) + c + 0x9E3779B9 + (h >> 2) over the bytes, each taken as
    // a signed char, in 32 bits.
    static u32 hashText(const char* text);
    // The same hash, and the text's length from the same pass.
    static u32 hashText(const char* text, std::size_t* length);

    // The stored block of a non-empty text, or null.
    SData* find(const char* text) const;
    SData* find(const char* text, u32 hash) const { return find(text, hash, std::strlen(text)); }
    SData* find(const char* text, u32 hash, std::size_t length) const;
    // Stores a new block (count 0) for a text that find did not return.
    SData* insert(const char* text);
    SData* insert(const char* text, u32 hash) { return insert(text, hash, std::strlen(text)); }
    SData* insert(const char* text, u32 hash, std::size_t length);
    // Unlinks a stored block (nothing when absent); does not free it.
    void remove(const SData* data);

    std::size_t size() const { return m_count; }
    std::size_t bucketCount() const { return m_buckets.size(); }

    // The block of "": never stored, never released.
    static SData* const EmptyString;

private:
    // The hash and length are kept so that chains skip most comparisons and
    // growth need not hash again.
    struct SNode {
        SEntry entry;
        u32 hash;
        u32 length;
        SNode* next;
    };
    typedef std::vector<SNode*, SAllocator<SNode*> > TBuckets;

    void rehash(std::size_t buckets);
    // hash % bucket count, by a multiplication with a reciprocal kept per
    // bucket count instead of a division.
    std::size_t bucketOf(u32 hash) const {
        const u64 fraction = m_reciprocal * hash;
        return (std::size_t)(((unsigned __int128)fraction * m_buckets.size()) >> 64);
    }
    static u64 reciprocalOf(std::size_t buckets) { return ~(u64)0 / buckets + 1; }

    TBuckets m_buckets;
    u64 m_reciprocal;
    std::size_t m_count;
    f32 m_maxLoadFactor;
};

// The heap while the engine is initialised, else null.
extern CSharedStringHeap* SharedStringHeap;

// The heap's initialisation step: creates it (true); reports leftovers and
// destroys it (false).
void initSharedStringHeap(bool init);

} // namespace core
} // namespace quarn
