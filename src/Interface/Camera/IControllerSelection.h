#pragma once

#include "quarn/core/line3d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/rect.h"

class CPlayerController;

// What the local player controller asks of the selection side: the command
// cursor's mode, the heads-up follow button, the live rectangle selection
// and the resolution of a tap along its picking ray (the pick, the
// selection manager's result and the commands it issues). The controller
// works without one: taps and rectangles then select nothing. Main thread.
class IControllerSelection {
public:
    enum E_FOLLOW_BUTTON { EFB_NONE = -1, EFB_OFF = 0, EFB_ON = 1 };
    // Pick flags: select the tapped object; select every object of its type.
    enum { PICK_SINGLE = 0x01000100, PICK_DOUBLE = 0x01000200 };

    virtual ~IControllerSelection() {}

    // Building placement or area targeting: drags pan instead of selecting.
    virtual bool IsSelectTargetAreaCursor() const = 0;
    virtual bool IsBuildingPlacementCursor() const = 0;
    virtual E_FOLLOW_BUTTON GetFollowButton() const = 0;
    virtual bool HasSelection() const = 0;
    // The rectangle (screen pixels, normalised) as the selection's live
    // preview; finished: the player let go, the final selection.
    virtual void FocusRectangle(const quarn::core::rect<int>& rectangle, bool finished) = 0;
    // One tap at the point with its picking ray and pick flags.
    virtual void ResolveTap(CPlayerController& controller, const quarn::core::line3df& ray,
                            const quarn::core::position2di& point, unsigned int flags) = 0;
};
