/*
 * Edits three control settings: an on/off switch, the scroll speed and the control scheme. The
 * switch and the slider write to the shared CGameSettings as soon as they change, while the scheme
 * stays in m_chosenScheme until ok is pressed. Ok stores the scheme, saves the settings and pops
 * the screen. Back pops without saving: the scheme is dropped, but the other two changes remain in
 * the settings in memory.
 */
#include "Gamestates/Menu/GS_Controls.h"

#include "Gamestates/Menu/GS_Options.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CButtonText.h"
#include "Interface/Widgets/CSlider.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace {

// The bar frame's width centres the slider. Create passes the same 178 to CSlider as a literal, so
// the two have to change together.
const int CONTROLS_BAR = 178, CONTROLS_SCHEME_PRESSED = 228;
const quarn::u32 CONTROLS_LABEL_FONT = 0x1000000;

// Read afresh by Create and Render, so the switch's label follows a change at the next draw.
// Missing settings count as off.
bool switchOn() {
    const CGameSettings* settings = CGameSettings::instance();
    return settings && settings->m_optionFlag7;
}

} // namespace

GS_Controls::GS_Controls() : GS_BaseMenu(false) {
    // Copied once: a scheme changed elsewhere while this screen is open is not picked up.
    if (const CGameSettings* settings = CGameSettings::instance())
        m_chosenScheme = settings->m_controlScheme;
}

GS_Controls::~GS_Controls() { deleteWidgets(); }

int GS_Controls::Create() {
    GS_BaseMenu::Create();
    const bool large = GS_Options::LargeScreen();
    const int fh = GS_Options::MenuButtonHeight();
    // One and a half button heights, cut to a whole number: 40 gives 60, 35 gives 52.
    const int hb = int(float(fh) * 1.5f);
    const int frame = switchOn() ? SWITCH_ON_FRAME : SWITCH_OFF_FRAME;
    // The pressed frame is taken as the one right after the normal frame, so the sheet must keep
    // each such pair together.
    m_attackMoveToggle = new CButtonSpr(large ? 660 : 330, hb, pNewButtonsSpr, frame, frame + 1, -1, 1, 17, 0, 0);
    m_attackMoveToggle->ChangeTextSprite(true);
    m_attackMoveToggle->SetFrame(frame, -1);

    // On a small screen with a button height of 40, the slider lands at 40 + 60 + 20 = 120 and the
    // scheme buttons below at 120 + 20 + 40 = 180.
    const int ys = fh + hb + (large ? 40 : 20);
    const int x = (SCR_W - (pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(CONTROLS_BAR) : 0)) >> 1;
    const CGameSettings* settings = CGameSettings::instance();
    m_scrollSpeedSlider = new CSlider(x, ys, pNewButtonsSpr, 178, 179, 180, 181, 0.6f, 1.9f,
                                      settings ? settings->m_scrollSensitivity : 1.4f, 2, 40, false);
    m_scrollSpeedSlider->m_priority = BUTTON_PRIORITY;
    m_schemeLabel = new CButtonText(x + 10, ys + fh / 2, SCHEME_TEXT, false, 0, 0);

    const int yb = ys + fh / 2 + fh;
    const int w = pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(SCHEME_FRAME) : 0;
    // The two buttons stand one frame width either side of the centre. With a stored scheme other
    // than 1 or 2, neither starts out marked as chosen.
    m_scheme1Button = new CButtonSpr(SCR_W / 2 - w, yb, pNewButtonsSpr,
                                     m_chosenScheme == 1 ? SCHEME_CHOSEN_FRAME : SCHEME_FRAME, CONTROLS_SCHEME_PRESSED,
                                     SCHEME1_TEXT, 1, 17, 0, 0);
    m_scheme2Button = new CButtonSpr(SCR_W / 2 + w, yb, pNewButtonsSpr,
                                     m_chosenScheme == 2 ? SCHEME_CHOSEN_FRAME : SCHEME_FRAME, CONTROLS_SCHEME_PRESSED,
                                     SCHEME2_TEXT, 1, 17, 0, 0);
    m_scheme1Button->m_priority = BUTTON_PRIORITY;
    m_scheme2Button->m_priority = BUTTON_PRIORITY;
    // Update and Render test m_okButton alone to know that the widgets exist, so the others they
    // use without a check must be made before or along with it.
    m_okButton = GS_Options::MakeOkButton();
    m_backButton = GS_Options::MakeBackButton();
    return 1;
}

// Shared by Release and the destructor. A widget added to Create has to be listed here too, or it
// leaks.
void GS_Controls::deleteWidgets() {
    deleteOwned(m_attackMoveToggle, m_scrollSpeedSlider, m_schemeLabel, m_scheme1Button, m_scheme2Button, m_backButton,
                m_okButton);
}

void GS_Controls::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
}

void GS_Controls::Update() {
    GS_BaseMenu::Update();
    if (!m_okButton)
        return;
    m_attackMoveToggle->Update();
    m_scrollSpeedSlider->Update();
    m_backButton->Update();
    m_okButton->Update();
    m_scheme1Button->Update();
    m_scheme2Button->Update();
    CGameSettings* settings = CGameSettings::instance();
    // Compared on each update, so dragging takes effect at once, without waiting for ok.
    if (settings && m_scrollSpeedSlider->GetValue() != settings->m_scrollSensitivity)
        settings->m_scrollSensitivity = m_scrollSpeedSlider->GetValue();
    // Without settings a press changes nothing, and the frame stays in step with the label.
    if (m_attackMoveToggle->Pressed() && settings) {
        settings->m_optionFlag7 = !settings->m_optionFlag7;
        m_attackMoveToggle->SetFrame(settings->m_optionFlag7 ? SWITCH_ON_FRAME : SWITCH_OFF_FRAME, -1);
    }
    // Either button swaps the choice, once per update.
    if (m_scheme1Button->Pressed() || m_scheme2Button->Pressed()) {
        // Pressing the button already chosen swaps as well: with 1 chosen, either button gives 2.
        // A value other than 1 or 2 also becomes 2.
        m_chosenScheme = m_chosenScheme == 2 ? 1 : 2;
        m_scheme2Button->SetFrame(m_chosenScheme == 2 ? SCHEME_CHOSEN_FRAME : SCHEME_FRAME, -1);
        m_scheme1Button->SetFrame(m_chosenScheme == 2 ? SCHEME_FRAME : SCHEME_CHOSEN_FRAME, -1);
    }
    Application* app = Application::GetInstance();
    // Ok is tested first and returns, so ok and back completed in the same update pop one state,
    // not two.
    if (m_okButton->Pressed()) {
        if (settings) {
            settings->m_controlScheme = m_chosenScheme;
            settings->Save();
        }
        app->PopState();
        return;
    }
    if (m_backButton->Pressed())
        app->PopState();
}

void GS_Controls::Render() {
    // Drawn before the check, so the menu background still appears when the widgets are not there.
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver || !m_okButton)
        return;
    driver->beginScene2D();
    DrawBackgroundEcran(TITLE_TEXT, true);
    m_attackMoveToggle->Draw(255);
    if (CFont* font = menu::Font(CONTROLS_LABEL_FONT)) {
        const char* text = menu::Text(switchOn() ? SWITCH_ON_TEXT : SWITCH_OFF_TEXT);
        const quarn::core::rect<short>& area = m_attackMoveToggle->GetRect();
        // The label is fitted into the space left of the switch. With the left edge at 300, lines
        // wrap at 300 - 50 = 250 and the text is placed at x = 300 - 15 = 285, level with the
        // middle of the switch.
        const int left = area.UpperLeftCorner.X;
        std::vector<char> wrapped(std::strlen(text) + 1);
        font->SplitText(text, wrapped.data(), left - left / 6, ' ');
        font->DrawString(wrapped.data(), left - left / 20, (area.UpperLeftCorner.Y + area.LowerRightCorner.Y) / 2, 0x12,
                         255);
    }
    // The caption has no widget of its own: it is placed from the slider's position, 30 above it
    // on a small screen and 50 on a large one.
    const int lift = GS_Options::LargeScreen() ? 50 : 30;
    menu::DrawText(menu::Text(SPEED_TEXT), CONTROLS_LABEL_FONT, m_scrollSpeedSlider->GetPosX() + 10,
                   m_scrollSpeedSlider->GetPosY() - lift, 0, 255);
    m_scrollSpeedSlider->Draw(255);
    m_schemeLabel->Draw(255);
    m_scheme1Button->Draw(255);
    m_scheme2Button->Draw(255);
    m_backButton->Draw(255);
    m_okButton->Draw(255);
    driver->endScene2D();
}
