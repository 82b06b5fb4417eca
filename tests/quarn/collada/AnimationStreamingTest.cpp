// Animation streaming: blocks of clip segments, their prefetch chains and
// reference counts, on-demand key data read from the file's trailer, and
// the size-bounded cache of loaded segments.
#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/io/CFileSystem.h"
#include "animation/AnimationFixture.h"
#include "support/CCaptureLogger.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::SAnimationSegmentRecipe;

namespace {

// One animation moving node "n0" from x = 0 to 30 over 0 to 3000 ms, clips
// over one, two and three of its three segments of 1000 ms.
std::vector<unsigned char> streamedDatabase(bool onDemand) {
    kvwriters::ColladaDbWriter db;
    kvwriters::writeClips(db, {{"one", 1000, 1900}, {"two", 0, 2000}, {"three", 0, 3000}, {"again", 1100, 1800}},
                          {"all", 0, 3000});
    const kvwriters::SAnimationRecipe move =
        kvtest::animationRecipe("move", "n0", 1, {0, 3000}, {0, 0, 0, 30, 0, 0}, 3);
    std::vector<SAnimationSegmentRecipe> segments(3);
    for (int32_t s = 0; s < 3; ++s) {
        segments[size_t(s)].start = 1000 * s;
        segments[size_t(s)].end = 1000 * (s + 1);
        segments[size_t(s)].onDemand = onDemand;
    }
    kvwriters::writeAnimations(db, {move}, segments);
    return db.build();
}

class AnimationStreamingTest : public kvtest::TempDataDirTest {
protected:
    AnimationStreamingTest() : m_fs(new io::CFileSystem()), m_files(m_fs.get()) {
        m_files.setAutoUnload(false);
    }

    CColladaDatabase load(const char* name, bool onDemand) {
        EXPECT_TRUE(kvtest::writeFile(std::string("app/native/data/") + name, streamedDatabase(onDemand)));
        return CColladaDatabase(name);
    }
    static SAnimationBlockSearchKey key(const CColladaDatabase& database, const char* clip, s32 time) {
        SAnimationBlockSearchKey k;
        k.database = database;
        k.clip = database.getAnimationClip(clip);
        k.time = time;
        return k;
    }
    // The animation's x at time through the block's key data.
    static f32 xAt(const CColladaDatabase& database, const CAnimationBlock& block, s32 time) {
        const SAnimationAccessor a(database.getAnimation(0u), database.getAnimationTrack(0), block.getKeyData());
        f32 value[3] = {-1, -1, -1};
        s32 hint = 0;
        a.getValue(time, value, hint, true);
        return value[0];
    }

    boost::intrusive_ptr<io::IFileSystem> m_fs;
    CResFileManager m_files;
    CAnimationStreamingManager m_streaming;
};

TEST_F(AnimationStreamingTest, AClipInOneSegmentIsItsOwnSuccessor) {
    const CColladaDatabase database = load("one.bdae", false);
    ASSERT_TRUE(database.isValid());
    boost::intrusive_ptr<CAnimationBlock> held;
    for (s32 t : {1000, 1800, 1000, 1500, 1899}) {
        m_streaming.getAnimationBlock(key(database, "one", t), held);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->getNext(), held.get());
        EXPECT_EQ(held->getSegment().start(), 1000);
        EXPECT_EQ(m_streaming.getBlockCount(), 1u) << t;
        EXPECT_EQ(held->getReferenceCount(), 2);
    }
    held.reset();
    EXPECT_EQ(m_streaming.getBlockCount(), 0u);
}

TEST_F(AnimationStreamingTest, ThreeSegmentsArePreparedAheadAndFreedBehind) {
    const CColladaDatabase database = load("three.bdae", false);
    boost::intrusive_ptr<CAnimationBlock> held;
    m_streaming.getAnimationBlock(key(database, "three", 0), held);
    ASSERT_TRUE(held);
    CAnimationBlock* first = held.get();
    // The first use prepared the second segment's block, held by the registry only.
    ASSERT_TRUE(first->getNext());
    CAnimationBlock* second = first->getNext();
    EXPECT_EQ(second->getSegment().start(), 1000);
    EXPECT_EQ(second->getPrevious(), first);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(m_streaming.getBlockCount(), 2u);

    // Into the second: found through the first's next; its first use
    // prepares the third, and the first (nobody before it) is freed.
    m_streaming.getAnimationBlock(key(database, "three", 1500), held);
    ASSERT_EQ(held.get(), second);
    EXPECT_EQ(second->getPrevious(), nullptr);
    ASSERT_TRUE(second->getNext());
    CAnimationBlock* third = second->getNext();
    EXPECT_EQ(third->getSegment().start(), 2000);
    EXPECT_EQ(m_streaming.getBlockCount(), 2u);

    // The last segment of the looping clip prepares the clip's start again.
    m_streaming.getAnimationBlock(key(database, "three", 2500), held);
    ASSERT_EQ(held.get(), third);
    ASSERT_TRUE(third->getNext());
    EXPECT_EQ(third->getNext()->getSegment().start(), 0);
    EXPECT_EQ(m_streaming.getBlockCount(), 2u);
    m_streaming.getAnimationBlock(key(database, "three", 100), held);
    EXPECT_EQ(held->getSegment().start(), 0);
    EXPECT_EQ(xAt(database, *held, 100), 1.0f);
    held.reset();
    EXPECT_EQ(m_streaming.getBlockCount(), 0u);
}

TEST_F(AnimationStreamingTest, OfTwoSegmentsTheFirstStaysTheSecondsSuccessor) {
    const CColladaDatabase database = load("two.bdae", false);
    boost::intrusive_ptr<CAnimationBlock> held;
    m_streaming.getAnimationBlock(key(database, "two", 0), held);
    CAnimationBlock* first = held.get();
    m_streaming.getAnimationBlock(key(database, "two", 1500), held);
    CAnimationBlock* second = held.get();
    ASSERT_NE(first, second);
    // The second's successor is the clip's start: the first block, kept.
    EXPECT_EQ(second->getNext(), first);
    EXPECT_EQ(first->getPrevious(), second);
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(m_streaming.getBlockCount(), 2u);
    // Looping between them makes no further block.
    for (s32 t : {100, 1200, 500, 1999, 0}) {
        m_streaming.getAnimationBlock(key(database, "two", t), held);
        EXPECT_EQ(held.get(), t < 1000 ? first : second) << t;
        EXPECT_EQ(m_streaming.getBlockCount(), 2u) << t;
    }
    held.reset();
    EXPECT_EQ(m_streaming.getBlockCount(), 0u);
}

TEST_F(AnimationStreamingTest, OnDemandDataIsReadFromTheFileAndShared) {
    const CColladaDatabase database = load("streamed.bdae", true);
    ASSERT_TRUE(database.isValid());
    ASSERT_FALSE(database.getResFile()->getSourcePath().empty());
    SAnimationSegmentData* data = database.getResFile()->getSegmentData(1);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->keyData);
    EXPECT_EQ(data->useCount, 0);

    boost::intrusive_ptr<CAnimationBlock> a, b, c;
    m_streaming.getAnimationBlock(key(database, "one", 1200), a);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->getKeyData());
    EXPECT_EQ(data->useCount, 1);
    EXPECT_FLOAT_EQ(xAt(database, *a, 1200), 12.0f);
    // A second player of the same clip and segment shares the block.
    m_streaming.getAnimationBlock(key(database, "one", 1700), b);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->getReferenceCount(), 3);
    // Another clip over the same segment has a block of its own over the same bytes.
    m_streaming.getAnimationBlock(key(database, "again", 1500), c);
    ASSERT_NE(c.get(), a.get());
    EXPECT_EQ(c->getKeyData().data, a->getKeyData().data);
    EXPECT_EQ(data->useCount, 2);
    a.reset();
    b.reset();
    EXPECT_EQ(data->useCount, 1);
    c.reset();
    // The last holder gone, the bytes go.
    EXPECT_EQ(data->useCount, 0);
    EXPECT_FALSE(data->keyData);
    EXPECT_TRUE(data->buffer.empty());
    EXPECT_EQ(m_streaming.getBlockCount(), 0u);
}

TEST_F(AnimationStreamingTest, EmbeddedDataIsTakenIntoUseOnceAndNeverFreed) {
    const CColladaDatabase database = load("embedded.bdae", false);
    SAnimationSegmentData* data = database.getResFile()->getSegmentData(1);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->useCount, 1);
    boost::intrusive_ptr<CAnimationBlock> a, b;
    m_streaming.getAnimationBlock(key(database, "one", 1200), a);
    EXPECT_TRUE(data->relocated);
    EXPECT_EQ(data->useCount, 2);
    m_streaming.getAnimationBlock(key(database, "again", 1200), b);
    EXPECT_EQ(data->useCount, 3);
    a.reset();
    b.reset();
    EXPECT_EQ(data->useCount, 1);
    EXPECT_TRUE(data->keyData);
}

TEST_F(AnimationStreamingTest, TheCacheKeepsLoadedSegmentsWithinItsSize) {
    const CColladaDatabase database = load("cached.bdae", true);
    SAnimationSegmentData* data = database.getResFile()->getSegmentData(1);
    boost::intrusive_ptr<CAnimationBlock> held;
    // Maximum 0: nothing is cached.
    m_streaming.getAnimationBlock(key(database, "one", 1200), held);
    EXPECT_EQ(m_streaming.getCacheEntryCount(), 0u);
    EXPECT_EQ(m_streaming.getUsedCacheSize(), 0);
    held.reset();
    EXPECT_EQ(data->useCount, 0);

    // With room, the data outlives its block and is not read again.
    m_streaming.setMaxCacheSize(1 << 20);
    m_streaming.getAnimationBlock(key(database, "one", 1200), held);
    EXPECT_EQ(m_streaming.getCacheEntryCount(), 1u);
    EXPECT_EQ(m_streaming.getUsedCacheSize(), s32(data->byteSize));
    const u8* bytes = held->getKeyData().data;
    held.reset();
    EXPECT_EQ(data->useCount, 1);
    m_streaming.getAnimationBlock(key(database, "one", 1300), held);
    EXPECT_EQ(held->getKeyData().data, bytes);
    held.reset();
    // Giving back the file's entries frees the data.
    m_streaming.release(database.getResFile());
    EXPECT_EQ(m_streaming.getCacheEntryCount(), 0u);
    EXPECT_EQ(m_streaming.getUsedCacheSize(), 0);
    EXPECT_EQ(data->useCount, 0);

    // A maximum below one segment: cached anyway, with the warning.
    CCaptureLogger log;
    m_streaming.setMaxCacheSize(8);
    m_streaming.getAnimationBlock(key(database, "one", 1200), held);
    EXPECT_TRUE(log.contains("Memory usage exceed maximum cache size", ELL_WARNING));
    EXPECT_EQ(m_streaming.getCacheEntryCount(), 1u);
    held.reset();
    m_streaming.release(database.getResFile());
}

TEST_F(AnimationStreamingTest, OnDemandDataOutsideTheFileIsRefused) {
    std::vector<unsigned char> bytes = streamedDatabase(true);
    // The third segment claims more bytes than the file holds.
    {
        const boost::intrusive_ptr<res::CContainer> view =
            res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "v.bdae", 0);
        ASSERT_TRUE(view);
        const boost::intrusive_ptr<CDatabaseImage> image = CDatabaseImage::create(view, 0);
        ASSERT_TRUE(image);
        const size_t at = size_t(image->getSegments()[2].data - bytes.data()) + 16;
        const u32 huge = 0x40000000u;
        for (int k = 0; k < 4; ++k)
            bytes[at + size_t(k)] = static_cast<unsigned char>(huge >> (8 * k));
    }
    ASSERT_TRUE(kvtest::writeFile("app/native/data/short.bdae", bytes));
    const CColladaDatabase database("short.bdae");
    ASSERT_TRUE(database.isValid());
    CCaptureLogger log;
    boost::intrusive_ptr<CAnimationBlock> held;
    m_streaming.getAnimationBlock(key(database, "three", 2500), held);
    ASSERT_TRUE(held);
    // The block stands, without data: nothing is evaluated through it.
    EXPECT_FALSE(held->getKeyData());
    EXPECT_TRUE(log.contains("unreadable", ELL_ERROR));
    EXPECT_EQ(xAt(database, *held, 2500), -1.0f);
    EXPECT_TRUE(database.getResFile()->getSegmentData(2)->buffer.empty());
}

TEST_F(AnimationStreamingTest, OnDemandPositionsOutsideTheirBlockReadNothing) {
    std::vector<unsigned char> bytes = streamedDatabase(true);
    // The trailer holds three copies of one block (count, then per source
    // its count and position); the last copy's value source points far out.
    const size_t block = 4 + 8 * 2 + 4 * 2 + 4 * 6;
    const size_t position = bytes.size() - block + 4 + 8 + 4;
    for (int k = 0; k < 4; ++k)
        bytes[position + size_t(k)] = static_cast<unsigned char>(0x00100000u >> (8 * k));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/hostile.bdae", bytes));
    const CColladaDatabase database("hostile.bdae");
    ASSERT_TRUE(database.isValid());
    boost::intrusive_ptr<CAnimationBlock> held;
    m_streaming.getAnimationBlock(key(database, "three", 2500), held);
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->getKeyData());
    EXPECT_EQ(xAt(database, *held, 2500), -1.0f);
    // The other segments' copies are intact.
    m_streaming.getAnimationBlock(key(database, "three", 1500), held);
    EXPECT_FLOAT_EQ(xAt(database, *held, 1500), 15.0f);
}

} // namespace
