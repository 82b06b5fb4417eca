// Stream sets: creation and their one block, interleaved layouts,
// homogeneity, repointing, copying between sets and the position box.
#include "CAllocationRecorder.h"
#include "support/video/CFakeDriverBuffer.h"

#include "support/CCaptureLogger.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::test;

namespace {

// The mask of a single attribute. The attribute number must be below 32, the width of the mask.
u32 bit(u32 attribute) { return 1u << attribute; }

// Lists the attributes in the order the streams are stored, so comparing the result with a row
// checks the sorting as well as the selection.
std::vector<u16> attributesOf(const CVertexStreams& set) {
    std::vector<u16> list;
    for (const SVertexStream* s = set.begin(); s != set.end(); ++s)
        list.push_back(s->getAttribute());
    return list;
}

// The buffer owns the new array. Its bytes are uninitialised, so a test that reads them has to
// write them first. The returned pointer holds the only reference, which the reference counts
// below rely on.
boost::intrusive_ptr<CFakeDriverBuffer> clientBuffer(u32 size) {
    return createFakeBuffer(EBT_VERTEX, EBU_STATIC, size, new u8[size], true);
}

TEST(VertexStreams, AllocateMakesOneUnusedStreamPerAttribute) {
    // Position is present in each row, even for mask 0. The transform count is the number of
    // texture coordinate streams, not the highest index: coordinates 0 and 3 give 2.
    struct SRow {
        const char* name;
        boost::intrusive_ptr<CVertexStreams> set;
        std::vector<u16> attributes;
        u8 transforms;
    } rows[] = {
        {"mask 0", CVertexStreams::allocate(0u), {EVA_POSITION}, 0},
        {"mask with texture coordinates", CVertexStreams::allocate(bit(EVA_TEXCOORD0) | bit(EVA_TEXCOORD3) | bit(EVA_COLOR0)),
         {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD3, EVA_COLOR0}, 2},
        {"two texture coordinates, bits 0, 30, 31 dropped",
         CVertexStreams::allocate(u8(2), bit(EVA_NORMAL) | bit(0) | bit(30) | bit(31)),
         {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_NORMAL}, 2},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        const CVertexStreams& set = *row.set;
        EXPECT_EQ(attributesOf(set), row.attributes);
        EXPECT_EQ(set.getStreamCount(), row.attributes.size());
        EXPECT_EQ(set.getTextureCoordTransformCount(), row.transforms);
        // A set without buffers counts as homogeneous and as having client data, since no stream
        // contradicts either.
        EXPECT_EQ(set.getFlags(), CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_CLIENT_DATA);
        EXPECT_EQ(set.getVertexCount(), 0u);
        EXPECT_EQ(set.getReferenceCount(), 1);
        // The active mask covers only streams with a buffer, unlike the attribute mask, which
        // tells what the set has room for.
        EXPECT_EQ(set.getActiveAttributeMask(), 0u);
        for (const SVertexStream* s = set.begin(); s != set.end(); ++s) {
            EXPECT_FALSE(s->getBuffer());
            EXPECT_EQ(s->getValueType(), SVertexStream::UNUSED_VALUE_TYPE);
            EXPECT_EQ(s->getComponentCount(), 0);
            EXPECT_EQ(s->getStride(), 0);
            EXPECT_EQ(s->getOffset(), 0u);
        }
        // The bound is inclusive because transform 0 belongs to the positions and the texture
        // coordinates follow from 1. The scale starts at 0, not 1, so it has to be filled in
        // before positions are marked as quantised, or they would all collapse onto the offset.
        for (u32 i = 0; i <= row.transforms; ++i) {
            EXPECT_EQ(set.getTransforms()[i].scale, core::vector3df(0, 0, 0));
            EXPECT_EQ(set.getTransforms()[i].offset, core::vector3df(0, 0, 0));
        }
    }
}

TEST(VertexStreams, OneBlockHoldsHeaderStreamsAndTransforms) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = clientBuffer(64);
    // Created after the buffer, so that the one recorded allocation is that of the set.
    CAllocationRecorder recorder;
    // Position, two texture coordinates and a normal make four streams. With three transforms the
    // block is 24 + 96 + 72 = 192 bytes.
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(u8(2), bit(EVA_NORMAL));
    // This has to be an ASSERT, because the lines below index the first entry.
    ASSERT_EQ(recorder.allocations().size(), 1u);
    // 24-byte header, four 24-byte streams, three 24-byte transforms.
    EXPECT_EQ(recorder.allocations()[0].size, 24u + 4 * 24 + 3 * 24);
    const u8* block = static_cast<const u8*>(recorder.allocations()[0].pointer);
    EXPECT_EQ(reinterpret_cast<const u8*>(set->begin()), block + 24);
    EXPECT_EQ(reinterpret_cast<const u8*>(set->getTransforms()), block + 24 + 4 * 24);
    // Each stream holds a buffer pointer, so the header size must stay a multiple of the pointer's
    // alignment. A new header field could break this.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(set->begin()) % alignof(void*), 0u);

    set->setupStreams(buffer, bit(EVA_POSITION) | bit(EVA_NORMAL));
    EXPECT_EQ(buffer->getReferenceCount(), 3) << "two streams hold the buffer";
    // Drops the only reference to the set. The streams live inside its block, so they have to
    // release their buffers before the block is freed.
    set.reset();
    EXPECT_TRUE(recorder.wasFreed(block));
    EXPECT_EQ(buffer->getReferenceCount(), 1) << "the streams dropped their references";
}

TEST(VertexStreams, InterleavedLayoutUsesDefaultTypes) {
    // Offsets add up the default sizes of the selected attributes: 12 bytes for a position or
    // normal, 8 for a texture coordinate, 4 for a colour, 16 for skin weights and 4 for skin
    // indices. The skinned row thus runs 0, 12, 24, 40 and ends at a stride of 44.
    struct SRow {
        const char* name;
        u32 mask;
        std::vector<u32> offsets; // of the selected attributes, in order
        u16 stride;
    } rows[] = {
        {"position, texcoord0, normal", bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_NORMAL), {0, 12, 20}, 32},
        {"position, colour", bit(EVA_POSITION) | bit(EVA_COLOR0), {0, 12}, 16},
        {"skinned", bit(EVA_POSITION) | bit(EVA_NORMAL) | bit(EVA_SKIN_WEIGHTS) | bit(EVA_SKIN_INDICES),
         {0, 12, 24, 40}, 44},
    };
    boost::intrusive_ptr<CFakeDriverBuffer> buffer = clientBuffer(256);
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Has more attributes than any row selects, so each row also shows that unselected streams
        // take no room in the layout.
        boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(
            bit(EVA_TEXCOORD0) | bit(EVA_NORMAL) | bit(EVA_COLOR0) | bit(EVA_SKIN_WEIGHTS) | bit(EVA_SKIN_INDICES));
        // A new set already carries the homogeneous flag. Clearing it first proves that
        // setupStreams sets it.
        set->setFlags(0);
        EXPECT_EQ(set->setupStreams(buffer, row.mask), row.stride);
        EXPECT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
        EXPECT_EQ(set->getActiveAttributeMask(), row.mask);
        // Advances for selected streams only, so the offsets of a row must be listed in the order
        // of the set.
        size_t next = 0;
        for (const SVertexStream* s = set->begin(); s != set->end(); ++s) {
            if (!(row.mask & bit(s->getAttribute()))) {
                EXPECT_FALSE(s->getBuffer()) << s->getAttribute();
                EXPECT_EQ(s->getValueType(), SVertexStream::UNUSED_VALUE_TYPE);
                continue;
            }
            // Stops before the offsets are read past their end, should a row list fewer than it
            // selects.
            ASSERT_LT(next, row.offsets.size());
            EXPECT_EQ(s->getOffset(), row.offsets[next++]) << s->getAttribute();
            EXPECT_EQ(s->getStride(), row.stride);
            EXPECT_EQ(s->getBuffer(), buffer);
        }
        // Catches a selected attribute that the set does not contain, which the loop alone would
        // pass over in silence.
        EXPECT_EQ(next, row.offsets.size());
    }
    boost::intrusive_ptr<CVertexStreams> colours = CVertexStreams::allocate(bit(EVA_COLOR0));
    colours->setupStreams(buffer, bit(EVA_POSITION) | bit(EVA_COLOR0));
    const SVertexStream* colour = colours->getStream(EVA_COLOR0);
    EXPECT_EQ(colour->getValueType(), EVAVT_UBYTE);
    EXPECT_EQ(colour->getComponentCount(), 4);
}

// Describes float3 values packed without gaps, 12 bytes apart. A null buffer is allowed and
// describes a stream without data.
SVertexStreamData streamData(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset) {
    SVertexStreamData data;
    data.buffer = buffer;
    data.offset = offset;
    data.valueType = EVAVT_FLOAT;
    data.componentCount = 3;
    data.stride = 12;
    return data;
}

TEST(VertexStreams, HomogeneityFlagAndQueryWalkTheStreamsDifferently) {
    boost::intrusive_ptr<IBuffer> a = clientBuffer(48);
    boost::intrusive_ptr<IBuffer> b = clientBuffer(48);
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(bit(EVA_TEXCOORD0) | bit(EVA_NORMAL));
    const u32 all = bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_NORMAL);

    // A, none, B: the bufferless stream separates A from B for the flag.
    const SVertexStreamData abData[] = {streamData(a, 0), streamData(0, 0), streamData(b, 0)};
    // The array has one entry per stream in the order of the set: position, texture coordinate,
    // normal. The last argument, when true, forces the set to count as not homogeneous.
    EXPECT_EQ(set->setupStreams(abData, bit(EVA_POSITION) | bit(EVA_NORMAL), false),
              bit(EVA_POSITION) | bit(EVA_NORMAL));
    // The flag compares neighbouring streams, and a pair with a bufferless member is no mismatch.
    // A and B never meet here, so the flag stays set although two buffers are in use.
    EXPECT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
    // The query compares the selected streams with the first buffer it finds instead, so A and B
    // do clash. Code that needs a single buffer must not take the flag as proof of one.
    EXPECT_FALSE(set->isHomogeneous(all));
    EXPECT_FALSE(set->isHomogeneous(bit(EVA_POSITION) | bit(EVA_TEXCOORD0))) << "a later stream without a buffer";
    EXPECT_TRUE(set->isHomogeneous(bit(EVA_TEXCOORD0) | bit(EVA_NORMAL))) << "a bufferless first stream defers";
    EXPECT_TRUE(set->isHomogeneous(bit(EVA_NORMAL)));
    EXPECT_TRUE(set->isHomogeneous(0)) << "an empty selection";

    // A, A, B side by side: not homogeneous; forcing clears it whatever the buffers.
    const SVertexStreamData aabData[] = {streamData(a, 0), streamData(a, 12), streamData(b, 0)};
    set->setupStreams(aabData, all, false);
    EXPECT_FALSE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
    // A query may hold for a part of the set even when the flag is clear: the first two streams
    // share A.
    EXPECT_TRUE(set->isHomogeneous(bit(EVA_POSITION) | bit(EVA_TEXCOORD0)));
    const SVertexStreamData aaaData[] = {streamData(a, 0), streamData(a, 12), streamData(a, 24)};
    set->setupStreams(aaaData, all, false);
    EXPECT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
    set->setupStreams(aaaData, all, true);
    EXPECT_FALSE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    // updateStates also tracks whether every buffer has client data.
    set->updateStates(false);
    EXPECT_EQ(set->getFlags(), CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_CLIENT_DATA);
    boost::intrusive_ptr<CFakeDriverBuffer> driverOnly = createFakeBuffer(EBT_VERTEX, EBU_STATIC, 48, nullptr, true);
    const SVertexStreamData mixed[] = {streamData(a, 0), streamData(0, 0), streamData(driverOnly, 0)};
    // Again a bufferless stream stands between two different buffers, so the homogeneous flag
    // survives. The buffer without a client copy clears only the client data flag.
    set->setupStreams(mixed, all, false);
    set->updateStates(false);
    EXPECT_EQ(set->getFlags(), CVertexStreams::EF_HOMOGENEOUS);
    // Forcing removes the homogeneous flag, and the client data flag is still missing, so nothing
    // is left.
    set->updateStates(true);
    EXPECT_EQ(set->getFlags(), 0);
}

TEST(VertexStreams, SetStreamsTakesOnlyTheCommonAttributes) {
    boost::intrusive_ptr<IBuffer> buffer = clientBuffer(96);
    boost::intrusive_ptr<CVertexStreams> source = CVertexStreams::allocate(bit(EVA_NORMAL));
    source->setupStreams(buffer, bit(EVA_POSITION) | bit(EVA_NORMAL));
    boost::intrusive_ptr<CVertexStreams> target = CVertexStreams::allocate(bit(EVA_TEXCOORD0) | bit(EVA_NORMAL));

    const u32 wanted = bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_NORMAL);
    // The result names the attributes that were taken. Texture coordinates were asked for, but the
    // source has none, so that stream of the target keeps its state.
    EXPECT_EQ(target->setStreams(*source, wanted, 4, false), bit(EVA_POSITION) | bit(EVA_NORMAL));
    // The pointer stays valid through the calls below, which change the streams in place, so it
    // also shows the later offset.
    const SVertexStream* normal = target->getStream(EVA_NORMAL);
    EXPECT_EQ(normal->getBuffer(), buffer);
    // The source has the normal 12 bytes into a 24-byte vertex, and the third argument is a byte
    // offset added on top, giving 16.
    EXPECT_EQ(normal->getOffset(), 12u + 4);
    EXPECT_EQ(normal->getStride(), 24);
    EXPECT_EQ(normal->getValueType(), EVAVT_FLOAT);
    EXPECT_EQ(normal->getComponentCount(), 3);
    EXPECT_FALSE(target->getStream(EVA_TEXCOORD0)->getBuffer());

    // Nothing in common: nothing changes, the flags included.
    EXPECT_EQ(target->setStreams(*source, bit(EVA_TEXCOORD0), 0, true), 0u);
    EXPECT_TRUE(target->getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    // The offset is signed and is applied to the streams in place: the position goes from 4 back
    // to 0 and the normal from 16 to 12.
    target->addOffset(-4);
    EXPECT_EQ(normal->getOffset(), 12u);
    EXPECT_EQ(target->getStream(EVA_POSITION)->getOffset(), 0u);
}

TEST(VertexStreams, GetStreamScansTheSortedRange) {
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(bit(EVA_TEXCOORD2) | bit(EVA_COLOR1));
    const SVertexStream* first = set->begin();
    EXPECT_EQ(set->getStream(EVA_TEXCOORD2), first + 1);
    EXPECT_EQ(set->getStream(EVA_COLOR1), first + 2);
    // A miss yields end(), not null, so a caller has to compare with end() before it follows the
    // pointer.
    EXPECT_EQ(set->getStream(EVA_NORMAL), set->end()) << "absent, between two present ones";
    EXPECT_EQ(set->getStream(EVA_SKIN_INDICES), set->end()) << "absent, past the last";
    // Even with a range given, a miss returns the end of the whole set, first + 3 here, and not
    // the end of the range, first + 2.
    EXPECT_EQ(set->getStream(EVA_COLOR1, first, first + 2), set->end()) << "beyond the scanned range";
}

// A set of count vertices: float3 positions and float2 texture coordinates
// in one interleaved client buffer, position v = (v, 2v, 3v).
boost::intrusive_ptr<CVertexStreams> filledSet(u32 count, boost::intrusive_ptr<CFakeDriverBuffer>& buffer) {
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(bit(EVA_TEXCOORD0));
    // A vertex takes 20 bytes: 12 for the position and 8 for the two texture coordinates.
    buffer = clientBuffer(count * 20);
    set->setupStreams(buffer, bit(EVA_POSITION) | bit(EVA_TEXCOORD0));
    set->setVertexCount(count);
    SVertexStream::SMapBuffer<core::vector3df> positions(*set->getStream(EVA_POSITION), EBMA_CLIENT_WRITE);
    // Mapped as single floats, so get(v) points to the first component of vertex v and the index
    // after it picks the component. The position is mapped as a whole vector instead.
    SVertexStream::SMapBuffer<f32> coords(*set->getStream(EVA_TEXCOORD0), EBMA_CLIENT_WRITE);
    for (u32 v = 0; v < count; ++v) {
        positions[v] = core::vector3df(f32(v), f32(2 * v), f32(3 * v));
        coords.get(v)[0] = 0.5f * v;
        coords.get(v)[1] = 1;
    }
    return set;
}

TEST(VertexStreams, CopyStreamsSkipsMismatchedTypes) {
    boost::intrusive_ptr<CFakeDriverBuffer> sourceBuffer;
    boost::intrusive_ptr<CVertexStreams> source = filledSet(4, sourceBuffer);

    // The target's texture coordinates are float3: not copied.
    boost::intrusive_ptr<CVertexStreams> target = CVertexStreams::allocate(bit(EVA_TEXCOORD0));
    boost::intrusive_ptr<CFakeDriverBuffer> targetBuffer = clientBuffer(6 * 24);
    // The new buffer is uninitialised. Zeros make the vertices that must stay untouched
    // recognisable.
    std::memset(targetBuffer->getData(), 0, 6 * 24);
    SVertexStreamData data[] = {streamData(targetBuffer, 0), streamData(targetBuffer, 12)};
    for (SVertexStreamData& d : data)
        d.stride = 24;
    target->setupStreams(data, bit(EVA_POSITION) | bit(EVA_TEXCOORD0), false);

    const u32 all = bit(EVA_POSITION) | bit(EVA_TEXCOORD0);
    // The source range excludes its end: vertices 1 to 3 go to 2 to 4 of the target's six. The
    // result holds the attributes that were copied.
    EXPECT_EQ(target->copyStreams(*source, 1, 4, 2, all), bit(EVA_POSITION));
    SVertexStream::SMapBuffer<const core::vector3df> copied(*target->getStream(EVA_POSITION), EBRMA_CURRENT);
    EXPECT_EQ(copied[0], core::vector3df(0, 0, 0)) << "before the destination index";
    EXPECT_EQ(copied[2], core::vector3df(1, 2, 3));
    // Source vertex 3 lands at 2 + (3 - 1) = 4.
    EXPECT_EQ(copied[4], core::vector3df(3, 6, 9));
    EXPECT_EQ(copied[5], core::vector3df(0, 0, 0)) << "past the copied range";
    SVertexStream::SMapBuffer<const f32> coords(*target->getStream(EVA_TEXCOORD0), EBRMA_CURRENT);
    // Source vertex 1 has 0.5 here, so a 0 proves that nothing was written.
    EXPECT_EQ(coords.get(2)[0], 0.0f) << "the mismatched attribute is untouched";
}

TEST(VertexStreams, CopyStreamsRefusesRangesPastTheBufferAndUnmappableData) {
    boost::intrusive_ptr<CFakeDriverBuffer> sourceBuffer;
    boost::intrusive_ptr<CVertexStreams> source = filledSet(4, sourceBuffer);
    boost::intrusive_ptr<CFakeDriverBuffer> targetBuffer;
    boost::intrusive_ptr<CVertexStreams> target = filledSet(4, targetBuffer);
    CCaptureLogger log;

    const u32 positions = bit(EVA_POSITION);
    // Four vertices from index 1 on would need a vertex 4, and the target ends at 3.
    EXPECT_EQ(target->copyStreams(*source, 0, 4, 1, positions), 0u) << "destination 1..4 of 4 vertices";
    EXPECT_EQ(target->copyStreams(*source, 2, 5, 0, positions), 0u) << "source vertex 4 of 4";
    EXPECT_TRUE(log.contains("runs past the end", ELL_ERROR));
    // The same two sets succeed with a range that fits, so the refusals above come from the range
    // alone.
    EXPECT_EQ(target->copyStreams(*source, 0, 4, 0, positions), positions) << "the full range fits";

    // A buffer with a size but neither client copy nor driver object maps to null.
    source->getStream(EVA_POSITION)->set(createFakeBuffer(EBT_VERTEX, EBU_STATIC, 80, nullptr, true), 0, EVAVT_FLOAT,
                                         3, 20);
    // The new buffer's 80 bytes hold four vertices of 20, so the range check passes and the
    // missing data is what makes the copy fail.
    EXPECT_EQ(target->copyStreams(*source, 0, 4, 0, positions), 0u);
}

TEST(VertexStreams, CopyWithinOneBufferMarksItForUpload) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer;
    boost::intrusive_ptr<CVertexStreams> set = filledSet(6, buffer);
    // Binding uploads the data and clears the dirty flag, so the flag seen after the copy can only
    // come from the copy. With false the client copy is kept.
    buffer->bindImpl(false);
    ASSERT_FALSE(buffer->hasFlag(IBuffer::EF_DIRTY));

    SVertexStream& positions = *set->getStream(EVA_POSITION);
    // Source and target are the same stream: vertices 0 and 1 go to 4 and 5, so the two ranges do
    // not overlap.
    ASSERT_TRUE(positions.copyStream(positions, 0, 2, 4));
    EXPECT_TRUE(buffer->hasFlag(IBuffer::EF_DIRTY)) << "the driver copy must be refreshed";
    SVertexStream::SMapBuffer<const core::vector3df> read(positions, EBRMA_CURRENT);
    EXPECT_EQ(read[4], core::vector3df(0, 0, 0));
    EXPECT_EQ(read[5], core::vector3df(1, 2, 3));
}

// Without a client copy the copy goes through the driver's mapping, which
// it reads as well as writes: a write-only mapping may hold anything.
TEST(VertexStreams, CopyWithinOneDriverBufferMapsItForReading) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer;
    boost::intrusive_ptr<CVertexStreams> set = filledSet(6, buffer);
    // With true the buffer gives up its client copy after the upload, which leaves the driver
    // storage as the only data.
    buffer->bindImpl(true);
    ASSERT_FALSE(buffer->getData());

    SVertexStream& positions = *set->getStream(EVA_POSITION);
    ASSERT_TRUE(positions.copyStream(positions, 1, 3, 4));
    // Source and target share one buffer, so the access must cover reading as well as writing.
    EXPECT_EQ((u32)EBMA_READ_WRITE, buffer->lastMapImplAccess());
    core::vector3df copied;
    // Reads vertex 5 straight from the driver's bytes at 5 * 20 = 100, where the position comes
    // first. It was copied from vertex 2, hence (2, 4, 6).
    std::memcpy(&copied, buffer->driverStorage().data() + 5 * 20, sizeof(copied));
    EXPECT_EQ(core::vector3df(2, 4, 6), copied);
}

TEST(VertexStreams, CloneSharesBuffersAndCopiesTheRest) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer;
    boost::intrusive_ptr<CVertexStreams> set = filledSet(3, buffer);
    // Leaves out the client data flag although the buffer has client data, so a clone that worked
    // out its flags anew would differ from the source.
    set->setFlags(CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_QUANTIZED_POSITIONS);
    set->getTransforms()[1].scale = core::vector3df(4, 5, 6);
    // Taken after the set was filled, so the checks depend only on the references that the clone
    // adds and drops.
    const s32 before = buffer->getReferenceCount();

    boost::intrusive_ptr<CVertexStreams> copy = set->clone();
    EXPECT_EQ(buffer->getReferenceCount(), before + 2) << "each cloned stream holds the buffer";
    EXPECT_EQ(copy->getVertexCount(), 3u);
    EXPECT_EQ(copy->getAttributeMask(), set->getAttributeMask());
    EXPECT_EQ(copy->getFlags(), set->getFlags());
    EXPECT_EQ(copy->getTextureCoordTransformCount(), 1);
    EXPECT_EQ(copy->getTransforms()[1].scale, core::vector3df(4, 5, 6));
    EXPECT_EQ(copy->getStream(EVA_TEXCOORD0)->getOffset(), 12u);
    // Moves the clone's texture coordinates from 12 to 20. The source must stay at 12, although
    // both still use the same buffer.
    copy->addOffset(8);
    EXPECT_EQ(set->getStream(EVA_TEXCOORD0)->getOffset(), 12u) << "streams are copies";
    copy.reset();
    EXPECT_EQ(buffer->getReferenceCount(), before);
}

TEST(VertexStreams, BoxOfPositionsIsDequantisedWhenMarked) {
    boost::intrusive_ptr<CFakeDriverBuffer> buffer;
    boost::intrusive_ptr<CVertexStreams> set = filledSet(5, buffer);
    core::aabbox3df box;
    // The end is excluded: vertices 1 to 3 span (1, 2, 3) to (3, 6, 9).
    set->computeBoundingBox(1, 4, box);
    EXPECT_EQ(box, core::aabbox3df(1, 2, 3, 3, 6, 9));

    // Quantised short3 positions: raw (0,0,0)..(1,1,1), scale 2, offset (1,0,0).
    boost::intrusive_ptr<CFakeDriverBuffer> shorts = clientBuffer(12);
    // The two vertices are (0, 1, 0) and (1, 0, 1). Neither is a corner of the box, so the minimum
    // and maximum must be found per component.
    const s16 raw[] = {0, 1, 0, 1, 0, 1};
    std::memcpy(shorts->getData(), raw, sizeof(raw));
    const SVertexStream stream(shorts, 0, EVA_POSITION, EVAVT_SHORT, 3, 6);
    CVertexStreams::STransform transform;
    transform.scale = core::vector3df(2, 2, 2);
    transform.offset = core::vector3df(1, 0, 0);
    boost::intrusive_ptr<CVertexStreams> quantised =
        CVertexStreams::allocate(2, bit(EVA_POSITION), 0, 1, &stream, &transform);
    // Adds to the flags that allocate has set. Without this bit the transform would not be applied
    // and the box would be that of the raw values.
    quantised->setFlags(quantised->getFlags() | CVertexStreams::EF_QUANTIZED_POSITIONS);
    quantised->computeBoundingBox(0, 2, box);
    // Each component becomes raw * scale + offset: x runs from 0 * 2 + 1 = 1 to 1 * 2 + 1 = 3,
    // while y and z run from 0 to 2.
    EXPECT_EQ(box, core::aabbox3df(1, 0, 0, 3, 2, 2));
}

TEST(VertexStreams, BoxIsLeftAloneWithoutPositionData) {
    // Not an empty box, so that a call which merely reset it before giving up would be noticed.
    const core::aabbox3df untouched(-1, -1, -1, 1, 1, 1);
    CCaptureLogger log;

    boost::intrusive_ptr<CVertexStreams> unused = CVertexStreams::allocate(0u);
    core::aabbox3df box = untouched;
    unused->computeBoundingBox(0, 3, box);
    EXPECT_EQ(box, untouched) << "no buffer";

    // The 36 bytes would hold the three vertices asked for, so the range is fine and only the
    // missing data stops the call.
    const SVertexStream noData(createFakeBuffer(EBT_VERTEX, EBU_STATIC, 36, nullptr, true), 0, EVA_POSITION,
                               EVAVT_FLOAT, 3, 12);
    boost::intrusive_ptr<CVertexStreams> unmappable = CVertexStreams::allocate(3, bit(EVA_POSITION), 0, 1, &noData, 0);
    unmappable->computeBoundingBox(0, 3, box);
    EXPECT_EQ(box, untouched) << "the mapping gives no data";

    boost::intrusive_ptr<CFakeDriverBuffer> buffer;
    boost::intrusive_ptr<CVertexStreams> set = filledSet(3, buffer);
    // Vertices 0 to 2 do exist, but the box is not computed from a part of the range: one vertex
    // too many refuses the whole call.
    set->computeBoundingBox(0, 4, box);
    EXPECT_EQ(box, untouched) << "vertex 3 of 3";
    EXPECT_TRUE(log.contains("runs past the end of the position buffer", ELL_ERROR));
}

} // namespace
