/*
 * Sizes and paints a button from its texts. The text widths decide how many middle pieces are
 * needed, SetPos turns that count into the touch rectangle, and Draw counts again and centres the
 * texts in that rectangle. A caption is either a copied string or a table id looked up at each
 * use. Because only SetPos measures the rectangle, it has to be called after a change of caption,
 * font or offset for the rectangle to follow.
 */
#include "Interface/Widgets/CScalableButton.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

using quarn::s32;
using quarn::u32;
using quarn::core::rect;

namespace {

int textWidth(u32 fontCode, const char* text) {
    // Null text or an unavailable font counts as width 0, so the button can still be laid out.
    CFont* font = text ? FontHelper::GetFont(fontCode, true) : nullptr;
    s32 width = 0, height = 0;
    if (font)
        font->GetStringSize(text, &width, &height);
    return width;
}

} // namespace

CScalableButton::CScalableButton(const char* caption, u32 captionFont, CSprite* sprite, const SFrames& frames,
                                 const SLayout& layout, int type)
    : CButton(0, 0, type, -1), m_sprite(sprite), m_frames(frames), m_layout(layout), m_captionFont(captionFont),
      m_secondFont(0), m_caption(CWidgetContext::Fit(caption, MAX_TEXT)), m_captionId(-1), m_captionFromTable(false),
      m_hasSecondText(false) {
    // Must come after all members are set, since it measures the caption and the frames to build
    // the first rectangle.
    SetPos(0, 0);
}

// The caption is kept as an id, while the second text is copied. A null second text switches that
// part off altogether.
CScalableButton::CScalableButton(int captionId, const char* secondText, u32 captionFont, u32 secondFont,
                                 CSprite* sprite, const SFrames& frames, const SLayout& layout, int type)
    : CButton(0, 0, type, -1), m_sprite(sprite), m_frames(frames), m_layout(layout), m_captionFont(captionFont),
      m_secondFont(secondFont), m_captionId(captionId), m_captionFromTable(true),
      m_secondText(CWidgetContext::Fit(secondText, MAX_TEXT)), m_hasSecondText(secondText != nullptr) {
    SetPos(0, 0);
}

CScalableButton::CScalableButton(int captionId, u32 captionFont, CSprite* sprite, const SFrames& frames,
                                 const SLayout& layout, int type)
    : CButton(0, 0, type, -1), m_sprite(sprite), m_frames(frames), m_layout(layout), m_captionFont(captionFont),
      m_secondFont(0), m_captionId(captionId), m_captionFromTable(true), m_hasSecondText(false) {
    SetPos(0, 0);
}

void CScalableButton::SetText(int captionId) {
    // The copied caption stays in m_caption but is no longer used once the flag is set.
    m_captionId = captionId;
    m_captionFromTable = true;
}

const char* CScalableButton::GetCaption() const {
    return m_captionFromTable ? CWidgetContext::GetString(m_captionId) : m_caption.c_str();
}

int CScalableButton::frameWidth(int frame) const {
    // A negative frame stands for an absent piece and takes no width.
    return m_sprite && frame >= 0 ? m_sprite->GetFrameWidth(frame) : 0;
}

int CScalableButton::captionWidth() const {
    return textWidth(m_captionFont, GetCaption());
}

int CScalableButton::secondWidth() const {
    return m_hasSecondText ? textWidth(m_secondFont, m_secondText.c_str()) : 0;
}

int CScalableButton::GetMiddleCount() const {
    // Space the texts need beyond what the two caps already give. The horizontal text offset
    // counts as extra room, since Draw shifts the texts by half of it.
    const int need = secondWidth() + m_layout.padding + m_layout.textOffsetX + captionWidth() -
                     (frameWidth(m_frames.left) + frameWidth(m_frames.right));
    const int middle = frameWidth(m_frames.middle);
    if (need <= 0 || middle <= 0)
        return 0;
    // Rounds up so the texts never get less room than needed. With a caption of 100, padding 20,
    // caps of 16 each and a middle of 10, need is 88 and (88 + 9) / 10 gives 9 pieces, or 90
    // pixels.
    return (need + middle - 1) / middle;
}

int CScalableButton::GetButtonWidth() const {
    return frameWidth(m_frames.left) + frameWidth(m_frames.right) + GetMiddleCount() * frameWidth(m_frames.middle);
}

void CScalableButton::SetPos(int x, int y) {
    m_posX = (short)x;
    m_posY = (short)y;
    // Starts as an empty rectangle at the position, so a button without a sprite has no height.
    rect<short> area((short)x, (short)y, (short)x, (short)y);
    if (m_sprite)
        m_sprite->GetFrameRect(area, m_frames.left, x, y, 0, 0, 0);
    // The left cap's frame supplies the other edges; only the right edge is replaced, to span all
    // the pieces.
    area.LowerRightCorner.X = (short)(x + GetButtonWidth());
    SetRect(area);
}

void CScalableButton::Draw(int alpha) {
    const bool pressedLook = m_pressed || m_highlighted;
    const int middles = GetMiddleCount();
    if (m_sprite) {
        int x = m_posX;
        m_sprite->PaintFrame(pressedLook ? m_frames.pressedLeft : m_frames.left, x, m_posY, 0, 0, 0, alpha);
        // Steps use the normal frames' widths even when pressed, so the pressed pieces need the
        // same widths to join up.
        x += frameWidth(m_frames.left);
        for (int n = 0; n < middles; ++n, x += frameWidth(m_frames.middle))
            m_sprite->PaintFrame(pressedLook ? m_frames.pressedMiddle : m_frames.middle, x, m_posY, 0, 0, 0, alpha);
        m_sprite->PaintFrame(pressedLook ? m_frames.pressedRight : m_frames.right, x, m_posY, 0, 0, 0, alpha);
    }
    const char* caption = GetCaption();
    CFont* font = caption ? FontHelper::GetFont(m_captionFont, true) : nullptr;
    if (!font)
        return;
    const int captionW = captionWidth();
    // Shifts the caption left by half the second text so the pair is centred together. In a
    // rectangle from 0 to 200 with no offset, a caption of 100 and a second text of 40, x is 80:
    // with centring text flags the caption spans 30 to 130 and the second text 130 to 170.
    const int x = m_layout.textOffsetX / 2 + (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2 -
                  (m_hasSecondText ? secondWidth() / 2 : 0);
    const int y = m_layout.textOffsetY + (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2;
    // secondWidth may just have asked GetFont for the second font, so the caption's font is
    // requested again right before drawing.
    font = FontHelper::GetFont(m_captionFont, true);
    font->DrawString(caption, x, y, m_layout.textFlags, 255);
    if (!m_hasSecondText)
        return;
    // Starts at the caption's right end, which holds only when the layout's text flags centre the
    // caption horizontally.
    if (CFont* second = FontHelper::GetFont(m_secondFont, true))
        second->DrawString(m_secondText.c_str(), x + captionW / 2, y, CFont::FLAG_MIDDLE, 255);
}
