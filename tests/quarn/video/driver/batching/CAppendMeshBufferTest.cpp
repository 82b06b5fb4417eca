/*
 * Checks the append buffer alone, on a null driver: a vertex and an index buffer that are filled
 * from the front, with a layout that can change between uses. A layout is set by configuring
 * streams and then adjusting the stride, and the used byte counts are turned into whole vertices
 * and triangles by that stride. Clearing drops the contents and keeps the layout, while resetting
 * drops both. The last test derives a separate stream set from the layout for a buffer of the
 * caller's.
 */
#include "support/video/SDriverHolder.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/CNullDriver.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::video;

namespace {

// Float position and texture coordinate interleaved.
void configurePositionAndTexCoord(CAppendMeshBuffer& buffer, u16 stride) {
    // Three floats take 12 bytes, so the texture coordinate starts there, and two more floats
    // bring a packed vertex to 20 bytes.
    buffer.configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer.configureStream(EVA_TEXCOORD0, 12, EVAVT_FLOAT, 2);
    buffer.adjustStride(stride);
}

} // namespace

TEST(AppendMeshBuffer, StartsEmptyWithZeroedClientStorage) {
    SDriverHolder<CNullDriver> driver;
    CAppendMeshBuffer buffer(32768, 4096, driver.get(), (E_BUFFER_USAGE)IBuffer::USAGE_CLIENT_MEMORY, 0xFFFFFFFF);
    ASSERT_TRUE(buffer.getVertexBuffer() && buffer.getIndexBuffer());
    EXPECT_EQ(32768u, buffer.getVertexBuffer()->getSize());
    EXPECT_EQ(4096u, buffer.getIndexBuffer()->getSize());
    EXPECT_EQ(0u, buffer.getUsedVertexBytes());
    // With no layout the stride is 1, the value reset() goes back to as well.
    EXPECT_EQ(1u, buffer.getVertexStride());
    EXPECT_EQ(2u, buffer.getIndexSize());
    EXPECT_TRUE(buffer.isDynamic());
    EXPECT_EQ(buffer.getIndexBuffer(), buffer.getPrimitiveStream().getIndexBuffer());
    EXPECT_EQ(EIT_16BIT, buffer.getPrimitiveStream().getIndexType());
    EXPECT_EQ(EPT_TRIANGLES, buffer.getPrimitiveStream().getPrimitiveType());
    ASSERT_TRUE(buffer.getVertexBuffer()->getData());
    const u8* bytes = static_cast<const u8*>(buffer.getVertexBuffer()->getData());
    // Looks at 33 bytes spread over the buffer, from 0 to 31,904, instead of all 32,768.
    for (u32 i = 0; i < 32768; i += 997)
        EXPECT_EQ(0, bytes[i]);
    EXPECT_FALSE(buffer.isMapped());
    ASSERT_TRUE(buffer.map());
    EXPECT_TRUE(buffer.getMappedVertices() && buffer.getMappedIndices());
    buffer.unmap();
    EXPECT_FALSE(buffer.getVertexBuffer()->isMapped() || buffer.getIndexBuffer()->isMapped());
}

TEST(AppendMeshBuffer, ClearKeepsTheLayoutResetRemovesIt) {
    SDriverHolder<CNullDriver> driver;
    CAppendMeshBuffer buffer(4096, 1024, driver.get(), EBU_DYNAMIC, 0xFFFFFFFF);
    configurePositionAndTexCoord(buffer, 20);
    // This reference is read again after clear() and reset(), so the buffer has to keep the same
    // stream set object through both.
    const CVertexStreams& streams = *buffer.getVertexStreams();
    EXPECT_EQ(buffer.getVertexBuffer(), streams.getStream(EVA_TEXCOORD0)->getBuffer());
    EXPECT_EQ(12u, streams.getStream(EVA_TEXCOORD0)->getOffset());
    EXPECT_EQ(20u, streams.getStream(EVA_POSITION)->getStride());
    // The whole vertices and triangles follow the used bytes however these
    // are set; a part vertex does not count.
    buffer.setUsedVertexBytes(50);
    // 50 bytes at stride 20 are two whole vertices with 10 bytes over; 14 bytes at 6 per triangle
    // are two triangles with 2 over.
    buffer.setUsedIndexBytes(14);
    EXPECT_EQ(2u, buffer.getUsedVertexCount());
    EXPECT_EQ(2u, buffer.getUsedTriangleCount());
    // The other direction: 3 vertices of 20 bytes are 60 bytes, and one triangle of three 16-bit
    // indices is 6.
    buffer.setUsedVertexCount(3);
    buffer.setUsedTriangleCount(1);
    EXPECT_EQ(60u, buffer.getUsedVertexBytes());
    EXPECT_EQ(6u, buffer.getUsedIndexBytes());
    // The 60 used bytes stay as they are and now hold 60 / 30 = 2 vertices.
    buffer.adjustStride(30);
    EXPECT_EQ(2u, buffer.getUsedVertexCount()) << "a new stride counts the used bytes again";
    buffer.adjustStride(20);

    buffer.clear();
    EXPECT_EQ(0u, buffer.getUsedVertexBytes());
    EXPECT_EQ(0u, buffer.getUsedIndexBytes());
    EXPECT_EQ(0u, buffer.getUsedVertexCount());
    EXPECT_EQ(0u, buffer.getUsedTriangleCount());
    EXPECT_EQ(20u, buffer.getVertexStride());
    EXPECT_EQ(buffer.getVertexBuffer(), streams.getStream(EVA_POSITION)->getBuffer());

    // Mapped on purpose, to show that reset() also ends a mapping that is still open.
    ASSERT_TRUE(buffer.map());
    buffer.reset();
    EXPECT_FALSE(buffer.isMapped());
    EXPECT_EQ(1u, buffer.getVertexStride());
    EXPECT_TRUE(buffer.getConfiguredStreams().empty());
    // The new layout has a normal alone; the attributes of the old one must no longer point at the
    // vertex buffer, or a draw would read them with stale offsets.
    buffer.configureStream(EVA_NORMAL, 0, EVAVT_FLOAT, 3);
    buffer.adjustStride(12);
    EXPECT_FALSE(streams.getStream(EVA_POSITION)->getBuffer());
    EXPECT_FALSE(streams.getStream(EVA_TEXCOORD0)->getBuffer());
    EXPECT_EQ(buffer.getVertexBuffer(), streams.getStream(EVA_NORMAL)->getBuffer());
}

TEST(AppendMeshBuffer, ConfiguredStreamsDescribeTheUsedVertices) {
    SDriverHolder<CNullDriver> driver;
    CAppendMeshBuffer buffer(4096, 1024, driver.get(), EBU_DYNAMIC, 0xFFFFFFFF);
    buffer.configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer.configureStream(EVA_TEXCOORD0, 12, EVAVT_SHORT, 2);
    buffer.configureStream(EVA_COLOR0, 16, EVAVT_UBYTE, 4);
    // The three streams take 12 + 4 + 4 = 20 bytes; the wider stride leaves 4 bytes of padding, so
    // the stride cannot be mistaken for the sum of the sizes.
    buffer.adjustStride(24);
    // 96 bytes at stride 24 give the four vertices expected below.
    buffer.setUsedVertexBytes(96);
    boost::intrusive_ptr<IBuffer> copy = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 96, 0, true);
    boost::intrusive_ptr<CVertexStreams> out = buffer.allocateConfiguredVertexStreams(copy);
    EXPECT_EQ(4u, out->getVertexCount());
    const u32 expected = (1u << 0) | (1u << 1) | (1u << 18); // the slot numbers configured
    EXPECT_EQ(expected, out->getAttributeMask());
    const SVertexStream* texCoord = out->getStream(EVA_TEXCOORD0);
    // Offset, type, component count and stride come from the layout, but the buffer is the one
    // passed in, not the append buffer's own.
    EXPECT_EQ(copy, texCoord->getBuffer());
    EXPECT_EQ(12u, texCoord->getOffset());
    EXPECT_EQ(EVAVT_SHORT, texCoord->getValueType());
    EXPECT_EQ(2u, texCoord->getComponentCount());
    EXPECT_EQ(24u, texCoord->getStride());
}
