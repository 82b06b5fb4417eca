#pragma once

#include "quarn/core/quarnPools.h"

#include <cstddef>

// Storage for the entities of the live entity manager: blocks this pool owns
// (growing from 32 entities to 1,024 a block), freed entities kept on a
// free chain and handed out again, most recently freed first, without going
// back to the heap. A match creates and removes entities all the time, and
// entities are large blocks the general heap handles slowly.
//
// Each entity's memory starts with a word naming the pool it came from
// (null for the heap), so an entity made while no pool lived, or one of
// another size, is freed where it came from. One pool lives at a time.
class CEntityPool {
public:
    CEntityPool();
    // Frees the blocks: every pooled entity must be deleted by then.
    ~CEntityPool();
    CEntityPool(const CEntityPool&) = delete;
    CEntityPool& operator=(const CEntityPool&) = delete;

    // Memory for an object of the bytes: from the live pool when there is
    // one and the bytes are an entity's, else from the heap.
    static void* Allocate(std::size_t bytes);
    // Gives back memory from Allocate (null is ignored).
    static void Free(void* memory);

    // Entities the pool has handed out and not had back.
    std::size_t GetLiveCount() const { return m_live; }

private:
    inline static CEntityPool* s_live = nullptr;

    quarn::memory::CChunkPool m_chunks;
    std::size_t m_live;
};
