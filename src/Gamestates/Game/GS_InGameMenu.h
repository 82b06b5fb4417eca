#pragma once

#include "Application/gxGameState.h"

#include <string>
#include <vector>

class CButtonSpr;

// The pause menu over the running match, opened by the HUD's menu button:
// its main page offers what the situation allows (restart, save, the
// level's checkpoint), with resume and quit (surrender in a skirmish or
// multiplayer match) beside it. Outside multiplayer the match stands still
// beneath; in multiplayer it keeps running. A failed save says so on the
// menu and leaves every older save as it was.
class GS_InGameMenu : public gxGameState {
public:
    enum { KIND = 3 };
    enum {
        RESTART_TEXT = 1049,
        SAVE_TEXT = 1331,
        CHECKPOINT_TEXT = 1340,
        LOAD_TEXT = 1329,
        OPTIONS_TEXT = 1405,
        HELP_TEXT = 1081,
        DEBUG_TEXT = 1100,
        QUIT_TEXT = 1029,
        SURRENDER_TEXT = 1030,
        RESUME_TEXT = 1052
    };
    // What decides the main page's rows.
    struct SSituation {
        bool multiplayer = false;
        bool replay = false;
        bool endingLevel = false;
        bool checkpointValid = false;
        bool savedGames = false;
        bool cheats = false;
    };
    static constexpr const char* SAVED_TEXT = "The game is saved.";
    static constexpr const char* SAVE_FAILED_TEXT = "The game could not be saved; the earlier saves are kept.";

    GS_InGameMenu() = default;
    ~GS_InGameMenu() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The main page's rows, top to bottom, as their text ids.
    static std::vector<int> MainPageRows(const SSituation& situation);
    // The quit button's text: quit to the menus in a campaign level or a
    // replay, surrender in a skirmish or multiplayer match.
    static int QuitText(int gameMode, bool replay);
    // The name a save made now gets: its date and the level's name.
    static std::string NewSaveName(const std::string& levelBaseName);

    // The main page's button of a row, or null when the row is not there.
    CButtonSpr* GetRowButton(int textId);
    CButtonSpr* GetResumeButton() { return m_resume; }
    CButtonSpr* GetQuitButton() { return m_quit; }
    const std::string& GetSaveName() const { return m_saveName; }
    const std::string& GetMessage() const { return m_message; }

private:
    void build();
    void clear();
    void save();
    void quit();

    std::vector<CButtonSpr*> m_rows;
    CButtonSpr* m_resume = nullptr;
    CButtonSpr* m_quit = nullptr;
    std::string m_saveName;
    std::string m_message;
    bool m_multiplayer = false;
};
