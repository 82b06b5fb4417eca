/*
 * Joins the parts of a running level's display: it gives them the frame's time and presses, and
 * draws them when the level frame asks. CreateInterface loads the atlases and the saved layout;
 * UpdateInterface then advances messages, buttons, toast and pings and answers the speed to play
 * at. The draw methods show the state left by that update and take the driver and screen size from
 * m_context, so SetFrameContext has to come before them. While a toast is open, messages, script
 * overlays, pings and counters stand still.
 */
#include "Interface/Hud/CLevelHud.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Data/PlayerFileRecord.h"
#include "Application/Data/StringManager.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/ILevelServices.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CSlider.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Grid/VisibilityInfo.h"

#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"

#include <algorithm>
#include <vector>

// The setup keeps a pointer to the level's interface mask and a reference to the level in
// cameraEye, so the level must outlive the HUD built from it.
CLevelHud::SSetup CLevelHud::FromProgram(CLevel& level) {
    SSetup setup;
    setup.control.screenWidth = SCR_W;
    setup.control.screenHeight = SCR_H;
    setup.control.campaign = level.IsCampaignLevel();
    setup.control.maskStorage = &level.InterfaceMask();
    Application* app = Application::GetInstance();
    if (CGameSettings* settings = app ? app->GetSettings() : nullptr)
        setup.control.controlSchemeSetting = &settings->m_controlScheme;
    setup.cameraEye = [&level] { return level.Services().GetCameraPosition(); };
    // The application is looked up on each call, and a missing application or text gives an empty
    // string, as std::string cannot take null.
    setup.texts = [](int textId) {
        Application* application = Application::GetInstance();
        const char* text = application ? application->GetStrings().GetString(textId) : nullptr;
        return std::string(text ? text : "");
    };
    return setup;
}

// Members are built in the order the class declares them, not the order written here. m_log must
// stay declared before m_message, which is given its address.
CLevelHud::CLevelHud(const SSetup& setup)
    : m_setup(setup), m_message(new ILevelMessage(&m_log, setup.texts, setup.control.screenWidth)), m_queue(setup.texts),
      m_control(setup.control, CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(ILevelMessage::INTERFACE_SPRITE)
                                                         : nullptr),
      m_toast(setup.multiplayer),
      m_scripts(setup.control.screenWidth, setup.control.screenHeight, setup.texts, [](const std::string& sheet) {
          // A sheet a script names is loaded the first time it is shown.
          CSpriteManager* sprites = CSpriteManager::Singleton;
          // The cast gives this return the same type as the last one, which the lambda's deduced
          // return type requires.
          if (!sprites)
              return static_cast<CSprite*>(nullptr);
          if (!sprites->GetSprite(sheet.c_str()))
              sprites->LoadSprite(sheet.c_str(), false);
          return sprites->GetSprite(sheet.c_str());
      }) {
    m_interface.SetScreenWidth(setup.control.screenWidth);
    m_interface.SetTexts(setup.texts);
    m_control.SetInterface(&m_interface);
    m_control.SetLevelMessage(m_message.get());
    m_context.screenWidth = setup.control.screenWidth;
    m_context.screenHeight = setup.control.screenHeight;
}

CLevelHud::~CLevelHud() {}

void CLevelHud::CreateInterface(quarn::video::IVideoDriver* driver, quarn::io::IFileSystem* files) {
    // The fog's darkness while the match's interface is up.
    VisibilityInfo::s_alphaBlack = FOG_DARKNESS;
    if (!m_bars.LoadAtlas(driver))
        CGameLog::warning("level interface: no bar atlas %s, unit bars drawn untextured", CUnitBars::ATLAS);
    // One side over the limit is enough to choose the large arrow atlas.
    const bool large = m_context.screenWidth > CObjectiveArrowPointer::LARGE_SCREEN ||
                       m_context.screenHeight > CObjectiveArrowPointer::LARGE_SCREEN;
    if (!m_arrows.LoadAtlas(driver, large))
        CGameLog::warning("level interface: no objective arrow atlas");
    m_interface.EnableControls(false);
    loadLayout(files);
    m_interface.EnableControls(true);
}

void CLevelHud::loadLayout(quarn::io::IFileSystem* files) {
    // With no file system or no saved layout the buttons simply keep their built-in places.
    quarn::io::IReadFile* file = files ? files->createAndOpenFile(INTERFACE_FILE) : nullptr;
    if (!file)
        return;
    const int result = m_control.LoadInterface(file);
    // Released before the file is set aside, since some platforms refuse to move a file that is
    // still open.
    file->drop();
    // Another layout version: set aside, never deleted, so that the next
    // start does not try it again and the player's file is not lost.
    if (result == 0)
        KeepPlayerFileAside(INTERFACE_FILE, "interface layout");
}

bool CLevelHud::SaveLayout() {
    // The layout is gathered in memory first, so a failed save returns before the file on disk is
    // touched.
    quarn::io::CMemoryWriteFile bytes;
    if (!m_control.SaveInterface(&bytes))
        return false;
    const quarn::u8* data = bytes.getBuffer();
    return WritePlayerFile(INTERFACE_FILE, std::vector<unsigned char>(data, data + bytes.getBufferSize()),
                           "interface layout");
}

float CLevelHud::UpdateInterface(float frameMs, bool paused, float gameSpeed) {
    // Taken before the toast's own update, so messages and scripts also rest on the frame in which
    // the toast closes.
    const bool toastShown = m_toast.IsToastOpen();
    if (!toastShown && !paused) {
        m_message->Update();
        m_queue.Update(int(frameMs));
        m_scripts.Update(int(frameMs));
    }
    m_control.UpdateButtons();
    followZoomSlider();
    CButton* notice = m_control.GetNoticeButton();
    // The flag counts only while the toast is open and is cleared each frame, so a press made with
    // no toast showing cannot close a later one.
    const bool noticePressed = notice && notice->Pressed();
    // A press on the open toast since the last frame (PressToast).
    const bool toastPressed = m_toast.IsToastOpen() && m_toastPressed;
    m_toastPressed = false;
    // The buttons were updated above, so the notice press is this frame's. The calls below then
    // pass the toast's new state on to the notice button, the sheet and the mask.
    m_toast.Update(frameMs, gameSpeed, noticePressed, toastPressed);
    m_control.ShowNotice(m_toast.IsNoticeShown());
    loadToastSheet(m_toast.IsToastOpen());
    bool toastBit = false;
    if (m_toast.TakeMaskChange(toastBit))
        m_control.SetToastOpen(toastBit);
    // Leaving here freezes the interface, the pings, the blink and the bob until the toast closes.
    if (m_toast.IsToastOpen())
        return m_toast.GetGameSpeed();
    m_interface.Update(frameMs, true);
    m_pings.Update(int(frameMs));
    m_nextEventBlink = std::max(0, m_nextEventBlink - int(frameMs));
    m_control.SetNextEventBlink(m_nextEventBlink);
    m_bob += m_bobDirection * int(frameMs);
    // The counter is clamped at each end and turned round: 590 plus 16 ms gives 606, which becomes
    // 600, and the next such frame gives 584.
    if (m_bob >= BOB_PERIOD || m_bob <= 0) {
        m_bob = m_bob >= BOB_PERIOD ? BOB_PERIOD : 0;
        m_bobDirection = -m_bobDirection;
    }
    // A toast speed of 1 means it asks for nothing, so the player's own setting goes through.
    return m_toast.GetGameSpeed() != 1.f ? m_toast.GetGameSpeed() : gameSpeed;
}

void CLevelHud::followZoomSlider() {
    CSlider* slider = m_control.GetZoomSlider();
    float* zoom = m_cameraZoom && slider && m_control.IsPanelEnabled(CLevelInterfaceControl::PANEL_ZOOM_SLIDER)
                      ? m_cameraZoom()
                      : nullptr;
    // The last seen value is left as it was, so a knob nobody moved while the panel was off
    // follows the camera again when the panel returns.
    if (!zoom)
        return;
    // A knob the player moved since the last frame sets the camera's zoom;
    // otherwise the knob follows the camera, whose zoom a loaded game or a
    // script may have set (and on the first frame, the camera's own).
    if (m_zoomSliderSeen >= 0.f && slider->GetValue() != m_zoomSliderSeen)
        *zoom = slider->GetValue();
    else if (*zoom != slider->GetValue())
        slider->SetValue(*zoom);
    // Read back from the slider instead of copied from the camera, so a value the slider adjusted
    // on taking it would not look like a move by the player next frame.
    m_zoomSliderSeen = slider->GetValue();
}

bool CLevelHud::IsMenuPressed() const {
    const CButton* menu = m_control.GetMenuButton();
    return menu && menu->Pressed();
}

bool CLevelHud::IsObjectivesPressed() const {
    const CButton* objectives = m_control.GetObjectivesButton();
    return objectives && objectives->Pressed();
}

void CLevelHud::SetObjectivesButtonFrames(int normal, int pressed) {
    // The cast gives null both for a missing button and for one without sprite frames, and either
    // is left alone.
    if (CButtonSpr* button = dynamic_cast<CButtonSpr*>(m_control.GetObjectivesButton()))
        button->SetFrame(normal, pressed);
}

CUnitBars::TProjector CLevelHud::projector() const {
    if (m_projector)
        return m_projector;
    // The pointers are copied into the projector, which is built anew for each draw and so uses
    // the current frame's scene and driver.
    const CHaldenSceneManager* scene = m_context.scene;
    const quarn::video::IVideoDriver* driver = m_context.driver;
    return [scene, driver](const quarn::core::vector3df& p, int& x, int& y) {
        return CLevelRenderFrame::GetScreenCoordinatesFrom3DPosition(scene, driver, p, x, y);
    };
}

void CLevelHud::DrawObjectiveArrows() {
    CButton* objectives = m_control.GetObjectivesButton();
    // The arrows go with the objectives button: where it is missing or disabled, none are drawn.
    if (!Game::s_game || !m_context.driver || !objectives || !objectives->IsEnabled())
        return;
    m_arrows.Render(m_context.driver, *Game::s_game, m_bob, projector(), m_context.screenWidth,
                    m_context.screenHeight);
}

void CLevelHud::DrawUnitBars() {
    if (!Game::s_game || !m_context.driver)
        return;
    // Bands that are active but still at zero do not hide the bars.
    if (m_bands && m_bands->active && m_bands->current != 0.f)
        return;
    // Without a camera the bars are drawn as if the eye were at height 3000.
    const quarn::core::vector3df* eye = m_setup.cameraEye ? m_setup.cameraEye() : nullptr;
    m_bars.RenderUnitBars(m_context.driver, *Game::s_game, projector(), m_context.screenWidth,
                          m_context.screenHeight, eye ? eye->Z : 3000.f);
}

void CLevelHud::loadToastSheet(bool open) {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // Called every frame, but acts only when the toast has opened or closed since the last call.
    if (!sprites || open == m_toastSheetLoaded)
        return;
    if (open && sprites->LoadSprite(TOAST_SPRITE, false) != CSpriteManager::ER_LOADED)
        CGameLog::warning("achievement toast: no %s, the toast draws nothing", TOAST_SPRITE);
    if (!open)
        sprites->UnloadSprite(TOAST_SPRITE);
    // Set even when the load failed, so a missing sheet is tried and logged once per toast, not
    // once per frame.
    m_toastSheetLoaded = open;
}

void CLevelHud::DrawAchievementToast() {
    if (!m_toast.IsToastOpen() || !CSpriteManager::Singleton)
        return;
    // The sheet is missing if its load failed; the toast then still runs and takes presses, but
    // shows no panel.
    if (CSprite* panel = CSpriteManager::Singleton->GetSprite(TOAST_SPRITE))
        panel->PaintFrame(0, m_context.screenWidth / 2, m_context.screenHeight / 2, 0, 0, 0, 255);
}

// Later layers cover earlier ones, so the order of the calls decides what stays visible. Each
// drawer is tested first because calling an empty std::function throws.
void CLevelHud::DrawInterface(int alpha) {
    m_interface.SetDriver(m_context.driver);
    m_interface.SetHealthRow(m_bars.GetLastHealthRow());
    m_interface.Draw(alpha);
    if (m_drawMinimap)
        m_drawMinimap(m_context.driver, alpha);
    if (m_drawPanels)
        m_drawPanels(m_context.driver, alpha);
    m_control.DrawButtons(alpha);
    m_control.DrawZoomSlider(alpha);
    if (m_drawOverlay)
        m_drawOverlay(m_context.driver, alpha);
    m_scripts.DrawCredits(m_context.driver);
    // Last: an open chooser covers the whole HUD.
    if (m_drawCursor)
        m_drawCursor(alpha);
}

void CLevelHud::DrawMinimapPings() {
    if (!m_drawPing) {
        m_absent.DrawMinimapPings();
        return;
    }
    // Pings that have ended or have no animation are passed over, so the drawer never gets a null
    // animation.
    for (const CMinimapPings::MINIMAP_PING& ping : m_pings.GetPings())
        if (ping.active && ping.animation)
            m_drawPing(ping.position, ping.animation.get());
}

void CLevelHud::DrawLevelMessage() { m_message->Draw(); }

void CLevelHud::DrawMessageQueue() { m_queue.Draw(m_context.screenWidth); }
