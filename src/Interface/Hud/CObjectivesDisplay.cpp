/*
 * Turns a list of objectives into header and text rows and paints the part of them that falls in
 * the view. The constructor copies the objectives and runs Layout once, measuring the wrapped
 * texts; Draw then walks the stored rows from FirstRowY downward, and SetScrollPosY moves that
 * start. Layout and Draw must agree on the wrap width and on the gap between rows, because the
 * scroll limit and the tile backgrounds rest on the heights computed at construction.
 */
#include "Interface/Hud/CObjectivesDisplay.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum { ANCHOR_CENTRE = 17, WRAP_MARGIN = 220, TEXT_SHIFT = 15 };
const quarn::u32 TextFont = 0x1000000;
const quarn::u32 HeaderFont = 0x1000001;
const quarn::u32 FailedFont = 0x9FF4444;
const quarn::u32 CompletedFont = 0x9FFD862;

CSprite* sheet(const char* name) {
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(name) : nullptr;
}

// Text ids carry the pack above the low 10 bits, so entry 104 of pack 1 is 1024 + 104 = 1128.
int menuText(int entry) { return (CObjectivesDisplay::MENU_PACK << 10) | entry; }

// The completed header takes precedence over the group's. An unknown group gives -1, for which
// Draw paints no text though the row keeps its height.
int headerOf(const CObjectivesDisplay::SObjective& o, bool stateTest) {
    if (stateTest)
        return menuText(CObjectivesDisplay::HEADER_COMPLETED);
    switch (o.group) {
    case 1: return menuText(CObjectivesDisplay::HEADER_PRIMARY);
    case 0: return menuText(CObjectivesDisplay::HEADER_SECONDARY);
    case 2: return menuText(CObjectivesDisplay::HEADER_GROUP_2);
    default: return -1;
    }
}

// The objective's text wrapped to the width.
std::string wrapped(CFont* font, int textId, int width) {
    // A null text becomes an empty string, which is returned unsplit.
    const char* text = CWidgetContext::GetString(textId);
    const std::string in = text ? text : "";
    if (!font || in.empty())
        return in;
    // The split writes a fresh copy: it cannot work over its own source.
    std::vector<char> out(2 * in.size() + 2, 0);
    font->SplitText(in.c_str(), out.data(), width, ' ');
    return out.data();
}

int fontOf(int state) {
    return state == CObjectivesDisplay::STATE_FAILED      ? int(FailedFont)
           : state == CObjectivesDisplay::STATE_COMPLETED ? int(CompletedFont)
                                                          : int(TextFont);
}

} // namespace

CObjectivesDisplay::SLayout CObjectivesDisplay::Layout(const std::vector<SObjective>& objectives,
                                                       const quarn::core::rect<short>& area, int tileHeight,
                                                       int screenWidth, const TMeasure& measure) {
    SLayout layout;
    layout.viewHeight = short(area.LowerRightCorner.Y - area.UpperLeftCorner.Y) - VIEW_MARGIN;
    const int w = short(area.LowerRightCorner.X - area.UpperLeftCorner.X);
    // The text gets about three quarters of the area, less a correction at two screen widths: an
    // area 600 wide gives 405 on an 800 screen, 412 on a 1024 one and 450 otherwise.
    layout.textWidth = screenWidth == 800 ? (3 * w - 180) / 4 : screenWidth == 1024 ? (3 * w - 150) / 4 : 3 * w / 4;
    layout.rowGap = tileHeight / 4;
    // Keeps the division below valid when the tile height is 0; the rows then get height 0.
    const int tile = std::max(tileHeight, 1);
    int previousGroup = -1, previousState = -1;
    // Walks backwards, so the last record becomes the top row; SRow::objective still holds the
    // index in the original order.
    for (int i = int(objectives.size()) - 1; i >= 0; --i) {
        const SObjective& o = objectives[size_t(i)];
        const bool groupChanged = o.group != previousGroup;
        // previousState changes only along with a header, so consecutive completed objectives of
        // one group share a single completed header.
        const bool stateTest = o.state == STATE_COMPLETED && o.state != previousState;
        if (groupChanged || stateTest) {
            if (!layout.rows.empty())
                layout.contentHeight += layout.rowGap;
            layout.rows.push_back(SRow{headerOf(o, stateTest), -1, tileHeight});
            layout.contentHeight += tileHeight;
            previousState = o.state;
        }
        const int h = measure ? measure(o.textId, layout.textWidth - WRAP_MARGIN) : 0;
        // Rounds up to whole tiles: with tiles of 20, a text 45 high gives 64 / 20 = 3 tiles, so
        // 60. An empty measure counts as 0 high and takes no tile.
        const int height = tileHeight * ((tileHeight + h - 1) / tile);
        layout.contentHeight += height;
        // Gaps are counted between rows only, as Draw steps them: a header of 20, a row of 60 and
        // a gap of 5 make 85.
        if (!layout.rows.empty())
            layout.contentHeight += layout.rowGap;
        layout.rows.push_back(SRow{-1, i, height});
        previousGroup = o.group;
    }
    // The most negative offset, which brings the last row to the view's bottom: a view of 300 with
    // content of 420 gives -120, while shorter content gives 0.
    layout.minScroll = std::min(0, layout.viewHeight - layout.contentHeight);
    return layout;
}

int CObjectivesDisplay::FirstRowY(const SLayout& layout, int scrollY) {
    // A view of 300 with content of 200 starts at 50, whatever the scroll offset.
    return layout.viewHeight > layout.contentHeight ? (layout.viewHeight - layout.contentHeight) / 2 : scrollY;
}

// m_tileHeight reads m_menuSheet, so it must stay declared after it. The objectives are a copy: a
// later change in the level's own list needs a new display.
CObjectivesDisplay::CObjectivesDisplay(const quarn::core::rect<short>& area, const std::vector<SObjective>& objectives,
                                       int screenWidth)
    : CButton(0, 0, TYPE_MENU, -1), m_interfaceSheet(sheet("rts_interface.bsprite")),
      m_menuSheet(sheet("rts_menu_in_game.bsprite")), m_objectives(objectives), m_screenWidth(screenWidth),
      m_tileHeight(m_menuSheet ? m_menuSheet->GetFrameHeight(TILE_FRAME) : 0) {
    SetRect(area);
    m_layout = Layout(m_objectives, area, m_tileHeight, screenWidth, [](int textId, int width) {
        CFont* font = FontHelper::GetFont(TextFont, true);
        if (!font)
            return 0;
        const std::string text = wrapped(font, textId, width);
        quarn::s32 tw = 0, th = 0;
        font->GetStringSize(text.c_str(), &tw, &th);
        return int(th);
    });
    CButton::SetEnabled(false);
    SetPressSound(EBS_SILENT);
}

// Offsets run from GetMinScroll up to 0: with a minimum of -120, a request for -500 gives -120 and
// one for 30 gives 0.
void CObjectivesDisplay::SetScrollPosY(int y) { m_scrollY = std::max(m_layout.minScroll, std::min(y, 0)); }

void CObjectivesDisplay::Draw(int) {
    const quarn::core::rect<short>& area = GetRect();
    // Centres the view in the area, which splits VIEW_MARGIN into 5 pixels above and 5 below. Row
    // positions are relative to this top.
    const int top = area.UpperLeftCorner.Y + ((area.LowerRightCorner.Y - area.UpperLeftCorner.Y) - m_layout.viewHeight) / 2;
    int y = FirstRowY(m_layout, m_scrollY);
    const int cx = m_screenWidth / 2;
    for (const SRow& row : m_layout.rows) {
        // Rows only go down from here, so the first one below the view ends the walk. Rows above
        // it are skipped but still advance y, and a row straddling an edge is painted whole.
        if (y >= m_layout.viewHeight)
            break;
        const int h = row.height;
        if (y + h >= 0) {
            if (row.objective < 0) {
                if (CFont* font = FontHelper::GetFont(HeaderFont, true))
                    if (row.header >= 0)
                        font->DrawString(CWidgetContext::GetString(row.header), cx, top + y + h / 2, ANCHOR_CENTRE,
                                         255);
            } else {
                const SObjective& o = m_objectives[size_t(row.objective)];
                if (m_menuSheet && m_tileHeight > 0)
                    for (int k = 0; k < h; k += m_tileHeight)
                        m_menuSheet->PaintFrame(TILE_FRAME, cx, top + y + k, 0, 0, 0, 255);
                CFont* font = FontHelper::GetFont(quarn::u32(fontOf(o.state)), true);
                if (font) {
                    font->SetCharSpacing(-2);
                    // Must use the same wrap width as the constructor's measurement, or the text
                    // would outgrow its row.
                    const std::string text = wrapped(font, o.textId, m_layout.textWidth - WRAP_MARGIN);
                    font->DrawString(text.c_str(), cx - TEXT_SHIFT, top + y + h / 2, ANCHOR_CENTRE, 255);
                    quarn::s32 tw = 0, th = 0;
                    font->GetStringSize(text.c_str(), &tw, &th);
                    const int iconY = top + y + h / 2;
                    if (o.state == STATE_ACTIVE && m_interfaceSheet) {
                        // The icon is placed from the measured text width, around a centre tuned
                        // per screen width: at 1024, a text 200 wide and an icon 40 wide give 497
                        // - 100 - 20 = 377. Failed objectives get no icon.
                        const int c = m_screenWidth == 854 ? 402 : m_screenWidth == 800 ? 380
                                      : m_screenWidth == 1024 ? 497 : cx;
                        const int fw = m_interfaceSheet->GetFrameWidth(ACTIVE_ICON);
                        m_interfaceSheet->PaintFrame(ACTIVE_ICON, c - tw / 2 - fw / 2, iconY, 0, 0, 0, 255);
                    } else if (o.state == STATE_COMPLETED && m_menuSheet) {
                        const int c = m_screenWidth == 1024 ? 502 : cx;
                        const int fw = m_menuSheet->GetFrameWidth(COMPLETED_ICON);
                        m_menuSheet->PaintFrame(COMPLETED_ICON, c + tw / 2 + fw / 2, iconY, 0, 0, 0, 255);
                    }
                }
            }
        }
        y += h + m_layout.rowGap;
    }
}
