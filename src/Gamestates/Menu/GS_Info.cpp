/*
 * Offers four ways on from the information menu: two screens pushed over this one, a page opened
 * in the browser, and the way back. Create makes the buttons, Update polls them and carries out at
 * most one choice, and Render draws them under the title. Update and Render take m_back as the
 * sign that the widgets exist, so it has to be made and cleared together with the others.
 */
#include "Gamestates/Menu/GS_Info.h"

#include "Gamestates/Menu/GS_About.h"
#include "Gamestates/Menu/GS_Help.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/PlatformServices.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "quarn/video/driver/IVideoDriver.h"

std::string GS_Info::s_socialPageAddress = "https://www.kvgame.example/community";

namespace {

CButtonSpr* infoMenuButton(int frame, int pressed, int caption) {
    CButtonSpr* button = new CButtonSpr(0, 0, GS_BaseMenu::pNewButtonsSpr, frame, pressed, caption, 1, 16, 0, 0);
    button->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    const quarn::core::rect<short>& area = button->GetRect();
    const int x1 = area.UpperLeftCorner.X, x2 = area.LowerRightCorner.X;
    // Shifts the caption left in proportion to the button: edges at 100 and 300 give -150 + 10 =
    // -140.
    button->SetTextOffset(-(x2 / 2) + (x2 - x1) / 20, 0);
    return button;
}

} // namespace

GS_Info::~GS_Info() { deleteWidgets(); }

int GS_Info::Create() {
    GS_BaseMenu::Create();
    m_help = infoMenuButton(6, 10, HELP_TEXT);
    m_about = infoMenuButton(7, 11, ABOUT_TEXT);
    quarn::core::rect<short> area;
    if (pNewButtonsSpr)
        pNewButtonsSpr->GetFrameRect(area, 8, 0, 0, 0, 0, 0);
    const int x1 = area.UpperLeftCorner.X, y1 = area.UpperLeftCorner.Y, y2 = area.LowerRightCorner.Y;
    // The icon is placed from the rectangle of frame 8, the link button's own frame: 10 in from
    // the left and a quarter of the height down, so y 200 to 240 puts it at 210.
    const CButtonSprIcon::SIcon icon = {x1 + 10, y1 + (y2 - y1) / 4, pNewButtonsSpr, LINK_ICON, LINK_ICON};
    m_link = new CButtonSprIcon(0, 0, pNewButtonsSpr, 8, 12, icon, -1, 1);
    m_link->m_priority = BUTTON_PRIORITY;
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_back->m_priority = BUTTON_PRIORITY;
    return 1;
}

// Clearing each pointer lets the destructor run after Release without a second delete, and makes
// Update and Render return early.
void GS_Info::deleteWidgets() {
    delete m_help;
    m_help = nullptr;
    delete m_about;
    m_about = nullptr;
    delete m_link;
    m_link = nullptr;
    delete m_back;
    m_back = nullptr;
}

void GS_Info::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
}

void GS_Info::Update() {
    GS_BaseMenu::Update();
    if (!m_back)
        return;
    m_back->Update();
    m_link->Update();
    m_about->Update();
    m_help->Update();
    Application* app = Application::GetInstance();
    // With several presses in one update the first in this order wins. The choice comes last, so
    // no member is used after the stack has changed.
    if (m_about->Pressed())
        app->PushState(new GS_About());
    else if (m_help->Pressed())
        app->PushState(new GS_Help());
    else if (m_link->Pressed())
        openBrowser(s_socialPageAddress.c_str());
    else if (m_back->Pressed())
        app->PopState();
}

void GS_Info::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver || !m_back)
        return;
    driver->beginScene2D();
    m_back->Draw(255);
    m_about->Draw(255);
    m_help->Draw(255);
    m_link->Draw(255);
    DrawMenuTitle(TITLE_TEXT);
    driver->endScene2D();
}
