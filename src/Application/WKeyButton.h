#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

// One key of the on-screen keyboard. The layout sets where it is, what it
// types and how it is drawn; the touch handling and the shift key set its
// flags, which a rebuild of the layout keeps.
struct WKeyButton {
    // What a key types: these codes, or the character itself.
    enum E_CODE {
        CODE_NONE = 0,
        CODE_MODE = 1, // shift or the layout switch, told apart by their normal frame
        CODE_BACKSPACE = 2,
        CODE_DONE = 3,
        CODE_SPACE = 32
    };

    // Where a touch hits the key; both corners count as inside.
    quarn::core::rect<short> m_touch;
    quarn::s32 m_code = CODE_NONE;
    quarn::s32 m_drawX = 0;
    quarn::s32 m_drawY = 0;
    quarn::s32 m_normalFrame = 0;
    quarn::s32 m_pressedFrame = 0;
    // A touch is on the key.
    bool m_pressed = false;
    // Drawn pressed while set: shift after a tap, the numbers layout's switch key always.
    bool m_latched = false;
    // Letter keys type and draw capitals.
    bool m_upperCase = false;

    bool Contains(int x, int y) const {
        return x >= m_touch.UpperLeftCorner.X && x <= m_touch.LowerRightCorner.X && y >= m_touch.UpperLeftCorner.Y &&
               y <= m_touch.LowerRightCorner.Y;
    }
};
