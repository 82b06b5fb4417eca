#pragma once

#include "Gamestates/Game/CProgramLevelServices.h"

#include "Gameplay/Core/Match/IMatchHost.h"
#include "Interface/Hud/CObjectivesDisplay.h"

class CGameLockstepMatch;

#include <memory>
#include <string>
#include <vector>

class CLevelHud;
class CLevelScripts;
class CLuaScriptManager;

// What the level of a match asks of the program beyond the shared services:
// the loading parameters (through GS_LoadingParam), the random draws of
// the presentation, the end of the local player's game, and the screens
// the level asks for. Those screens are carried out by the running state
// after the level's update has returned (TakeRequest), never from inside
// it: they clear the stack that holds the level. One for the program.
class CMatchLevelServices : public CProgramLevelServices {
public:
    // What the running state is to do once the level's update has returned.
    enum E_REQUEST {
        REQUEST_NONE = 0,
        // A screen over the match (the statistics, the end of the level).
        REQUEST_SCREEN,
        // The menus (the ending level's victory).
        REQUEST_MENUS,
        // A new load of the level (a restart).
        REQUEST_RELOAD,
        REQUEST_COUNT
    };

    static CMatchLevelServices& Instance();
    CMatchLevelServices();
    ~CMatchLevelServices() override;

    SLoadingParameters* GetLoadingParameters() override;
    int DrawPresentationRandom() override;
    void SetLocalObjectEnded() override {
        CProgramLevelServices::SetLocalObjectEnded();
        m_localEnded = true;
    }
    void PushState(E_LEVEL_STATE state, int reason) override;
    void ReplaceStateStack(E_LEVEL_STATE state, const std::string& levelFile) override;

    // The match's HUD: made when the level creates its interface, run by
    // the level's interface update, drawn as the level frame's layers.
    void CreateInterface() override;
    void UpdateInterface(float dt) override;
    // The program's cursor, whose panels switch the HUD's interface mask
    // and the level's controls.
    IRTSCursor* CreateCursor() override;
    // The match's command-button panel (its sheet given with the HUD).
    ICommandButtonsManager* CreateCommandButtons() override;
    bool IsAchievementNoticeShowing() const override;
    void DisableInterface() override;
    bool TakePauseRequest() override;
    // The pause menu goes over the match once the level's update returns.
    void OpenInGameMenu(int startingTab, bool fromButton) override;
    bool TakeObjectivesRequest() override;
    void SetObjectivesButtonFrames(int normal, int pressed) override;
    void RestartNewAlertIndicator(int ms) override;
    // Null before the level's interface is made and after ReleaseHud.
    CLevelHud* GetHud() const { return m_hud.get(); }
    // The HUD goes with its level.
    void ReleaseHud();
    // The play speed the HUD asks for (an achievement's toast slows it).
    float GetHudSpeed() const { return m_hudSpeed; }

    // The level's script host: made with the level, its chunks and the
    // level's script files (read from the data) run in it, its threads
    // advanced with the level's ticks and kept in saved games.
    using ILevelServices::StartScriptFunction;
    void CreateScriptHost() override;
    void DestroyScriptHost() override;
    void CreateScriptTable(const char* name, const SScriptConstant* entries, size_t count) override;
    void InitScript() override;
    bool IsScriptGameEnded() const override;
    bool ReadScriptFile(const std::string& name, std::string& bytes) override;
    bool IsScriptFunctionDefined(const std::string& name) override;
    bool LoadScriptChunk(const std::string& chunk, const char* chunkName) override;
    int GetScriptFunction(const std::string& name) override;
    void StartScriptFunction(int reference) override;
    void StartScriptFunction(int reference, int argument, bool singleInstance) override;
    void UpdateScript(unsigned int dt) override;
    bool SaveScriptState(RTSStream& out) const override;
    bool LoadScriptState(RTSStream& in) override;
    CLuaScriptManager* GetScriptHost() const { return m_scriptHost.get(); }

    // The level's own texts (its string pack, in the language's slot for a
    // level) beside the application's, for the level and its scripts.
    void LoadLevelStrings(const LevelInfo& level) override;
    int GetStringIdFromName(const char* name) const override;
    const char* GetString(int textId) const override;

    // The mission script's objectives (kept here, from the level's first
    // chunk on, for the objectives tab), its message box on the HUD, and its
    // sounds and cutscene music through the sound manager.
    void AddObjective(int textId, bool main) override;
    bool ChangeObjective(int textId, int state) override;
    void RemoveObjective(int textId) override;
    const std::vector<CObjectivesDisplay::SObjective>& GetObjectives() const { return m_objectives; }
    void ShowLevelMessage(const std::vector<int>& textIds, int holdMs, int portrait) override;
    void EndLevelMessage() override;
    bool IsLevelMessageShown() const override;
    void PlayScriptSound(const std::string& label) override;
    void StopScriptSound(const std::string& label) override;
    void StartCutsceneMusic(int kind, int state) override;
    void StopCutsceneMusic() override;
    void StopLevelMusic(int fadeMs) override;
    // The match starts: the controls and the whole HUD on, the cinematic's
    // buttons switched in and out again (the skip button's bit waits for a
    // cinematic); a loaded game's controls and HUD mask then come back as
    // they were saved (restore).
    void StartMatchInterface(bool restore, bool controlsEnabled, int savedMask);
    void UpdateCinematicButtons(bool cinematic) override;
    // The scripts' cinematics on the local controller and its camera.
    void StartScriptCinematic() override;
    void EndScriptCinematic() override;
    void MoveCameraTo(const quarn::core::vector3df& position) override;
    void AddMinimapPing(int followedId, const quarn::core::vector3df& at, int kind, int interval, int delay,
                        int repeat) override;
    void FollowWaypoints(const CWayPointObject& first, int durationMs) override;
    bool IsFollowingWaypoints() const override;
    void FollowEntity(int entityId) override;
    // The scripts' flights of scripted cameras and the controller's place.
    int StartScriptedCamera(CCameraWayPointObject& first, bool listenAtTarget, bool makeActive) override;
    void SetActiveScriptedCamera(int index) override;
    bool IsScriptedCameraRunning() const override;
    bool SetControllerPosition(const quarn::core::vector3df& position) override;
    bool IsCameraAnimationFinished() const override;
    int GetCameraMovement() const override;
    void SetCameraMovement(int code) override;
    void PlayCameraAnimation(const std::string& clip, bool loop) override;
    // The scripts' selection rectangle on the local controller.
    bool StartScriptSelectionRectangle(const quarn::core::vector3df& a, const quarn::core::vector3df& b, int durationMs,
                                       const std::string& hintSprite, int hintFrame, int mode) override;
    bool IsScriptSelectionRectangleShown() const override;
    bool SetLevelUnlocked(const std::string& baseName, bool unlocked) override;
    // The player's progress in the settings, saved at once: the level
    // completed and, with unlockNext, the catalogue's next level unlocked
    // when the settings list it.
    void MarkLevelCompleted(int levelId, bool unlockNext) override;
    // The scripts' switches of the HUD: the whole interface, the parts of a
    // mask and the touch controls.
    void EnableScriptInterface(bool enabled) override;
    void EnableScriptPartialInterface(bool enabled, int mask) override;
    void EnableScriptControls(bool enabled) override;
    // While a script holds the controls off, the running state forgets the
    // touches on the HUD's panels each frame.
    bool AreControlsLocked() const { return m_controlsLocked; }
    // The local controller plays a script's cinematic.
    bool IsInCinematic() const;
    // The scripts' pings on the HUD's minimap.
    int AddScriptMinimapPing(int id, int type, int intervalMs, int delayMs, int repeats) override;
    void StopScriptMinimapPing(int slot) override;
    // The HUD's control scheme, switched by the scripts.
    int SwitchControlScheme(int index) override;
    // The scripts' messages, signs, looks and cinematics on this device:
    // the HUD's script overlays, the sound manager and the scene.
    int GetScreenWidth() const override;
    int GetScreenHeight() const override;
    int GetInterfaceLanguage() const override;
    void ShowScriptMessage(const SScriptMessage& message) override;
    void EndScriptMessage() override;
    int GetScriptMessageRemaining() const override;
    void ShowPanelObjective(int textId, int x, int y, int ms) override;
    bool IsPanelObjectiveOver() const override;
    void ShowEventText(int textId, int ms) override;
    void PlayOutcomeMusic(bool victory) override;
    void ShowScriptAnimation(const std::string& sheet, int animation, int x, int y, int flags, int count) override;
    void ShowScriptFrame(const std::string& sheet, int frame, int x, int y, int ms, int flags) override;
    bool ProjectToScreen(const quarn::core::vector3df& point, int& x, int& y) const override;
    void PlayScriptSoundAt(const std::string& label, const quarn::core::vector3df& at) override;
    void SetScriptSoundDistances(float minimum, float maximum) override;
    void RecolourObject(CGameObject& object, int colour) override;
    void StartScriptEffect(CGameObject* object, const std::string& effect) override;
    void SetSceneMaterialParameter(const std::string& pattern, const std::string& name,
                                   const std::string& value) override;
    void SetMovieBars(bool shown, int barMs) override;
    void StartScriptCredits() override;
    bool AreScriptCreditsOver() const override;
    // The sound-bank label of the victory or defeat music of a race (1 to
    // 3); empty for another race.
    static std::string OutcomeMusicLabel(bool victory, int race);
    // The sound-bank label of a cutscene music kind; null for the level's
    // own music (5) and for kinds outside 0 to 8.
    static const char* CutsceneMusicLabel(int kind);

    // Every match gets a replay that records only when the loading state
    // starts it (a new match), kept in the save folder.
    IRTSReplay* CreateReplay() override;
    int NextReplayFrameTime() override;

    // The request the level made since the last call, and the name of the
    // screen for REQUEST_SCREEN.
    E_REQUEST TakeRequest(std::string& screen);
    bool IsLocalEnded() const { return m_localEnded; }
    // A new match: no request, the local player's game not ended.
    void Reset();

    // The name of the screen the level asks for.
    static const char* ScreenName(E_LEVEL_STATE state);

    // The program's session manager while its session is in game, else
    // null: the level's match is then played in lockstep.
    IRTSMpManager* GetMultiplayerManager() const override;
    bool IsMultiplayerFastForward() const override;
    int GetLocalMultiplayerPlayerId() const override;
    // The session's players by player id, the first four.
    SMultiplayerSlot GetMultiplayerSlot(int index) const override;
    // The session's hold on the loaded match: the manager keeps this match
    // in step until EndLockstep, which must come before the match goes.
    void StartLockstep(Game& game);
    void EndLockstep();

private:
    SLoadingParameters m_match;
    E_REQUEST m_request = REQUEST_NONE;
    std::string m_screen;
    bool m_localEnded = false;
    bool m_controlsLocked = false;
    std::unique_ptr<CLevelHud> m_hud;
    float m_hudSpeed = 1.f;
    std::vector<CObjectivesDisplay::SObjective> m_objectives;
    std::unique_ptr<CLuaScriptManager> m_scriptHost;
    std::unique_ptr<CLevelScripts> m_scripts;
    // The level's music (its sound uid) while a cutscene music plays, else -1.
    int m_levelMusic = -1;
    std::unique_ptr<CGameLockstepMatch> m_lockstep;
};
