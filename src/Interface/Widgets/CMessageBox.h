#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

class CFont;
class CSprite;

// A frame of whole tiles from nine pieces of the interface sheet around a
// text rectangle: the box is grown to the next size that fits whole edge
// tiles between its corners; the caller draws the text inside.
class CMessageBox {
public:
    // The pieces' frames in "rts_interface.bsprite".
    enum {
        FRAME_TOP_LEFT = 97,
        FRAME_BOTTOM_LEFT = 98,
        FRAME_BOTTOM_RIGHT = 99,
        FRAME_TOP_RIGHT = 100,
        FRAME_TOP = 101,
        FRAME_BOTTOM = 102,
        FRAME_LEFT = 103,
        FRAME_RIGHT = 104,
        FRAME_FILL = 105,
    };
    static const char* const SHEET;

    CMessageBox();

    // The interface sheet through the sprite manager (loaded as a font: it
    // doubles as the digits font); false when it cannot be had.
    bool Init();
    // The same on a sheet the caller keeps.
    void Init(CSprite* sprite);
    // Shows the box around text measured with font, aligned on (x, y) by the
    // DrawString flags and grown by the margins; or hides it.
    void SetRect(bool visible, CFont* font, const char* text, int x, int y, quarn::u32 flags, int marginX,
                 int marginY);
    // Fits the box to whole tiles around the rectangle; the flags say which
    // edge stays (1 and 0x10 centre, 2 and 0x20 right and bottom).
    void SetRect(const quarn::core::rect<short>& area, quarn::u32 flags);
    void Draw() const;

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    quarn::core::rect<short> GetRect() const { return quarn::core::rect<short>(m_left, m_top, m_right, m_bottom); }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }

private:
    int pieceWidth(int frame) const;
    int pieceHeight(int frame) const;
    void paint(int frame, int x, int y) const;

    short m_left, m_top, m_right, m_bottom;
    CSprite* m_sprite;
    int m_cornerWidth;
    int m_tileWidth;
    int m_rightCornerWidth;
    int m_cornerHeight;
    int m_tileHeight;
    int m_bottomCornerHeight;
    int m_columns, m_rows;
    bool m_visible;
};
