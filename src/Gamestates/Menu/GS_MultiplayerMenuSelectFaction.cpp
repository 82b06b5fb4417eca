/*
 * Lets a player swipe or step through the races, pick a colour in a skirmish, and carry the result
 * into the next screen. The selector, the arrows and the carousel all follow one value, m_race:
 * Update reads input into it, then writes it back to the selector and the carousel. Confirming
 * stores the choice in the shared GS_LoadingParam, which is also how the second skirmish pick
 * learns the player's colour from the first. The carousel is opened before the base menu in
 * Create, opened again in Resume and closed in Release.
 */
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"

#include "Gamestates/Menu/GS_LaterState.h"
#include "Gamestates/Menu/GS_LocalClientSearchingServers.h"
#include "Gamestates/Menu/GS_LocalServerGameRoom.h"
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CButtonSweep.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstdio>

namespace {

// Indexed by race, 0 to 2; the random choice has no entry and must not be looked up here.
const char* const s_voices[GS_MultiplayerMenuSelectFaction::RACES] = {"gunner", "mangler", "chronomancer"};
// The medium font in the direct colour 7B F3 FF.
const quarn::u32 RACE_FONT = 0x097BF3FF;
const int SILENT = 1;

// The mask keeps 15 bits, so the result is 0 to 32767 and never negative, which the remainder in
// StartColour needs to give a valid colour.
int draw() { return CPresentationRandom::getRand() & 0x7FFF; }

CSprite* inGameSheet() {
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(GS_BaseMenu::IN_GAME_SHEET) : nullptr;
}

} // namespace

GS_MultiplayerMenuSelectFaction::GS_MultiplayerMenuSelectFaction(int modeFlags, bool secondPick)
    : GS_BaseMenu(false), m_secondPick(secondPick), m_modeFlags(modeFlags) {
    // Set when a bit of 14 is present but the 4 bit is not: flags 8 set it, while 12 and 0 do not.
    m_needsConnection = (modeFlags & MULTIPLAYER_MODES) != 0 && (modeFlags & 4) == 0;
    m_colour = StartColour(draw(), secondPick, GS_LoadingParam::GetInstance()->m_playerColor);
}

GS_MultiplayerMenuSelectFaction::~GS_MultiplayerMenuSelectFaction() { deleteOwn(); }

// A second pick that lands on the player's colour moves on by one and wraps. Draw 7 gives colour
// 2, or 3 if the player holds 2; draw 4 gives 4, or 0 if the player holds 4.
int GS_MultiplayerMenuSelectFaction::StartColour(int randomDraw, bool secondPick, int playerColour) {
    const int colour = randomDraw % COLOURS;
    return secondPick && colour == playerColour ? (colour + 1) % COLOURS : colour;
}

// Enabled colours have frames in pairs, plain then chosen, so colour 2 shows 58 or 59. Disabled
// ones have a single frame each, 162 for colour 2, and being disabled overrides being chosen.
int GS_MultiplayerMenuSelectFaction::ColourFrame(int colour, bool chosen, bool disabled) {
    if (disabled)
        return DISABLED_COLOUR_FRAME + colour;
    return COLOUR_FRAME + 2 * colour + (chosen ? 1 : 0);
}

// Opens at the current race and colour, so a choice made before another screen covered this one is
// kept when Resume calls it.
void GS_MultiplayerMenuSelectFaction::openCarousel() {
    // The three races' models and the random choice's.
    static const int models[] = {0, 1, 2, 3};
    m_carousel.Open(models, 4, m_race);
    m_carousel.UpdateColor(m_colour);
}

int GS_MultiplayerMenuSelectFaction::Create() {
    openCarousel();
    GS_BaseMenu::Create();
    // In the multiplayer modes the array stays null, which is why Update and Render test each
    // colour button before using it.
    if (isSkirmish()) {
        const int playerColour = GS_LoadingParam::GetInstance()->m_playerColor;
        for (int k = 0; k < COLOURS; ++k) {
            CButtonSpr* button = new CButtonSpr(0, 0, pNewButtonsSpr, COLOUR_FRAME + 2 * k, COLOUR_FRAME + 2 * k + 1,
                                                -1, 1, 17, 0, 0);
            button->m_priority = BUTTON_PRIORITY;
            // The opponent cannot take the player's colour: its button is disabled here, and
            // StartColour has already kept the first choice off it.
            if (m_secondPick && k == playerColour)
                button->SetEnabled(false);
            m_colourButtons[k] = button;
        }
    }
    CSprite* inGame = inGameSheet();
    const CButtonSprIcon::SIcon noIcon = {0, 0, nullptr, -1, -1};
    m_okButton = new CButtonSprIcon(0, 0, inGame, 109, 110, noIcon, -1, 1);
    m_backButton = new CButtonSprIcon(0, 0, inGame, 107, 108, noIcon, -1, 3);
    m_leftArrow = new CButtonSpr(0, 0, pNewButtonsSpr, 37, 38, -1, 7, 17, 0, 0);
    m_rightArrow = new CButtonSpr(0, 0, pNewButtonsSpr, 41, 42, -1, 7, 17, 0, 0);
    for (CButton* button : {static_cast<CButton*>(m_okButton), static_cast<CButton*>(m_backButton),
                            static_cast<CButton*>(m_leftArrow), static_cast<CButton*>(m_rightArrow)})
        button->m_priority = BUTTON_PRIORITY;
    m_selector = new CButtonSweep(SCR_W - 50, 25, nullptr, 0, 0, 1);
    m_selector->SetPressSound(SILENT);
    // The swipe area is the middle three quarters of the width and the middle half of the height;
    // a 480 by 320 screen gives 60 to 420 across and 80 to 240 down.
    m_selector->SetRect(quarn::core::rect<short>(short(SCR_W / 8), short(SCR_H / 4), short(7 * SCR_W / 8),
                                                 short(3 * SCR_H / 4)));
    // The entries have no sprite, as the carousel draws the models; they only give the selector
    // the values 0 to 3, matching m_race.
    for (int value = 0; value <= RANDOM; ++value)
        m_selector->AddFrame(nullptr, 0, value);
    m_selector->SetCurrentSelection(m_race);
    m_selector->SetClipMargin(10);
    m_selector->m_priority = BUTTON_PRIORITY;
    m_selector->SetDragWhileSliding(false);
    CGameLog::log("faction choice: the %s's pick", m_secondPick ? "opponent" : "player");
    return 1;
}

void GS_MultiplayerMenuSelectFaction::deleteOwn() {
    for (CButton* button : std::vector<CButton*>{m_okButton, m_backButton, m_leftArrow, m_rightArrow, m_selector})
        delete button;
    m_okButton = m_backButton = nullptr;
    m_leftArrow = m_rightArrow = nullptr;
    m_selector = nullptr;
    for (CButtonSpr*& button : m_colourButtons) {
        delete button;
        button = nullptr;
    }
}

void GS_MultiplayerMenuSelectFaction::Release() {
    GS_BaseMenu::Release();
    m_carousel.Close();
    deleteOwn();
}

void GS_MultiplayerMenuSelectFaction::Resume() {
    GS_BaseMenu::Resume();
    openCarousel();
}

// Does nothing while the last voice still plays, so repeated taps don't pile up. Race 1 gives
// sfx_mangler_selection on an odd draw and sfx_mangler_spawn on an even one; the random choice
// gives sfx_menu_action. The sound is placed at the listener's own position.
void GS_MultiplayerMenuSelectFaction::playVoice() {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound || sound->IsSoundPlaying(m_voice))
        return;
    char label[64];
    if (m_race >= 0 && m_race < RACES)
        std::snprintf(label, sizeof(label), "sfx_%s_%s", s_voices[m_race], (draw() & 1) ? "selection" : "spawn");
    else
        std::snprintf(label, sizeof(label), "sfx_menu_action");
    quarn::core::vector3df listener;
    sound->GetListenerPos(listener);
    m_voice = sound->PlayEvent(label, listener, false, -1.f, -1.f);
}

std::function<gxGameState*()> GS_MultiplayerMenuSelectFaction::s_rankedSearch;

// Stores the pick, then moves on by mode. StoredRace gets a fresh draw along with the race each
// time, so the two skirmish picks don't share one.
void GS_MultiplayerMenuSelectFaction::confirm() {
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    Application* app = Application::GetInstance();
    if (!isSkirmish()) {
        param->m_playerRace = GS_LoadingParam::StoredRace(m_race, draw());
        if (GS_MultiplayerMenuLocal::MenuIsLocalWifiMode()) {
            if (m_modeFlags & LOCAL_HOST_MODE)
                app->PushState(new GS_LocalServerGameRoom());
            else
                app->PushState(new GS_LocalClientSearchingServers());
        } else {
            app->PushState(s_rankedSearch ? s_rankedSearch() : new GS_LaterState("GS_OnlineRankedGame", 32));
        }
        return;
    }
    if (!m_secondPick) {
        param->m_playerRace = GS_LoadingParam::StoredRace(m_race, draw());
        // Must be stored before the second instance is made, because its constructor and its
        // Create both read the player's colour. The flags 0 passed there make it a skirmish again.
        param->m_playerColor = m_colour;
        app->PushState(new GS_MultiplayerMenuSelectFaction(0, true));
        return;
    }
    param->m_aiColor = m_colour;
    param->m_aiRace = GS_LoadingParam::StoredRace(m_race, draw());
    param->m_gameKind = GS_LoadingParam::KIND_SKIRMISH;
    // Deletes this state: nothing of it is touched below.
    GS_Loading::Start(new GS_Loading());
}

void GS_MultiplayerMenuSelectFaction::Update() {
    GS_BaseMenu::Update();
    // Kept for comparison at the end, so the models are recoloured only when the colour has
    // changed.
    const int colour = m_colour;
    m_okButton->Update();
    m_backButton->Update();
    for (int k = 0; k < COLOURS; ++k) {
        if (CButtonSpr* button = m_colourButtons[k]) {
            button->Update();
            // Both frames are set alike, so holding a button doesn't alter its look. This runs
            // before presses are handled, so a newly picked colour shows from the next update.
            const int frame = ColourFrame(k, k == m_colour, !button->IsEnabled());
            button->SetFrame(frame, frame);
        }
    }
    m_leftArrow->Update();
    m_rightArrow->Update();
    m_selector->Update();
    // Taken before the arrows are handled, so an arrow steps from the race the swipe has reached.
    if (m_selector->IsChanged())
        m_race = m_selector->GetCurrentSelection();
    if (m_selector->Pressed() && !m_selector->IsAutoScrolling())
        playVoice();
    if (m_leftArrow->Pressed()) {
        // Adding 3 modulo 4 is one step back without a negative remainder: 2 becomes 1, and 0
        // wraps to 3, the random choice.
        m_race = (m_race + RANDOM) % (RANDOM + 1);
    } else if (m_rightArrow->Pressed()) {
        m_race = (m_race + 1) % (RANDOM + 1);
    } else {
        // One action per update: an arrow press skips this whole branch, and a picked colour keeps
        // Back and OK from acting.
        bool picked = false;
        for (int k = 0; k < COLOURS && !picked; ++k) {
            if (m_colourButtons[k] && m_colourButtons[k]->Pressed()) {
                m_colour = k;
                picked = true;
            }
        }
        if (!picked && m_backButton->Pressed()) {
            Application::GetInstance()->PopState();
            return;
        }
        if (!picked && m_okButton->Pressed()) {
            confirm();
            // Needed because confirm may have deleted this state, and the lines below use its
            // members.
            return;
        }
    }
    // Carries an arrow's step over to the selector; the carousel then follows the same race plus
    // the fraction of a drag in progress.
    m_selector->SetCurrentSelection(m_race);
    m_carousel.Follow(m_race, CMenuCarousel::DragFraction(*m_selector));
    if (m_colour != colour)
        m_carousel.UpdateColor(m_colour);
}

void GS_MultiplayerMenuSelectFaction::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    DrawBackgroundEcran(isSkirmish() ? SKIRMISH_TITLE : MULTIPLAYER_TITLE, false);
    for (CButtonSpr* button : m_colourButtons)
        if (button)
            button->Draw(255);
    // The 2D scene is closed around the carousel and opened again afterwards, so the title and
    // colours are drawn before the models and the texts and arrows over them.
    driver->endScene2D();
    m_carousel.Draw();
    driver->beginScene2D();
    // The names are found by offset, 1063 to 1066, so the four texts have to stay consecutive and
    // in race order.
    menu::DrawText(menu::Text(RACE_TEXT + m_race), RACE_FONT, SCR_W / 2, SCR_H / 2, 17, 255);
    menu::DrawText(menu::Text(m_secondPick ? SECOND_PICK_TEXT : FIRST_PICK_TEXT), RACE_FONT, SCR_W / 2,
                   5 * SCR_H / 6, 1, 255);
    if (m_okButton->IsEnabled())
        m_okButton->Draw(255);
    m_backButton->Draw(255);
    if (m_leftArrow->IsEnabled())
        m_leftArrow->Draw(255);
    if (m_rightArrow->IsEnabled())
        m_rightArrow->Draw(255);
    driver->endScene2D();
}
