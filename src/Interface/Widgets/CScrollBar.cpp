/*
 * Collects a finger's drag as an offset from an anchor point. Touch events update the offset and
 * the last finger position; GetDX and GetDY hand the offset out and move the anchor to that
 * position, so the next drag counts from there. In customize mode the same drag moves the widget
 * itself.
 */
#include "Interface/Widgets/CScrollBar.h"

#include "Interface/CSprite.h"
#include "Interface/Widgets/CWidgetContext.h"

using quarn::s32;
using quarn::core::position2d;
using quarn::core::rect;

CScrollBar::CScrollBar(int x, int y, CSprite* sprite, int frame, int pressedFrame)
    : CButton(x, y, TYPE_SILENT, -1), m_sprite(sprite), m_frame(frame), m_pressedFrame(pressedFrame), m_lastX(0),
      m_lastY(0) {
    touchRectFromFrame();
}

void CScrollBar::touchRectFromFrame() {
    // Without a frame the present rectangle stays, so an invisible bar keeps the touch area it was
    // given.
    if (!m_sprite || m_frame < 0)
        return;
    rect<short> area = m_rect;
    m_sprite->GetFrameRect(area, m_frame, m_posX, m_posY, 0, 0, 0);
    SetRect(area);
}

void CScrollBar::touchBegan(const position2d<short>& point, s32 touchId) {
    // A second finger can't take over a drag in progress.
    if (m_pressed)
        return;
    startPress(point, touchId);
    m_lastX = point.X;
    m_lastY = point.Y;
}

void CScrollBar::touchMoved(const position2d<short>& point, s32 touchId) {
    if (!heldBy(touchId))
        return;
    // Replaces the offset rather than adding to it. From an anchor at 100, a move to 130 gives 30;
    // after GetDY the anchor is 130, and a move to 125 gives -5.
    m_dragX = (short)(point.X - m_touchStartX);
    m_dragY = (short)(point.Y - m_touchStartY);
    m_lastX = point.X;
    m_lastY = point.Y;
    if (!m_customizeMode) {
        RaiseMoveEvent();
        return;
    }
    SetPosX(m_posX + m_dragX);
    SetPosY(m_posY + m_dragY);
    // The widget has already moved by this step, so the anchor follows or the next event would
    // apply it again.
    m_touchStartX = point.X;
    m_touchStartY = point.Y;
}

int CScrollBar::GetDX() {
    const int dx = m_dragX;
    m_touchStartX = m_lastX;
    m_dragX = 0;
    return dx;
}

int CScrollBar::GetDY() {
    // Only this axis is re-anchored; movement on the other waits for its own call.
    const int dy = m_dragY;
    m_touchStartY = m_lastY;
    m_dragY = 0;
    return dy;
}

void CScrollBar::Draw(int alpha) {
    const int frame = m_pressed ? m_pressedFrame : m_frame;
    if (!m_sprite || frame < 0)
        return;
    m_sprite->PaintFrame(frame, m_posX, m_posY + WobbleOffset(), 0, 0, 0, alpha);
}

void CScrollBar::SetFrame(int frame, int pressedFrame) {
    m_frame = frame;
    m_pressedFrame = pressedFrame;
    // The touch area comes from the normal frame, whatever the pressed one measures.
    touchRectFromFrame();
}

void CScrollBar::SetSprite(CSprite* sprite) {
    m_sprite = sprite;
    touchRectFromFrame();
}
