// Which copy each mapping reaches, the flags it leaves, nesting, stale-copy
// refresh and reset, over the fake driver buffer, whose flags a test can set.
#include "CAllocationRecorder.h"
#include "support/video/CFakeDriverBuffer.h"

#include "support/CCaptureLogger.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/buffer/SMapBufferWrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::test;

namespace {

const u32 Size = 8;
const u8 Dirty = IBuffer::EF_DIRTY;
const u8 Stale = IBuffer::EF_STALE_CLIENT_COPY;
const u8 Owns = IBuffer::EF_OWNS_DATA;

// A buffer in one of the states the mapping tables walk: with or without a
// driver object and a client copy, of usage Static or client memory. Dirty
// is cleared afterwards so that a test sees what the mapping itself sets.
boost::intrusive_ptr<CFakeDriverBuffer> makeBuffer(bool driverObject, bool clientData, bool clientMemory) {
    const u8 usage = clientMemory ? IBuffer::USAGE_CLIENT_MEMORY : u8(EBU_STATIC);
    // The buffer takes this array over (the last argument of createFakeBuffer), so the tests do
    // not free it. Its bytes are 1 to 8, which lets a test tell the client copy from other
    // contents.
    u8* data = new u8[Size];
    for (u32 i = 0; i < Size; ++i)
        data[i] = static_cast<u8>(i + 1);
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = createFakeBuffer(EBT_VERTEX, usage, Size, data, true);
    // bindImpl gets true just for the state with a driver object and no client copy. Without a
    // driver object, a reset to null drops the data but keeps the size, so that state is a sized
    // buffer with nothing to map.
    if (driverObject)
        buffer->bindImpl(!clientData);
    else if (!clientData)
        buffer->reset(Size, 0, true);
    // The first argument holds the flags to set, the second those to clear. This has to come last,
    // since the steps above can set dirty themselves.
    buffer->forceFlags(0, Dirty);
    return buffer;
}

std::string describe(bool driver, bool client, bool clientMemory) {
    return std::string(driver ? "driver object" : "no driver object") + ", " +
           (client ? "client copy" : "no client copy") + ", " + (clientMemory ? "client-memory usage" : "static");
}

// One row per buffer state; per access 0..5, the copy a write mapping reaches
// (D driver, C client copy, N null) and whether it leaves the buffer dirty.
struct SWriteRow {
    // target and dirty are indexed by the access number, so each needs six characters.
    bool driver, client, clientMemory;
    const char* target;
    const char* dirty;
};

// Dirty means that the client copy has changes the driver object lacks. In the first row accesses
// 0 to 3 reach the driver and stay clean, while 4 and 5 write the client copy and set dirty. With
// client-memory usage no row sets it. Without a client copy, 4 and 5 fall back to the driver.
const SWriteRow WriteRows[] = {
    {true, true, false, "DDDDCC", "000011"},
    {true, true, true, "DDDDCC", "000000"},
    {true, false, false, "DDDDDD", "000000"},
    {true, false, true, "DDDDDD", "000000"},
    {false, true, false, "CCCCCC", "111111"},
    {false, true, true, "CCCCCC", "000000"},
    {false, false, false, "NNNNNN", "000000"},
    {false, false, true, "NNNNNN", "000000"},
};

TEST(BufferMapping, WriteMappingReachesTheCopyTheAccessAsksFor) {
    for (const SWriteRow& row : WriteRows) {
        for (u32 access = 0; access <= 5; ++access) {
            SCOPED_TRACE(describe(row.driver, row.client, row.clientMemory) + ", access " + std::to_string(access));
            boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(row.driver, row.client, row.clientMemory);
            void* p = buffer->map(static_cast<E_BUFFER_MAP_ACCESS>(access));
            switch (row.target[access]) {
            case 'D':
                EXPECT_EQ(p, buffer->driverStorage().data());
                // The driver is asked for a write in each case: bit 1 is forced on and only bit 0
                // of the access is kept, so 0 and 4 become 2, and 1 and 5 become 3. The map state
                // holds that access times 32 plus the nesting count, here 2 * 32 + 1 = 65 or 3 *
                // 32 + 1 = 97.
                EXPECT_EQ(buffer->lastMapImplAccess(), 2u | (access & 1));
                EXPECT_EQ(buffer->getMapState(), (2u | (access & 1)) * 32 + 1);
                EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_DRIVER_MAPPED));
                break;
            case 'C':
                EXPECT_EQ(p, buffer->getData());
                EXPECT_EQ(buffer->mapImplCalls(), 0);
                // On the client copy the access is stored as asked: access 4 gives 4 * 32 + 1 =
                // 129.
                EXPECT_EQ(buffer->getMapState(), access * 32 + 1);
                break;
            default:
                EXPECT_EQ(p, nullptr);
                // A mapping that fails opens no level, so no unmap is owed for it.
                EXPECT_EQ(buffer->getMapState(), 0);
            }
            // Checked while the mapping is still open, because it is map, not unmap, that sets
            // dirty.
            EXPECT_EQ(buffer->hasFlag(IBuffer::EF_DIRTY), row.dirty[access] == '1');
            if (p)
                buffer->unmap();
            EXPECT_EQ(buffer->getMapState(), 0);
            EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DRIVER_MAPPED));
        }
    }
}

// Per buffer state (dirty included); per read access 0 and 1, the copy reached.
struct SReadRow {
    bool driver, client, dirty;
    const char* target;
};

// Access 0 is the cheapest read, access 1 the current one. When clean with both copies, the
// cheapest goes to the driver and the current one to the client copy. When dirty, the driver copy
// is out of date, so both go to the client copy, and with no client copy there is nothing valid to
// give.
const SReadRow ReadRows[] = {
    {true, true, false, "DC"},
    {true, true, true, "CC"},
    {true, false, false, "DD"},
    {true, false, true, "NN"},
    {false, true, false, "CC"},
    {false, true, true, "CC"},
    {false, false, false, "NN"},
};

TEST(BufferMapping, ReadMappingReachesTheCheapestOrCurrentCopy) {
    for (const SReadRow& row : ReadRows) {
        for (u32 access = 0; access <= 1; ++access) {
            SCOPED_TRACE(describe(row.driver, row.client, false) + (row.dirty ? ", dirty" : ", clean") + ", access " +
                         std::to_string(access));
            boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(row.driver, row.client, false);
            // makeBuffer has cleared dirty, so the flag is set again here for the rows that want
            // it.
            buffer->forceFlags(row.dirty ? Dirty : 0, 0);
            const IBuffer& readOnly = *buffer;
            // The peek gives the client copy exactly where the cheapest read
            // mapping would, and nothing where it would reach the driver.
            if (access == EBRMA_CHEAPEST) {
                // Has to run before the mapping below, since the peek gives null once a mapping is
                // open.
                EXPECT_EQ(readOnly.peekCheapestRead(), row.target[access] == 'C' ? buffer->getData() : nullptr);
            }
            const void* p = readOnly.map(static_cast<E_BUFFER_READ_MAP_ACCESS>(access));
            EXPECT_EQ(readOnly.peekCheapestRead(), nullptr) << "an open mapping is the caller's to nest";
            switch (row.target[access]) {
            case 'D':
                EXPECT_EQ(p, buffer->driverStorage().data());
                // Both read kinds ask the driver for access 0, and that 0 is what the state keeps.
                // So even the current read of a buffer with only a driver copy has the state 0 *
                // 32 + 1 = 1.
                EXPECT_EQ(buffer->lastMapImplAccess(), 0u);
                EXPECT_EQ(buffer->getMapState(), 1);
                break;
            case 'C':
                EXPECT_EQ(p, buffer->getData());
                EXPECT_EQ(buffer->mapImplCalls(), 0);
                // The client copy keeps the read kind in the state: 1 for the cheapest read, 33
                // for the current one.
                EXPECT_EQ(buffer->getMapState(), access * 32 + 1);
                break;
            default:
                EXPECT_EQ(p, nullptr);
                EXPECT_EQ(buffer->getMapState(), 0);
            }
            EXPECT_EQ(buffer->hasFlag(IBuffer::EF_DIRTY), row.dirty) << "a read never changes dirty";
            if (p)
                readOnly.unmap();
        }
    }
}

TEST(BufferMapping, CurrentReadRefreshesAClientCopyTheDriverWrotePast) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(true, true, false);
    {
        // The guard's scope ends the write before the stale flag is checked. The fill value 0xAB
        // does not occur in the client copy, which holds 1 to 8.
        SMapBufferWrite<u8> write(buffer, EBMA_WRITE);
        ASSERT_EQ(write.get(), buffer->driverStorage().data());
        std::memset(write.get(), 0xAB, Size);
    }
    ASSERT_TRUE(buffer->hasFlag(IBuffer::EF_STALE_CLIENT_COPY));
    // Kept across the refresh to show that the refresh writes into the same array and does not
    // replace it.
    const u8* client = static_cast<const u8*>(buffer->getData());

    {
        SMapBufferRead<u8> cheapest(buffer, EBRMA_CHEAPEST);
        EXPECT_EQ(cheapest.get(), buffer->driverStorage().data()) << "kind 0 reads the driver copy as it is";
    }
    EXPECT_EQ(client[0], 1) << "kind 0 does not refresh";
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_STALE_CLIENT_COPY));

    // The write guard and the cheapest read have already ended driver mappings of their own, so
    // the refresh is measured as a difference.
    const int unmapsBefore = buffer->unmapImplCalls();
    {
        // The refresh maps the driver copy for reading (access 0), copies it over the client copy
        // and unmaps it, all before the guard gets its address. What stays open is a mapping of
        // the client copy: 0x21 is read kind 1 times 32 plus one level.
        SMapBufferRead<u8> current(buffer, EBRMA_CURRENT);
        EXPECT_EQ(current.get(), client);
        EXPECT_EQ(buffer->getMapState(), 0x21);
        EXPECT_EQ(buffer->lastMapImplAccess(), 0u);
        EXPECT_EQ(buffer->unmapImplCalls(), unmapsBefore + 1) << "the refresh ends its driver mapping";
        EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DRIVER_MAPPED));
        for (u32 i = 0; i < Size; ++i)
            EXPECT_EQ(current[i], 0xAB) << i;
    }
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_STALE_CLIENT_COPY));
    EXPECT_EQ(buffer->getMapState(), 0);
}

TEST(BufferMapping, NestedMappingsShareTheOuterAddressAndAccess) {
    // On the client copy: the outer access stays, nesting does not touch dirty.
    boost::intrusive_ptr<CFakeDriverBuffer> client = makeBuffer(false, true, false);
    void* outer = client->map(EBMA_CLIENT_WRITE);
    // The outer write mapping has set dirty. It is cleared here so that the check below would
    // notice a nested mapping setting it again.
    client->forceFlags(0, Dirty);
    EXPECT_EQ(client->map(EBMA_WRITE), outer);
    EXPECT_EQ(static_cast<const IBuffer&>(*client).map(EBRMA_CURRENT), outer);
    // Three levels are open, and the access is still the outer one, 4: 4 * 32 + 3 = 131. The
    // accesses asked for by the two inner mappings are not recorded.
    EXPECT_EQ(client->getMapState(), 4 * 32 + 3);
    EXPECT_FALSE(client->hasFlag(IBuffer::EF_DIRTY));
    client->unmap();
    client->unmap();
    EXPECT_EQ(client->getMapState(), 4 * 32 + 1) << "mapped until the last unmap";
    client->unmap();
    EXPECT_EQ(client->getMapState(), 0);

    // Through the driver: nested maps return the driver address, and only
    // the last unmap ends the driver mapping.
    boost::intrusive_ptr<CFakeDriverBuffer> driver = makeBuffer(true, true, false);
    void* mapped = driver->map(EBMA_READ_WRITE);
    // On its own this access would reach the client copy, as the write table shows. Nested, it
    // must give the driver address, or two callers would write to different copies of the same
    // buffer.
    EXPECT_EQ(driver->map(EBMA_CLIENT_WRITE), mapped);
    EXPECT_EQ(driver->mapImplCalls(), 1);
    driver->unmap();
    EXPECT_EQ(driver->unmapImplCalls(), 0);
    EXPECT_TRUE(driver->isMapped());
    driver->unmap();
    EXPECT_EQ(driver->unmapImplCalls(), 1);
    EXPECT_FALSE(driver->isMapped());
}

TEST(BufferMapping, ThirtyOneNestedMappingsAreTheLimit) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(false, true, false);
    // The nesting count has the low 5 bits of the map state, so 31 is the most it can hold. One
    // more on 4 * 32 + 31 = 159 would give 160, which reads as access 5 with no level open.
    for (int i = 0; i < IBuffer::MAX_MAP_NESTING; ++i)
        ASSERT_EQ(buffer->map(EBMA_CLIENT_WRITE), buffer->getData()) << i;
    EXPECT_EQ(buffer->getMapState(), 4 * 32 + 31);
#ifdef NDEBUG
    // With NDEBUG the extra mapping is refused with a logged error and a null address. Otherwise
    // it ends the process, which the death test runs in a child, so the count in this process
    // stays at 31 in both builds.
    CCaptureLogger log;
    EXPECT_EQ(buffer->map(EBMA_CLIENT_WRITE), nullptr);
    EXPECT_TRUE(log.contains("more than 31", ELL_ERROR));
    EXPECT_EQ(buffer->getMapState(), 4 * 32 + 31) << "the access bits are left intact";
#else
    // This style starts the test program anew for the child instead of going on from a bare fork,
    // which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(buffer->map(EBMA_CLIENT_WRITE), "mapped more than 31 times");
#endif
    // Exactly 31 unmaps are owed: the refused mapping opened no level.
    for (int i = 0; i < IBuffer::MAX_MAP_NESTING; ++i)
        buffer->unmap();
    EXPECT_EQ(buffer->getMapState(), 0);
}

TEST(BufferMapping, MappingNeverAllocates) {
    boost::intrusive_ptr<CFakeDriverBuffer> bound = makeBuffer(true, true, false);
    boost::intrusive_ptr<CFakeDriverBuffer> clientOnly = makeBuffer(false, true, false);
    boost::intrusive_ptr<CFakeDriverBuffer> driverOnly = makeBuffer(true, false, false);

    // Started after the three buffers are made, because making them allocates.
    CAllocationRecorder recorder;
    for (IBuffer* buffer : {static_cast<IBuffer*>(bound.get()), static_cast<IBuffer*>(clientOnly.get()),
                            static_cast<IBuffer*>(driverOnly.get())}) {
        for (u32 access = 0; access <= 5; ++access) {
            // Tested for null before the nested map and the two unmaps, so that only levels which
            // were opened are ended.
            if (buffer->map(static_cast<E_BUFFER_MAP_ACCESS>(access))) {
                buffer->map(EBMA_CLIENT_READ_WRITE); // nested
                buffer->unmap();
                buffer->unmap();
            }
        }
        const IBuffer& readOnly = *buffer;
        for (u32 access = 0; access <= 1; ++access)
            if (readOnly.map(static_cast<E_BUFFER_READ_MAP_ACCESS>(access)))
                readOnly.unmap();
    }
    // A write through the driver leaves the client copy stale; the read after
    // it refreshes the copy in place.
    bound->map(EBMA_WRITE);
    bound->unmap();
    // Without a stale copy the read below would have nothing to refresh, and the test would pass
    // without covering that path.
    ASSERT_TRUE(bound->hasFlag(IBuffer::EF_STALE_CLIENT_COPY));
    {
        SMapBufferRead<u8> refresh(bound, EBRMA_CURRENT);
        EXPECT_TRUE(refresh);
    }
    EXPECT_TRUE(recorder.allocations().empty()) << recorder.allocations().size() << " allocations";
}

TEST(BufferMapping, GuardsUnmapOnlyWhatTheyMapped) {
    boost::intrusive_ptr<CFakeDriverBuffer> empty = makeBuffer(false, false, false);
    {
        // Mapping a buffer without any data gives null, and the guard then tests false and must
        // not unmap. The same holds for a guard made on a null buffer pointer.
        SMapBufferWrite<u8> write(empty, EBMA_CLIENT_WRITE);
        EXPECT_FALSE(write);
        SMapBufferRead<u8> read(static_cast<const IBuffer*>(nullptr), EBRMA_CURRENT);
        EXPECT_FALSE(read);
    }
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(false, true, false);
    void* outer = buffer->map(EBMA_CLIENT_WRITE);
    {
        // Nested in the open write mapping, so the guard gets the outer address whatever read kind
        // it asks for. The index counts u16 elements: read[1] covers bytes 2 and 3 of the buffer.
        SMapBufferRead<u16> read(buffer, EBRMA_CHEAPEST);
        EXPECT_EQ(read.get(), outer);
        EXPECT_EQ(read[1], 0x0403) << "typed access, little-endian bytes 3 and 4";
    }
    EXPECT_EQ(buffer->getMapNesting(), 1) << "the guard ended only its own level";
    // The outer level was opened by hand and has no guard, so it is ended by hand.
    buffer->unmap();
}

// The reset table. Initial data: an owned array, a borrowed array, or none.
enum EInitial { OWNED, BORROWED, EMPTY };
// Argument data: null, the current address, or another array.
enum EArgument { NUL, SAME, OTHER };

// The first fields give the buffer's start state and the arguments of reset; take says whether the
// buffer becomes the owner of the argument. The rest is the state right after the call.
struct SResetRow {
    const char* name;
    EInitial initial;
    bool clientMemory;
    u32 size;
    EArgument data;
    bool take;
    // Expected:
    EArgument dataAfter; // NUL, SAME (the old array) or OTHER
    u32 sizeAfter;
    // owns is also true when the data ends up null. staleCleared is the opposite of the flag
    // afterwards, as the test sets stale beforehand. oldFreed covers frees by reset itself, not by
    // the destructor.
    bool owns, dirty, staleCleared, oldFreed;
};

// A non-null new address sets dirty and keeps stale; a null result clears stale, as no copy is
// left to be out of date. Going from data to null sets dirty only if the size changes: 8 to 8
// stays clean, 8 to 16 does not. Client-memory usage keeps dirty off throughout. The same non-null
// address changes only size and ownership.
const SResetRow ResetRows[] = {
    // size 0
    {"owned to 0", OWNED, false, 0, NUL, false, NUL, 0, true, true, true, true},
    {"owned to 0, client memory", OWNED, true, 0, NUL, false, NUL, 0, true, false, true, true},
    {"borrowed to 0", BORROWED, false, 0, NUL, true, NUL, 0, true, false, true, false},
    {"none to 0 ignores the data", EMPTY, false, 0, OTHER, true, NUL, 0, true, false, true, false},
    // same address
    {"owned, same address, give away", OWNED, false, 16, SAME, false, SAME, 16, false, false, false, false},
    {"borrowed, same address, take", BORROWED, false, 16, SAME, true, SAME, 16, true, false, false, false},
    {"none, null again with a size", EMPTY, false, 16, NUL, false, NUL, 16, true, false, true, false},
    // new address, non-null
    {"owned to other, take", OWNED, false, Size, OTHER, true, OTHER, Size, true, true, false, true},
    {"borrowed to other, borrow", BORROWED, false, Size, OTHER, false, OTHER, Size, false, true, false, false},
    {"none to other, take", EMPTY, false, Size, OTHER, true, OTHER, Size, true, true, false, false},
    {"owned to other, client memory", OWNED, true, Size, OTHER, false, OTHER, Size, false, false, false, true},
    {"borrowed to other, client memory", BORROWED, true, Size, OTHER, true, OTHER, Size, true, false, false, false},
    // new address, null
    {"owned to null, same size", OWNED, false, Size, NUL, false, NUL, Size, true, false, true, true},
    {"owned to null, new size", OWNED, false, 16, NUL, false, NUL, 16, true, true, true, true},
    {"owned to null, new size, client memory", OWNED, true, 16, NUL, false, NUL, 16, true, false, true, true},
};

TEST(Buffer, ResetFollowsTheTable) {
    for (const SResetRow& row : ResetRows) {
        SCOPED_TRACE(row.name);
        u8* old = row.initial == EMPTY ? nullptr : new u8[Size];
        u8* other = new u8[16];
        const u8 usage = row.clientMemory ? IBuffer::USAGE_CLIENT_MEMORY : u8(EBU_STATIC);
        // Made after both arrays and before the buffer, and outliving it, so that it records frees
        // by reset as well as by the buffer's destructor.
        CAllocationRecorder recorder;
        {
            boost::intrusive_ptr<CFakeDriverBuffer> buffer = createFakeBuffer(
                EBT_VERTEX, usage, old ? Size : 0, old, row.initial != BORROWED);
            // Both flags start opposite to what reset may do to them: stale on, to see it cleared,
            // and dirty off, to see it set.
            buffer->forceFlags(Stale, Dirty);
            void* argument = row.data == NUL ? nullptr : row.data == SAME ? old : other;
            buffer->reset(row.size, argument, row.take);

            void* expected = row.dataAfter == NUL ? nullptr : row.dataAfter == SAME ? old : other;
            EXPECT_EQ(buffer->getData(), expected);
            EXPECT_EQ(buffer->getSize(), row.sizeAfter);
            EXPECT_EQ(buffer->hasFlag(IBuffer::EF_OWNS_DATA), row.owns);
            EXPECT_EQ(buffer->hasFlag(IBuffer::EF_DIRTY), row.dirty);
            EXPECT_EQ(!buffer->hasFlag(IBuffer::EF_STALE_CLIENT_COPY), row.staleCleared);
            // Has to be asked while the buffer is alive; its destructor frees the data it owns,
            // which would then look like a free by reset.
            EXPECT_EQ(old && recorder.wasFreed(old), row.oldFreed);
        }
        // Whatever the buffer did not free is the test's to free.
        if (old && !recorder.wasFreed(old))
            delete[] old;
        // In the rows that hand this array over, the destructor has freed it by now. In the
        // others, such as the reset to size 0 that ignores its data, it is still allocated.
        if (!recorder.wasFreed(other))
            delete[] other;
    }
}

// Batching keeps what the peeks gave and the sizes while the state count
// stands still: every change a peek or a size check could see moves it,
// and peeking does not.
TEST(Buffer, StateCountMovesOnEveryChangeAPeekCanSee) {
    typedef void (*TStep)(CFakeDriverBuffer& buffer, u8* other);
    struct SRow {
        const char* what;
        // setup, if not null, brings the buffer into the state the change starts from. It runs
        // before the count is read, so its own edits do not count.
        TStep setup;
        TStep change;
    };
    const TStep mapWrite = [](CFakeDriverBuffer& b, u8*) { b.map(EBMA_CLIENT_WRITE); };
    const SRow rows[] = {
        {"write mapping", 0, mapWrite},
        {"read mapping", 0, [](CFakeDriverBuffer& b, u8*) { static_cast<const IBuffer&>(b).map(EBRMA_CHEAPEST); }},
        {"nested mapping", mapWrite, mapWrite},
        {"nested unmap",
         [](CFakeDriverBuffer& b, u8*) {
             b.map(EBMA_CLIENT_WRITE);
             b.map(EBMA_CLIENT_WRITE);
         },
         [](CFakeDriverBuffer& b, u8*) { b.unmap(); }},
        {"outer unmap", mapWrite, [](CFakeDriverBuffer& b, u8*) { b.unmap(); }},
        {"new data of the same size", 0, [](CFakeDriverBuffer& b, u8* other) { b.reset(Size, other, false); }},
        {"the same data, smaller", 0, [](CFakeDriverBuffer& b, u8*) { b.reset(Size / 2, b.getData(), true); }},
        {"another usage", 0, [](CFakeDriverBuffer& b, u8*) { b.changeUsage(EBU_DYNAMIC); }},
        {"a private copy", [](CFakeDriverBuffer& b, u8* other) { b.reset(Size, other, false); },
         [](CFakeDriverBuffer& b, u8*) { b.copy(); }},
        {"a driver object", 0, [](CFakeDriverBuffer& b, u8*) { b.bindImpl(false); }},
        {"flags", 0, [](CFakeDriverBuffer& b, u8*) { b.forceFlags(Dirty, 0); }},
    };
    // Lives on the stack, so the rows may only lend it: each reset to it passes false for take, or
    // the buffer would try to free it.
    u8 other[Size] = {};
    for (const SRow& row : rows) {
        boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(false, true, false);
        if (row.setup)
            row.setup(*buffer, other);
        // The count is static, shared by all buffers, so nothing but the change may touch a buffer
        // between the two readings.
        const u64 before = IBuffer::getStateEditCount();
        row.change(*buffer, other);
        // Only growth is asked for, not a step of one, so a change may count several edits.
        EXPECT_LT(before, IBuffer::getStateEditCount()) << row.what;
        // The rows end at different depths: a plain mapping leaves one level open, the nested
        // mapping two, the outer unmap none.
        while (buffer->isMapped())
            buffer->unmap();
    }
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = makeBuffer(false, true, false);
    const u64 before = IBuffer::getStateEditCount();
    // This buffer has only a client copy and no open mapping, so the first peek finds data and the
    // second finds nothing.
    EXPECT_NE(nullptr, buffer->peekCheapestRead());
    EXPECT_EQ(nullptr, buffer->peekOpenClientMapping());
    EXPECT_EQ(before, IBuffer::getStateEditCount()) << "peeks change nothing";
    // Drops the only reference, which destroys the buffer. The count must move here too, since a
    // kept peek would point to freed data.
    buffer = 0;
    const u64 destroyed = IBuffer::getStateEditCount();
    EXPECT_LT(before, destroyed) << "a destroyed buffer";
    const boost::intrusive_ptr<CFakeDriverBuffer> made = createFakeBuffer(EBT_INDEX, EBU_STATIC, Size, 0, false);
    EXPECT_LT(destroyed, IBuffer::getStateEditCount()) << "a new buffer";
}

TEST(Buffer, NameTablesEndWithNull) {
    // The null pointer only picks the overload by its type. The entry at the COUNT index must be
    // null, so that code walking a table can stop without knowing its length.
    const char* const* types = getStringsInternal(static_cast<const E_BUFFER_TYPE*>(nullptr));
    const char* const* usages = getStringsInternal(static_cast<const E_BUFFER_USAGE*>(nullptr));
    EXPECT_STREQ(types[EBT_VERTEX], "Vertex");
    EXPECT_STREQ(types[EBT_PIXEL_UNPACK], "Pixel Unpack");
    EXPECT_STREQ(types[EBT_TEXTURE_REFERENCE], "Texture Reference");
    EXPECT_EQ(types[EBT_COUNT], nullptr);
    EXPECT_STREQ(usages[EBU_STATIC], "Static");
    EXPECT_STREQ(usages[EBU_SYSTEM], "System");
    EXPECT_EQ(usages[EBU_COUNT], nullptr);
}

} // namespace
