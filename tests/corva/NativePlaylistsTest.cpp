#include "corva/NativeMusicFile.h"
#include "corva/NativePlaylists.h"
#include "corva/StreamMemoryBuffer.h"

#include "writers/NativeMusicWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace corva;

namespace {

PlaylistElement segment(int s) {
    PlaylistElement e;
    e.segment = s;
    return e;
}

// The segments a playlist hands out, -1 for each null answer.
std::vector<int> take(NativePlaylist& playlist, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        const PlaylistElement* e = playlist.GetPlaylistElement();
        out.push_back(e ? e->segment : -1);
    }
    return out;
}

// Playlist of `groups` sequential groups of `perGroup` elements each; element
// (and segment) numbers run through the groups in order.
NativePlaylist sequential(int groupOrder, int playCount, int groups, int perGroup, int loops) {
    NativePlaylist p(groupOrder, playCount);
    for (int g = 0; g < groups; ++g) {
        p.AddGroup(SegmentGroup(0, 0, loops, -1)); // no budget limit
        for (int i = 0; i < perGroup; ++i)
            EXPECT_TRUE(p.AddElement(g, segment(g * perGroup + i), 1));
    }
    return p;
}

} // namespace

TEST(NativePlaylistsTest, SequentialGroupLoopsThenRunsOut) {
    SegmentGroup g(0, 0, 2, 100);
    for (int e : {3, 4, 5})
        g.AddElement(e, 1);
    std::vector<int> out;
    for (int i = 0; i < 7; ++i)
        out.push_back(g.GetGroupElementPosition());
    EXPECT_EQ(out, (std::vector<int>{3, 4, 5, 3, 4, 5, -1}));
    EXPECT_EQ(g.PeekAtNextGroupElement(SegmentGroup::PEEK_IF_LEFT), -1);
    EXPECT_EQ(g.PeekAtNextGroupElement(SegmentGroup::PEEK_ANYWAY), 3);
    // A budget ends the group before its loops do.
    SegmentGroup budget(0, 0, 5, 2);
    budget.AddElement(7, 1);
    EXPECT_EQ(budget.GetGroupElementPosition(), 7);
    EXPECT_EQ(budget.GetGroupElementPosition(), 7);
    EXPECT_EQ(budget.GetGroupElementPosition(), -1);
    budget.Reset(true);
    EXPECT_EQ(budget.GetGroupElementPosition(), -1); // the budget was kept
    budget.Reset(false);
    EXPECT_EQ(budget.GetGroupElementPosition(), 7);
}

// Window -1: each element once per pass in a weighted random order, then
// nothing until a reset; window 1: never the same element twice in a row.
TEST(NativePlaylistsTest, RandomGroupsExcludeRecentElements) {
    std::srand(11);
    SegmentGroup master(1, -1, 1, 100);
    for (int e = 0; e < 4; ++e)
        master.AddElement(e, e + 1);
    SegmentGroup all = master.PlaybackCopy();
    for (int pass = 0; pass < 3; ++pass) {
        std::set<int> seen;
        for (int i = 0; i < 4; ++i)
            seen.insert(all.GetGroupElementPosition());
        EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
        EXPECT_EQ(all.GetGroupElementPosition(), -1);
        all.Reset(false);
    }
    SegmentGroup one(1, 1, -1, -1);
    one.AddElement(0, 1);
    one.AddElement(1, 1);
    one.AddElement(2, 5);
    one = one.PlaybackCopy();
    int last = -1;
    for (int i = 0; i < 300; ++i) {
        const int e = one.GetGroupElementPosition();
        ASSERT_GE(e, 0);
        EXPECT_NE(e, last);
        last = e;
    }
}

// Window 0 repeats elements as the weights draw them.
TEST(NativePlaylistsTest, RandomGroupFollowsTheWeights) {
    std::srand(5);
    SegmentGroup g(1, 0, -1, -1);
    g.AddElement(0, 1);
    g.AddElement(1, 3);
    g = g.PlaybackCopy();
    int ones = 0, repeats = 0, last = -1;
    const int draws = 8000;
    for (int i = 0; i < draws; ++i) {
        const int e = g.GetGroupElementPosition();
        ones += e == 1;
        repeats += e == last;
        last = e;
    }
    EXPECT_NEAR(static_cast<double>(ones) / draws, 0.75, 0.03);
    EXPECT_GT(repeats, draws / 2);
    // No weight at all: the draw still answers, without dividing by zero.
    SegmentGroup weightless(1, 0, -1, -1);
    weightless.AddElement(4, 0);
    weightless = weightless.PlaybackCopy();
    EXPECT_EQ(weightless.GetGroupElementPosition(), 4);
}

TEST(NativePlaylistsTest, GroupOrdersAndPlayCounts) {
    NativePlaylist alternate = sequential(1, -1, 2, 2, 1);
    EXPECT_EQ(take(alternate, 10), (std::vector<int>{0, 2, 1, 3, 0, 2, 1, 3, 0, 2}));
    NativePlaylist inOrder = sequential(0, 2, 2, 2, 1);
    EXPECT_EQ(take(inOrder, 9), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, -1}));
    NativePlaylist forever = sequential(0, -1, 1, 3, 1);
    const std::vector<int> many = take(forever, 3000);
    EXPECT_EQ(std::count(many.begin(), many.end(), -1), 0);
    EXPECT_EQ(many[2999], 2);
    NativePlaylist looped = sequential(0, 1, 2, 1, 2);
    EXPECT_EQ(take(looped, 5), (std::vector<int>{0, 0, 1, 1, -1}));
}

// The peek answers what the next hand-out gives, across the end of a group
// and of a play; a step back hands the same element out again.
TEST(NativePlaylistsTest, PeekAndStepBackAgreeWithTheWalk) {
    NativePlaylist p = sequential(0, 2, 2, 2, 1);
    for (int i = 0; i < 8; ++i) {
        const PlaylistElement* peek = p.PeekAtNextElement();
        const PlaylistElement* next = p.GetPlaylistElement();
        ASSERT_NE(next, nullptr) << i;
        ASSERT_NE(peek, nullptr) << i;
        EXPECT_EQ(peek->segment, next->segment) << i;
    }
    EXPECT_EQ(p.PeekAtNextElement(), nullptr);
    EXPECT_EQ(p.GetPlaylistElement(), nullptr);

    NativePlaylist q = sequential(0, -1, 1, 3, 1);
    take(q, 1);
    EXPECT_EQ(q.GetPlaylistElement()->segment, 1);
    q.SetToPreviousState();
    EXPECT_EQ(q.GetPlaylistElement()->segment, 1);
    EXPECT_EQ(q.GetCurrentElement()->segment, 1);
    q.Reset();
    EXPECT_EQ(q.GetPlaylistElement()->segment, 0);
    q.SetToPreviousState(); // right after a reset: undoes the hand-out, not the reset
    EXPECT_EQ(q.GetPlaylistElement()->segment, 0);
    EXPECT_EQ(q.GetPlaylistElement()->segment, 1);
}

// The file's playlists, copied for two playbacks that advance on their own;
// a transposition carries one playlist's position into another.
TEST(NativePlaylistsTest, PlaybacksOfAFileAdvanceIndependently) {
    kvwriters::NativeMusicWriter w;
    w.formatPcm(1, 8000);
    for (int s = 0; s < 3; ++s)
        w.segment(std::vector<int16_t>(10, static_cast<int16_t>(s)));
    for (int p = 0; p < 2; ++p) {
        w.playlist(0, -1);
        w.group(p, 0, 0, 1, 10);
        for (int s = 0; s < 3; ++s)
            w.element(p, 0, p == 0 ? s : 2 - s, 0, 1, 2, 1);
    }
    std::vector<unsigned char> bytes = w.build();
    StreamMemoryBufferParams params{bytes.data(), static_cast<int>(bytes.size()), false, false};
    StreamMemoryBuffer stream(&params);
    StreamCursorInterface* cursor = stream.CreateNewCursor();
    NativeMusicFile file;
    ASSERT_TRUE(file.Parse(cursor));
    stream.DestroyCursor(cursor);
    NativePlaylistsManager master;
    ASSERT_TRUE(master.Build(file));
    EXPECT_EQ(master.GetNbPlaylists(), 2);

    NativePlaylistsManager first = master.PlaybackCopy(), second = master.PlaybackCopy();
    EXPECT_EQ(first.GetPlaylistElement(0, NativePlaylistsManager::NEXT)->segment, 0);
    EXPECT_EQ(first.GetPlaylistElement(0, NativePlaylistsManager::NEXT)->segment, 1);
    const PlaylistElement* e = second.GetPlaylistElement(0, NativePlaylistsManager::NEXT);
    EXPECT_EQ(e->segment, 0);
    EXPECT_EQ(e->endMode, 1);
    EXPECT_EQ(e->loopCount, 2);
    EXPECT_EQ(first.GetPlaylistElement(0, NativePlaylistsManager::CURRENT)->segment, 1);
    EXPECT_EQ(first.GetPlaylistElement(1, NativePlaylistsManager::AT_INDEX, 0)->segment, 2);
    EXPECT_EQ(first.GetPlaylistElement(1, 7), nullptr);
    EXPECT_EQ(first.GetPlaylistElement(2, NativePlaylistsManager::NEXT), nullptr);

    // A snapshot is a copy; restoring it replays the same elements.
    const NativePlaylistsManager snapshot = first;
    EXPECT_EQ(first.GetPlaylistElement(0, NativePlaylistsManager::NEXT)->segment, 2);
    first = snapshot;
    EXPECT_EQ(first.GetPlaylistElement(0, NativePlaylistsManager::NEXT)->segment, 2);

    second.TransposePlaylistParameters(0, 1);
    EXPECT_EQ(second.GetPlaylistElement(1, NativePlaylistsManager::NEXT)->segment, 1); // its element 1
    second.TransposePlaylistParameters(0, 9);
    second.ResetPlaylist(-1);
    second.ResetPlaylist(1);
    EXPECT_EQ(second.GetPlaylistElement(1, NativePlaylistsManager::NEXT)->segment, 2);
}
