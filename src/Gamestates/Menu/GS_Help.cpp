/*
 * Shows the help text one page at a time. Create builds the arrows and the back button and starts
 * at page 0, Update moves the page number and keeps the arrows' enabled state in step with it, and
 * Render derives both text numbers from the page. An arrow is drawn only while it is enabled.
 */
#include "Gamestates/Menu/GS_Help.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace {

const quarn::u32 HELP_TITLE_FONT = 0x09FEF15C, HELP_BODY_FONT = 0x05000000;

CButtonSpr* helpButton(int frame, int pressed, int type) {
    CButtonSpr* made = new CButtonSpr(0, 0, GS_BaseMenu::pNewButtonsSpr, frame, pressed, -1, type, 17, 0, 0);
    made->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    return made;
}

} // namespace

GS_Help::~GS_Help() { deleteWidgets(); }

int GS_Help::Create() {
    GS_BaseMenu::Create();
    m_page = 0;
    m_previous = helpButton(37, 38, 7);
    m_previous->SetEnabled(false);
    m_next = helpButton(41, 42, 7);
    // The page title is set level with the arrows: a button from y 20 to y 60 gives 20 + 40 / 2 =
    // 40.
    const quarn::core::rect<short>& area = m_previous->GetRect();
    m_titleY = area.UpperLeftCorner.Y + (area.LowerRightCorner.Y - area.UpperLeftCorner.Y) / 2;
    m_back = helpButton(67, 68, 3);
    return 1;
}

void GS_Help::deleteWidgets() { deleteOwned(m_previous, m_next, m_back); }

void GS_Help::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
}

void GS_Help::Update() {
    GS_BaseMenu::Update();
    if (!m_back)
        return;
    m_previous->Update();
    m_next->Update();
    m_back->Update();
    // At most one step per update. The page tests keep the number within 0 and LAST_PAGE: going
    // back from page 1 gives 0, which disables this arrow and enables the other.
    if (m_previous->Pressed() && m_page > 0) {
        --m_page;
        m_previous->SetEnabled(m_page != 0);
        m_next->SetEnabled(true);
    } else if (m_next->Pressed() && m_page < LAST_PAGE) {
        ++m_page;
        m_previous->SetEnabled(true);
        m_next->SetEnabled(m_page < LAST_PAGE);
    }
    if (m_back->Pressed())
        Application::GetInstance()->PopState();
}

void GS_Help::Render() {
    GS_BaseMenu::Render();
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver || !m_back)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 100), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    DrawMenuTitle(TITLE_TEXT);
    if (m_previous->IsEnabled())
        m_previous->Draw(255);
    if (m_next->IsEnabled())
        m_next->Draw(255);
    // Titles and bodies alternate from FIRST_PAGE_TEXT on: page 3 has its title at 5126 and its
    // body at 5127.
    menu::DrawText(menu::Text(PageTitle(m_page)), HELP_TITLE_FONT, SCR_W / 2, m_titleY, 17, 255);
    if (CFont* font = menu::Font(HELP_BODY_FONT)) {
        const char* body = menu::Text(PageBody(m_page));
        // The body is read-only, so SplitText gets a buffer of its own to write to.
        std::vector<char> wrapped(std::strlen(body) + 1);
        font->SplitText(body, wrapped.data(), SCR_W - 40, ' ');
        font->DrawString(wrapped.data(), SCR_W / 2, SCR_H / 2, 17, 255);
    }
    m_back->Draw(255);
    driver->endScene2D();
}
