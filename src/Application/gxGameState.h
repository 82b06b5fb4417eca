#pragma once

#include <memory>
#include <vector>

class TouchScreenBase;
class gxStateStack;

// Base of every screen of the game. States live on the state stack
// (gxStateStack): only the top one is updated and drawn; the ones below stay
// alive, paused, until the states above them are popped. A state is made
// with new by whoever moves to it and deleted by the stack.
class gxGameState {
public:
    static const int kScratchSize = 32;

    gxGameState() = default;
    // Empties the receiver list (the receivers are not deleted) and forgets the parent.
    virtual ~gxGameState();
    gxGameState(const gxGameState&) = delete;
    gxGameState& operator=(const gxGameState&) = delete;

    // True for the state kinds this class answers to; the base answers none.
    virtual bool isKindOf(int kind);
    // 0 or more on success, negative on failure (the stack is then cleared).
    // The base makes the zero-filled scratch block.
    virtual int Create();
    // Called before the state leaves the stack.
    virtual void Release() {}
    virtual void Update() = 0;
    virtual void Render() = 0;
    // Another state was pushed on top.
    virtual void Pause() {}
    // The state is on top again after a pop.
    virtual void Resume() {}
    virtual void SwitchOrientation() {}
    // Makes every touch receiver of the state forget its touch in progress.
    virtual void ResetControls();
    virtual int GetUpdatesPerFrame() const { return 1; }

    // n <= 0: the parent; n > 0: the ancestor n + 1 levels up. Null when the
    // chain ends first.
    gxGameState* GetParent(int n = 0);
    // The nearest ancestor, parent first, of the kind; null if none.
    gxGameState* GetAncestorType(int kind);

    // The state's touch-sensitive controls, in registration order, not owned.
    std::vector<TouchScreenBase*>& GetTouchReceivers() { return m_touchReceivers; }
    // The zero-filled block made by Create, or null before it.
    unsigned char* GetScratch() { return m_scratch.get(); }

    // The index of the state's highlighted control; a tab control that
    // changes tabs puts it back to 0.
    int GetSelectionIndex() const { return m_selectionIndex; }
    void SetSelectionIndex(int index) { m_selectionIndex = index; }

    // Only valid while the local network connection holds.
    bool m_needsConnection = false;

protected:
    std::vector<TouchScreenBase*> m_touchReceivers;
    std::unique_ptr<unsigned char[]> m_scratch;
    gxGameState* m_parent = nullptr;
    int m_selectionIndex = 0;

    friend class gxStateStack;
};
