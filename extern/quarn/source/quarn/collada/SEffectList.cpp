/*
 * Keeps effect entries in one raw block of process memory: push_back constructs them in place, and
 * the destructor ends their lifetimes before it frees the block. Only the first m_size slots hold
 * live objects.
 */
#include "quarn/collada/SEffectList.h"

#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/Printer.h"

#include <new>

namespace quarn {
namespace collada {

SEffectList::~SEffectList() {
    for (u32 i = 0; i < m_size; ++i)
        m_entries[i].~SEntry();
    if (m_entries)
        core::releaseProcessBuffer(m_entries);
}

bool SEffectList::push_back(const CColladaDatabase& database, const db::SEffectRecord& effect) {
    if (m_size == m_capacity) {
        // Capacity goes 0, 4, 8, 16; a failed allocation returns false before any member changes,
        // so the old entries stay usable.
        const u32 capacity = m_capacity ? 2 * m_capacity : 4;
        SEntry* grown = static_cast<SEntry*>(core::allocProcessBuffer(static_cast<s32>(capacity * sizeof(SEntry))));
        if (!grown) {
            os::Printer::log("no memory for the effect list", ELL_ERROR);
            return false;
        }
        for (u32 i = 0; i < m_size; ++i) {
            new (&grown[i]) SEntry(m_entries[i]);
            m_entries[i].~SEntry();
        }
        if (m_entries)
            core::releaseProcessBuffer(m_entries);
        m_entries = grown;
        m_capacity = capacity;
    }
    new (&m_entries[m_size]) SEntry{database, effect};
    ++m_size;
    return true;
}

} // namespace collada
} // namespace quarn
