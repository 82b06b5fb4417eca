// The table widget.
//
// Motion is integrated once per frame with the application's frame time
// dt: while the finger is down the speed is the scroll change over dt;
// once it lifts the list coasts, losing FRICTION_COEF of its speed per
// millisecond, and a list pulled past its ends is pulled back by a spring
// of 0.0001 per pixel and millisecond, damped by 0.014 per millisecond
// while it moves toward the rest position. A frame of 0 ms is no step at
// all: it neither measures a speed (there is no interval to divide by) nor
// moves the list.
#include "Interface/Widgets/CTable.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>
#include <cmath>

using quarn::s32;
using quarn::u32;
using quarn::core::position2d;
using quarn::core::rect;

// A 16 ms frame takes 0.016, or 1.6 %, off the speed of a coasting list.
const float CTable::FRICTION_COEF = 0.001f;
// Equals 5 pixels per second. The tap test in touchBegan and the stop in Update share it.
const float CTable::REST_SPEED = 0.005f;

namespace {

const float SPRING = 0.0001f;
const float SPRING_DAMPING = 0.014f;
// The bit of the cell text flags that makes drawRow anchor text at a column's right edge.
const u32 FLAG_RIGHT = 2;
const char* const ELLIPSIS = "...";

// No sprite or a negative frame measures 0, so the constructor can ask without testing first.
int frameWidth(const CSprite* sprite, int frame) {
    return sprite && frame >= 0 ? sprite->GetFrameWidth(frame) : 0;
}

int frameHeight(const CSprite* sprite, int frame) {
    return sprite && frame >= 0 ? sprite->GetFrameHeight(frame) : 0;
}

} // namespace

CTable::CTable(int columns, CSprite* sprite, int backgroundFrame, int headerFrame)
    : TouchScreenBase(DEFAULT_PRIORITY),
      m_columns(std::max(0, columns)),
      m_screenX(0),
      m_screenY(0),
      m_velocity(0.0f),
      m_smoothedVelocity(0.0f),
      m_scroll(0),
      m_previousScroll(0),
      m_backgroundFrame(backgroundFrame),
      m_headerFrame(headerFrame),
      m_selectionFrame(DEFAULT_SELECTION_FRAME),
      m_titleFont(TITLE_FONT),
      m_cellFont(CELL_FONT),
      m_sprite(sprite),
      m_selectedRow(-1),
      m_previousSelectedRow(-1),
      m_lastTouchY(0),
      m_touching(false),
      m_tapCandidate(false),
      m_touchId(0),
      m_usedRows(0),
      m_columnWidths(size_t(m_columns), 0),
      m_columnTitles(size_t(m_columns)),
      m_columnFlags(size_t(m_columns), false),
      m_cellTextOffsetX(0),
      m_cellTextOffsetY(0),
      m_cellTextFlags(CFont::FLAG_MIDDLE),
      m_smoothing(false),
      m_selectionSound(true) {
    m_width = frameWidth(sprite, backgroundFrame);
    m_height = frameHeight(sprite, backgroundFrame);
    // The header height has to be known before the visible height and the row height, which are
    // derived from it. A background of 420 by 300 with a header of 40 gives a bottom margin of 10,
    // a left margin of 20, 250 visible pixels, rows of 30 and titles 20 below the top.
    m_headerHeight = frameHeight(sprite, headerFrame);
    m_bottomMargin = m_height / 30;
    m_leftMargin = m_width / 21;
    m_visibleHeight = m_height - m_headerHeight - m_bottomMargin;
    m_rowHeight = m_headerHeight - m_height / 30;
    m_titleOffsetY = m_height / 15;
    m_rect = rect<short>(0, 0, (short)m_width, (short)m_height);
}

CTable::~CTable() {
    UnRegisterForEvents(this);
}

void CTable::setRect(const rect<short>& area) {
    m_rect = area;
    m_screenX = area.UpperLeftCorner.X;
    m_screenY = area.UpperLeftCorner.Y;
    m_width = area.getWidth();
    m_height = area.getHeight();
    // The header height, the margins and the row height keep their values; the visible height
    // alone takes up the change in size.
    m_visibleHeight = m_height - m_headerHeight - m_bottomMargin;
}

void CTable::SetScreenPosition(int x, int y) {
    m_screenX = x;
    m_screenY = y;
    // The rectangle follows the drawing corner, so the two describe the same place.
    m_rect = rect<short>((short)x, (short)y, (short)(x + m_width), (short)(y + m_height));
}

void CTable::touchBegan(const position2d<short>& point, s32 touchId) {
    // A second finger is ignored for as long as the first one is down.
    if (m_touching)
        return;
    // Either way of moving counts: a list still coasting up or down takes
    // the touch as a stop, not as a choice.
    m_tapCandidate = std::fabs(m_velocity) < REST_SPEED;
    // Cleared after the tap test above, which needs the speed the list had when the finger landed.
    m_velocity = 0.0f;
    m_touching = true;
    m_touchId = touchId;
    m_previousScroll = m_scroll;
    m_lastTouchY = point.Y;
}

void CTable::touchMoved(const position2d<short>& point, s32 touchId) {
    if (!m_touching || touchId != m_touchId)
        return;
    // Leaving the table ends the drag as a cancel: no row is selected, and later events of this
    // touch are ignored because m_touching is off.
    if (!IsTouchInside(point)) {
        touchCancelled(point, touchId);
        return;
    }
    m_scroll += point.Y - m_lastTouchY;
    m_lastTouchY = point.Y;
}

void CTable::touchEnded(const position2d<short>& point, s32 touchId) {
    if (!m_touching || touchId != m_touchId)
        return;
    if (IsTouchInside(point) && m_tapCandidate) {
        // Turns the screen position into a distance from the top of row 0. A touch at 200 on a
        // table at 50, with a header of 40 and a scroll of -60, gives 200 - 50 + 60 - 40 = 170,
        // which is row 5 when rows are 30 high.
        const int offset = point.Y - m_screenY - m_scroll - m_headerHeight;
        // The sign is tested before dividing because integer division rounds toward zero: -10 / 30
        // would come out as row 0.
        const int row = offset >= 0 && m_rowHeight > 0 ? offset / m_rowHeight : -1;
        // A tap below the last used row clears the selection.
        m_selectedRow = row >= 0 && row < m_usedRows ? row : -1;
    }
    // The release itself is shared with the cancel path, so a lifted finger also hands over the
    // smoothed speed.
    touchCancelled(point, touchId);
}

void CTable::touchCancelled(const position2d<short>& /*point*/, s32 touchId) {
    if (!m_touching || touchId != m_touchId)
        return;
    // With smoothing on, the list coasts at the running average instead of the last frame's speed,
    // and the average is cleared for the next drag.
    if (m_smoothing) {
        m_velocity = m_smoothedVelocity;
        m_smoothedVelocity = 0.0f;
    }
    m_touching = false;
}

int CTable::contentHeight() const {
    // The lower bound gives a short list a single rest position: three rows of 30 in 250 visible
    // pixels count as 250, so both scroll limits are 0.
    return std::max(m_usedRows * m_rowHeight, m_visibleHeight);
}

void CTable::Update() {
    const int dt = CWidgetContext::FrameTime();
    if (m_touching) {
        if (dt > 0) {
            m_velocity = float((m_scroll - m_previousScroll) / dt);
            // An average of 0 means no sample yet, so the first speed is taken whole. After that
            // old and new weigh the same: 2 followed by 4 gives 3.
            if (m_smoothing)
                m_smoothedVelocity =
                    m_smoothedVelocity == 0.0f ? m_velocity : (m_velocity + m_smoothedVelocity) * 0.5f;
        }
    } else if (dt > 0) {
        const int content = contentHeight();
        const float step = float(dt);
        // Capped at 1 so that a long frame can stop the list but not reverse it: 100 ms would
        // otherwise give 1.4.
        const float damping = std::min(step * SPRING_DAMPING, 1.0f);
        // A positive scroll means the first row has been pulled below the header. At 20 pixels a
        // 16 ms frame changes the speed by -0.032.
        if (float(m_scroll) > 0.5f) {
            m_velocity += float(m_scroll) * step * -SPRING;
            // A list still moving outward is slowed by the spring alone; damping starts once it is
            // on its way back.
            if (m_velocity < 0.0f)
                m_velocity -= damping * m_velocity;
        } else if (float(m_scroll + content - m_visibleHeight) < -0.5f) {
            m_velocity += float(m_visibleHeight - m_scroll - content) * step * SPRING;
            if (m_velocity > 0.0f)
                m_velocity -= damping * m_velocity;
        } else {
            m_velocity -= std::min(step * FRICTION_COEF, 1.0f) * m_velocity;
            // Friction alone would only approach zero, so a slow list is stopped outright and the
            // next touch can count as a tap.
            if (std::fabs(m_velocity) < REST_SPEED)
                m_velocity = 0.0f;
        }
        m_scroll = int(float(m_scroll) + step * m_velocity);
    }
    // Taken in both branches, so the next speed measured covers one frame's movement.
    m_previousScroll = m_scroll;
    // Compares against the previous Update, so a row set through SetSelectedRow sounds as well,
    // while clearing the selection is silent.
    if (m_selectedRow != m_previousSelectedRow && m_selectedRow != -1 && m_selectionSound)
        CWidgetContext::PlaySound("sfx_menu_tab");
    // Recorded for -1 too, so choosing the same row again after a cleared frame sounds once more.
    m_previousSelectedRow = m_selectedRow;
}

bool CTable::CanScrollDown() const {
    // False once the last row's end meets the visible bottom: a scroll of -350 with 600 pixels of
    // content gives 250, which is not above 250.
    return m_scroll + contentHeight() > m_visibleHeight;
}

void CTable::SetColumn(int column, const char* title, int width, bool flag) {
    if (column < 0 || column >= m_columns)
        return;
    m_columnTitles[size_t(column)] = title ? title : "";
    m_columnWidths[size_t(column)] = width;
    m_columnFlags[size_t(column)] = flag;
}

void CTable::SetUsedRows(int rows) {
    m_usedRows = std::max(0, rows);
    // Cells are stored row by row and the column count is fixed, so resizing keeps the remaining
    // rows in place. New rows start out empty and surplus ones are dropped from the end.
    m_cells.resize(size_t(m_usedRows) * size_t(m_columns));
}

void CTable::SetCell(int row, int column, const char* text) {
    if (row < 0 || row >= m_usedRows || column < 0 || column >= m_columns)
        return;
    // With 3 columns, row 2 and column 1 land at index 7.
    m_cells[size_t(row) * size_t(m_columns) + size_t(column)] = text ? text : "";
}

const char* CTable::GetCell(int row, int column) const {
    if (row < 0 || row >= m_usedRows || column < 0 || column >= m_columns)
        return nullptr;
    // Points into the stored string, so it is good until that cell is set again or rows are added
    // or removed.
    return m_cells[size_t(row) * size_t(m_columns) + size_t(column)].c_str();
}

void CTable::DeleteRow(int row) {
    if (row < 0 || row >= m_usedRows)
        return;
    const auto first = m_cells.begin() + std::ptrdiff_t(row) * m_columns;
    m_cells.erase(first, first + m_columns);
    --m_usedRows;
    // Deleting the only row while it is selected leaves -1, which is no selection.
    if (m_selectedRow >= m_usedRows)
        m_selectedRow = m_usedRows - 1;
}

void CTable::SetFrameSelected(int frame, int extra) {
    m_selectionFrame = frame;
    // With no sprite or a negative frame the height is just extra.
    m_rowHeight = extra + frameHeight(m_sprite, frame);
}

void CTable::SetScrollToRow(int row) {
    // Negative because rows move up to bring a later one under the header: row 4 at 30 pixels
    // gives -120. There is no limit here; Update springs a position past the end back.
    m_scroll = m_previousScroll = -(row * m_rowHeight);
    m_velocity = m_smoothedVelocity = 0.0f;
}

void CTable::ScrollBy(int dy) {
    m_scroll += dy;
    // Moved along with the scroll so that Update does not take the jump for finger speed.
    m_previousScroll = m_scroll;
    m_velocity = m_smoothedVelocity = 0.0f;
}

std::string CTable::FitText(CFont* font, const char* text, int width) {
    if (!text)
        return std::string();
    if (!font)
        return text;
    s32 textWidth = 0, height = 0;
    font->GetStringSize(text, &textWidth, &height);
    if (textWidth <= width)
        return text;
    // The prefixes at character boundaries, longest first.
    std::string cut = CWidgetContext::Fit(text, std::string(text).size());
    // Asks for one byte less in each pass, and Fit then drops the whole last character, so a
    // two-byte letter goes in one step. "abcde" is tried as "abcd...", then "abc...", down to the
    // dots alone.
    while (!cut.empty()) {
        cut = CWidgetContext::Fit(cut.c_str(), cut.size() - 1);
        const std::string candidate = cut + ELLIPSIS;
        font->GetStringSize(candidate.c_str(), &textWidth, &height);
        if (textWidth <= width)
            return candidate;
    }
    // Returned even when the dots themselves are wider than the column.
    return ELLIPSIS;
}

void CTable::Draw() {
    if (m_sprite && m_backgroundFrame >= 0)
        m_sprite->PaintFrame(m_backgroundFrame, m_screenX, m_screenY, 0, 0, 0, 255);
    if (m_headerFrame >= 0) {
        if (CFont* font = FontHelper::GetFont(m_titleFont, true)) {
            int x = m_screenX + m_leftMargin;
            if (CWidgetContext::Language() == CWidgetContext::LANGUAGE_KOREAN)
                x += KOREAN_TITLE_OFFSET;
            for (int c = 0; c < m_columns; ++c) {
                font->DrawString(m_columnTitles[size_t(c)].c_str(), x, m_screenY + m_titleOffsetY, 0, 255);
                x += m_columnWidths[size_t(c)];
            }
        }
    }
    const int headerBottom = m_screenY + m_headerHeight;
    const int visibleBottom = m_screenY + m_height - m_bottomMargin;
    for (int row = 0; row < m_usedRows; ++row) {
        const int top = headerBottom + m_scroll + row * m_rowHeight;
        // Skips rows well outside the list. The test is a row generous at the bottom, and the clip
        // set in drawRow trims what sticks out.
        if (top + m_rowHeight < headerBottom || top - m_rowHeight >= visibleBottom)
            continue;
        drawRow(row, top);
    }
    // The clip is shared by all sprites, so it is lifted before anything else is drawn.
    CSprite::ResetClip();
}

void CTable::drawRow(int row, int top) {
    const int headerBottom = m_screenY + m_headerHeight;
    // Keeps the selection frame of a half-scrolled row off the header and the bottom margin.
    CSprite::SetClip(m_screenX, headerBottom, m_width, m_visibleHeight);
    // The frame is centred on the row's height, so a 30 pixel frame in a 40 pixel row starts 5
    // below its top. It begins at three fifths of the left margin, a little before the text.
    if (row == m_selectedRow && m_sprite && m_selectionFrame >= 0)
        m_sprite->PaintFrame(m_selectionFrame, m_screenX + 3 * m_leftMargin / 5,
                             top + (m_rowHeight - frameHeight(m_sprite, m_selectionFrame)) / 2, 0, 0, 0, 255);
    CFont* font = FontHelper::GetFont(m_cellFont, true);
    if (!font)
        return;
    int x = m_screenX + m_leftMargin;
    for (int c = 0; c < m_columns; ++c) {
        const int columnWidth = m_columnWidths[size_t(c)];
        // Right-anchored text needs x at the column's right edge, so the step comes before
        // drawing; otherwise it comes after. Either way x advances once per column.
        if (m_cellTextFlags & FLAG_RIGHT)
            x += columnWidth;
        const int clipX = (m_cellTextFlags & FLAG_RIGHT) ? x - columnWidth : x;
        // Narrower than the column by the left margin, which leaves a gap before the next column's
        // text.
        CSprite::SetClip(clipX, headerBottom, columnWidth - m_leftMargin, m_visibleHeight);
        const std::string text = FitText(font, GetCell(row, c), columnWidth - m_leftMargin);
        // Half the row height is the row's middle, which suits the default FLAG_MIDDLE.
        font->DrawString(text.c_str(), x + m_cellTextOffsetX, top + m_rowHeight / 2 + m_cellTextOffsetY,
                         m_cellTextFlags, 255);
        if (!(m_cellTextFlags & FLAG_RIGHT))
            x += columnWidth;
    }
}
