/*
 * Holds the helpers that the match-closing screens call as free functions, and the panel that
 * steps through the earned achievements. An icon sheet loaded for an achievement is noted by name
 * in one list shared by the whole namespace, and ReleaseAchievementIcons unloads what that list
 * holds. The panel gets its achievements through Create; from then on Update moves an index on
 * each tap, and Render draws the entry at that index until none is left.
 */
#include "Gamestates/Game/MatchScreenKit.h"

#include "Gamestates/Game/GS_RunGame.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/IApplicationServices.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace matchscreen {

namespace {

// Every sound group but the interface's, as the speed change leaves it.
const int KIT_PITCH_GROUPS = 2046;
const float KIT_PITCH_FADE = 0.5f;

// The icon sheets loaded for the achievements, by name.
std::vector<std::string>& loadedIcons() {
    // Built on first use and kept across panels, so the names outlive any one screen.
    static std::vector<std::string> names;
    return names;
}

} // namespace

// Looks the sheet up before loading it, so Render can ask every frame and a loaded icon costs only
// the lookup. A sheet that was already loaded by someone else is returned without being listed,
// which keeps ReleaseAchievementIcons from unloading it under its other users.
CSprite* AchievementIcon(int id) {
    const CAchievementsManager* achievements = CAchievementsManager::Singleton;
    CSpriteManager* sprites = CSpriteManager::Singleton;
    Application* app = Application::GetInstance();
    if (!achievements || !sprites || !app)
        return nullptr;
    const std::string name = achievements->GetIconSpriteName(id, app->GetStrings());
    if (name.empty())
        return nullptr;
    if (CSprite* loaded = sprites->GetSprite(name.c_str()))
        return loaded;
    if (sprites->LoadSprite(name.c_str(), false) != CSpriteManager::ER_LOADED)
        return nullptr;
    loadedIcons().push_back(name);
    return sprites->GetSprite(name.c_str());
}

void ReleaseAchievementIcons() {
    if (CSpriteManager* sprites = CSpriteManager::Singleton)
        for (const std::string& name : loadedIcons())
            sprites->UnloadSprite(name.c_str());
    // Emptied so that a second release does not unload the same names again.
    loadedIcons().clear();
}

const char* AchievementText(int id) {
    const CAchievementsManager* achievements = CAchievementsManager::Singleton;
    Application* app = Application::GetInstance();
    const char* text = achievements && app ? achievements->GetFullString(id, app->GetStrings()) : nullptr;
    return text ? text : "";
}

CSprite* Sheet(const char* name) {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(name) : nullptr;
}

CSprite* LoadSheet(const char* name, const char* texture) {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return nullptr;
    if (CSprite* loaded = sprites->GetSprite(name))
        return loaded;
    // The result of the load is not read here: the lookup that follows decides, and its null is
    // what gets logged and returned.
    sprites->LoadSprite(name, texture, false);
    CSprite* sheet = sprites->GetSprite(name);
    if (!sheet)
        CGameLog::log("Cannot load %s", name);
    return sheet;
}

const char* Text(int id) {
    const char* text = CWidgetContext::GetString(id);
    return text ? text : "";
}

void DrawText(const char* text, quarn::u32 fontCode, int x, int y, quarn::u32 flags) {
    CFont* font = FontHelper::GetFont(fontCode, true);
    if (font && text && *text)
        font->DrawString(text, x, y, flags, 255);
}

std::string Wrap(const char* text, quarn::u32 fontCode, int width) {
    const CFont* font = FontHelper::GetFont(fontCode, true);
    if (!font || !text)
        return text ? text : "";
    // The buffer has room for the text and its terminator only, so the split may replace
    // characters with line breaks but must not lengthen the text.
    std::vector<char> out(std::strlen(text) + 1);
    font->SplitText(text, out.data(), width, ' ');
    return out.data();
}

// A missing game counts as not being multiplayer. A factor of 0.5 is raised to 1 and the pitch of
// the sound groups is brought back with it; a factor of 1 or 2 is left as it is.
void ResetGameSpeed() {
    const Game* game = Game::s_game;
    CGameSettings* settings = CGameSettings::instance();
    if (!settings || (game && game->GetGameMode() == Game::E_GAME_MODE_MULTIPLAYER) || settings->m_timeFactor >= 1.f)
        return;
    settings->m_timeFactor = 1.f;
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->SetPitch(KIT_PITCH_GROUPS, 1.f, KIT_PITCH_FADE);
}

// The recording is kept first because clearing the stack takes the level with it. The menu state
// is made before the clearing but pushed after it, or it would be cleared too. The application
// must exist, as it is used unchecked.
void LeaveToMenus() {
    Application* app = Application::GetInstance();
    GS_RunGame::KeepReplay();
    gxGameState* menus = app->GetServices() ? app->GetServices()->CreateMenuLoadingState() : nullptr;
    app->ClearStateStack();
    if (menus) {
        app->PushState(menus);
        menus->ResetControls();
    }
    app->ResetTouch();
}

// Modules of a frame are numbered in one run across the sheet: a first module of 10 and a count of
// 3 make module 12 the last. A count of 0 would point before the frame's first module, hence the
// fallback.
int LastFModuleY(const CSprite& sheet, int frame, int fallback) {
    const int count = sheet.GetFrameFModuleCount(frame);
    return count > 0 ? sheet.GetFModuleOffsetY(sheet.GetFrameFirstFModule(frame) + count - 1) : fallback;
}

int LastFModuleX(const CSprite& sheet, int frame, int fallback) {
    const int count = sheet.GetFrameFModuleCount(frame);
    return count > 0 ? sheet.GetFModuleOffsetX(sheet.GetFrameFirstFModule(frame) + count - 1) : fallback;
}

int FrameMs() { return Application::GetInstance()->GetFrameTime(); }

// The icon list is shared, so this also unloads icons that other callers of AchievementIcon caused
// to load; their pointers must not be used after a panel is gone.
CAchievementPanel::~CAchievementPanel() {
    delete m_button;
    ReleaseAchievementIcons();
}

// Can be called again for a new list: the index restarts and the old button is replaced. The
// button is centred on the panel frame's size, 20 pixels below the middle of the screen, and an
// empty list leaves it disabled.
void CAchievementPanel::Create(const std::vector<int>& earned) {
    m_earned = earned;
    m_index = 0;
    delete m_button;
    CSprite* sheet = Sheet(MENU_SHEET);
    const int w = sheet ? sheet->GetFrameWidth(PANEL_FRAME) : 0;
    const int h = sheet ? sheet->GetFrameHeight(PANEL_FRAME) : 0;
    m_button = new CButtonSpr(SCR_W / 2 - w / 2, SCR_H / 2 - h / 2 + 20, sheet, PANEL_FRAME, PANEL_FRAME, -1, 1, 17, 0,
                              0);
    m_button->SetEnabled(IsShowing());
}

bool CAchievementPanel::Update() {
    if (!IsShowing())
        return false;
    // The check above also protects this pointer, since the list is empty until Create has made
    // the button.
    m_button->Update();
    // The index moves only on a press. With two achievements the first tap gives 1 and the panel
    // stays; the second gives 2, which disables the button and makes this call return false.
    if (m_button->Pressed() && ++m_index >= m_earned.size())
        m_button->SetEnabled(false);
    return IsShowing();
}

void CAchievementPanel::Render(int blinkTimer) const {
    if (!IsShowing())
        return;
    CSprite* sheet = Sheet(MENU_SHEET);
    if (sheet)
        sheet->PaintFrame(BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
    m_button->Draw(255);
    // Doubles the text offsets and margins on larger screens: at 800 pixels wide the name stands
    // 50 below the panel's top instead of 25, and the description wraps at 800 - 360 = 440 pixels.
    const int s = (SCR_W > 719 || SCR_H > 719) ? 2 : 1;
    const int px = m_button->GetRect().UpperLeftCorner.X;
    const int py = m_button->GetRect().UpperLeftCorner.Y;
    const int xc = px + (m_button->GetRect().getWidth()) / 2;
    const int id = m_earned[m_index];
    const char* full = AchievementText(id);
    // The icon at the panel's mark (its last frame-module).
    if (CSprite* icon = AchievementIcon(id)) {
        const int mark = sheet ? LastFModuleX(*sheet, PANEL_FRAME, 0) : 0;
        icon->PaintFrame(0, px + mark, py + (sheet ? LastFModuleY(*sheet, PANEL_FRAME, 0) : 0), 0, 0, 0, 255);
    }
    // The name stands before the first line break, the description after
    // it; a text without one is all name.
    const char* brk = std::strchr(full, '\n');
    // The break itself belongs to neither part: "Victor\nWin a match" gives the name "Victor" and
    // the description "Win a match".
    const std::string name = brk ? std::string(full, brk) : std::string(full);
    const std::string description = brk ? Wrap(brk + 1, SMALL_FONT, SCR_W - 180 * s) : std::string();
    DrawText(Text(ACHIEVEMENT_HEADING), SMALL_FONT, xc, py + 15 * s, 1);
    DrawText(name.c_str(), NAME_FONT, xc, py + 25 * s, 1);
    DrawText(description.c_str(), SMALL_FONT, xc, py + 50 * s, 1);
    if (blinkTimer > 0)
        DrawText(Text(TAP_TEXT), SMALL_FONT, SCR_W / 2, SCR_H - 75 * s, 1);
}

} // namespace matchscreen
