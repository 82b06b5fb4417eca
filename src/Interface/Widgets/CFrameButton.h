#pragma once

#include "Interface/Widgets/CButton.h"

#include <string>

class CSprite;

// A paragraph framed by nine pieces: the nine consecutive frames from the
// first are the top-left, bottom-left, bottom-right and top-right corners,
// the top, bottom, left and right edges and the centre fill, tiled whole
// around the text. A text with a line break has its first line as a title
// in the yellow shadowed small font. The text is wrapped at 0.7 of the
// screen width and owned; the sprite is not.
class CFrameButton : public CButton {
public:
    enum E_PIECE {
        TOP_LEFT = 0,
        BOTTOM_LEFT,
        BOTTOM_RIGHT,
        TOP_RIGHT,
        TOP,
        BOTTOM,
        LEFT,
        RIGHT,
        CENTRE,
        PIECE_COUNT
    };
    static constexpr quarn::u32 TEXT_FONT = 0;
    static constexpr quarn::u32 TITLE_FONT = 0xCFFEA00;
    static constexpr quarn::u32 BODY_FONT = 0x4000000;

    CFrameButton(const char* text, quarn::u32 fontCode, CSprite* sprite, int firstFrame, int type);

    // Places the frame aligned on (x, y) by the DrawString flags (1 and 2
    // horizontal, 0x10 and 0x20 vertical).
    void SetPos(int x, int y, quarn::u32 flags);
    void Draw(int alpha) override;

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::string& GetText() const { return m_text; }
    quarn::u32 GetFontCode() const { return m_fontCode; }

private:
    int pieceWidth(E_PIECE piece) const;
    int pieceHeight(E_PIECE piece) const;
    void paint(E_PIECE piece, int x, int y, int alpha) const;
    void layout();
    void drawText();

    CSprite* m_sprite;
    int m_firstFrame;
    quarn::u32 m_fontCode;
    std::string m_text;
    int m_textWidth, m_textHeight;
    int m_columns, m_rows;
    int m_width, m_height;
};
