/*
 * Checks how the driver lends out vertex memory: a request points vertex streams that have no
 * buffers at memory for a vertex range and an attribute mask, and a release takes it back. Scratch
 * requests draw on a shared heap and stack up, so the last one taken has to be released first.
 * Binding requests leave their memory with a CDriverBinding, where a later request for the same
 * range and mask finds it again, or they point into a static batch instead. The tests compare
 * result codes, offsets, strides and the free heap memory before and after.
 */
#include "support/video/SDriverHolder.h"

#include "support/CCaptureLogger.h"
#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/video/driver/CDriverBinding.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/buffer/SVertexStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarn {
namespace video {
namespace {

const u32 PositionNormal = (1u << EVA_POSITION) | (1u << EVA_NORMAL);

// Positions (float 3) and normals (byte 3) without buffers, as a caller that
// fills vertices itself sets them up.
boost::intrusive_ptr<CVertexStreams> unfilledStreams() {
    // Offset and stride stay 0 here because a successful request sets them: position at 0, normal
    // at 12, both with a stride of 15.
    const SVertexStream list[] = {SVertexStream(boost::intrusive_ptr<IBuffer>(), 0, EVA_POSITION, EVAVT_FLOAT, 3, 0),
                                  SVertexStream(boost::intrusive_ptr<IBuffer>(), 0, EVA_NORMAL, EVAVT_BYTE, 3, 0)};
    return CVertexStreams::allocate(8, PositionNormal, 0, 2, list, 0);
}

// A static batch of one segment whose vertices start at 100 of its streams.
struct SBatch : IStaticBatchData {
    boost::intrusive_ptr<CVertexStreams> streams;
    // Segments other than 0 yield null. The returned pointer is borrowed, as the batch keeps its
    // own reference.
    const CVertexStreams* getSegmentVertexStreams(u32 segment) const override {
        return segment == 0 ? streams.get() : 0;
    }
    // Vertex 0 of a binding to this batch is therefore vertex 100 of the shared streams.
    u32 getSegmentFirstVertex(u32) const override { return 100; }
};

class ProcessBuffers : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so no driver state carries over from one test to
    // the next.
    SDriverHolder<CRecordingDriver> driver;
};

TEST_F(ProcessBuffers, ScratchMemoryIsInterleavedAndGoesBackInReverseOrder) {
    // The heap is read through a free function, not through the driver, so the test compares with
    // the level at its start and not with a fixed number.
    const s32 free = core::getProcessBufferHeapAvailableMemory();
    boost::intrusive_ptr<CVertexStreams> a = unfilledStreams();
    boost::intrusive_ptr<CVertexStreams> b = unfilledStreams();
    // Two ways to ask for nothing: a range whose first and last vertex are equal, and a mask
    // without attributes.
    EXPECT_EQ(EDAR_EMPTY_REQUEST, driver->getProcessBuffer(EPBT_SCRATCH, 4, 4, PositionNormal, *a, 0, true));
    EXPECT_EQ(EDAR_EMPTY_REQUEST, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, 0, *a, 0, true));
    EXPECT_FALSE(a->begin()->getBuffer()) << "an empty request leaves the streams alone";
    // Type 7 is reported as allocated but adds no level to the scratch stack: the depth checked
    // below is 2, from the two scratch requests that follow.
    EXPECT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer((E_PROCESS_BUFFER_TYPE)7, 0, 4, PositionNormal, *a, 0, true));

    ASSERT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *a, 0, true));
    ASSERT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_SCRATCH, 2, 6, PositionNormal, *b, 0, true));
    const SVertexStream& position = *a->getStream(EVA_POSITION);
    const SVertexStream& normal = *a->getStream(EVA_NORMAL);
    EXPECT_EQ(position.getBuffer(), normal.getBuffer());
    EXPECT_EQ(0u, position.getOffset());
    // The normal follows the three position floats (3 * 4 = 12 bytes), and its 3 bytes bring the
    // vertex to 15 without padding.
    EXPECT_EQ(12u, normal.getOffset());
    EXPECT_EQ(15, position.getStride());
    EXPECT_NE(a->begin()->getBuffer(), b->begin()->getBuffer());
    // The last vertex of a request is exclusive, so 2 to 6 gives the four vertices 2, 3, 4 and 5.
    EXPECT_TRUE(b->getStream(EVA_NORMAL)->coversVertices(2, 4));
    EXPECT_EQ(2u, driver->getProcessBufferDepth());
    EXPECT_LT(core::getProcessBufferHeapAvailableMemory(), free);

    // Only the address is kept, since the release clears the reference held by the streams. The
    // buffer of a goes back last and so should be the first one handed out again.
    const IBuffer* lastReturned = a->begin()->getBuffer().get();
    driver->releaseProcessBuffer(EPBT_SCRATCH, b.get(), 2, PositionNormal, 0);
    driver->releaseProcessBuffer(EPBT_SCRATCH, a.get(), 0, PositionNormal, 0);
    EXPECT_EQ(0u, driver->getProcessBufferDepth());
    EXPECT_FALSE(a->begin()->getBuffer());
    EXPECT_EQ(free, core::getProcessBufferHeapAvailableMemory());
    // The pool hands the buffer object out again, last in first out.
    ASSERT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_SCRATCH, 0, 1, PositionNormal, *b, 0, true));
    EXPECT_EQ(lastReturned, b->begin()->getBuffer().get());
    driver->releaseProcessBuffer(EPBT_SCRATCH, b.get(), 0, PositionNormal, 0);
}

// A sub-range takes memory for its own vertices only; they are reached by
// their own numbers through the streams (the scratch and the binding kind).
TEST_F(ProcessBuffers, ASubRangeHoldsOnlyItsOwnVertices) {
    for (E_PROCESS_BUFFER_TYPE type : {EPBT_SCRATCH, EPBT_BINDING}) {
        SCOPED_TRACE(type);
        // The scratch request leaves this null, and deleting null does nothing. The binding
        // request creates an object here that the test has to delete.
        CDriverBinding* binding = 0;
        boost::intrusive_ptr<CVertexStreams> streams = unfilledStreams();
        ASSERT_EQ(EDAR_ALLOCATED,
                  driver->getProcessBuffer(type, 1000, 1004, PositionNormal, *streams, &binding, true));
        const SVertexStream& position = *streams->getStream(EVA_POSITION);
        const SVertexStream& normal = *streams->getStream(EVA_NORMAL);
        // Four vertices of 15 bytes make 60 bytes; numbering from 1000 costs no memory for the
        // vertices before it.
        EXPECT_EQ(4u * 15u, position.getBuffer()->getSize());
        EXPECT_TRUE(position.coversVertices(1000, 4));
        EXPECT_FALSE(position.coversVertices(999, 1));
        EXPECT_FALSE(normal.coversVertices(1000, 5));
        {
            // Vertices of 15 bytes: floats go in unaligned.
            SVertexStream::SMapBuffer<u8> out(position, EBMA_CLIENT_WRITE);
            ASSERT_TRUE(out);
            for (u32 v = 1000; v < 1004; ++v) {
                const f32 value = (f32)v;
                std::memcpy(out.get(v), &value, 4);
            }
        }
        {
            SMapBufferRead<u8> bytes(position.getBuffer(), EBRMA_CHEAPEST);
            ASSERT_TRUE(bytes);
            f32 first = 0, last = 0;
            // The raw buffer knows nothing of the vertex numbers: vertex 1000 lies at byte 0 and
            // vertex 1003 at byte 3 * 15 = 45.
            std::memcpy(&first, bytes.get(), 4);
            std::memcpy(&last, bytes.get() + 3 * 15, 4);
            EXPECT_EQ(1000.0f, first);
            EXPECT_EQ(1003.0f, last);
        }
        // The release gets the same first vertex as the request. Afterwards the offsets are the
        // plain interleaved ones, 0 and 12, with nothing left of the start at 1000.
        driver->releaseProcessBuffer(type, streams.get(), 1000, PositionNormal, 0);
        EXPECT_EQ(0u, streams->getStream(EVA_POSITION)->getOffset());
        EXPECT_EQ(12u, streams->getStream(EVA_NORMAL)->getOffset());
        delete binding;
    }
}

TEST_F(ProcessBuffers, ScratchReleasedOutOfOrderIsLoggedAndStillReturned) {
    CCaptureLogger log;
    const s32 free = core::getProcessBufferHeapAvailableMemory();
    boost::intrusive_ptr<CVertexStreams> a = unfilledStreams();
    boost::intrusive_ptr<CVertexStreams> b = unfilledStreams();
    driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *a, 0, true);
    driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *b, 0, true);
    // b was taken last and is still out, so returning a first breaks the order. This logs an
    // error, but the heap must be back at its starting level once both are returned.
    driver->releaseProcessBuffer(EPBT_SCRATCH, a.get(), 0, PositionNormal, 0);
    EXPECT_TRUE(log.contains("Process buffers released out of order", ELL_ERROR));
    driver->releaseProcessBuffer(EPBT_SCRATCH, b.get(), 0, PositionNormal, 0);
    EXPECT_EQ(free, core::getProcessBufferHeapAvailableMemory());
}

TEST_F(ProcessBuffers, ABindingIsReusedByRangeAndMask) {
    CDriverBinding* binding = 0;
    boost::intrusive_ptr<CVertexStreams> streams = unfilledStreams();
    // Without permission to allocate, the request still creates the binding object, but it holds
    // no data yet.
    EXPECT_EQ(EDAR_NO_DATA, driver->getProcessBuffer(EPBT_BINDING, 0, 4, PositionNormal, *streams, &binding, false));
    ASSERT_TRUE(binding);
    ASSERT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_BINDING, 0, 4, PositionNormal, *streams, &binding, true));
    const void* memory = binding->getBuffer()->getData();
    EXPECT_EQ(binding->getBuffer(), streams->begin()->getBuffer());

    struct SCase {
        const char* what;
        u32 first, last, mask;
        bool allocate;
        E_DRIVER_ALLOCATION_RESULT result;
        bool sameMemory;
    };
    // The cases share one binding that holds vertices 0 to 4 and run in order. None may replace
    // its memory: a match is served from it even when allocation is allowed, and a mismatch
    // without allocation only reports the other range.
    const SCase cases[] = {
        {"same range and mask", 0, 4, PositionNormal, false, EDAR_ALLOCATED, true},
        {"same again, allocation allowed", 0, 4, PositionNormal, true, EDAR_ALLOCATED, true},
        {"another range", 0, 6, PositionNormal, false, EDAR_OTHER_RANGE, true},
        {"another mask", 0, 4, 1u << EVA_POSITION, false, EDAR_OTHER_RANGE, true},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.result, driver->getProcessBuffer(EPBT_BINDING, c.first, c.last, c.mask, *streams, &binding,
                                                     c.allocate))
            << c.what;
        EXPECT_EQ(c.sameMemory, memory == binding->getBuffer()->getData()) << c.what;
    }
    // A scratch request for a mesh buffer whose binding has data is not needed.
    boost::intrusive_ptr<CVertexStreams> scratch = unfilledStreams();
    EXPECT_EQ(EDAR_NO_DATA, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *scratch, &binding, true));

    // With allocation allowed, the range that was refused above now replaces the old one, and the
    // last vertex moves from 4 to 6.
    EXPECT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_BINDING, 0, 6, PositionNormal, *streams, &binding, true));
    EXPECT_EQ(6u, binding->getLastVertex());
    driver->releaseProcessBuffer(EPBT_BINDING, streams.get(), 0, PositionNormal, binding);
    EXPECT_FALSE(binding->holdsData());
    EXPECT_TRUE(binding->getBuffer()) << "the binding keeps its emptied buffer";
    delete binding;
}

TEST_F(ProcessBuffers, ABindingOfAStaticBatchPointsIntoTheBatch) {
    // This buffer is never mapped here; only its identity and the offsets into it matter.
    const boost::intrusive_ptr<IBuffer> shared = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 0, 0, false);
    const SVertexStream list[] = {SVertexStream(shared, 0, EVA_POSITION, EVAVT_FLOAT, 3, 16),
                                  SVertexStream(shared, 12, EVA_NORMAL, EVAVT_BYTE, 3, 16)};
    SBatch batch;
    batch.streams = CVertexStreams::allocate(200, PositionNormal, 0, 2, list, 0);
    CDriverBinding* binding = driver->createBinding();
    // The binding gets the address of a local batch, so it is deleted before the batch goes out of
    // scope.
    binding->setStaticBatch(&batch, 0);
    boost::intrusive_ptr<CVertexStreams> streams = unfilledStreams();
    ASSERT_EQ(EDAR_STATIC_BATCH, driver->getProcessBuffer(EPBT_BINDING, 0, 4, PositionNormal, *streams, &binding, true));
    EXPECT_EQ(shared, streams->getStream(EVA_NORMAL)->getBuffer());
    // The batch starts at vertex 100 with a stride of 16, which adds 1600 bytes to each offset:
    // 1612 for the normal and 1600 for the position.
    EXPECT_EQ(12u + 16u * 100u, streams->getStream(EVA_NORMAL)->getOffset());
    EXPECT_EQ(16u * 100u, streams->getStream(EVA_POSITION)->getOffset());
    EXPECT_EQ(16, streams->getStream(EVA_POSITION)->getStride());
    // A binding served by a static batch makes scratch memory unnecessary, just as one with data
    // of its own does.
    EXPECT_EQ(EDAR_NO_DATA, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *streams, &binding, true));
    delete binding;
}

} // namespace
} // namespace video
} // namespace quarn
