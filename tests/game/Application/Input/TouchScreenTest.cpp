/*
 * Sends touches through the static touch ring and checks who hears them and in what order. A test
 * adds entries with AddTouchEvent, an update of the root object drains them, and the event bus and
 * the registered receivers write into one shared log, so a comparison of the log proves order as
 * well as delivery. Receivers live in the list of the top screen, which topScreen hands to
 * TouchScreenBase as its receiver source. The ring, the source and g_screens outlive a single
 * test, so the fixture resets them around each one.
 */
#include "Application/Input/TouchScreenIPhone.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Input/EvTouchScreenMove.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"
#include "Application/Input/IEventRecv.h"

using quarn::s32;
using quarn::core::position2d;
using quarn::core::rect;

namespace {

// One entry per call or bus event, in the order they happened.
typedef std::vector<std::string> Log;

// Builds the tail that bus lines and probe lines share: what "bus moved", point (1,0) and id 0
// give is "bus moved 1,0#0". Coordinates print with their sign, so -22 stays -22.
std::string at(const char* what, const position2d<short>& p, s32 id) {
    return std::string(what) + " " + std::to_string(p.X) + "," + std::to_string(p.Y) + "#" + std::to_string(id);
}

// A touch object that writes what reaches it, then runs its hook.
struct Probe : public TouchScreenBase {
    // Does not register the probe; each test does that itself, because the order of registration
    // decides who wins a touch. The log is kept by reference and must outlive the probe.
    Probe(const char* name, Log& log, const rect<short>& area, E_TouchPriority priority = 2)
        : TouchScreenBase(priority), m_name(name), m_log(log) {
        setRect(area);
    }
    void touchBegan(const position2d<short>& p, s32 id) override { record("began", p, id); }
    void touchMoved(const position2d<short>& p, s32 id) override { record("moved", p, id); }
    void touchEnded(const position2d<short>& p, s32 id) override { record("ended", p, id); }
    void touchCancelled(const position2d<short>& p, s32 id) override { record("cancelled", p, id); }

    // The line is written before the hook runs, so whatever the hook removes, deletes or pushes,
    // the log still shows that this call arrived. An empty hook is skipped.
    void record(const char* what, const position2d<short>& p, s32 id) {
        m_log.push_back(m_name + " " + at(what, p, id));
        if (m_hook)
            m_hook();
    }

    std::string m_name;
    Log& m_log;
    // Runs on every call that reaches the probe, whatever its kind; a hook that should act once
    // has to remember that itself.
    std::function<void()> m_hook;
};

// Writes the bus's touch events into the same log.
struct BusProbe : public IEventRecv {
    explicit BusProbe(Log& log) : m_log(log) {}
    // Press and release share one event id and differ only in m_pressed. The id is compared before
    // each cast, since the cast itself checks nothing.
    void onEvent(const IEvent* event, const EventManager*) override {
        if (event->GetId() == EvTouchScreenPress::ID) {
            const EvTouchScreenPress* press = static_cast<const EvTouchScreenPress*>(event);
            m_log.push_back(at(press->m_pressed ? "bus pressed" : "bus released",
                               position2d<short>(press->m_x, press->m_y), press->m_touchId));
        } else if (event->GetId() == EvTouchScreenMove::ID) {
            const EvTouchScreenMove* move = static_cast<const EvTouchScreenMove*>(event);
            m_log.push_back(at("bus moved", position2d<short>(move->m_x, move->m_y), move->m_touchId));
        }
    }
    Log& m_log;
};

// Receiver lists of a stack of screens, top last; stands in for the game
// states, whose own stack is exercised by the end-to-end test.
std::vector<std::vector<TouchScreenBase*>> g_screens;

// Null means that there is no screen at all, which differs from a screen with an empty list. The
// pointer leads into g_screens, so it holds only until a screen is pushed or the stack is cleared.
std::vector<TouchScreenBase*>* topScreen() {
    return g_screens.empty() ? nullptr : &g_screens.back();
}

// What the state stack does on every change.
void pushScreen() {
    // The new screen starts with an empty list; receivers registered earlier stay in the list
    // below and hear nothing while this one is on top.
    g_screens.emplace_back();
    TouchScreenBase::DropPendingTouches();
}

class TouchScreenTest : public ::testing::Test {
protected:
    // m_log is declared before m_busProbe, which takes a reference to it. The root's rectangle
    // matters too: a start outside it is not accepted.
    TouchScreenTest() : m_root(rect<short>(0, 0, 1024, 600)), m_busProbe(m_log) {}

    void SetUp() override {
        // The ring is static, so touches left waiting by an earlier test would otherwise show up
        // in this one's log.
        TouchScreenBase::DropPendingTouches();
        pushScreen();
        // Comes after pushScreen, so the source has a list to hand out from the first registration
        // on.
        TouchScreenBase::SetReceiverSource(topScreen);
        m_bus.attach(EvTouchScreenPress::ID, &m_busProbe);
        m_bus.attach(EvTouchScreenMove::ID, &m_busProbe);
        m_bus.update(0.f);
    }

    void TearDown() override {
        TouchScreenBase::SetReceiverSource(nullptr);
        // The lists hold plain pointers to probes that were locals of the finished test; kept,
        // they would dangle in the next one.
        g_screens.clear();
    }

    // One touch through the ring and one frame of the root.
    void touch(E_TOUCH_KIND kind, int x, int y, s32 id = 0) {
        // The root's update drains everything that waits, so entries added earlier by hand are
        // delivered in this frame as well, ahead of this one.
        TouchScreenBase::AddTouchEvent(kind, x, y, id);
        m_root.update(16.f);
    }

    // Empties the log while handing it out, so each expectation covers only what happened since
    // the last take. The swap leaves m_log itself in place, which the probes refer to.
    Log take() {
        Log result;
        result.swap(m_log);
        return result;
    }

    EventManager m_bus;
    TouchScreenIPhone m_root;
    Log m_log;
    BusProbe m_busProbe;
};

// Fills the ring until the entry written last is at index last, then drops
// what waits.
void moveRingTo(int last) {
    // Each added entry moves the last index on by one, and 511 is followed by 0, so the loop ends
    // for targets from 0 to 511 and would run forever for others. If the index is already there,
    // nothing is added.
    while (TouchScreenBase::TouchQueueLast() != last)
        TouchScreenBase::AddTouchEvent(ETK_MOVED, 0, 0, 0);
    // Dropping empties the ring but leaves the last index where it is, which is what lets a test
    // start from a chosen position.
    TouchScreenBase::DropPendingTouches();
}

TEST_F(TouchScreenTest, RingIndicesWrapAt512) {
    struct Case {
        int last, written;
    };
    // Only the third case wraps: after 511 the next entry lands at 0, while 0 and 510 simply go up
    // by one.
    const Case cases[] = {{0, 1}, {510, 511}, {511, 0}};
    for (const Case& c : cases) {
        moveRingTo(c.last);
        TouchScreenBase::AddTouchEvent(ETK_MOVED, 3, 4, 9);
        EXPECT_EQ(TouchScreenBase::TouchQueueLast(), c.written);
        // Exactly one waits, which also shows that the filler entries of moveRingTo are gone.
        EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 1);
        const TouchScreenBase::STouchEntry& entry = TouchScreenBase::TouchQueueEntry(c.written);
        EXPECT_EQ(entry.m_kind, ETK_MOVED);
        EXPECT_EQ(entry.m_x, 3);
        EXPECT_EQ(entry.m_y, 4);
        EXPECT_EQ(entry.m_touchId, 9);
    }
    // The drain follows the wrap: entries at 510, 511, 0 come out in order.
    moveRingTo(509);
    // The x values number the entries, so the log shows whether the reader kept their order across
    // the wrap.
    for (int x = 1; x <= 3; ++x)
        TouchScreenBase::AddTouchEvent(ETK_MOVED, x, 0, 0);
    m_root.update(16.f);
    EXPECT_EQ(take(), (Log{"bus moved 1,0#0", "bus moved 2,0#0", "bus moved 3,0#0"}));
    // The drain moves the reading side only; the last written index stays at 0.
    EXPECT_EQ(TouchScreenBase::TouchQueueLast(), 0);
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
}

TEST_F(TouchScreenTest, AFullRingDropsAndCountsTheOldest) {
    // The counter is not reset between tests, so only its growth is compared.
    const quarn::u32 droppedBefore = TouchScreenBase::DroppedTouchCount();
    // The ring has 512 indices but holds at most 511 waiting entries. Of 600 touches the first 89
    // (x = 0 to 88) are lost, so 89 is the oldest left and 599 the newest.
    for (int i = 0; i < 600; ++i)
        TouchScreenBase::AddTouchEvent(ETK_MOVED, i, 0, 0);
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 511);
    EXPECT_EQ(TouchScreenBase::DroppedTouchCount() - droppedBefore, 89u);
    m_root.update(16.f);
    const Log log = take();
    ASSERT_EQ(log.size(), 511u);
    EXPECT_EQ(log.front(), "bus moved 89,0#0");
    EXPECT_EQ(log.back(), "bus moved 599,0#0");
}

TEST_F(TouchScreenTest, TheDrainMapsKindsAndCutsCoordinatesTo16Bits) {
    Probe a("a", m_log, rect<short>(0, 0, 1024, 600));
    TouchScreenBase::RegisterForEvents(&a);
    TouchScreenBase::AddTouchEvent(ETK_BEGAN, 10, 20, 3);
    TouchScreenBase::AddTouchEvent(static_cast<E_TOUCH_KIND>(7), 10, 20, 3); // unknown kind: skipped
    // 65547 keeps only its low 16 bits, which are 11.
    TouchScreenBase::AddTouchEvent(ETK_MOVED, 65536 + 11, 21, 3);
    // The negative y survives the cut with its sign. It also lies outside the probe, which does
    // not matter for an end.
    TouchScreenBase::AddTouchEvent(ETK_ENDED, 12, -22, 3);
    m_root.update(16.f);
    EXPECT_EQ(take(), (Log{"bus pressed 10,20#3", "a began 10,20#3", "bus moved 11,21#3", "a moved 11,21#3",
                           "bus released 12,-22#3", "a ended 12,-22#3"}));
}

TEST_F(TouchScreenTest, TouchesAddedDuringTheDrainWaitForTheNextFrame) {
    Probe a("a", m_log, rect<short>(0, 0, 100, 100));
    bool added = false;
    // The hook adds a touch in the middle of the drain. The flag limits it to the first call;
    // without it the end would queue another end in the next frame.
    a.m_hook = [&] {
        if (!added)
            TouchScreenBase::AddTouchEvent(ETK_ENDED, 1, 1, 0);
        added = true;
    };
    TouchScreenBase::RegisterForEvents(&a);
    // Only the start is logged, although the end was in the ring before this update returned: the
    // drain stops at what was waiting when it began.
    touch(ETK_BEGAN, 1, 1);
    EXPECT_EQ(take(), (Log{"bus pressed 1,1#0", "a began 1,1#0"}));
    m_root.update(16.f);
    EXPECT_EQ(take(), (Log{"bus released 1,1#0", "a ended 1,1#0"}));
}

TEST_F(TouchScreenTest, RectangleEdgesAreInside) {
    // The four numbers are two corners, not a corner and a size: (30,40) is the last point inside,
    // and 31 or 41 is out.
    Probe a("a", m_log, rect<short>(10, 20, 30, 40));
    struct Case {
        short x, y;
        bool inside;
    };
    const Case cases[] = {{10, 20, true}, {30, 40, true}, {30, 20, true}, {20, 30, true}, {9, 30, false},
                          {31, 30, false}, {20, 19, false}, {20, 41, false}, {-10, -20, false}};
    for (const Case& c : cases)
        EXPECT_EQ(a.IsTouchInside(position2d<short>(c.x, c.y)), c.inside) << c.x << "," << c.y;

    // The root covers (0,0)-(1024,600) and so accepts x = 1024 but not 1025.
    touch(ETK_BEGAN, 1024, 600);
    // A start outside the root is lost entirely; not even the bus hears it.
    touch(ETK_BEGAN, 1025, 300);
    touch(ETK_BEGAN, 300, -1);
    EXPECT_EQ(take(), (Log{"bus pressed 1024,600#0"}));
}

TEST_F(TouchScreenTest, TheStartGoesToTheFirstReceiverUnlessALaterOneHasAHigherPriority) {
    struct Case {
        E_TouchPriority first, second;
        const char* winner;
    };
    // The point (60,60) lies in both a and b. With equal priorities the earlier one keeps the
    // touch, with 2 against 3 the later one takes it. The third probe has priority 9 but does not
    // contain the point, so it never competes.
    const Case cases[] = {{2, 2, "a"}, {2, 3, "b"}, {3, 2, "a"}, {4, 3, "a"}};
    for (const Case& c : cases) {
        Probe a("a", m_log, rect<short>(0, 0, 100, 100), c.first);
        Probe b("b", m_log, rect<short>(50, 50, 150, 150), c.second);
        Probe outside("c", m_log, rect<short>(200, 200, 300, 300), 9);
        TouchScreenBase::RegisterForEvents(&a);
        TouchScreenBase::RegisterForEvents(&outside);
        TouchScreenBase::RegisterForEvents(&b);
        touch(ETK_BEGAN, 60, 60, 5);
        EXPECT_EQ(take(), (Log{"bus pressed 60,60#5", std::string(c.winner) + " began 60,60#5"}))
            << c.first << " vs " << c.second;
        // The probes end with this round while the list keeps plain pointers, so they are taken
        // out before the next round registers its own.
        TouchScreenBase::UnRegisterForEvents(&a);
        TouchScreenBase::UnRegisterForEvents(&b);
        TouchScreenBase::UnRegisterForEvents(&outside);
    }
}

TEST_F(TouchScreenTest, BackgroundReceiversGetTheStartAtOnce) {
    const rect<short> area(0, 0, 100, 100);
    // The background probe has the higher priority, 3 against 2, and still does not take the touch
    // from the chosen one: it is served on the side and does not compete.
    Probe chosen("chosen", m_log, area, 2), back("back", m_log, area, 3), late("late", m_log, area, 2);
    back.m_allowBackgroundTouch = true;
    late.m_allowBackgroundTouch = true;

    // Before anything is chosen: called during the walk, ahead of the winner.
    TouchScreenBase::RegisterForEvents(&back);
    TouchScreenBase::RegisterForEvents(&chosen);
    touch(ETK_BEGAN, 5, 5);
    EXPECT_EQ(take(), (Log{"bus pressed 5,5#0", "back began 5,5#0", "chosen began 5,5#0"}));

    // After an earlier object of equal priority was chosen: nothing.
    TouchScreenBase::RegisterForEvents(&late);
    touch(ETK_BEGAN, 5, 5);
    EXPECT_EQ(take(), (Log{"bus pressed 5,5#0", "back began 5,5#0", "chosen began 5,5#0"}));
}

TEST_F(TouchScreenTest, ABlockingReceiverPassesMovesOnlyToStrictlyHigherPriorities) {
    Probe low("low", m_log, rect<short>(0, 0, 1024, 600), 1);
    Probe blocker("blocker", m_log, rect<short>(0, 0, 100, 100), 4);
    Probe equal("equal", m_log, rect<short>(500, 500, 510, 510), 4);
    Probe high("high", m_log, rect<short>(500, 500, 510, 510), 5);
    // Has the lowest priority and comes last, to show that it does not bring the bar down from the
    // 4 of the first blocker to 0.
    Probe laterBlocker("later", m_log, rect<short>(0, 0, 100, 100), 0);
    blocker.m_blockBackgroundMove = true;
    laterBlocker.m_blockBackgroundMove = true;
    for (TouchScreenBase* object : std::vector<TouchScreenBase*>{&low, &blocker, &equal, &high, &laterBlocker})
        TouchScreenBase::RegisterForEvents(object);

    // Both blockers contain this point. Only 5 is above 4, so the blocker itself misses the move
    // as well, and so does low, although it was registered first. The high probe gets it without
    // containing the point.
    touch(ETK_MOVED, 50, 50, 2);
    EXPECT_EQ(take(), (Log{"bus moved 50,50#2", "high moved 50,50#2"}));

    // Outside every blocker each receiver gets the move, whatever its rectangle.
    touch(ETK_MOVED, 300, 300, 2);
    EXPECT_EQ(take(), (Log{"bus moved 300,300#2", "low moved 300,300#2", "blocker moved 300,300#2",
                           "equal moved 300,300#2", "high moved 300,300#2", "later moved 300,300#2"}));
}

TEST_F(TouchScreenTest, EndAndCancelReachEveryReceiver) {
    Probe a("a", m_log, rect<short>(0, 0, 10, 10), 1), b("b", m_log, rect<short>(500, 500, 600, 600), 3);
    TouchScreenBase::RegisterForEvents(&a);
    TouchScreenBase::RegisterForEvents(&b);
    touch(ETK_ENDED, 300, 300, 1);
    EXPECT_EQ(take(), (Log{"bus released 300,300#1", "a ended 300,300#1", "b ended 300,300#1"}));
    // Called on the root directly, not through the ring. The bus hears a cancel as a release,
    // while the receivers get the separate cancel call.
    m_root.touchCancelled(position2d<short>(7, 8), 1);
    EXPECT_EQ(take(), (Log{"bus released 7,8#1", "a cancelled 7,8#1", "b cancelled 7,8#1"}));
}

TEST_F(TouchScreenTest, RegistrationIgnoresNullRepeatsAndStrangers) {
    Probe a("a", m_log, rect<short>(0, 0, 1024, 600)), stranger("s", m_log, rect<short>(0, 0, 1024, 600));
    TouchScreenBase::RegisterForEvents(nullptr);
    TouchScreenBase::RegisterForEvents(&a);
    // A repeated registration adds no second entry; otherwise the end below would be logged twice.
    TouchScreenBase::RegisterForEvents(&a);
    TouchScreenBase::UnRegisterForEvents(&stranger);
    TouchScreenBase::UnRegisterForEvents(nullptr);
    touch(ETK_ENDED, 1, 1);
    EXPECT_EQ(take(), (Log{"bus released 1,1#0", "a ended 1,1#0"}));
    TouchScreenBase::UnRegisterForEvents(&a);
    touch(ETK_ENDED, 1, 1);
    EXPECT_EQ(take(), (Log{"bus released 1,1#0"}));
}

TEST_F(TouchScreenTest, WithoutAStateOnlyTheBusHearsTouches) {
    Probe a("a", m_log, rect<short>(0, 0, 1024, 600));
    TouchScreenBase::RegisterForEvents(&a);
    // Leaves no screen at all, so the source returns null from here on.
    g_screens.clear();
    TouchScreenBase::RegisterForEvents(&a); // no state: ignored
    touch(ETK_BEGAN, 1, 1);
    touch(ETK_MOVED, 2, 2);
    touch(ETK_ENDED, 3, 3);
    EXPECT_EQ(take(), (Log{"bus pressed 1,1#0", "bus moved 2,2#0", "bus released 3,3#0"}));
}

// Receivers that change the list or the stack while a touch is dispatched.
TEST_F(TouchScreenTest, ChangesDuringADispatchAreSafe) {
    const rect<short> everywhere(0, 0, 1024, 600);
    // On the heap so that the hook can really delete it: a dispatch that still used its old copy
    // of the pointer would reach freed memory.
    Probe* victim = new Probe("victim", m_log, everywhere);
    Probe killer("killer", m_log, everywhere), newcomer("newcomer", m_log, everywhere);
    // Runs inside the dispatch of the first end. The victim comes later in the list and must be
    // skipped, and the newcomer must wait for the next touch.
    killer.m_hook = [&] {
        TouchScreenBase::UnRegisterForEvents(victim);
        delete victim;
        victim = nullptr;
        TouchScreenBase::RegisterForEvents(&newcomer);
    };
    TouchScreenBase::RegisterForEvents(&killer);
    TouchScreenBase::RegisterForEvents(victim);
    touch(ETK_ENDED, 1, 1);
    EXPECT_EQ(take(), (Log{"bus released 1,1#0", "killer ended 1,1#0"}));
    killer.m_hook = nullptr;
    touch(ETK_ENDED, 1, 1);
    EXPECT_EQ(take(), (Log{"bus released 1,1#0", "killer ended 1,1#0", "newcomer ended 1,1#0"}));

    // A background receiver that removes the chosen one.
    Probe chosen("chosen", m_log, everywhere, 2), back("back", m_log, everywhere, 3);
    back.m_allowBackgroundTouch = true;
    back.m_hook = [&] { TouchScreenBase::UnRegisterForEvents(&chosen); };
    TouchScreenBase::UnRegisterForEvents(&killer);
    TouchScreenBase::UnRegisterForEvents(&newcomer);
    // Registered before the background probe on purpose: it is already picked when the hook
    // removes it, and it must still not be called. The background probe is heard after a choice
    // because 3 is above 2.
    TouchScreenBase::RegisterForEvents(&chosen);
    TouchScreenBase::RegisterForEvents(&back);
    touch(ETK_BEGAN, 1, 1);
    EXPECT_EQ(take(), (Log{"bus pressed 1,1#0", "back began 1,1#0"}));
}

TEST_F(TouchScreenTest, PushingAStateDuringADispatchEndsItAndDropsWaitingTouches) {
    const rect<short> everywhere(0, 0, 1024, 600);
    Probe pusher("pusher", m_log, everywhere), other("other", m_log, everywhere);
    // Puts an empty list on top and empties the ring while the first of the two touches is still
    // being handed out.
    pusher.m_hook = [&] { pushScreen(); };
    TouchScreenBase::RegisterForEvents(&pusher);
    TouchScreenBase::RegisterForEvents(&other);
    TouchScreenBase::AddTouchEvent(ETK_ENDED, 1, 1, 0);
    TouchScreenBase::AddTouchEvent(ETK_ENDED, 2, 2, 0);
    m_root.update(16.f);
    // "other" belongs to the state below now; the second touch was made before
    // the change and is dropped.
    EXPECT_EQ(take(), (Log{"bus released 1,1#0", "pusher ended 1,1#0"}));
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
}

} // namespace
