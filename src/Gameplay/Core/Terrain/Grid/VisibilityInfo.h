#pragma once

#include <cstdint>

// One tile's fog-of-war record in one vision layer. state: 0 never seen,
// 1 explored, 2 just left sight (fading back to explored), n >= 3 in sight
// of n - 2 viewers. alpha: how dark the fog node draws the tile.
struct VisibilityInfo {
    // Alpha of a never-seen tile; process-wide, reset by the level.
    static uint8_t s_alphaBlack;
    enum { ALPHA_EXPLORED = 128, MAX_STATE = 255 };
    // The states below the viewer counts.
    enum { STATE_NEVER_SEEN = 0, STATE_EXPLORED = 1, STATE_LEFT_SIGHT = 2, STATE_ONE_VIEWER = 3 };
    // What GetVisibility reports: the state, every state from STATE_LEFT_SIGHT
    // up (in sight, or just left it) reading as VISIBILITY_VISIBLE.
    enum E_VISIBILITY { VISIBILITY_NEVER_SEEN = 0, VISIBILITY_EXPLORED = 1, VISIBILITY_VISIBLE = 2 };

    uint8_t state;
    uint8_t alpha;

    // 0, 1, or 2 for every state of 2 and more.
    int GetVisibility() const { return state >= STATE_LEFT_SIGHT ? int(VISIBILITY_VISIBLE) : int(state); }
    // Advances the fade by one tick of dtMs; true when the record has settled.
    bool UpdateVisibility(int dtMs);
};
