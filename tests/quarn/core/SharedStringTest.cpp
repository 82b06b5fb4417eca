/*
 * Checks that equal texts share one reference-counted block, kept in a process-wide heap for as
 * long as a handle points to it. An SSharedString looks its text up through SData::get, which
 * finds the block or, if asked to, creates it; releasing the last handle takes the block out
 * again. The heap exists between quarn::init() and quarn::exit(), so the fixture brackets each of
 * its tests with the two calls, and handles should be gone before exit. The hash tests call a
 * static function and need no heap.
 */
#include "support/CCaptureLogger.h"
#include "quarn/core/CSharedStringHeap.h"
#include "quarn/core/SSharedString.h"
#include "quarn/core/quarnInit.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarn;
using namespace quarn::core;

namespace {

class SharedStringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(quarn::init()); }
    // Handles local to a test body are destroyed before this runs, so the heap is empty by the
    // time the engine stops.
    void TearDown() override { EXPECT_TRUE(quarn::exit()); }

    static std::size_t stored() { return SharedStringHeap->size(); }
};

TEST_F(SharedStringTest, OneBlockPerTextCountedByHandles) {
    // Allocated with new so that the test can end this handle's life before that of the others.
    SSharedString* a = new SSharedString("diffuse");
    SSharedString b;
    b = "diffuse";
    EXPECT_EQ(a->getData(), b.getData());
    EXPECT_EQ(2, a->getData()->m_count);
    EXPECT_STREQ("diffuse", b.c_str());
    EXPECT_EQ(1u, stored());

    // Reassigning the same text keeps the count.
    b = "diffuse";
    EXPECT_EQ(2, b.getData()->m_count);

    SSharedString c(b);
    EXPECT_EQ(3, c.getData()->m_count);
    // Taking a new text gives up the old one: "diffuse" falls from 3 handles to 2, and "specular"
    // becomes the second stored text.
    c = "specular";
    EXPECT_EQ(2u, stored());
    EXPECT_EQ(2, b.getData()->m_count);
    EXPECT_NE(b, c);

    delete a;
    EXPECT_EQ(1, b.getData()->m_count);
    EXPECT_EQ(2u, stored());
    // Assigning null releases the last "diffuse" handle, which removes the text from the heap. The
    // handle is then null, which differs from holding the empty text.
    b = static_cast<const char*>(nullptr);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(nullptr, b.c_str());
    EXPECT_EQ(1u, stored());
    EXPECT_EQ(nullptr, SSharedString::SData::get("diffuse", false));

    // A released text comes back as a fresh entry.
    b = "diffuse";
    EXPECT_EQ(1, b.getData()->m_count);
    EXPECT_EQ(2u, stored());
}

TEST_F(SharedStringTest, EmptyTextIsNeverStored) {
    // The shared empty block may already have holders, so the test compares against the count it
    // finds instead of a fixed number.
    const s32 base = CSharedStringHeap::EmptyString->m_count;
    {
        SSharedString a("");
        SSharedString b;
        b = "";
        EXPECT_EQ(CSharedStringHeap::EmptyString, a.getData());
        EXPECT_EQ(CSharedStringHeap::EmptyString, b.getData());
        EXPECT_EQ(base + 2, CSharedStringHeap::EmptyString->m_count);
        EXPECT_TRUE(a.empty());
        EXPECT_FALSE(a.isNull());
        EXPECT_EQ(0u, stored());
    }
    EXPECT_EQ(base, CSharedStringHeap::EmptyString->m_count);
    EXPECT_EQ(CSharedStringHeap::EmptyString, SSharedString::SData::get("", false));
    // A null text gives no block even when creation is asked for.
    EXPECT_EQ(nullptr, SSharedString::SData::get(nullptr, true));
}

TEST_F(SharedStringTest, LookupWithoutCreateDoesNotInsert) {
    EXPECT_EQ(nullptr, SSharedString::SData::get("absent", false));
    EXPECT_EQ(0u, stored());
    SSharedString present("present");
    EXPECT_EQ(present.getData(), SSharedString::SData::get("present", false));
}

TEST_F(SharedStringTest, GrowsPastElevenTextsAndKeepsEveryOne) {
    EXPECT_EQ(11u, SharedStringHeap->bucketCount());
    std::vector<SSharedString> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(SSharedString(("name" + std::to_string(i)).c_str()));
    EXPECT_EQ(11u, SharedStringHeap->bucketCount());
    // The eleventh text brings the number of entries up to the number of buckets, and that is when
    // the table grows from 11 to 17.
    handles.push_back(SSharedString("name10"));
    EXPECT_EQ(17u, SharedStringHeap->bucketCount());
    // The first eleven names are already stored, so this pass only raises their counts: 211
    // handles share 200 texts.
    for (int i = 0; i < 200; ++i)
        handles.push_back(SSharedString(("name" + std::to_string(i)).c_str()));
    EXPECT_EQ(200u, stored());
    for (int i = 0; i < 200; ++i)
        EXPECT_STREQ(("name" + std::to_string(i)).c_str(), SSharedString::SData::get(("name" + std::to_string(i)).c_str(), false)->text());
    handles.clear();
    EXPECT_EQ(0u, stored());
}

TEST_F(SharedStringTest, OrdersByText) {
    SSharedString b("beta"), a("alpha"), none;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // A null handle sorts before a text, and the check below makes sure the reverse does not hold
    // as well.
    EXPECT_TRUE(none < a);
    EXPECT_FALSE(a < none);
}

TEST(SharedStringHeap, HashIsTheRangeHashOfSignedBytes) {
    struct SCase {
        const char* text;
        u32 hash;
    };
    // h ^= (h << 6) + c + 0x9E3779B9 + (h >> 2), c sign-extended.
    const SCase cases[] = {
        {"", 0u},
        {"a", 0x9E3779B9u + 97u},
        {"\xE9", 0x9E3779B9u - 23u},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.hash, CSharedStringHeap::hashText(c.text)) << c.text;
    u32 h = 0x9E3779B9u + 97u;
    h ^= (h << 6) + 98u + 0x9E3779B9u + (h >> 2);
    EXPECT_EQ(h, CSharedStringHeap::hashText("ab"));
    // The 99 is there to be overwritten; it would show up if the length were not reported.
    std::size_t length = 99;
    EXPECT_EQ(h, CSharedStringHeap::hashText("ab", &length));
    EXPECT_EQ(2u, length);
}

// Texts that are prefixes of one another, many of them, so that chains are
// long and every bucket count up to a few thousand is used on the way.
TEST_F(SharedStringTest, PrefixTextsStayDistinctThroughGrowth) {
    std::vector<SSharedString> handles;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += static_cast<char>('a' + i % 26);
        handles.push_back(SSharedString(text.c_str()));
    }
    EXPECT_EQ(3000u, stored());
    text.clear();
    for (int i = 0; i < 3000; ++i) {
        text += static_cast<char>('a' + i % 26);
        const SSharedString::SData* found = SSharedString::SData::get(text.c_str(), false);
        // Compares addresses, not texts: handles point straight at their blocks, so growth must
        // relink the blocks without moving them.
        ASSERT_EQ(handles[i].getData(), found) << i;
    }
    handles.clear();
    EXPECT_EQ(0u, stored());
}

TEST(SharedStringHeap, ExitReportsLeftoversAndAHandleStillCleansUp) {
    // No fixture here, because the test itself has to call exit while a handle is still alive.
    CCaptureLogger logger;
    ASSERT_TRUE(quarn::init());
    SSharedString* leftover = new SSharedString("leftover");
    EXPECT_TRUE(quarn::exit());
    // With the heap gone, the remaining handle has to release its block without it.
    EXPECT_EQ(nullptr, SharedStringHeap);
    EXPECT_TRUE(logger.contains("Shared string objects not properly cleaned up", ELL_ERROR));
    // The abandoned block is still freed by its last handle.
    delete leftover;

    // Forgets the first report, so that the last check speaks only for the second, tidy run.
    logger.clear();
    ASSERT_TRUE(quarn::init());
    EXPECT_TRUE(quarn::exit());
    EXPECT_FALSE(logger.contains("Shared string"));
}

} // namespace
