/*
 * Sizes a button from its own text and draws that text, with or without a box behind it. The
 * position is the middle of the text, and measure() builds the touch rectangle around it, so it
 * has to run after each change of the text. Both constructors and SetText end that way.
 */
#include "Interface/Widgets/CButtonText.h"

#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <vector>

using quarn::s32;
using quarn::core::rect;
using quarn::video::SColor;

CButtonText::CButtonText(int x, int y, const char* text, bool box, quarn::u32 drawFlags, int wrapWidth)
    : CButton(x, y, TYPE_MENU, -1), m_text(CWidgetContext::Fit(text, MAX_TEXT)), m_box(box), m_drawFlags(drawFlags),
      m_wrapWidth(wrapWidth) {
    m_pressSound = EBS_SILENT;
    measure();
}

CButtonText::CButtonText(int x, int y, int stringId, bool box, quarn::u32 drawFlags, int wrapWidth)
    : CButton(x, y, TYPE_MENU, -1), m_box(box), m_drawFlags(drawFlags), m_wrapWidth(wrapWidth) {
    m_pressSound = EBS_SILENT;
    SetText(stringId);
}

CFont* CButtonText::GetFont() const {
    return FontHelper::GetFont(FONT, true);
}

void CButtonText::SetText(int stringId) {
    m_text = CWidgetContext::Fit(CWidgetContext::GetString(stringId), MAX_TEXT);
    measure();
}

std::string CButtonText::wrapped(int width) const {
    CFont* font = GetFont();
    if (width <= 0 || !font)
        return m_text;
    // The buffer holds the text and its terminator and no more, so the split must not lengthen the
    // text.
    std::vector<char> out(m_text.size() + 1, 0);
    font->SplitText(m_text.c_str(), out.data(), width, ' ');
    return std::string(out.data());
}

void CButtonText::measure() {
    CFont* font = GetFont();
    s32 width = 0, height = 0;
    if (font)
        font->GetStringSize(wrapped(m_wrapWidth).c_str(), &width, &height);
    // A text of 60 by 20 at x 100 gets left = 100 - 30 - 10 = 60 and right = 60 + 60 + 20 = 140.
    // Without a font the size is 0, which leaves a square of 20 pixels around the position.
    const short left = (short)(m_posX - width / 2 - BORDER), top = (short)(m_posY - height / 2 - BORDER);
    SetRect(rect<short>(left, top, (short)(left + width + 2 * BORDER), (short)(top + height + 2 * BORDER)));
}

void CButtonText::Draw(int /*alpha*/) {
    if (m_box) {
        const rect<s32> area(m_rect.UpperLeftCorner.X, m_rect.UpperLeftCorner.Y, m_rect.LowerRightCorner.X,
                             m_rect.LowerRightCorner.Y);
        Application* app = Application::GetInstance();
        // Drawn first and one pixel larger on each side, so it shows as an edge around the second
        // rectangle.
        app->FillRectangle(SColor(0, 0, 0, 119), rect<s32>(area.UpperLeftCorner.X - 1, area.UpperLeftCorner.Y - 1,
                                                           area.LowerRightCorner.X + 1, area.LowerRightCorner.Y + 1));
        app->FillRectangle(SColor(183, 104, 0, 119), area);
    }
    CFont* font = GetFont();
    if (!font)
        return;
    int y = m_posY;
    if (m_wrapWidth <= 0 && CWidgetContext::Language() == CWidgetContext::LANGUAGE_KOREAN)
        y += KOREAN_DROP;
    // Drawing wraps 30 pixels wider than measure() did, so a line may hold more words here than in
    // the text that sized the rectangle.
    const std::string text = m_wrapWidth > 0 ? wrapped(m_wrapWidth + DRAW_WRAP_EXTRA) : m_text;
    font->DrawString(text.c_str(), m_posX, y, m_drawFlags, 255);
}
