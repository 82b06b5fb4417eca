/*
 * Puts a yes/no question on top of the state stack and carries out one action, fixed at
 * construction, when yes is pressed. Create makes the two buttons, Update polls them and Confirm
 * switches on the action. Several actions work on the states beneath or on the current level and
 * match, so Confirm has to look those up before it pops or clears the stack. An action that can't
 * find what it needs leaves the question open, and no can still close it.
 */
#include "Gamestates/Menu/GS_Confirm.h"

#include "Gamestates/Menu/GS_LoadSavedLevel.h"
#include "Gamestates/Game/GS_InGameMenu.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/GS_RunGame.h"
#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Input/EventManager.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace {

const char* const SHEET = "rts_menu_in_game.bsprite";
const quarn::u32 TEXT_FONT = 0x0AFFFFFF;

// Looked up again at each use; null without a sprite manager, which Create answers with zero sizes
// and Render by leaving out the backdrop.
CSprite* sheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(SHEET) : nullptr;
}

void flushEvents() {
    if (EventManager* events = EventManager::instance())
        events->update(0.f);
}

} // namespace

// Release nulls both pointers, so running after it deletes nothing twice; without a Release the
// buttons are freed here.
GS_Confirm::~GS_Confirm() {
    delete m_yes;
    delete m_no;
}

int GS_Confirm::Create() {
    gxGameState::Create();
    CSprite* buttons = sheet();
    // The pressed frame gives the size for the layout. With a frame 100 wide and 40 high, both
    // buttons get x = SCR_W / 2 - 50 and no sits 40 below yes.
    const int w = buttons ? buttons->GetFrameWidth(PRESSED_FRAME) : 0;
    const int h = buttons ? buttons->GetFrameHeight(PRESSED_FRAME) : 0;
    m_yes = new CButtonSpr(SCR_W / 2 - w / 2, SCR_H / 2, buttons, BUTTON_FRAME, PRESSED_FRAME, YES_TEXT, 1, 17, 0, 0);
    m_no = new CButtonSpr(SCR_W / 2 - w / 2, SCR_H / 2 + h, buttons, BUTTON_FRAME, PRESSED_FRAME, NO_TEXT, 3, 17, 0, 0);
    return 1;
}

void GS_Confirm::Release() {
    delete m_yes;
    m_yes = nullptr;
    delete m_no;
    m_no = nullptr;
}

void GS_Confirm::Render() {
    Application* app = Application::GetInstance();
    // GetParent(1) is the state two below, as in Update, so the menu directly beneath is skipped.
    // It renders before this screen opens its 2D scene, so the question is painted over it.
    if (m_renderBelow)
        if (gxGameState* below = GetParent(1))
            below->Render();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    if (CSprite* backdrop = sheet())
        backdrop->PaintFrame(BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
    if (CFont* font = menu::Font(TEXT_FONT); font && m_textId != -1) {
        font->SetLineSpacing(5);
        const char* text = menu::Text(m_textId);
        // The buffer has room for the text and its terminator and no more: a text of 40 characters
        // gets 41 bytes, so splitting must not lengthen it.
        std::vector<char> wrapped(std::strlen(text) + 1);
        font->SplitText(text, wrapped.data(), SCR_W - SCR_W / 6, ' ');
        font->DrawString(wrapped.data(), SCR_W / 2, SCR_H / 2 - 70, 17, 255);
    }
    if (m_no)
        m_no->Draw(255);
    if (m_yes)
        m_yes->Draw(255);
    driver->endScene2D();
}

void GS_Confirm::Update() {
    Application* app = Application::GetInstance();
    CLevel* level = CLevel::m_instance;
    gxGameState* parent = GetParent();
    gxGameState* grandparent = GetParent(1);
    // The lock-step match keeps running under the question.
    if (level && level->IsMultiplayerGame() && parent && parent->isKindOf(3) && grandparent &&
        grandparent->isKindOf(2))
        grandparent->Update();
    // The buttons exist only between Create and Release.
    if (!m_no || !m_yes)
        return;
    m_no->Update();
    m_yes->Update();
    // Yes is tested first and returns, because Confirm may have popped this state already; going
    // on to no could then pop a second one.
    if (m_yes->Pressed()) {
        Confirm();
        return;
    }
    if (m_no->Pressed())
        app->PopState();
}

void GS_Confirm::Confirm() {
    Application* app = Application::GetInstance();
    CLevel* level = CLevel::m_instance;
    switch (m_action) {
    case RESTART:
        if (level) {
            // The level draws its random races again; the load replaces
            // the match, the pause menu and this question.
            level->RestartLevel(false);
            GS_Loading::Start(new GS_Loading());
            flushEvents();
        }
        break;
    case QUIT_TO_MENUS: {
        // Read now because it is needed after the communication has ended and the stack is
        // cleared, when the level can no longer be relied on.
        const bool multiplayer = level && level->IsMultiplayerGame();
        if (level)
            level->Services().EndMultiplayerCommunication();
        // Leaving the match keeps its recording, as the match does itself.
        GS_RunGame::KeepReplay();
        // This question leaves the stack here too, so the steps that follow use locals and the
        // application, not members.
        app->ClearStateStack();
        app->PushState(new GS_MenuLoading(true));
        flushEvents();
        if (multiplayer)
            app->SetRebuildMultiplayerMenus(true);
        if (gxGameState* top = app->CurrentState())
            top->ResetControls();
        app->ResetTouch();
        break;
    }
    case DELETE_SAVE:
        // Only the saved-games list can delete its current file.
        if (auto* list = dynamic_cast<GS_LoadSavedLevel*>(GetParent())) {
            // The list was found through GetParent while this state was still on the stack; the
            // pop comes after the deletion.
            list->DeleteCurrentFile();
            app->PopState();
            flushEvents();
        } else {
            CGameLog::log("confirmation: no saved-games list below, nothing deleted");
        }
        break;
    case SURRENDER:
        // A defeatTime below 1 means no defeat has been recorded. A player who already has 500 is
        // passed over, so surrendering at 900 does not replace the earlier time.
        if (Game* game = Game::s_game)
            if (GamePlayer* player = game->GetMainPlayer(); player && player->defeatTime < 1)
                player->SetDefeated(game->m_time);
        if (level)
            level->SetPendingRequest(CLevel::E_REQUEST_QUIT);
        // The first pop removes the question, the second the state beneath it.
        app->PopState();
        app->PopState();
        flushEvents();
        break;
    case SAVE_GAME:
        // The pause menu below writes the save and shows how it went.
        if (auto* menu = dynamic_cast<GS_InGameMenu*>(GetParent())) {
            // The menu pointer is taken before the pop, since GetParent starts from this state.
            // Popping first makes the menu the top state again before it saves.
            app->PopState();
            menu->SaveNow();
        } else {
            CGameLog::log("confirmation: no pause menu below, nothing saved");
        }
        break;
    case LOAD_CHECKPOINT:
        if (GS_Loading* loading = GS_Loading::ForCheckpoint(GS_LoadingParam::GetInstance()->m_levelId))
            GS_Loading::Start(loading);
        else
            CGameLog::error("confirmation: the level's checkpoint can no longer be loaded");
        break;
    // Yes does nothing and does not pop the state; no still closes it through Update.
    case NOTHING:
        break;
    // Of the named actions only SAVE_REPLAY ends here. The action is a plain int, so a value
    // outside the enumeration does as well.
    default:
        // Replays are kept by the match itself: the question stays open.
        CGameLog::log("confirmation: action %d is not available in this build", m_action);
        break;
    }
}
