/*
 * Lets the player set three volumes and hear them before deciding. The m_applied values hold what
 * was last taken from the sliders; Update compares them with the sliders, passes on the
 * differences and then handles the two buttons. OK copies the applied values into the settings,
 * while back plays the settings' values again, so the settings stay the reference until OK. The
 * widgets exist between Create and Release, and m_okButton stands for all of them in the null
 * checks.
 */
#include "Gamestates/Menu/GS_AudioOptions.h"

#include "Gamestates/Menu/GS_Options.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CSlider.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {

const int AUDIO_BAR = 178, AUDIO_BAR_PRESSED = 179, AUDIO_KNOB = 180, AUDIO_KNOB_PRESSED = 181;
const int AUDIO_VOLUME_SOUND = 16, AUDIO_SILENT = 1;
const quarn::u32 AUDIO_LABEL_FONT = 0x1000000;

CSlider* volumeSlider(int x, int y, float value, int sound) {
    CSlider* slider = new CSlider(x, y, GS_BaseMenu::pNewButtonsSpr, AUDIO_BAR, AUDIO_BAR_PRESSED, AUDIO_KNOB, AUDIO_KNOB_PRESSED, 0.f, 1.f,
                                  value, 4, 40, false);
    slider->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    slider->SetPressSound(sound);
    return slider;
}

} // namespace

GS_AudioOptions::~GS_AudioOptions() { deleteWidgets(); }

int GS_AudioOptions::Create() {
    GS_BaseMenu::Create();
    const CGameSettings* settings = CGameSettings::instance();
    const int fh = GS_Options::MenuButtonHeight();
    // Stacks the sliders one button height plus 15 apart. On a small screen with a button height
    // of 40 they start at 80, 135 and 190.
    const int y0 = fh + (GS_Options::LargeScreen() ? 100 : 40);
    const int x = (SCR_W - (pNewButtonsSpr ? pNewButtonsSpr->GetFrameWidth(AUDIO_BAR) : 0)) >> 1;
    // Starting the applied values equal to the sliders keeps the first Update from sending volumes
    // nobody changed. The fixed numbers serve when there are no settings.
    m_appliedMaster = settings ? settings->m_masterVolume : 0.7f;
    m_appliedSfx = settings ? settings->m_soundVolume : 0.5f;
    m_appliedMusic = settings ? settings->m_musicVolume : 0.5f;
    m_masterSlider = volumeSlider(x, y0, m_appliedMaster, AUDIO_VOLUME_SOUND);
    m_sfxSlider = volumeSlider(x, y0 + fh + 15, m_appliedSfx, AUDIO_VOLUME_SOUND);
    m_musicSlider = volumeSlider(x, y0 + 2 * fh + 30, m_appliedMusic, AUDIO_SILENT);
    m_okButton = GS_Options::MakeOkButton();
    m_backButton = GS_Options::MakeBackButton();
    return 1;
}

// Called by Release and again by the destructor, so it relies on deleteOwned leaving the pointers
// null.
void GS_AudioOptions::deleteWidgets() { deleteOwned(m_backButton, m_okButton, m_sfxSlider, m_musicSlider, m_masterSlider); }

void GS_AudioOptions::Release() {
    deleteWidgets();
    GS_BaseMenu::Release();
}

void GS_AudioOptions::Update() {
    GS_BaseMenu::Update();
    if (!m_okButton)
        return;
    // The sliders must be updated before the comparisons below, so that a move is heard in the
    // same frame.
    m_masterSlider->Update();
    m_sfxSlider->Update();
    m_musicSlider->Update();
    m_backButton->Update();
    m_okButton->Update();
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    // Exact comparisons: only a slider that moved reaches the sound manager.
    if (m_masterSlider->GetValue() != m_appliedMaster) {
        m_appliedMaster = m_masterSlider->GetValue();
        if (sound)
            sound->SetMasterVolume(m_appliedMaster);
    }
    if (m_sfxSlider->GetValue() != m_appliedSfx) {
        m_appliedSfx = m_sfxSlider->GetValue();
        if (sound)
            sound->SetSoundVolume(EFFECT_MASK, m_appliedSfx);
    }
    if (m_musicSlider->GetValue() != m_appliedMusic) {
        m_appliedMusic = m_musicSlider->GetValue();
        // The adjustment applies only to what the sound manager gets; m_appliedMusic keeps the
        // plain slider value. With an adjustment of 0.5, a slider at 0.8 plays at 0.4 but is
        // stored as 0.8.
        if (sound)
            sound->SetSoundVolume(MUSIC_MASK, m_appliedMusic * CorvaSoundManager::s_musicVolumeAdjust);
    }
    Application* app = Application::GetInstance();
    CGameSettings* settings = CGameSettings::instance();
    if (m_backButton->Pressed()) {
        if (sound && settings) {
            sound->SetMasterVolume(settings->m_masterVolume);
            sound->SetSoundVolume(EFFECT_MASK, settings->m_soundVolume);
            // The music volume is sent again only if it was changed here, whereas the other two
            // are restored regardless.
            if (settings->m_musicVolume != m_appliedMusic)
                sound->SetSoundVolume(MUSIC_MASK, settings->m_musicVolume * CorvaSoundManager::s_musicVolumeAdjust);
        }
        app->PopState();
        // Returning here means that back wins if both buttons are pressed in one frame, and that
        // only one state is popped.
        return;
    }
    if (m_okButton->Pressed()) {
        if (settings) {
            settings->m_masterVolume = m_appliedMaster;
            settings->m_soundVolume = m_appliedSfx;
            settings->m_musicVolume = m_appliedMusic;
            settings->Save();
        }
        app->PopState();
    }
}

void GS_AudioOptions::Render() {
    GS_BaseMenu::Render();
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    gxGameState* top = app->CurrentState();
    // Draws its widgets only while a state of this kind is on top; with another kind above it,
    // just the base background is painted.
    if (!driver || !top || !top->isKindOf(KIND) || !m_okButton)
        return;
    driver->beginScene2D();
    DrawBackgroundEcran(TITLE_TEXT, true);
    if (m_buttons)
        m_buttons->Draw();
    m_masterSlider->Draw(255);
    m_sfxSlider->Draw(255);
    m_musicSlider->Draw(255);
    m_backButton->Draw(255);
    m_okButton->Draw(255);
    const int d = GS_Options::LargeScreen() ? 60 : 30;
    // Pairing each text with its slider makes the label follow the slider's position, d pixels
    // above it.
    const struct {
        CSlider* slider;
        int text;
    } labels[] = {{m_masterSlider, MASTER_TEXT}, {m_sfxSlider, SFX_TEXT}, {m_musicSlider, MUSIC_TEXT}};
    for (const auto& label : labels)
        menu::DrawText(menu::Text(label.text), AUDIO_LABEL_FONT, label.slider->GetPosX() + 10, label.slider->GetPosY() - d, 0,
                       255);
    driver->endScene2D();
}
