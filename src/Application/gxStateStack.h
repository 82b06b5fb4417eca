#pragma once

#include <vector>

#include "Application/gxGameState.h"

class TouchScreenBase;

// The stack of game states, at most 12, slot 0 at the bottom. The stack owns
// its states and deletes them when they are popped, cleared or replaced.
// Every operation that changes the stack ends by dropping the touches that
// were recorded and not yet dispatched, so that none reaches the new top.
class gxStateStack {
public:
    static const int kMaxStates = 12;

    gxStateStack();
    // Releases and deletes the states still on the stack.
    virtual ~gxStateStack();
    gxStateStack(const gxStateStack&) = delete;
    gxStateStack& operator=(const gxStateStack&) = delete;

    // Pauses the top and pushes state, whose parent it becomes. Null clears
    // the stack. A failed Create clears the stack, the state included. On a
    // full stack the state is refused, deleted and logged.
    void PushState(gxGameState* state);
    // Replaces the top. The old top is deleted when deleteOld is set, else
    // kept as GetPreviousState for its creator to take back
    // (TakePreviousState); one still kept at the next change, or when the
    // stack goes, is deleted then.
    void ChangeState(gxGameState* state, bool deleteOld);
    // Deletes the top; the new top resumes, then resets its controls.
    void PopState();
    void ClearStateStack();
    // Pops until a state of the kind is on top (nothing if none is on the stack).
    void PopStatesToState(int kind);
    // Pops until the main menu (kind 4) is on top, or the stack is empty.
    void PopStateToLoading();

    gxGameState* CurrentState();
    bool IsStateActive(int kind);
    // The lowest state of the kind on the stack, or null.
    gxGameState* GetStateFromStack(int kind);
    gxGameState* GetPreviousState() { return m_previous; }
    // Hands the kept state to the caller, who deletes it.
    gxGameState* TakePreviousState() {
        gxGameState* previous = m_previous;
        m_previous = nullptr;
        return previous;
    }
    int GetStateCount() const { return m_topIndex + 1; }
    // The touch receivers of the top state, or null on an empty stack.
    std::vector<TouchScreenBase*>* CurrentTouchReceivers();

    // Drops the pending touches.
    static void ResetTouch();

protected:
    // Releases, deletes and takes off the top state.
    void popTop();
    // Puts the state in the next slot; there must be one.
    void placeOnTop(gxGameState* state);
    static void logNewState(gxGameState* state);

    gxGameState* m_states[kMaxStates];
    gxGameState* m_previous = nullptr;
    int m_topIndex = -1;
};
