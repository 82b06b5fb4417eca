/*
 * Shows the rolling credits over a darkened menu background, with a back button that leaves the
 * screen. The base's scroll bar is switched on in Create, and its drag distance is passed to the
 * credits on each Update.
 */
#include "Gamestates/Menu/GS_About.h"

#include "Gamestates/Menu/CButtonAbout.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CScrollBar.h"
#include "quarn/video/driver/IVideoDriver.h"

GS_About::~GS_About() { deleteWidgets(); }

int GS_About::Create() {
    GS_BaseMenu::Create();
    m_credits = new CButtonAbout(SCR_W / 2, SCR_H / 2, SCR_W - 40, FIRST_TEXT, LAST_TEXT + 1, false, 0, SCR_W);
    m_credits->SetSpeed(SPEED);
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_back->m_priority = BUTTON_PRIORITY;
    if (m_scrollBar)
        m_scrollBar->SetEnabled(true);
    return 1;
}

// Runs from both Release and the destructor, so the pointers have to be null after the first run.
void GS_About::deleteWidgets() { deleteOwned(m_credits, m_back); }

void GS_About::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
}

void GS_About::Update() {
    // The base comes first because it refreshes m_scrollDelta, which AddScroll uses below.
    GS_BaseMenu::Update();
    // Both widgets are created together, so testing one covers both.
    if (!m_back)
        return;
    m_back->Update();
    m_credits->AddScroll(m_scrollDelta);
    m_credits->Update();
    if (m_back->Pressed())
        Application::GetInstance()->PopState();
}

void GS_About::Render() {
    GS_BaseMenu::Render();
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver || !m_back)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 100), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    DrawMenuTitle(TITLE_TEXT);
    m_back->Draw(255);
    m_credits->Draw(255);
    driver->endScene2D();
}
