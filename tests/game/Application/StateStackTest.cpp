/*
 * Runs a gxStateStack with states that write their lifecycle calls into one shared log, then
 * compares that log with a full expected sequence, so a missing, doubled or reordered call fails
 * the test. The fixture owns the stack and empties the log and the static touch queue around a
 * test, while its push helper sets up a state and wipes the entries this causes. Expectations
 * therefore start from the action under test. The last test uses a second kind of state that
 * checks, during its own release, whether the stack still reports it as the top.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Application/Input/TouchScreenBase.h"
#include "Application/gxStateStack.h"

namespace {

// Global rather than a member of the states, because entries such as "b.delete" must outlive the
// object that wrote them. States and receivers append to the same vector, which makes the order
// between different objects comparable.
std::vector<std::string> g_calls;

// A state that answers the given kinds and logs its calls as "<name>.<call>".
class LoggingState : public gxGameState {
public:
    // A negative createResult makes the stack treat creation as failed; the tests use -1 and -3.
    // The default 0 is success.
    LoggingState(const std::string& name, std::set<int> kinds, int createResult = 0)
        : m_name(name), m_kinds(std::move(kinds)), m_createResult(createResult) {}
    // The destructor body runs before the members are destroyed, so m_name is still readable here.
    // A leaked state shows up as a missing entry, a wrongly ordered delete as a shifted one.
    ~LoggingState() override { g_calls.push_back(m_name + ".delete"); }

    bool isKindOf(int kind) override { return m_kinds.count(kind) != 0; }
    int Create() override {
        // The base creation still runs, but its result is dropped in favour of m_createResult, so
        // a test alone decides whether creation fails.
        gxGameState::Create();
        g_calls.push_back(m_name + ".Create");
        return m_createResult;
    }
    void Release() override { g_calls.push_back(m_name + ".Release"); }
    void Update() override {}
    void Render() override {}
    void Pause() override { g_calls.push_back(m_name + ".Pause"); }
    void Resume() override { g_calls.push_back(m_name + ".Resume"); }
    void ResetControls() override {
        // Logged before forwarding to the base, which is why a state's own entry comes ahead of
        // its receivers' "receiver.ResetTouch".
        g_calls.push_back(m_name + ".ResetControls");
        gxGameState::ResetControls();
    }

private:
    std::string m_name;
    std::set<int> m_kinds;
    int m_createResult;
};

class LoggingReceiver : public TouchScreenBase {
public:
    LoggingReceiver() : TouchScreenBase(2) {}
    void ResetTouch() override { g_calls.push_back("receiver.ResetTouch"); }
};

class StateStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        // The queue is static and survives from one test to the next; a leftover touch would break
        // the exact count in addTouches.
        TouchScreenBase::DropPendingTouches();
    }
    void TearDown() override {
        // Must come before the log is cleared: releasing and deleting the remaining states appends
        // entries. Left to the destructor of m_stack, they would land in the log after this method
        // had emptied it.
        m_stack.ClearStateStack();
        TouchScreenBase::DropPendingTouches();
        g_calls.clear();
    }

    // A state pushed under the name, answering the kinds; the log is cleared.
    LoggingState* push(const std::string& name, std::set<int> kinds) {
        // The stack takes ownership, so the returned pointer is good only until the state is
        // popped or replaced.
        LoggingState* state = new LoggingState(name, std::move(kinds));
        m_stack.PushState(state);
        // Drops the new state's Create along with the ResetControls and Pause of the state it
        // covered.
        g_calls.clear();
        return state;
    }

    static void addTouches() {
        TouchScreenBase::AddTouchEvent(ETK_BEGAN, 10, 10, 0);
        TouchScreenBase::AddTouchEvent(ETK_ENDED, 10, 10, 0);
        // A fatal assertion in a helper returns from the helper only; the calling test would carry
        // on after a failure here.
        ASSERT_EQ(TouchScreenBase::PendingTouchCount(), 2);
    }

    gxStateStack m_stack;
};

TEST_F(StateStackTest, PushPausesTheTopAndMakesItTheParent) {
    LoggingState* logo = push("logo", {1});
    // Two touches are queued first, so that the count of 0 further down proves the push discarded
    // them.
    addTouches();
    testing::internal::CaptureStdout();
    // The kinds are listed as 8, 4 on purpose: the printed kind has to be 4, not the one given
    // first.
    LoggingState* menu = new LoggingState("menu", {8, 4});
    m_stack.PushState(menu);
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(g_calls, (std::vector<std::string>{"logo.ResetControls", "logo.Pause", "menu.Create"}));
    EXPECT_EQ(m_stack.CurrentState(), menu);
    EXPECT_EQ(menu->GetParent(), logo);
    EXPECT_EQ(logo->GetParent(), nullptr);
    EXPECT_EQ(m_stack.GetStateCount(), 2);
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
    EXPECT_NE(out.find("New state is: 4\n"), std::string::npos) << out; // the smallest kind
    ASSERT_NE(menu->GetScratch(), nullptr);
    for (int i = 0; i < gxGameState::kScratchSize; ++i)
        EXPECT_EQ(menu->GetScratch()[i], 0);
}

TEST_F(StateStackTest, FailingCreateOrNullStateClearsTheStack) {
    push("a", {1});
    push("b", {2});
    // A state whose Create fails is still released and deleted, and then the whole stack unwinds
    // from the top: b, then a. Neither is resumed on the way, although b had just been paused.
    m_stack.PushState(new LoggingState("bad", {3}, -1));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b.ResetControls", "b.Pause", "bad.Create", "bad.Release",
                                                 "bad.delete", "b.Release", "b.delete", "a.Release", "a.delete"}));
    EXPECT_EQ(m_stack.CurrentState(), nullptr);

    push("c", {1});
    // With null, the old top has its controls reset but is not paused before the stack is cleared,
    // hence no "c.Pause" in the log.
    m_stack.PushState(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.ResetControls", "c.Release", "c.delete"}));
    EXPECT_EQ(m_stack.GetStateCount(), 0);
}

TEST_F(StateStackTest, ChangeStateReplacesTheTopWithOrWithoutDeletingIt) {
    LoggingState* base = push("base", {1});
    LoggingState* old = push("old", {2});

    LoggingState* first = new LoggingState("first", {3});
    // False keeps the replaced state alive: it is released, not deleted, and stays reachable
    // through GetPreviousState. Unlike a push, a change neither pauses the old top nor resets its
    // controls.
    m_stack.ChangeState(first, false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"old.Release", "first.Create"}));
    EXPECT_EQ(m_stack.GetPreviousState(), old);
    EXPECT_EQ(m_stack.CurrentState(), first);
    EXPECT_EQ(first->GetParent(), nullptr); // not set by a change
    EXPECT_EQ(m_stack.GetStateCount(), 2);
    // Taking the state also empties the stack's slot for it, so the stack will not delete it a
    // second time.
    delete m_stack.TakePreviousState(); // the creator's to delete
    EXPECT_EQ(m_stack.GetPreviousState(), nullptr);
    g_calls.clear();

    addTouches();
    // With true, the old state is deleted straight after its Release and before the new one's
    // Create, so nothing is left as the previous state.
    m_stack.ChangeState(new LoggingState("second", {4}), true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first.Release", "first.delete", "second.Create"}));
    EXPECT_EQ(m_stack.GetPreviousState(), nullptr);
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
    EXPECT_EQ(m_stack.GetStateFromStack(1), base);
}

// A state whose Resume rebuilds it: it pops itself and pushes its
// successor, as the main menu does when the player comes back to it.
class RebuildingState : public LoggingState {
public:
    RebuildingState(gxStateStack& stack, int generation)
        : LoggingState("menu" + std::to_string(generation), {4}), m_stack(stack), m_generation(generation) {}
    void Resume() override {
        LoggingState::Resume();
        // Nothing of this object is touched once it has popped itself.
        gxStateStack& stack = m_stack;
        // Copied to a local along with the stack reference, since PopState deletes this object and
        // m_generation could not be read for the push.
        const int next = m_generation + 1;
        stack.PopState();
        stack.PushState(new RebuildingState(stack, next));
    }

private:
    gxStateStack& m_stack;
    int m_generation;
};

TEST_F(StateStackTest, AStateThatRebuildsItselfOnResumeIsReleasedOnceAndTheDepthStays) {
    push("splash", {20});
    m_stack.PushState(new RebuildingState(m_stack, 0));
    // Thirty rounds exceed the stack's capacity of 12. Starting at depth 2, a rebuild that leaked
    // one slot a round would fill the stack after ten.
    for (int round = 0; round < 30; ++round) {
        push("panel", {14});
        g_calls.clear();
        m_stack.PopState();
        const std::string old = "menu" + std::to_string(round), fresh = "menu" + std::to_string(round + 1);
        // The controls reset are the successor's, never the deleted state's.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"panel.Release", "panel.delete", old + ".Resume",
                                                     old + ".Release", old + ".delete", "splash.Resume",
                                                     "splash.ResetControls", "splash.ResetControls",
                                                     "splash.Pause", fresh + ".Create",
                                                     fresh + ".ResetControls"}));
        ASSERT_EQ(m_stack.GetStateCount(), 2);
    }
}

TEST_F(StateStackTest, StatesKeptByChangesInALoopAreDeletedOnceAndDoNotPileUp) {
    push("s0", {2});
    for (int i = 1; i <= 20; ++i) {
        g_calls.clear();
        m_stack.ChangeState(new LoggingState("s" + std::to_string(i), {2}), false);
        const std::string old = "s" + std::to_string(i - 1);
        std::vector<std::string> expected = {old + ".Release"};
        // The one kept by the change before is deleted now, never twice.
        if (i >= 2)
            expected.push_back("s" + std::to_string(i - 2) + ".delete");
        // For i = 1 the log is s0.Release, s1.Create; for i = 2 it is s1.Release, s0.delete,
        // s2.Create. At most one replaced state is kept at a time.
        expected.push_back("s" + std::to_string(i) + ".Create");
        EXPECT_EQ(g_calls, expected);
        EXPECT_EQ(m_stack.GetStateCount(), 1);
    }
    g_calls.clear();
    // At this point s20 is on top and s19 is still kept, so a deleting change has to dispose of
    // both, the older one first.
    m_stack.ChangeState(new LoggingState("last", {2}), true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"s20.Release", "s19.delete", "s20.delete", "last.Create"}));
}

TEST_F(StateStackTest, ChangeToAFailingStateLogsAndClears) {
    push("base", {1});
    testing::internal::CaptureStdout();
    m_stack.ChangeState(new LoggingState("bad", {2}, -3), true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" state create failed with -3 "), std::string::npos) << out;
    EXPECT_EQ(m_stack.CurrentState(), nullptr);
}

TEST_F(StateStackTest, PopResumesThenResetsControlsOfTheNewTop) {
    LoggingState* below = push("below", {1});
    LoggingReceiver receiver;
    // The list holds a plain pointer to a local object, so this state has to be popped before the
    // test returns, as happens below.
    below->GetTouchReceivers().push_back(&receiver);
    push("top", {2});
    addTouches();
    m_stack.PopState();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"top.Release", "top.delete", "below.Resume",
                                                 "below.ResetControls", "receiver.ResetTouch"}));
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
    EXPECT_EQ(m_stack.CurrentState(), below);
    // Compares addresses: the stack hands out the top state's own list, not a copy.
    EXPECT_EQ(m_stack.CurrentTouchReceivers(), &below->GetTouchReceivers());

    m_stack.PopState();
    g_calls.clear();
    m_stack.PopState(); // empty: nothing
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(m_stack.CurrentTouchReceivers(), nullptr);
}

TEST_F(StateStackTest, ClearReleasesAndDeletesFromTheTopDown) {
    push("a", {1});
    push("b", {2});
    push("c", {3});
    addTouches();
    m_stack.ClearStateStack();
    // States uncovered during a clear get no Resume or ResetControls, because they are about to go
    // as well.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Release", "c.delete", "b.Release", "b.delete", "a.Release",
                                                 "a.delete"}));
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
}

TEST_F(StateStackTest, PopToAKindStopsAtItWithoutResumingIt) {
    push("menu", {4});
    LoggingState* game = push("game", {2});
    push("pause", {3});
    push("confirm", {9, 16});

    addTouches();
    // The search comes before any change, so a kind that is not found leaves even the queued
    // touches in place.
    m_stack.PopStatesToState(27); // not on the stack: nothing at all
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 2);

    m_stack.PopStatesToState(16); // on top already: only the touches go
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);

    // Removes confirm and pause and stops at game, which gets neither Resume nor ResetControls,
    // unlike after PopState.
    m_stack.PopStatesToState(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"confirm.Release", "confirm.delete", "pause.Release",
                                                 "pause.delete"}));
    EXPECT_EQ(m_stack.CurrentState(), game);
}

TEST_F(StateStackTest, PopToLoadingStopsAtTheMainMenuOrEmptiesTheStack) {
    LoggingState* menu = push("menu", {4});
    push("options", {7});
    push("audio", {11});
    m_stack.PopStateToLoading();
    EXPECT_EQ(m_stack.CurrentState(), menu);
    // Release and delete for audio and options, two entries each; the menu adds none because it is
    // not resumed.
    EXPECT_EQ(g_calls.size(), 4u);

    m_stack.ClearStateStack();
    push("logo", {1});
    push("splash", {20});
    // No state here answers kind 4, so nothing stops the popping before the stack is empty.
    m_stack.PopStateToLoading();
    EXPECT_EQ(m_stack.GetStateCount(), 0);
}

TEST_F(StateStackTest, KindQueriesFindTheLowestMatch) {
    LoggingState* lower = push("lowerMenu", {8});
    LoggingState* confirm = push("confirm", {9, 16});
    push("upperMenu", {8});

    struct SCase {
        int kind;
        gxGameState* found;
    };
    // Kind 8 is answered by both the bottom and the top state, and the bottom one wins. Confirm is
    // found by either of its kinds.
    const SCase cases[] = {{8, lower}, {9, confirm}, {16, confirm}, {4, nullptr}, {0, nullptr}};
    for (const SCase& c : cases) {
        EXPECT_EQ(m_stack.GetStateFromStack(c.kind), c.found) << c.kind;
        EXPECT_EQ(m_stack.IsStateActive(c.kind), c.found != nullptr) << c.kind;
    }
}

TEST_F(StateStackTest, ParentAndAncestorQueries) {
    LoggingState* root = push("root", {4});
    LoggingState* middle = push("middle", {9, 16});
    LoggingState* leaf = push("leaf", {3});

    struct SCase {
        gxGameState* state;
        int n;
        gxGameState* parent;
    };
    // The argument counts steps beyond the direct parent: from leaf, 0 gives middle, 1 gives root
    // and 2 runs past the bottom to null. Negative values act like 0.
    const SCase cases[] = {
        {leaf, 0, middle}, {leaf, -5, middle}, {leaf, 1, root},  {leaf, 2, nullptr},
        {middle, 0, root}, {middle, 1, nullptr}, {root, 0, nullptr}, {root, 3, nullptr},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.state->GetParent(c.n), c.parent) << c.n;

    EXPECT_EQ(leaf->GetAncestorType(16), middle);
    EXPECT_EQ(leaf->GetAncestorType(4), root);
    EXPECT_EQ(leaf->GetAncestorType(3), nullptr); // itself does not count
    EXPECT_EQ(root->GetAncestorType(4), nullptr);
}

TEST_F(StateStackTest, ThirteenthPushIsRefusedWithALogLine) {
    std::vector<LoggingState*> states;
    for (int i = 0; i < gxStateStack::kMaxStates; ++i)
        states.push_back(push("s" + std::to_string(i), {i + 1}));
    ASSERT_EQ(m_stack.GetStateCount(), 12);

    testing::internal::CaptureStdout();
    m_stack.PushState(new LoggingState("extra", {50}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("state stack full"), std::string::npos) << out;
    // The refused state is deleted without Create or Release, as it never became part of the
    // stack. The old top has its controls reset but is not paused, so it simply stays current.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"s11.ResetControls", "extra.delete"}));
    EXPECT_EQ(m_stack.GetStateCount(), 12);
    EXPECT_EQ(m_stack.CurrentState(), states.back());
    EXPECT_FALSE(m_stack.IsStateActive(50));

    m_stack.PopState(); // the stack still works
    // The pop deleted states[11], so that pointer is dangling from here on and only states[10] and
    // below may be used.
    EXPECT_EQ(m_stack.CurrentState(), states[10]);
}

TEST_F(StateStackTest, DestroyingTheStackReleasesItsStates) {
    {
        gxStateStack stack;
        stack.PushState(new LoggingState("only", {1}));
        g_calls.clear();
    }
    // The inner scope ends the stack's life before this check; the log is global and can still be
    // read.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"only.Release", "only.delete"}));
}

// Records, at its Release, whether it was still the stack's top: a screen
// unregisters its controls from the top's receivers there.
class TopCheckingState : public gxGameState {
public:
    TopCheckingState(gxStateStack* stack, int kind, std::vector<bool>* onTop)
        : m_stack(stack), m_kind(kind), m_onTop(onTop) {}
    bool isKindOf(int kind) override { return kind == m_kind; }
    // Appends one result for a release, so the vector's length gives the number of releases and
    // its values tell whether the state was on top.
    void Release() override { m_onTop->push_back(m_stack->CurrentState() == this); }
    void Update() override {}
    void Render() override {}

private:
    gxStateStack* m_stack;
    int m_kind;
    std::vector<bool>* m_onTop;
};

TEST(StateStackRelease, EveryPopReleasesTheStateWhileItIsStillOnTop) {
    typedef void (*Pop)(gxStateStack&);
    const struct {
        const char* what;
        Pop pop;
        // Expected releases for a stack of kinds 1, 4, 7 from the bottom: popping to kind 1
        // removes 7 and 4, while popping to loading stops at 4 and removes only 7.
        size_t released;
    } cases[] = {
        {"PopState", [](gxStateStack& s) { s.PopState(); }, 1},
        {"ClearStateStack", [](gxStateStack& s) { s.ClearStateStack(); }, 3},
        {"PopStatesToState", [](gxStateStack& s) { s.PopStatesToState(1); }, 2},
        {"PopStateToLoading", [](gxStateStack& s) { s.PopStateToLoading(); }, 1},
    };
    for (const auto& c : cases) {
        // Declared before the stack so that it is destroyed after it; states still on the stack
        // write into it when they are released.
        std::vector<bool> onTop;
        gxStateStack stack;
        for (int kind : {1, 4, 7})
            stack.PushState(new TopCheckingState(&stack, kind, &onTop));
        c.pop(stack);
        EXPECT_EQ(onTop, std::vector<bool>(c.released, true)) << c.what;
        stack.ClearStateStack();
    }

    std::vector<bool> onTop;
    {
        // Here the states call CurrentState() from within the stack's destructor, so the order of
        // removal matters there just as in an explicit pop.
        gxStateStack stack;
        for (int kind : {1, 4})
            stack.PushState(new TopCheckingState(&stack, kind, &onTop));
    }
    EXPECT_EQ(onTop, std::vector<bool>(2, true)) << "destructor";
}

} // namespace
