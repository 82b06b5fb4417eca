/*
 * Draws a button in layers: a sprite frame, an optional icon frame over it, then a caption. The
 * touch rectangle is measured from the normal frame, so whatever changes the sprite or that frame
 * ends in rectFromFrame(). Draw places the sprites by position but the caption by the rectangle.
 */
#include "Interface/Widgets/CButtonSprIcon.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

using quarn::core::rect;

CButtonSprIcon::CButtonSprIcon(int x, int y, CSprite* sprite, int frame, int pressedFrame, const SIcon& icon,
                               int captionId, int type)
    : CButton(x, y, type, -1), m_sprite(sprite), m_frame(frame), m_pressedFrame(pressedFrame), m_icon(icon),
      m_iconShown(icon.frame != -1 && icon.pressedFrame != -1), m_captionId(captionId) {
    rectFromFrame();
}

void CButtonSprIcon::rectFromFrame() {
    // Without a sprite the rectangle keeps its last value.
    if (!m_sprite)
        return;
    rect<short> area = m_rect;
    m_sprite->GetFrameRect(area, m_frame, m_posX, m_posY, 0, 0, 0);
    SetRect(area);
}

// Leaves the shown state alone: an icon hidden by a frame of -1 at construction still needs
// SetIconState(true).
void CButtonSprIcon::SetIconFrame(int frame, int pressedFrame) {
    m_icon.frame = frame;
    m_icon.pressedFrame = pressedFrame;
    m_icon.x = m_posX;
    m_icon.y = m_posY;
}

void CButtonSprIcon::SetFrame(int frame, int pressedFrame) {
    m_frame = frame;
    if (pressedFrame >= 0)
        m_pressedFrame = pressedFrame;
    rectFromFrame();
}

void CButtonSprIcon::SetSprite(CSprite* sprite) {
    m_sprite = sprite;
    rectFromFrame();
}

void CButtonSprIcon::Draw(int alpha) {
    const bool pressedLook = m_pressed || m_highlighted;
    if (m_sprite)
        m_sprite->PaintFrame(pressedLook ? m_pressedFrame : m_frame, m_posX, m_posY + WobbleOffset(), 0, 0, 0, alpha);
    // The icon has its own coordinates and does not take part in the wobble.
    if (m_iconShown && m_icon.sprite)
        m_icon.sprite->PaintFrame(pressedLook ? m_icon.pressedFrame : m_icon.frame, m_icon.x, m_icon.y, 0, 0, 0,
                                  alpha);
    const char* caption = CWidgetContext::GetString(m_captionId);
    CFont* font = caption ? FontHelper::GetFont(CAPTION_FONT, true) : nullptr;
    if (!font)
        return;
    // The caption's y lies three quarters down: top 100 and bottom 140 give (240 + 20) / 2 = 130.
    const int top = m_rect.UpperLeftCorner.Y, bottom = m_rect.LowerRightCorner.Y;
    font->DrawString(caption, (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2,
                     (top + bottom + (bottom - top) / 2) / 2, CFont::FLAG_CENTER, 255);
}
