/*
 * Lays out and paints a stretchable frame from sprite pieces. Init stores the sheet and measures
 * the corner and edge pieces, and those sizes drive everything later, so it has to run before
 * SetRect. The text overload of SetRect turns measured text into a rectangle and hands it to the
 * other overload, which snaps it to whole tiles and stores edges and tile counts. Draw then works
 * from those stored numbers alone.
 */
#include "Interface/Widgets/CMessageBox.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"

#include <algorithm>

using quarn::s32;
using quarn::u32;
using quarn::core::rect;

const char* const CMessageBox::SHEET = "rts_interface.bsprite";

namespace {

// The size grown to the next one that leaves whole tiles between the corners.
int roundUp(int size, int corners, int tile) {
    // A box can't be smaller than its two corners, so the remainder below is never negative. With
    // size 120, corners 32 and tile 16, 88 % 16 leaves 8, and the result is 128.
    size = std::max(size, corners);
    // A missing edge piece measures 0, and the modulo below would divide by it.
    if (tile <= 0)
        return size;
    const int remainder = (size - corners) % tile;
    return remainder ? size + tile - remainder : size;
}

} // namespace

CMessageBox::CMessageBox()
    : m_left(0), m_top(0), m_right(0), m_bottom(0), m_sprite(nullptr), m_cornerWidth(0), m_tileWidth(0),
      m_rightCornerWidth(0), m_cornerHeight(0), m_tileHeight(0), m_bottomCornerHeight(0), m_columns(0), m_rows(0),
      m_visible(false) {}

bool CMessageBox::Init() {
    CSpriteManager* manager = CSpriteManager::Singleton;
    if (!manager || manager->LoadSprite(SHEET, true) != CSpriteManager::ER_LOADED)
        return false;
    // The other overload resets sizes and visibility even when GetFont yields null, so the result
    // is judged by m_sprite afterwards.
    Init(manager->GetFont(SHEET));
    return m_sprite != nullptr;
}

void CMessageBox::Init(CSprite* sprite) {
    m_sprite = sprite;
    // m_sprite must be set before these calls because pieceWidth and pieceHeight read it. With a
    // null sprite every size becomes 0.
    m_cornerWidth = pieceWidth(FRAME_TOP_LEFT);
    m_tileWidth = pieceWidth(FRAME_TOP);
    m_rightCornerWidth = pieceWidth(FRAME_TOP_RIGHT);
    m_cornerHeight = pieceHeight(FRAME_TOP_LEFT);
    m_tileHeight = pieceHeight(FRAME_RIGHT);
    m_bottomCornerHeight = pieceHeight(FRAME_BOTTOM_RIGHT);
    m_visible = false;
}

// A piece's size is that of its frame's first frame-module.
int CMessageBox::pieceWidth(int frame) const {
    // A sheet with too few frames, or an empty frame, gives 0 instead of an out-of-range lookup,
    // and SetRect then lays no tiles along that axis.
    if (!m_sprite || frame >= m_sprite->GetFrameCount() || m_sprite->GetFrameFModuleCount(frame) == 0)
        return 0;
    return m_sprite->GetModuleWidth(m_sprite->GetFModuleIndex(m_sprite->GetFrameFirstFModule(frame)));
}

int CMessageBox::pieceHeight(int frame) const {
    if (!m_sprite || frame >= m_sprite->GetFrameCount() || m_sprite->GetFrameFModuleCount(frame) == 0)
        return 0;
    return m_sprite->GetModuleHeight(m_sprite->GetFModuleIndex(m_sprite->GetFrameFirstFModule(frame)));
}

void CMessageBox::SetRect(bool visible, CFont* font, const char* text, int x, int y, u32 flags, int marginX,
                          int marginY) {
    m_visible = visible;
    // Hiding keeps the last rectangle and tile counts, so SetVisible(true) can bring the same box
    // back.
    if (!visible)
        return;
    // Without font or text both sizes stay 0 and the box surrounds just the margins at (x, y).
    s32 width = 0, height = 0;
    if (font && text)
        font->GetStringSize(text, &width, &height);
    // Moves (x, y) from the anchor to the text's top left corner. Text of 100 by 20 centred on
    // (200, 100) starts at (150, 90); margins of 10 and 6 then give 140 to 260 across and 84 to
    // 116 down.
    if (flags & CFont::FLAG_CENTER)
        x -= width >> 1;
    else if (flags & CFont::FLAG_RIGHT)
        x -= width;
    if (flags & CFont::FLAG_MIDDLE)
        y -= height >> 1;
    else if (flags & CFont::FLAG_BOTTOM)
        y -= height;
    // Whatever the text's own alignment, growth to whole tiles is split between both sides, which
    // keeps the text in the middle of the box.
    SetRect(rect<short>((short)(x - marginX), (short)(y - marginY), (short)(x + width + marginX),
                        (short)(y + height + marginY)),
            CFont::FLAG_CENTER | CFont::FLAG_MIDDLE);
}

void CMessageBox::SetRect(const rect<short>& area, u32 flags) {
    const int cornersX = m_cornerWidth + m_rightCornerWidth, cornersY = m_cornerHeight + m_bottomCornerHeight;
    const int width = roundUp(area.getWidth(), cornersX, m_tileWidth);
    const int height = roundUp(area.getHeight(), cornersY, m_tileHeight);
    // The division is exact when the tile size is positive, as roundUp left a multiple of it
    // between the corners.
    m_columns = m_tileWidth > 0 ? (width - cornersX) / m_tileWidth : 0;
    m_rows = m_tileHeight > 0 ? (height - cornersY) / m_tileHeight : 0;
    m_left = area.UpperLeftCorner.X;
    m_top = area.UpperLeftCorner.Y;
    m_right = area.LowerRightCorner.X;
    m_bottom = area.LowerRightCorner.Y;
    // Equal widths keep the given edges. Otherwise a width of 120 grown to 128 with centring moves
    // left from 140 to 136 and right to 264; an odd surplus puts its extra pixel on the right.
    // With neither flag the left edge stays.
    if (area.getWidth() < width) {
        if (flags & CFont::FLAG_CENTER)
            m_left = (short)(m_left - ((width - area.getWidth()) >> 1));
        else if (flags & CFont::FLAG_RIGHT)
            m_left = (short)(m_right - width);
        // Right is derived from the final left edge, so the stored width matches the tile count
        // for each alignment.
        m_right = (short)(m_left + width);
    }
    if (area.getHeight() < height) {
        if (flags & CFont::FLAG_MIDDLE)
            m_top = (short)(m_top - ((height - area.getHeight()) >> 1));
        else if (flags & CFont::FLAG_BOTTOM)
            m_top = (short)(m_bottom - height);
        m_bottom = (short)(m_top + height);
    }
}

// Doesn't check m_sprite; Draw does that before its first call.
void CMessageBox::paint(int frame, int x, int y) const {
    m_sprite->PaintFrame(frame, x, y, 0, 0, 0, 255);
}

void CMessageBox::Draw() const {
    if (!m_visible || !m_sprite)
        return;
    paint(FRAME_TOP_LEFT, m_left, m_top);
    // Bottom and right pieces are painted at the far edges themselves, with no piece size
    // subtracted, so where they land depends on the offsets inside their frames.
    paint(FRAME_BOTTOM_LEFT, m_left, m_bottom);
    paint(FRAME_BOTTOM_RIGHT, m_right, m_bottom);
    paint(FRAME_TOP_RIGHT, m_right, m_top);
    for (int c = 0; c < m_columns; ++c) {
        const int x = m_left + m_cornerWidth + c * m_tileWidth;
        paint(FRAME_TOP, x, m_top);
        paint(FRAME_BOTTOM, x, m_bottom);
    }
    for (int r = 0; r < m_rows; ++r) {
        const int y = m_top + m_cornerHeight + r * m_tileHeight;
        paint(FRAME_LEFT, m_left, y);
        paint(FRAME_RIGHT, m_right, y);
    }
    // The fill steps by the edge tiles' sizes, so its piece has to match them to cover the inside
    // without gaps.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            paint(FRAME_FILL, m_left + m_cornerWidth + c * m_tileWidth, m_top + m_cornerHeight + r * m_tileHeight);
}
