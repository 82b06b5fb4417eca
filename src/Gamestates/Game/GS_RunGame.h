#pragma once

#include "Gamestates/Level/CLevelRenderFrame.h"

#include "Application/gxGameState.h"

#include <chrono>
#include <memory>
#include <string>

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

class BaseFullScreenControl;
class CButtonMinimap;
class CControlSchemes;
class CommandButtonsManager;
class GroupBtnControl;
class MpManager;
class CLevel;
class CMatchLevelServices;
class ReplayControl;

// The match being played: each frame it runs the level (the simulation,
// its interface and the level's requests) and draws it through the level
// render frame. It decides only when the local player's match is over
// (the local controller ended, or a played-back replay ran out): the match
// statistics follow a skirmish or multiplayer match, the defeat screen a
// campaign level; the level asks for the end-of-level screen and the
// statistics of a victory. A screen this build lacks sends the match back
// to the menus with a log line naming it. Created by the loading state, which hands it the
// level; owns the level from then on. Main thread.
class GS_RunGame : public gxGameState {
public:
    enum { KIND = 2 };

    explicit GS_RunGame(CMatchLevelServices& services);
    ~GS_RunGame() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    // Deletes the level.
    void Release() override;
    void Update() override;
    void Render() override;
    void Pause() override {}
    // Restarts the level's music when the level is still there.
    void Resume() override;
    int GetUpdatesPerFrame() const override { return m_updatesPerFrame; }
    // Each update runs the level's ticks of that many frames (the replay's
    // playback speeds).
    void SetUpdatesPerFrame(int updates) { m_updatesPerFrame = updates < 1 ? 1 : updates; }
    // The touch state forgotten; the playback bar's buttons keep their look.
    void ResetControls() override;
    // The playback bar while a replay plays back (null otherwise).
    ReplayControl* GetReplayControl() const { return m_replayControl.get(); }

    void SetLevel(CLevel* level) { m_level = level; }
    CLevel* GetLevel() const { return m_level; }
    // The screen that follows a finished match of the game mode.
    static const char* EndScreenOf(int gameMode);
    // Ends the match's recording and keeps it under its final name.
    static void KeepReplay();
    // When the match was chosen, and how long its loaded screen waited for
    // the tap: the first frame logs the time from the choice to it.
    void SetStartTimes(std::chrono::steady_clock::time_point chosenAt, int waitedMs) {
        m_chosenAt = chosenAt;
        m_waitedMs = waitedMs;
        m_timed = true;
    }
    // Frames drawn since the match started (the first is the match's first).
    int GetFramesDrawn() const { return m_framesDrawn; }
    // The full-screen gesture layer of the match's control scheme, under
    // the HUD from Create to Release (null outside).
    BaseFullScreenControl* GetGestures() const;
    // The control schemes the gesture layer belongs to (null outside).
    CControlSchemes* GetControlSchemes() const { return m_schemes.get(); }
    // The match's command-button panel and the unit-group panel (null
    // without them).
    CommandButtonsManager* GetCommandButtons() const;
    GroupBtnControl* GetGroupButtons() const { return m_groups.get(); }
    // The minimap's ping at the local controller's position: run here and
    // sent to the others ("MPMinimapPing").
    void SendMinimapPing();
    // Pings are for a running multiplayer game of more than two of the
    // multiplayer manager's four player slots.
    static bool MinimapPingsAllowed(bool multiplayerRunning, const MpManager* manager);
    // The minimap's touch area over the match's terrain (null without one).
    CButtonMinimap* GetMinimap() const { return m_minimap.get(); }

private:
    bool isLocalMatchOver() const;
    // Leaves the match for the menus; this state is deleted on return.
    void backToMenus(const char* missingScreen);
    // Pushes the named screen over the match; false when this build has none.
    bool pushScreen(const std::string& name);
    // Carries out what the level asked for in its update; true when this
    // state is gone.
    bool handleLevelRequest();
    // The HUD's minimap layer: the match's minimap with the camera's outline.
    void drawMinimap(quarn::video::IVideoDriver* driver, int alpha);
    // The minimap switched as the interface mask's minimap bit is now (a
    // state over the match, such as the pause menu, may have cleared it);
    // switched on only with mayEnable. Whether it is shown.
    bool followMinimapBit(bool mayEnable);
    // The minimap, group and command panels forget the touches they hold.
    void resetPanelTouches();
    // The command and group panels in the HUD's interface pass.
    void drawPanels(quarn::video::IVideoDriver* driver, int alpha);

    CMatchLevelServices& m_services;
    CLevel* m_level = nullptr;
    int m_updatesPerFrame = 1;
    int m_framesDrawn = 0;
    std::chrono::steady_clock::time_point m_chosenAt;
    int m_waitedMs = 0;
    bool m_timed = false;
    // The start-of-match leaderboard exchange of a rated match still runs.
    bool m_ratedUploadPending = false;
    CLevelRenderFrame m_levelFrame;
    std::unique_ptr<CControlSchemes> m_schemes;
    // Whether the schemes' controls are on, as the level last asked.
    bool m_controlsOn = true;
    std::unique_ptr<GroupBtnControl> m_groups;
    std::unique_ptr<CButtonMinimap> m_minimap;
    std::unique_ptr<ReplayControl> m_replayControl;
};
