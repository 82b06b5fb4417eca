/*
 * Exercises a stack-like heap for short-lived buffers, first through a private instance and then
 * through the process-wide one that init sizes and exit frees. Allocation moves a top mark
 * upwards, and a release lowers it once the blocks beneath the top are free, so the used word
 * count shows how blocks merge. Requests that do not fit go to the general heap or give null,
 * depending on the excess switch. The global test needs the library to be uninitialised when it
 * starts, as it walks through init and exit itself.
 */
#include "support/CCaptureLogger.h"
#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/core/quarnInit.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace quarn;
using namespace quarn::core;

namespace {

class ProcessBufferHeapTest : public ::testing::Test {
protected:
    // setSize returns 0 on success. The assertion stops a test whose heap has no room, since its
    // later numbers would mean nothing.
    void SetUp() override { ASSERT_EQ(0, m_heap.setSize(0x10000)); }

    // Counts 4-byte words, not bytes, up to the top, so free gaps below a held block are included.
    s32 top() const { return m_heap.getUsedWords(); }

    CProcessBufferHeap m_heap;
};

TEST_F(ProcessBufferHeapTest, SizesAndSixteenByteBlocks) {
    EXPECT_EQ(65536, m_heap.getSize());
    // The 8 missing bytes are the header and trailer words that even a single block needs.
    EXPECT_EQ(65528, m_heap.getAvailableMemory());

    struct SCase {
        s32 bytes;
        s32 words; // header + payload + trailer, a multiple of four
    };
    // Payload is rounded up to words, two words are added, and the sum is rounded up to a multiple
    // of four. For 25 bytes that is 7 + 2 = 9, so 12 words; for 24 bytes it is 6 + 2 = 8, which
    // already fits.
    const SCase cases[] = {{0, 4}, {1, 4}, {8, 4}, {9, 8}, {24, 8}, {25, 12}, {100, 28}};
    for (const SCase& c : cases) {
        void* p = m_heap.allocate(c.bytes);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(m_heap.contains(p));
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 16) << c.bytes;
        EXPECT_EQ(c.words, top()) << c.bytes;
        EXPECT_EQ(65536 - c.words * 4 - 8, m_heap.getAvailableMemory());
        m_heap.release(p);
        EXPECT_EQ(0, top());
    }
}

TEST_F(ProcessBufferHeapTest, StackOrderAndMergingOfFreeNeighbours) {
    // A then B, release A, then C: C lands above B.
    void* a = m_heap.allocate(1);
    void* b = m_heap.allocate(1);
    m_heap.release(a);
    // The top cannot fall while B is held above the gap left by A, so both blocks of four words
    // still count.
    EXPECT_EQ(8, top());
    void* c = m_heap.allocate(1);
    EXPECT_GT(c, b);
    EXPECT_EQ(12, top());
    m_heap.release(c);
    EXPECT_EQ(8, top());
    // Releasing B brings the top past B and the free A.
    m_heap.release(b);
    EXPECT_EQ(0, top());

    // Reverse order of allocation.
    void* blocks[5];
    for (void*& p : blocks)
        p = m_heap.allocate(20);
    for (int i = 4; i >= 0; --i)
        m_heap.release(blocks[i]);
    EXPECT_EQ(0, top());

    // Middle releases merge both ways: 1 and 3 free, then 2 joins them.
    for (void*& p : blocks)
        p = m_heap.allocate(20);
    m_heap.release(blocks[1]);
    m_heap.release(blocks[3]);
    m_heap.release(blocks[2]);
    // A null logger is allowed and turns the call into a plain count of held blocks.
    EXPECT_EQ(2, m_heap.dumpAllocations(nullptr, ELL_ERROR)); // blocks 0 and 4
    m_heap.release(blocks[4]); // top falls past the merged 1-3
    // Each 20-byte request takes 5 + 2 = 7 words, rounded up to 8, so what remains is block 0
    // alone.
    EXPECT_EQ(8, top());
    m_heap.release(blocks[0]);
    EXPECT_EQ(0, top());
}

TEST_F(ProcessBufferHeapTest, ExcessSwitchDecidesOversizedRequests) {
    EXPECT_TRUE(m_heap.isExcessEnabled());
    // The largest request that fits: 65528 bytes are 16382 words, and header and trailer bring
    // them to 16384, the whole heap. One byte more needs another word.
    void* fits = m_heap.allocate(65528);
    ASSERT_NE(nullptr, fits);
    EXPECT_TRUE(m_heap.contains(fits));
    m_heap.release(fits);

    void* excess = m_heap.allocate(65529);
    ASSERT_NE(nullptr, excess);
    EXPECT_FALSE(m_heap.contains(excess));
    // release has to accept blocks from the general heap too, as the caller cannot tell where its
    // buffer came from.
    m_heap.release(excess);

    m_heap.setExcessEnabled(false);
    EXPECT_EQ(nullptr, m_heap.allocate(65529));
    m_heap.setExcessEnabled(true);

    CCaptureLogger logger;
    // A negative size is refused with an error even while excess is enabled, so it does not reach
    // the general heap.
    EXPECT_EQ(nullptr, m_heap.allocate(-1));
    EXPECT_TRUE(logger.contains("negative", ELL_ERROR));
}

TEST_F(ProcessBufferHeapTest, ResizeRefusedWhileHeldAndDumpLists) {
    void* held = m_heap.allocate(100);
    void* second = m_heap.allocate(4);
    // A return of 1 means refused: resizing would pull the memory from under the held blocks, so
    // size and contents stay as they were.
    EXPECT_EQ(1, m_heap.setSize(1024));
    EXPECT_EQ(65536, m_heap.getSize());
    static_cast<char*>(held)[99] = 1; // still valid

    CCaptureLogger logger;
    EXPECT_EQ(2, m_heap.dumpAllocations(&logger, ELL_WARNING));
    ASSERT_EQ(2u, logger.entries().size());
    char expected[64];
    // The dump shows usable payload, not the requested size: 100 bytes take 28 words, and without
    // header and trailer 26 * 4 = 104 remain. The 4-byte block shows 8 the same way.
    std::snprintf(expected, sizeof(expected), "0x%08lx: %8d", (unsigned long)held, 104);
    EXPECT_EQ(expected, logger.entries()[0].text);
    EXPECT_EQ(ELL_WARNING, logger.entries()[0].level);
    std::snprintf(expected, sizeof(expected), "0x%08lx: %8d", (unsigned long)second, 8);
    EXPECT_EQ(expected, logger.entries()[1].text);

    m_heap.release(second);
    m_heap.release(held);
    EXPECT_EQ(0, m_heap.setSize(1024));
    EXPECT_EQ(1024, m_heap.getSize());
    EXPECT_EQ(0, m_heap.setSize(0));
    EXPECT_EQ(0, m_heap.getSize());
}

TEST_F(ProcessBufferHeapTest, ReleasingABlockTwiceIsRefused) {
    CCaptureLogger logger;
    void* a = m_heap.allocate(8);
    // B keeps the top above A, so A's block is still within the used part, marked free, when the
    // second release looks at it.
    void* b = m_heap.allocate(8);
    m_heap.release(a);
    m_heap.release(a);
    EXPECT_TRUE(logger.contains("not in use", ELL_ERROR));
    m_heap.release(b);
    EXPECT_EQ(0, top());
}

TEST(ProcessBufferHeapGlobal, GeneralHeapOutsideInitAndExitReportsLeftovers) {
    ASSERT_EQ(0, getProcessBufferHeapSize());
    // With a heap size of zero, as before init, requests are served by the general heap.
    void* before = allocProcessBuffer(16);
    ASSERT_NE(nullptr, before);
    EXPECT_FALSE(ProcessBufferHeap.contains(before));
    releaseProcessBuffer(before);

    ASSERT_TRUE(quarn::init());
    EXPECT_EQ(65536, getProcessBufferHeapSize());
    EXPECT_EQ(65528, getProcessBufferHeapAvailableMemory());
    {
        SScopedProcessArray<float> floats(10);
        EXPECT_TRUE(ProcessBufferHeap.contains(floats.get()));
        {
            // The guard changes the switch for this scope and restores it at the end. 70000 bytes
            // exceed the 65528 available, so the array holds null.
            SScopedEnableProcessBufferHeapExcess noExcess(false);
            EXPECT_FALSE(isProcessBufferHeapExcessEnabled());
            SScopedProcessArray<char> tooBig(70000);
            EXPECT_EQ(nullptr, tooBig.get());
        }
        EXPECT_TRUE(isProcessBufferHeapExcessEnabled());
    }
    EXPECT_EQ(65528, getProcessBufferHeapAvailableMemory());

    CCaptureLogger logger;
    allocProcessBuffer(4); // left behind on purpose
    // A forgotten block does not make exit fail: it is listed as an error and the heap is freed
    // all the same. The 4 bytes asked for appear as 8, the rounded payload.
    EXPECT_TRUE(quarn::exit());
    EXPECT_EQ(0, getProcessBufferHeapSize());
    EXPECT_TRUE(logger.contains("Freeing process buffer heap would fail due to the following allocated blocks:", ELL_ERROR));
    EXPECT_TRUE(logger.contains(":        8", ELL_ERROR));
    EXPECT_TRUE(logger.contains("Freeing anyways (at Quarn exit)", ELL_ERROR));
}

} // namespace
