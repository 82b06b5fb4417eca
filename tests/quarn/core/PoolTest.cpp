#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnPools.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarn;

TEST(MatrixPool, BlocksDoubleFrom32Chunks) {
    // A fresh pool shaped like the process-wide one.
    memory::CChunkPool pool(sizeof(core::matrix4), memory::POOL_FIRST_BLOCK_CHUNKS);
    EXPECT_EQ(68u, sizeof(core::matrix4));

    struct SStep {
        int taken;          // chunks taken before the block appears
        std::size_t chunks; // chunks of the new block
    };
    const SStep steps[] = {{0, 32}, {32, 64}, {96, 128}};
    std::vector<void*> chunks;
    for (const SStep& step : steps) {
        while ((int)chunks.size() < step.taken) {
            const u32 before = memory::SPoolBlockAllocator::BlocksAllocated;
            chunks.push_back(pool.malloc());
            EXPECT_EQ(before, memory::SPoolBlockAllocator::BlocksAllocated) << "chunk " << chunks.size();
        }
        const u32 before = memory::SPoolBlockAllocator::BlocksAllocated;
        chunks.push_back(pool.malloc()); // chunk number taken + 1
        ASSERT_NE(nullptr, chunks.back());
        EXPECT_EQ(before + 1, memory::SPoolBlockAllocator::BlocksAllocated) << "chunk " << chunks.size();
        // Chunks are rounded up to pointer alignment; the block ends in the
        // pool's link to the next block.
        EXPECT_GE(memory::SPoolBlockAllocator::LastBlockBytes, step.chunks * 68);
        EXPECT_LT(memory::SPoolBlockAllocator::LastBlockBytes, step.chunks * 76 + 32);
    }
    for (void* chunk : chunks)
        pool.free(chunk);
    // Freed chunks are reused without new blocks.
    const u32 before = memory::SPoolBlockAllocator::BlocksAllocated;
    for (void*& chunk : chunks)
        chunk = pool.malloc();
    EXPECT_EQ(before, memory::SPoolBlockAllocator::BlocksAllocated);
    for (void* chunk : chunks)
        pool.free(chunk);
}

TEST(MatrixPool, HeapMatricesComeFromThePool) {
    core::matrix4* matrix = new core::matrix4();
    EXPECT_TRUE(memory::Matrix4Pool().is_from(matrix));
    EXPECT_TRUE(matrix->getDefinitelyIdentityMatrix());
    delete matrix;

    // Arrays and other instances use the general heap.
    core::matrix4* array = new core::matrix4[2];
    EXPECT_FALSE(memory::Matrix4Pool().is_from(array));
    delete[] array;
    core::CMatrix4<double>* wide = new core::CMatrix4<double>();
    EXPECT_FALSE(memory::Matrix4Pool().is_from(wide));
    delete wide;
}

TEST(BoxPool, ConstructsAndDestroysBoxes) {
    core::aabbox3df* box = memory::Aabbox3dfPool().construct(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(core::vector3df(4, 5, 6), box->MaxEdge);
    EXPECT_TRUE(memory::Aabbox3dfPool().is_from(box));
    memory::Aabbox3dfPool().destroy(box);
}
