// Touches from the platform layer's event queue, through the platform glue
// into the touch ring, and out to a control of the game state on top.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application/EventHandler.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"
#include "Application/Input/IEventRecv.h"
#include "Application/Input/TouchScreenIPhone.h"
#include "Application/KVGame.h"
#include "Application/gxGameState.h"
#include "Application/gxStateStack.h"
#include "platform/control.h"
#include "platform/screen.h"

using quarn::s32;
using quarn::core::position2d;
using quarn::core::rect;

namespace {

typedef std::vector<std::string> Log;

// Writes each call as one line such as "dialog began 500,300#1", so that receiver, order, position
// and touch id are checked by comparing a single list.
struct Button : public TouchScreenBase {
    Button(const char* name, Log& log, const rect<short>& area) : TouchScreenBase(2), m_name(name), m_log(log) {
        setRect(area);
    }
    void touchBegan(const position2d<short>& p, s32 id) override { record("began", p, id); }
    void touchMoved(const position2d<short>& p, s32 id) override { record("moved", p, id); }
    void touchEnded(const position2d<short>& p, s32 id) override { record("ended", p, id); }
    void record(const char* what, const position2d<short>& p, s32 id) {
        m_log.push_back(m_name + " " + what + " " + std::to_string(p.X) + "," + std::to_string(p.Y) + "#" +
                        std::to_string(id));
    }
    std::string m_name;
    // A reference to the fixture's log, which therefore has to outlive the button. TearDown clears
    // the state stack while the log still exists.
    Log& m_log;
};

// A screen with one button that registers while the screen is on top.
class ButtonState : public gxGameState {
public:
    ButtonState(const char* name, Log& log, const rect<short>& area) : m_button(name, log, area) {}
    // The button is registered by address and lives inside the state, so Release has to take it
    // out again before the state goes away.
    int Create() override {
        TouchScreenBase::RegisterForEvents(&m_button);
        return gxGameState::Create();
    }
    void Release() override { TouchScreenBase::UnRegisterForEvents(&m_button); }
    void Update() override {}
    void Render() override {}

private:
    Button m_button;
};

// The event is cast without a look at its id, so this receiver may be attached to
// EvTouchScreenPress::ID only.
struct PressCounter : public IEventRecv {
    void onEvent(const IEvent* event, const EventManager*) override {
        if (static_cast<const EvTouchScreenPress*>(event)->m_pressed)
            ++m_presses;
        else
            ++m_releases;
    }
    int m_presses = 0;
    int m_releases = 0;
};

class TouchEndToEndTest : public ::testing::Test {
protected:
    TouchEndToEndTest() : m_root(rect<short>(0, 0, 1024, 600)) {}

    void SetUp() override {
        kvplatform::resetForTest();
        ASSERT_EQ(screen_create_context(&m_context, SCREEN_APPLICATION_CONTEXT), 0);
        EventHandler::instance().init(m_context);
        EventHandler::instance().setListener(&KVGame::instance());
        // The touch ring is static and shared between tests; leftovers of an earlier one would
        // spoil the pending count.
        TouchScreenBase::DropPendingTouches();
        // The lambda holds this fixture, so TearDown removes it first, before the stack it asks is
        // cleared.
        TouchScreenBase::SetReceiverSource([this] { return m_stack.CurrentTouchReceivers(); });
        m_bus.attach(EvTouchScreenPress::ID, &m_presses);
        // An attach waits for the next update. Without this one the counter would miss presses
        // delivered before the first frame.
        m_bus.update(0.f);
    }

    void TearDown() override {
        TouchScreenBase::SetReceiverSource(nullptr);
        m_stack.ClearStateStack();
        EventHandler::instance().setListener(nullptr);
        EventHandler::instance().destroy();
        screen_destroy_context(m_context);
        kvplatform::resetForTest();
    }

    // One pass of the main loop's input work: pump, then the touch root.
    void frame() {
        // The order carries a touch through in one frame: the pump fills the ring, the root drains
        // it to the controls, and the bus then delivers what is queued for its receivers.
        EventHandler::instance().handleEvents();
        m_root.update(16.f);
        m_bus.update(16.f);
    }

    screen_context_t m_context = nullptr;
    gxStateStack m_stack;
    EventManager m_bus;
    TouchScreenIPhone m_root;
    PressCounter m_presses;
    Log m_log;
};

TEST_F(TouchEndToEndTest, InjectedTouchesReachTheTopStatesControl) {
    // The menu covers the whole screen and would also contain the touches at 500,300 and 510,305,
    // so its silence shows that the state below is not asked.
    m_stack.PushState(new ButtonState("menu", m_log, rect<short>(0, 0, 1024, 600)));
    m_stack.PushState(new ButtonState("dialog", m_log, rect<short>(400, 200, 600, 400)));

    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 1, 500, 300);
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_MOVE, 1, 510, 305);
    // Waiting in the ring until the frame's drain.
    EventHandler::instance().handleEvents();
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 2);
    EXPECT_TRUE(m_log.empty());
    m_root.update(16.f);
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, 1, 700, 100);
    frame();
    // Only the top state's control hears it; the release reaches it outside its rectangle.
    EXPECT_EQ(m_log, (Log{"dialog began 500,300#1", "dialog moved 510,305#1", "dialog ended 700,100#1"}));
    // The move counts as neither, so three touch events give one press and one release.
    EXPECT_EQ(m_presses.m_presses, 1);
    EXPECT_EQ(m_presses.m_releases, 1);

    // Touches made before a stack change never reach the new top.
    m_log.clear();
    // 50,50 is outside the dialog but inside the menu. The touch is already in the ring when the
    // dialog is popped, and the drain must not give it to the menu.
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 50, 50);
    EventHandler::instance().handleEvents();
    m_stack.PopState();
    m_root.update(16.f);
    EXPECT_TRUE(m_log.empty());

    // The same position and id work once the menu is on top, so the discarded touch has left
    // nothing behind.
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 50, 50);
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, 0, 50, 50);
    frame();
    EXPECT_EQ(m_log, (Log{"menu began 50,50#0", "menu ended 50,50#0"}));
}

} // namespace
