// The menu base. The column springs back to the vertical centre of the
// screen: each frame the gap below (or above) is closed by a tenth, or by
// one pixel once it is under ten, never past the centre, unless the finger
// holds the drag area or the column is being left through one of its
// buttons.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <string>

// Borrowed from the sprite manager by InitMenu and null until then, so code that reads its frames
// has to check it.
CSprite* GS_BaseMenu::pNewButtonsSpr = nullptr;

namespace {

const int TITLE_FRAME = 71;
const int BACKDROP_FRAME = 106;
const int DEFAULT_TEXT_Y = 20;
const quarn::u32 TITLE_FONT = 0x0AFFFFFF;
const quarn::u32 CENTRED = 17;

// The y offset of a frame's last frame-module, or the default without one.
int lastModuleY(CSprite* sprite, int frame) {
    if (!sprite || frame >= sprite->GetFrameCount())
        return DEFAULT_TEXT_Y;
    const int count = sprite->GetFrameFModuleCount(frame);
    if (count <= 0)
        return DEFAULT_TEXT_Y;
    return sprite->GetFModuleOffsetY(sprite->GetFrameFirstFModule(frame) + count - 1);
}

CSprite* sheet(const char* name) {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(name) : nullptr;
}

// Swaps the extension: "sprites/map.bsprite" becomes "sprites/map.tga". A name without a dot just
// gets ".tga" added.
std::string textureOf(const std::string& sprite) {
    const size_t dot = sprite.rfind('.');
    return (dot == std::string::npos ? sprite : sprite.substr(0, dot)) + ".tga";
}

} // namespace

// --- The column.

CMenuButtons::~CMenuButtons() {
    for (CButton* button : m_list)
        delete button;
}

// The column takes ownership and deletes the button in its destructor. A null button is ignored,
// and a priority set earlier is overwritten.
void CMenuButtons::AddButton(CButton* button) {
    if (!button)
        return;
    button->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    m_list.push_back(button);
}

// Reports the end of the press animation, while Update reacts to the press itself, so the column
// is already locked when a menu acts on this. The index must be below the button count; it isn't
// checked.
bool CMenuButtons::Pressed(int i) { return m_list[size_t(i)]->PressedAnimFinished(); }
bool CMenuButtons::IsEnabled(int i) { return m_list[size_t(i)]->IsEnabled(); }
void CMenuButtons::SetEnabled(int i, bool on) { m_list[size_t(i)]->SetEnabled(on); }

void CMenuButtons::SetAllEnabled(bool on) {
    for (CButton* button : m_list)
        button->SetEnabled(on);
}

void CMenuButtons::Reset() {
    m_selected = -1;
    for (CButton* button : m_list)
        button->Reset();
}

// Stops at the first pressed button, so those after it aren't updated in that frame and two
// presses can't both count. A button of COLUMN_TYPE leaves the rest enabled; another type disables
// them, and since Draw skips disabled buttons, only the pressed one stays visible.
void CMenuButtons::Update() {
    int pressed = -1;
    for (size_t i = 0; i < m_list.size(); ++i) {
        m_list[i]->Update();
        if (m_list[i]->Pressed()) {
            pressed = int(i);
            break;
        }
    }
    if (pressed < 0)
        return;
    m_selected = pressed;
    if (m_list[size_t(pressed)]->GetType() == GS_BaseMenu::COLUMN_TYPE)
        return;
    for (size_t i = 0; i < m_list.size(); ++i)
        if (int(i) != pressed)
            m_list[i]->SetEnabled(false);
}

void CMenuButtons::Draw() {
    for (CButton* button : m_list)
        if (button->IsEnabled())
            button->Draw(255);
}

// The upper bound matters because DeleteButton can shrink the list without changing m_selected.
bool CMenuButtons::IsExiting() {
    return m_selected != -1 && m_selected < int(m_list.size()) &&
           m_list[size_t(m_selected)]->GetType() != GS_BaseMenu::COLUMN_TYPE;
}

void CMenuButtons::DeleteButton(int i) {
    if (i >= 0 && i < int(m_list.size()))
        m_list.erase(m_list.begin() + i);
}

// Does nothing for a button that isn't a CButtonSpr.
void CMenuButtons::SetMenuFrame(int i, int frame) {
    if (CButtonSpr* button = dynamic_cast<CButtonSpr*>(m_list[size_t(i)]))
        button->SetFrame(frame, -1);
}

// --- The menu base.

GS_BaseMenu::GS_BaseMenu(bool noAnimatedBackground) : m_noAnimatedBackground(noAnimatedBackground) {}

GS_BaseMenu::~GS_BaseMenu() {
    delete m_animBack;
    delete m_animFront;
    // Normally gone through Release already.
    delete m_scrollBar;
    delete m_buttons;
}

int GS_BaseMenu::Create() {
    gxGameState::Create();
    m_scrollBar = new CScrollBar(0, 0, nullptr, -1, -1);
    // The drag area covers the screen but starts disabled; a screen that wants dragging enables it
    // after this Create.
    m_scrollBar->SetRect(quarn::core::rect<short>(0, 0, short(SCR_W), short(SCR_H)));
    m_scrollBar->SetEnabled(false);
    m_buttons = new CMenuButtons();
    // Without the animated background the title music isn't started from here either.
    if (!m_noAnimatedBackground) {
        if (CSprite* menu = sheet(MENU_SHEET)) {
            m_animBack = new CSpriteInstance(0, 0, menu);
            m_animBack->SetAnim(2, true);
            m_animBack->m_flags |= CSpriteInstance::FLAG_LOOP;
            m_animFront = new CSpriteInstance(0, 0, menu);
            m_animFront->SetAnim(0, true);
            m_animFront->m_flags |= CSpriteInstance::FLAG_LOOP;
        }
        Application::PlayTitleMusic();
    }
    return 1;
}

// Setting the pointers to null lets the destructor delete them again without effect, and makes
// Update stop early.
void GS_BaseMenu::Release() {
    gxGameState::Release();
    delete m_scrollBar;
    m_scrollBar = nullptr;
    delete m_buttons;
    m_buttons = nullptr;
}

// The reset state is saved after the move, so that a later Reset works from the new position
// rather than the old one.
void GS_BaseMenu::moveColumn(int dy) {
    for (int i = 0; i < m_buttons->GetCount(); ++i) {
        CButton* button = m_buttons->GetButton(i);
        button->SetPosY(button->GetPosY() + dy);
        button->SaveResetState();
    }
}

void GS_BaseMenu::Update() {
    if (CLevel* level = Application::GetInstance()->GetMenuLevel())
        level->Update();
    if (m_animFront)
        m_animFront->Update();
    if (m_animBack)
        m_animBack->UpdateAnim();
    if (m_scrollBar) {
        m_scrollBar->Update();
        // Derived screens read this delta after calling the base Update, so it has to be refreshed
        // before they use it.
        m_scrollDelta = m_scrollBar->GetDY();
    }
    if (!m_buttons)
        return;
    const int count = m_buttons->GetCount();
    if (count > 0 && !(m_scrollBar && m_scrollBar->IsActive()) && !m_buttons->IsExiting()) {
        const int top = m_buttons->GetButton(0)->GetRect().UpperLeftCorner.Y;
        const int bottom = m_buttons->GetButton(count - 1)->GetRect().LowerRightCorner.Y;
        // With a screen height of 480 and a column from 200 to 400, margin is 140 and the column
        // moves up by 200 / 10 = 20. At a top of 145 the tenth would be 14, but the remaining 5
        // limits it. For a column taller than the screen margin is 0, so it is pulled back only
        // when a gap opens at the top or bottom edge.
        const int margin = std::max(0, (SCR_H + top - bottom) / 2);
        const int below = SCR_H - bottom;
        // A step never carries the column past its centred place, which
        // would make it jump back and forth around it.
        if (margin < below)
            moveColumn(std::min(below > 9 ? below / 10 : 1, below - margin));
        // Read again because the step above may have moved the column.
        const int above = m_buttons->GetButton(0)->GetRect().UpperLeftCorner.Y;
        if (above > margin)
            moveColumn(-std::min(above > 9 ? above / 10 : 1, above - margin));
    }
    if (!m_buttons->IsExiting() && m_scrollDelta != 0)
        moveColumn(m_scrollDelta);
    // Runs after the moves, so presses are tested at the new positions; a press found here stops
    // the springing from the next frame on.
    m_buttons->Update();
}

void GS_BaseMenu::Render() {
    Application* app = Application::GetInstance();
    CLevel* level = app->GetMenuLevel();
    // Without a menu level nothing is painted here, not even the sheets; derived screens still
    // draw their own parts.
    if (!level)
        return;
    m_levelFrame.Render(*level, CLevelRenderFrame::FromProgram());
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    // The order sets the layers: back animation, the sheet's frame 0, then the front animation
    // over both.
    if (m_animBack)
        m_animBack->PaintAnimOnScreen(0, 0, 255);
    if (CSprite* menu = sheet(MENU_SHEET))
        menu->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    if (m_animFront)
        m_animFront->PaintAnimOnScreen(0, 0, 255);
    driver->endScene2D();
}

// Undoes the lock left by the button that led away: Reset clears the selection and the others are
// enabled again. Every button is enabled, so a menu that keeps one disabled must disable it again
// afterwards.
void GS_BaseMenu::Resume() {
    if (m_buttons) {
        m_buttons->Reset();
        m_buttons->SetAllEnabled(true);
    }
    gxGameState::Resume();
}

void GS_BaseMenu::DrawMenuTitle(int textId) {
    if (pNewButtonsSpr)
        pNewButtonsSpr->PaintFrame(TITLE_FRAME, 0, 0, 0, 0, 0, 255);
    const int y = lastModuleY(pNewButtonsSpr, TITLE_FRAME);
    menu::DrawText(menu::Text(textId), TITLE_FONT, SCR_W / 2, y, CENTRED, 255);
}

void GS_BaseMenu::DrawBackgroundEcran(int textId, bool) {
    CSprite* backdrop = sheet(IN_GAME_SHEET);
    if (backdrop)
        backdrop->PaintFrame(BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
    int y = lastModuleY(backdrop, BACKDROP_FRAME);
    if (SCR_W == 800)
        y -= 230;
    else if (SCR_W == 854)
        y -= 15;
    // A negative text id draws the backdrop alone.
    if (textId >= 0)
        menu::DrawText(menu::Text(textId), TITLE_FONT, SCR_W / 2, y, CENTRED, 255);
}

// Places a point on a circle centred left of the screen at half its height. The squared radii
// stand for 410 and 205. On a large screen the middle row gives -270 + 410 = 140, and a row 90
// pixels away gives -270 + 400 = 130, since 168100 - 8100 is 400 squared.
int GS_BaseMenu::GetXPosFromY(int y) {
    const bool large = SCR_W > 719 || SCR_H > 719;
    const int r2 = large ? 168100 : 42025;
    const int x0 = large ? -270 : -135;
    const int d = SCR_H / 2 - y;
    // Beyond the arc's reach the point sits on its centre line.
    const int inside = std::max(0, r2 - d * d);
    return x0 + int(sqrtf(float(inside)));
}

CButtonSpr* GS_BaseMenu::AddSimpleMenuButton(int textId, int type, int frame, int pressedFrame, int anchor) {
    CButtonSpr* button = new CButtonSpr(0, 0, pNewButtonsSpr, frame, pressedFrame, textId, type,
                                        quarn::u32(anchor), 0, 0);
    button->m_priority = BUTTON_PRIORITY;
    const quarn::core::rect<short>& area = button->GetRect();
    const int x1 = area.UpperLeftCorner.X, x2 = area.LowerRightCorner.X;
    // Shifts the text left by half the right edge, less a twentieth of the width: a button from 0
    // to 300 gives -150 + 15 = -135.
    button->SetTextOffset(-(x2 / 2) + (x2 - x1) / 20, 0);
    // Once Create has made the column, it owns the button; before that or after Release, the
    // caller is left with it.
    if (m_buttons)
        m_buttons->AddButton(button);
    return button;
}

// An unknown index gives an empty string. Otherwise the pointer belongs to the catalogue entry and
// mustn't be kept beyond it.
const char* GS_BaseMenu::GetLevelName(int index) {
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(index);
    return level ? level->name.c_str() : "";
}

int GS_BaseMenu::GetLevelIdxFromName(const char* file) {
    return Application::GetInstance()->GetLevelIdFromFilename(file ? file : "");
}

void GS_BaseMenu::InitMenu() {
    Application* app = Application::GetInstance();
    CWidgetContext::SetStrings(&app->GetStrings());
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return;
    app->LoadIngameFonts();
    // A result other than ER_LOADED is reported only if the sheet can't be found either, so one
    // that is already available passes quietly. A missing sheet doesn't stop the rest.
    for (const char* name : {MENU_SHEET, IN_GAME_SHEET})
        if (sprites->LoadSprite(name, textureOf(name).c_str(), false) != CSpriteManager::ER_LOADED &&
            !sprites->GetSprite(name))
            std::printf("menu sheet %s is missing\n", name);
    // Has to follow the loading loop, or the lookup could come back empty.
    pNewButtonsSpr = sprites->GetSprite(MENU_SHEET);
    // The interface fonts (the Asian ones were chosen by the language above).
    FontHelper::Load();
    CLevelCatalogue& catalogue = app->GetLevelCatalogue();
    for (size_t i = 0; i < catalogue.GetCount(); ++i) {
        const LevelInfo* level = catalogue.GetLevelInfo(int(i));
        if (level->menuBackground.empty())
            continue;
        // The package is mounted just for loading this background and removed only if this call
        // mounted it, so an archive that was there before stays.
        const bool mounted = CFileLevelCatalogueSource::MountPackage(*g_FileSystem, level->package);
        sprites->LoadSprite(level->menuBackground.c_str(), textureOf(level->menuBackground).c_str(), false);
        if (mounted)
            g_FileSystem->removeFileArchive(level->package.c_str());
    }
}

void GS_BaseMenu::FreeMenu() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return;
    sprites->UnloadSprite("sprites/map.bsprite");
    sprites->UnloadSprite("menu_font_blue.bsprite");
    sprites->UnloadSprite("menu_font_red.bsprite");
    CLevelCatalogue& catalogue = Application::GetInstance()->GetLevelCatalogue();
    for (size_t i = 0; i < catalogue.GetCount(); ++i) {
        const LevelInfo* level = catalogue.GetLevelInfo(int(i));
        // Uses the same test as InitMenu, so only levels that name a background are unloaded.
        if (!level->menuBackground.empty())
            sprites->UnloadSprite(level->menuBackground.c_str());
    }
}
