/*
 * Shows one wrapped message with an OK button and decides where OK leads. The constructors wrap
 * the text at once, Create adds the button, and Update acts on its press: a plain panel is popped,
 * while one that leaves to the menus rebuilds the state stack according to whether a match is on
 * it. Render draws the frame, the text and the button in that order, so the later ones lie on top.
 */
#include "Gamestates/Menu/GS_MsgPanel.h"

#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

GS_MsgPanel::GS_MsgPanel(int textId, bool leaveToMenus) : GS_BaseMenu(false), m_textId(textId), m_leaveToMenus(leaveToMenus) {
    wrap(menu::Text(textId));
}

// A null text becomes an empty one, because wrap measures its argument with strlen.
GS_MsgPanel::GS_MsgPanel(const char* text, bool leaveToMenus) : GS_BaseMenu(false), m_textId(0), m_leaveToMenus(leaveToMenus) {
    wrap(text ? text : "");
}

GS_MsgPanel::~GS_MsgPanel() { delete m_ok; }

void GS_MsgPanel::wrap(const char* text) {
    CFont* font = menu::Font(FONT);
    if (!font) {
        m_wrapped = text;
        return;
    }
    // Lines may be 100 narrower than the panel's frame, so a frame 400 wide wraps at 300; without
    // the sheet the screen width takes its place.
    const int width = (pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(FRAME) : SCR_W) - 100;
    // The buffer holds the text and its terminator and no more, so the split has to fit in the
    // original length.
    std::vector<char> out(std::strlen(text) + 1);
    font->SplitText(text, out.data(), width, ' ');
    m_wrapped = out.data();
}

int GS_MsgPanel::Create() {
    GS_BaseMenu::Create();
    m_ok = new CButtonSpr(0, 0, pNewButtonsSpr, 168, 169, OK_TEXT, 1, 17, 0, 0);
    m_ok->m_priority = BUTTON_PRIORITY;
    m_ok->ChangeTextSprite(true);
    return 1;
}

void GS_MsgPanel::Release() {
    GS_BaseMenu::Release();
    delete m_ok;
    m_ok = nullptr;
}

void GS_MsgPanel::Update() {
    GS_BaseMenu::Update();
    if (!m_ok)
        return;
    m_ok->Update();
    if (!m_ok->Pressed())
        return;
    Application* app = Application::GetInstance();
    if (!m_leaveToMenus) {
        app->PopState();
        return;
    }
    if (app->IsStateActive(menu::KIND_MATCH)) {
        app->ClearStateStack();
        app->PushState(new GS_MenuLoading(true));
        app->SetRebuildMultiplayerMenus(true);
        return;
    }
    // The old main menu gives way to the fresh one rather than staying under
    // it, so leaving the online screens again and again keeps the stack's depth.
    app->PopStateToLoading();
    // Only a main menu on top is replaced; over another state, or an empty stack, the new one is
    // pushed.
    if (gxGameState* top = app->CurrentState(); top && top->isKindOf(menu::KIND_MAIN_MENU))
        app->ChangeState(new GS_MainMenu(), true);
    else
        app->PushState(new GS_MainMenu());
    app->UpdateMultiplayerStates();
}

void GS_MsgPanel::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (pNewButtonsSpr) {
        const int h = pNewButtonsSpr->GetFrameHeight(FRAME);
        pNewButtonsSpr->PaintFrame(FRAME, GetXPosFromY((SCR_H - h) / 2), (SCR_H - h) / 2, 0, 0, 0, 255);
    }
    menu::DrawText(m_wrapped.c_str(), FONT, SCR_W / 2, SCR_H / 2, 17, 255);
    if (m_ok)
        m_ok->Draw(255);
    driver->endScene2D();
}
