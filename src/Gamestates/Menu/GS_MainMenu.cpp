/*
 * Builds the front end's hub, polls its buttons each frame and pushes the state behind the pressed
 * one. The column's buttons sit in the base class's m_buttons and are told apart by caption id, so
 * the optional replays entry can shift the others without harm. The three corner buttons belong to
 * this class, which updates, draws and deletes them itself. Create tidies the saves halfway
 * through building the column, because the replay list decides whether the replays button exists.
 * Resume replaces the whole object, so both are worked out again on return.
 */
#include "Gamestates/Menu/GS_MainMenu.h"

#include "Gamestates/Menu/GS_Achievements.h"
#include "Gamestates/Menu/GS_Info.h"
#include "Gamestates/Menu/GS_LaterState.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Gamestates/Menu/GS_Options.h"
#include "Gamestates/Menu/GS_SinglePlayer.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/PlatformServices.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CScalableButton.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Calling an empty std::function throws, so a hook has to be tested before use, as tidySaves does.
std::function<int(const std::string&)> GS_MainMenu::s_replayVersion;
std::function<std::string(const std::string&)> GS_MainMenu::s_replayLevel;
std::function<bool()> GS_MainMenu::s_internetAccess;
std::function<gxGameState*()> GS_MainMenu::s_onlineLogin;

// Covers a state destroyed without Release; after Release the pointers are null and these deletes
// do nothing.
GS_MainMenu::~GS_MainMenu() {
    delete m_portal;
    delete m_info;
    delete m_achievements;
}

// Saved games were judged when the list was built: a damaged one is put
// aside here from its mark, without opening the file again. Files of the
// list are renamed to NAME.bak rather than deleted, so a save or replay of
// another build is never lost; replays are judged only by a replay reader.
void GS_MainMenu::tidySaves() {
    Application* app = Application::GetInstance();
    app->GetReplayFileNames() = Application::GetSaveFiles("*.rpl");
    std::deque<Application::savedLevelStruct>& saved = app->GetSavedGames();
    for (size_t i = 0; i < saved.size();) {
        if (saved[i].damaged) {
            // The file is put aside before the erase, since its name lives in the record. The
            // index then stays put: if the second of three saves is damaged, the third moves to
            // index 1 and is judged next.
            Application::RetireSaveFile(saved[i].fileName);
            saved.erase(saved.begin() + long(i));
            continue;
        }
        ++i;
    }
    std::deque<Application::savedLevelStruct>& replays = app->GetReplays();
    replays.clear();
    // The list has already been cleared, so without a reader the menu shows no replays button and
    // the replay files stay untouched.
    if (!s_replayVersion)
        return;
    for (const std::string& name : app->GetReplayFileNames()) {
        std::string path;
        if (!Application::GetSavePath(name, path))
            continue;
        const int version = s_replayVersion(path);
        // A file without a header reports -1 and is put aside like one of another version.
        if (version == REPLAY_VERSION) {
            Application::savedLevelStruct record;
            record.fileName = name;
            // The temporary string lives until the end of this full expression, so its c_str()
            // stays valid during the lookup.
            record.levelId = app->GetLevelIdFromFilename(s_replayLevel ? s_replayLevel(path).c_str() : "");
            replays.push_back(record);
        } else {
            Application::RetireSaveFile(name);
        }
    }
    std::sort(replays.begin(), replays.end(), Application::NewestUpP);
}

int GS_MainMenu::Create() {
    GS_BaseMenu::Create();
    AddSimpleMenuButton(SINGLE_PLAYER_TEXT, COLUMN_TYPE, 6, 10, COLUMN_ANCHOR);
    AddSimpleMenuButton(ONLINE_TEXT, COLUMN_TYPE, 7, 11, COLUMN_ANCHOR);
    tidySaves();
    // Read after tidySaves, which has just refilled the list.
    const bool replays = !Application::GetInstance()->GetReplays().empty();
    if (replays)
        AddSimpleMenuButton(REPLAYS_TEXT, COLUMN_TYPE, 8, 12, COLUMN_ANCHOR);
    // Options takes the next free pair of numbers: 9 and 13 below a replays button, otherwise 8
    // and 12 in its place.
    AddSimpleMenuButton(OPTIONS_TEXT, COLUMN_TYPE, replays ? 9 : 8, replays ? 13 : 12, COLUMN_ANCHOR);
    m_portal = new CButtonSpr(0, 0, pNewButtonsSpr, 18, 19, -1, 1, 17, 0, 0);
    m_portal->m_priority = BUTTON_PRIORITY;
    m_info = new CButtonSpr(0, 65, pNewButtonsSpr, 22, 23, -1, 1, 17, 0, 0);
    m_info->m_priority = BUTTON_PRIORITY;
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (sprites)
        sprites->LoadSprite(IN_GAME_SHEET, "rts_menu_in_game.tga", false);
    // The factor is 2 as soon as either side reaches 720: 800 by 480 gives 2, 480 by 320 gives 1.
    const int m = (SCR_H > 719 || SCR_W > 719) ? 2 : 1;
    CSprite* menuSheet = sprites ? sprites->GetSprite(MENU_SHEET) : nullptr;
    const CScalableButton::SFrames frames = {190, 192, 194, 191, 193, 195};
    const int leftWidth = menuSheet ? menuSheet->GetFrameWidth(190) : 0;
    const CScalableButton::SLayout layout = {leftWidth - 15 * m, 0, 15 * m, 17};
    m_achievements = new CScalableButton(ACHIEVEMENTS_TEXT, 0x08EDBE2F, menuSheet, frames, layout, 1);
    m_achievements->m_priority = BUTTON_PRIORITY;
    // Widths 800 and 854 have their own offsets, and m is 2 for both: x is 800 - 500 = 300 and 854
    // - 550 = 304. A width of 1024 gives 1024 - 600 = 424.
    const int x = SCR_W == 800 ? 800 - 250 * m : SCR_W == 854 ? 854 - 275 * m : SCR_W - 300 * m;
    m_achievements->SetPos(x, 0);
    return 1;
}

void GS_MainMenu::Release() {
    GS_BaseMenu::Release();
    delete m_portal;
    // Nulled so that the destructor does not delete it again and the checks in Update and Render
    // skip it.
    m_portal = nullptr;
    delete m_info;
    m_info = nullptr;
    delete m_achievements;
    m_achievements = nullptr;
}

std::vector<int> GS_MainMenu::GetColumnTexts() {
    std::vector<int> texts;
    // Entries that are not a CButtonSpr are skipped, so the result can be shorter than the button
    // count; without a column it is empty.
    for (int i = 0; m_buttons && i < m_buttons->GetCount(); ++i)
        if (CButtonSpr* button = dynamic_cast<CButtonSpr*>(m_buttons->GetButton(i)))
            texts.push_back(button->GetCaptionId());
    return texts;
}

void GS_MainMenu::open(int captionId) {
    Application* app = Application::GetInstance();
    switch (captionId) {
    case SINGLE_PLAYER_TEXT:
        app->PushState(new GS_SinglePlayer());
        break;
    case ONLINE_TEXT:
        // The multiplayer menu offers the local game beside the online one
        // and checks the network for each.
        app->PushState(new GS_MultiplayerMenu());
        break;
    case REPLAYS_TEXT:
        app->PushState(new GS_LoadSavedLevel(true, true));
        break;
    case OPTIONS_TEXT:
        app->PushState(new GS_Options());
        break;
    // An unknown caption opens nothing, yet Update still ends its frame on that press.
    default:
        break;
    }
}

void GS_MainMenu::Update() {
    GS_BaseMenu::Update();
    if (m_portal)
        m_portal->Update();
    if (m_info)
        m_info->Update();
    if (m_achievements)
        m_achievements->Update();
    Application* app = Application::GetInstance();
    for (int i = 0; m_buttons && i < m_buttons->GetCount(); ++i) {
        if (!m_buttons->Pressed(i))
            continue;
        CButtonSpr* button = dynamic_cast<CButtonSpr*>(m_buttons->GetButton(i));
        if (button) {
            // The push may end this state's frame; nothing of it is read after.
            open(button->GetCaptionId());
            return;
        }
    }
    // Reached only when no column button was handled. The else-chain lets one corner button act
    // per frame, achievements before portal before information.
    if (m_achievements && m_achievements->Pressed()) {
        app->PushState(new GS_Achievements());
    } else if (m_portal && m_portal->Pressed()) {
        // The portal is the one corner button that pushes no state, so this screen stays on top
        // and resets the input itself.
        app->ResetInput();
        CGameLog::log("main menu: the online service's web portal has no browser in this build");
    } else if (m_info && m_info->Pressed()) {
        app->PushState(new GS_Info());
    }
}

void GS_MainMenu::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    // Leaves before beginScene2D, so the begin and end calls stay paired.
    if (!driver)
        return;
    driver->beginScene2D();
    // Achievements and information vanish while disabled; the portal and the column are drawn
    // without that test.
    if (m_achievements && m_achievements->IsEnabled())
        m_achievements->Draw(255);
    if (m_buttons)
        m_buttons->Draw();
    if (m_portal)
        m_portal->Draw(255);
    if (m_info && m_info->IsEnabled())
        m_info->Draw(255);
    driver->endScene2D();
}

// Popping before pushing puts the new menu in the old one's place instead of stacking a second one
// on it.
void GS_MainMenu::Resume() {
    Application* app = Application::GetInstance();
    // This state is deleted by the pop; only locals are used after it.
    app->PopState();
    app->PushState(new GS_MainMenu());
}
