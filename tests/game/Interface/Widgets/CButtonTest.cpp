// The touch button base through the application's real touch dispatch and
// frame: completed presses, cancels, slide-to-press outside a match, the
// second finger, radio buttons and the customise drag with its save.
#include "WidgetFixture.h"

#include "quarn/io/fileFactories.h"

#include <memory>

using namespace kvwidgets;
using Sounds = std::vector<std::string>;

namespace {

class ButtonTest : public WidgetTest {};

TEST_F(ButtonTest, APressReadsTrueForExactlyTheUpdateAfterTheReleaseAndPlaysTheTypesSound) {
    CButton button(100, 100, CButton::TYPE_MENU, 7);
    drive(&button);
    std::vector<bool> pressed;
    onUpdate = [&] { pressed.push_back(button.Pressed()); };

    down(100, 100);
    frame();
    EXPECT_NE(0u, button.IsActive());
    up(105, 95);
    frame();
    frame();
    EXPECT_EQ((std::vector<bool>{false, true, false}), pressed);
    EXPECT_EQ(Sounds{"sfx_menu_confirm"}, takeSounds());

    // Out of the rectangle before the lift: no press, unless a release
    // anywhere counts (a button that follows the finger is let go on the way).
    button.SetActivateOnTouchMove(false);
    for (bool anywhere : {false, true}) {
        button.SetReleaseAnywhere(anywhere);
        down(100, 100);
        frame();
        move(200, 100);
        up(200, 100);
        frame();
        EXPECT_EQ(anywhere, button.Pressed()) << anywhere;
    }
    button.SetActivateOnTouchMove(true);
    down(100, 100);
    frame();
    move(200, 100);
    EXPECT_NE(0u, button.IsActive());
    frame();
    EXPECT_EQ(0u, button.IsActive()) << "let go as the finger left";
    up(100, 100);
    frame();
    EXPECT_FALSE(button.Pressed());
    takeSounds();
    // Its own sound wins over the type's; 1 is silent.
    button.SetPressSound(EBS_BACK);
    tap(100, 100);
    EXPECT_EQ(Sounds{"sfx_menu_back"}, takeSounds());
    button.SetPressSound(EBS_SILENT);
    tap(100, 100);
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(Sounds{}, takeSounds());
}

TEST_F(ButtonTest, ACancelInsideCountsAsAPressAndOneOutsideDoesNot) {
    CButton button(100, 100, CButton::TYPE_MENU, -1);
    drive(&button);
    for (int x : {105, 300}) {
        down(100, 100);
        frame();
        cancel(x, 100);
        EXPECT_EQ(0u, button.IsActive());
        frame();
        EXPECT_EQ(x == 105, button.Pressed()) << x;
    }
}

TEST_F(ButtonTest, AFingerSlidingOntoAButtonPressesItOnlyOutsideARunningMatch) {
    for (int kind : {int(KIND_MENU), int(KIND_MATCH)}) {
        SCOPED_TRACE(kind);
        pushState(kind);
        CButton button(100, 100, CButton::TYPE_MENU, -1);
        bool pressed = false;
        onUpdate = [&] { button.Update(); pressed = pressed || button.Pressed(); };
        down(300, 300);
        frame();
        move(100, 100);
        frame();
        EXPECT_EQ(kind == KIND_MENU, button.IsActive() != 0);
        up(100, 100);
        frame();
        EXPECT_EQ(kind == KIND_MENU, pressed);
        onUpdate = nullptr;
    }
}

// A second finger neither releases, drags nor presses a button the first holds.
TEST_F(ButtonTest, TouchIdsAreCarriedThroughASecondFingerNeverTakesTheButton) {
    CButton button(100, 100, CButton::TYPE_MENU, -1);
    drive(&button);
    down(100, 100, 0);
    frame();
    const quarn::u32 held = button.IsActive();
    ASSERT_NE(0u, held);
    // The second finger slides past outside, then comes down and lifts inside.
    move(400, 100, 1);
    frame();
    EXPECT_EQ(held, button.IsActive());
    down(102, 102, 1);
    move(104, 104, 1);
    frame();
    EXPECT_EQ(0, button.GetTouchId());
    EXPECT_EQ(0, button.GetDragX());
    up(104, 104, 1);
    frame();
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(held, button.IsActive());
    // The first finger's own lift completes the press.
    up(100, 100, 0);
    frame();
    EXPECT_TRUE(button.Pressed());
}

TEST_F(ButtonTest, RadioButtonsStayHeldWhileTheirStateIsSet) {
    struct SCase {
        int type;
        const char* sound;
    };
    for (const SCase c : {SCase{CButton::TYPE_RADIO, nullptr}, SCase{CButton::TYPE_RADIO_TAB, "sfx_menu_tab"}}) {
        SCOPED_TRACE(c.type);
        CButton radio(100, 100, c.type, -1);
        drive(&radio);
        radio.RadioSetActive(true);
        EXPECT_NE(0u, radio.IsActive());
        tap(100, 100);
        EXPECT_TRUE(radio.Pressed());
        EXPECT_NE(0u, radio.IsActive()) << "held after the release";
        EXPECT_EQ(c.sound ? Sounds{c.sound} : Sounds{}, takeSounds());
        radio.RadioSetActive(false);
        EXPECT_EQ(0u, radio.IsActive());
        // Released inside, a radio button stays held even with its state off.
        tap(100, 100);
        EXPECT_NE(0u, radio.IsActive());
        radio.RadioSetActive(false);
        // Forced on without a tick, it is still held.
        radio.RadioForceActive(true);
        EXPECT_NE(0u, radio.IsActive());
        m_widgets.clear();
        takeSounds();
    }
    // A plain button keeps no radio hold.
    CButton plain(100, 100, CButton::TYPE_MENU, -1);
    plain.RadioSetActive(true);
    EXPECT_EQ(0u, plain.IsActive());
    plain.RadioForceActive(true);
    EXPECT_EQ(1u, plain.IsActive());
}

TEST_F(ButtonTest, ACustomisedDragMovesTheButtonAndRoundTripsThroughSaveAndLoad) {
    CButton button(100, 100, CButton::TYPE_MENU, -1);
    drive(&button);
    button.EnableCustomizeMode(true);
    down(100, 100);
    frame();
    move(130, 90);
    frame();
    EXPECT_EQ(130, button.GetPosX());
    EXPECT_EQ(90, button.GetPosY());
    move(-200 + 330, 90 + 500);
    up(-200 + 330, 90 + 500);
    frame();
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(130, button.GetPosX());
    EXPECT_EQ(590, button.GetPosY());
    EXPECT_EQ(quarn::core::rect<short>(120, 580, 140, 600), button.GetRect());

    std::unique_ptr<quarn::io::IWriteFile, void (*)(quarn::io::IWriteFile*)> out(
        quarn::io::createWriteFile("button.dat", false), [](quarn::io::IWriteFile* f) { f->drop(); });
    ASSERT_TRUE(out);
    button.SetPosX(-3);
    ASSERT_TRUE(button.Save(out.get()));
    out.reset();
    EXPECT_EQ((std::vector<unsigned char>{0xFD, 0xFF, 0x4E, 0x02}), kvtest::readFile("data/button.dat"));

    CButton other(0, 0, CButton::TYPE_MENU, -1);
    quarn::io::IReadFile* in = quarn::io::createReadFile("button.dat");
    ASSERT_TRUE(in);
    EXPECT_TRUE(other.Load(in));
    EXPECT_EQ(-3, other.GetPosX());
    EXPECT_EQ(590, other.GetPosY());
    EXPECT_FALSE(other.Load(in)) << "nothing left to read";
    in->drop();
}

} // namespace
