#include "Application/gxStateStack.h"

#include "Application/Input/TouchScreenBase.h"
#include "Application/Log/CGameLog.h"
#include "quarn/core/quarnAssert.h"

namespace {

// Kinds that are logged by number when a state is pushed.
const int s_firstLoggedKind = 1;
const int s_lastLoggedKind = 62;
const int s_mainMenuKind = 4;

} // namespace

gxStateStack::gxStateStack() {
    for (gxGameState*& slot : m_states)
        slot = nullptr;
}

gxStateStack::~gxStateStack() {
    while (m_topIndex >= 0)
        popTop();
    delete m_previous;
    m_previous = nullptr;
}

void gxStateStack::ResetTouch() {
    TouchScreenBase::DropPendingTouches();
}

void gxStateStack::logNewState(gxGameState* state) {
    for (int kind = s_firstLoggedKind; kind <= s_lastLoggedKind; ++kind) {
        if (state->isKindOf(kind)) {
            CGameLog::log("==============================");
            CGameLog::log("New state is: %d", kind);
            CGameLog::log("==============================");
            return;
        }
    }
}

// Release runs while the state is still the top: a screen unregisters its
// controls from the top's receivers there, which must be its own.
void gxStateStack::popTop() {
    QUARN_ASSERT(m_topIndex >= 0 && m_topIndex < kMaxStates);
    gxGameState* top = m_states[m_topIndex];
    top->Release();
    m_states[m_topIndex] = nullptr;
    --m_topIndex;
    delete top;
}

// Callers refuse a state when the stack is full, so a slot is always free.
void gxStateStack::placeOnTop(gxGameState* state) {
    QUARN_ASSERT(m_topIndex + 1 >= 0 && m_topIndex + 1 < kMaxStates);
    m_states[++m_topIndex] = state;
}

void gxStateStack::PushState(gxGameState* state) {
    gxGameState* top = CurrentState();
    if (top)
        top->ResetControls();
    if (!state) {
        ClearStateStack();
        return;
    }
    if (m_topIndex + 1 >= kMaxStates) {
        CGameLog::error("state stack full (%d states), new state refused", kMaxStates);
        delete state;
        return;
    }
    logNewState(state);
    if (top)
        top->Pause();
    state->m_parent = CurrentState();
    placeOnTop(state);
    if (state->Create() < 0) {
        ClearStateStack();
        return;
    }
    ResetTouch();
}

void gxStateStack::ChangeState(gxGameState* state, bool deleteOld) {
    if (m_topIndex >= 0) {
        QUARN_ASSERT(m_topIndex < kMaxStates);
        gxGameState* old = m_states[m_topIndex];
        old->Release();
        m_states[m_topIndex] = nullptr;
        --m_topIndex;
        // A kept state that its creator has not taken back by the next
        // change is deleted here (it was released when it left), so states
        // that replace each other in a loop do not pile up.
        if (m_previous && m_previous != old)
            delete m_previous;
        m_previous = old;
        if (deleteOld) {
            delete old;
            m_previous = nullptr;
        }
    }
    if (!state) {
        ClearStateStack();
        return;
    }
    placeOnTop(state);
    int result = state->Create();
    if (result < 0) {
        CGameLog::log(" state create failed with %d ", result);
        ClearStateStack();
        return;
    }
    ResetTouch();
}

void gxStateStack::PopState() {
    if (m_topIndex < 0)
        return;
    popTop();
    if (gxGameState* top = CurrentState())
        top->Resume();
    ResetTouch();
    // Resume may replace the state that resumed (a menu that rebuilds
    // itself pops itself and pushes its successor): the controls reset are
    // those of whatever is on top now.
    if (gxGameState* top = CurrentState())
        top->ResetControls();
}

void gxStateStack::ClearStateStack() {
    while (m_topIndex >= 0)
        popTop();
    ResetTouch();
}

void gxStateStack::PopStatesToState(int kind) {
    if (!IsStateActive(kind))
        return;
    while (m_topIndex >= 0 && !m_states[m_topIndex]->isKindOf(kind))
        popTop();
    ResetTouch();
}

void gxStateStack::PopStateToLoading() {
    while (m_topIndex >= 0 && !m_states[m_topIndex]->isKindOf(s_mainMenuKind))
        popTop();
    ResetTouch();
}

gxGameState* gxStateStack::CurrentState() {
    return m_topIndex >= 0 ? m_states[m_topIndex] : nullptr;
}

bool gxStateStack::IsStateActive(int kind) {
    return GetStateFromStack(kind) != nullptr;
}

gxGameState* gxStateStack::GetStateFromStack(int kind) {
    for (int i = 0; i <= m_topIndex; ++i) {
        if (m_states[i]->isKindOf(kind))
            return m_states[i];
    }
    return nullptr;
}

std::vector<TouchScreenBase*>* gxStateStack::CurrentTouchReceivers() {
    gxGameState* top = CurrentState();
    return top ? &top->GetTouchReceivers() : nullptr;
}
