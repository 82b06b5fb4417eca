/*
 * Runs the pause menu over a match: a tab control with an optional objectives tab and one settings
 * slot, in which the pages take turns. The build step makes the controls of the pages together
 * from the current situation, and showPage then enables one page's controls and swaps the header
 * in the slot. Update feeds the tabs, the fixed buttons and the shown page, whose handler may turn
 * the page, push another state or rebuild the menu. Settings change in place, but the control
 * scheme waits in m_scheme until Release. Closing through resume deletes the state, so what is
 * needed later is read first.
 */
#include "Gamestates/Game/GS_InGameMenu.h"

#include "Gamestates/Game/CMatchLevelServices.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/GS_PlayerDead.h"
#include "Gamestates/Game/MatchScreenKit.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/CGameSettings.h"
#include "Application/IApplicationServices.h"
#include "Application/Log/CGameLog.h"
#include "Application/Settings/CDebugSettings.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Interface/CSprite.h"
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Hud/CLevelInterfaceControl.h"
#include "Interface/Hud/CObjectivesDisplay.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonText.h"
#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CSlider.h"
#include "Interface/Widgets/CTab.h"
#include "Interface/Widgets/CTabControl.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// The order of edge taps that opens the debug page, 1 for the left zone and 2 for the right.
// CCheatSequence::Step indexes it with its step count, which has to stay below CHEAT_LENGTH.
int GS_InGameMenu::m_cheatSequence[CHEAT_LENGTH] = {1, 2, 1, 1, 2, 2, 1, 2, 2, 1, 1, 2};
bool GS_InGameMenu::s_cheatsEnabled = false;

namespace {

const quarn::u32 MENU_MEDIUM_FONT = 0x01000000, HELP_TITLE_FONT = 0x09FEF15C, DEBUG_PRINT_FONT = 0x097BF3FF;
const int MENU_ROW_FRAME = 0, MENU_ROW_PRESSED = 7, MENU_PANEL_FRAME = 41;
const int BACK_FRAME = 26, BACK_PRESSED = 27, SCHEME_FRAME = 28, SCHEME_CHOSEN = 29;
// For the switch, the slider, the arrows and the tabs only the first frame of a pair is named; the
// code takes the next one as the second, as with 60 and 61 for the switched-off look. A new sheet
// has to keep these pairs adjacent.
const int SWITCH_OFF_FRAME = 60, SWITCH_ON_FRAME = 62, SLIDER_BAR = 71, SLIDER_KNOB = 73;
const int HELP_PREVIOUS = 12, HELP_NEXT = 14, HUD_PREVIEW_FRAME = 23;
const int VOLUME_SOUND = 16, SILENT = 1;
const int OBJECTIVES_TAB_FRAME = 34, PAGE_TAB_FRAME = 38, SKIRMISH_PAGE_TAB_FRAME = 34;
const int OBJECTIVES_UP_FRAME = 30, OBJECTIVES_DOWN_FRAME = 32;
const int SCROLL_TRACK_FRAME = 127, SCROLL_KNOB_FRAME = 128;
// Bit sets of sound groups: 2040 covers bits 3 to 10 and 6 covers bits 1 and 2. They share no bit,
// so the effects slider and the music slider can't change each other's groups.
const int EFFECT_MASK = 2040, MUSIC_MASK = 6;
enum {
    SWITCH_OFF_TEXT = 1114,
    SWITCH_ON_TEXT = 1115,
    SPEED_TEXT = 1126,
    SCHEME_TEXT = 1097,
    SCHEME1_TEXT = 1098,
    SCHEME2_TEXT = 1099,
    OPACITY_TEXT = 1076,
    MASTER_TEXT = 1085,
    SFX_TEXT = 1086,
    MUSIC_TEXT = 1087
};

// The debug page's rows: a text, and the text it shows while its switch
// is on (the same for a plain action).
struct SDebugRow {
    int offText, onText;
    bool CDebugSettings::*flag;
};
// The order here is the order on screen: buildDebugPage puts the first seven rows in the left
// column and the other six in the right. A row with a flag is a switch that runDebugPage flips
// through the member pointer; a null flag leaves the tap to the checks by text id.
const SDebugRow DEBUG_ROWS[] = {
    {1090, 1090, nullptr},  {1121, 1121, nullptr},  {1339, 1339, nullptr},
    {1104, 1103, &CDebugSettings::GOD_MODE}, {1106, 1105, &CDebugSettings::HAVE_FOW},
    {1107, 1107, nullptr},  {1109, 1108, &CDebugSettings::DEBUG_INFO},
    {1363, 1363, nullptr},  {1402, 1402, nullptr},
    {1384, 1384, nullptr},  {1386, 1385, &CDebugSettings::DISABLE_ALERTS},
    {1388, 1387, &CDebugSettings::HAVE_AI}, {1389, 1389, nullptr},
};
enum { DEBUG_PRINT = 1339, DEBUG_RESOURCES = 1107, DEBUG_UNLOCK_LEVELS = 1363, DEBUG_WIN = 1384, DEBUG_RESET_ACHIEVEMENTS = 1389 };

// The page each page's back button leads to.
const GS_InGameMenu::E_PAGE BACK_TO[] = {
    GS_InGameMenu::PAGE_MAIN,    GS_InGameMenu::PAGE_MAIN,    GS_InGameMenu::PAGE_OPTIONS, GS_InGameMenu::PAGE_OPTIONS,
    GS_InGameMenu::PAGE_OPTIONS, GS_InGameMenu::PAGE_MAIN,    GS_InGameMenu::PAGE_MAIN,    GS_InGameMenu::PAGE_MAIN,
};
// The settings tab's caption on each page.
const int PAGE_TITLE[] = {
    GS_InGameMenu::SETTINGS_TAB_TEXT, GS_InGameMenu::SETTINGS_TAB_TEXT, GS_InGameMenu::AUDIO_TEXT,
    GS_InGameMenu::CONTROLS_TEXT,     GS_InGameMenu::HUD_TEXT,          GS_InGameMenu::HELP_TEXT,
    GS_InGameMenu::DEBUG_TEXT,        GS_InGameMenu::DEBUG_TEXT,
};
// The two tables are indexed by page, and these checks catch a missing entry but not a wrong
// order: a page inserted in the middle needs its entries at the same place.
static_assert(sizeof(BACK_TO) / sizeof(BACK_TO[0]) == GS_InGameMenu::PAGE_COUNT, "a back page for every page");
static_assert(sizeof(PAGE_TITLE) / sizeof(PAGE_TITLE[0]) == GS_InGameMenu::PAGE_COUNT, "a title for every page");

bool replayPlaying() {
    const Game* game = Game::s_game;
    return game && game->m_replay && game->m_replay->IsPlayingBack();
}

void saveSettings() {
    if (CGameSettings* settings = CGameSettings::instance())
        settings->Save();
}

CSprite* menuSheet() { return matchscreen::Sheet(matchscreen::MENU_SHEET); }
int frameW(int frame) { return menuSheet() ? menuSheet()->GetFrameWidth(frame) : 0; }
int frameH(int frame) { return menuSheet() ? menuSheet()->GetFrameHeight(frame) : 0; }
// Both sides must be small: 480 by 320 counts, while 960 by 640 doesn't because of its width.
bool smallScreen() { return SCR_W <= 719 && SCR_H <= 719; }
int panelTop() { return (SCR_H - frameH(MENU_PANEL_FRAME)) / 2; }

CSlider* pageSlider(int x, int y, float minimum, float maximum, float value, int type, int sound) {
    CSlider* slider = new CSlider(x, y, menuSheet(), SLIDER_BAR, SLIDER_BAR + 1, SLIDER_KNOB, SLIDER_KNOB + 1, minimum,
                                  maximum, value, type, 40, false);
    slider->m_priority = 3;
    slider->SetPressSound(sound);
    return slider;
}

} // namespace

// --- The unlock sequence.

bool GS_InGameMenu::CCheatSequence::Step(int zone, int ms) {
    // No tap this frame: time runs on, and once the pause exceeds CHEAT_TIMEOUT_MS the sequence
    // has to start over. Any tap resets the clock, so the limit holds between taps and not for the
    // whole sequence.
    if (zone == 0) {
        m_timer += ms;
        if (m_timer > CHEAT_TIMEOUT_MS)
            m_step = 0;
        return false;
    }
    m_timer = 0;
    // A wrong tap drops the progress and isn't itself taken as a first step: after 1, 2, 1, a tap
    // on 2 clears three steps, and the next tap has to be 1.
    if (zone != m_cheatSequence[m_step]) {
        m_step = 0;
        return false;
    }
    if (++m_step < CHEAT_LENGTH)
        return false;
    m_step = 0;
    return true;
}

// Decides the sounds for a move without touching the sound manager; changeSounds carries the
// decision out. In multiplayer the change stays at its defaults, since the match runs on under the
// menu and its sounds go on with it.
GS_InGameMenu::SSoundChange GS_InGameMenu::SoundsFor(E_SOUND_MOVE move, bool multiplayer) {
    SSoundChange change;
    if (multiplayer)
        return change;
    switch (move) {
    case SOUND_ENTER_AUDIO:
        // Only the music groups resume, so the player can hear what the music slider does while
        // the other groups are left as they were.
        change.resumeMask = MUSIC_MASK;
        break;
    case SOUND_LEAVE_AUDIO:
    case SOUND_QUIT_FROM_AUDIO:
        change.pauseMask = CorvaSoundManager::ALL_GROUPS;
        break;
    case SOUND_RESUME_BUTTON:
        change.resumeMask = CorvaSoundManager::ALL_GROUPS;
        break;
    }
    return change;
}

void GS_InGameMenu::changeSounds(E_SOUND_MOVE move) {
    const SSoundChange change = SoundsFor(move, m_multiplayer);
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound)
        return;
    if (change.pauseMask)
        sound->PauseAllSounds(change.pauseMask);
    if (change.resumeMask)
        sound->ResumeAllSounds(change.resumeMask);
}

// --- The situation's rows.

std::vector<int> GS_InGameMenu::MainPageRows(const SSituation& s) {
    // The order of the pushes is the order from top to bottom, and buildMainPage relies on options
    // and help coming after the situation's rows. A network match gets options and help alone; a
    // replay loses restart and save but keeps the checkpoint and load rows when there is something
    // to load.
    std::vector<int> rows;
    const bool local = !s.multiplayer;
    if (local && !s.replay)
        rows.push_back(RESTART_TEXT);
    if (local && !s.replay && !s.endingLevel)
        rows.push_back(SAVE_TEXT);
    if (local && s.checkpointValid)
        rows.push_back(CHECKPOINT_TEXT);
    if (local && s.savedGames)
        rows.push_back(LOAD_TEXT);
    rows.push_back(OPTIONS_TEXT);
    rows.push_back(HELP_TEXT);
    // The debug page changes the match: never offered in multiplayer.
    if (s.cheats && local)
        rows.push_back(DEBUG_TEXT);
    return rows;
}

int GS_InGameMenu::QuitText(int gameMode, bool replay) {
    // Leaving a skirmish or a network match counts as giving up, but not while a replay plays. The
    // caption chosen here also decides which question quit() asks.
    const bool surrender =
        !replay && (gameMode == Game::E_GAME_MODE_SKIRMISH || gameMode == Game::E_GAME_MODE_MULTIPLAYER);
    return surrender ? SURRENDER_TEXT : QUIT_TEXT;
}

std::string GS_InGameMenu::DebugPrintText(int pattern) {
    char text[32];
    std::snprintf(text, sizeof(text), "AI pattern %d", pattern);
    return text;
}

// Puts the local time first, from the year down to the second, so that names in order of text are
// also in order of time. The date takes 18 characters with a four-digit year, and a level name
// with no usable letters still leaves a name that ends in .svd.
std::string GS_InGameMenu::NewSaveName(const std::string& levelBaseName) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof(date), "%Y_%m_%d__%H%M%S", &local);
    // Only the level's own letters go into the name: it stays one file of
    // the save folder whatever the catalogue holds.
    std::string base;
    for (char c : levelBaseName)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            base += c;
    return std::string(date) + "__" + base.substr(0, 64) + ".svd";
}

// --- Life cycle.

GS_InGameMenu::~GS_InGameMenu() {
    clear();
    // Release puts the control scheme into the settings after resume has saved them, so this later
    // save is the one that stores a changed scheme.
    saveSettings();
}

int GS_InGameMenu::Create() {
    gxGameState::Create();
    if (Game::s_game)
        Game::s_game->NewPendingCommand(-1, 0);
    if (const CGameSettings* settings = CGameSettings::instance())
        m_scheme = settings->m_controlScheme;
    // The sheet has to be loaded before build, which takes sizes and places from its frames.
    matchscreen::LoadSheet(matchscreen::MENU_SHEET, matchscreen::MENU_TEXTURE);
    hideHud();
    build();
    return 1;
}

// The HUD's parts hide under the menu; the level's own mask keeps what it
// held, so that a save made from the menu stores the match's HUD and
// resuming can bring it back.
void GS_InGameMenu::hideHud() {
    CLevel* level = CLevel::m_instance;
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    // A second call while the HUD is hidden would store the already reduced mask and lose the
    // parts to bring back, so m_hudHidden ends it here.
    if (!level || !hud || m_hudHidden)
        return;
    m_savedHudMask = hud->GetControl().GetInterfaceState();
    m_storedHudMask = level->GetInterfaceMask();
    hud->GetControl().EnablePartialInterface(false, HIDDEN_HUD_PARTS);
    level->InterfaceMask() = m_storedHudMask;
    m_hudHidden = true;
}

int GS_InGameMenu::hudMaskToRestore() const {
    // Nothing was hidden, and RestoreHud leaves the HUD alone for a negative mask.
    if (!m_hudHidden)
        return -1;
    // The parts that showed come back. The visible word never reports the
    // follow button: its bit comes from the level's own mask, or the
    // button would be gone after every pause.
    const int follow = 1 << CLevelInterfaceControl::BIT_FOLLOW;
    return m_savedHudMask | (m_storedHudMask & follow);
}

// Works on the level and the HUD alone and reads no member of the menu, because resume calls it
// after the menu is gone.
void GS_InGameMenu::RestoreHud(int mask) {
    CLevel* level = CLevel::m_instance;
    CLevelHud* hud = CMatchLevelServices::Instance().GetHud();
    if (!level || !hud || mask < 0)
        return;
    level->InterfaceMask() = mask;
    hud->GetControl().EnablePartialInterface(true, mask);
    // With the running state on top again its buttons take touches there.
    hud->GetControl().RegisterButtons();
}

void GS_InGameMenu::Release() {
    // The scheme chosen on the controls page is held back in m_scheme until here; resume then
    // reads it from the settings to set up the HUD.
    if (CGameSettings* settings = CGameSettings::instance())
        settings->m_controlScheme = m_scheme;
    if (m_resumeSounds)
        changeSounds(SOUND_RESUME_BUTTON);
    m_resumeSounds = false;
    clear();
    // The command panel takes its unit icons again.
    if (RTSCursor* cursor = RTSCursor::Current())
        cursor->Reload();
}

void GS_InGameMenu::Resume() {
    gxGameState::Resume();
    // Builds again when the menu is back on top, since a save made in the meantime can change
    // which rows belong on the main page, and the next save needs a name with a fresh time. The
    // page number survives the rebuild, so the player returns to the same page.
    if (m_built && Application::GetInstance()->CurrentState() == this)
        build();
}

void GS_InGameMenu::clear() {
    // These lists own the page controls, labels and sliders included. The named pointers set to
    // null below only point into them and must not be deleted a second time.
    for (std::vector<CButton*>& controls : m_controls) {
        for (CButton* control : controls)
            delete control;
        controls.clear();
    }
    for (CButtonSpr** fixed : {&m_resume, &m_quit, &m_back}) {
        delete *fixed;
        *fixed = nullptr;
    }
    m_leftZone = m_rightZone = nullptr;
    m_masterSlider = m_sfxSlider = m_musicSlider = m_speedSlider = m_opacitySlider = nullptr;
    m_switchLabel = nullptr;
    m_switch = m_scheme1 = m_scheme2 = m_helpPrevious = m_helpNext = nullptr;
    // The tab control gives its headers back: this menu owns them all.
    if (m_tabs) {
        while (m_tabs->GetTabCount() > 0)
            m_tabs->RemoveTab(m_tabs->GetTab(0));
        delete m_tabs;
        m_tabs = nullptr;
    }
    for (CTab*& tab : m_pageTabs) {
        delete tab;
        tab = nullptr;
    }
    delete m_objectivesTab;
    delete m_objectives;
    delete m_objectivesBar;
    delete m_objectivesUp;
    delete m_objectivesDown;
    m_objectivesTab = nullptr;
    m_objectives = nullptr;
    m_objectivesBar = nullptr;
    m_objectivesUp = m_objectivesDown = nullptr;
    // With -1 the tab callback knows that no tab was chosen before, so the first selection after a
    // rebuild doesn't pause or resume sounds.
    m_selectedTab = -1;
    m_built = false;
}

void GS_InGameMenu::build() {
    clear();
    Application* app = Application::GetInstance();
    const CLevel* level = CLevel::m_instance;
    const Game* game = Game::s_game;
    const int levelId = GS_LoadingParam::GetInstance()->m_levelId;
    const LevelInfo* info = app->GetLevelCatalogue().GetLevelInfo(levelId);
    m_multiplayer = level && level->IsMultiplayerGame();
    // One name serves until the next build, so saving twice without a rebuild uses the same file
    // name.
    m_saveName = NewSaveName(info ? info->baseName : std::string());

    SSituation situation;
    situation.multiplayer = m_multiplayer;
    situation.replay = replayPlaying();
    situation.endingLevel = level && level->IsEndLevel();
    // The checkpoint counts only if a trial load reports 0, not merely because a file exists. The
    // multiplayer test comes first and spares a network match that check.
    situation.checkpointValid = !m_multiplayer && Game::TryLoadGame(GS_PlayerDead::CheckpointFile(levelId).c_str()) == 0;
    situation.savedGames = !app->GetSavedGames().empty();
    situation.cheats = s_cheatsEnabled;
    buildMainPage(situation);
    buildOptionsPage();
    buildAudioPage();
    buildControlsPage();
    buildHudPage();
    buildHelpPage();
    buildDebugPage();
    m_pageTabFrame = info && info->skirmishMap ? SKIRMISH_PAGE_TAB_FRAME : PAGE_TAB_FRAME;
    buildTabs(info && !info->skirmishMap);

    CSprite* sheet = menuSheet();
    const bool large = !smallScreen();
    const int quitText = QuitText(game ? game->GetGameMode() : Game::E_GAME_MODE_OTHER, situation.replay);
    m_quit = new CButtonSpr(0, 0, sheet, 4, 11, quitText, 1, 17, large ? 27 : 15, 0);
    m_quit->SetCaptionFont(MENU_MEDIUM_FONT);
    m_quit->m_priority = 4;
    m_resume = new CButtonSpr(0, 0, sheet, 2, 9, RESUME_TEXT, 3, 17, large ? -30 : -15, 0);
    m_resume->SetCaptionFont(MENU_MEDIUM_FONT);
    m_resume->m_priority = 4;
    m_back = new CButtonSpr(0, 0, sheet, BACK_FRAME, BACK_PRESSED, -1, 3, 17, 0, 0);
    m_back->m_priority = 3;
    m_built = true;
    const bool debugPage = m_page == PAGE_DEBUG || m_page == PAGE_DEBUG_PRINT;
    // A rebuild keeps the page. A debug page falls back to the main page while the debug pages are
    // locked, as it would have no buttons to show.
    showPage(debugPage && !s_cheatsEnabled ? PAGE_MAIN : m_page);
    const CGameSettings* settings = CGameSettings::instance();
    // Comes last, because selecting a tab calls showPage, which enables the controls made above
    // according to the tab.
    selectTab(settings ? settings->m_lastMenuTab : m_settingsSlot);
}

void GS_InGameMenu::buildTabs(bool objectives) {
    CSprite* sheet = menuSheet();
    const int W = SCR_W;
    const int d = W == 854 ? 110 : W == 960 ? 0 : 140;
    m_tabs = new CTabControl((W - frameW(MENU_PANEL_FRAME)) / 2 + d, panelTop(), sheet, MENU_PANEL_FRAME);
    quarn::core::rect<short> area = m_tabs->GetRect();
    const int drop = W == 800 ? 7 : W == 854 ? 8 : W == 1024 ? 6 : W == 960 ? -10 : 5;
    area.LowerRightCorner.Y = short(area.LowerRightCorner.Y + drop);
    m_tabs->SetRect(area);
    // The index goes into the settings so that the next menu opens on the same tab. m_selectedTab
    // still holds the old tab here and is replaced at the end; set any earlier, the sound change
    // would see no difference.
    m_tabs->SetTabChangedCallback([this](CTabControl*, int index) {
        if (CGameSettings* settings = CGameSettings::instance())
            settings->m_lastMenuTab = index;
        if (index != m_selectedTab)
            CGameLog::log("pause menu: tab %d", index);
        if (m_selectedTab >= 0 && index != m_selectedTab && m_page == PAGE_AUDIO)
            // The music plays only while its volume can be set.
            changeSounds(index == m_settingsSlot ? SOUND_ENTER_AUDIO : SOUND_LEAVE_AUDIO);
        m_selectedTab = index;
    });

    if (objectives) {
        m_objectivesTab = new CTab(sheet, OBJECTIVES_TAB_FRAME, OBJECTIVES_TAB_FRAME + 1, OBJECTIVES_TAB_TEXT,
                                   CButton::TYPE_MENU);
        m_tabs->AddTab(m_objectivesTab, false);
        const quarn::core::rect<short> page = m_objectivesTab->GetPageRect();
        m_objectives = new CObjectivesDisplay(page, CMatchLevelServices::Instance().GetObjectives(), SCR_W);
        // The drag covers the tab control but for the arrows' strip.
        const int w30 = frameW(OBJECTIVES_UP_FRAME), h30 = frameH(OBJECTIVES_UP_FRAME);
        const quarn::core::rect<short> control = m_tabs->GetRect();
        // A strip one arrow wide is left free at the right: with the control from 100 to 900 and
        // an arrow 40 wide, the drag area runs from 120 to 860 and the arrows stand at 880.
        const short right = short(control.LowerRightCorner.X - w30);
        // Has no picture of its own: it measures the drag, which runObjectivesPage reads with
        // GetDY.
        m_objectivesBar = new CScrollBar(0, 0, nullptr, -1, -1);
        m_objectivesBar->SetRect(quarn::core::rect<short>(short(control.UpperLeftCorner.X + w30 / 2),
                                                          control.UpperLeftCorner.Y, right,
                                                          control.LowerRightCorner.Y));
        m_objectivesUp = new CButtonSpr(right + w30 / 2, control.UpperLeftCorner.Y + h30, sheet, OBJECTIVES_UP_FRAME,
                                        OBJECTIVES_UP_FRAME + 1, -1, 1, 17, 0, 0);
        m_objectivesDown = new CButtonSpr(right + w30 / 2, control.LowerRightCorner.Y - h30, sheet,
                                          OBJECTIVES_DOWN_FRAME, OBJECTIVES_DOWN_FRAME + 1, -1, 1, 17, 0, 0);
        for (CButtonSpr* arrow : {m_objectivesUp, m_objectivesDown}) {
            arrow->SetPressSound(SILENT);
            arrow->m_priority = 3;
        }
    }
    // Each page gets its header now, but one at a time sits in the tab control; this array keeps
    // the others and is where clear deletes them.
    for (int p = 0; p < PAGE_COUNT; ++p) {
        m_pageTabs[p] = new CTab(sheet, m_pageTabFrame, m_pageTabFrame + 1, PAGE_TITLE[p], CButton::TYPE_MENU);
        // Aside until its page is shown.
        TouchScreenBase::UnRegisterForEvents(m_pageTabs[p]);
    }
    // The count before the tab is added is the slot's index: 1 with an objectives tab, 0 without
    // one.
    m_settingsSlot = m_tabs->GetTabCount();
    m_tabs->AddTab(m_pageTabs[PAGE_MAIN], false);
    TouchScreenBase::RegisterForEvents(m_pageTabs[PAGE_MAIN]);
}

bool GS_InGameMenu::IsObjectivesTabSelected() const {
    return m_tabs && m_objectivesTab && m_tabs->GetCurrentTab() != m_settingsSlot;
}

CTab* GS_InGameMenu::GetSettingsTab() { return m_tabs ? m_tabs->GetTab(m_settingsSlot) : nullptr; }

void GS_InGameMenu::selectTab(int index) {
    if (!m_tabs)
        return;
    // A tab the level asked for that this menu does not have opens the settings.
    if (index < 0 || index >= m_tabs->GetTabCount())
        index = m_settingsSlot;
    m_tabs->SetCurrentTab(index);
    showPage(m_page);
}

// Centres a row and hands it to the page's list, which owns it, so the returned pointer is valid
// only until the next clear.
CButtonSpr* GS_InGameMenu::addRow(E_PAGE page, int textId, int y) {
    CButtonSpr* row = new CButtonSpr(SCR_W / 2 - frameW(MENU_ROW_FRAME) / 2, y, menuSheet(), MENU_ROW_FRAME,
                                     MENU_ROW_PRESSED, textId, 1, 17, 0, 0);
    m_controls[page].push_back(row);
    return row;
}

void GS_InGameMenu::buildMainPage(const SSituation& situation) {
    const int h = frameH(MENU_ROW_FRAME);
    // With a panel top of 100, rows 60 high and the large layout, y starts at 140. Restart and
    // save land at 140 and 197 and leave y at 260, so options come at 254, help at 310 and debug
    // at 380.
    int y = panelTop() + (smallScreen() ? 20 : 40);
    // Small lifts keep the rows of the situation's column even; the four
    // rows of the situation advance the column, the last three sit below.
    for (int text : MainPageRows(situation)) {
        switch (text) {
        case RESTART_TEXT:
        case CHECKPOINT_TEXT:
            addRow(PAGE_MAIN, text, y);
            y += h;
            break;
        case SAVE_TEXT:
            addRow(PAGE_MAIN, text, y - 3);
            y += h;
            break;
        case LOAD_TEXT:
            addRow(PAGE_MAIN, text, y - 5);
            y += h;
            break;
        case OPTIONS_TEXT: addRow(PAGE_MAIN, text, y - 6); break;
        case HELP_TEXT: addRow(PAGE_MAIN, text, y + h - 10); break;
        default: addRow(PAGE_MAIN, text, y + 2 * h); break;
        }
    }
}

void GS_InGameMenu::buildOptionsPage() {
    const int h = frameH(MENU_ROW_FRAME);
    const int y = panelTop() + (smallScreen() ? 20 : 40);
    addRow(PAGE_OPTIONS, AUDIO_TEXT, y);
    addRow(PAGE_OPTIONS, CONTROLS_TEXT, y + h);
    addRow(PAGE_OPTIONS, HUD_TEXT, y + 2 * h);
    // The invisible edge zones of the unlock sequence.
    const short top = short(SCR_H / 2 - SCR_H / 6), bottom = short(SCR_H / 2 + SCR_H / 6);
    // Each zone is a sixth of the width and a third of the height, around the middle: on 960 by
    // 640 the left one covers 0 to 160 across and 214 to 426 down.
    m_leftZone = new CButton(0, 0, 1, -1);
    m_leftZone->SetRect(quarn::core::rect<short>(0, top, short(SCR_W / 6), bottom));
    m_rightZone = new CButton(0, 0, 1, -1);
    m_rightZone->SetRect(quarn::core::rect<short>(short(SCR_W - SCR_W / 6), top, short(SCR_W), bottom));
    for (CButton* zone : {m_leftZone, m_rightZone}) {
        zone->SetPressSound(SILENT);
        m_controls[PAGE_OPTIONS].push_back(zone);
    }
}

void GS_InGameMenu::buildAudioPage() {
    const CGameSettings* settings = CGameSettings::instance();
    const int h = frameH(MENU_ROW_FRAME);
    const bool small = smallScreen();
    const int a = small ? 20 : 40;
    const int y0 = small ? 80 : panelTop() + 100;
    const int x = (SCR_W - frameW(SLIDER_BAR)) / 2;
    const bool narrow = SCR_W == 800 || SCR_W == 854;
    // The table pairs each label with its start value and the member that gets the slider, so one
    // loop can fill all three. The fixed values serve only when there are no settings.
    const struct {
        int text, lift;
        float value;
        int sound;
        CSlider** slider;
    } rows[] = {
        {MASTER_TEXT, narrow ? 40 : 0, settings ? settings->m_masterVolume : 0.7f, VOLUME_SOUND, &m_masterSlider},
        {SFX_TEXT, narrow ? 55 : 0, settings ? settings->m_soundVolume : 0.5f, VOLUME_SOUND, &m_sfxSlider},
        {MUSIC_TEXT, narrow ? 65 : 0, settings ? settings->m_musicVolume : 0.5f, SILENT, &m_musicSlider},
    };
    for (int i = 0; i < 3; ++i) {
        // On a large screen with rows 60 high the step is 40 + 60 = 100; at width 800 the lifts
        // turn the offsets 0, 100 and 200 into -40, 45 and 135.
        const int y = y0 + i * (a + h) - rows[i].lift;
        m_controls[PAGE_AUDIO].push_back(new CButtonText(SCR_W / 2, y, rows[i].text, false, 17, 0));
        *rows[i].slider = pageSlider(x, y + a, 0.f, 1.f, rows[i].value, 4, rows[i].sound);
        m_controls[PAGE_AUDIO].push_back(*rows[i].slider);
    }
}

void GS_InGameMenu::buildControlsPage() {
    const CGameSettings* settings = CGameSettings::instance();
    const int W = SCR_W, w = frameW(SCHEME_FRAME);
    const bool small = smallScreen(), narrow = W == 800 || W == 854, wide = W == 1024;
    const int A = small ? 80 : 150;
    // Each line is placed from the one above, so a change of A moves the whole page: large screens
    // get 150, 250, 310, 390 and 470. The narrow widths then subtract a growing lift at each use,
    // which puts the labels, the slider and the schemes at 120, 175, 225, 295 and 370.
    const int y1 = A + (small ? 50 : 100), y2 = y1 + (small ? 30 : 60), y3 = y2 + (small ? 40 : 80),
              y4 = y3 + (small ? 40 : 80);
    const bool on = settings && settings->m_optionFlag7;
    m_switchLabel = new CButtonText(narrow ? W / 2 - 35 : W / 2, narrow ? A - 30 : A, on ? SWITCH_ON_TEXT : SWITCH_OFF_TEXT,
                                    false, 1, wide ? W / 2 - 50 : W / 2);
    m_controls[PAGE_CONTROLS].push_back(m_switchLabel);
    const int switchX = narrow ? W - 100 : wide ? 743 : small ? 360 : 720;
    const int frame = on ? SWITCH_ON_FRAME : SWITCH_OFF_FRAME;
    m_switch = new CButtonSpr(switchX, narrow ? A - 35 : A, menuSheet(), frame, frame + 1, -1, 1, 17, 0, 0);
    m_controls[PAGE_CONTROLS].push_back(m_switch);
    m_controls[PAGE_CONTROLS].push_back(new CButtonText(W / 2, narrow ? y1 - 75 : y1, SPEED_TEXT, false, 17, 0));
    m_speedSlider = pageSlider(W / 2 - frameW(SLIDER_BAR) / 2, narrow ? y2 - 85 : y2, 0.6f, 1.9f,
                               settings ? settings->m_scrollSensitivity : 1.4f, 2, SILENT);
    m_controls[PAGE_CONTROLS].push_back(m_speedSlider);
    m_controls[PAGE_CONTROLS].push_back(new CButtonText(W / 2, narrow ? y3 - 95 : y3, SCHEME_TEXT, false, 17, 0));
    const int yb = narrow ? y4 - 100 : y4;
    const int x1 = (W - 2 * w) / 2 + (wide ? 20 : 0);
    const int x2 = narrow ? W - 2 * w - 60 : wide ? W / 2 + w : W - 2 * w;
    m_scheme1 = new CButtonSpr(x1, yb, menuSheet(), m_scheme == 1 ? SCHEME_CHOSEN : SCHEME_FRAME, SCHEME_CHOSEN,
                               SCHEME1_TEXT, 1, 17, 0, 0);
    m_scheme2 = new CButtonSpr(x2, yb, menuSheet(), m_scheme == 2 ? SCHEME_CHOSEN : SCHEME_FRAME, SCHEME_CHOSEN,
                               SCHEME2_TEXT, 1, 17, 0, 0);
    for (CButtonSpr* scheme : {m_scheme1, m_scheme2}) {
        scheme->m_priority = 3;
        m_controls[PAGE_CONTROLS].push_back(scheme);
    }
}

void GS_InGameMenu::buildHudPage() {
    const CGameSettings* settings = CGameSettings::instance();
    CSprite* hud = matchscreen::Sheet(matchscreen::INTERFACE_SHEET);
    const int previewW = hud ? hud->GetFrameWidth(HUD_PREVIEW_FRAME) : 0;
    const int previewH = hud ? hud->GetFrameHeight(HUD_PREVIEW_FRAME) : 0;
    m_previewX = (SCR_W - previewW) / 2;
    m_previewY = smallScreen() ? 120 : 230;
    const int labelY = m_previewY + int(1.3f * float(previewH));
    m_controls[PAGE_HUD].push_back(new CButtonText(SCR_W / 2, labelY, OPACITY_TEXT, false, 17, 0));
    m_opacitySlider = pageSlider((SCR_W - frameW(SLIDER_BAR)) / 2, labelY + (smallScreen() ? 30 : 60), 0.5f, 1.f,
                                 settings ? settings->m_interfaceOpacity : 0.75f, 2, SILENT);
    m_controls[PAGE_HUD].push_back(m_opacitySlider);
}

void GS_InGameMenu::buildHelpPage() {
    int y = panelTop() + (smallScreen() ? 30 : 60);
    if (SCR_W == 800 || SCR_W == 854)
        y -= 10;
    m_helpTitleY = y;
    const int arrowY = y + (smallScreen() ? 5 : 10);
    m_helpPrevious = new CButtonSpr(0, arrowY, menuSheet(), HELP_PREVIOUS, HELP_PREVIOUS + 1, -1, 7, 17, 0, 0);
    m_helpNext = new CButtonSpr(0, arrowY, menuSheet(), HELP_NEXT, HELP_NEXT + 1, -1, 7, 17, 0, 0);
    m_controls[PAGE_HELP].push_back(m_helpPrevious);
    m_controls[PAGE_HELP].push_back(m_helpNext);
}

void GS_InGameMenu::buildDebugPage() {
    if (!s_cheatsEnabled || m_multiplayer)
        return;
    const CDebugSettings* debug = CDebugSettings::instance();
    const int h = frameH(MENU_ROW_FRAME), w = frameW(MENU_ROW_FRAME);
    const int y0 = panelTop() + (smallScreen() ? 20 : 40);
    const int perColumn = 7;
    int i = 0;
    for (const SDebugRow& row : DEBUG_ROWS) {
        const bool on = row.flag && debug && debug->*row.flag;
        CButtonSpr* button = addRow(PAGE_DEBUG, on ? row.onText : row.offText, y0 + (i % perColumn) * h);
        // The row was centred by addRow; this moves it beside the middle line. Row 6 ends the left
        // column and row 7 starts the right one at the top, with 10 pixels between the columns.
        button->SetPos(SCR_W / 2 + (i / perColumn == 0 ? -w - 5 : 5), y0 + (i % perColumn) * h);
        ++i;
    }
}

// --- Pages.

void GS_InGameMenu::showPage(E_PAGE page) {
    if (page != m_page)
        CGameLog::log("pause menu: page %d", int(page));
    m_page = page;
    // The settings slot takes the page's header in place of the one it held.
    if (m_tabs && m_pageTabs[page] && m_tabs->GetTab(m_settingsSlot) != m_pageTabs[page]) {
        // The header taken out stays in m_pageTabs and gets its idle frames back, since it may
        // still carry the look of a chosen tab.
        CTab* held = m_tabs->GetTab(m_settingsSlot);
        held->SetFrame(m_pageTabFrame, m_pageTabFrame + 1);
        m_tabs->SetTab(m_settingsSlot, m_pageTabs[page], false);
        if (m_tabs->GetCurrentTab() == m_settingsSlot)
            m_tabs->SetCurrentTab(m_settingsSlot);
    }
    const bool settings = !IsObjectivesTabSelected();
    // Disables every page but the shown one, and all of them on the objectives tab. The help
    // arrows are in these lists too, so their own limits have to be applied after this loop.
    for (int p = 0; p < PAGE_COUNT; ++p)
        for (CButton* control : m_controls[p])
            control->SetEnabled(settings && p == page);
    if (m_helpPrevious) {
        m_helpPrevious->SetEnabled(settings && page == PAGE_HELP && m_helpPage > 0);
        m_helpNext->SetEnabled(settings && page == PAGE_HELP && m_helpPage < LAST_HELP_PAGE);
    }
    if (m_back)
        m_back->SetEnabled(settings && page != PAGE_MAIN);
    for (CButton* control : {static_cast<CButton*>(m_objectivesBar), static_cast<CButton*>(m_objectivesUp),
                             static_cast<CButton*>(m_objectivesDown)})
        if (control)
            control->SetEnabled(!settings);
    if (!settings)
        updateObjectivesArrows();
}

void GS_InGameMenu::updateObjectivesArrows() {
    if (!m_objectives)
        return;
    const bool shown = IsObjectivesTabSelected();
    // The scroll position is 0 at the top and falls to a negative minimum at the bottom, so each
    // arrow goes off at its own end.
    m_objectivesUp->SetEnabled(shown && m_objectives->GetScrollPosY() != 0);
    m_objectivesDown->SetEnabled(shown && m_objectives->GetScrollPosY() != m_objectives->GetMinScroll());
}

void GS_InGameMenu::runObjectivesPage() {
    Application* app = Application::GetInstance();
    m_objectivesBar->Update();
    m_objectivesUp->Update();
    m_objectivesDown->Update();
    // A held arrow scrolls half a pixel a millisecond.
    const int step = app->GetFrameTime() / 2;
    int scroll = m_objectives->GetScrollPosY();
    if (m_objectivesUp->IsEnabled() && m_objectivesUp->IsActive()) {
        // Up adds and down subtracts, as positions below the top are negative: a frame of 40 ms
        // moves the list by 20 pixels.
        scroll += step;
        CButton::PlayScrollSound();
    } else if (m_objectivesDown->IsEnabled() && m_objectivesDown->IsActive()) {
        scroll -= step;
        CButton::PlayScrollSound();
    }
    m_objectives->SetScrollPosY(scroll + m_objectivesBar->GetDY());
    updateObjectivesArrows();
}

// Searches by text id, as the rows on a page depend on the situation. The lists also hold labels,
// sliders and plain zones, which the dynamic cast filters out. Callers have to be ready for null.
CButtonSpr* GS_InGameMenu::GetPageButton(E_PAGE page, int textId) {
    for (CButton* control : m_controls[page])
        if (CButtonSpr* button = dynamic_cast<CButtonSpr*>(control); button && button->GetCaptionId() == textId)
            return button;
    return nullptr;
}

void GS_InGameMenu::ask(int question, int action) {
    saveSettings();
    Application* app = Application::GetInstance();
    gxGameState* confirm = app->GetServices() ? app->GetServices()->CreateConfirmState(question, action, true) : nullptr;
    if (!confirm) {
        CGameLog::error("pause menu: no confirmation screen in this build");
        return;
    }
    app->PushState(confirm);
}

void GS_InGameMenu::SaveNow() {
    Game* game = Game::s_game;
    const int result = game ? game->SaveGame(m_saveName.c_str(), false) : -1;
    if (result == 0) {
        CGameLog::log("the game is saved as '%s'", m_saveName.c_str());
        m_message = SAVED_TEXT;
    } else {
        CGameLog::error("the game could not be saved as '%s' (code %d): the earlier saves are kept",
                        m_saveName.c_str(), result);
        m_message = SAVE_FAILED_TEXT;
    }
}

void GS_InGameMenu::runMainPage() {
    // The confirmation's actions, by their GS_Confirm numbers.
    enum { RESTART = 0, LOAD_CHECKPOINT = 1, SAVE_GAME = 3 };
    for (CButton* control : m_controls[PAGE_MAIN]) {
        // The cast holds because addRow is what fills this page, and it makes nothing but
        // CButtonSpr. Another kind of control on the main page would break it.
        CButtonSpr* row = static_cast<CButtonSpr*>(control);
        if (!row->Pressed())
            continue;
        Application* app = Application::GetInstance();
        switch (row->GetCaptionId()) {
        case RESTART_TEXT: ask(RESTART_QUESTION, RESTART); break;
        case SAVE_TEXT: ask(SAVE_QUESTION, SAVE_GAME); break;
        case CHECKPOINT_TEXT: ask(CHECKPOINT_QUESTION, LOAD_CHECKPOINT); break;
        case LOAD_TEXT:
            if (gxGameState* list = app->GetServices() ? app->GetServices()->CreateSavedGamesState() : nullptr)
                app->PushState(list);
            break;
        case OPTIONS_TEXT: showPage(PAGE_OPTIONS); break;
        case HELP_TEXT: showPage(PAGE_HELP); break;
        default: showPage(PAGE_DEBUG); break;
        }
        return;
    }
}

void GS_InGameMenu::runOptionsPage() {
    if (!s_cheatsEnabled) {
        // The left zone wins when both are pressed in one frame. A frame without a tap passes 0,
        // which Step needs to run its timeout.
        const int zone = m_leftZone->Pressed() ? 1 : m_rightZone->Pressed() ? 2 : 0;
        if (m_cheats.Step(zone, Application::GetInstance()->GetFrameTime())) {
            s_cheatsEnabled = true;
            CGameLog::log("pause menu: the debug page is unlocked");
            build();
            // The rebuild has deleted the old buttons and made new ones, so the page's taps are
            // read again in the next update.
            return;
        }
    }
    if (CButtonSpr* audio = GetPageButton(PAGE_OPTIONS, AUDIO_TEXT); audio && audio->Pressed()) {
        changeSounds(SOUND_ENTER_AUDIO);
        showPage(PAGE_AUDIO);
    } else if (CButtonSpr* controls = GetPageButton(PAGE_OPTIONS, CONTROLS_TEXT); controls && controls->Pressed()) {
        showPage(PAGE_CONTROLS);
    } else if (CButtonSpr* hud = GetPageButton(PAGE_OPTIONS, HUD_TEXT); hud && hud->Pressed()) {
        showPage(PAGE_HUD);
    }
}

void GS_InGameMenu::runAudioPage() {
    CGameSettings* settings = CGameSettings::instance();
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!settings)
        return;
    // The slider starts from the stored value, so a difference means that the player moved it, and
    // the sound manager is called only then.
    if (m_masterSlider->GetValue() != settings->m_masterVolume) {
        settings->m_masterVolume = m_masterSlider->GetValue();
        if (sound)
            sound->SetMasterVolume(settings->m_masterVolume);
    }
    if (m_sfxSlider->GetValue() != settings->m_soundVolume) {
        settings->m_soundVolume = m_sfxSlider->GetValue();
        if (sound)
            sound->SetSoundVolume(EFFECT_MASK, settings->m_soundVolume);
    }
    if (m_musicSlider->GetValue() != settings->m_musicVolume) {
        settings->m_musicVolume = m_musicSlider->GetValue();
        // The setting keeps the slider's own value and only the manager gets the adjusted one;
        // storing the product would move the slider at the next build.
        if (sound)
            sound->SetSoundVolume(MUSIC_MASK, settings->m_musicVolume * CorvaSoundManager::s_musicVolumeAdjust);
    }
}

void GS_InGameMenu::runControlsPage() {
    CGameSettings* settings = CGameSettings::instance();
    if (!settings)
        return;
    if (m_speedSlider->GetValue() != settings->m_scrollSensitivity)
        settings->m_scrollSensitivity = m_speedSlider->GetValue();
    if (m_switch->Pressed()) {
        settings->m_optionFlag7 = !settings->m_optionFlag7;
        // This call takes no value, so the setting and the command database stay in step only
        // while both are flipped together.
        if (Game::s_game && Game::s_game->GetDatabase())
            Game::s_game->GetDatabase()->Commands().ToggleAlternateAttackMove();
        const int frame = settings->m_optionFlag7 ? SWITCH_ON_FRAME : SWITCH_OFF_FRAME;
        m_switch->SetFrame(frame, frame + 1);
        m_switchLabel->SetText(settings->m_optionFlag7 ? SWITCH_ON_TEXT : SWITCH_OFF_TEXT);
    }
    if (m_scheme1->Pressed() || m_scheme2->Pressed()) {
        // A tap on either button swaps the schemes, the chosen one included. The settings keep the
        // old scheme until Release.
        m_scheme = m_scheme == 1 ? 2 : 1;
        m_scheme1->SetFrame(m_scheme == 1 ? SCHEME_CHOSEN : SCHEME_FRAME, -1);
        m_scheme2->SetFrame(m_scheme == 2 ? SCHEME_CHOSEN : SCHEME_FRAME, -1);
    }
}

void GS_InGameMenu::runHudPage() {
    CGameSettings* settings = CGameSettings::instance();
    if (settings && m_opacitySlider->GetValue() != settings->m_interfaceOpacity)
        settings->m_interfaceOpacity = m_opacitySlider->GetValue();
}

void GS_InGameMenu::runHelpPage() {
    if (m_helpPrevious->Pressed() && m_helpPage > 0)
        --m_helpPage;
    else if (m_helpNext->Pressed() && m_helpPage < LAST_HELP_PAGE)
        ++m_helpPage;
    m_helpPrevious->SetEnabled(m_helpPage > 0);
    m_helpNext->SetEnabled(m_helpPage < LAST_HELP_PAGE);
}

void GS_InGameMenu::runDebugPage() {
    CDebugSettings* debug = CDebugSettings::instance();
    for (CButton* control : m_controls[PAGE_DEBUG]) {
        CButtonSpr* button = static_cast<CButtonSpr*>(control);
        if (!button->Pressed())
            continue;
        const int text = button->GetCaptionId();
        // A switch is matched by either caption, since its button shows one or the other by state;
        // the caption is then set from the new value.
        for (const SDebugRow& row : DEBUG_ROWS)
            if (row.flag && debug && (text == row.onText || text == row.offText)) {
                bool& flag = debug->*row.flag;
                flag = !flag;
                button->SetText(flag ? row.onText : row.offText);
                return;
            }
        Game* game = Game::s_game;
        if (text == DEBUG_PRINT) {
            showPage(PAGE_DEBUG_PRINT);
        } else if (text == DEBUG_RESOURCES) {
            if (GamePlayer* player = game ? game->GetMainPlayer() : nullptr)
                player->AddResources(2000, 2000);
        } else if (text == DEBUG_UNLOCK_LEVELS) {
            if (CGameSettings* settings = CGameSettings::instance()) {
                // The resize gives true only to the entries it adds, so the old ones are filled
                // first: six stored entries and a catalogue of ten mean six overwritten and four
                // added.
                std::fill(settings->m_unlocked.begin(), settings->m_unlocked.end(), true);
                settings->m_unlocked.resize(Application::GetInstance()->GetLevelCatalogue().GetCount(), true);
                settings->Save();
            }
        } else if (text == DEBUG_WIN) {
            if (CLevel* level = CLevel::m_instance)
                level->SetPendingRequest(CLevel::E_REQUEST_VICTORY);
        } else if (text == DEBUG_RESET_ACHIEVEMENTS) {
            if (CAchievementsManager* achievements = CAchievementsManager::Singleton) {
                achievements->Delete();
                achievements->Init();
            }
        }
        return;
    }
}

// --- The fixed buttons.

void GS_InGameMenu::resume() {
    Application* app = Application::GetInstance();
    saveSettings();
    m_resumeSounds = true;
    // Read before PopState, while the members still exist. After the pop only locals and calls
    // that use no member of this menu are allowed.
    const int hudMask = hudMaskToRestore();
    // Deletes this state (Release writes the scheme into the settings).
    app->PopState();
    RestoreHud(hudMask);
    const CGameSettings* settings = CGameSettings::instance();
    if (CLevelHud* hud = CMatchLevelServices::Instance().GetHud(); hud && settings)
        hud->GetControl().SetControlSchemeByIndex(settings->m_controlScheme);
}

void GS_InGameMenu::quit() {
    // The confirmation's actions, by their GS_Confirm numbers.
    enum { QUIT_TO_MENUS = 2, SURRENDER = 6 };
    if (m_page == PAGE_AUDIO)
        changeSounds(SOUND_QUIT_FROM_AUDIO);
    // The caption set by build decides the question, so the text on the button and the action
    // asked for can't differ.
    if (m_quit->GetCaptionId() == QUIT_TEXT)
        ask(QUIT_QUESTION, QUIT_TO_MENUS);
    else
        ask(SURRENDER_QUESTION, SURRENDER);
}

void GS_InGameMenu::back() {
    saveSettings();
    if (m_page == PAGE_AUDIO)
        changeSounds(SOUND_LEAVE_AUDIO);
    // Here m_page is still the page being left: audio, controls and HUD lead back to options, and
    // the other pages to the main page.
    showPage(BACK_TO[m_page]);
}

void GS_InGameMenu::Update() {
    Application* app = Application::GetInstance();
    // The lock-step match keeps running under the menu.
    if (m_multiplayer)
        if (gxGameState* below = GetParent(); below && below->isKindOf(2)) {
            below->Update();
            // The match's update may have changed the state on top or removed this menu. Only the
            // pointer is compared here, and no member is read after a mismatch.
            if (app->CurrentState() != this)
                return;
        }
    if (!m_built)
        return;
    const int tabBefore = m_tabs->GetCurrentTab();
    m_tabs->Update();
    if (m_tabs->GetCurrentTab() != tabBefore)
        showPage(m_page);
    m_resume->Update();
    m_quit->Update();
    m_back->Update();
    if (IsObjectivesTabSelected()) {
        // The objectives stand in silence.
        if (m_page == PAGE_AUDIO)
            changeSounds(SOUND_LEAVE_AUDIO);
        runObjectivesPage();
    } else {
        if (!runSettingsPage())
            return;
    }
    // These come last in the update and one at a time, since resume deletes this state and nothing
    // may touch a member after it. After an unlock the pointers already lead to the rebuilt
    // buttons.
    if (m_resume->Pressed())
        resume();
    else if (m_quit->Pressed())
        quit();
    else if (m_back->IsEnabled() && m_back->Pressed())
        back();
}

bool GS_InGameMenu::runSettingsPage() {
    Application* app = Application::GetInstance();
    for (CButton* control : m_controls[m_page])
        control->Update();
    // Holds the page from before its handler runs. If the handler turns the page, the final
    // comparison fails and Update stops, so that one tap can't also press the back button that
    // showPage has just enabled. A rebuild by the unlock sequence keeps the page and lets the
    // update go on.
    const E_PAGE page = m_page;
    switch (page) {
    case PAGE_MAIN: runMainPage(); break;
    case PAGE_OPTIONS: runOptionsPage(); break;
    case PAGE_AUDIO: runAudioPage(); break;
    case PAGE_CONTROLS: runControlsPage(); break;
    case PAGE_HUD: runHudPage(); break;
    case PAGE_HELP: runHelpPage(); break;
    case PAGE_DEBUG: runDebugPage(); break;
    default: break;
    }
    // A page that opened a question or a list, or moved on, ends this update.
    return app->CurrentState() == this && m_built && m_page == page;
}

// Where the objectives stand in their list, at the right edge: shown only
// while the list is longer than its view, and dimmed while no finger drags.
void GS_InGameMenu::drawScrollIndicator() {
    CSprite* sheet = menuSheet();
    const int limit = m_objectives->GetMinScroll();
    // A limit of 0 means that the list fits its view; leaving here also keeps the divisions below
    // from dividing by zero.
    if (!sheet || m_multiplayer || replayPlaying() || limit >= 0)
        return;
    const int offset = m_objectives->GetScrollPosY();
    const bool small = smallScreen();
    const int track = SCR_W == 800 || SCR_W == 854 ? 190 : 252;
    const int y0 = SCR_H / 4 - (small ? 15 : 30);
    int knob = 0;
    if (small) {
        knob = y0 + SCR_H / 24 + offset * 126 / limit;
    } else {
        // Offset and limit are both negative, so the quotient is positive: 100 pixels into a list
        // with a limit of -400 gives 25200 / 400 = 63 on a track of 252. The bounds hold the knob
        // on the track if the list is pulled past an end.
        knob = std::max(0, std::min(track, offset * track / limit));
        knob += y0 + SCR_H / 24;
    }
    const int alpha = m_objectivesBar->IsActive() ? 255 : 128;
    const int x = SCR_W - SCR_W / 15;
    sheet->PaintFrame(SCROLL_TRACK_FRAME, x, y0, 0, 0, 0, alpha);
    sheet->PaintFrame(SCROLL_KNOB_FRAME, x + (small ? 1 : 2), knob, 0, 0, 0, alpha);
}

void GS_InGameMenu::Render() {
    Application* app = Application::GetInstance();
    // The match is drawn even when another state lies on top of the menu; the test below then
    // leaves out the menu's own drawing.
    if (gxGameState* below = GetParent())
        below->Render();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver || app->CurrentState() != this || !m_built)
        return;
    driver->beginScene2D();
    CSprite* sheet = menuSheet();
    if (sheet) {
        sheet->PaintFrame(matchscreen::BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
        const int panelW = sheet->GetFrameWidth(MENU_PANEL_FRAME);
        sheet->PaintFrame(MENU_PANEL_FRAME, (SCR_W - panelW) / 2, panelTop(), 0, 0, 0, 255);
    }
    // The headers, drawn a little up and left of where they take touches.
    const int tabDx = -5, tabDy = SCR_H / 30 - 10;
    m_tabs->SetOffsetPosX(tabDx);
    m_tabs->SetOffsetPosY(tabDy);
    m_tabs->Draw(255);
    // The opposite offsets put the headers back, so that the next Update finds them at their touch
    // places.
    m_tabs->SetOffsetPosX(-tabDx);
    m_tabs->SetOffsetPosY(-tabDy);
    const bool objectives = IsObjectivesTabSelected();
    if (objectives) {
        m_objectives->Draw(255);
        for (CButtonSpr* arrow : {m_objectivesUp, m_objectivesDown})
            if (arrow->IsEnabled())
                arrow->Draw(255);
        drawScrollIndicator();
    }
    for (CButton* control : m_controls[m_page])
        if (!objectives && control != m_leftZone && control != m_rightZone && control->IsEnabled())
            control->Draw(255);
    if (!objectives && m_page == PAGE_HUD)
        if (CSprite* hud = matchscreen::Sheet(matchscreen::INTERFACE_SHEET)) {
            const CGameSettings* settings = CGameSettings::instance();
            const float opacity = settings ? settings->m_interfaceOpacity : 0.75f;
            hud->PaintFrame(HUD_PREVIEW_FRAME, m_previewX, m_previewY, 0, 0, 0, int(255.f * opacity));
        }
    if (!objectives && m_page == PAGE_HELP) {
        // Each help page takes two texts in a row, title then body: page 3 uses FIRST_HELP_TEXT +
        // 6 and + 7.
        matchscreen::DrawText(matchscreen::Text(FIRST_HELP_TEXT + 2 * m_helpPage), HELP_TITLE_FONT, SCR_W / 2,
                              m_helpTitleY, 17);
        const std::string body =
            matchscreen::Wrap(matchscreen::Text(FIRST_HELP_TEXT + 1 + 2 * m_helpPage), MENU_MEDIUM_FONT, SCR_W * 3 / 4);
        matchscreen::DrawText(body.c_str(), MENU_MEDIUM_FONT, SCR_W / 2, SCR_H / 2, 17);
    }
    m_resume->SetCaptionFont(MENU_MEDIUM_FONT);
    m_resume->Draw(255);
    m_quit->Draw(255);
    if (m_back->IsEnabled())
        m_back->Draw(255);
    if (!objectives && m_page == PAGE_DEBUG_PRINT)
        matchscreen::DrawText(DebugPrintText(Game::s_game ? Game::s_game->m_lastBuildingPattern : 0).c_str(),
                              DEBUG_PRINT_FONT, frameW(MENU_ROW_FRAME) / 2, panelTop() + (smallScreen() ? 20 : 40) + 20,
                              17);
    if (!m_message.empty())
        matchscreen::DrawText(matchscreen::Wrap(m_message.c_str(), matchscreen::TEXT_FONT, SCR_W * 3 / 4).c_str(),
                              matchscreen::TEXT_FONT, SCR_W / 2, SCR_H - SCR_H / 6, 17);
    driver->endScene2D();
}
