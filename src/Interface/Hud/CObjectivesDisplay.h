#pragma once

#include "Interface/Widgets/CButton.h"

#include <functional>
#include <string>
#include <vector>

class CSprite;

// The mission's objectives as a vertically scrolling list in the pause
// menu's objectives tab: a header row before each group (primary, then
// secondary) and before the completed ones, then one row per objective, its
// height its wrapped text's rounded up to whole background tiles, rows a
// quarter tile apart. Laid out once, at construction; a list shorter than
// the view is centred and does not scroll. Created disabled, like the
// tab's other widgets; nothing reacts to its presses. Main thread.
class CObjectivesDisplay : public CButton {
public:
    enum E_STATE { STATE_ACTIVE = 0, STATE_FAILED = 1, STATE_COMPLETED = 2 };
    enum { HEADER_PRIMARY = 104, HEADER_SECONDARY = 105, HEADER_GROUP_2 = 106, HEADER_COMPLETED = 107 };
    enum { MENU_PACK = 1, TILE_FRAME = 115, COMPLETED_ICON = 114, ACTIVE_ICON = 308, VIEW_MARGIN = 10 };

    // One of the level's objectives, in the level's sorted order.
    struct SObjective {
        int textId = -1;
        int state = STATE_ACTIVE;
        int group = 1; // 1 primary, 0 secondary
    };
    // The height in pixels of a text wrapped to the width.
    typedef std::function<int(int textId, int width)> TMeasure;

    // The header a row shows, or -1 for a text row; the rows in drawing
    // order, built from the records from the last to the first.
    struct SRow {
        int header = -1;
        int objective = -1; // index into the records for a text row
        int height = 0;
    };
    struct SLayout {
        std::vector<SRow> rows;
        int contentHeight = 0;
        int viewHeight = 0;
        int minScroll = 0;
        int textWidth = 0;
        int rowGap = 0;
    };
    static SLayout Layout(const std::vector<SObjective>& objectives, const quarn::core::rect<short>& area,
                          int tileHeight, int screenWidth, const TMeasure& measure);
    // The y of the first row relative to the view's top for a scroll
    // offset: the offset, or the centring of a list shorter than the view.
    static int FirstRowY(const SLayout& layout, int scrollY);

    CObjectivesDisplay(const quarn::core::rect<short>& area, const std::vector<SObjective>& objectives,
                       int screenWidth);

    void SetScrollPosY(int y);
    int GetScrollPosY() const { return m_scrollY; }
    int GetMinScroll() const { return m_layout.minScroll; }
    const SLayout& GetLayout() const { return m_layout; }

    void Update() override { CButton::Update(); }
    void Draw(int) override;

private:
    CSprite* m_interfaceSheet;
    CSprite* m_menuSheet;
    std::vector<SObjective> m_objectives;
    int m_screenWidth;
    int m_tileHeight;
    SLayout m_layout;
    int m_scrollY = 0;
};
