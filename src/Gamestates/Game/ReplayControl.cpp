/*
 * Runs the replay strip: Init builds four radio buttons and the bar's rectangle, Update polls the
 * buttons, and fire turns a press into a speed or a pause. The speed goes to the running state on
 * top of the stack, while pause and resume go to the level as pending requests. The object keeps
 * its own record of the active button, from which the looks can be restored at any time. Render
 * reads the game's clock and the replay's length afresh on each call, so no progress is stored.
 */
#include "Gamestates/Game/ReplayControl.h"

#include "Gamestates/Game/GS_RunGame.h"
#include "Multiplayer/RTSReplay.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CButtonSpr.h"

#include <algorithm>
#include <cstdio>

namespace {

const quarn::u32 kBarTimeFont = 0;
const quarn::u32 kBarTimeCentred = 1;

} // namespace

ReplayControl::ReplayControl(const RTSReplay& replay) : m_replay(replay) {}

ReplayControl::~ReplayControl() { release(); }

// Each button is unregistered before it is deleted, so the touch receivers keep no pointer to
// freed memory. The sprite instance goes last because the sprite buttons were built on it.
// Pointers are nulled, so Init and the destructor can both call this.
void ReplayControl::release() {
    for (CButton*& button : m_buttons) {
        if (button)
            TouchScreenBase::UnRegisterForEvents(button);
        delete button;
        button = nullptr;
    }
    m_instance.reset();
}

void ReplayControl::Init(int screenWidth, int screenHeight) {
    release();
    CSpriteManager* sprites = CSpriteManager::Singleton;
    m_sheet = sprites ? sprites->GetSprite(SHEET) : nullptr;
    if (m_sheet)
        m_instance.reset(new CSpriteInstance(0, 0, m_sheet));
    const int side = 2 * PLAIN_HALF_SIZE;
    // Centres the plain row: with four areas of 48 pixels on a 480 wide screen it runs from 240 -
    // 96 = 144 to 336.
    const int rowLeft = screenWidth / 2 - BUTTON_COUNT * side / 2;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        CButton* button = nullptr;
        if (m_instance) {
            // The frame numbers run in button order, so play (1) takes frame 245, pressed frame
            // 250 and overlays 255 and 260.
            CButtonSpr* sprite = new CButtonSpr(i, m_instance.get(), FIRST_FRAME + i, FIRST_PRESSED_FRAME + i, -1,
                                                CButton::TYPE_RADIO, CAPTION_FLAGS, 0, 0);
            sprite->StackSprite(m_sheet, FIRST_OVERLAY_FRAME + i, FIRST_PRESSED_OVERLAY_FRAME + i);
            button = sprite;
        } else {
            button = new CButton(rowLeft + i * side + PLAIN_HALF_SIZE, screenHeight - PLAIN_HALF_SIZE,
                                 CButton::TYPE_RADIO, i);
            button->SetRect(quarn::core::rect<short>(short(rowLeft + i * side), short(screenHeight - side),
                                                     short(rowLeft + (i + 1) * side), short(screenHeight)));
        }
        button->m_priority = TOUCH_PRIORITY;
        m_buttons[i] = button;
    }
    makeOnlyActive(BUTTON_PLAY);
    quarn::core::rect<short> bar;
    // Tries the rectangle module of the bar frame first and falls back to the bounds of the whole
    // frame. If neither can be had, the bar is laid out above the plain row: on a 320 high screen
    // the row starts at 272 and the bar spans 252 to 268.
    if (m_instance && (m_instance->GetRectFModuleRect(bar, BAR_FRAME, 0, 0) || m_instance->GetFrameRect(bar, BAR_FRAME, 0)))
        m_bar = quarn::core::rect<quarn::s32>(bar.UpperLeftCorner.X, bar.UpperLeftCorner.Y, bar.LowerRightCorner.X,
                                              bar.LowerRightCorner.Y);
    else
        m_bar = quarn::core::rect<quarn::s32>(rowLeft, screenHeight - side - 20, rowLeft + BUTTON_COUNT * side,
                                              screenHeight - side - 4);
}

// Writes the record and the buttons together, so that m_active holds one true entry at most and
// RestoreRadioState can rely on it.
void ReplayControl::makeOnlyActive(int index) {
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        m_active[i] = i == index;
        if (m_buttons[i])
            m_buttons[i]->RadioForceActive(m_active[i]);
    }
}

void ReplayControl::Update() {
    Application* app = Application::GetInstance();
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        CButton* button = m_buttons[i];
        if (!button || !button->IsEnabled())
            continue;
        button->Update();
        // Pause is polled before play, and fire clears the key flag, so a pause press in the same
        // pass wins over the shortcut.
        const bool shortcut = i == m_shortcut && m_replay.IsPlayingBack() && app &&
                              app->GetKeyFlag(Application::KEY_REPLAY_SHORTCUT);
        if (button->Pressed() || shortcut)
            fire(i);
    }
}

void ReplayControl::fire(int index) {
    // Indexed by E_BUTTON, so the names must follow its order.
    static const char* const names[BUTTON_COUNT] = {"pause", "play", "2x", "4x"};
    CGameLog::log("the replay bar's %s button", names[index]);
    if (Application* app = Application::GetInstance())
        app->SetKeyFlag(Application::KEY_REPLAY_SHORTCUT, false);
    if (m_buttons[index]->IsRadio())
        makeOnlyActive(index);
    switch (index) {
    case BUTTON_PAUSE:
        Pause();
        break;
    case BUTTON_PLAY:
        Play();
        break;
    case BUTTON_2X:
        Speed2x();
        break;
    case BUTTON_4X:
        Speed4x();
        break;
    default:
        break;
    }
}

// The order matters: setUpdatesPerFrame ends by requesting a resume, so the pause request has to
// come after it.
void ReplayControl::Pause() {
    setUpdatesPerFrame(1);
    if (CLevel* level = CLevel::m_instance)
        level->SetPendingRequest(CLevel::E_REQUEST_PAUSE);
}

void ReplayControl::Play() { setUpdatesPerFrame(1); }

void ReplayControl::Speed2x() { setUpdatesPerFrame(2); }

void ReplayControl::Speed4x() { setUpdatesPerFrame(4); }

void ReplayControl::setUpdatesPerFrame(int updates) {
    Application* app = Application::GetInstance();
    gxGameState* top = app ? app->CurrentState() : nullptr;
    // The kind check is what makes the cast valid. With another state on top the speed is left
    // alone, but the level is still asked to resume.
    if (top && top->isKindOf(GS_RunGame::KIND)) {
        GS_RunGame* run = static_cast<GS_RunGame*>(top);
        run->SetUpdatesPerFrame(updates);
    }
    if (CLevel* level = CLevel::m_instance)
        level->SetPendingRequest(CLevel::E_REQUEST_RESUME);
}

void ReplayControl::Reset() {
    for (CButton* button : m_buttons) {
        if (!button)
            continue;
        button->SetEnabled(true);
        button->ResetTouch();
    }
    makeOnlyActive(BUTTON_PLAY);
}

// Changes no state and runs no operation; it only pushes the recorded flags back into the buttons.
void ReplayControl::RestoreRadioState() {
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (m_buttons[i])
            m_buttons[i]->RadioForceActive(m_active[i]);
}

void ReplayControl::RegisterButtons() {
    for (CButton* button : m_buttons)
        if (button && button->IsEnabled())
            TouchScreenBase::RegisterForEvents(button);
}

CButton* ReplayControl::GetButton(int index) const {
    return index >= 0 && index < BUTTON_COUNT ? m_buttons[index] : nullptr;
}

int ReplayControl::GetActiveButton() const {
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (m_active[i])
            return i;
    return -1;
}

// Drops the part below a second: 3725000 ms gives 3725 s, shown as 01:02:05. A negative length
// counts as zero.
std::string ReplayControl::TimeText(quarn::u32 gameTimeMs, int totalMs) {
    const unsigned elapsed = gameTimeMs / 1000u;
    const unsigned total = unsigned(std::max(0, totalMs)) / 1000u;
    char text[64];
    std::snprintf(text, sizeof(text), "%02u:%02u:%02u / %02u:%02u:%02u", elapsed / 3600u, elapsed / 60u % 60u,
                  elapsed % 60u, total / 3600u, total / 60u % 60u, total % 60u);
    return text;
}

// A bar from 100 to 300 at 30000 of 120000 ms fills to 100 + 200 * 30000 / 120000 = 150. Time past
// the end is capped at the right edge, and a length of zero returns the left edge before it could
// divide. The product is taken in 64 bits because width times milliseconds can exceed 32.
int ReplayControl::FillRight(int left, int right, quarn::u32 gameTimeMs, int totalMs) {
    if (totalMs <= 0 || right <= left)
        return left;
    const long long width = right - left;
    const long long done = std::min<long long>(gameTimeMs, totalMs);
    return left + int(width * done / totalMs);
}

// Paints from back to front: the frame, the black bar, the red fill, the time, then the buttons.
// The fill colours use alpha clamped to 0..255; the buttons are drawn at full opacity whatever
// alpha is.
void ReplayControl::Render(int alpha) {
    Application* app = Application::GetInstance();
    if (!app)
        return;
    if (m_instance)
        m_instance->PaintFrame(BAR_FRAME, 0, alpha, 0, 0);
    const quarn::u32 now = Game::s_game ? Game::s_game->m_time : 0;
    const int total = m_replay.GetTotalDuration();
    const quarn::u32 a = quarn::u32(std::max(0, std::min(255, alpha)));
    app->FillRectangle(quarn::video::SColor(0, 0, 0, a), m_bar);
    const int right = FillRight(m_bar.UpperLeftCorner.X, m_bar.LowerRightCorner.X, now, total);
    // At the start the fill has no width, and the rectangle is skipped.
    if (right > m_bar.UpperLeftCorner.X)
        app->FillRectangle(quarn::video::SColor(255, 0, 0, a),
                           quarn::core::rect<quarn::s32>(m_bar.UpperLeftCorner.X, m_bar.UpperLeftCorner.Y, right,
                                                         m_bar.LowerRightCorner.Y));
    if (CFont* font = FontHelper::GetFont(kBarTimeFont, true)) {
        const auto centre = m_bar.getCenter();
        font->DrawString(TimeText(now, total).c_str(), centre.X, centre.Y, kBarTimeCentred, alpha);
    }
    for (CButton* button : m_buttons)
        if (button && button->IsEnabled())
            button->Draw(255);
}
