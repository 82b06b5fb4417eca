/*
 * Lets the player set the interface opacity and see the result at once. The constructor keeps the
 * settings as they were, Create lays out the preview with the slider below it, and Update copies
 * the slider's value into the shared settings, from which Render takes the preview's alpha. So the
 * preview follows the slider through the settings and not directly. Leaving by OK writes them out;
 * leaving by back restores the kept values.
 */
#include "Gamestates/Menu/GS_Hud.h"

#include "Gamestates/Menu/GS_Options.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CSlider.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {

const int HUD_BAR = 178;
const quarn::u32 HUD_LABEL_FONT = 0x1000000;

} // namespace

GS_Hud::GS_Hud() : GS_BaseMenu(false) {
    // Taken here, before Create builds the slider, so that no change made on this screen can get
    // into the values back restores.
    if (const CGameSettings* settings = CGameSettings::instance()) {
        m_savedOpacity = settings->m_interfaceOpacity;
        m_savedAutoRotate = settings->m_freeOrientation;
    }
}

GS_Hud::~GS_Hud() { deleteWidgets(); }

int GS_Hud::Create() {
    GS_BaseMenu::Create();
    CSpriteManager* sprites = CSpriteManager::Singleton;
    CSprite* sheet = sprites ? sprites->GetSprite(IN_GAME_SHEET) : nullptr;
    m_previewInstance = new CSpriteInstance(0, 0, sheet);
    const int fh = GS_Options::MenuButtonHeight();
    // Top of the preview: two button heights plus a margin, so a height of 40 gives 110, or 130 on
    // a large screen.
    const int a = 2 * fh + (GS_Options::LargeScreen() ? 50 : 30);
    m_preview = new CButtonSpr(-1, m_previewInstance, PREVIEW_FRAME, PREVIEW_FRAME, -1, 1, 17, 0, 0);
    m_preview->StackSprite(sheet, PREVIEW_OVERLAY, PREVIEW_OVERLAY);
    m_preview->m_priority = 6;
    m_preview->SetPressSound(1);
    m_preview->SetEnabled(false);
    const int previewW = sheet ? sheet->GetFrameWidth(PREVIEW_FRAME) : 0;
    const int previewH = sheet ? sheet->GetFrameHeight(PREVIEW_FRAME) : 0;
    m_previewX = (SCR_W - previewW) / 2;
    m_previewY = a;
    const CFont* font = menu::Font(HUD_LABEL_FONT);
    const float line = font ? float(font->GetLineHeight()) : 0.f;
    const int x = (SCR_W - (pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(HUD_BAR) : 0)) >> 1;
    // The slider goes under the preview with room for its label: a at 110, a line height of 20 and
    // a preview height of 50 give 110 + 28 + 70 + 10 = 218.
    const int y = int(float(a) + line * 1.4f + float(previewH) * 1.4f) + 10;
    const CGameSettings* settings = CGameSettings::instance();
    m_opacitySlider = new CSlider(x, y, pNewButtonsSpr, 178, 179, 180, 181, 0.5f, 1.f,
                                  settings ? settings->m_interfaceOpacity : 0.75f, 2, 40, false);
    m_opacitySlider->m_priority = BUTTON_PRIORITY;
    m_okButton = GS_Options::MakeOkButton();
    m_backButton = GS_Options::MakeBackButton();
    return 1;
}

// The preview was built on m_previewInstance, so it goes before the instance does.
void GS_Hud::deleteWidgets() { deleteOwned(m_opacitySlider, m_preview, m_previewInstance, m_backButton, m_okButton); }

void GS_Hud::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
}

void GS_Hud::Update() {
    GS_BaseMenu::Update();
    if (!m_okButton)
        return;
    m_opacitySlider->Update();
    m_backButton->Update();
    m_okButton->Update();
    CGameSettings* settings = CGameSettings::instance();
    // Written only when the value differs, and in memory only; the file waits for OK.
    if (settings && m_opacitySlider->GetValue() != settings->m_interfaceOpacity)
        settings->m_interfaceOpacity = m_opacitySlider->GetValue();
    Application* app = Application::GetInstance();
    // The return keeps a back press in the same update from undoing what was just saved and
    // popping a second state.
    if (m_okButton->Pressed()) {
        if (settings)
            settings->Save();
        app->PopState();
        return;
    }
    if (m_backButton->Pressed()) {
        if (settings) {
            // Both values go back before ResetOrientation is called, so that it runs with the
            // restored switch in place.
            settings->m_interfaceOpacity = m_savedOpacity;
            settings->m_freeOrientation = m_savedAutoRotate;
        }
        app->ResetOrientation();
        app->PopState();
    }
}

void GS_Hud::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver || !m_okButton)
        return;
    const CGameSettings* settings = CGameSettings::instance();
    driver->beginScene2D();
    DrawBackgroundEcran(TITLE_TEXT, true);
    const int lift = GS_Options::LargeScreen() ? 60 : 30;
    menu::DrawText(menu::Text(OPACITY_TEXT), HUD_LABEL_FONT, m_opacitySlider->GetPosX() + 10,
                   m_opacitySlider->GetPosY() - lift, 0, 255);
    m_opacitySlider->Draw(255);
    // The alpha is cut to a whole number: 0.75 gives 191, 1 gives 255.
    m_preview->DrawWithOffset(m_previewX, m_previewY, PreviewAlpha(settings ? settings->m_interfaceOpacity : 0.75f));
    m_backButton->Draw(255);
    m_okButton->Draw(255);
    driver->endScene2D();
}
