#pragma once

#include "Application/gxGameState.h"

#include <string>
#include <vector>

class CButton;
class CButtonSpr;
class CButtonText;
class CObjectivesDisplay;
class CScrollBar;
class CSlider;
class CTab;
class CTabControl;

// The pause menu over the running match, opened by the HUD's menu button
// (or its objectives button). A tab bar holds the mission's objectives
// (not on skirmish levels) and the settings tab, which shows one page at a
// time and opens on the tab the level asked for; the choice is kept in the
// game settings. While the menu is up the HUD shows only its minimap, and
// resuming brings back every part it showed. The settings pages: the main page offers what the situation allows
// (restart, save, the level's checkpoint, the saved games, options, help,
// and the debug page once unlocked), the options page leads to the audio,
// controls and HUD pages, and the help pages step from 0 to 16. Resume,
// quit (surrender in a skirmish or multiplayer match) and back frame them.
// Restart, save, checkpoint, quit and surrender each ask first. Outside
// multiplayer the match and its sounds stand still beneath (the audio page
// lets the music play so that its volume can be heard); in multiplayer the
// match keeps running. A failed save says so on the menu and leaves every
// older save as it was.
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
        RESUME_TEXT = 1052,
        SETTINGS_TAB_TEXT = 1051,
        AUDIO_TEXT = 1084,
        CONTROLS_TEXT = 1073,
        HUD_TEXT = 1074,
        OBJECTIVES_TAB_TEXT = 1119,
        DEBUG_PRINT_TEXT = 1339
    };
    // The questions asked before an action, and their confirmation kinds.
    enum {
        RESTART_QUESTION = 1095,
        SAVE_QUESTION = 1399,
        CHECKPOINT_QUESTION = 1096,
        QUIT_QUESTION = 1093,
        SURRENDER_QUESTION = 1094
    };
    enum E_PAGE {
        PAGE_MAIN,
        PAGE_OPTIONS,
        PAGE_AUDIO,
        PAGE_CONTROLS,
        PAGE_HUD,
        PAGE_HELP,
        PAGE_DEBUG,
        PAGE_DEBUG_PRINT,
        PAGE_COUNT
    };
    // The tabs' numbers in the settings' last selected tab on a level with
    // objectives; on a skirmish level the settings tab is the only one, 0.
    enum { TAB_OBJECTIVES = 0, TAB_SETTINGS = 1 };
    // Every part of the HUD but the minimap hides while the menu is up.
    enum { HIDDEN_HUD_PARTS = 0xFFFE };
    enum { LAST_HELP_PAGE = 16, FIRST_HELP_TEXT = 5120 };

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

    // The debug page's unlock: taps on the options page's left (1) and
    // right (2) edge zones in this order, none more than 15 s after the
    // one before; a wrong tap starts again.
    enum { CHEAT_LENGTH = 12, CHEAT_TIMEOUT_MS = 15000 };
    static int m_cheatSequence[CHEAT_LENGTH];
    // The application-wide cheat switch: the debug page is offered.
    static bool s_cheatsEnabled;
    class CCheatSequence {
    public:
        // One update: zone 0 (no tap), 1 or 2, after ms of frame time.
        // True when the tap completed the sequence.
        bool Step(int zone, int ms);
        int GetStep() const { return m_step; }

    private:
        int m_step = 0;
        int m_timer = 0;
    };

    // What a move through the pages does to the paused sounds, outside
    // multiplayer (in multiplayer nothing was paused).
    enum E_SOUND_MOVE { SOUND_ENTER_AUDIO, SOUND_LEAVE_AUDIO, SOUND_QUIT_FROM_AUDIO, SOUND_RESUME_BUTTON };
    struct SSoundChange {
        int pauseMask = 0;
        int resumeMask = 0;
    };
    static SSoundChange SoundsFor(E_SOUND_MOVE move, bool multiplayer);

    GS_InGameMenu() = default;
    ~GS_InGameMenu() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    // Back on top after a question or the saved-games list: built anew.
    void Resume() override;

    // The main page's rows, top to bottom, as their text ids.
    static std::vector<int> MainPageRows(const SSituation& situation);
    // The quit button's text: quit to the menus in a campaign level or a
    // replay, surrender in a skirmish or multiplayer match.
    static int QuitText(int gameMode, bool replay);
    // The debug-print page's line for the computer players' last drawn
    // building pattern.
    static std::string DebugPrintText(int pattern);
    // The name a save made now gets: its date and the level's name.
    static std::string NewSaveName(const std::string& levelBaseName);
    // Writes the save now (the confirmed save question calls it).
    void SaveNow();

    E_PAGE GetPage() const { return m_page; }
    int GetHelpPage() const { return m_helpPage; }
    // A page's button by its text id, or null when the page has none.
    CButtonSpr* GetPageButton(E_PAGE page, int textId);
    // The main page's button of a row, or null when the row is not there.
    CButtonSpr* GetRowButton(int textId) { return GetPageButton(PAGE_MAIN, textId); }
    CButtonSpr* GetResumeButton() { return m_resume; }
    CButtonSpr* GetQuitButton() { return m_quit; }
    CButtonSpr* GetBackButton() { return m_back; }
    CButton* GetCheatZone(int zone) { return zone == 1 ? m_leftZone : m_rightZone; }
    CSlider* GetMasterSlider() { return m_masterSlider; }
    CSlider* GetSfxSlider() { return m_sfxSlider; }
    CSlider* GetMusicSlider() { return m_musicSlider; }
    CSlider* GetSpeedSlider() { return m_speedSlider; }
    CSlider* GetOpacitySlider() { return m_opacitySlider; }
    CButtonSpr* GetSwitch() { return m_switch; }
    CButtonSpr* GetSchemeButton(int scheme) { return scheme == 1 ? m_scheme1 : m_scheme2; }
    CButtonSpr* GetHelpArrow(bool next) { return next ? m_helpNext : m_helpPrevious; }
    int GetChosenScheme() const { return m_scheme; }
    const std::string& GetSaveName() const { return m_saveName; }
    const std::string& GetMessage() const { return m_message; }
    const CCheatSequence& GetCheats() const { return m_cheats; }
    CTabControl* GetTabControl() { return m_tabs; }
    // The tab that holds the settings pages (1 beside the objectives, else 0).
    int GetSettingsSlot() const { return m_settingsSlot; }
    bool HasObjectivesTab() const { return m_objectivesTab != nullptr; }
    bool IsObjectivesTabSelected() const;
    CTab* GetObjectivesTab() { return m_objectivesTab; }
    CTab* GetSettingsTab();
    CObjectivesDisplay* GetObjectivesDisplay() { return m_objectives; }
    CButtonSpr* GetObjectivesArrow(bool down) { return down ? m_objectivesDown : m_objectivesUp; }
    CScrollBar* GetObjectivesScrollBar() { return m_objectivesBar; }
    // The HUD's visible parts when the menu opened.
    int GetSavedHudMask() const { return m_savedHudMask; }

private:
    void build();
    void clear();
    void buildMainPage(const SSituation& situation);
    void buildOptionsPage();
    void buildAudioPage();
    void buildControlsPage();
    void buildHudPage();
    void buildHelpPage();
    void buildDebugPage();
    void buildTabs(bool objectives);
    void selectTab(int index);
    void runObjectivesPage();
    void updateObjectivesArrows();
    void drawScrollIndicator();
    // False when the page ended the update (a question, a list, another page).
    bool runSettingsPage();
    void hideHud();
    // The HUD mask the resume gives back, -1 when nothing was hidden.
    int hudMaskToRestore() const;
    // Runs once the menu is gone: the level's mask and its parts, and the
    // buttons' touches with the running state.
    static void RestoreHud(int mask);
    CButtonSpr* addRow(E_PAGE page, int textId, int y);
    void showPage(E_PAGE page);
    void changeSounds(E_SOUND_MOVE move);
    void ask(int question, int action);

    void runMainPage();
    void runOptionsPage();
    void runAudioPage();
    void runControlsPage();
    void runHudPage();
    void runHelpPage();
    void runDebugPage();
    void resume();
    void quit();
    void back();

    std::vector<CButton*> m_controls[PAGE_COUNT];
    CTabControl* m_tabs = nullptr;
    // One header per page; the settings slot holds the shown page's, the
    // others are kept aside here (owned by this menu while aside).
    CTab* m_pageTabs[PAGE_COUNT] = {};
    CTab* m_objectivesTab = nullptr;
    int m_settingsSlot = 0;
    int m_selectedTab = -1;
    int m_pageTabFrame = 38;
    CObjectivesDisplay* m_objectives = nullptr;
    CScrollBar* m_objectivesBar = nullptr;
    CButtonSpr* m_objectivesUp = nullptr;
    CButtonSpr* m_objectivesDown = nullptr;
    bool m_hudHidden = false;
    int m_savedHudMask = 0;
    int m_storedHudMask = 0;
    E_PAGE m_page = PAGE_MAIN;
    CButtonSpr* m_resume = nullptr;
    CButtonSpr* m_quit = nullptr;
    CButtonSpr* m_back = nullptr;
    CButton* m_leftZone = nullptr;
    CButton* m_rightZone = nullptr;
    CSlider* m_masterSlider = nullptr;
    CSlider* m_sfxSlider = nullptr;
    CSlider* m_musicSlider = nullptr;
    CButtonText* m_switchLabel = nullptr;
    CButtonSpr* m_switch = nullptr;
    CSlider* m_speedSlider = nullptr;
    CButtonSpr* m_scheme1 = nullptr;
    CButtonSpr* m_scheme2 = nullptr;
    CSlider* m_opacitySlider = nullptr;
    CButtonSpr* m_helpPrevious = nullptr;
    CButtonSpr* m_helpNext = nullptr;
    int m_helpPage = 0;
    int m_helpTitleY = 0;
    int m_previewX = 0, m_previewY = 0;
    int m_scheme = 1;
    CCheatSequence m_cheats;
    bool m_resumeSounds = false;
    bool m_built = false;
    std::string m_saveName;
    std::string m_message;
    bool m_multiplayer = false;
};
