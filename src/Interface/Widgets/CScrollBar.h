#pragma once

#include "Interface/Widgets/CButton.h"

class CSprite;

// An invisible or framed drag area: it adds up how far the pressing finger
// moved, for the owner to read with GetDX and GetDY and apply as
// scrolling. A finger sliding onto it does not press it. Frame -1 draws
// nothing but still collects drags. The sprite is not owned.
class CScrollBar : public CButton {
public:
    CScrollBar(int x, int y, CSprite* sprite, int frame, int pressedFrame);

    void touchBegan(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchMoved(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void Draw(int alpha) override;

    // The movement on the axis since the last call; each movement is returned once.
    int GetDX();
    int GetDY();
    void SetDY(int dy) { m_dragY = (short)dy; }
    void SetFrame(int frame, int pressedFrame);
    void SetSprite(CSprite* sprite);

private:
    void touchRectFromFrame();

    CSprite* m_sprite;
    int m_frame;
    int m_pressedFrame;
    short m_lastX;
    short m_lastY;
};
