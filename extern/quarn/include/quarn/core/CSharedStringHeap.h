#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/SSharedString.h"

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

    // The stored block of a non-empty text, or null.
    SData* find(const char* text) const { return find(text, hashText(text)); }
    SData* find(const char* text, u32 hash) const;
    // Stores a new block (count 0) for a text that find did not return.
    SData* insert(const char* text) { return insert(text, hashText(text)); }
    SData* insert(const char* text, u32 hash);
    // Unlinks a stored block (nothing when absent); does not free it.
    void remove(const SData* data);

    std::size_t size() const { return m_count; }
    std::size_t bucketCount() const { return m_buckets.size(); }

    // The block of "": never stored, never released.
    static SData* const EmptyString;

private:
    // The hash is kept so that chains skip most strcmp calls and growth
    // need not hash again.
    struct SNode {
        SEntry entry;
        u32 hash;
        SNode* next;
    };
    typedef std::vector<SNode*, SAllocator<SNode*> > TBuckets;

    void rehash(std::size_t buckets);

    TBuckets m_buckets;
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
