/*
 * Explains why a multiplayer session ended and leads the player away from it. The constructor
 * already does the disruptive part: it notes whether a match is on the stack, disconnects, pops
 * down to the match and wraps the message. From then on m_inMatch selects one of two paths in
 * Create, Update, Render and Release: a bare screen over the match, or a normal front-end menu
 * through GS_BaseMenu. The single button ends in leave, which follows the same flag.
 */
#include "Gamestates/Menu/GS_ConnectionLost.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace {

// Menu texts of the reasons; -1: none.
const int REASON_TEXT[] = {
    GS_ConnectionLost::MENU_PACK + 163, // search or connection failed
    GS_ConnectionLost::MENU_PACK + 162,
    GS_ConnectionLost::MENU_PACK + 164,
    GS_ConnectionLost::MENU_PACK + 206, // the wireless network is down
    GS_ConnectionLost::MENU_PACK + 197, // the connection is lost
    GS_ConnectionLost::MENU_PACK + 197, // the player stopped waiting
    GS_ConnectionLost::MENU_PACK + 198,
    GS_ConnectionLost::MENU_PACK + 196, // removed from the room
    GS_ConnectionLost::MENU_PACK + 203, // signed in elsewhere
    -1,                                 // out of sync: its own text
};
// The table is indexed by reason, so its rows must follow the order of E_REASON. This check
// catches a missing or extra row, not two swapped ones.
static_assert(sizeof(REASON_TEXT) / sizeof(REASON_TEXT[0]) == GS_ConnectionLost::REASON_COUNT, "one text a reason");

IRTSMpManager* multiplayer() { return CLevel::m_instance ? CLevel::m_instance->GetMultiplayerManager() : nullptr; }

CSprite* interfaceSheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(GS_ConnectionLost::INTERFACE_SHEET) : nullptr;
}

} // namespace

// Reason 4 gives 1024 + 197 = 1221; a code outside the table, such as 12, gives -1 just as the
// out-of-sync row does.
int GS_ConnectionLost::MessageTextId(int reason) {
    return reason >= 0 && reason < REASON_COUNT ? REASON_TEXT[reason] : -1;
}

std::string GS_ConnectionLost::MessageText(int reason) {
    // Tested before the lookup, because the table's -1 for this reason would turn into an empty
    // message.
    if (reason == REASON_OUT_OF_SYNC)
        return OUT_OF_SYNC_TEXT;
    const int id = MessageTextId(reason);
    return id < 0 ? std::string() : std::string(menu::Text(id));
}

// m_inMatch is settled before the body pops anything and is not asked again, so creation and
// release take the same path even if the stack changes later.
GS_ConnectionLost::GS_ConnectionLost(int reason)
    : GS_BaseMenu(true), m_reason(reason), m_inMatch(Application::GetInstance()->IsStateActive(menu::KIND_MATCH)) {
    Application* app = Application::GetInstance();
    if (m_inMatch && Game::s_game)
        Game::s_game->NewPendingCommand(-1, 0); // the cursor back to its default mode too
    if (IRTSMpManager* mp = multiplayer())
        mp->Disconnect();
    // Done before this state is itself on the stack; popping to the match afterwards would remove
    // this screen along with the others.
    if (m_inMatch)
        app->PopStatesToState(menu::KIND_MATCH);
    const std::string text = MessageText(reason);
    CFont* font = menu::Font(FONT);
    // Without a font the message is kept unwrapped rather than lost. An empty one stays empty, and
    // Render skips it.
    if (!font || text.empty()) {
        m_wrapped = text;
        return;
    }
    std::vector<char> out(text.size() + 1);
    font->SplitText(text.c_str(), out.data(), MESSAGE_WIDTH, ' ');
    m_wrapped = out.data();
}

GS_ConnectionLost::~GS_ConnectionLost() { delete m_button; }

int GS_ConnectionLost::Create() {
    if (m_inMatch) {
        gxGameState::Create();
        CSprite* sheet = interfaceSheet();
        const int w = sheet ? sheet->GetFrameWidth(MATCH_FRAME) : 0;
        const int h = sheet ? sheet->GetFrameHeight(MATCH_FRAME) : 0;
        // Centred across and two button heights up from the bottom: with SCR_H 320 and a frame 40
        // high, y is 240. A missing sheet counts as size 0.
        m_button = new CButtonSpr((SCR_W - w) / 2, SCR_H - 2 * h, sheet, MATCH_FRAME, MATCH_PRESSED, BUTTON_TEXT, 1, 17,
                                  0, 0);
    } else {
        GS_BaseMenu::Create();
        m_button = new CButtonSpr(0, 0, pNewButtonsSpr, MENU_FRAME, MENU_PRESSED, BUTTON_TEXT, 1, 17, 0, 0);
    }
    m_button->ChangeTextSprite(true);
    m_button->m_priority = BUTTON_PRIORITY;
    return 1;
}

// Mirrors Create: GS_BaseMenu is released only where its Create ran, in the menus. The pointer is
// nulled because the destructor deletes it again.
void GS_ConnectionLost::Release() {
    delete m_button;
    m_button = nullptr;
    if (!m_inMatch)
        GS_BaseMenu::Release();
}

void GS_ConnectionLost::Update() {
    if (!m_inMatch)
        GS_BaseMenu::Update();
    if (!m_button)
        return;
    // Nothing may follow leave here, as it takes this state off the stack.
    m_button->Update();
    if (m_button->Pressed())
        leave();
}

void GS_ConnectionLost::leave() {
    Application* app = Application::GetInstance();
    if (!m_inMatch) {
        app->PopStateToLoading();
        app->UpdateMultiplayerStates();
        return;
    }
    // A lost online match counts as lost; a local one does not.
    IRTSMpManager* mp = multiplayer();
    Game* game = Game::s_game;
    // The manager may be null, and then no defeat is recorded either.
    if (game && mp && !mp->IsLocal())
        if (GamePlayer* player = game->GetMainPlayer())
            player->SetDefeated(game->m_time);
    // The request is left pending on the level; the pop then uncovers the match, since the
    // constructor removed whatever stood between.
    if (CLevel::m_instance)
        CLevel::m_instance->SetPendingRequest(CLevel::E_REQUEST_QUIT);
    app->PopState();
}

void GS_ConnectionLost::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (m_inMatch) {
        gxGameState* match = app->GetStateFromStack(menu::KIND_MATCH);
        // A time of 1, or no game at all, counts as not started: the screen is then filled instead
        // of drawing the match. From time 2 on the match is rendered first, before the 2D scene
        // opens, and stays visible behind the message.
        const bool started = Game::s_game && Game::s_game->m_time != 1;
        if (match && started)
            match->Render();
        if (!driver)
            return;
        driver->beginScene2D();
        if (!started)
            app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    } else {
        GS_BaseMenu::Render();
        if (!driver)
            return;
        driver->beginScene2D();
    }
    if (m_button)
        m_button->Draw(255);
    menu::DrawText(menu::Text(TITLE_TEXT), FONT, SCR_W / 2, m_inMatch ? MATCH_TITLE_Y : MENU_TITLE_Y, 17, 255);
    if (!m_wrapped.empty())
        menu::DrawText(m_wrapped.c_str(), FONT, SCR_W / 2, MESSAGE_Y, 17, 255);
    driver->endScene2D();
}
