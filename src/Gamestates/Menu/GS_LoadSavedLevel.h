#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <deque>
#include <string>
#include <vector>

#include "Application/Application.h"

class CButtonSpr;
class CSprite;
class CTable;

// The saved games or the replays of the save folder, newest first, in a
// scrollable one-column table: the selected entry's level picture and name,
// its load (a saved game through the loading state, a replay into its
// playback), its deletion after a question, and the way back. Opened over
// the front-end menus or in a running level, only with a list that holds
// entries. An emptied list closes the screen on the next update. Main
// thread.
class GS_LoadSavedLevel : public GS_BaseMenu {
public:
    enum {
        KIND = 38,
        SAVED_GAMES_TITLE = 1328,
        REPLAYS_TITLE = 1330,
        DELETE_TEXT = 1410,
        DELETE_QUESTION = 1411,
        // Frames of the in-game sheet.
        UP_FRAME = 102,
        UP_PRESSED_FRAME = 103,
        DOWN_FRAME = 104,
        DOWN_PRESSED_FRAME = 105,
        LOAD_FRAME = 109,
        LOAD_PRESSED_FRAME = 110,
        DELETE_FRAME = 85,
        DELETE_PRESSED_FRAME = 86,
        BACK_FRAME = 107,
        BACK_PRESSED_FRAME = 108,
        ROW_FRAME = 112,
        // The arrows scroll only a list longer than this.
        SCROLL_MIN_ROWS = 3
    };
    static constexpr quarn::u32 ROW_FONT = 0x87BF3FF;
    static constexpr quarn::u32 NAME_FONT = 0x97BF3FF;

    GS_LoadSavedLevel(bool fromFrontEnd, bool showReplays);
    ~GS_LoadSavedLevel() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    // The list the screen shows: the application's replays or saved games.
    std::deque<Application::savedLevelStruct>& GetLevelList();
    // A save-folder name "Y_M_D__HHMMSS__level.ext" as its row's two texts:
    // the level name (up to the first '.') and the date in the language's
    // format. Empty for a name off the pattern or a time out of range.
    static std::vector<std::string> GetRows(const std::string& fileName, int language);
    // Deletes the selected entry's file and the entry; the selection moves
    // up when it was the last row (-1 once the list is empty). The delete
    // question calls it when accepted.
    void DeleteCurrentFile();

    int GetSelection() const { return m_selection; }
    bool ShowsReplays() const { return m_showReplays; }
    CTable* GetTable() { return m_table; }
    CButtonSpr* GetUpButton() { return m_up; }
    CButtonSpr* GetDownButton() { return m_down; }
    CButtonSpr* GetLoadButton() { return m_load; }
    CButtonSpr* GetDeleteButton() { return m_delete; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    // The preview sprite of the entry's level, loaded when missing; null
    // without one.
    CSprite* previewOf(int index, bool load);
    void placeDelete(CSprite* preview);
    void updateArrows();
    void load();
    void releaseWidgets();

    bool m_fromFrontEnd;
    bool m_showReplays;
    int m_selection = 0;
    float m_previewScale = 1.f;
    CTable* m_table = nullptr;
    CButtonSpr* m_up = nullptr;
    CButtonSpr* m_down = nullptr;
    CButtonSpr* m_load = nullptr;
    CButtonSpr* m_delete = nullptr;
    CButtonSpr* m_back = nullptr;
};
