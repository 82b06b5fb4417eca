#include "quarn/CSharedStringHeap.h"

#include "quarn/Printer.h"
#include "quarn/quarnAlloc.h"
#include "quarn/quarnInit.h"

#include <cstring>

// Interned texts. A lookup builds a key entry that points at the caller's
// text; only on insertion does the entry get its own block (commit). Blocks
// are freed when their last handle goes, even after the heap is gone, so a
// handle that outlives the engine's exit still cleans up after itself.

namespace quarn {
namespace core {

namespace {
// The empty text's block: count 1 (never reaches zero), then a NUL word.
s32 s_emptyStringBlock[2] = {1, 0};
} // namespace

CSharedStringHeap::SData* const CSharedStringHeap::EmptyString =
    reinterpret_cast<CSharedStringHeap::SData*>(s_emptyStringBlock);

CSharedStringHeap* SharedStringHeap = 0;

CSharedStringHeap::CSharedStringHeap() : m_set(11) { m_set.max_load_factor(1.0f); }

u32 CSharedStringHeap::hashText(const char* text) {
    u32 h = 0;
    for (const char* p = text; *p; ++p) {
        const u32 c = (u32)(s32)(signed char)*p;
        h ^= (h << 6) + c + 0x9E3779B9u + (h >> 2);
    }
    return h;
}

bool CSharedStringHeap::SEqual::operator()(const SEntry& a, const SEntry& b) const {
    if (!a.isLookupKey() && !b.isLookupKey())
        return a.m_data == b.m_data;
    return std::strcmp(a.text(), b.text()) == 0;
}

namespace detail {

void SSharedStringHeapEntry::commit() const {
    const std::size_t length = std::strlen(m_lookupText);
    const std::size_t bytes = length + 5 < 8 ? 8 : length + 5;
    char* block = new (__FILE__, __LINE__, "quarn") char[bytes];
    SData* data = reinterpret_cast<SData*>(block);
    data->m_count = 0;
    std::memcpy(data->text(), m_lookupText, length + 1);
    m_data = data;
    m_lookupText = 0;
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
    CSharedStringHeap::TSet& set = SharedStringHeap->getSet();
    const SSharedStringHeapEntry key(text);
    CSharedStringHeap::TSet::iterator found = set.find(key);
    if (found != set.end())
        return found->m_data;
    if (!create)
        return 0;
    found = set.insert(key).first;
    found->commit();
    return found->m_data;
}

void SSharedStringHeapEntry::SData::release(SData* data) {
    if (!data || data == CSharedStringHeap::EmptyString)
        return;
    if (SharedStringHeap)
        SharedStringHeap->getSet().erase(SSharedStringHeapEntry(data));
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
