// What a buffer does on its client copy before any driver binds it: the
// initial flags, mappings, copy and clone. These hold for every driver's
// buffers, so they run once per driver in BufferDrivers.
#include "CAllocationRecorder.h"
#include "support/video/CFakeDriverBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::test;

namespace client_buffer_test {
namespace {

// The signature shared by the driver factories. The fixture calls through this pointer, so the
// tests only see IBuffer and a driver needs no test code beyond its row in the table.
typedef boost::intrusive_ptr<IBuffer> (*BufferMaker)(E_BUFFER_TYPE type, u8 usage, u32 size, void* data,
                                                     bool takeOwnership);

// The name ends up in the generated test names, so it must be unique in the table and hold nothing
// but letters, digits and underscores, as GoogleTest requires.
struct SBufferDriver {
    const char* name;
    BufferMaker create;
};

// The wrapper is needed because createFakeBuffer returns a pointer to the concrete fake class, and
// a function pointer converts only when its return type matches exactly. The conversion to IBuffer
// happens in the return.
boost::intrusive_ptr<IBuffer> makeFakeBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data, bool take) {
    return createFakeBuffer(type, usage, size, data, take);
}

// A driver's createBuffer joins this list when the driver exists.
const SBufferDriver BufferDrivers[] = {
    {"FakeDriver", &makeFakeBuffer},
};

class ClientBuffer : public testing::TestWithParam<SBufferDriver> {
protected:
    // GetParam is only valid while a parameterised test is running, so this must be called from a
    // TEST_P body.
    boost::intrusive_ptr<IBuffer> create(E_BUFFER_TYPE type, u8 usage, u32 size, void* data, bool take) {
        return GetParam().create(type, usage, size, data, take);
    }
};

const u32 Size = 8;

TEST_P(ClientBuffer, ConstructorMarksDataToUploadDirty) {
    // Dirty means there is something to upload: it takes a non-null pointer, a non-zero size and a
    // usage other than client memory. The last three rows each break one of these conditions.
    struct SRow {
        u32 size;
        u8 usage;
        bool data;
        bool dirty;
    } rows[] = {
        {Size, EBU_STATIC, true, true},
        {Size, EBU_STREAM, true, true},
        {Size, IBuffer::USAGE_CLIENT_MEMORY, true, false},
        {Size, EBU_STATIC, false, false},
        {0, EBU_STATIC, true, false},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE("size " + std::to_string(row.size) + ", usage " + std::to_string(row.usage));
        // Declared before the buffer, which only borrows it, so that the array is destroyed after
        // its borrower.
        u8 bytes[Size] = {};
        boost::intrusive_ptr<IBuffer> buffer = create(EBT_INDEX, row.usage, row.size, row.data ? bytes : nullptr, false);
        EXPECT_EQ(buffer->hasFlag(IBuffer::EF_DIRTY), row.dirty);
        EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_OWNS_DATA)) << "ownership comes from the flags byte";
        EXPECT_EQ(buffer->getMapState(), 0);
        EXPECT_EQ(buffer->getType(), EBT_INDEX);
        EXPECT_EQ(buffer->getUsage(), row.usage);
    }
    // With the last argument true the buffer takes over the array, so the test must not delete it.
    boost::intrusive_ptr<IBuffer> owner = create(EBT_VERTEX, EBU_STATIC, Size, new u8[Size], true);
    EXPECT_TRUE(owner->hasFlag(IBuffer::EF_OWNS_DATA));
    EXPECT_EQ(owner->getReferenceCount(), 1) << "counted from 0; the holder took the only reference";
}

TEST_P(ClientBuffer, EveryAccessMapsTheClientCopy) {
    u8 bytes[Size] = {};
    boost::intrusive_ptr<IBuffer> buffer = create(EBT_VERTEX, EBU_DYNAMIC, Size, bytes, false);
    for (u32 access = 0; access <= 5; ++access) {
        EXPECT_EQ(buffer->map(static_cast<E_BUFFER_MAP_ACCESS>(access)), bytes) << access;
        // The access is stored above the low five bits and one held mapping adds 1: access 2 gives
        // 2 * 32 + 1 = 65. Each pass unmaps before the next one maps.
        EXPECT_EQ(buffer->getMapState(), access * 32 + 1) << access;
        buffer->unmap();
    }
    // The const reference selects the overload of map that takes the read-only access enum.
    const IBuffer& readOnly = *buffer;
    for (u32 access = 0; access <= 1; ++access) {
        EXPECT_EQ(readOnly.map(static_cast<E_BUFFER_READ_MAP_ACCESS>(access)), bytes) << access;
        readOnly.unmap();
    }
    EXPECT_EQ(buffer->getMapState(), 0);

    boost::intrusive_ptr<IBuffer> empty = create(EBT_VERTEX, EBU_STATIC, Size, nullptr, true);
    EXPECT_EQ(empty->map(EBMA_CLIENT_WRITE), nullptr);
    EXPECT_EQ(static_cast<const IBuffer&>(*empty).map(EBRMA_CURRENT), nullptr);
    EXPECT_EQ(empty->getMapState(), 0) << "a failed mapping needs no unmap";
}

TEST_P(ClientBuffer, CopyMakesBorrowedDataPrivate) {
    u8 borrowed[Size] = {9, 8, 7, 6, 5, 4, 3, 2};
    boost::intrusive_ptr<IBuffer> buffer = create(EBT_VERTEX, EBU_STATIC, Size, borrowed, false);
    ASSERT_TRUE(buffer->copy());
    EXPECT_NE(buffer->getData(), borrowed);
    EXPECT_EQ(std::memcmp(buffer->getData(), borrowed, Size), 0);
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_OWNS_DATA));
    EXPECT_FALSE(buffer->copy()) << "already private";

    boost::intrusive_ptr<IBuffer> empty = create(EBT_VERTEX, EBU_STATIC, 0, borrowed, false);
    boost::intrusive_ptr<IBuffer> sizeOnly = create(EBT_VERTEX, EBU_STATIC, Size, nullptr, true);
    // Created after both buffers, so that their own construction is not recorded and the list
    // shows only what the refused copies allocate.
    CAllocationRecorder recorder;
    EXPECT_FALSE(empty->copy()) << "size 0";
    EXPECT_FALSE(sizeOnly->copy()) << "a size but no client copy";
    EXPECT_TRUE(recorder.allocations().empty());
}

TEST_P(ClientBuffer, CloneOwnsACopyOnlyWhenTheSourceOwnsItsData) {
    u8* data = new u8[Size];
    // Yields 0, 3, 6 up to 21, so a clone that was zeroed or shifted would fail the comparison.
    for (u32 i = 0; i < Size; ++i)
        data[i] = static_cast<u8>(3 * i);
    boost::intrusive_ptr<IBuffer> owner = create(EBT_VERTEX, EBU_STATIC, Size, data, true);
    boost::intrusive_ptr<IBuffer> ownClone = owner->clone();
    ASSERT_TRUE(ownClone);
    EXPECT_NE(ownClone->getData(), owner->getData());
    EXPECT_EQ(std::memcmp(ownClone->getData(), owner->getData(), Size), 0);
    EXPECT_TRUE(ownClone->hasFlag(IBuffer::EF_OWNS_DATA));
    EXPECT_EQ(ownClone->getSize(), Size);
    EXPECT_EQ(ownClone->getUsage(), EBU_STATIC);

    u8 borrowed[Size] = {};
    // Type and usage differ from the first case, so a clone with fixed values could not pass both.
    boost::intrusive_ptr<IBuffer> borrower = create(EBT_INDEX, EBU_DYNAMIC, Size, borrowed, false);
    boost::intrusive_ptr<IBuffer> borrowedClone = borrower->clone();
    ASSERT_TRUE(borrowedClone);
    // The clone borrows the same array, which therefore has to outlive the source and the clone
    // alike.
    EXPECT_EQ(borrowedClone->getData(), borrowed);
    EXPECT_FALSE(borrowedClone->hasFlag(IBuffer::EF_OWNS_DATA));
    EXPECT_EQ(borrowedClone->getType(), EBT_INDEX);
    EXPECT_EQ(borrowedClone->getUsage(), EBU_DYNAMIC);
}

// Runs each TEST_P above once per table row and uses the row's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(BufferDrivers, ClientBuffer, testing::ValuesIn(BufferDrivers),
                         [](const testing::TestParamInfo<SBufferDriver>& info) { return info.param.name; });

} // namespace
} // namespace client_buffer_test
