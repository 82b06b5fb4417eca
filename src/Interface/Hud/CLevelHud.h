#pragma once

#include "Gamestates/Level/CAbsentFrameLayers.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Interface/Hud/CAchievementToast.h"
#include "Interface/Hud/CLevelInterfaceControl.h"
#include "Interface/Hud/CMinimapPings.h"
#include "Interface/Hud/CLevelInterfaceNormal.h"
#include "Interface/Hud/CObjectiveArrowPointer.h"
#include "Interface/Hud/CScriptOverlays.h"
#include "Interface/Hud/CUnitBars.h"
#include "Interface/Hud/ILevelMessage.h"
#include "Interface/Hud/ILevelMessageQueue.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarn {
namespace io {
class IFileSystem;
}
} // namespace quarn

class CLevel;

// The heads-up display of a running level: the interface control with its
// mask and buttons, the resources and selection panels, the unit bars, the
// objective arrows, the minimap pings, the achievement notice and toast,
// the dialogue box and the message queue. It fills the level frame's 2D
// layers (CLevelRenderFrame::SetLayers); the layers it does not draw (the
// cursor's buttons, selection markers, script overlays, the minimap's own
// pings, multiplayer messages) are the absent ones. The running state
// creates it with the level, calls CreateInterface once, UpdateInterface
// every frame and hands the frame's context to SetFrameContext before the
// frame renders. Main thread.
class CLevelHud : public ILevelFrameLayers {
public:
    static constexpr const char* INTERFACE_FILE = "interface.dat";
    static constexpr const char* TOAST_SPRITE = "achievements_text_panel.bsprite";

    struct SSetup {
        CLevelInterfaceControl::SSetup control;
        ILevelMessageQueue::TTextSource texts;
        bool multiplayer = false;
        // The game camera's eye (null without a camera): its height lifts
        // the stealth strips.
        std::function<const quarn::core::vector3df*()> cameraEye;
    };
    enum { BOB_PERIOD = 600, FOG_DARKNESS = 128 };

    // The running program's: its screen, the player's control scheme
    // setting, the level's kind and the application's strings.
    static SSetup FromProgram(CLevel& level);

    explicit CLevelHud(const SSetup& setup);
    ~CLevelHud() override;

    // Builds the interface: the bar atlas, the layout from "interface.dat"
    // (through the file system; a file of another version is moved aside),
    // the normal interface enabled.
    void CreateInterface(quarn::video::IVideoDriver* driver, quarn::io::IFileSystem* files);
    // Its buttons take their touches through the game state on top now.
    void RegisterButtons() { m_control.RegisterButtons(); }
    // Writes the buttons' places to "interface.dat" in the save folder
    // (through a temporary, so a failed write keeps the old file); false,
    // logged, when it cannot be written.
    bool SaveLayout();
    // frameMs: the application's frame time; paused: play is paused;
    // gameSpeed: the player's game speed setting, which the toast may
    // change (it answers the speed to play at).
    float UpdateInterface(float frameMs, bool paused, float gameSpeed = 1.f);
    void SetFrameContext(const CLevelRenderFrame::SContext& context) { m_context = context; }
    // The level frame's cinematic bands: no unit bars while they move or
    // stand.
    void SetFrameBands(const CLevelRenderFrame::SBands* bands) { m_bands = bands; }
    // World to screen for the bars and arrows; by default through the
    // frame's scene camera and viewport.
    void SetProjector(CUnitBars::TProjector project) { m_projector = std::move(project); }

    // Draws the minimap in the interface pass, at the HUD's alpha (none
    // by default: the running state hands the match's minimap in).
    typedef std::function<void(quarn::video::IVideoDriver*, int)> TMinimapDrawer;
    void SetMinimapDrawer(TMinimapDrawer draw) { m_drawMinimap = std::move(draw); }
    // Draws the match's touch panels (command and group buttons) after
    // the minimap, at the HUD's alpha.
    void SetPanelsDrawer(TMinimapDrawer draw) { m_drawPanels = std::move(draw); }
    // Draws the command cursor's panel and buttons over the HUD, at its
    // alpha (none by default: the match's services hand the cursor in).
    typedef std::function<void(int)> TCursorDrawer;
    void SetCursorDrawer(TCursorDrawer draw) { m_drawCursor = std::move(draw); }
    // Places the cursor's floating buttons before the frame's 2D pass.
    void SetCursorButtonsUpdater(std::function<void()> update) { m_updateCursorButtons = std::move(update); }
    // The local camera's zoom value (null without a camera), which takes the
    // zoom slider's value whenever the two differ.
    void SetCameraZoom(std::function<float*()> zoom) { m_cameraZoom = std::move(zoom); }
    // Paints one active ping (its position and animation) on the minimap.
    typedef std::function<void(const quarn::core::vector3df&, const CSpriteInstance*)> TPingDrawer;
    void SetPingDrawer(TPingDrawer draw) { m_drawPing = std::move(draw); }
    // Draws over the HUD's buttons in the interface pass, at the HUD's alpha
    // (the replay's playback bar).
    void SetOverlayDrawer(TMinimapDrawer draw) { m_drawOverlay = std::move(draw); }

    CLevelInterfaceControl& GetControl() { return m_control; }
    CLevelInterfaceNormal& GetInterface() { return m_interface; }
    ILevelMessage& GetLevelMessage() { return *m_message; }
    ILevelMessageQueue& GetMessageQueue() { return m_queue; }
    CUnitBars& GetUnitBars() { return m_bars; }
    CMinimapPings& GetPings() { return m_pings; }
    CAchievementToast& GetToast() { return m_toast; }
    // The mission scripts' message, event text, sprites, bars and credits.
    CScriptOverlays& GetScriptOverlays() { return m_scripts; }
    int GetBobCounter() const { return m_bob; }
    const std::vector<logMessage>& GetMessageLog() const { return m_log; }
    // A press on the open toast (its button, or the key that answers it).
    void PressToast() { m_toastPressed = true; }

    // What the level asks its services about the interface.
    bool IsAchievementNoticeShowing() const { return m_toast.IsNoticeShown(); }
    // A completed press of the menu / objectives button this frame.
    bool IsMenuPressed() const;
    bool IsObjectivesPressed() const;
    void SetObjectivesButtonFrames(int normal, int pressed);
    // The next-event button blinks for ms (every 512 ms while it runs).
    void RestartNewAlertIndicator(int ms) { m_nextEventBlink = ms; }
    int GetNextEventBlink() const { return m_nextEventBlink; }

    // ILevelFrameLayers
    void UpdateCursorButtons() override {
        if (m_updateCursorButtons)
            m_updateCursorButtons();
        else
            m_absent.UpdateCursorButtons();
    }
    void DrawObjectiveArrows() override;
    void DrawUnitBars() override;
    void DrawSelectionMarkers() override { m_absent.DrawSelectionMarkers(); }
    void DrawScriptTimer() override { m_absent.DrawScriptTimer(); }
    void DrawEventString(bool) override { m_scripts.DrawEventText(m_context.driver); }
    void DrawInterface(int alpha) override;
    void DrawLevelMessage() override;
    void DrawMessageQueue() override;
    void DrawAchievementNotice() override { m_control.DrawNotice(255); }
    // The toast's panel (frame 0 of "achievements_text_panel.bsprite",
    // loaded while a toast is open) centred on the screen.
    void DrawAchievementToast() override;
    void DrawScriptFrames() override { m_scripts.DrawFrame(); }
    void DrawScriptAnimation() override { m_scripts.DrawAnimation(); }
    void DrawScriptMessageBox() override { m_scripts.DrawMessage(m_context.driver); }
    // The active pings through the minimap's drawer (absent without one).
    void DrawMinimapPings() override;
    void DrawMultiplayerMessages() override { m_absent.DrawMultiplayerMessages(); }

private:
    void loadLayout(quarn::io::IFileSystem* files);
    CUnitBars::TProjector projector() const;
    void loadToastSheet(bool open);
    void followZoomSlider();

    SSetup m_setup;
    const CLevelRenderFrame::SBands* m_bands = nullptr;
    CAbsentFrameLayers m_absent;
    std::vector<logMessage> m_log;
    CLevelInterfaceNormal m_interface;
    std::unique_ptr<ILevelMessage> m_message;
    ILevelMessageQueue m_queue;
    CUnitBars m_bars;
    CLevelInterfaceControl m_control;
    CMinimapPings m_pings;
    CObjectiveArrowPointer m_arrows;
    CAchievementToast m_toast;
    CScriptOverlays m_scripts;
    CLevelRenderFrame::SContext m_context;
    CUnitBars::TProjector m_projector;
    TMinimapDrawer m_drawMinimap;
    TMinimapDrawer m_drawPanels;
    TPingDrawer m_drawPing;
    TCursorDrawer m_drawCursor;
    std::function<void()> m_updateCursorButtons;
    std::function<float*()> m_cameraZoom;
    // The zoom slider's value at the last frame; negative before the first.
    float m_zoomSliderSeen = -1.f;
    TMinimapDrawer m_drawOverlay;
    // Moves 0 to 600 and back with the frame time: the arrows' bob.
    int m_bob = 0;
    bool m_toastPressed = false;
    int m_nextEventBlink = 0;
    bool m_toastSheetLoaded = false;
    int m_bobDirection = 1;
};
