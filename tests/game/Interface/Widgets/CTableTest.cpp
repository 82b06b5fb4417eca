// The table through the touch dispatch and the application's frame clock:
// the fling, friction and spring numbers, taps, zero-length frames and row
// deletion, and the rows' paint in what reaches the recording driver.
#include "WidgetFixture.h"

#include "Interface/Widgets/CTable.h"

#include <cmath>

using namespace kvwidgets;
using Sounds = std::vector<std::string>;

namespace {

// The tests send touches or set a velocity, then run frames of a chosen length and check the
// scroll, the velocity and the selection. The scroll is in pixels, 0 at the top and negative
// further down the list; the velocity is in pixels per millisecond. These values index Frames,
// whose sizes give the table its layout and so the numbers expected below.
enum { BACKGROUND = 0, HEADER = 1, SELECTION = 2 };
// Background 420 x 300, header 50 high: margins 10 below and 20 left,
// 240 visible, rows 40 high; at (100, 100) the rows start at y 150.
const std::vector<SBox> Frames = {{0, 0, 420, 300}, {0, 0, 420, 50}, {0, 0, 300, 30}};

class TableTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        sprite = makeSprite(Frames);
        table.reset(new CTable(2, sprite, BACKGROUND, HEADER));
        table->SetFrameSelected(SELECTION, 10);
        table->SetScreenPosition(100, 100);
        // The table is hooked up by hand here: this line brings it the touches, and the two
        // callbacks below update and draw it in each frame.
        TouchScreenBase::RegisterForEvents(table.get());
        onUpdate = [this] { table->Update(); };
        onRender = [this] { table->Draw(); };
    }
    void TearDown() override {
        // The table goes first, while what the base fixture set up still exists.
        table.reset();
        WidgetTest::TearDown();
    }
    // Each row gets its own text, so a test can tell which row moved after a deletion.
    void rows(int n) {
        table->SetUsedRows(n);
        for (int r = 0; r < n; ++r)
            table->SetCell(r, 0, ("row " + std::to_string(r)).c_str());
    }

    CSprite* sprite = nullptr;
    std::unique_ptr<CTable> table;
};

TEST_F(TableTest, TheLayoutComesFromTheFrames) {
    EXPECT_EQ(50, table->GetHeaderHeight());
    EXPECT_EQ(240, table->GetVisibleHeight());
    EXPECT_EQ(40, table->GetRowHeight());
    EXPECT_EQ(quarn::core::rect<short>(100, 100, 520, 400), table->m_rect);
}

TEST_F(TableTest, AFlingInRangeLosesATenthOfAPercentPerMillisecondAndStopsBelowTheRestSpeed) {
    rows(40);
    // Row 10 is a scroll of -400. With 40 rows the range ends at 240 - 1600 = -1360, so the list
    // is well inside it and friction acts alone.
    table->SetScrollToRow(10);
    table->SetVelocity(1.0f);
    frame(33);
    EXPECT_NEAR(1.0f - 0.033f, table->GetVelocity(), 1e-6);
    EXPECT_EQ(-368, table->GetScroll()) << "-400 + 33 x 0.967 = -368.09, truncated toward zero";
    // One millisecond of friction brings this to about 0.004999, just below the rest speed.
    table->SetVelocity(0.005004f);
    frame(1);
    EXPECT_EQ(0.0f, table->GetVelocity());
}

TEST_F(TableTest, PulledBelowTheTopAndReleasedAtRestTheSpringPullsItBack) {
    rows(40);
    down(200, 200);
    frame();
    move(200, 250);
    frame(33);
    EXPECT_EQ(1.0f, table->GetVelocity()) << "50 pixels in 33 ms, whole pixels per millisecond";
    // A frame without movement clears the velocity, so the release starts no fling and the spring
    // acts alone.
    frame(33);
    EXPECT_EQ(0.0f, table->GetVelocity()) << "held still";
    up(200, 250);
    frame(33);
    EXPECT_NEAR(-0.165f * (1.0f - 0.462f), table->GetVelocity(), 1e-5);
    // The new speed is about -0.0888, and 33 ms of it moves the list by -2.93: 50 becomes 47.07,
    // truncated.
    EXPECT_EQ(47, table->GetScroll());
    // It settles at the top.
    for (int i = 0; i < 200; ++i)
        frame(33);
    EXPECT_EQ(0, table->GetScroll());
    EXPECT_FALSE(table->CanScrollUp());
}

TEST_F(TableTest, AFrameOfZeroMillisecondsMovesNothing) {
    rows(40);
    down(200, 300);
    frame(33);
    move(200, 260);
    frame(0);
    // A drag follows the finger's pixels and not the clock, so it takes effect even in a frame of
    // no length.
    EXPECT_EQ(-40, table->GetScroll()) << "the finger's own movement";
    frame(0);
    up(200, 260);
    frame(0);
    EXPECT_EQ(-40, table->GetScroll());
    table->SetVelocity(0.5f);
    frame(0);
    EXPECT_EQ(-40, table->GetScroll());
    EXPECT_EQ(0.5f, table->GetVelocity());
}

TEST_F(TableTest, ATapOnARestingListSelectsTheRowAndOneOnAMovingListSelectsNothing) {
    rows(10);
    struct SCase {
        const char* what;
        float velocity;
        int y;
        int row;
    };
    // The row is (y - 150) / 40 rounded down: 235 gives 2. The fourth case's y of 545 lies below
    // the table's bottom edge at 400.
    const SCase cases[] = {
        {"row 0", 0.0f, 160, 0},
        {"row 2", 0.0f, 150 + 2 * 40 + 5, 2},
        {"the header", 0.0f, 130, -1},
        {"past the last row", 0.0f, 150 + 10 * 40 - 5, -1},
        {"moving down", 0.3f, 160, -1},
        {"moving up", -0.3f, 160, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        table->SetScrollToRow(0);
        table->SetSelectedRow(-1);
        frame();
        // The velocity is set after the settling frame, so the touch meets a list that is still
        // moving at this speed.
        table->SetVelocity(c.velocity);
        takeSounds();
        down(200, c.y);
        up(200, c.y);
        frame();
        EXPECT_EQ(c.row, table->GetSelectedRow());
        EXPECT_EQ(c.row >= 0 ? Sounds{"sfx_menu_tab"} : Sounds{}, takeSounds());
    }
}

TEST_F(TableTest, AnotherFingerNeitherScrollsNorSelects) {
    rows(10);
    down(200, 200, 0);
    move(200, 100, 1);
    // This lift is inside row 0, so it would select that row if the finger's id were ignored.
    up(200, 160, 1);
    frame();
    EXPECT_EQ(0, table->GetScroll());
    EXPECT_TRUE(table->IsTouching());
    EXPECT_EQ(-1, table->GetSelectedRow());
}

TEST_F(TableTest, DeletingTheSelectedLastRowSelectsTheNewLastRow) {
    rows(3);
    table->SetSelectedRow(2);
    table->DeleteRow(2);
    EXPECT_EQ(2, table->GetUsedRows());
    // The selected index 2 no longer exists, so the selection falls back to the last row left.
    EXPECT_EQ(1, table->GetSelectedRow());
    EXPECT_STREQ("row 1", table->GetCell(1, 0));
    table->DeleteRow(0);
    EXPECT_STREQ("row 1", table->GetCell(0, 0));
    EXPECT_EQ(0, table->GetSelectedRow());
    table->DeleteRow(0);
    EXPECT_EQ(-1, table->GetSelectedRow());
    EXPECT_EQ(nullptr, table->GetCell(0, 0));
}

TEST_F(TableTest, FewRowsCannotScrollDownAndSpringBackToTheTop) {
    // Three rows take 120 of the 240 visible pixels.
    rows(3);
    EXPECT_FALSE(table->CanScrollDown());
    down(200, 300);
    frame();
    move(200, 200);
    frame();
    up(200, 200);
    frame();
    // The drag still pulls the short list past its end; it is the release that lets it return.
    EXPECT_LT(table->GetScroll(), 0);
    for (int i = 0; i < 200; ++i)
        frame(33);
    EXPECT_EQ(0, table->GetScroll());
}

TEST_F(TableTest, TheSelectedRowIsHighlightedAndRowsOutsideTheViewAreSkipped) {
    rows(40);
    table->SetSelectedRow(1);
    const std::vector<SPaint> paints = paintsOfFrame();
    ASSERT_GE(paints.size(), 2u);
    EXPECT_EQ((SPaint{BACKGROUND, 100, 100}), paints[0]);
    // 3 x 20 / 5 = 12 in; (40 - 30) / 2 down into row 1.
    EXPECT_EQ((SPaint{SELECTION, 112, 150 + 40 + 5}), paints[1]);
    EXPECT_EQ(2u, paints.size());
}

} // namespace
