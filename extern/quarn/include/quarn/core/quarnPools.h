#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"

#include <boost/pool/object_pool.hpp>
#include <boost/pool/pool.hpp>

#include <cstddef>

namespace quarn {
namespace memory {

// Block allocator of the engine's pools: every block comes from QuarnAlloc
// with the general hint. Counts blocks so that growth can be checked.
struct SPoolBlockAllocator {
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(const size_type bytes);
    static void free(char* const block);

    // Blocks obtained so far (by all pools) and the size of the last one.
    static u32 BlocksAllocated;
    static size_type LastBlockBytes;
};

typedef boost::pool<SPoolBlockAllocator> CChunkPool;
typedef boost::object_pool<core::aabbox3df, SPoolBlockAllocator> CAabbox3dfPool;

// Chunks in a pool's first block; each later block holds twice as many.
const std::size_t POOL_FIRST_BLOCK_CHUNKS = 32;

// The pool of single float matrices (chunk = one CMatrix4<float>). Built on
// first use, so matrices created during static initialisation find it.
CChunkPool& Matrix4Pool();
// The pool of boxes used by batch meshes; boxes still alive at exit are
// destroyed with it.
CAabbox3dfPool& Aabbox3dfPool();

} // namespace memory
} // namespace quarn
