/*
 * Steps one tile's fog darkness per tick and reports when it has settled. Never-seen and explored
 * tiles jump to their final alpha at once; the others move by an amount scaled from dtMs.
 */
#include "Gameplay/Core/Terrain/Grid/VisibilityInfo.h"

#include <algorithm>

uint8_t VisibilityInfo::s_alphaBlack = 128;

bool VisibilityInfo::UpdateVisibility(int dtMs) {
    switch (state) {
    case STATE_NEVER_SEEN:
        alpha = s_alphaBlack;
        return true;
    case STATE_EXPLORED:
        alpha = ALPHA_EXPLORED;
        return true;
    case STATE_LEFT_SIGHT: {
        // Fades back to explored over about three seconds.
        if (alpha <= ALPHA_EXPLORED)
            alpha = uint8_t(alpha + int8_t(dtMs * ALPHA_EXPLORED / 3000));
        if (alpha <= 127)
            return false;
        alpha = ALPHA_EXPLORED;
        state = STATE_EXPLORED;
        return true;
    }
    default: {
        // In sight: clears in about half a second.
        if (alpha > 0) {
            // With a starting alpha of 128, a 100 ms tick removes 25. The clamp stops the last
            // step wrapping below 0.
            const int next = int(alpha) - int(int8_t(dtMs * int(s_alphaBlack) / 500));
            alpha = uint8_t(std::min(255, std::max(0, next)));
        }
        return alpha == 0;
    }
    }
}
