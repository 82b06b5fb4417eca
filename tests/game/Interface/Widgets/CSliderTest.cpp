// The slider and the scroll bar, pressed and dragged through the touch
// dispatch, their frames checked in what reaches the recording driver.
#include "WidgetFixture.h"

#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CSlider.h"

using namespace kvwidgets;
using Sounds = std::vector<std::string>;

namespace {

class SliderTest : public WidgetTest {};

// Bar 220 x 20 from (90, 90); knob 10 x 10 centred on its point.
enum { BAR = 0, BAR_PRESSED = 1, KNOB = 2, KNOB_PRESSED = 3, TALL = 4 };
const std::vector<SBox> Frames = {{0, 0, 220, 20}, {0, 0, 220, 20}, {-5, -5, 10, 10}, {-5, -5, 10, 10},
                                  {0, 0, 20, 220}};

TEST_F(SliderTest, ATouchJumpsTheKnobToTheFingerAndDraggingClampsToTheTrack) {
    CSprite* sprite = makeSprite(Frames);
    CSlider slider(90, 90, sprite, BAR, BAR_PRESSED, KNOB, KNOB_PRESSED, 0.0f, 1.0f, 0.25f, CButton::TYPE_MENU, 10,
                   false);
    // Sliding off a button lets it go; a slider that follows the finger
    // beyond its bar is one that does not press by sliding.
    slider.SetActivateOnTouchMove(false);
    drive(&slider);
    EXPECT_EQ(CSlider::HORIZONTAL, slider.GetOrientation());
    EXPECT_EQ(150, slider.GetKnobX()) << "a quarter of the track from 100 to 300";
    EXPECT_EQ(100, slider.GetKnobY());

    down(250, 95);
    frame();
    EXPECT_FLOAT_EQ(0.75f, slider.GetValue());
    EXPECT_EQ(250, slider.GetKnobX());
    move(400, 95);
    EXPECT_EQ((std::vector<SPaint>{{BAR_PRESSED, 90, 90}, {KNOB_PRESSED, 295, 95}}), paintsOfFrame());
    EXPECT_FLOAT_EQ(1.0f, slider.GetValue());
    move(20, 95);
    frame();
    EXPECT_FLOAT_EQ(0.0f, slider.GetValue());
    EXPECT_EQ(100, slider.GetKnobX());
    up(20, 95);
    EXPECT_EQ((std::vector<SPaint>{{BAR, 90, 90}, {KNOB, 95, 95}}), paintsOfFrame());
}

TEST_F(SliderTest, AVerticalSlidersBottomIsTheMinimumAndTheKnobCanBeTheTouchArea) {
    CSprite* sprite = makeSprite(Frames);
    CSlider slider(90, 90, sprite, TALL, TALL, KNOB, KNOB, 10.0f, 20.0f, 10.0f, CButton::TYPE_MENU, 10, true);
    slider.SetActivateOnTouchMove(false);
    drive(&slider);
    EXPECT_EQ(CSlider::VERTICAL, slider.GetOrientation());
    EXPECT_EQ(300, slider.GetKnobY());
    EXPECT_EQ(100, slider.GetKnobX());
    EXPECT_EQ(quarn::core::rect<short>(95, 295, 105, 305), slider.GetRect());
    // Outside the knob the bar takes no touch; on it, dragging up raises the value.
    down(100, 150);
    frame();
    EXPECT_EQ(0u, slider.IsActive());
    down(100, 300, 1);
    move(100, 200, 1);
    frame();
    EXPECT_FLOAT_EQ(15.0f, slider.GetValue());
    EXPECT_EQ(quarn::core::rect<short>(95, 195, 105, 205), slider.GetRect());
}

TEST_F(SliderTest, FeedbackStartsOnlyWhenTheValueChangedAndThePreviousSoundEnded) {
    CSprite* sprite = makeSprite(Frames);
    CSlider slider(90, 90, sprite, BAR, BAR, KNOB, KNOB, 0.0f, 1.0f, 0.0f, CButton::TYPE_MENU, 10, false);
    slider.SetPressSound(EBS_VOLUME);
    drive(&slider);
    down(200, 95);
    frame();
    EXPECT_TRUE(playing("sfx_menu_volume"));
    finishSounds();
    // Held still: nothing new.
    frame();
    EXPECT_FALSE(playing("sfx_menu_volume"));
    // Moved: the next one starts.
    move(220, 95);
    frame();
    EXPECT_TRUE(playing("sfx_menu_volume"));
    finishSounds();
    frame();
    EXPECT_FALSE(playing("sfx_menu_volume"));

}

TEST_F(SliderTest, AScrollBarReturnsEachMovementOnceAndDrawsNothingWithFrameMinusOne) {
    CSprite* sprite = makeSprite(Frames);
    CScrollBar bar(90, 90, sprite, -1, -1);
    bar.SetRect(quarn::core::rect<short>(0, 0, 400, 400));
    drive(&bar);
    down(50, 300);
    move(50, 260);
    EXPECT_EQ(std::vector<SPaint>{}, paintsOfFrame());
    EXPECT_EQ(-40, bar.GetDY());
    EXPECT_EQ(0, bar.GetDY());
    move(60, 250);
    frame();
    EXPECT_EQ(10, bar.GetDX());
    EXPECT_EQ(-10, bar.GetDY());
    EXPECT_EQ(0, bar.GetDX());
    // A second finger adds nothing; a finger sliding onto it does not press it.
    move(300, 300, 1);
    frame();
    EXPECT_EQ(0, bar.GetDY());
    up(60, 250);
    frame();
    move(70, 70, 2);
    frame();
    EXPECT_EQ(0u, bar.IsActive());
    EXPECT_EQ(Sounds{}, takeSounds()) << "type 4 is silent";

    CScrollBar framed(90, 90, sprite, BAR, BAR_PRESSED);
    EXPECT_EQ(quarn::core::rect<short>(90, 90, 310, 110), framed.GetRect());
}

} // namespace
