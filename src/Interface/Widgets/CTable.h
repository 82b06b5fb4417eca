#pragma once

#include "Application/Input/TouchScreenBase.h"

#include "quarn/core/quarnTypes.h"

#include <string>
#include <vector>

class CFont;
class CSprite;

// A scrollable list of text rows under column titles, on a background
// frame. The finger drags the rows; let go, they keep the finger's speed,
// slow down by friction and spring back when pulled past the first or
// last row. A tap on a resting list selects the row under it, shown with
// the selection frame and announced with "sfx_menu_tab".
//
// Speeds are pixels per millisecond and advance with the application's
// frame time; a frame of 0 ms moves nothing. The table follows the one
// touch that began on it. Its owner registers it for touches and calls
// Update and Draw once per frame; it unregisters itself when destroyed.
// The sprite is not owned.
class CTable : public TouchScreenBase {
public:
    static const float FRICTION_COEF;
    // Below this speed a list counts as resting, and a free list stops.
    static const float REST_SPEED;
    static constexpr quarn::u32 TITLE_FONT = 0x1000001;
    static constexpr quarn::u32 CELL_FONT = 0;
    enum { DEFAULT_SELECTION_FRAME = 143, KOREAN_TITLE_OFFSET = 120, DEFAULT_PRIORITY = 2 };

    CTable(int columns, CSprite* sprite, int backgroundFrame, int headerFrame);
    ~CTable() override;

    void touchBegan(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchMoved(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchEnded(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchCancelled(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    // The corner, size and visible height from the rectangle.
    void setRect(const quarn::core::rect<short>& area) override;
    void ResetTouch() override { m_touching = false; }

    void Update();
    void Draw();

    void SetScreenPosition(int x, int y);
    void SetColumn(int column, const char* title, int width, bool flag);
    void SetUsedRows(int rows);
    void SetCell(int row, int column, const char* text);
    // Null outside the table.
    const char* GetCell(int row, int column) const;
    // The rows after it move up; a selection past the new last row moves onto it.
    void DeleteRow(int row);
    // The selection frame; the row height becomes extra plus its height.
    void SetFrameSelected(int frame, int extra);
    void SetScrollToRow(int row);
    // Moves the rows by dy pixels (down for a positive dy) and stops them.
    void ScrollBy(int dy);
    bool CanScrollUp() const { return m_scroll < 0; }
    bool CanScrollDown() const;

    int GetSelectedRow() const { return m_selectedRow; }
    void SetSelectedRow(int row) { m_selectedRow = row; }
    int GetUsedRows() const { return m_usedRows; }
    int GetScroll() const { return m_scroll; }
    float GetVelocity() const { return m_velocity; }
    void SetVelocity(float velocity) { m_velocity = velocity; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetHeaderHeight() const { return m_headerHeight; }
    int GetVisibleHeight() const { return m_visibleHeight; }
    bool IsTouching() const { return m_touching; }
    void SetSmoothing(bool on) { m_smoothing = on; }
    void SetSelectionSound(bool on) { m_selectionSound = on; }
    void SetCellTextFlags(quarn::u32 flags) { m_cellTextFlags = flags; }
    void SetCellTextOffset(int x, int y) {
        m_cellTextOffsetX = x;
        m_cellTextOffsetY = y;
    }
    void SetFonts(quarn::u32 title, quarn::u32 cell) {
        m_titleFont = title;
        m_cellFont = cell;
    }

    // The text when it fits width with the font, else the longest prefix
    // (whole characters) that fits with "..." after it.
    static std::string FitText(CFont* font, const char* text, int width);

private:
    // The rows' full height, at least the visible height.
    int contentHeight() const;
    void drawRow(int row, int top);

    int m_columns;
    int m_screenX, m_screenY;
    float m_velocity;
    float m_smoothedVelocity;
    int m_scroll;
    int m_previousScroll;
    int m_backgroundFrame;
    int m_headerFrame;
    int m_selectionFrame;
    quarn::u32 m_titleFont;
    quarn::u32 m_cellFont;
    CSprite* m_sprite;
    int m_selectedRow;
    int m_previousSelectedRow;
    int m_lastTouchY;
    bool m_touching;
    bool m_tapCandidate;
    quarn::s32 m_touchId;
    int m_usedRows;
    std::vector<int> m_columnWidths;
    std::vector<std::string> m_columnTitles;
    std::vector<std::string> m_cells;
    std::vector<bool> m_columnFlags;
    int m_width, m_height;
    int m_headerHeight;
    int m_bottomMargin;
    int m_leftMargin;
    int m_visibleHeight;
    int m_rowHeight;
    int m_titleOffsetY;
    int m_cellTextOffsetX, m_cellTextOffsetY;
    quarn::u32 m_cellTextFlags;
    bool m_smoothing;
    bool m_selectionSound;
};
