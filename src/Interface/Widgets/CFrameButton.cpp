/*
 * Builds a frame of whole tiles around a wrapped text. The constructor wraps and measures the
 * text, layout() turns its size into numbers of columns and rows and an outer size, and SetPos()
 * places that size on the screen. The three have to run in this order, since each uses the result
 * of the one before. Draw then lays the pieces from the top-left corner and puts the text on top.
 */
#include "Interface/Widgets/CFrameButton.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

using quarn::s32;
using quarn::u32;
using quarn::core::rect;

namespace {

const float WRAP_SHARE = 0.7f;

} // namespace

CFrameButton::CFrameButton(const char* text, u32 fontCode, CSprite* sprite, int firstFrame, int type)
    : CButton(0, 0, type, -1), m_sprite(sprite), m_firstFrame(firstFrame), m_fontCode(fontCode), m_textWidth(0),
      m_textHeight(0), m_columns(1), m_rows(1), m_width(0), m_height(0) {
    // A null text counts as empty. Without a font the measured size stays 0, and layout() falls
    // back to one column and one row.
    const std::string source = text ? text : "";
    CFont* font = FontHelper::GetFont(TEXT_FONT, true);
    if (font) {
        std::vector<char> wrapped(source.size() + 1, 0);
        font->SplitText(source.c_str(), wrapped.data(), int(WRAP_SHARE * float(CWidgetContext::ScreenWidth())), ' ');
        m_text = wrapped.data();
        s32 width = 0, height = 0;
        font->GetStringSize(m_text.c_str(), &width, &height);
        m_textWidth = width;
        m_textHeight = height;
    } else {
        m_text = source;
    }
    layout();
    SetPos(0, 0, 0);
}

int CFrameButton::pieceWidth(E_PIECE piece) const {
    return m_sprite ? m_sprite->GetFrameWidth(m_firstFrame + piece) : 0;
}

int CFrameButton::pieceHeight(E_PIECE piece) const {
    return m_sprite ? m_sprite->GetFrameHeight(m_firstFrame + piece) : 0;
}

void CFrameButton::paint(E_PIECE piece, int x, int y, int alpha) const {
    if (m_sprite)
        m_sprite->PaintFrame(m_firstFrame + piece, x, y, 0, 0, 0, alpha);
}

void CFrameButton::layout() {
    const int fillWidth = pieceWidth(CENTRE), fillHeight = pieceHeight(CENTRE);
    // Rounds down, but to no less than one tile: a text 250 wide over a fill 32 wide gives 7
    // columns, or 224 pixels, and the rest reaches over the sides. The test for a positive size
    // avoids a division by zero when there is no sprite.
    m_columns = std::max(1, fillWidth > 0 ? m_textWidth / fillWidth : 1);
    const int inner = int(float(m_textHeight) - (float(pieceWidth(TOP)) * 0.5f + float(pieceWidth(BOTTOM)) * 0.5f));
    m_rows = std::max(1, fillHeight > 0 ? inner / fillHeight : 1);
    // The outer size counts top and left edge pieces, while the other edges and the fill advance
    // by their own sizes. The frame closes without gaps only if matching pieces are equally large.
    m_width = pieceWidth(TOP_LEFT) + m_columns * pieceWidth(TOP) + pieceWidth(TOP_RIGHT);
    m_height = pieceHeight(TOP_LEFT) + m_rows * pieceHeight(LEFT) + pieceHeight(BOTTOM_LEFT);
}

// The flags say which point of the frame (x, y) is: a frame 200 wide, centred on x 400, starts at
// 300. The stored position is the resulting top-left corner, which Draw starts from. Without flags
// (x, y) is that corner itself.
void CFrameButton::SetPos(int x, int y, u32 flags) {
    if (flags & CFont::FLAG_CENTER)
        x -= m_width / 2;
    else if (flags & CFont::FLAG_RIGHT)
        x -= m_width;
    if (flags & CFont::FLAG_MIDDLE)
        y -= m_height / 2;
    else if (flags & CFont::FLAG_BOTTOM)
        y -= m_height;
    m_posX = (short)x;
    m_posY = (short)y;
    SetRect(rect<short>((short)x, (short)y, (short)(x + m_width), (short)(y + m_height)));
}

void CFrameButton::Draw(int alpha) {
    const int x0 = m_posX, y0 = m_posY;
    // Down the left side.
    paint(TOP_LEFT, x0, y0, alpha);
    // After the loop y lies just below the last left piece, and the bottom row starts there.
    int y = y0 + pieceHeight(TOP_LEFT);
    for (int r = 0; r < m_rows; ++r, y += pieceHeight(LEFT))
        paint(LEFT, x0, y, alpha);
    // Right along the bottom.
    const int bottom = y;
    paint(BOTTOM_LEFT, x0, bottom, alpha);
    int x = x0 + pieceWidth(BOTTOM_LEFT);
    for (int c = 0; c < m_columns; ++c, x += pieceWidth(BOTTOM))
        paint(BOTTOM, x, bottom, alpha);
    // Up the right side.
    const int right = x0 + pieceWidth(TOP_LEFT) + m_columns * pieceWidth(TOP);
    paint(BOTTOM_RIGHT, right, bottom, alpha);
    // The right edge is stacked upwards from the bottom corner, so its pieces end below the
    // top-right corner only if they are as high as the left ones.
    y = bottom;
    for (int r = 0; r < m_rows; ++r) {
        y -= pieceHeight(RIGHT);
        paint(RIGHT, right, y, alpha);
    }
    // Left along the top.
    paint(TOP_RIGHT, right, y0, alpha);
    for (int c = m_columns - 1; c >= 0; --c)
        paint(TOP, x0 + pieceWidth(TOP_LEFT) + c * pieceWidth(TOP), y0, alpha);
    // The fill.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            paint(CENTRE, x0 + pieceWidth(TOP_LEFT) + c * pieceWidth(CENTRE),
                  y0 + pieceHeight(TOP_LEFT) + r * pieceHeight(CENTRE), alpha);
    drawText();
}

void CFrameButton::drawText() {
    // The text is centred on the screen, not on the frame; only its y follows the rectangle.
    const int centreX = CWidgetContext::ScreenWidth() / 2;
    int y = (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2 - m_textHeight / 2;
    const int language = CWidgetContext::Language();
    const char* text = m_text.c_str();
    const char* lineBreak = std::strchr(text, '\n');
    u32 bodyStart = 0;
    if (lineBreak) {
        if (CFont* title = FontHelper::GetFont(TITLE_FONT, true)) {
            // Draws up to and including the line break: in "Title\nBody" the break is byte 5, so
            // the title covers 6 bytes and the body starts at byte 6.
            const s32 pen = title->DrawString(text, centreX, y - 3, CFont::FLAG_CENTER, 255, 0,
                                              u32(lineBreak - text + 1));
            // The upper 16 bits of the returned pen hold its y, where the body continues.
            y = pen >> 16;
            if (language == CWidgetContext::LANGUAGE_CHINESE)
                y += 3;
        }
        // Set even without a title font, so the first line is then left out rather than drawn as
        // body text.
        bodyStart = u32(lineBreak - text + 1);
    }
    CFont* body = FontHelper::GetFont(BODY_FONT, true);
    if (!body)
        return;
    if (language == CWidgetContext::LANGUAGE_JAPANESE)
        body->SetLineSpacing(3);
    body->DrawString(text, centreX + 6, y + 6, CFont::FLAG_CENTER, 255, bodyStart);
}
