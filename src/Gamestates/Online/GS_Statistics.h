#pragma once
// The online statistics: for one of four leaderboards, each race's best
// player or the player's own standing, with score and wins out of matches.
// A page takes three chained ranking requests (sub-boards 1, 2 and 3, one
// per race); the page and tab buttons act only once the third has been
// answered, so a page is never shown half from another board.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;
class CTable;

class GS_Statistics : public GS_BaseMenu {
public:
    enum { PAGE_COUNT = 4, RACE_COUNT = 3, OWN_TEXT = 1190, BEST_TEXT = 1189, FIRST_RACE_TEXT = 1063 };
    struct SStatsEntry {
        std::string name;
        int position = 0;
        int score = 0;
        int matches = 0;
        int wins = 0;
        void Set(const std::string& n, int p, int s, int m, int w) {
            name = n;
            position = p;
            score = s;
            matches = m;
            wins = w;
        }
    };

    GS_Statistics();
    ~GS_Statistics() override;

    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    int GetPage() const { return m_page; }
    bool IsLoaded() const { return m_loaded; }
    bool IsOwnTab() const { return m_ownTab; }
    // Rows 0 to 2: the player's standing per race; 3 to 5: each race's best.
    const SStatsEntry& GetEntry(int row) const { return m_entries[row]; }
    CButtonSpr* GetPreviousButton() { return m_previous; }
    CButtonSpr* GetNextButton() { return m_next; }
    CButtonSpr* GetOwnTab() { return m_ownTabButton; }
    CButtonSpr* GetBestTab() { return m_bestTabButton; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void CreateTable(int rows);
    void ClearTable();
    // The answer of one sub-board: its best player and the player's standing.
    void TakeRows(int race);
    void DrawList();
    void ReleaseWidgets();

    CButtonSpr* m_back = nullptr;
    CButtonSpr* m_previous = nullptr;
    CButtonSpr* m_next = nullptr;
    CButtonSpr* m_ownTabButton = nullptr;
    CButtonSpr* m_bestTabButton = nullptr;
    CTable* m_table = nullptr;
    SStatsEntry m_entries[2 * RACE_COUNT];
    int m_listTop = 0;
    int m_listHeight = 0;
    int m_rowOffset = 0;
    int m_rowWidth = 0;
    int m_rowHeight = 0;
    int m_scroll = 0;
    bool m_loaded = false;
    bool m_ownTab = false;
    int m_page = 0;
};
