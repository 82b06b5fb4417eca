// The video mode list: sorted, without duplicates, empty answers outside it.

#include "quarn/video/shader/CVideoModeList.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::video;

// The tests add modes in mixed order and read them back by index. A mode is a size with a depth,
// and the list keeps each pair once, ordered by width, then height, then depth. The desktop mode
// is set and read apart from the list.
typedef core::dimension2d<s32> Size;

TEST(CVideoModeList, NewListIsEmpty) {
    CVideoModeList* list = new CVideoModeList;
    EXPECT_EQ(1, list->getReferenceCount());
    EXPECT_EQ(0, list->getVideoModeCount());
    EXPECT_EQ(Size(0, 0), list->getDesktopResolution());
    EXPECT_EQ(0, list->getDesktopDepth());
    list->setDesktop(32, Size(1024, 600));
    EXPECT_EQ(Size(1024, 600), list->getDesktopResolution());
    EXPECT_EQ(32, list->getDesktopDepth());
    list->drop();
}

TEST(CVideoModeList, ModesAreSortedByWidthHeightAndDepthWithoutDuplicates) {
    CVideoModeList list;
    list.addMode(Size(800, 480), 32);
    list.addMode(Size(640, 480), 16);
    list.addMode(Size(800, 480), 16);
    // This repeats an earlier mode, so five calls leave four entries.
    list.addMode(Size(640, 480), 16);
    list.addMode(Size(800, 400), 32);
    const struct {
        Size size;
        s32 depth;
    } expected[] = {{Size(640, 480), 16}, {Size(800, 400), 32}, {Size(800, 480), 16}, {Size(800, 480), 32}};
    ASSERT_EQ(4, list.getVideoModeCount());
    for (s32 i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].size, list.getVideoModeResolution(i)) << i;
        EXPECT_EQ(expected[i].depth, list.getVideoModeDepth(i)) << i;
    }
    // The indices are one below the first, one past the last and far outside; each must answer
    // with zeros.
    for (s32 outside : {-1, 4, 1000}) {
        EXPECT_EQ(Size(0, 0), list.getVideoModeResolution(outside)) << outside;
        EXPECT_EQ(0, list.getVideoModeDepth(outside)) << outside;
    }
}
