#pragma once

#include "quarn/SAllocator.h"
#include "quarn/SSharedString.h"

#include <boost/unordered_set.hpp>

namespace quarn {
namespace core {

// The process-wide set of interned texts behind SSharedString.
class CSharedStringHeap {
public:
    typedef detail::SSharedStringHeapEntry SEntry;
    typedef SEntry::SData SData;

    // Hash of the text bytes, each taken as a signed char:
    // h ^= (h << 6) + c + 0x9E3779B9 + (h >> 2), in 32 bits.
    struct SHash {
        std::size_t operator()(const SEntry& entry) const { return hashText(entry.text()); }
    };
    // Two stored entries are equal only as the same block; otherwise by text.
    struct SEqual {
        bool operator()(const SEntry& a, const SEntry& b) const;
    };
    typedef boost::unordered_set<SEntry, SHash, SEqual, SAllocator<SEntry> > TSet;

    CSharedStringHeap();

    static u32 hashText(const char* text);

    TSet& getSet() { return m_set; }
    std::size_t size() const { return m_set.size(); }
    std::size_t bucketCount() const { return m_set.bucket_count(); }

    // The block of "": never stored, never released.
    static SData* const EmptyString;

private:
    TSet m_set;
};

// The heap while the engine is initialised, else null.
extern CSharedStringHeap* SharedStringHeap;

// The heap's initialisation step: creates it (true); reports leftovers and
// destroys it (false).
void initSharedStringHeap(bool init);

} // namespace core
} // namespace quarn
