#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <cstdint>
#include <string>
#include <vector>

class CButtonSpr;
class CSprite;
class CTable;

// Every achievement, the most recently unlocked first, each row with its
// icon (coloured once unlocked, else grey), its name, its description (with
// the progress of a counted one) and, once unlocked, the date of the unlock
// in the language's format; locked ones greyed. The list scrolls by drag and by
// the two arrows, and only rows inside the band are drawn.
class GS_Achievements : public GS_BaseMenu {
public:
    enum {
        KIND = 37,
        TITLE_TEXT = 3073,
        UNLOCKED_FRAME = 99,
        LOCKED_FRAME = 100,
        UP_FRAME = 90,
        DOWN_FRAME = 92,
        COUNT = 57
    };

    // Ids in display order: unlocked from the newest unlock time, then the
    // locked ones.
    static std::vector<int> DisplayOrder(const std::vector<int32_t>& unlockTimes);
    // A row's text split at its first line break: the name and the description.
    static void SplitEntry(const char* text, std::string& name, std::string& description);

    GS_Achievements() : GS_BaseMenu(false) {}
    ~GS_Achievements() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    const std::vector<int>& GetOrder() const { return m_order; }
    CButtonSpr* GetUpButton() { return m_up; }
    CButtonSpr* GetDownButton() { return m_down; }
    CButtonSpr* GetBackButton() { return m_back; }
    CTable* GetTable() { return m_table; }
    // The rows drawn by the last Render, in display positions.
    const std::vector<int>& GetDrawnRows() const { return m_drawnRows; }
    CSprite* GetIcon(int position) const { return m_icons[size_t(position)]; }

private:
    void deleteWidgets();
    void drawRow(int position, int x, int y);

    CButtonSpr* m_back = nullptr;
    CButtonSpr* m_up = nullptr;
    CButtonSpr* m_down = nullptr;
    std::vector<CButtonSpr*> m_rows;
    // Each row's icon, in display order (null where its sheet is missing).
    std::vector<CSprite*> m_icons;
    std::vector<int> m_order;
    CTable* m_table = nullptr;
    int m_spacing = 3, m_top = 50, m_bottomMargin = 60, m_shift = 25;
    int m_origin = 0;
    std::vector<int> m_drawnRows;
};
