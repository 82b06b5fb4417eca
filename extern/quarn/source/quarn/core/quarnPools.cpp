/*
 * Provides the block allocator and the shared pools for matrices and boxes. Each pool is a local
 * static built on first use, so static initialisers elsewhere can already draw from it. Matrix
 * chunks are taken and returned through the two detail functions, and the taking one never returns
 * null.
 */
#include "quarn/core/quarnPools.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"

#include <cstdlib>

namespace quarn {
namespace memory {

u32 SPoolBlockAllocator::BlocksAllocated = 0;
SPoolBlockAllocator::size_type SPoolBlockAllocator::LastBlockBytes = 0;

char* SPoolBlockAllocator::malloc(const size_type bytes) {
    char* block = static_cast<char*>(QuarnAlloc(bytes, EMH_DEFAULT));
    // A failed request changes neither counter, and free lowers neither, so BlocksAllocated tells
    // how many blocks were obtained, not how many are still held.
    if (block) {
        ++BlocksAllocated;
        LastBlockBytes = bytes;
    }
    return block;
}

void SPoolBlockAllocator::free(char* const block) { QuarnFree(block); }

CChunkPool& Matrix4Pool() {
    static CChunkPool pool(sizeof(core::CMatrix4<f32>), POOL_FIRST_BLOCK_CHUNKS);
    return pool;
}

CAabbox3dfPool& Aabbox3dfPool() {
    static CAabbox3dfPool pool(POOL_FIRST_BLOCK_CHUNKS);
    return pool;
}

} // namespace memory

namespace core {

const matrix4 IdentityMatrix{matrix4::SIdentityTag()};

namespace detail {

void* allocMatrix4Chunk() {
    void* chunk = memory::Matrix4Pool().malloc();
    if (!chunk) {
        // A matrix constructed on null cannot be recovered from: stop in order.
        os::Printer::print("out of memory");
        std::abort();
    }
    return chunk;
}

void freeMatrix4Chunk(void* chunk) { memory::Matrix4Pool().free(chunk); }

} // namespace detail
} // namespace core
} // namespace quarn
