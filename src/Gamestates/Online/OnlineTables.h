#pragma once
// What the online list screens share: the three-column table of rooms or
// servers (name, level, players), and the scroll mark beside a table whose
// rows are taller than it.
class CTable;

namespace online {

// A table at the screens' origin (55, 33 on a small screen, else 110, 66)
// with the given column widths, headed "HOST" and the map, registered as a
// touch receiver; the caller deletes it after unregistering it.
CTable* NewRoomTable(const int (&widths)[3]);
// Frame 133 of the menu sheet beside the table, at a height that follows
// the scroll position; nothing while every row is in view.
void DrawScrollMark(CTable& table);

} // namespace online
