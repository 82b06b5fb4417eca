// Mesh buffers built from synthetic asset records: index widths, the two
// vertex layouts, sharing between the mesh buffers of one mesh, the usage and
// bind policies, dequantisation, clones, and the asset's lifetime.
#include "quarn/scene/CMeshBuffer.h"

#include "CFakeBufferDriver.h"
#include "CMeshAsset.h"
#include "support/CCaptureLogger.h"
#include "support/video/SDriverHolder.h"

#include "quarn/video/buffer/SMapBufferRead.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarn {
namespace scene {
namespace {

using collada::SBufferConfig;
using collada::SMeshBuffer;
using test::CMeshAsset;
using video::IBuffer;

typedef boost::intrusive_ptr<CMeshBuffer> MeshBufferPtr;
typedef boost::intrusive_ptr<CMeshAsset> AssetPtr;

// Both switches default to off, so a test that passes just a usage asks for neither an immediate
// bind nor the release of the client copy.
SBufferConfig config(u32 usage, bool bindNow = false, bool releaseClientCopy = false) {
    SBufferConfig c;
    c.usage = usage;
    c.bindNow = bindNow;
    c.releaseClientCopy = releaseClientCopy;
    return c;
}

const SBufferConfig Client = config(IBuffer::USAGE_CLIENT_MEMORY);

// Each test builds its own asset records and turns groups of them into mesh buffers. The
// driver-side buffers made on the way are stored back into the records, so a later build over the
// same asset meets the buffers of an earlier one.
class MeshBufferTest : public ::testing::Test {
protected:
    // The asset goes in twice: its mesh as the records to read, and the counted pointer as the
    // owner to hold on to. Repeated calls with one asset give separate mesh buffers over the same
    // records, which is how the tests look at sharing and at a second policy meeting buffers that
    // already exist.
    MeshBufferPtr build(const AssetPtr& asset, u32 group, const SBufferConfig& vertices = Client,
                        const SBufferConfig& indices = Client) {
        return MeshBufferPtr(new CMeshBuffer(driver.get(), asset->mesh, group, vertices, indices, asset));
    }

    // A fixture member outlives the locals of the test body, so the driver is still there when the
    // mesh buffers made with it are released.
    video::SDriverHolder<test::CFakeBufferDriver> driver;
};

// 65535 is the last index that fits 16 bits. Three indices then take 3 * 2 = 6 bytes, while 65536
// moves the whole group to 32 bits and 12 bytes. The vertex range is half open: lowest index 7 and
// highest 65535 give start 7 and end 65536.
TEST_F(MeshBufferTest, IndexWidthFollowsTheHighestIndex) {
    const struct {
        u32 highest;
        video::E_INDEX_TYPE type;
        u32 bytesPerIndex;
    } cases[] = {{65535, video::EIT_16BIT, 2}, {65536, video::EIT_32BIT, 4}};
    for (const auto& c : cases) {
        AssetPtr asset(new CMeshAsset());
        // One vertex more than the highest index, so that index still lies inside the block and
        // the group counts as valid.
        asset->setInterleaved(c.highest + 1, {3});
        // The indices are out of order on purpose of the check: the range has to come from the
        // lowest and highest values, not from the first and last entries.
        asset->addGroup({c.highest, 7, c.highest - 1}, {{SMeshBuffer::ES_POSITION, 0}});
        const MeshBufferPtr buffer = build(asset, 0);
        const video::CPrimitiveStream& p = buffer->getPrimitiveStream();
        EXPECT_EQ(c.type, p.getIndexType()) << c.highest;
        EXPECT_EQ(3u, p.getIndexCount());
        EXPECT_EQ(7u, p.getVertexStart());
        EXPECT_EQ(c.highest + 1, p.getVertexEnd());
        ASSERT_TRUE(p.getIndexBuffer());
        EXPECT_EQ(3 * c.bytesPerIndex, p.getIndexBuffer()->getSize());
        // Equal addresses show that the index buffer points straight into the asset's bytes, which
        // is why a mesh buffer has to keep the asset alive.
        EXPECT_EQ(asset->mesh.groups[0].indices, p.getIndexBuffer()->getData()) << "borrowed, not copied";
    }
}

// Kinds 0 to 4 each have a type of their own. Kind 5 is unknown: it falls back to triangles and
// logs an error, and the last check also makes sure that the known kinds do not log it.
TEST_F(MeshBufferTest, PrimitiveKindsMapToTheirTypes) {
    const video::E_PRIMITIVE_TYPE expected[] = {video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, video::EPT_LINES,
                                                video::EPT_LINE_STRIP, video::EPT_LINE_LOOP, video::EPT_TRIANGLES};
    for (u32 kind = 0; kind < 6; ++kind) {
        AssetPtr asset(new CMeshAsset());
        asset->setInterleaved(3, {3});
        // The returned reference points into the asset's vector of groups and is used at once,
        // because a further addGroup could move the records.
        asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}}).primitiveKind = kind;
        // A fresh log for each kind, made before the build, so the error of one kind cannot be
        // taken for that of another.
        CCaptureLogger log;
        EXPECT_EQ(expected[kind], build(asset, 0)->getPrimitiveStream().getPrimitiveType()) << kind;
        EXPECT_EQ(kind == 5, log.contains("unknown primitive kind 5", ELL_ERROR)) << kind;
    }
}

// The vertex block belongs to the mesh and the indices to the group. Two groups therefore meet in
// one vertex buffer but have different index buffers, and building group 0 twice finds its index
// buffer again.
TEST_F(MeshBufferTest, InterleavedMeshSharesOneVertexBufferAndEachGroupItsIndexBuffer) {
    AssetPtr asset(new CMeshAsset());
    // Position, normal, texture coordinate: stride 32.
    asset->setInterleaved(4, {3, 3, 2});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_NORMAL, 1}, {SMeshBuffer::ES_TEXCOORD0, 2}});
    asset->addGroup({1, 2, 3}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_TEXCOORD0, 2}});
    const MeshBufferPtr first = build(asset, 0);
    const MeshBufferPtr second = build(asset, 1);
    const MeshBufferPtr again = build(asset, 0);

    ASSERT_TRUE(asset->mesh.interleaved.buffer);
    // 3 + 3 + 2 floats of 4 bytes make a stride of 32, and four vertices make 128 bytes.
    EXPECT_EQ(32u * 4, asset->mesh.interleaved.buffer->getSize());
    const video::CVertexStreams& s = *first->getVertexStreams();
    EXPECT_EQ(4u, s.getVertexCount());
    ASSERT_EQ(3u, s.getStreamCount());
    const u16 attributes[] = {video::EVA_POSITION, video::EVA_TEXCOORD0, video::EVA_NORMAL};
    // Streams are listed by attribute, with texture coordinates before normals, and not by their
    // place in the vertex. The block is packed as position 0, normal 12, texture coordinate 24, so
    // the offsets read 0, 24, 12.
    const u32 offsets[] = {0, 24, 12};
    for (u32 i = 0; i < 3; ++i) {
        const video::SVertexStream& stream = s.begin()[i];
        EXPECT_EQ(attributes[i], stream.getAttribute()) << i;
        EXPECT_EQ(offsets[i], stream.getOffset()) << i;
        EXPECT_EQ(32u, stream.getStride()) << i;
        EXPECT_EQ(asset->mesh.interleaved.buffer, stream.getBuffer()) << i;
    }
    EXPECT_EQ(asset->mesh.interleaved.buffer, second->getVertexStreams()->begin()->getBuffer());
    // The second group names no normal. It shares the block all the same and just leaves that
    // stream out.
    EXPECT_EQ(2u, second->getVertexStreams()->getStreamCount());
    EXPECT_NE(first->getPrimitiveStream().getIndexBuffer(), second->getPrimitiveStream().getIndexBuffer());
    EXPECT_EQ(first->getPrimitiveStream().getIndexBuffer(), again->getPrimitiveStream().getIndexBuffer());
    // The buffer is kept in the group's record, and that is where a later build finds it.
    EXPECT_EQ(asset->mesh.groups[1].indexBuffer, second->getPrimitiveStream().getIndexBuffer());
}

// Each buffer takes its size from its own value count: 18 floats are 72 bytes, 9 are 36 and 8 are
// 32. The strides follow from the component counts, 12 bytes for three floats and 8 for two.
TEST_F(MeshBufferTest, SeparateStreamsAreSizedFromTheirOwnValues) {
    AssetPtr asset(new CMeshAsset());
    // Six positions, but only three normals and four texture coordinates:
    // sizing every stream from the positions would read past the shorter two.
    asset->setStreams({std::vector<f32>(18, 1.f), std::vector<f32>(9, 2.f), std::vector<f32>(8, 3.f)}, {3, 3, 2});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_NORMAL, 1}, {SMeshBuffer::ES_TEXCOORD0, 2}});
    const MeshBufferPtr buffer = build(asset, 0);

    const video::CVertexStreams& s = *buffer->getVertexStreams();
    EXPECT_EQ(0u, s.getVertexCount()) << "the primitive stream's range bounds separate streams";
    ASSERT_EQ(3u, s.getStreamCount());
    // The source column is the position in the setStreams call. It differs from the row number
    // because the streams are listed by attribute: texture coordinates are source 2 but come
    // second.
    const struct {
        u16 attribute;
        u32 source;
        u32 bytes;
        u16 stride;
    } expected[] = {{video::EVA_POSITION, 0, 72, 12}, {video::EVA_TEXCOORD0, 2, 32, 8}, {video::EVA_NORMAL, 1, 36, 12}};
    for (u32 i = 0; i < 3; ++i) {
        const video::SVertexStream& stream = s.begin()[i];
        EXPECT_EQ(expected[i].attribute, stream.getAttribute()) << i;
        EXPECT_EQ(0u, stream.getOffset()) << i;
        EXPECT_EQ(expected[i].stride, stream.getStride()) << i;
        ASSERT_TRUE(stream.getBuffer()) << i;
        EXPECT_EQ(expected[i].bytes, stream.getBuffer()->getSize()) << i;
        EXPECT_EQ(asset->mesh.streams[expected[i].source].buffer, stream.getBuffer()) << i;
    }
    EXPECT_FALSE(s.isHomogeneous(0xFFFFFFFFu));
}

// The group has the second and third texture coordinate but not the first. The gap at the first
// hides the later two, so the attribute mask is left with the position bit alone.
TEST_F(MeshBufferTest, TextureCoordinatesStopAtTheFirstAbsentOne) {
    AssetPtr asset(new CMeshAsset());
    asset->setInterleaved(3, {3, 2, 2});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_TEXCOORD1, 1}, {SMeshBuffer::ES_TEXCOORD2, 2}});
    EXPECT_EQ(1u << video::EVA_POSITION, build(asset, 0)->getVertexStreams()->getAttributeMask());
}

// The interleaved block is one buffer for both groups, so the policy of the latest build applies
// to it everywhere, also for mesh buffers built earlier. A changed usage drops the driver object
// and marks the buffer dirty; the contents go up again at the next bind, which makes the second
// upload.
TEST_F(MeshBufferTest, AnotherUsageDestroysTheSharedDriverObjectFirst) {
    AssetPtr asset(new CMeshAsset());
    asset->setInterleaved(3, {3});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}});
    asset->addGroup({2, 1, 0}, {{SMeshBuffer::ES_POSITION, 0}});
    const MeshBufferPtr first = build(asset, 0, config(video::EBU_STATIC, true));
    // The reference stays good through the later builds because they reuse the buffer held in the
    // record. The cast relies on the fixture's fake driver being the one that made it.
    video::test::CFakeDriverBuffer& shared =
        static_cast<video::test::CFakeDriverBuffer&>(*asset->mesh.interleaved.buffer);
    ASSERT_TRUE(shared.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_EQ(1, shared.uploads());
    EXPECT_FALSE(shared.hasFlag(IBuffer::EF_DIRTY));

    // Built from the other group and without binding, so the state between losing the old driver
    // object and making the new one can be seen.
    const MeshBufferPtr second = build(asset, 1, config(video::EBU_DYNAMIC));
    EXPECT_EQ(video::EBU_DYNAMIC, shared.getUsage());
    EXPECT_FALSE(shared.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_TRUE(shared.hasFlag(IBuffer::EF_DIRTY));

    // The same usage keeps the object; binding now makes and fills it again.
    const MeshBufferPtr third = build(asset, 1, config(video::EBU_DYNAMIC, true));
    EXPECT_TRUE(shared.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    EXPECT_EQ(2, shared.uploads());
}

// The first build uploads and then lets go of the client pointer, so the driver object holds the
// buffer's data alone. The change of usage destroys that object, and the data has to come from the
// asset's record once more.
TEST_F(MeshBufferTest, UsageChangeAfterAReleasedClientCopyUploadsTheAssetDataAgain) {
    AssetPtr asset(new CMeshAsset());
    asset->setInterleaved(3, {3});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}});
    const MeshBufferPtr first = build(asset, 0, config(video::EBU_STATIC, true, true));
    video::test::CFakeDriverBuffer& shared =
        static_cast<video::test::CFakeDriverBuffer&>(*asset->mesh.interleaved.buffer);
    ASSERT_EQ(0, shared.getData());

    // Destroying the driver object would otherwise leave no copy at all.
    const MeshBufferPtr second = build(asset, 0, config(video::EBU_DYNAMIC, true));
    ASSERT_TRUE(shared.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT));
    // Three vertices of three floats are 36 bytes. The size is asserted first because the
    // comparison below reads that many bytes from the driver's storage.
    ASSERT_EQ(36u, shared.driverStorage().size());
    EXPECT_EQ(0, std::memcmp(asset->mesh.interleaved.data, shared.driverStorage().data(), 36));
}

// Scale and offset are copied from the records into the vertex streams, slot 0 for positions and
// slot 1 for the first texture coordinate, and each quantised stream sets its flag.
TEST_F(MeshBufferTest, QuantizedStreamsCopyTheirTransforms) {
    AssetPtr asset(new CMeshAsset());
    asset->setInterleaved(3, {3, 2});
    // Needs setInterleaved before it, since quantize writes into the stream list sized there. The
    // first triple is the scale, the second the offset.
    asset->quantize(0, {{2, 3, 4}, {-1, -2, -3}});
    asset->quantize(1, {{0.5f, 0.25f, 1}, {0, 1, 0}});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_TEXCOORD0, 1}});
    const MeshBufferPtr buffer = build(asset, 0);
    const video::CVertexStreams& s = *buffer->getVertexStreams();
    EXPECT_EQ(video::CVertexStreams::EF_QUANTIZED_POSITIONS | video::CVertexStreams::EF_QUANTIZED_TEXCOORD0,
              s.getFlags() & 0xFC);
    EXPECT_EQ(core::vector3df(2, 3, 4), s.getTransforms()[0].scale);
    EXPECT_EQ(core::vector3df(-1, -2, -3), s.getTransforms()[0].offset);
    EXPECT_EQ(core::vector3df(0.5f, 0.25f, 1), s.getTransforms()[1].scale);
    EXPECT_EQ(core::vector3df(0, 1, 0), s.getTransforms()[1].offset);

    // Counter-case: without a dequantisation record none of the flags under the same mask may be
    // set.
    AssetPtr plain(new CMeshAsset());
    plain->setInterleaved(3, {3});
    plain->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}});
    EXPECT_EQ(0, build(plain, 0)->getVertexStreams()->getFlags() & 0xFC);
}

// Counts the notice and the destruction separately, so a test can tell that both happened and that
// each happened once. It writes through references, so the counters must outlive the attachment.
class CCountingAttachment : public CMeshBuffer::IAttachment {
public:
    CCountingAttachment(int& notified, int& deleted) : m_notified(notified), m_deleted(deleted) {}
    ~CCountingAttachment() override { ++m_deleted; }
    void onMeshBufferDelete() override { ++m_notified; }

private:
    int& m_notified;
    int& m_deleted;
};

// A clone gets its own vertex streams object, but the buffers behind it, the flag and the asset
// are those of the source. The attachment stays with the source alone: it is told and deleted when
// the source goes, although the clone lives on.
TEST_F(MeshBufferTest, CloneSharesBuffersThroughNewStreamsWithoutTheAttachment) {
    AssetPtr asset(new CMeshAsset());
    asset->setInterleaved(3, {3});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}});
    // Declared before the source, so they are destroyed after it and the attachment's destructor
    // still has something to count in.
    int notified = 0, deleted = 0;
    MeshBufferPtr source = build(asset, 0);
    source->setFlag(CMeshBuffer::FLAG_APPENDED);
    // The mesh buffer takes over the attachment; nothing here deletes it, and the count after the
    // reset shows that its owner did.
    source->setAttachment(new CCountingAttachment(notified, deleted));

    const MeshBufferPtr copy = source->clone();
    EXPECT_EQ(1, copy->getReferenceCount());
    EXPECT_NE(source->getVertexStreams(), copy->getVertexStreams());
    EXPECT_EQ(source->getVertexStreams()->begin()->getBuffer(), copy->getVertexStreams()->begin()->getBuffer());
    EXPECT_EQ(source->getPrimitiveStream().getIndexBuffer(), copy->getPrimitiveStream().getIndexBuffer());
    EXPECT_EQ(3u, copy->getPrimitiveStream().getIndexCount());
    EXPECT_EQ(CMeshBuffer::FLAG_APPENDED, copy->getFlag());
    EXPECT_EQ(0, copy->getAttachment());
    EXPECT_EQ(asset, copy->getAsset());

    source.reset();
    EXPECT_EQ(1, notified);
    EXPECT_EQ(1, deleted);
}

// The asset reports its own destruction through the flag. The test gives up its reference early,
// after which the mesh buffer and then its clone are the only holders, and the asset must go with
// the last of them.
TEST_F(MeshBufferTest, TheAssetLivesWhileAMeshBufferBorrowsItsMemory) {
    bool deleted = false;
    AssetPtr asset(new CMeshAsset(&deleted));
    // Each value equals its index, so the read below can check the contents against the loop
    // counter.
    asset->setStreams({{0, 1, 2, 3, 4, 5, 6, 7, 8}}, {3});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}});
    MeshBufferPtr buffer = build(asset, 0);
    asset.reset();
    ASSERT_FALSE(deleted);

    // Read through the borrowed block after the caller let the asset go.
    {
        // The mapping ends with the enclosing braces, before the mesh buffers are released.
        video::SMapBufferRead<f32> positions(buffer->getVertexStreams()->begin()->getBuffer(),
                                             video::EBRMA_CURRENT);
        ASSERT_TRUE(positions);
        for (u32 i = 0; i < 9; ++i)
            EXPECT_EQ(static_cast<f32>(i), positions[i]);
    }
    MeshBufferPtr copy = buffer->clone();
    buffer.reset();
    EXPECT_FALSE(deleted) << "clones hold it too";
    copy.reset();
    EXPECT_TRUE(deleted);
}

// Broken input costs as little as possible. An index past the shortest stream, or a group that
// does not exist, leaves no indices to draw. A bad stream source costs just that stream, and the
// group keeps its 3 indices.
TEST_F(MeshBufferTest, BrokenRecordsAreLoggedAndDrawNothing) {
    AssetPtr asset(new CMeshAsset());
    // Nine floats are three positions, but six floats are only two normals, so index 2 is valid
    // for the first stream and too high for the second.
    asset->setStreams({std::vector<f32>(9, 1.f), std::vector<f32>(6, 2.f)}, {3, 3});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_NORMAL, 1}});
    asset->addGroup({0, 1, 2}, {{SMeshBuffer::ES_POSITION, 0}, {SMeshBuffer::ES_NORMAL, 5}});
    const struct {
        u32 group;
        const char* message;
        u32 indexCount;
        u32 mask;
    } cases[] = {
        // The normals cover two vertices, index 2 would read past them.
        {0, "index 2 past the 2 vertices", 0, (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL)},
        {1, "source stream 5 of attribute 17 is not one of the mesh's 2", 3, 1u << video::EVA_POSITION},
        {2, "primitive group 2 of a mesh of 2 groups", 0, 1u << video::EVA_POSITION},
    };
    for (const auto& c : cases) {
        CCaptureLogger log;
        const MeshBufferPtr buffer = build(asset, c.group);
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.message;
        EXPECT_EQ(c.indexCount, buffer->getPrimitiveStream().getIndexCount()) << c.message;
        EXPECT_EQ(c.mask, buffer->getVertexStreams()->getAttributeMask()) << c.message;
    }
}

} // namespace
} // namespace scene
} // namespace quarn
