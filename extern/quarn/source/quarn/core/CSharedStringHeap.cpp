#include "quarn/core/CSharedStringHeap.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnInit.h"

#include <cmath>
#include <cstring>

// Interned texts in a chained hash set. Growth follows the prime bucket
// counts of the usual unordered-set policy: before an insertion that would
// reach the maximum load, the set grows to the next prime of at least
// floor(max(count * 1.5, count + 1) / load factor) + 1. Blocks are freed
// when their last handle goes, even after the heap is gone, so a handle that
// outlives the engine's exit still cleans up after itself.

namespace quarn {
namespace core {

namespace {

// The empty text's block: count 1 (never reaches zero), then a NUL word.
s32 s_emptyStringBlock[2] = {1, 0};

const std::size_t s_primes[] = {5ul,         11ul,        17ul,        29ul,        37ul,         53ul,
                                67ul,        79ul,        97ul,        131ul,       193ul,        257ul,
                                389ul,       521ul,       769ul,       1031ul,      1543ul,       2053ul,
                                3079ul,      6151ul,      12289ul,     24593ul,     49157ul,      98317ul,
                                196613ul,    393241ul,    786433ul,    1572869ul,   3145739ul,    6291469ul,
                                12582917ul,  25165843ul,  50331653ul,  100663319ul, 201326611ul,  402653189ul,
                                805306457ul, 1610612741ul, 3221225473ul, 4294967291ul};

std::size_t nextPrime(std::size_t atLeast) {
    for (std::size_t prime : s_primes)
        if (prime >= atLeast)
            return prime;
    return s_primes[sizeof(s_primes) / sizeof(s_primes[0]) - 1];
}

// A block holding count 0 and a copy of the text.
detail::SSharedStringHeapEntry::SData* commitBlock(const char* text, std::size_t length) {
    typedef detail::SSharedStringHeapEntry::SData SData;
    const std::size_t bytes = length + 5 < 8 ? 8 : length + 5;
    char* block = new (__FILE__, __LINE__, "quarn") char[bytes];
    SData* data = reinterpret_cast<SData*>(block);
    data->m_count = 0;
    std::memcpy(data->text(), text, length + 1);
    return data;
}


} // namespace

CSharedStringHeap::SData* const CSharedStringHeap::EmptyString =
    reinterpret_cast<CSharedStringHeap::SData*>(s_emptyStringBlock);

CSharedStringHeap* SharedStringHeap = 0;

CSharedStringHeap::CSharedStringHeap()
    : m_buckets(11, 0), m_reciprocal(reciprocalOf(11)), m_count(0), m_maxLoadFactor(1.0f) {}

CSharedStringHeap::~CSharedStringHeap() {
    for (SNode* head : m_buckets) {
        while (head) {
            SNode* next = head->next;
            delete head;
            head = next;
        }
    }
}

u32 CSharedStringHeap::hashText(const char* text) {
    std::size_t length;
    return hashText(text, &length);
}

// The per-byte chain through h is what costs: the byte's term is added to
// h << 6 while h >> 2 is formed beside it, so each byte waits for a shift,
// two single-cycle additions and the xor. Left alone, the compiler fuses
// the sum into a three-operand lea, which is slower on the chain.
u32 CSharedStringHeap::hashText(const char* text, std::size_t* length) {
    u32 h = 0;
    const char* p = text;
    for (; *p; ++p) {
        u32 term = (u32)(s32)(signed char)*p + 0x9E3779B9u;
#if defined(__GNUC__)
        __asm__("" : "+r"(term));
#endif
        h ^= ((h << 6) + term) + (h >> 2);
    }
    *length = (std::size_t)(p - text);
    return h;
}

CSharedStringHeap::SData* CSharedStringHeap::find(const char* text) const {
    std::size_t length;
    const u32 hash = hashText(text, &length);
    return find(text, hash, length);
}

CSharedStringHeap::SData* CSharedStringHeap::find(const char* text, u32 hash, std::size_t length) const {
    for (SNode* node = m_buckets[bucketOf(hash)]; node; node = node->next)
        if (node->hash == hash && node->length == length && std::memcmp(node->entry.text(), text, length) == 0)
            return node->entry.m_data;
    return 0;
}

CSharedStringHeap::SData* CSharedStringHeap::insert(const char* text) {
    std::size_t length;
    const u32 hash = hashText(text, &length);
    return insert(text, hash, length);
}

CSharedStringHeap::SData* CSharedStringHeap::insert(const char* text, u32 hash, std::size_t length) {
    const std::size_t maxLoad = (std::size_t)std::ceil((f64)m_buckets.size() * m_maxLoadFactor);
    if (m_count + 1 >= maxLoad) {
        const std::size_t grown = m_count + m_count / 2 > m_count + 1 ? m_count + m_count / 2 : m_count + 1;
        rehash(nextPrime((std::size_t)std::floor((f64)grown / m_maxLoadFactor) + 1));
    }
    SNode* node = new SNode{SEntry(commitBlock(text, length)), hash, (u32)length, 0};
    SNode*& head = m_buckets[bucketOf(hash)];
    node->next = head;
    head = node;
    ++m_count;
    return node->entry.m_data;
}

void CSharedStringHeap::remove(const SData* data) {
    for (SNode** link = &m_buckets[bucketOf(hashText(data->text()))]; *link; link = &(*link)->next) {
        if ((*link)->entry.m_data == data) {
            SNode* node = *link;
            *link = node->next;
            delete node;
            --m_count;
            return;
        }
    }
}

void CSharedStringHeap::rehash(std::size_t buckets) {
    TBuckets old(buckets, 0);
    m_buckets.swap(old);
    m_reciprocal = reciprocalOf(buckets);
    for (SNode* head : old) {
        while (head) {
            SNode* next = head->next;
            SNode*& slot = m_buckets[bucketOf(head->hash)];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
}

namespace detail {

SSharedStringHeapEntry::SData* SSharedStringHeapEntry::commit(const char* text) {
    return commitBlock(text, std::strlen(text));
}


SSharedStringHeapEntry::SData* SSharedStringHeapEntry::SData::get(const char* text, bool create) {
    if (!text)
        return 0;
    if (!*text)
        return CSharedStringHeap::EmptyString;
    if (!SharedStringHeap) {
        os::Printer::log("Shared string used while the engine is not initialised", text, ELL_ERROR);
        return 0;
    }
    std::size_t length;
    const u32 hash = CSharedStringHeap::hashText(text, &length);
    SData* found = SharedStringHeap->find(text, hash, length);
    if (found || !create)
        return found;
    return SharedStringHeap->insert(text, hash, length);
}

void SSharedStringHeapEntry::SData::release(SData* data) {
    if (!data || data == CSharedStringHeap::EmptyString)
        return;
    if (SharedStringHeap)
        SharedStringHeap->remove(data);
    delete[] reinterpret_cast<char*>(data);
}

} // namespace detail

void initSharedStringHeap(bool init) {
    if (init) {
        if (!SharedStringHeap)
            SharedStringHeap = new CSharedStringHeap();
        return;
    }
    if (!SharedStringHeap)
        return;
    if (SharedStringHeap->size() != 0)
        os::Printer::log("Shared string objects not properly cleaned up", ELL_ERROR);
    delete SharedStringHeap;
    SharedStringHeap = 0;
}

int registerSharedStringHeapInit() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        registerInitStep(initSharedStringHeap);
    }
    return 0;
}

// Referenced by the engine's init so that this step is always linked in.
extern const int SharedStringHeapStep = registerSharedStringHeapInit();

} // namespace core
} // namespace quarn
