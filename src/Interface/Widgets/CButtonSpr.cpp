/*
 * Draws a touch button from sprite frames and lays its texts over them. Each constructor runs init
 * first, then sets the caption, and last calls setFromFrame, which takes the touch rectangle from
 * the normal frame. Draw follows one of two paths, a sprite instance or a plain sprite with its
 * overlay, and both end in drawCaption. Captions are centred on the rectangle and wrapped to its
 * width, so a change of frame or position has to go through setFromFrame for picture, touch area
 * and text to stay together.
 */
#include "Interface/Widgets/CButtonSpr.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <cstring>
#include <vector>

using quarn::s32;
using quarn::u32;
using quarn::core::rect;

namespace {

// The caption whose x is nudged in some languages.
const int JAPANESE_NUDGED_CAPTION = 1029;

// Decides which font the second text starts with.
bool isAsian(int language) {
    return language == CWidgetContext::LANGUAGE_JAPANESE || language == CWidgetContext::LANGUAGE_CHINESE ||
           language == CWidgetContext::LANGUAGE_KOREAN;
}

} // namespace

CButtonSpr::CButtonSpr(int id, CSpriteInstance* instance, int frame, int pressedFrame, int captionId, int type,
                       u32 captionFlags, int textOffsetX, int textOffsetY)
    : CButton(0, 0, type, id) {
    init(nullptr, frame, pressedFrame, captionFlags, textOffsetX, textOffsetY);
    // Set after init, which clears the instance. setFromFrame then replaces the (0, 0) given to
    // the base with the frame's anchor.
    m_instance = instance;
    SetText(captionId);
    setFromFrame();
}

CButtonSpr::CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, int captionId, int type,
                       u32 captionFlags, int textOffsetX, int textOffsetY)
    : CButton(x, y, type, captionId) {
    init(sprite, frame, pressedFrame, captionFlags, textOffsetX, textOffsetY);
    SetText(captionId);
    setFromFrame();
}

CButtonSpr::CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, int captionId,
                       const char* secondText, int type, u32 captionFlags, int textOffsetX, int textOffsetY)
    : CButton(x, y, type, -1) {
    init(sprite, frame, pressedFrame, captionFlags, textOffsetX, textOffsetY);
    // Has to follow init, which resets the second font to 0.
    if (isAsian(CWidgetContext::Language()))
        m_secondFont = SECOND_FONT_ASIAN;
    SetTexts(captionId, secondText);
    setFromFrame();
}

CButtonSpr::CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, const char* caption, int type,
                       u32 captionFlags, int textOffsetX, int textOffsetY)
    : CButton(x, y, type, -1) {
    init(sprite, frame, pressedFrame, captionFlags, textOffsetX, textOffsetY);
    SetText(caption);
    // SetText for a copied text leaves the id alone, so it would still be the -1 from init. The 0
    // is never looked up, because m_captionFromTable is false.
    m_captionId = 0;
    setFromFrame();
}

// Gives a value to every member of this class except the two strings, which start empty by
// themselves. None of them has an initialiser, so this must run before any other method reads
// them.
void CButtonSpr::init(CSprite* sprite, int frame, int pressedFrame, u32 captionFlags, int textOffsetX,
                      int textOffsetY) {
    m_sprite = sprite;
    m_instance = nullptr;
    m_captionFont = CAPTION_FONT;
    m_secondFont = 0;
    m_captionFromTable = false;
    m_hasCaption = false;
    m_hasSecondText = false;
    m_addedTextOffset = 0;
    m_overlay = nullptr;
    m_overlayFrame = m_overlayPressedFrame = -1;
    m_frame = frame;
    m_pressedFrame = pressedFrame;
    m_captionFlags = captionFlags;
    m_textOffsetX = textOffsetX;
    m_textOffsetY = textOffsetY;
    m_captionId = -1;
    m_scale = 1.0f;
}

// Measures the normal frame even while the button is held, so the touch area does not change with
// the pressed look. With neither instance nor sprite, the current rectangle stays.
void CButtonSpr::setFromFrame() {
    if (m_instance) {
        rect<short> area = m_rect;
        if (m_instance->GetFrameRect(area, m_frame, 0))
            SetRect(area);
        s32 x = 0, y = 0;
        if (!m_instance->ComputeFrameXY(m_frame, x, y))
            x = y = 0;
        // Written directly, because SetPosX would also shift the rectangle, which already sits at
        // the frame's place.
        m_posX = (short)x;
        m_posY = (short)y;
        return;
    }
    if (!m_sprite)
        return;
    rect<short> area = m_rect;
    m_sprite->GetFrameRect(area, m_frame, m_posX, m_posY, 0, 0, 0);
    SetRect(area);
}

// Computes the rectangle anew from the frame, where SetPosX only shifts it. On an instance the
// given position is overwritten by the frame's anchor.
void CButtonSpr::SetPos(int x, int y) {
    m_posX = (short)x;
    m_posY = (short)y;
    setFromFrame();
}

void CButtonSpr::SetSprite(CSprite* sprite) {
    m_sprite = sprite;
    m_instance = nullptr;
    // Without a sprite there is no frame to measure, so the old rectangle stays and still places
    // the overlay and the caption.
    if (sprite)
        setFromFrame();
}

void CButtonSpr::SetFrame(int frame, int pressedFrame) {
    m_frame = frame;
    if (pressedFrame >= 0)
        m_pressedFrame = pressedFrame;
    setFromFrame();
}

// Only the id is kept; GetCaption looks the string up each time it is asked. A negative id means
// no caption, and a second text set earlier remains.
void CButtonSpr::SetText(int captionId) {
    m_captionId = captionId;
    m_captionFromTable = true;
    m_hasCaption = captionId >= 0;
    m_captionText.clear();
}

void CButtonSpr::SetText(const char* caption) {
    m_captionFromTable = false;
    m_hasCaption = caption != nullptr;
    m_captionText = CWidgetContext::Fit(caption, MAX_TEXT);
}

void CButtonSpr::SetTexts(int captionId, const char* secondText) {
    SetText(captionId);
    m_hasSecondText = secondText != nullptr;
    m_secondText = CWidgetContext::Fit(secondText, MAX_TEXT);
}

void CButtonSpr::StackSprite(CSprite* sprite, int frame, int pressedFrame) {
    m_overlay = sprite;
    m_overlayFrame = frame;
    m_overlayPressedFrame = pressedFrame < 0 ? frame : pressedFrame;
}

// For a copied text the pointer leads into m_captionText, so it is good only until the caption is
// next set.
const char* CButtonSpr::GetCaption() const {
    if (!m_hasCaption)
        return nullptr;
    return m_captionFromTable ? CWidgetContext::GetString(m_captionId) : m_captionText.c_str();
}

std::string CButtonSpr::WrapCaption() const {
    const char* caption = GetCaption();
    if (!caption)
        return std::string();
    const std::string fitted = CWidgetContext::Fit(caption, MAX_CAPTION);
    CFont* font = FontHelper::GetFont(m_captionFont, true);
    if (!font)
        return fitted;
    // Holds exactly the cut text and its terminator, 13 bytes for "BACK TO MENU". This relies on
    // SplitText never making the text longer.
    std::vector<char> wrapped(fitted.size() + 1, 0);
    font->SplitText(fitted.c_str(), wrapped.data(), m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X, ' ');
    return std::string(wrapped.data());
}

void CButtonSpr::Draw(int alpha) {
    if (m_instance) {
        DrawWithOffset(0, 0, alpha);
        drawCaption();
        return;
    }
    if (m_sprite) {
        // The sprite is not owned and may be used elsewhere, so this button's scale is set before
        // each paint.
        m_sprite->SetScale(m_scale);
        const bool pressedLook = ShowsPressed();
        const int frame = pressedLook ? m_pressedFrame : m_frame;
        // The wobble shows only on the normal look; a button being dragged is held and so stays
        // steady under the finger.
        const int y = m_posY + (pressedLook ? 0 : WobbleOffset());
        m_sprite->PaintFrame(frame, m_posX, y, 0, 0, 0, alpha);
    }
    // No cinematic fade exists in this build, so the overlay is always opaque.
    if (m_overlay)
        m_overlay->PaintFrame(m_pressed ? m_overlayPressedFrame : m_overlayFrame,
                              (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2,
                              (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2, 0, 0, 0, 255);
    drawCaption();
}

// Moves the frame and the overlay only. The caption is drawn separately by Draw and does not
// follow the offset.
void CButtonSpr::DrawWithOffset(int dx, int dy, int alpha) {
    if (!m_instance)
        return;
    const bool pressedLook = ShowsPressed();
    m_instance->PaintFrame(pressedLook ? m_pressedFrame : m_frame, 0, alpha, dx, dy);
    if (!m_overlay)
        return;
    rect<short> area(0, 0, 0, 0);
    // The overlay is centred on the frame's own rectangle and then shifted like the frame: from 10
    // to 50 with dx 5, its x is 30 + 5 = 35.
    m_instance->GetFrameRect(area, m_frame, 0);
    m_overlay->PaintFrame(pressedLook ? m_overlayPressedFrame : m_overlayFrame,
                          (area.UpperLeftCorner.X + area.LowerRightCorner.X) / 2 + dx,
                          (area.UpperLeftCorner.Y + area.LowerRightCorner.Y) / 2 + dy, 0, 0, 0, 255);
}

// Without a caption or its font nothing is drawn, not even the second text, whose place depends on
// the caption's width.
void CButtonSpr::drawCaption() {
    const char* caption = GetCaption();
    if (!caption)
        return;
    CFont* font = FontHelper::GetFont(m_captionFont, true);
    if (!font)
        return;
    const std::string wrapped = WrapCaption();
    const int language = CWidgetContext::Language();
    // Set on every draw, since the font comes from FontHelper and is not this button's own.
    font->SetCharSpacing(language == CWidgetContext::LANGUAGE_KOREAN ? -2 : -1);
    const int centreX = (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2;
    const int y = m_textOffsetY + (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2;
    int x = m_textOffsetX + centreX;
    // Compares the text after wrapping, so a caption that the wrapping has altered gets no nudge.
    if (wrapped == "BACK TO MENU")
        x -= 8;
    if (wrapped == "RESSOURCES" && language == CWidgetContext::LANGUAGE_FRENCH)
        x += 1;
    // The id alone is not enough: after a copied text replaces a string id, m_captionId still
    // holds the old one.
    if (m_captionFromTable && m_captionId == JAPANESE_NUDGED_CAPTION && language == CWidgetContext::LANGUAGE_JAPANESE)
        x -= 8;
    font->DrawString(wrapped.c_str(), x, y, m_captionFlags, 255);
    if (!m_hasSecondText)
        return;
    s32 captionWidth = 0, secondWidth = 0, height = 0;
    // Measures the caption before cutting and wrapping, so the second text is placed as if the
    // caption stood on one line.
    font->GetStringSize(caption, &captionWidth, &height);
    CFont* second = FontHelper::GetFont(m_secondFont, true);
    if (!second)
        return;
    second->GetStringSize(m_secondText.c_str(), &secondWidth, &height);
    // Starts from the centre and goes right by half the caption, back by half the second text, and
    // on by half the text offset plus the added one. With centre 100, offset 10, widths 40 and 20
    // and nothing added: 5 - 10 + 0 + 20 + 100 = 115.
    const int secondX = m_textOffsetX / 2 - secondWidth / 2 + m_addedTextOffset + captionWidth / 2 + centreX;
    second->DrawString(m_secondText.c_str(), secondX, y, CFont::FLAG_MIDDLE, 255);
}
