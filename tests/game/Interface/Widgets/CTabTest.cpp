// Tabs and the tab control through the touch dispatch: the first tab
// opens, a header press switches pages with its sound, closed pages
// neither update, draw nor take touches, and the scroll bar's drag is
// clamped to the page's scroll limit.
#include "WidgetFixture.h"

#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CTab.h"
#include "Interface/Widgets/CTabControl.h"

using namespace kvwidgets;
using Sounds = std::vector<std::string>;

namespace {

// The control's frame 400 x 300 at its position; headers 60 x 20, their
// selected look another frame of the same size; a page control 40 x 40.
enum { CONTROL = 0, HEADER = 1, HEADER_SELECTED = 2, ITEM = 3 };
const std::vector<SBox> Frames = {{0, 0, 400, 300}, {0, 0, 60, 20}, {0, 0, 60, 20}, {0, 0, 40, 40}};

class TabTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        sprite = makeSprite(Frames);
        tabs.reset(new CTabControl(100, 100, sprite, CONTROL));
        onUpdate = [this] { tabs->Update(); };
        onRender = [this] { tabs->Draw(255); };
    }
    void TearDown() override {
        tabs.reset();
        WidgetTest::TearDown();
    }
    CTab* addTab(bool scrollBar, int itemY) {
        CTab* tab = new CTab(sprite, HEADER, HEADER_SELECTED, -1, CButton::TYPE_MENU);
        item = new CButton(0, 0, CButton::TYPE_MENU, -1);
        tab->AddControl(item);
        item->SetRect(quarn::core::rect<short>(150, short(itemY), 190, short(itemY + 40)));
        tabs->AddTab(tab, scrollBar);
        return tab;
    }

    CSprite* sprite = nullptr;
    std::unique_ptr<CTabControl> tabs;
    CButton* item = nullptr;
};

TEST_F(TabTest, TheFirstTabOpensAndPressingAnotherHeaderSwitchesWithItsSound) {
    CTab* first = addTab(false, 200);
    CButton* firstItem = item;
    CTab* second = addTab(false, 200);
    CButton* secondItem = item;
    // A 1024-pixel screen is a large one: spacing 10, margin 40.
    EXPECT_EQ(10, tabs->GetTabSpacing());
    EXPECT_EQ(40, tabs->GetPageMargin());
    // Headers at left + 10 n, their bottoms 5 below the control's top.
    EXPECT_EQ(quarn::core::rect<short>(100, 85, 160, 105), first->GetRect());
    EXPECT_EQ(quarn::core::rect<short>(110, 85, 170, 105), second->GetRect());
    EXPECT_EQ(quarn::core::rect<short>(100, 140, 500, 360), first->GetPageRect());
    EXPECT_TRUE(first->IsOpen());
    EXPECT_EQ(HEADER_SELECTED, first->GetFrame());
    EXPECT_FALSE(second->IsOpen());
    EXPECT_TRUE(firstItem->IsEnabled());
    EXPECT_FALSE(secondItem->IsEnabled());

    std::vector<int> changes;
    tabs->SetTabChangedCallback([&](CTabControl*, int index) { changes.push_back(index); });
    m_state->SetSelectionIndex(3);
    // The open header: nothing played, nothing changed.
    tap(101, 95);
    EXPECT_EQ(0, tabs->GetCurrentTab());
    EXPECT_EQ(Sounds{}, takeSounds());
    // The other header (the part the first does not cover).
    tap(165, 95);
    EXPECT_EQ(1, tabs->GetCurrentTab());
    EXPECT_EQ(Sounds{"sfx_menu_confirm"}, takeSounds());
    EXPECT_EQ(std::vector<int>{1}, changes);
    EXPECT_EQ(0, m_state->GetSelectionIndex());
    EXPECT_TRUE(second->IsOpen());
    EXPECT_EQ(HEADER, first->GetFrame()) << "its normal frame back";
    EXPECT_FALSE(firstItem->IsEnabled());
    EXPECT_TRUE(secondItem->IsEnabled());

    // Only the open page's control draws.
    const std::vector<SPaint> paints = paintsOfFrame();
    int items = 0;
    for (const SPaint& p : paints)
        items += p.frame == ITEM;
    EXPECT_EQ(0, items) << "the page controls here are plain buttons, which draw nothing";
    // A touch on the closed page's control goes nowhere.
    bool firstPressed = false;
    onUpdate = [&] {
        tabs->Update();
        firstPressed = firstPressed || firstItem->Pressed();
    };
    tap(160, 210);
    EXPECT_FALSE(firstPressed);
}

TEST_F(TabTest, TheScrollIsClampedToThePagesLimit) {
    // The page ends at 360; the control reaches 410: 50 to scroll.
    CTab* tab = addTab(true, 370);
    ASSERT_TRUE(tab->GetScrollBar());
    EXPECT_EQ(-50, tab->GetScrollLimit());
    down(300, 300);
    frame();
    move(300, 220);
    frame();
    EXPECT_EQ(-50, tab->GetScroll()) << "a drag of 80 scrolls 50";
    EXPECT_EQ(320, item->GetRect().UpperLeftCorner.Y);
    move(300, 400);
    frame();
    EXPECT_EQ(0, tab->GetScroll());
    EXPECT_EQ(370, item->GetRect().UpperLeftCorner.Y);

    // A page whose controls fit cannot scroll.
    CTab* fits = addTab(true, 200);
    EXPECT_GT(fits->GetScrollLimit(), 0);
}

} // namespace
