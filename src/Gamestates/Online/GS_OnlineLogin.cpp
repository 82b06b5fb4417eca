/*
 * Collects a user name and password and hands them to the login panel. The manager holds the real
 * values; the text fields edit them through the on-screen keyboard, and the copies kept here are
 * just for drawing. Update works in two modes: with the keyboard shown it copies the edited text
 * to the manager, otherwise it polls the buttons. Button presses become a pending action, which a
 * remembered password also sets during Create, so that login starts by itself. Resume clears that
 * action, which makes a new attempt possible.
 */
#include "Gamestates/Online/GS_OnlineLogin.h"

#include "Gamestates/Online/GS_OnlineLoginPanel.h"
#include "Gamestates/Online/KestrelManager.h"

#include "Gamestates/Menu/CPanel.h"
#include "Gamestates/Menu/MenuText.h"
#include "Multiplayer/RTSMpManager.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/PlatformServices.h"
#include "Application/WKeyboardInput.h"
#include "Application/WTextInput.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "Online/KestrelApi.h"
#include "quarn/video/driver/IVideoDriver.h"

// Shared by all instances. While it is empty, the two page buttons just log a warning.
std::string GS_OnlineLogin::s_accountPageUrl;

namespace {

const quarn::video::SColor FIELD_COLOUR(0xCC, 0xA8, 0x9B, 0x54);

KestrelManager* manager() { return KestrelManager::Singleton; }

// A message panel over the top state.
void pushMessage(int textId) {
    CPanel* panel = new CPanel();
    panel->SetActive(0, textId, nullptr);
    Application::GetInstance()->PushState(panel);
}

} // namespace

GS_OnlineLogin::GS_OnlineLogin() : GS_BaseMenu(false) {}

// Release has already deleted and nulled the buttons if it ran. The keyboard and the text fields
// outlive Release and are freed here.
GS_OnlineLogin::~GS_OnlineLogin() {
    for (CButtonSpr* button : {m_back, m_login, m_remember, m_pageA, m_pageB})
        delete button;
    delete m_keyboard;
    delete m_nameField;
    delete m_passwordField;
}

// The index must be 0 to 4, and the pointers are null before Create and after Release.
CButtonSpr* GS_OnlineLogin::Buttons(int i) {
    CButtonSpr* const all[5] = {m_back, m_login, m_remember, m_pageA, m_pageB};
    return all[i];
}

// The order matters: the sheet gives the panel, the panel places the buttons, and the profile is
// loaded before the fields are set up from the manager's name and password.
int GS_OnlineLogin::Create() {
    GS_BaseMenu::Create();
    // The local road is not the one to rebuild after an online match.
    MpManager::SMenuPath& path = RTSMpManager::Singleton().GetMenuPath();
    path.localPlay = false;
    path.wifiPlay = false;
    path.offline = false;
    // Release keeps the keyboard, so a second Create reuses it. The same goes for the two text
    // fields below.
    if (!m_keyboard)
        m_keyboard = new WKeyboardInput();
    m_keyboard->Init(0, 300, 1024, 450);
    m_keyboard->SetMaxTextLength(MAX_LENGTH);

    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (sprites)
        sprites->LoadSprite(IN_GAME_SHEET, "rts_menu_in_game.tga", false);
    m_menuSprite = sprites ? sprites->GetSprite(IN_GAME_SHEET) : nullptr;

    // The login panel's frame, or the middle of the screen without the sheet.
    CSprite::TRect16 panel(short(SCR_W / 2 - 300), short(SCR_H / 4), short(SCR_W / 2 + 300), short(SCR_H / 2));
    // A frame index is valid only below the frame count; otherwise the rectangle from the screen
    // size stays in use.
    if (m_menuSprite && m_menuSprite->GetFrameCount() > PANEL_FRAME)
        m_menuSprite->GetFrameRect(panel, PANEL_FRAME, 0, 0, 0, 0, 0);
    CSprite* buttons = pNewButtonsSpr;
    const int loginWidth = buttons ? buttons->GetFrameWidth(118) : 0;
    m_login = new CButtonSpr(panel.getCenter().X - loginWidth / 2, panel.LowerRightCorner.Y + 8, buttons, 118, 119,
                             LOGIN_TEXT, 1, 17, loginWidth / 10, 0);
    // Without a usable sheet the height would be 0 and the three buttons would lie on top of each
    // other, hence the 50.
    const int rowHeight = buttons && buttons->GetFrameHeight(24) > 0 ? buttons->GetFrameHeight(24) : 50;
    // The login button starts 8 pixels below the panel, so 16 plus its height leaves another 8
    // below it.
    const int bottom = panel.LowerRightCorner.Y + 16 + (buttons ? buttons->GetFrameHeight(118) : 0);
    m_remember = new CButtonSpr(0, 0, buttons, 24, 29, REMEMBER_TEXT, 1, 17, 0, 0);
    m_pageA = new CButtonSpr(0, 0, buttons, 24, 29, PAGE_A_TEXT, 1, 17, 0, 0);
    m_pageB = new CButtonSpr(0, 0, buttons, 24, 29, PAGE_B_TEXT, 1, 17, 0, 0);
    int row = 0;
    for (CButtonSpr* button : {m_remember, m_pageA, m_pageB}) {
        // Built at the origin: centred under the panel from there.
        const quarn::core::rect<short>& area = button->GetRect();
        // With bottom at 500 and rows of 50, the three buttons get their top edges at 500, 550 and
        // 600.
        button->SetPos(panel.getCenter().X - area.getCenter().X, bottom + row++ * rowHeight - area.UpperLeftCorner.Y);
    }
    m_back = new CButtonSpr(0, 0, buttons, 67, 68, -1, 3, 17, 0, 0);
    for (int i = 0; i < 5; ++i)
        Buttons(i)->m_priority = BUTTON_PRIORITY;

    if (KestrelManager* online = manager()) {
        online->LoadProfile();
        InitTextFields();
        // The submission waits for the first Update, because the text fields do not exist yet at
        // this point.
        if (online->m_rememberPassword)
            m_pendingAction = ACTION_SUBMIT;
    }
    if (!m_nameField)
        m_nameField = new WTextInput();
    if (!m_passwordField)
        m_passwordField = new WTextInput();
    // Read after InitTextFields, which may have wiped the password, so the field starts with what
    // the manager now holds.
    const std::string name = manager() ? manager()->m_username : std::string();
    const std::string password = manager() ? manager()->m_password : std::string();
    m_nameField->Init(name.c_str(), m_nameRect.UpperLeftCorner.X, m_nameRect.UpperLeftCorner.Y,
                      m_nameRect.getWidth(), m_nameRect.getHeight(), false, m_keyboard, MAX_LENGTH);
    m_passwordField->Init(password.c_str(), m_passwordRect.UpperLeftCorner.X, m_passwordRect.UpperLeftCorner.Y,
                          m_passwordRect.getWidth(), m_passwordRect.getHeight(), true, m_keyboard, MAX_LENGTH);
    m_nameField->Enable();
    m_passwordField->Enable();
    return 1;
}

// The name field spans the panel frame's modules n-4 to n-3, the password
// field has its size and starts at module n-2; the labels stand on module
// n-8's row. A sheet without those modules gets two fields side by side.
void GS_OnlineLogin::InitTextFields() {
    const int n = m_menuSprite && m_menuSprite->GetFrameCount() > PANEL_FRAME
                      ? m_menuSprite->GetFrameFModuleCount(PANEL_FRAME)
                      : 0;
    // Eight is the least that works, as the label's module is n-8. With n = 10 the name field runs
    // from module 6 to 7, the password field starts at 8 and the labels use module 2.
    if (n >= 8) {
        const int first = m_menuSprite->GetFrameFirstFModule(PANEL_FRAME);
        auto x = [&](int k) { return m_menuSprite->GetFModuleOffsetX(first + k); };
        auto y = [&](int k) { return m_menuSprite->GetFModuleOffsetY(first + k); };
        const int w = x(n - 3) - x(n - 4), h = y(n - 3) - y(n - 4);
        m_nameRect = quarn::core::rect<int>(x(n - 4), y(n - 4), x(n - 4) + w, y(n - 4) + h);
        // Takes the name field's top and not its own module's, so both fields share a row;
        // DrawFields relies on that by using one y for both.
        m_passwordRect = quarn::core::rect<int>(x(n - 2), y(n - 4), x(n - 2) + w, y(n - 4) + h);
        m_labelY = y(n - 8);
    } else {
        const int w = SCR_W / 4, h = SCR_H / 12, top = SCR_H / 3;
        // On a screen 1024 wide each field is 256 wide: the name runs from 246 to 502 and the
        // password from 522 to 778, with 20 pixels between them.
        m_nameRect = quarn::core::rect<int>(SCR_W / 2 - w - 10, top, SCR_W / 2 - 10, top + h);
        m_passwordRect = quarn::core::rect<int>(SCR_W / 2 + 10, top, SCR_W / 2 + 10 + w, top + h);
        m_labelY = top - h / 2;
    }
    KestrelManager* online = manager();
    // A password that is not to be remembered is dropped each time the screen is created, before
    // the fields are filled.
    if (online && !online->m_rememberPassword)
        KestrelWipe(online->m_password);
    RefreshCopies();
}

// Refreshes the strings that are drawn. The password copy takes over the length alone: six
// characters become six asterisks. Both copies stop at MAX_LENGTH.
void GS_OnlineLogin::RefreshCopies() {
    KestrelManager* online = manager();
    m_nameCopy = online ? online->m_username.substr(0, MAX_LENGTH) : std::string();
    m_passwordCopy.assign(online ? std::min<size_t>(online->m_password.size(), MAX_LENGTH) : 0, '*');
}

// Buttons leave the touch events before they are deleted, so no event can reach a freed one. The
// keyboard and fields are merely unregistered, because Create uses them again.
void GS_OnlineLogin::Release() {
    GS_BaseMenu::Release();
    for (CButtonSpr** button : {&m_back, &m_login, &m_remember, &m_pageA, &m_pageB}) {
        if (*button)
            TouchScreenBase::UnRegisterForEvents(*button);
        delete *button;
        *button = nullptr;
    }
    if (m_keyboard) {
        m_keyboard->UnRegisterTouchEvent();
        m_keyboard->LostForcus();
    }
    TouchScreenBase::UnRegisterForEvents(m_nameField);
    TouchScreenBase::UnRegisterForEvents(m_passwordField);
}

void GS_OnlineLogin::Resume() {
    // Submit's action stays set while another state is on top. If it were not cleared here, the
    // next update would submit again at once.
    m_pendingAction = ACTION_NONE;
    GS_BaseMenu::Resume();
    // A failed login has emptied the password.
    if (m_passwordField && manager())
        m_passwordField->SetText(manager()->m_password.c_str());
    RefreshCopies();
}

// Runs once for each change of the keyboard's visibility. While it is shown, the buttons take no
// touches, so typing cannot press one behind it; when it goes, only the enabled ones are
// registered again.
void GS_OnlineLogin::OnKeyboardShown(bool shown) {
    m_keyboardShown = shown;
    if (shown) {
        m_keyboard->RegisterTouchEvent();
        for (int i = 0; i < 5; ++i)
            TouchScreenBase::UnRegisterForEvents(Buttons(i));
        if (manager() && manager()->m_password.empty())
            m_passwordField->SetText("");
        return;
    }
    m_keyboard->UnRegisterTouchEvent();
    for (int i = 0; i < 5; ++i)
        if (Buttons(i)->IsEnabled())
            TouchScreenBase::RegisterForEvents(Buttons(i));
}

// Every path pushes a state, either a message or the login panel. Update depends on this, since it
// is the return from that state that clears the pending action.
void GS_OnlineLogin::Submit() {
    KestrelManager* online = manager();
    Application* app = Application::GetInstance();
    if (!online || online->m_username.empty()) {
        pushMessage(NO_NAME_TEXT);
        return;
    }
    if (online->m_password.empty()) {
        pushMessage(NO_PASSWORD_TEXT);
        return;
    }
    app->PushState(new GS_OnlineLoginPanel(online->m_username.c_str(), online->m_password.c_str()));
}

void GS_OnlineLogin::Update() {
    GS_BaseMenu::Update();
    KestrelManager* online = manager();
    // Compares with the last known visibility, so the registration work is done on a change and
    // not in each update.
    if (m_keyboard->IsShow() != m_keyboardShown)
        OnKeyboardShown(m_keyboard->IsShow());
    if (m_keyboard->IsShow()) {
        m_keyboard->Update();
        WTextInput* edited = m_keyboard->GetCurrentTextBox();
        if (online && edited) {
            // Any box other than the password field counts as the name.
            std::string& target = edited == m_passwordField ? online->m_password : online->m_username;
            // Assignment may move the string to a new buffer and free the old one with its
            // characters still in it, so the wipe comes first.
            KestrelWipe(target);
            target = edited->GetText();
        }
        RefreshCopies();
        // Buttons and pending actions wait until the keyboard is closed.
        return;
    }
    for (int i = 0; i < 5; ++i)
        Buttons(i)->Update();
    // One press is taken per update, with login ahead of the page buttons and those ahead of the
    // remember switch.
    if (m_login->Pressed())
        m_pendingAction = ACTION_SUBMIT;
    else if (m_pageA->Pressed() || m_pageB->Pressed())
        m_pendingAction = ACTION_ACCOUNT_PAGE;
    else if (m_remember->Pressed() && online)
        online->m_rememberPassword = !online->m_rememberPassword;

    if (m_pendingAction == ACTION_SUBMIT) {
        // Stays set until this screen resumes: the panel or message is on top.
        Submit();
        return;
    }
    if (m_pendingAction == ACTION_ACCOUNT_PAGE) {
        // Cleared at once, unlike a submission: no state is pushed here, so there is no Resume to
        // do it and the page would open again in each update.
        m_pendingAction = ACTION_NONE;
        if (s_accountPageUrl.empty())
            CGameLog::warning("online login: no account page is set");
        else
            openVelune(s_accountPageUrl.c_str(), Application::GetInstance()->GetLanguage());
    }
    if (m_back->Pressed())
        Application::GetInstance()->PopState();
}

// Draws from the copies, never from the manager's password.
void GS_OnlineLogin::DrawFields() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    for (const quarn::core::rect<int>* area : {&m_nameRect, &m_passwordRect})
        Application::FillRectangle(driver, FIELD_COLOUR, *area);
    menu::DrawText(menu::Text(NAME_LABEL_TEXT), 0, m_nameRect.getCenter().X, m_labelY, CFont::FLAG_CENTER, 255);
    menu::DrawText(menu::Text(PASSWORD_LABEL_TEXT), 0, m_passwordRect.getCenter().X, m_labelY, CFont::FLAG_CENTER,
                   255);
    std::string name = m_nameCopy;
    // The name is shortened to nine tenths of its field for display alone: a field 256 wide allows
    // 230 pixels. The stored name keeps its length.
    if (CFont* font = menu::Font(0))
        name = CTable::FitText(font, name.c_str(), m_nameRect.getWidth() * 9 / 10);
    const int y = m_nameRect.getCenter().Y;
    menu::DrawText(name.c_str(), 0, m_nameRect.getCenter().X, y, CFont::FLAG_CENTER, 255);
    menu::DrawText(m_passwordCopy.c_str(), 0, m_passwordRect.getCenter().X, y, CFont::FLAG_CENTER, 255);
    // The cursor blinks once a second: at time 2300 the remainder is 300 and it shows, at 2700 it
    // is 700 and it does not.
    if (m_keyboard->IsShow() && app->GetCurrentTime() % 1000 < 500) {
        WTextInput* edited = m_keyboard->GetCurrentTextBox();
        const quarn::core::rect<int>& area = edited == m_passwordField ? m_passwordRect : m_nameRect;
        // Measures the shortened name, so the cursor sits at the end of what is visible.
        const std::string& text = edited == m_passwordField ? m_passwordCopy : name;
        CFont* font = menu::Font(0);
        quarn::s32 width = 0, height = 0;
        if (font)
            font->GetStringSize(text.c_str(), &width, &height);
        // The text is centred, so its end lies half its width to the right: text 100 wide centred
        // on 300 puts the cursor at 355. Without a font the width stays 0.
        menu::DrawText("_", 0, area.getCenter().X + width / 2 + 5, y, CFont::FLAG_CENTER, 255);
    }
}

void GS_OnlineLogin::Render() {
    GS_BaseMenu::Render();
    Application* app = Application::GetInstance();
    // Below a panel only the menu background shows.
    if (app->CurrentState() != this)
        return;
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_keyboard->IsShow()) {
        m_keyboard->Draw();
    } else {
        for (int i = 0; i < 5; ++i)
            Buttons(i)->Draw(255);
        if (manager() && manager()->m_rememberPassword && m_menuSprite) {
            const quarn::core::rect<short>& toggle = m_remember->GetRect();
            // The mark is set in from the button's right edge by the button's height: a right edge
            // at 600 and a height of 40 give x = 560.
            m_menuSprite->PaintFrame(CHECK_FRAME, toggle.LowerRightCorner.X - toggle.getHeight(),
                                     toggle.getCenter().Y, 0, 0, 0, 255);
        }
    }
    // The panel comes before the fields, which would otherwise be covered by it, and both appear
    // with or without the keyboard.
    if (m_menuSprite && m_menuSprite->GetFrameCount() > PANEL_FRAME)
        m_menuSprite->PaintFrame(PANEL_FRAME, 0, 0, 0, 0, 0, 255);
    DrawFields();
    driver->endScene2D();
}
