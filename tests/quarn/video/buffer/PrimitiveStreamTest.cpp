// Primitive counts per type and the attribute form of a primitive stream.
#include "support/video/CFakeDriverBuffer.h"

#include "support/CCaptureLogger.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/buffer/CPrimitiveStream.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::test;

namespace {

// Lists divide and drop the remainder, strips and fans subtract their lead-in indices without
// going below 0, and a loop counts one line per index. For example, 7 indices make 7 / 3 = 2
// triangles, and a fan of 6 makes 6 - 2 = 4. Values outside the table, EPT_COUNT included, count
// as 0 primitives.
TEST(PrimitiveStream, PrimitiveCountFollowsTheTypeTable) {
    // The type is kept as a plain u32 so that a row can hold a number that is no enumerator, such
    // as 0xFFFF. It is cast only when the stream is built.
    struct SRow {
        u32 type;
        u32 indices;
        u32 primitives;
    } rows[] = {
        {EPT_POINTS, 5, 5},
        {EPT_LINE_STRIP, 0, 0},
        {EPT_LINE_STRIP, 1, 0},
        {EPT_LINE_STRIP, 4, 3},
        {EPT_LINE_LOOP, 4, 4},
        {EPT_LINES, 5, 2},
        {EPT_TRIANGLE_STRIP, 1, 0},
        {EPT_TRIANGLE_STRIP, 2, 0},
        {EPT_TRIANGLE_STRIP, 5, 3},
        {EPT_TRIANGLE_FAN, 0, 0},
        {EPT_TRIANGLE_FAN, 6, 4},
        {EPT_TRIANGLES, 7, 2},
        // Signed rounding toward zero: (1 - 2) / 2 and (3 - 2) / 2 are both 0.
        {EPT_QUAD_STRIP, 0, 0},
        {EPT_QUAD_STRIP, 1, 0},
        {EPT_QUAD_STRIP, 3, 0},
        {EPT_QUAD_STRIP, 6, 2},
        {EPT_QUAD_STRIP, 7, 2},
        {EPT_QUADS, 7, 1},
        {EPT_QUADS, 8, 2},
        {EPT_COUNT, 9, 0},
        {0xFFFF, 9, 0},
    };
    for (const SRow& row : rows) {
        // Only the index count and the type vary. The null buffer shows that the count is plain
        // arithmetic and needs no index data.
        CPrimitiveStream stream(0, 0, row.indices, 0, 0, EIT_16BIT, static_cast<E_PRIMITIVE_TYPE>(row.type));
        EXPECT_EQ(stream.getPrimitiveCount(), row.primitives) << "type " << row.type << ", " << row.indices;
    }
}

// Owns the one reference that createAttributes hands out and drops it at the end of the scope,
// also when a failed ASSERT leaves the test early. Do not copy a holder: both copies would drop
// the same reference.
struct SAttributesHolder {
    SAttributesHolder() : attributes(io::createAttributes()) {}
    ~SAttributesHolder() { attributes->drop(); }
    io::IAttributes* attributes;
};

// Joins the names in the order of their index, with a space before each one but the first, so a
// comparison checks the order of writing as well as the presence of a field. An empty set gives an
// empty string.
std::string names(io::IAttributes* attributes) {
    std::string list;
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i)
        list += std::string(list.empty() ? "" : " ") + attributes->getAttributeName(i);
    return list;
}

TEST(PrimitiveStream, AttributesRoundTripWithAnIndexBuffer) {
    // The buffer has a size but no data. That is enough here, because the range to be read, 8 + 12
    // * 4 = 56 bytes, is checked against the size of 64.
    boost::intrusive_ptr<IBuffer> indices = createFakeBuffer(EBT_INDEX, EBU_STATIC, 64, nullptr, true);
    const CPrimitiveStream written(indices, 8, 12, 3, 40, EIT_32BIT, EPT_TRIANGLE_STRIP);
    SAttributesHolder holder;
    written.serializeAttributes(holder.attributes);
    EXPECT_EQ(names(holder.attributes), "PrimitiveType IndexType Offset IndexCount PrimitiveCount VertexStart VertexEnd");
    EXPECT_STREQ(holder.attributes->getEnum("PrimitiveType"), "Triangle Strip");
    EXPECT_STREQ(holder.attributes->getEnum("IndexType"), "u32");
    // Derived when written: a strip of 12 indices has 12 - 2 = 10 triangles.
    EXPECT_EQ(holder.attributes->getInt("PrimitiveCount"), 10);

    // Starts with a different value in each field that is checked below, so no expectation can
    // hold unless the field was really read.
    CPrimitiveStream read(indices, 0, 0, 0, 0, EIT_8BIT, EPT_POINTS);
    read.deserializeAttributes(holder.attributes);
    EXPECT_EQ(read.getPrimitiveType(), EPT_TRIANGLE_STRIP);
    EXPECT_EQ(read.getIndexType(), EIT_32BIT);
    EXPECT_EQ(read.getOffset(), 8u);
    EXPECT_EQ(read.getIndexCount(), 12u);
    EXPECT_EQ(read.getVertexStart(), 3u);
    EXPECT_EQ(read.getVertexEnd(), 40u);
}

TEST(PrimitiveStream, WithoutAnIndexBufferOnlyTypeCountAndStartAreRead) {
    const CPrimitiveStream written(0, 0, 9, 2, 0, EIT_16BIT, EPT_TRIANGLES);
    SAttributesHolder holder;
    written.serializeAttributes(holder.attributes);
    // Without an index buffer the index type, the offset and the vertex end are not written at
    // all, and VertexStart comes before IndexCount.
    EXPECT_EQ(names(holder.attributes), "PrimitiveType VertexStart IndexCount PrimitiveCount");
    // Fields of indexed drawing present in the set must not be taken.
    holder.attributes->addEnum("IndexType", "u8", getStringsInternal(static_cast<const E_INDEX_TYPE*>(0)), false);
    holder.attributes->addInt("Offset", 100, false);
    holder.attributes->addInt("VertexEnd", 200, false);

    // Offset, vertex end and index type start with values unlike those in the set (100, 200 and
    // u8), so taking any of them would show.
    CPrimitiveStream read(0, 4, 0, 0, 50, EIT_32BIT, EPT_POINTS);
    read.deserializeAttributes(holder.attributes);
    EXPECT_EQ(read.getPrimitiveType(), EPT_TRIANGLES);
    EXPECT_EQ(read.getIndexCount(), 9u);
    EXPECT_EQ(read.getVertexStart(), 2u);
    EXPECT_EQ(read.getOffset(), 4u);
    EXPECT_EQ(read.getVertexEnd(), 50u);
    EXPECT_EQ(read.getIndexType(), EIT_32BIT);
}

TEST(PrimitiveStream, MissingIndexedFieldsKeepTheirValues) {
    boost::intrusive_ptr<IBuffer> indices = createFakeBuffer(EBT_INDEX, EBU_STATIC, 64, nullptr, true);
    SAttributesHolder holder;
    holder.attributes->addEnum("PrimitiveType", "Lines", getStringsInternal(static_cast<const E_PRIMITIVE_TYPE*>(0)),
                               false);
    holder.attributes->addInt("IndexCount", 6, false);
    // The set holds only the type and the count. The kept offset and index type still take part in
    // the range: 4 + 6 * 2 = 16 bytes, well inside the 64.
    CPrimitiveStream read(indices, 4, 0, 0, 30, EIT_16BIT, EPT_POINTS);
    read.deserializeAttributes(holder.attributes);
    EXPECT_EQ(read.getPrimitiveType(), EPT_LINES);
    EXPECT_EQ(read.getIndexCount(), 6u);
    EXPECT_EQ(read.getIndexType(), EIT_16BIT);
    EXPECT_EQ(read.getOffset(), 4u);
    EXPECT_EQ(read.getVertexEnd(), 30u);
}

TEST(PrimitiveStream, ValuesThatCannotStandAreLoggedAndIgnored) {
    // The null pointers are never followed. Their type alone selects the overload, which returns
    // the list of names for that enum.
    const char* const* primitiveNames = getStringsInternal(static_cast<const E_PRIMITIVE_TYPE*>(0));
    const char* const* indexNames = getStringsInternal(static_cast<const E_INDEX_TYPE*>(0));
    boost::intrusive_ptr<IBuffer> indices = createFakeBuffer(EBT_INDEX, EBU_STATIC, 64, nullptr, true);
    // One logger serves all the blocks below and keeps collecting, so each block looks for a
    // message that no earlier block expects.
    CCaptureLogger log;

    // Unknown names and negative numbers.
    {
        SAttributesHolder holder;
        holder.attributes->addString("PrimitiveType", "Hexagons", false);
        holder.attributes->addInt("IndexCount", -3, false);
        holder.attributes->addInt("VertexStart", -1, false);
        holder.attributes->addString("IndexType", "u64", false);
        holder.attributes->addInt("Offset", -8, false);
        // The starting values form a valid range themselves, 2 + 10 * 2 = 22 bytes of 64, so
        // keeping them raises no range error that could hide the cause under test.
        CPrimitiveStream read(indices, 2, 10, 1, 0, EIT_16BIT, EPT_LINES);
        read.deserializeAttributes(holder.attributes);
        EXPECT_EQ(read.getPrimitiveType(), EPT_LINES);
        EXPECT_EQ(read.getIndexCount(), 10u);
        EXPECT_EQ(read.getVertexStart(), 1u);
        EXPECT_EQ(read.getIndexType(), EIT_16BIT);
        EXPECT_EQ(read.getOffset(), 2u);
        EXPECT_TRUE(log.contains("unknown primitive type", ELL_ERROR));
        EXPECT_TRUE(log.contains("unknown index type", ELL_ERROR));
        // The negative VertexStart and Offset are checked through their unchanged values only, not
        // through a message.
        EXPECT_TRUE(log.contains("negative IndexCount", ELL_ERROR));
    }
    // 17 u32 indices at offset 0 need 68 bytes of the 64: refused whole.
    {
        SAttributesHolder holder;
        holder.attributes->addEnum("PrimitiveType", "Triangles", primitiveNames, false);
        holder.attributes->addEnum("IndexType", "u32", indexNames, false);
        holder.attributes->addInt("Offset", 0, false);
        holder.attributes->addInt("IndexCount", 17, false);
        // Offset 0 and u32 would fit together with the old count, 6 * 4 = 24 bytes, yet they are
        // not taken either. The three fields are judged as one range, so the stream never mixes
        // old and new values.
        CPrimitiveStream read(indices, 4, 6, 0, 0, EIT_16BIT, EPT_TRIANGLES);
        read.deserializeAttributes(holder.attributes);
        EXPECT_EQ(read.getIndexCount(), 6u);
        EXPECT_EQ(read.getOffset(), 4u);
        EXPECT_EQ(read.getIndexType(), EIT_16BIT);
        EXPECT_TRUE(log.contains("run past the 64-byte index buffer", ELL_ERROR));
    }
    // Exactly filling the buffer is fine.
    {
        SAttributesHolder holder;
        holder.attributes->addEnum("IndexType", "u32", indexNames, false);
        holder.attributes->addInt("Offset", 4, false);
        holder.attributes->addInt("IndexCount", 15, false);
        // The new index type has to be used for the check: 4 + 15 * 4 = 64 bytes, the size of the
        // buffer. One more index would run past it.
        CPrimitiveStream read(indices, 0, 0, 0, 0, EIT_16BIT, EPT_TRIANGLES);
        read.deserializeAttributes(holder.attributes);
        EXPECT_EQ(read.getIndexCount(), 15u);
        EXPECT_EQ(read.getOffset(), 4u);
    }
}

} // namespace
