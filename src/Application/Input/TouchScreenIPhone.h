#pragma once

#include "Application/Input/TouchScreenBase.h"

// The root of touch input: drains the ring once per frame and dispatches each
// touch to the receivers of the top game state, raising the touch events on
// the bus. Exactly one exists; it is never in a receiver list.
class TouchScreenIPhone : public TouchScreenBase {
public:
    explicit TouchScreenIPhone(const quarn::core::rect<short>& screen);
    ~TouchScreenIPhone() override;

    // Dispatches the touches recorded before this call, oldest first.
    void update(float ms) override;

    // A start outside the root's rectangle is ignored. Otherwise the first
    // containing receiver wins unless a later one has a strictly higher
    // priority; background receivers get it at once on the way.
    void touchBegan(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    // Every receiver, or only those above the first blocking receiver that
    // contains the point.
    void touchMoved(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    // Every receiver, without a rectangle test.
    void touchEnded(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchCancelled(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;

    // The one instance, null outside its owner's lifetime.
    static TouchScreenIPhone* instance() { return Singleton; }

private:
    void dispatchRelease(const quarn::core::position2d<short>& position, quarn::s32 touchId, bool cancelled);
    static TouchScreenIPhone* Singleton;
};
