/*
 * Moves one alpha towards the level its state calls for, returning true once it has settled and
 * false while it is still fading.
 */
#include "Gameplay/Core/Terrain/VisibilityInfo.h"

#include <algorithm>

uint8_t VisibilityInfo::s_alphaBlack = 128;

bool VisibilityInfo::UpdateVisibility(int dtMs) {
    switch (state) {
    case 0:
        alpha = s_alphaBlack;
        return true;
    case 1:
        alpha = ALPHA_EXPLORED;
        return true;
    case 2: {
        // Fades back to explored over about three seconds.
        if (alpha <= ALPHA_EXPLORED)
            alpha = uint8_t(alpha + int8_t(dtMs * ALPHA_EXPLORED / 3000));
        if (alpha <= 127)
            return false;
        alpha = ALPHA_EXPLORED;
        state = 1;
        return true;
    }
    default: {
        // In sight: clears in about half a second.
        if (alpha > 0) {
            // With s_alphaBlack at 128, a 16 ms step takes off 4, so 128 reaches 0 after 32 calls.
            const int next = int(alpha) - int(int8_t(dtMs * int(s_alphaBlack) / 500));
            alpha = uint8_t(std::min(255, std::max(0, next)));
        }
        return alpha == 0;
    }
    }
}
