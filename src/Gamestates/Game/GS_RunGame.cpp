#include "Gamestates/Game/GS_RunGame.h"

#include "Gamestates/Game/CMatchLevelServices.h"
#include "Gamestates/Game/CRatedMatchResult.h"
#include "Gamestates/Game/GS_EndLevel.h"
#include "Gamestates/Game/GS_InGameMenu.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_MultiplayerMenuStatistics.h"
#include "Gamestates/Game/GS_PlayerDead.h"
#include "Gamestates/Game/ReplayControl.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/IApplicationServices.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Controls/BaseFullScreenControl.h"
#include "Interface/Controls/CButtonMinimap.h"
#include "Interface/Controls/CommandButtonsManager.h"
#include "Interface/Controls/ControlScheme.h"
#include "Interface/Controls/GroupBtnControl.h"
#include "Interface/CSpriteManager.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandParamList.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gamestates/Game/MatchScreenKit.h"
#include "Interface/Hud/CLevelHud.h"
#include "Multiplayer/MpManager.h"
#include "Multiplayer/RTSMpManager.h"
#include "Multiplayer/RTSReplay.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"

#include <cinttypes>

GS_RunGame::GS_RunGame(CMatchLevelServices& services) : m_services(services) {}

GS_RunGame::~GS_RunGame() = default;

int GS_RunGame::Create() {
    gxGameState::Create();
    // The HUD was made while the loading screen was on top: its buttons
    // take their touches through this state from now on.
    if (CLevelHud* hud = m_services.GetHud())
        hud->RegisterButtons();
    // The battlefield's touches, on this state's receivers, by the player's
    // control scheme: the second drags with one finger and scrolls with two.
    Application* app = Application::GetInstance();
    CGameSettings* settings = app ? app->GetSettings() : nullptr;
    m_schemes.reset(new CControlSchemes(settings ? &settings->m_controlScheme : nullptr));
    m_schemes->Start();
    // Above the gesture layer: touches on the minimap move the camera there.
    if (Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr) {
        m_minimap.reset(new CButtonMinimap(
            CButtonMinimap::LayoutFor(terrain->GetBounds(), terrain->GetWidth(), terrain->GetHeight(), SCR_W, SCR_H)));
        CMatchLevelServices& services = m_services;
        m_minimap->SetControllerPosition([&services](quarn::core::vector3df& at) {
            const CPlayerController* controller = services.Cameras().GetController();
            if (!controller)
                return false;
            at = controller->GetPosition();
            return true;
        });
        // The fog keeps its minimap masks from now on, over the minimap's square.
        const SMinimapLayout& layout = m_minimap->Layout();
        m_minimap->Image().SetVisibilityAlpha(1, 190);
        terrain->InitMinimapData(layout.width);
        terrain->GetFog().SetMinimapLayout(layout.mapWidth, layout.mapHeight, layout.width, layout.height);
        if (CLevelHud* hud = m_services.GetHud()) {
            hud->SetMinimapDrawer([this](quarn::video::IVideoDriver* driver, int alpha) { drawMinimap(driver, alpha); });
            CButtonMinimap* minimap = m_minimap.get();
            hud->SetPingDrawer([minimap](const quarn::core::vector3df& at, const CSpriteInstance* ping) {
                if (minimap->IsEnabled())
                    minimap->RenderMinimapPing(at, ping);
            });
        }
        CLevel* level = m_level ? m_level : CLevel::m_instance;
        IRTSMpManager* multiplayer = level ? level->GetMultiplayerManager() : nullptr;
        m_minimap->SetPings(MinimapPingsAllowed(multiplayer && multiplayer->IsMultiplayerGame(),
                                                dynamic_cast<const MpManager*>(multiplayer)),
                            [this] { SendMinimapPing(); });
    }
    CSprite* sheet = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(matchscreen::INTERFACE_SHEET)
                                               : nullptr;
    if (CommandButtonsManager* panel = GetCommandButtons()) {
        panel->SetSheet(sheet);
        panel->RegisterButtons();
        CButtonMinimap* minimap = m_minimap.get();
        panel->SetMinimapAtRest([minimap] {
            return minimap && minimap->IsEnabled() && !minimap->Slide().IsHidden() && minimap->Slide().Speed() == 0.f;
        });
        panel->Refresh(true);
    }
    if (Game::s_game) {
        m_groups.reset(new GroupBtnControl());
        GroupBtnControl::SHooks hooks;
        CMatchLevelServices& services = m_services;
        hooks.sliderEnabled = [&services](bool on) {
            if (CLevelHud* hud = services.GetHud())
                hud->GetControl().SetGroupPanelOpen(!on);
        };
        hooks.moveCamera = [&services](const quarn::core::vector3df& at) {
            if (CPlayerController* controller = services.Cameras().GetController())
                controller->SetPosition(at);
        };
        m_groups->Init(*Game::s_game, sheet, hooks);
    }
    if (CLevelHud* hud = m_services.GetHud())
        hud->SetPanelsDrawer([this](quarn::video::IVideoDriver* driver, int alpha) { drawPanels(driver, alpha); });
    // A replay plays with its bar, Play active, over the HUD.
    RTSReplay* replay = Game::s_game ? dynamic_cast<RTSReplay*>(Game::s_game->m_replay) : nullptr;
    if (replay && replay->IsPlayingBack()) {
        m_replayControl.reset(new ReplayControl(*replay));
        m_replayControl->Init(SCR_W, SCR_H);
        m_replayControl->Reset();
        m_updatesPerFrame = 1;
        if (CLevelHud* hud = m_services.GetHud()) {
            ReplayControl* control = m_replayControl.get();
            hud->SetOverlayDrawer([control](quarn::video::IVideoDriver*, int alpha) { control->Render(alpha); });
        }
    }
    // A rated match tells the leaderboard of itself while it runs.
    const RTSMpManager& session = RTSMpManager::Singleton();
    m_ratedUploadPending = Game::s_game && Game::s_game->GetGameMode() == Game::E_GAME_MODE_MULTIPLAYER &&
                           CRatedMatchResult::IsRated(session);
    return 0;
}

void GS_RunGame::resetPanelTouches() {
    if (m_minimap)
        m_minimap->ResetTouch();
    if (m_groups)
        m_groups->ResetTouch();
    if (CommandButtonsManager* panel = GetCommandButtons())
        panel->ResetTouch();
    if (CLevelHud* hud = m_services.GetHud())
        hud->GetControl().ResetLockedTouches();
}

void GS_RunGame::ResetControls() {
    gxGameState::ResetControls();
    if (m_replayControl)
        m_replayControl->RestoreRadioState();
}

void GS_RunGame::Release() {
    // Leaves this state's receivers with its release.
    if (CLevelHud* hud = m_services.GetHud()) {
        hud->SetMinimapDrawer(nullptr);
        hud->SetPingDrawer(nullptr);
        hud->SetPanelsDrawer(nullptr);
        hud->SetOverlayDrawer(nullptr);
    }
    m_replayControl.reset();
    m_minimap.reset();
    m_groups.reset();
    m_schemes.reset();
    m_levelFrame.SetLayers(nullptr);
    m_services.ReleaseHud();
    // The session lets go of the match before it goes.
    m_services.EndLockstep();
    delete m_level;
    m_level = nullptr;
}

bool GS_RunGame::followMinimapBit(bool mayEnable) {
    if (!m_minimap)
        return false;
    CLevelHud* hud = m_services.GetHud();
    const bool on = !hud || hud->GetControl().IsPanelEnabled(CLevelInterfaceControl::PANEL_MINIMAP);
    // Enabling registers it for the touches of the state on top: only this
    // state's own update does that.
    if (on != m_minimap->IsEnabled() && (mayEnable || !on))
        m_minimap->SetEnabled(on);
    return m_minimap->IsEnabled();
}

void GS_RunGame::drawMinimap(quarn::video::IVideoDriver* driver, int alpha) {
    if (!followMinimapBit(false) || !Game::s_game)
        return;
    const CPlayerController* controller = m_services.Cameras().GetController();
    quarn::core::vector3df corners[4];
    if (controller)
        for (int i = 0; i < 4; ++i)
            corners[i] = controller->GetPosition() + controller->GetCorner(i);
    m_minimap->DrawUnitsAndRect(driver, alpha, *Game::s_game, m_level, controller ? corners : nullptr);
}

BaseFullScreenControl* GS_RunGame::GetGestures() const {
    return m_schemes ? m_schemes->GetCurrent()->GetFullScreenControl() : nullptr;
}

CommandButtonsManager* GS_RunGame::GetCommandButtons() const {
    return Game::s_game ? dynamic_cast<CommandButtonsManager*>(Game::s_game->m_commandButtons) : nullptr;
}

void GS_RunGame::drawPanels(quarn::video::IVideoDriver* driver, int alpha) {
    if (CommandButtonsManager* panel = GetCommandButtons()) {
        panel->SetDriver(driver);
        panel->Draw(alpha);
    }
    if (m_groups && m_groups->IsEnabled())
        m_groups->Draw(alpha);
}

bool GS_RunGame::MinimapPingsAllowed(bool multiplayerRunning, const MpManager* manager) {
    int occupied = 0;
    for (int i = 0; manager && i < MpManager::MAX_PLAYERS; ++i)
        occupied += manager->GetPlayer(i).record.state != mpmsg::SPlayerRecord::STATE_FREE ? 1 : 0;
    return CMinimapPingClock::PingsAllowed(multiplayerRunning, occupied);
}

void GS_RunGame::SendMinimapPing() {
    Game* game = Game::s_game;
    const CPlayerController* controller = m_services.Cameras().GetController();
    Command* ping = game && game->m_commander ? game->m_commander->GetStaticCommand("MPMinimapPing", 0x1000000u) : nullptr;
    if (!ping || !controller)
        return;
    ping->SetPlayerId(game->m_mainPlayerId);
    // The ping's point: its first position parameter (type 5).
    const int slot = ping->Params().FindParamByType(5);
    if (slot >= 0 && ping->PositionValue(slot))
        *ping->PositionValue(slot) = controller->GetPosition();
    game->m_commander->Execute(*ping, game->m_time);
    game->m_commander->Input(*ping, true);
}

const char* GS_RunGame::EndScreenOf(int gameMode) {
    if (gameMode == Game::E_GAME_MODE_MULTIPLAYER || gameMode == Game::E_GAME_MODE_SKIRMISH)
        return "GS_MultiplayerMenuStatistics";
    return "GS_PlayerDead";
}

bool GS_RunGame::isLocalMatchOver() const {
    if (m_services.IsLocalEnded() || (m_level && m_level->IsLocalObjectEnded()))
        return true;
    // A played-back replay is over once its last recorded tick has run;
    // asking for the next tick's length here would take a tick away.
    const RTSReplay* replay = Game::s_game ? dynamic_cast<const RTSReplay*>(Game::s_game->m_replay) : nullptr;
    return replay && replay->HasEnded();
}

void GS_RunGame::KeepReplay() {
    RTSReplay* replay = Game::s_game ? dynamic_cast<RTSReplay*>(Game::s_game->m_replay) : nullptr;
    if (!replay || !replay->IsRecording())
        return;
    replay->Close();
    if (!replay->Save())
        return;
    // Its playback ends in this state (the frame's pacing and the commands
    // still waiting for their tick left out): the time and hash say which.
    CGameLog::log("the match is kept as the replay '%s' (game time %u, state hash %016" PRIx64 ")",
                  replay->GetReplayName().c_str(), unsigned(Game::s_game->m_time),
                  HashMatch(*Game::s_game, IStateSink::VIEW_LOCKSTEP));
    Application::savedLevelStruct entry;
    entry.fileName = replay->GetReplayName();
    entry.levelId = replay->GetLevelId();
    Application::GetInstance()->GetReplays().push_front(entry);
}

void GS_RunGame::backToMenus(const char* missingScreen) {
    Application* app = Application::GetInstance();
    // The match is over for this device: its recording is kept.
    KeepReplay();
    if (missingScreen)
        CGameLog::log("%s is not part of this build: the match ends into the menus", missingScreen);
    gxGameState* menus = app->GetServices() ? app->GetServices()->CreateMenuLoadingState() : nullptr;
    // Deletes this state and the level: nothing of either is touched below.
    app->ClearStateStack();
    if (menus)
        app->PushState(menus);
}

bool GS_RunGame::pushScreen(const std::string& name) {
    gxGameState* screen = nullptr;
    if (name == "GS_MultiplayerMenuStatistics")
        screen = new GS_MultiplayerMenuStatistics();
    else if (name == "GS_PlayerDead")
        screen = new GS_PlayerDead();
    else if (name == "GS_EndLevel")
        screen = new GS_EndLevel();
    else if (name == "GS_InGameMenu")
        screen = new GS_InGameMenu();
    if (!screen)
        return false;
    Application::GetInstance()->PushState(screen);
    return true;
}

bool GS_RunGame::handleLevelRequest() {
    std::string screen;
    switch (m_services.TakeRequest(screen)) {
    case CMatchLevelServices::REQUEST_SCREEN:
        if (!pushScreen(screen))
            backToMenus(screen.c_str());
        return true;
    case CMatchLevelServices::REQUEST_MENUS:
        backToMenus(nullptr);
        return true;
    case CMatchLevelServices::REQUEST_RELOAD: {
        Application* app = Application::GetInstance();
        GS_Loading* loading = new GS_Loading();
        app->ClearStateStack();
        app->PushState(loading);
        return true;
    }
    default:
        return false;
    }
}

void GS_RunGame::Update() {
    if (!m_level)
        return;
    // The session's transport every frame, before the level's ticks read
    // what came in.
    RTSMpManager& session = RTSMpManager::Singleton();
    if (session.IsMultiplayerGame())
        session.GetComms()->update();
    if (m_ratedUploadPending && CRatedMatchResult::s_board && Game::s_game)
        m_ratedUploadPending = CRatedMatchResult::UpdateStart(*CRatedMatchResult::s_board, session,
                                                              GS_MultiplayerMenuStatistics::GetDisplayPlayersCount(*Game::s_game));
    if (!isLocalMatchOver()) {
        // This frame's touches are in: their gestures reach the controller
        // before the level moves it.
        // The controls go while a panel takes the screen, and for the
        // length of a cinematic (its skip and menu buttons stay).
        const bool cinematic = m_services.IsInCinematic();
        if (m_schemes && m_controlsOn == (m_level->AreControlsDisabled() || cinematic)) {
            m_controlsOn = !m_controlsOn;
            m_schemes->EnableControls(m_controlsOn);
        }
        if (m_schemes)
            m_schemes->Update();
        const int frameMs = Application::GetInstance()->GetFrameTime();
        // A script holding the controls off, or a cinematic: no touch on
        // the panels counts.
        // The minimap raises its jump as it is touched: the controller drops
        // it, and any other input that came in, before it moves.
        if (m_services.AreControlsLocked() || cinematic) {
            resetPanelTouches();
            if (CPlayerController* controller = m_services.Cameras().GetController())
                controller->ResetControls();
        }
        // The interface mask switches the panels with the rest of the HUD.
        CLevelHud* hud = m_services.GetHud();
        if (followMinimapBit(true))
            m_minimap->Update(frameMs);
        const Game* game = Game::s_game;
        if (CommandButtonsManager* panel = GetCommandButtons()) {
            const bool on = !hud || hud->GetControl().IsPanelEnabled(CLevelInterfaceControl::PANEL_COMMANDS);
            if (on != panel->GetEnabled())
                panel->SetEnabled(on);
            panel->RefreshIfSelectionChanged();
            if (!(game && game->m_replay && game->m_replay->IsPlayingBack()))
                panel->Update(frameMs);
        }
        if (m_groups) {
            const bool on = !hud || hud->GetControl().IsPanelEnabled(CLevelInterfaceControl::PANEL_GROUPS);
            if (on != m_groups->IsEnabled())
                m_groups->SetEnabled(on);
            if (m_groups->IsEnabled())
                m_groups->Update();
        }
        if (m_replayControl)
            m_replayControl->Update();
        m_level->Update();
        handleLevelRequest();
        return;
    }
    const Game* game = Game::s_game;
    if (m_replayControl && game)
        CGameLog::log("the replay ended at game time %u, state hash %016" PRIx64, unsigned(game->m_time),
                      HashMatch(*game, IStateSink::VIEW_LOCKSTEP));
    const char* screen = EndScreenOf(game ? game->GetGameMode() : Game::E_GAME_MODE_OTHER);
    if (!pushScreen(screen))
        backToMenus(screen);
}

void GS_RunGame::Render() {
    if (!m_level)
        return;
    CLevelRenderFrame::SContext context = CLevelRenderFrame::FromProgram();
    // The HUD draws the frame's 2D layers; without it they log once and
    // draw nothing.
    CLevelHud* hud = m_services.GetHud();
    m_levelFrame.SetLayers(hud);
    if (hud) {
        // The mission scripts' movie bars.
        m_levelFrame.Bands() = hud->GetScriptOverlays().GetMovieBars();
        hud->SetFrameBands(&m_levelFrame.Bands());
        hud->SetFrameContext(context);
    }
    m_levelFrame.Render(*m_level, context);
    if (m_framesDrawn++ == 0 && m_timed)
        CGameLog::log("the match's first frame: %d ms after the choice, %d ms of them waiting for the tap",
                      GS_Loading::MillisecondsSince(m_chosenAt), m_waitedMs);
}

void GS_RunGame::Resume() {
    if (!m_level || CLevel::m_instance != m_level)
        return;
    CGameLog::log("-------------------- REINIT MUSIC LOOP IN AP -------------------------");
    GS_Loading::StartLevelMusic(*m_level);
}
