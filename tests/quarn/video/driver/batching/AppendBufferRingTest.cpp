// The ring of append buffers on its own: the turn it keeps and when the
// buffer it moves to must be laid out again.
#include "support/video/SDriverHolder.h"
#include "quarn/video/driver/batching/CAppendBufferRing.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/CNullDriver.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::video;

namespace {

TEST(AppendBufferRing, EmptyRingHasNoCurrentBufferAndDoesNotMove) {
    CAppendBufferRing ring;
    EXPECT_EQ(nullptr, ring.current());
    EXPECT_FALSE(ring.advance());
    EXPECT_EQ(0u, ring.index());
    SDriverHolder<CNullDriver> driver;
    ring.create(0, 1024, 256, driver.get());
    EXPECT_EQ(nullptr, ring.current());
    EXPECT_EQ(0u, ring.size());
}

TEST(AppendBufferRing, BuffersComeInTurnAndALayoutChangeAsksForAConfigure) {
    SDriverHolder<CNullDriver> driver;
    CAppendBufferRing ring;
    ring.create(3, 1024, 256, driver.get());
    ASSERT_EQ(3u, ring.size());
    CAppendMeshBuffer* first = ring.current();
    ASSERT_TRUE(first);
    EXPECT_EQ(1024u, first->getVertexBufferSize());
    EXPECT_EQ(256u, first->getIndexBufferSize());

    // All unconfigured: moving on needs no new layout.
    std::vector<CAppendMeshBuffer*> seen;
    for (u32 step = 1; step <= 3; ++step) {
        EXPECT_FALSE(ring.advance());
        EXPECT_EQ(step % 3, ring.index());
        seen.push_back(ring.current());
    }
    EXPECT_EQ(first, seen[2]) << "the ring comes round to the first buffer";
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(first, seen[0]);

    // The first is laid out, the second is not: it must be configured.
    first->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    first->adjustStride(12);
    EXPECT_TRUE(ring.advance());
    // Laid out alike, nothing to do.
    ring.current()->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    ring.current()->adjustStride(12);
    ring.advance();
    ring.current()->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    ring.current()->adjustStride(12);
    EXPECT_FALSE(ring.advance());

    // Re-creating replaces every buffer and starts again at the first.
    ring.create(2, 512, 128, driver.get());
    EXPECT_EQ(0u, ring.index());
    EXPECT_EQ(512u, ring.current()->getVertexBufferSize());
    ring.clear();
    EXPECT_EQ(nullptr, ring.current());
}

} // namespace
