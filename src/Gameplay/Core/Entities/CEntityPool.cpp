#include "Gameplay/Core/Entities/CEntityPool.h"

#include "Gameplay/Core/Entities/Entity.h"

#include "Application/Log/CGameLog.h"

#include "quarn/core/quarnAssert.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A freed entity stays poisoned while it waits on the free chain, so that
// the sanitizer still reports a dangling entity pointer. The chain's link
// lives in the origin word, which stays readable.
#define KV_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define KV_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define KV_POISON(address, bytes) ((void)(address), (void)(bytes))
#define KV_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace {

// The origin word before each entity; the pool's chunks are aligned to it.
const std::size_t kOriginBytes = sizeof(void*);
static_assert(alignof(Entity) <= kOriginBytes, "entities must fit the pool's chunk alignment");

const std::size_t kFirstBlockEntities = 32;
const std::size_t kLargestBlockEntities = 1024;

} // namespace

CEntityPool::CEntityPool()
    : m_chunks(kOriginBytes + sizeof(Entity), kFirstBlockEntities, kLargestBlockEntities), m_live(0) {
    QUARN_ASSERT(s_live == nullptr);
    s_live = this;
}

CEntityPool::~CEntityPool() {
    QUARN_ASSERT(m_live == 0);
    s_live = nullptr;
}

void* CEntityPool::Allocate(std::size_t bytes) {
    CEntityPool* pool = bytes == sizeof(Entity) ? s_live : nullptr;
    void* chunk = pool ? pool->m_chunks.malloc() : ::operator new(kOriginBytes + bytes);
    if (!chunk) {
        // An entity constructed on null cannot be recovered from: stop in order.
        CGameLog::error("Out of memory for an entity");
        std::abort();
    }
    *static_cast<CEntityPool**>(chunk) = pool;
    char* object = static_cast<char*>(chunk) + kOriginBytes;
    if (pool) {
        KV_UNPOISON(object, sizeof(Entity));
        ++pool->m_live;
    }
    return object;
}

void CEntityPool::Free(void* memory) {
    if (!memory)
        return;
    char* chunk = static_cast<char*>(memory) - kOriginBytes;
    CEntityPool* pool = *reinterpret_cast<CEntityPool**>(chunk);
    if (!pool) {
        ::operator delete(chunk);
        return;
    }
    KV_POISON(memory, sizeof(Entity));
    --pool->m_live;
    pool->m_chunks.free(chunk);
}
