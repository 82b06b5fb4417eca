/*
 * Lets the player pick a campaign and passes its name to the level choice. Create builds the
 * buttons, a swipe selector and the carousel around one index, m_selectedCampaign, which counts
 * into the catalogue's campaign names. Update reads swipes, arrows and buttons into that index,
 * then writes it back to the selector and the carousel, so all three agree before Render draws.
 * Create has to run before Update and Render, which use the widgets without null checks.
 */
#include "Gamestates/Menu/GS_SelectCampaign.h"

#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CButtonSweep.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <string>
#include <vector>

namespace {

// The first three are the middle parts of labels that TapSound completes; the last is a whole
// label and is used as it stands.
const char* const s_raceSelectionSfx[4] = {"gunner", "mangler", "chronomancer", "sfx_menu_action"};
const quarn::u32 CAMPAIGN_NAME_FONT = 0x0AFFFFFF;

const std::vector<std::string>& campaignNames() {
    return Application::GetInstance()->GetLevelCatalogue().GetCampaignNames();
}

} // namespace

GS_SelectCampaign::GS_SelectCampaign() : GS_BaseMenu(false) {}

GS_SelectCampaign::~GS_SelectCampaign() { deleteOwn(); }

// Shifting by three modulo 4 gives campaign 0 entry 3, the plain menu sound, and campaigns 1, 2
// and 3 the entries 0, 1 and 2. Campaign 2 with the coin set gives "sfx_mangler_selection". The
// extra + 4 and % 4 bring a negative remainder back into 0 to 3, since % keeps the sign of its
// left side.
std::string GS_SelectCampaign::TapSound(int campaign, bool coin) {
    const int d = ((campaign + 3) % 4 + 4) % 4;
    if (d == 3)
        return s_raceSelectionSfx[3];
    return std::string("sfx_") + s_raceSelectionSfx[d] + "_" + (coin ? "selection" : "spawn");
}

int GS_SelectCampaign::Create() {
    GS_BaseMenu::Create();
    CSprite* inGame = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(IN_GAME_SHEET) : nullptr;
    const CButtonSprIcon::SIcon noIcon = {0, 0, nullptr, -1, -1};
    m_playButton = new CButtonSprIcon(0, 0, inGame, 109, 110, noIcon, -1, 1);
    m_backButton = new CButtonSprIcon(0, 0, inGame, 107, 108, noIcon, -1, 3);
    m_prevArrow = new CButtonSpr(0, 0, pNewButtonsSpr, 37, 38, -1, 7, 17, 0, 0);
    m_nextArrow = new CButtonSpr(0, 0, pNewButtonsSpr, 41, 42, -1, 7, 17, 0, 0);
    for (CButton* button : {static_cast<CButton*>(m_playButton), static_cast<CButton*>(m_backButton),
                            static_cast<CButton*>(m_prevArrow), static_cast<CButton*>(m_nextArrow)})
        button->m_priority = BUTTON_PRIORITY;
    const int count = int(campaignNames().size());
    m_firstIndex = 0;
    // Zero names and one name both give 0, so the range never runs backwards and the selector gets
    // at least one frame.
    m_lastIndex = count >= 2 ? count - 1 : 0;
    m_selectedCampaign = m_firstIndex;
    m_selector = new CButtonSweep(SCR_W - 50, 25, nullptr, 0, 0, 1);
    m_selector->SetPressSound(1);
    // On a 480 by 320 screen the swipe area runs from 60 to 420 across and from 80 to 240 down.
    m_selector->SetRect(quarn::core::rect<short>(short(SCR_W / 8), short(SCR_H / 4), short(7 * SCR_W / 8),
                                                 short(3 * SCR_H / 4)));
    // The frames have no sprite, as the carousel does the drawing; i ties each frame to its
    // campaign index.
    for (int i = m_firstIndex; i <= m_lastIndex; ++i)
        m_selector->AddFrame(nullptr, 0, i);
    m_selector->SetCurrentSelection(m_selectedCampaign);
    m_selector->SetClipMargin(10);
    m_selector->m_priority = BUTTON_PRIORITY;
    m_selector->SetDragWhileSliding(false);
    openCarousel();
    return 1;
}

// Create and Resume share this, so a return from the level choice opens the carousel at the
// campaign last selected. The count is capped at the four entries of models: with six campaigns it
// stays 4, with two it is 2.
void GS_SelectCampaign::openCarousel() {
    // The campaigns' models: the menu level's showcase 4, then 0, 1 and 2.
    static const int models[] = {4, 0, 1, 2};
    const int campaigns = int(campaignNames().size());
    m_carousel.Open(models, campaigns < 4 ? campaigns : 4, m_selectedCampaign);
    m_carousel.UpdateColor(CAROUSEL_COLOUR);
}

void GS_SelectCampaign::Resume() {
    GS_BaseMenu::Resume();
    openCarousel();
}

void GS_SelectCampaign::deleteOwn() { deleteOwned(m_playButton, m_backButton, m_prevArrow, m_nextArrow, m_selector); }

void GS_SelectCampaign::Release() {
    GS_BaseMenu::Release();
    m_carousel.Close();
    deleteOwn();
}

void GS_SelectCampaign::Update() {
    GS_BaseMenu::Update();
    for (CButton* button : {static_cast<CButton*>(m_playButton), static_cast<CButton*>(m_backButton),
                            static_cast<CButton*>(m_prevArrow), static_cast<CButton*>(m_nextArrow),
                            static_cast<CButton*>(m_selector)})
        button->Update();
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    // A tap is answered only while the selector is not scrolling by itself and the sound kept in
    // m_raceSound has ended, so quick taps don't pile sounds up. This runs before the selector's
    // change is read, so the label belongs to the campaign selected when the frame began.
    if (m_selector->Pressed() && !m_selector->IsAutoScrolling() && sound && !sound->IsSoundPlaying(m_raceSound)) {
        const std::string label = TapSound(m_selectedCampaign, (CPresentationRandom::getRand() & 1) != 0);
        quarn::core::vector3df listener;
        sound->GetListenerPos(listener);
        m_raceSound = sound->PlayEvent(label.c_str(), listener, false, -1.f, -1.f);
    }
    if (m_selector->IsChanged())
        m_selectedCampaign = m_selector->GetCurrentSelection();
    Application* app = Application::GetInstance();
    // With indices 0 to 3, previous from 0 gives 3 and next from 3 gives 0. The else-if chain lets
    // one button act in a frame, the arrows before back and play.
    if (m_prevArrow->Pressed()) {
        m_selectedCampaign = m_selectedCampaign - 1 < m_firstIndex ? m_lastIndex : m_selectedCampaign - 1;
        m_playButton->SetEnabled(true);
    } else if (m_nextArrow->Pressed()) {
        m_selectedCampaign = m_selectedCampaign + 1 > m_lastIndex ? m_firstIndex : m_selectedCampaign + 1;
        m_playButton->SetEnabled(true);
    } else if (m_backButton->Pressed()) {
        app->PopState();
        // Leaves at once, so the selector and carousel are not driven further after the pop.
        return;
    } else if (m_playButton->Pressed()) {
        const std::vector<std::string>& names = campaignNames();
        // An index outside the names gives an empty name, for which GS_SelectLevel matches no
        // level.
        const std::string name =
            m_selectedCampaign >= 0 && size_t(m_selectedCampaign) < names.size() ? names[size_t(m_selectedCampaign)] : "";
        app->PushState(new GS_SelectLevel(GS_SelectLevel::MODE_CAMPAIGN, name));
        return;
    }
    // Carries an arrow's step over to the selector; without it the selector would keep its old
    // place. The carousel then gets the same index plus the drag fraction, so it can follow a
    // swipe that is still under way.
    m_selector->SetCurrentSelection(m_selectedCampaign);
    m_carousel.Follow(m_selectedCampaign, CMenuCarousel::DragFraction(*m_selector));
}

void GS_SelectCampaign::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    DrawBackgroundEcran(TITLE_TEXT, false);
    // The 2D pass is closed around the carousel's drawing and opened again after it, which puts
    // the title screen behind the models and the name and buttons in front.
    driver->endScene2D();
    m_carousel.Draw();
    driver->beginScene2D();
    const std::vector<std::string>& names = campaignNames();
    if (m_selectedCampaign >= 0 && size_t(m_selectedCampaign) < names.size())
        menu::DrawText(names[size_t(m_selectedCampaign)].c_str(), CAMPAIGN_NAME_FONT, SCR_W / 2, 4 * SCR_H / 5, 17,
                       255);
    if (m_playButton->IsEnabled())
        m_playButton->Draw(255);
    m_backButton->Draw(255);
    if (m_prevArrow->IsEnabled())
        m_prevArrow->Draw(255);
    if (m_nextArrow->IsEnabled())
        m_nextArrow->Draw(255);
    driver->endScene2D();
}
