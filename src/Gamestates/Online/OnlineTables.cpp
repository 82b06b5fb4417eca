/*
 * Builds the table the online lists share and paints its scroll mark, with positions worked out
 * from the screen size and the table's own rectangle.
 */
#include "Gamestates/Online/OnlineTables.h"

#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CTable.h"

#include <algorithm>

namespace online {

CTable* NewRoomTable(const int (&widths)[3]) {
    CTable* table = new CTable(3, GS_BaseMenu::pNewButtonsSpr, 114, 138);
    const bool small = SCR_W < 720 && SCR_H < 720;
    const int x = small ? 55 : 110, y = small ? 33 : 66;
    // The bottom margin equals the top one: on a 480 by 320 screen y runs from 33 to 287.
    table->setRect(quarn::core::rect<short>(short(x), short(y), short(x + widths[0] + widths[1] + widths[2]),
                                            short(SCR_H - y)));
    table->SetColumn(0, menu::Text(1166), widths[0], true);
    table->SetColumn(1, menu::Text(1173), widths[1], false);
    table->SetColumn(2, "", widths[2], false);
    table->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    TouchScreenBase::RegisterForEvents(table);
    return table;
}

void DrawScrollMark(CTable& table) {
    CSprite* sheet = GS_BaseMenu::pNewButtonsSpr;
    if (!sheet || !(table.CanScrollDown() || table.CanScrollUp()))
        return;
    const int track = table.GetVisibleHeight();
    // At least 1, because an empty table would otherwise make the next line divide by zero.
    const int content = std::max(1, table.GetUsedRows() * std::max(1, table.GetRowHeight()));
    // The scroll is negative once moved down: with top 66, track 200, content 400 and scroll -100,
    // y is 66 + 100 * 200 / 400 = 116.
    int y = table.m_rect.UpperLeftCorner.Y + (-table.GetScroll()) * track / content;
    y = std::min(std::max(y, int(table.m_rect.UpperLeftCorner.Y)), int(table.m_rect.LowerRightCorner.Y));
    sheet->PaintFrame(133, table.m_rect.LowerRightCorner.X + 5, y, 0, 0, 0, 255);
}

} // namespace online
