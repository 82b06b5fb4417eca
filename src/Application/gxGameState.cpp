/*
 * Keeps a screen's touch receivers, scratch block and link to the state below, which the stack
 * sets, and answers parent searches by walking those links.
 */
#include "Application/gxGameState.h"

#include "Application/Input/TouchScreenBase.h"

gxGameState::~gxGameState() {
    m_touchReceivers.clear();
    m_parent = nullptr;
}

bool gxGameState::isKindOf(int) {
    return false;
}

int gxGameState::Create() {
    m_scratch.reset(new unsigned char[kScratchSize]());
    return 0;
}

void gxGameState::ResetControls() {
    // A receiver may leave the list while it resets.
    std::vector<TouchScreenBase*> receivers = m_touchReceivers;
    for (TouchScreenBase* receiver : receivers) {
        if (receiver)
            receiver->ResetTouch();
    }
}

gxGameState* gxGameState::GetParent(int n) {
    gxGameState* state = m_parent;
    // With n = 2 the loop takes two steps past the parent; a null link ends it early, so too large
    // an n gives null.
    for (int level = 0; level < n && state; ++level)
        state = state->m_parent;
    return state;
}

gxGameState* gxGameState::GetAncestorType(int kind) {
    for (gxGameState* state = m_parent; state; state = state->m_parent) {
        if (state->isKindOf(kind))
            return state;
    }
    return nullptr;
}
