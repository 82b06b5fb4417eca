#include "support/video/SDriverHolder.h"

#include "support/CCaptureLogger.h"
#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/video/driver/CDriverBinding.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <gtest/gtest.h>

namespace quarn {
namespace video {
namespace {

const u32 PositionNormal = (1u << EVA_POSITION) | (1u << EVA_NORMAL);

// Positions (float 3) and normals (byte 3) without buffers, as a caller that
// fills vertices itself sets them up.
boost::intrusive_ptr<CVertexStreams> unfilledStreams() {
    const SVertexStream list[] = {SVertexStream(boost::intrusive_ptr<IBuffer>(), 0, EVA_POSITION, EVAVT_FLOAT, 3, 0),
                                  SVertexStream(boost::intrusive_ptr<IBuffer>(), 0, EVA_NORMAL, EVAVT_BYTE, 3, 0)};
    return CVertexStreams::allocate(8, PositionNormal, 0, 2, list, 0);
}

// A static batch of one segment whose vertices start at 100 of its streams.
struct SBatch : IStaticBatchData {
    boost::intrusive_ptr<CVertexStreams> streams;
    const CVertexStreams* getSegmentVertexStreams(u32 segment) const override {
        return segment == 0 ? streams.get() : 0;
    }
    u32 getSegmentFirstVertex(u32) const override { return 100; }
};

class ProcessBuffers : public ::testing::Test {
protected:
    SDriverHolder<CRecordingDriver> driver;
};

TEST_F(ProcessBuffers, ScratchMemoryIsInterleavedAndGoesBackInReverseOrder) {
    const s32 free = core::getProcessBufferHeapAvailableMemory();
    boost::intrusive_ptr<CVertexStreams> a = unfilledStreams();
    boost::intrusive_ptr<CVertexStreams> b = unfilledStreams();
    EXPECT_EQ(EDAR_EMPTY_REQUEST, driver->getProcessBuffer(EPBT_SCRATCH, 4, 4, PositionNormal, *a, 0, true));
    EXPECT_EQ(EDAR_EMPTY_REQUEST, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, 0, *a, 0, true));
    EXPECT_FALSE(a->begin()->getBuffer()) << "an empty request leaves the streams alone";
    EXPECT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer((E_PROCESS_BUFFER_TYPE)7, 0, 4, PositionNormal, *a, 0, true));

    ASSERT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *a, 0, true));
    ASSERT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_SCRATCH, 2, 6, PositionNormal, *b, 0, true));
    const SVertexStream& position = *a->getStream(EVA_POSITION);
    const SVertexStream& normal = *a->getStream(EVA_NORMAL);
    EXPECT_EQ(position.getBuffer(), normal.getBuffer());
    EXPECT_EQ(0u, position.getOffset());
    EXPECT_EQ(12u, normal.getOffset());
    EXPECT_EQ(15, position.getStride());
    EXPECT_NE(a->begin()->getBuffer(), b->begin()->getBuffer());
    EXPECT_TRUE(b->getStream(EVA_NORMAL)->coversVertices(2, 4));
    EXPECT_EQ(2u, driver->getProcessBufferDepth());
    EXPECT_LT(core::getProcessBufferHeapAvailableMemory(), free);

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

TEST_F(ProcessBuffers, ScratchReleasedOutOfOrderIsLoggedAndStillReturned) {
    CCaptureLogger log;
    const s32 free = core::getProcessBufferHeapAvailableMemory();
    boost::intrusive_ptr<CVertexStreams> a = unfilledStreams();
    boost::intrusive_ptr<CVertexStreams> b = unfilledStreams();
    driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *a, 0, true);
    driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *b, 0, true);
    driver->releaseProcessBuffer(EPBT_SCRATCH, a.get(), 0, PositionNormal, 0);
    EXPECT_TRUE(log.contains("Process buffers released out of order", ELL_ERROR));
    driver->releaseProcessBuffer(EPBT_SCRATCH, b.get(), 0, PositionNormal, 0);
    EXPECT_EQ(free, core::getProcessBufferHeapAvailableMemory());
}

TEST_F(ProcessBuffers, ABindingIsReusedByRangeAndMask) {
    CDriverBinding* binding = 0;
    boost::intrusive_ptr<CVertexStreams> streams = unfilledStreams();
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

    EXPECT_EQ(EDAR_ALLOCATED, driver->getProcessBuffer(EPBT_BINDING, 0, 6, PositionNormal, *streams, &binding, true));
    EXPECT_EQ(6u, binding->getLastVertex());
    driver->releaseProcessBuffer(EPBT_BINDING, streams.get(), 0, PositionNormal, binding);
    EXPECT_FALSE(binding->holdsData());
    EXPECT_TRUE(binding->getBuffer()) << "the binding keeps its emptied buffer";
    delete binding;
}

TEST_F(ProcessBuffers, ABindingOfAStaticBatchPointsIntoTheBatch) {
    const boost::intrusive_ptr<IBuffer> shared = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 0, 0, false);
    const SVertexStream list[] = {SVertexStream(shared, 0, EVA_POSITION, EVAVT_FLOAT, 3, 16),
                                  SVertexStream(shared, 12, EVA_NORMAL, EVAVT_BYTE, 3, 16)};
    SBatch batch;
    batch.streams = CVertexStreams::allocate(200, PositionNormal, 0, 2, list, 0);
    CDriverBinding* binding = driver->createBinding();
    binding->setStaticBatch(&batch, 0);
    boost::intrusive_ptr<CVertexStreams> streams = unfilledStreams();
    ASSERT_EQ(EDAR_STATIC_BATCH, driver->getProcessBuffer(EPBT_BINDING, 0, 4, PositionNormal, *streams, &binding, true));
    EXPECT_EQ(shared, streams->getStream(EVA_NORMAL)->getBuffer());
    EXPECT_EQ(12u + 16u * 100u, streams->getStream(EVA_NORMAL)->getOffset());
    EXPECT_EQ(16u * 100u, streams->getStream(EVA_POSITION)->getOffset());
    EXPECT_EQ(16, streams->getStream(EVA_POSITION)->getStride());
    EXPECT_EQ(EDAR_NO_DATA, driver->getProcessBuffer(EPBT_SCRATCH, 0, 4, PositionNormal, *streams, &binding, true));
    delete binding;
}

} // namespace
} // namespace video
} // namespace quarn
