// The batcher on its own, beside the driver of the fixture (batching off, so
// the driver's own batcher stays out of the way): when the snapshot still
// stands for a material, which baker and batch material it picks, what it
// lets into the batch and when it has no room, and how a pending batch is closed and the ring moves.
#include "BatchingFixture.h"

#include "quarn/video/driver/batching/CBatcher.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "support/CCaptureLogger.h"

#include <cstring>
#include <string>

namespace batchingTest {
namespace {

class Batcher : public BatchingFixture {
protected:
    ~Batcher() override { batcher.release(); }

    // A material whose values count as committed, as the driver leaves it.
    boost::intrusive_ptr<CMaterial> cleanMaterial(SColor diffuse = SColor(255, 200, 100, 50)) const {
        boost::intrusive_ptr<CMaterial> m = material(diffuse);
        m->clearParametersDirty(m->getTechnique());
        m->updateParametersHashCode(0);
        return m;
    }
    // Buffers, a baker and a snapshot: ready to bake.
    void ready(const boost::intrusive_ptr<CMaterial>& m, u32 vertexBytes = 4096, u32 indexBytes = 1024) {
        batcher.createBuffers(2, vertexBytes, indexBytes, driver.get());
        batcher.reset(m.get(), 0);
        batcher.replaceSnapshot(m.get(), 0);
    }
    // The fixture's meshes carry Position, TexCoord0, Normal, Color0 in
    // streams 0..3.
    const u8* sourceMap() {
        std::memset(map, 0xFF, sizeof(map));
        map[EVA_POSITION] = 0;
        map[EVA_TEXCOORD0] = 1;
        map[EVA_NORMAL] = 2;
        map[EVA_COLOR0] = 3;
        return map;
    }
    // False when the buffer had no room for it.
    bool bakeQuad(f32 x) {
        SMesh quad;
        makeQuad(quad, *driver, x);
        EXPECT_TRUE(batcher.canBake(quad.primitives, 4, 2, 16));
        return batcher.bake(*quad.streams, quad.primitives, 4, 2, sourceMap(), driver.get());
    }

    CBatcher batcher;
    u8 map[EVA_COUNT];
};

TEST_F(Batcher, SnapshotStandsForItsSourceUntilTheSourceChangesOrGoes) {
    const boost::intrusive_ptr<CMaterial> m = cleanMaterial();
    const boost::intrusive_ptr<CMaterial> other = cleanMaterial();
    batcher.replaceSnapshot(m.get(), 0);
    ASSERT_TRUE(batcher.snapshot());
    EXPECT_NE(m.get(), batcher.snapshot()) << "a copy, not the caller's material";
    EXPECT_EQ(m->getMaterialRenderer(), batcher.snapshot()->getMaterialRenderer());
    EXPECT_EQ(0u, batcher.snapshotTechnique());

    EXPECT_TRUE(batcher.isSnapshotOf(m.get(), 0));
    EXPECT_FALSE(batcher.isSnapshotOf(m.get(), 1));
    EXPECT_FALSE(batcher.isSnapshotOf(other.get(), 0));
    EXPECT_FALSE(batcher.isSnapshotOf(0, 0));

    // Values the caller changes afterwards do not reach the copy.
    const u16 diffuse = m->getMaterialRenderer()->getParameterID("Diffuse");
    m->setParameter(diffuse, 0, SColor(255, 1, 2, 3));
    SColor copied;
    ASSERT_TRUE(batcher.snapshot()->getParameter(diffuse, 0, copied));
    EXPECT_EQ(SColor(255, 200, 100, 50), copied);

    // A material going away at the source's address, and no other.
    batcher.forgetSnapshotSource(other.get());
    EXPECT_TRUE(batcher.isSnapshotOf(m.get(), 0));
    batcher.forgetSnapshotSource(m.get());
    EXPECT_FALSE(batcher.isSnapshotOf(m.get(), 0));
    EXPECT_TRUE(batcher.snapshot()) << "the copy itself stays for the pending batch";

    batcher.replaceSnapshot(0, 0);
    EXPECT_FALSE(batcher.snapshot());
}

TEST_F(Batcher, ResetPicksTheShadersBakerAndLaysTheCurrentBufferOut) {
    const boost::intrusive_ptr<CMaterial> m = cleanMaterial();
    batcher.createBuffers(2, 4096, 1024, driver.get());
    EXPECT_TRUE(batcher.isConfigurePending());
    ASSERT_TRUE(batcher.currentBuffer());
    EXPECT_TRUE(batcher.currentBuffer()->getConfiguredStreams().empty());
    EXPECT_FALSE(batcher.accepts(m.get(), 0)) << "no baker yet";

    batcher.reset(m.get(), 0);
    ASSERT_TRUE(batcher.baker());
    EXPECT_EQ(shader->getBatchBaker(), batcher.baker());
    ASSERT_TRUE(batcher.batchMaterial());
    EXPECT_NE(m.get(), batcher.batchMaterial().get());
    EXPECT_FALSE(batcher.currentBuffer()->getConfiguredStreams().empty());
    EXPECT_FALSE(batcher.isConfigurePending());
    EXPECT_TRUE(batcher.accepts(m.get(), 0));

    // Batching off keeps the batch material but not the baker.
    batcher.forgetBaker();
    EXPECT_FALSE(batcher.baker());
    EXPECT_TRUE(batcher.batchMaterial());

    {
        CCaptureLogger log;
        batcher.reset(m.get(), 7);
        EXPECT_FALSE(batcher.baker());
        EXPECT_FALSE(batcher.batchMaterial());
        bool named = false;
        for (const CCaptureLogger::SEntry& e : log.entries())
            named |= e.level == ELL_ERROR && e.text.find("technique 7") != std::string::npos;
        EXPECT_TRUE(named) << "a technique without a shader is logged";
    }

    batcher.reset(m.get(), 0);
    batcher.reset(0, 0);
    EXPECT_FALSE(batcher.baker());
    EXPECT_FALSE(batcher.batchMaterial());
}

TEST_F(Batcher, OnlySmallTriangleDrawsWithSixteenBitOrNoIndicesAreBaked) {
    const boost::intrusive_ptr<CMaterial> m = cleanMaterial();
    SMesh quad, run6, run17, quads;
    makeQuad(quad, *driver, 0);
    makeRun(run6, *driver, 6, EPT_TRIANGLES);
    makeRun(run17, *driver, 17, EPT_TRIANGLE_STRIP);
    makeRun(quads, *driver, 4, EPT_QUADS);
    const CPrimitiveStream wideIndices(quad.indexBuffer, 0, 6, 0, 4, EIT_32BIT, EPT_TRIANGLES);
    const CPrimitiveStream fewerIndicesThanVertices(boost::intrusive_ptr<IBuffer>(), 0, 3, 0, 6,
                                                    (E_INDEX_TYPE)0xFF, EPT_TRIANGLES);

    // Without a snapshot nothing is baked.
    batcher.createBuffers(2, 4096, 1024, driver.get());
    batcher.reset(m.get(), 0);
    EXPECT_FALSE(batcher.canBake(quad.primitives, 4, 2, 16));
    batcher.replaceSnapshot(m.get(), 0);

    struct SCase {
        const char* what;
        const CPrimitiveStream* primitives;
        u32 vertexCount, primitiveCount, largest;
        bool baked;
    } cases[] = {
        {"indexed triangles", &quad.primitives, 4, 2, 16, true},
        {"unindexed triangles", &run6.primitives, 6, 2, 16, true},
        {"a strip above the vertex limit", &run17.primitives, 17, 15, 16, false},
        {"the same strip under a higher limit", &run17.primitives, 17, 15, 17, true},
        {"quads", &quads.primitives, 4, 1, 16, false},
        {"32-bit indices", &wideIndices, 4, 2, 16, false},
        {"an unindexed draw of part of its vertices", &fewerIndicesThanVertices, 6, 1, 16, false},
        {"no vertices", &quad.primitives, 0, 2, 16, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.baked, batcher.canBake(*c.primitives, c.vertexCount, c.primitiveCount, c.largest)) << c.what;

    // A buffer not laid out takes nothing.
    batcher.createBuffers(2, 4096, 1024, driver.get());
    EXPECT_FALSE(batcher.canBake(quad.primitives, 4, 2, 16));
}

TEST_F(Batcher, RoomEndsAtTheBufferCapacityAndAtTheSixteenBitVertexLimit) {
    const boost::intrusive_ptr<CMaterial> m = cleanMaterial();
    ready(m);
    const u32 stride = batcher.currentBuffer()->getVertexStride();
    ASSERT_GT(stride, 0u);

    // Two quads fill it exactly.
    batcher.createBuffers(2, 8 * stride, 2 * 6 * 2, driver.get());
    batcher.configureIfPending();
    ASSERT_TRUE(bakeQuad(0));
    ASSERT_TRUE(bakeQuad(10));
    EXPECT_FALSE(batcher.hasRoomFor(4, 2));
    EXPECT_FALSE(batcher.hasRoomFor(1, 0)) << "no vertex room";
    EXPECT_TRUE(batcher.hasRoomFor(0, 0));
    const u32 used = batcher.currentBuffer()->getUsedVertexBytes();
    EXPECT_FALSE(bakeQuad(20));
    EXPECT_EQ(used, batcher.currentBuffer()->getUsedVertexBytes()) << "a refused draw leaves the batch alone";

    // Room in bytes but not in 16-bit vertex numbers.
    batcher.createBuffers(2, 65540 * stride, 1024, driver.get());
    batcher.configureIfPending();
    batcher.currentBuffer()->setUsedVertexBytes(65532 * stride);
    EXPECT_TRUE(batcher.hasRoomFor(3, 1));
    EXPECT_FALSE(batcher.hasRoomFor(4, 1));
}

TEST_F(Batcher, APendingBatchIsClosedForDrawingThenEmptiedAndTheRingMovesOn) {
    const boost::intrusive_ptr<CMaterial> m = cleanMaterial();
    ready(m);
    EXPECT_FALSE(batcher.closePendingBatch()) << "nothing to draw";
    EXPECT_EQ(0u, batcher.ring().index());

    ASSERT_TRUE(bakeQuad(0));
    ASSERT_TRUE(bakeQuad(10));
    CAppendMeshBuffer* buffer = batcher.currentBuffer();
    EXPECT_TRUE(buffer->isMapped());
    ASSERT_EQ(buffer, batcher.closePendingBatch());
    EXPECT_FALSE(buffer->isMapped());
    const CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    EXPECT_EQ(12u, primitives.getIndexCount());
    EXPECT_EQ(0u, primitives.getVertexStart());
    EXPECT_EQ(8u, primitives.getVertexEnd());
    EXPECT_EQ(EIT_16BIT, primitives.getIndexType());
    EXPECT_EQ(8u, buffer->getVertexStreams()->getVertexCount());

    // The next buffer was never laid out, the first was: it must be.
    batcher.finishPendingBatch();
    EXPECT_EQ(0u, buffer->getUsedVertexBytes());
    EXPECT_EQ(1u, batcher.ring().index());
    EXPECT_TRUE(batcher.isConfigurePending());
    batcher.configureIfPending();
    EXPECT_FALSE(batcher.currentBuffer()->getConfiguredStreams().empty());

    // Release drops the pending draws unseen, and everything with them.
    ASSERT_TRUE(bakeQuad(0));
    batcher.release();
    EXPECT_EQ(0u, batcher.currentBuffer()->getUsedVertexBytes());
    EXPECT_FALSE(batcher.currentBuffer()->isMapped());
    EXPECT_FALSE(batcher.baker());
    EXPECT_FALSE(batcher.batchMaterial());
    EXPECT_FALSE(batcher.snapshot());
    EXPECT_FALSE(batcher.isSnapshotOf(m.get(), 0));
}

} // namespace
} // namespace batchingTest
