/*
 * Lists the levels of one mode, lets the player step or swipe through them and starts the chosen
 * one. Create filters the catalogue with matches and fills parallel lists of level ids, buttons
 * and sprites, plus the range from m_firstIndex to m_lastIndex. Update keeps m_selectedLevel, a
 * catalogue index and not a list position, in step with the selector, then sets the lock and may
 * call start. Render looks up the list position of that level and draws the pictures around it.
 */
#include "Gamestates/Menu/GS_SelectLevel.h"

#include "Gamestates/Menu/GS_LocalServerGameRoom.h"
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"
#include "Gamestates/Menu/GS_SelectDifficulty.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Interface/Widgets/CButtonSweep.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cmath>

namespace {

const quarn::u32 NAME_FONT = 0x01000000;
const int SILENT_PRESS = 1;

// An index that is negative or past the end gives the fallback, so a settings record shorter than
// the catalogue can still be asked about every level.
bool bitOf(const std::vector<bool>& bits, int index, bool fallback) {
    return index >= 0 && size_t(index) < bits.size() ? bool(bits[size_t(index)]) : fallback;
}

CSprite* menuInGameSheet() {
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(GS_BaseMenu::IN_GAME_SHEET) : nullptr;
}

} // namespace

std::function<bool(gxGameState*, int)> GS_SelectLevel::s_onlineMapChosen;

// The campaign name is kept in campaign mode only; the other modes hold an empty one.
GS_SelectLevel::GS_SelectLevel(int mode, const std::string& campaignName)
    : GS_BaseMenu(false), m_campaignName(mode == MODE_CAMPAIGN ? campaignName : std::string()), m_mode(mode) {
    m_needsConnection = mode == MODE_MULTIPLAYER;
}

GS_SelectLevel::~GS_SelectLevel() { deleteOwn(); }

// A level open from the start stays open even if its saved bit is false, as the two are joined
// with or. Without settings, or for an index past the saved bits, the catalogue's flag alone
// decides.
bool GS_SelectLevel::IsUnlocked(int levelId) {
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
    const bool atStart = level && level->unlockedAtStart;
    const CGameSettings* settings = CGameSettings::instance();
    return settings ? bitOf(settings->m_unlocked, levelId, atStart) || atStart : atStart;
}

bool GS_SelectLevel::IsCompleted(int levelId) {
    const CGameSettings* settings = CGameSettings::instance();
    return settings && bitOf(settings->m_completed, levelId, false);
}

// The test that Create, the selector's frames and the arrows share, so they agree on which levels
// belong to the mode. An empty campaign name on the level never matches, even when m_campaignName
// is empty too.
bool GS_SelectLevel::matches(int levelId) const {
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
    if (!level)
        return false;
    if (m_mode == MODE_CAMPAIGN)
        return level->campaignLevel && !level->campaignName.empty() && level->campaignName == m_campaignName;
    if (m_mode == MODE_MULTIPLAYER)
        return level->multiplayerMap;
    return level->skirmishMap;
}

int GS_SelectLevel::Create() {
    GS_BaseMenu::Create();
    CSprite* inGame = menuInGameSheet();
    const CButtonSprIcon::SIcon playIcon = {0, 0, pNewButtonsSpr, -1, -1};
    const CButtonSprIcon::SIcon noIcon = {0, 0, nullptr, -1, -1};
    m_playButton = new CButtonSprIcon(0, 0, inGame, 109, 110, playIcon, -1, 1);
    m_backButton = new CButtonSprIcon(0, 0, inGame, 107, 108, noIcon, -1, 3);
    m_prevArrow = new CButtonSpr(0, 0, pNewButtonsSpr, 37, 38, -1, 7, 17, 0, 0);
    m_nextArrow = new CButtonSpr(0, 0, pNewButtonsSpr, 41, 42, -1, 7, 17, 0, 0);
    m_prevArrow->SetPressSound(SILENT_PRESS);
    m_nextArrow->SetPressSound(SILENT_PRESS);
    m_prevArrow->SetEnabled(false);
    for (CButton* button : {static_cast<CButton*>(m_playButton), static_cast<CButton*>(m_backButton),
                            static_cast<CButton*>(m_prevArrow), static_cast<CButton*>(m_nextArrow)})
        button->m_priority = BUTTON_PRIORITY;

    CLevelCatalogue& catalogue = Application::GetInstance()->GetLevelCatalogue();
    CSpriteManager* sprites = CSpriteManager::Singleton;
    int selection = -1;
    // Record 0 is never offered.
    for (int i = 1; i < int(catalogue.GetCount()); ++i) {
        if (!matches(i))
            continue;
        const LevelInfo* level = catalogue.GetLevelInfo(i);
        CSprite* preview = sprites ? sprites->GetSprite(level->menuBackground.c_str()) : nullptr;
        if (preview) {
            // Set before the frame is measured, and the size measured here centres the button on
            // the screen.
            preview->SetTexCoordDivisor(1.0f);
            const int w = preview->GetFrameWidth(0), h = preview->GetFrameHeight(0);
            CButtonSpr* button = new CButtonSpr((SCR_W - w) / 2, (SCR_H - h) / 2, preview, 0, 0, -1, 1, 17, 0, 0);
            button->SetPressSound(SILENT_PRESS);
            button->m_priority = BUTTON_PRIORITY;
            // The three lists grow together, so one position serves the level id, the button and
            // the sprite alike. Keep them in step when adding or removing entries.
            m_levelList.push_back(i);
            m_previews.push_back(button);
            m_previewSprites.push_back(preview);
        }
        // Relies on m_firstIndex being negative until the first match. The range can hold other
        // modes' levels: matches at 2, 5 and 6 give 2 to 6.
        if (m_firstIndex < 0)
            m_firstIndex = i;
        m_lastIndex = i;
        // Takes the first level that is open and not yet completed. With 1 and 2 completed and 3
        // open, the campaign starts at 3; with every level completed, the first one is selected
        // below.
        if (m_mode == MODE_CAMPAIGN && selection < 0 && IsUnlocked(i) && !IsCompleted(i))
            selection = i;
    }
    if (m_mode != MODE_CAMPAIGN || selection < 0)
        selection = m_firstIndex;
    m_selectedLevel = selection;
    if (m_firstIndex == m_lastIndex || m_lastIndex == selection)
        m_nextArrow->SetEnabled(false);
    if (selection != m_firstIndex)
        m_prevArrow->SetEnabled(true);
    if (!m_previews.empty()) {
        // The first preview's size stands for all of them when the pictures are placed and scaled.
        const quarn::core::rect<short>& area = m_previews.front()->GetRect();
        m_previewWidth = area.LowerRightCorner.X - area.UpperLeftCorner.X;
        m_previewHeight = area.LowerRightCorner.Y - area.UpperLeftCorner.Y;
    }
    m_selector = new CButtonSweep(SCR_W - 50, 25, nullptr, 0, 0, 1);
    m_selector->SetPressSound(SILENT_PRESS);
    m_selector->SetRect(quarn::core::rect<short>(short(SCR_W / 8), short(SCR_H / 4), short(7 * SCR_W / 8),
                                                 short(3 * SCR_H / 4)));
    // The mode's levels only: another mode's may lie between them.
    for (int i = m_firstIndex; m_firstIndex >= 0 && i <= m_lastIndex; ++i)
        if (matches(i))
            m_selector->AddFrame(nullptr, 0, i);
    m_selector->SetCurrentSelection(selection);
    m_selector->SetClipMargin(10);
    m_selector->m_priority = BUTTON_PRIORITY;
    m_selector->SetClamp(true);
    m_selector->SetSpeedBounds(1.5f, 3.0f);
    m_selector->SetDragWhileSliding(false);
    return 1;
}

void GS_SelectLevel::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

// Only the buttons are deleted; the sprites came from the sprite manager, so their pointers are
// just dropped. Clearing the lists makes a second call, from the destructor after Release, find no
// previews.
void GS_SelectLevel::deleteOwn() {
    deleteOwned(m_playButton, m_backButton, m_prevArrow, m_nextArrow, m_selector);
    for (CButtonSpr* preview : m_previews)
        delete preview;
    m_previews.clear();
    m_previewSprites.clear();
    m_levelList.clear();
}

// Run on every frame that gets past the back button, so the play button follows the selection. A
// locked level disables it and shows the lock icon; frame -1 takes the icon off again.
void GS_SelectLevel::updateLock() {
    // A locked map is still a map two players may meet on.
    const bool unlocked = m_mode == MODE_MULTIPLAYER || IsUnlocked(m_selectedLevel);
    m_playButton->SetEnabled(unlocked);
    m_playButton->SetIconState(!unlocked);
    if (unlocked)
        m_playButton->SetIconFrame(-1, -1);
    else
        m_playButton->SetIconFrame(LOCK_ICON_FRAME, LOCK_ICON_FRAME);
}

// Writes the choice to the shared loading parameters before any state is pushed, then takes the
// mode's own road. Skirmish goes on to the difficulty, multiplayer to a room and a campaign
// straight to loading.
void GS_SelectLevel::start() {
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    param->m_levelId = m_selectedLevel;
    Application* app = Application::GetInstance();
    if (m_mode == MODE_SKIRMISH) {
        app->PushState(new GS_SelectDifficulty());
        return;
    }
    if (m_mode == MODE_MULTIPLAYER) {
        param->m_matchType = GAME_TYPE_BY_MAP;
        // The parent tells a local match from an online one. Any parent but the local menu goes to
        // the hook, whose false, like a missing hook, leaves the player on this screen with a log
        // line.
        gxGameState* parent = GetParent();
        if (parent && parent->isKindOf(GS_MultiplayerMenuLocal::KIND))
            app->PushState(new GS_LocalServerGameRoom());
        else if (!s_onlineMapChosen || !s_onlineMapChosen(parent, m_selectedLevel))
            CGameLog::log("map choice: no room road below the map choice");
        return;
    }
    const LevelInfo* level = app->GetLevelCatalogue().GetLevelInfo(m_selectedLevel);
    // The catalogue's race counts from 1 and the parameter from 0, so race 3 is stored as 2. A
    // missing level record gives 0.
    param->m_playerRace = level ? level->playerRace - 1 : 0;
    param->m_playerColor = 0;
    param->m_gameKind = GS_LoadingParam::KIND_CAMPAIGN;
    // Deletes this state: nothing of it is touched below.
    GS_Loading::Start(new GS_Loading());
}

void GS_SelectLevel::Update() {
    GS_BaseMenu::Update();
    for (CButton* button : {static_cast<CButton*>(m_playButton), static_cast<CButton*>(m_backButton),
                            static_cast<CButton*>(m_prevArrow), static_cast<CButton*>(m_nextArrow)})
        button->Update();
    // The arrows step the selection to the mode's previous or next level,
    // past those of other modes; the selector follows the finger.
    const auto step = [this](int direction) {
        // With the mode's levels at 2, 5 and 6, a step of -1 from 5 passes 4 and 3 and returns 2.
        // Running off the range returns the current level, which the test below takes as no step.
        for (int i = m_selectedLevel + direction; i >= m_firstIndex && i <= m_lastIndex; i += direction)
            if (matches(i))
                return i;
        return m_selectedLevel;
    };
    int stepped = m_selectedLevel;
    if (m_prevArrow->Pressed() && !m_selector->IsAutoScrolling())
        stepped = step(-1);
    else if (m_nextArrow->Pressed() && !m_selector->IsAutoScrolling())
        stepped = step(1);
    if (stepped != m_selectedLevel) {
        m_selectedLevel = stepped;
        // Told before the selector updates, so the read that follows starts from the stepped level
        // and not from the old one.
        m_selector->SetCurrentSelection(stepped);
    }
    m_selector->Update();
    if (m_selector->IsChanged())
        m_selectedLevel = m_selector->GetCurrentSelection();
    if (m_backButton->Pressed()) {
        Application::GetInstance()->PopState();
        return;
    }
    m_prevArrow->SetEnabled(m_selectedLevel != m_firstIndex);
    m_nextArrow->SetEnabled(m_selectedLevel != m_lastIndex);
    m_selector->SetCurrentSelection(m_selectedLevel);
    // Comes before the play button is read, so the button's state belongs to the level selected in
    // this frame and a locked one can't be started.
    updateLock();
    if (!m_playButton->IsEnabled())
        return;
    if (m_playButton->Pressed())
        start();
}

void GS_SelectLevel::SlotLook(int slot, float a, float& scale, int& alpha) {
    const float b = std::fabs(a);
    switch (slot) {
    case POS_LEFT_2:
        // The max keeps the scale from going negative when the drag is to the other side, where
        // this slot stays hidden.
        scale = std::max(0.f, 0.75f * a);
        alpha = int(b * 255.f);
        break;
    case POS_LEFT_1:
        scale = 0.75f + 0.25f * a;
        alpha = a < 0.f ? int((1.f - b) * 255.f) : 255;
        break;
    case POS_CENTRE:
        scale = 0.75f + 0.25f * (1.f - b);
        alpha = 255;
        break;
    case POS_RIGHT_1:
        scale = 0.75f - 0.25f * a;
        alpha = a > 0.f ? int((1.f - b) * 255.f) : 255;
        break;
    default:
        scale = std::max(0.f, -0.75f * a);
        alpha = int(b * 255.f);
        break;
    }
}

void GS_SelectLevel::DrawLevelImage(int listPosition, E_IMAGE_POS slot) {
    // The slot's value is the distance from the selected picture, so positions before the first or
    // after the last level draw nothing.
    const int k = listPosition + int(slot);
    if (k < 0 || k >= int(m_levelList.size()))
        return;
    const int width = m_selector->GetRect().LowerRightCorner.X - m_selector->GetRect().UpperLeftCorner.X;
    // Positive when dragged to the right, since x below grows with it. An area without width
    // counts as no drag, which avoids dividing by zero.
    const float a = width > 0 ? float(m_selector->GetOffset()) / float(width) : 0.f;
    const float spacing = (SCR_W > 719 || SCR_H > 719) ? 200.f : 100.f;
    float s = 1.f;
    int alpha = 255;
    SlotLook(int(slot), a, s, alpha);
    const float w = s * float(m_previewWidth), h = s * float(m_previewHeight);
    // Centres the scaled picture, then shifts it by slot and drag. On a 480 wide screen with
    // spacing 100, a 200 wide preview rests at 140 in the centre; its left neighbour, 150 wide at
    // scale 0.75, rests at 165 - 100 = 65.
    const float x = spacing * a + (float(SCR_W) - w) * 0.5f + float(int(slot)) * spacing;
    const float y = (float(SCR_H) - h) * 0.5f;
    if (CSprite* preview = m_previewSprites[size_t(k)]) {
        preview->SetScale(s);
        preview->PaintFrame(0, int(x), int(y), 0, 0, 0, alpha);
        // The scale belongs to the sprite, so it goes back to 1 after each paint. The two sheets
        // below also serve the buttons, which would otherwise be drawn at the picture's scale.
        preview->SetScale(1.f);
    }
    const int level = m_levelList[size_t(k)];
    if (!IsUnlocked(level) && pNewButtonsSpr) {
        pNewButtonsSpr->SetScale(s);
        pNewButtonsSpr->PaintFrame(LOCK_FRAME, int(x + w * 0.5f), int(y + h * 0.5f), 0, 0, 0, alpha);
        pNewButtonsSpr->SetScale(1.f);
    }
    CSprite* inGame = menuInGameSheet();
    if (level >= 1 && level <= 4 && IsCompleted(level) && inGame) {
        const int w117 = inGame->GetFrameWidth(COMPLETED_FRAME), h117 = inGame->GetFrameHeight(COMPLETED_FRAME);
        inGame->SetScale(s);
        // Sets the mark in from the lower right corner by five quarters of its own size: a 40 wide
        // frame starts 50 left of the picture's edge.
        inGame->PaintFrame(COMPLETED_FRAME, int(x + w - float(5 * w117 / 4)), int(y + h - float(5 * h117 / 4)), 0, 0, 0,
                           alpha);
        inGame->SetScale(1.f);
    }
}

void GS_SelectLevel::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    DrawBackgroundEcran(m_mode == MODE_CAMPAIGN ? CAMPAIGN_TITLE : SKIRMISH_TITLE, false);
    int p = 0;
    for (size_t i = 0; i < m_levelList.size(); ++i)
        if (m_levelList[i] == m_selectedLevel)
            p = int(i);
    // The order is the depth: outer pictures first, the centre last, so the selected level lies
    // over its neighbours where they overlap.
    for (E_IMAGE_POS slot : {POS_LEFT_2, POS_RIGHT_2, POS_LEFT_1, POS_RIGHT_1, POS_CENTRE})
        DrawLevelImage(p, slot);
    m_playButton->Draw(255);
    m_backButton->Draw(255);
    // The name starts at the lower edge of the centre picture at full scale: with a height of 320
    // and a preview of 160, at 240.
    menu::DrawText(GetLevelName(m_selectedLevel), NAME_FONT, SCR_W / 2, int(float(SCR_H) / 2 + float(m_previewHeight) * 0.5f),
                   1, 255);
    if (m_prevArrow->IsEnabled())
        m_prevArrow->Draw(255);
    if (m_nextArrow->IsEnabled())
        m_nextArrow->Draw(255);
    driver->endScene2D();
}
