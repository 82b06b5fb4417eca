#pragma once

#include "Gameplay/Core/Match/IMatchHost.h"

#include <cstddef>
#include <string>
#include <vector>

class ICommandButtonsManager;
class IGameStateStack;
class IRTSCursor;
class IRTSMpManager;
class IRTSReplay;
class ISelectionManager;
class CCameraWayPointObject;
class CGameObject;
class CWayPointObject;
class EntityList;
class RTSStream;
struct LevelInfo;

// One named integer of a script constant table.
// The free-form message a mission script puts on the screen, already
// placed in screen pixels.
struct SScriptMessage {
    // The text itself (a text of the string tables, or the script's own).
    std::string text;
    int timeMs = 0;
    int x = 0;
    int y = 0;
    int splitWidth = 0;
    bool background = false;
    bool letterByLetter = false;
    // 0x10 centred, 0x20 bottom (else top); 1 centred, 2 right (else left).
    int alignment = 0;
};

struct SScriptConstant {
    const char* name;
    int value;
};

// Everything the level reaches outside the simulation: the application and
// its settings, the state stack, the script host, sound, the multiplayer
// session and the presentation (interface, cursor, camera, controllers).
// Every body here is the absent form, which does nothing and answers as a
// headless single-player match without those subsystems would: no frame
// time of its own, nothing pressed, no script, no session. The subsystems
// that exist override what they provide. Main thread.
class ILevelServices {
public:
    // The states the level pushes on the state stack.
    enum E_LEVEL_STATE {
        // Match statistics (skirmish and multiplayer victories).
        E_STATE_STATISTICS = 0,
        // The end-of-level screen (campaign victories).
        E_STATE_END_LEVEL,
        // The menu loading state after the ending level (stack cleared first).
        E_STATE_MENU_LOADING,
        // A loading state for a level file (stack cleared first).
        E_STATE_LOADING,
        E_STATE_COUNT
    };

    virtual ~ILevelServices() {}

    // --- Application and settings.
    // The frame's length in ms (a gap over a second counts as one tick).
    virtual float GetFrameTime() const { return 0.f; }
    // Updates per frame the state on top of the stack asks for.
    virtual int GetUpdatesPerFrame() const { return 1; }
    // The settings' game speed factor.
    virtual float GetGameSpeed() const { return 1.f; }
    // The "LEVEL_UPDATE" and "HAVE_FOW" debug switches.
    virtual bool IsLevelUpdateEnabled() const { return true; }
    virtual bool IsDebugFogEnabled() const { return true; }
    // The "FORCE_SCRIPT_LOW_END_DEVICE" debug switch (default off).
    virtual bool IsScriptLowEndDeviceForced() const { return false; }
    // The "GOD_MODE" debug switch (default off).
    virtual bool IsGodMode() const { return false; }
    // The "HAVE_AI" debug switch (default off): a computer player plays the local player.
    virtual bool IsDebugAIEnabled() const { return false; }
    // A computer player of the match for the player id, initialised for the
    // race and kind (1 skirmish, 2 defensive) with the kind's two arguments,
    // or (ForLoad) empty, to be read from a saved game; null when the
    // program has none. The caller owns it.
    virtual IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) {
        (void)playerId;
        (void)race;
        (void)kind;
        (void)first;
        (void)second;
        return nullptr;
    }
    virtual IAIExecutor* CreateAIExecutorForLoad(int playerId) {
        (void)playerId;
        return nullptr;
    }
    // The settings' match counter after incrementing (and saving) it.
    virtual int NextMatchSerial() { return 0; }
    // The shared loading parameters, null when the application keeps none
    // (the level then keeps its own).
    virtual SLoadingParameters* GetLoadingParameters() { return nullptr; }
    // The catalogue entry of a level id; null outside the catalogue.
    virtual const LevelInfo* GetLevelInfo(int levelId) const {
        (void)levelId;
        return nullptr;
    }
    // The catalogue id of the level whose file name is exactly the name; -1
    // when the catalogue has none.
    virtual int GetLevelIdFromFilename(const std::string& fileName) const {
        (void)fileName;
        return -1;
    }
    // Loads the level's own string pack (the entry's base name) into the
    // level's string slot, as loading the level file begins.
    virtual void LoadLevelStrings(const LevelInfo& level) { (void)level; }
    // Marks the level completed in the settings and, with unlockNext, the
    // next level unlocked when the settings list it; the settings are saved.
    virtual void MarkLevelCompleted(int levelId, bool unlockNext) {
        (void)levelId;
        (void)unlockNext;
    }
    // The text id of a text name of the string tables (pack x 1024 + index
    // in the pack); -1 for a name no table holds.
    virtual int GetStringIdFromName(const char* name) const {
        (void)name;
        return -1;
    }
    // The text of a text id in the current language; "" when none.
    virtual const char* GetString(int textId) const {
        (void)textId;
        return "";
    }
    // The text the end-of-mission screen shows for a victory or a defeat.
    virtual void SetMissionEndText(bool success, const char* text) {
        (void)success;
        (void)text;
    }
    // The presentation random generator's next draw (never the match's).
    virtual int DrawPresentationRandom() { return 0; }
    // The save date text used in saved-game names.
    virtual std::string GetDateOfSave() const { return std::string(); }
    // Writes the match to a saved game (a checkpoint or a numbered save).
    virtual void SaveGame(const std::string& name, bool checkpoint) {
        (void)name;
        (void)checkpoint;
    }
    // Puts a saved game at the front of the application's saved-game list.
    virtual void AddToSavedGames(const std::string& fileName, int levelId) {
        (void)fileName;
        (void)levelId;
    }
    // Deletes a file of the writable data area.
    virtual void DeleteSaveFile(const std::string& path) { (void)path; }
    // Drops the queued events; delivers them now.
    virtual void ClearEvents() {}
    virtual void UpdateEvents(float dt) { (void)dt; }
    // Releases the engine's cached resources the level no longer needs.
    virtual void CleanEngineCaches() {}

    // --- State stack. The match pushes its screens (connection lost)
    // through the stack's own interface; null without one.
    virtual IGameStateStack* GetStateStack() { return nullptr; }
    virtual void PushState(E_LEVEL_STATE state, int reason) {
        (void)state;
        (void)reason;
    }
    // Empties the stack, then pushes the state (a loading state for the file).
    virtual void ReplaceStateStack(E_LEVEL_STATE state, const std::string& levelFile) {
        (void)state;
        (void)levelFile;
    }
    virtual bool IsInGameMenuOnTop() const { return false; }
    // Opens the in-game menu at a tab (-1 keeps the menu's own choice);
    // with fromButton the application's in-game-menu flag is set first.
    virtual void OpenInGameMenu(int startingTab, bool fromButton) {
        (void)startingTab;
        (void)fromButton;
    }

    // --- Script host (its lifetime follows the level's).
    virtual void CreateScriptHost() {}
    virtual void DestroyScriptHost() {}
    virtual void CreateScriptTable(const char* name, const SScriptConstant* entries, size_t count) {
        (void)name;
        (void)entries;
        (void)count;
    }
    virtual void InitScript() {}
    // The script global "bGameEnded".
    virtual bool IsScriptGameEnded() const { return false; }
    // Starts a function without arguments, not while it still runs (the
    // level's per-tick and objective functions).
    virtual void StartScriptFunction(int reference) { (void)reference; }
    // The whole bytes of a script file of the mounted packages or the data
    // root ("default_init_script.lc"); false when there is none.
    virtual bool ReadScriptFile(const std::string& name, std::string& bytes) {
        (void)name;
        bytes.clear();
        return false;
    }
    // Whether the scripts define a global function of the name (asking
    // logs nothing: the level's optional functions may be missing).
    virtual bool IsScriptFunctionDefined(const std::string& name) {
        (void)name;
        return false;
    }
    // Runs a chunk of compiled script (the level's, or a trigger's, which
    // defines its callbacks); false when the chunk was refused (it is no
    // valid chunk of our Lua, logged) or there is no script host to refuse
    // it; a chunk that fails while running is logged and counts as loaded.
    // Without any script host (the default) nothing is refused.
    virtual bool LoadScriptChunk(const std::string& chunk, const char* chunkName) {
        (void)chunk;
        (void)chunkName;
        return true;
    }
    // The reference of a global script function, -1 when the script has
    // none of that name.
    virtual int GetScriptFunction(const std::string& name) {
        (void)name;
        return -1;
    }
    // Starts a function as a coroutine with one integer argument (published
    // as "TriggerEntity"); with singleInstance not while one still runs.
    virtual void StartScriptFunction(int reference, int argument, bool singleInstance) {
        (void)reference;
        (void)argument;
        (void)singleInstance;
    }
    virtual void UpdateScript(unsigned int dt) { (void)dt; }
    // The script host's section of a saved game. Writing: false (logged)
    // when the scripts' state cannot be saved. Reading: false (logged) when
    // the section is refused; the scripts are then as they were. Without
    // a script host the section is empty.
    virtual bool SaveScriptState(RTSStream& out) const {
        (void)out;
        return true;
    }
    virtual bool LoadScriptState(RTSStream& in) {
        (void)in;
        return true;
    }

    // --- Sound.
    // A sound of the sound pack by its label, flat at the listener, with the
    // pack's loop mode and no fade-in (the match's pings and alerts).
    virtual void PlaySound(const char* label) { (void)label; }
    // A sound event at a world point, as the local controller plays a
    // command's positioned sound; with cull, not started beyond its
    // maximum distance from the listener.
    virtual void PlaySoundEvent(const char* label, const quarn::core::vector3df& at, bool cull) {
        (void)label;
        (void)at;
        (void)cull;
    }
    // The local controller's acknowledgement of the kind by the entity of
    // the id (-1: the selection's most important one).
    virtual void PlayCommandSound(const char* kind, int entityId) {
        (void)kind;
        (void)entityId;
    }
    // The entities' voices and attack sounds; null keeps them silent.
    virtual IEntitySounds* GetEntitySounds() { return nullptr; }
    virtual void StopAllSoundsButInterface() {}
    virtual void UnloadAllSounds() {}
    virtual void PauseAttackSounds() {}
    virtual void ResumeAttackSounds() {}

    // --- Multiplayer session.
    // The lockstep manager (the session's kind, role and transport log);
    // null without a session.
    virtual IRTSMpManager* GetMultiplayerManager() const { return nullptr; }
    virtual SMultiplayerSlot GetMultiplayerSlot(int index) const {
        (void)index;
        return SMultiplayerSlot();
    }
    virtual int GetLocalMultiplayerPlayerId() const { return 0; }
    // Set while this client has fallen too far behind the received turns.
    virtual bool IsMultiplayerFastForward() const { return false; }
    // The application's fast-forward flag.
    virtual void SetApplicationFastForward(bool on) { (void)on; }
    virtual void EndMultiplayerCommunication() {}
    // The bytes of the match's global string table, null when none; valid
    // while the level lives.
    virtual const void* GetStringTableData(unsigned int& size) const {
        size = 0;
        return nullptr;
    }

    // --- Objects the match owns (the caller deletes them). The cursor is
    // required by the match: the absent one keeps the default mode.
    virtual IRTSCursor* CreateCursor();
    virtual ICommandButtonsManager* CreateCommandButtons() { return nullptr; }
    virtual ISelectionManager* CreateSelectionManager() { return nullptr; }
    virtual IRTSReplay* CreateReplay() { return nullptr; }
    // While a replay plays back: the next recorded frame's length (0 the
    // usual tick, negative once the replay has ended).
    virtual int NextReplayFrameTime() { return 0; }
    virtual void UnloadSprite(const char* name) { (void)name; }

    // --- Presentation.
    // The scene's first update, before the level's objects initialise.
    virtual void PrepareScene() {}
    virtual void CreateInterface() {}
    // The local player's controller (index 0) at the spawn point (-1 none),
    // and the camera from the object-library entry, which follows it.
    virtual void CreatePlayerController(int index, int spawnId) {
        (void)index;
        (void)spawnId;
    }
    virtual void CreateCamera(int libraryId, bool endingLevel) {
        (void)libraryId;
        (void)endingLevel;
    }
    virtual void UpdateControllersAndCamera(float dt) { (void)dt; }
    // The camera's position for levels of detail; null without a camera.
    virtual const quarn::core::vector3df* GetCameraPosition() const { return nullptr; }
    virtual void DestroyPlayersAndCamera() {}
    // The presentation's blocks of a saved game: the player controllers
    // (u32 count, then each controller's block) and the scripted cameras
    // (i32 active id, u32 count, then each camera's block) in the level's
    // section, and the game camera's block in the camera section, present
    // exactly when a controller was written. Reading: false (logged) when
    // refused. The absent forms write and accept only the empty blocks.
    virtual void SaveControllers(RTSStream& out) const;
    virtual bool LoadControllers(RTSStream& in);
    virtual void SaveScriptedCameras(RTSStream& out) const;
    virtual bool LoadScriptedCameras(RTSStream& in);
    // The local selection's block at the end of the level's section: u8 1
    // and the selection manager's block, or u8 0 without one (the absent
    // forms write 0 and skip a block they cannot read).
    virtual void SaveSelection(RTSStream& out) const;
    virtual bool LoadSelection(RTSStream& in);
    virtual void SaveCamera(RTSStream& out) const { (void)out; }
    virtual bool LoadCamera(RTSStream& in) {
        (void)in;
        return true;
    }
    // Marks the local controller's object ended: the running state shows
    // the defeat screen.
    virtual void SetLocalObjectEnded() {}
    virtual void ResolveControllerPointers() {}
    // The cursor's per-tick logic; whether it is in its default mode.
    virtual void UpdateCursorLogic() {}
    virtual bool IsCursorInDefaultMode() const { return true; }
    virtual void UpdateInterface(float dt) { (void)dt; }
    virtual bool IsAchievementNoticeShowing() const { return false; }
    virtual void UpdateCursor(float dt) { (void)dt; }
    // Turns every interface control off.
    virtual void DisableInterface() {}
    virtual void ClearSelection() {}
    // The selection markers a tick asks for: emptied at its start, then one
    // for each entity it marks (a selected one, or the highlighted target
    // of a selected unit) whose object the level shows.
    virtual void BeginSelectionMarkers() {}
    virtual void AddSelectionMarker(const ManagedPtr<Entity>& entity, CGameObject* object) {
        (void)entity;
        (void)object;
    }
    // The pools, the music, the world markers and the post effect of a frame.
    virtual void UpdateFrameEffects(float dt) { (void)dt; }
    // The hit effect of the attacker on the target (a logic tick asks; what
    // it shows is never read back).
    virtual void StartShootEffect(int attackerId, int targetId) {
        (void)attackerId;
        (void)targetId;
    }
    // ---- The match's beams and special animations on this device. A tick
    // tells what it did; the presentation shows it and never answers back.
    // The beams of the flying projectiles (the list from its head); the
    // beams of one that has ended.
    virtual void UpdateProjectileBeams(const Projectile* flying) { (void)flying; }
    virtual void ReleaseProjectileBeams(int projectileId) { (void)projectileId; }
    // The laser fences' beams by the fence's index: one more at the index,
    // the one at the index gone (later ones move down), shown between the
    // fence's ends, hidden.
    virtual void AddFenceBeam(int index) { (void)index; }
    virtual void RemoveFenceBeam(int index) { (void)index; }
    virtual void ShowFenceBeam(int index, const quarn::core::vector3df& a, const quarn::core::vector3df& b) {
        (void)index;
        (void)a;
        (void)b;
    }
    virtual void HideFenceBeam(int index) { (void)index; }
    // A mega unit's jump of the pool kind in the player's colours, with the
    // ms it has left (-1: from its start); the element shown or hidden as
    // the local player sees it, and let go (it plays its jump out first).
    virtual CGameObject* DrawMegaUnitAnim(int kind, int playerId, const quarn::core::vector3df& at, int remaining) {
        (void)kind;
        (void)playerId;
        (void)at;
        (void)remaining;
        return nullptr;
    }
    virtual void ShowEffect(CGameObject* instance, bool shown) {
        (void)instance;
        (void)shown;
    }
    virtual void FreeEffect(CGameObject* instance) { (void)instance; }
    // The time-freeze animation at the point for duration ms.
    virtual void AddChronosphereAnims(const quarn::core::vector3df& at, int duration) {
        (void)at;
        (void)duration;
    }
    virtual void SetFogNodeVisible(bool visible) { (void)visible; }
    // Presses since the last frame (the pause button or the menu key; the
    // disconnect button; the objectives button or the replay key); each
    // call clears what it reports.
    virtual bool TakePauseRequest() { return false; }
    virtual bool TakeDisconnectRequest() { return false; }
    virtual bool TakeObjectivesRequest() { return false; }
    virtual void SetObjectivesButtonFrames(int normal, int pressed) {
        (void)normal;
        (void)pressed;
    }

    // The settings' campaign progress word, read by the end-of-game
    // achievement check.
    virtual unsigned int GetCampaignProgressFlags() const { return 0; }

    // ---- The alert history's presentation.
    // The debug setting "DISABLE_ALERTS" (default off).
    virtual bool AreAlertsDisabled() const { return false; }
    // The interface's new-alert indicator shows for ms.
    virtual void RestartNewAlertIndicator(int ms) { (void)ms; }
    // Whether the local controller plays a cinematic.
    virtual bool IsPlayingCinematic() const { return false; }
    // The local controller's alert sound of the type.
    virtual void PlayAlertSound(int type) { (void)type; }

    // ---- What the mission scripts show and play on this device.
    // The level's objective list, in the order added: a new record (state
    // 0 new, main or secondary), a new state (1 failed, 2 completed) for
    // the records of a text id (false when none has it), and the removal of
    // every record of a text id.
    virtual void AddObjective(int textId, bool main) {
        (void)textId;
        (void)main;
    }
    virtual bool ChangeObjective(int textId, int state) {
        (void)textId;
        (void)state;
        return false;
    }
    virtual void RemoveObjective(int textId) { (void)textId; }
    // The message box opens on the pages (text ids), each held for holdMs
    // once typed, with the portrait's picture; closes it again; whether it
    // is still showing.
    virtual void ShowLevelMessage(const std::vector<int>& textIds, int holdMs, int portrait) {
        (void)textIds;
        (void)holdMs;
        (void)portrait;
    }
    virtual void EndLevelMessage() {}
    virtual bool IsLevelMessageShown() const { return false; }
    // Sounds of the sound bank by label, started (played on, not looped)
    // and stopped at once.
    virtual void PlayScriptSound(const std::string& label) { (void)label; }
    virtual void StopScriptSound(const std::string& label) { (void)label; }
    // The music of a cutscene kind (0 to 8) in a music state, until the
    // level's music returns; the music stopped over fadeMs.
    virtual void StartCutsceneMusic(int kind, int state) {
        (void)kind;
        (void)state;
    }
    virtual void StopCutsceneMusic() {}
    virtual void StopLevelMusic(int fadeMs) { (void)fadeMs; }
    // The local controller and its camera in the mission's cinematics: the
    // cinematic mode on and off; the controller set onto a place with the
    // camera turned to it (the scripted cameras left); a travel along the
    // way-point chain from first lasting durationMs, and whether one is
    // under way; following the live entity of the id (0 or less: none).
    // The HUD's buttons of a cinematic (menu and skip on, objectives and
    // follow off), or those after one (skip off, the others on); the local
    // controller switches them as its cinematic starts and ends.
    virtual void UpdateCinematicButtons(bool cinematic) { (void)cinematic; }
    virtual void StartScriptCinematic() {}
    virtual void EndScriptCinematic() {}
    virtual void MoveCameraTo(const quarn::core::vector3df& position) { (void)position; }
    // A ping on the HUD's minimap (following the object with the id, -1
    // none): after delay ms, repeat times, interval ms apart.
    virtual void AddMinimapPing(int followedId, const quarn::core::vector3df& at, int kind, int interval, int delay,
                                int repeat) {
        (void)followedId;
        (void)at;
        (void)kind;
        (void)interval;
        (void)delay;
        (void)repeat;
    }
    virtual void FollowWaypoints(const CWayPointObject& first, int durationMs) {
        (void)first;
        (void)durationMs;
    }
    virtual bool IsFollowingWaypoints() const { return false; }
    virtual void FollowEntity(int entityId) { (void)entityId; }
    // The unlock bit of the first catalogue level of the base name whose bit
    // differs from unlocked, set to it and the settings saved; false when no
    // level changed.
    virtual bool SetLevelUnlocked(const std::string& baseName, bool unlocked) {
        (void)baseName;
        (void)unlocked;
        return false;
    }

    // ---- The mission scripts' selection and interface on this device.
    // The selection manager's numbered groups, 1 to the count (0 without a
    // selection manager); null for a number outside them.
    virtual int GetSelectionGroupCount() const { return 0; }
    virtual EntityList* GetSelectionGroup(int group) {
        (void)group;
        return nullptr;
    }
    // Stamps the time of the last group selection with now.
    virtual void StampGroupSelection() {}
    // How the player last selected (0 none); with clear the record is
    // reset to 0 after it was read.
    virtual int TakeLastSelectionKind(bool clear) {
        (void)clear;
        return 0;
    }
    // The command buttons refreshed for the current selection.
    virtual void RefreshSelectionButtons() {}
    // The unit-group button panel taking touches or not.
    virtual void EnableGroupSelectionButtons(bool enabled) { (void)enabled; }
    // The whole heads-up interface on or off; the interface bits of the
    // mask (1 << CLevelInterfaceControl::E_BIT) set or cleared; the touch
    // controls (the scheme's full-screen control included) on or off.
    virtual void EnableScriptInterface(bool enabled) { (void)enabled; }
    virtual void EnableScriptPartialInterface(bool enabled, int mask) {
        (void)enabled;
        (void)mask;
    }
    virtual void EnableScriptControls(bool enabled) { (void)enabled; }

    // ---- The mission scripts' camera lens and minimap pings on this device.
    // The local controller's camera field of view, in degrees.
    virtual void SetCameraFov(int degrees) { (void)degrees; }
    // A ping on the minimap at the way point or level object of the id (-1:
    // the origin) of a ping type (0 to 2), replayed after intervalMs, first
    // shown after delayMs, played repeats times (0: until stopped); its
    // slot, or -1 when the id names nothing or there is no minimap.
    virtual int AddScriptMinimapPing(int id, int type, int intervalMs, int delayMs, int repeats) {
        (void)id;
        (void)type;
        (void)intervalMs;
        (void)delayMs;
        (void)repeats;
        return -1;
    }
    // Stops the ping of a slot (a slot that does not exist: nothing), or of
    // every slot for -1.
    virtual void StopScriptMinimapPing(int slot) { (void)slot; }

    // ---- The mission scripts' cursor and control scheme on this device.
    // The command cursor's current type (an index of the cursor records;
    // 0, the default, without a cursor); the cursor hidden or shown.
    virtual int GetCursorTypeIndex() const { return 0; }
    virtual void SetCursorHidden(bool hidden) { (void)hidden; }
    // The control scheme index the settings hold before the call; 1 and 2
    // switch to that scheme, any other index changes nothing. 0 without a
    // control scheme.
    virtual int SwitchControlScheme(int index) {
        (void)index;
        return 0;
    }

    // ---- The mission scripts' scripted cameras and the local controller.
    // A new scripted camera flying the camera way-point chain from first
    // (listenAtTarget: it moves the local controller along), made active
    // when none is, or always with makeActive; its index, -1 without
    // scripted cameras. The active camera switched to an index. Whether a
    // scripted camera still flies.
    virtual int StartScriptedCamera(CCameraWayPointObject& first, bool listenAtTarget, bool makeActive) {
        (void)first;
        (void)listenAtTarget;
        (void)makeActive;
        return -1;
    }
    virtual void SetActiveScriptedCamera(int index) { (void)index; }
    virtual bool IsScriptedCameraRunning() const { return false; }
    // The local controller put at a place; false without one.
    virtual bool SetControllerPosition(const quarn::core::vector3df& position) {
        (void)position;
        return false;
    }
    // Whether the game camera's clip has finished (true without a camera).
    virtual bool IsCameraAnimationFinished() const { return true; }

    // ---- The mission scripts' reading of the camera.
    // How the game camera last moved (a DEF_CAMERA_MOVEMENT value, 0 when
    // it has not moved); the record set (0 forgets the last movement).
    virtual int GetCameraMovement() const { return 0; }
    virtual void SetCameraMovement(int code) { (void)code; }
    // A clip of the game camera by name (an unknown name plays nothing).
    virtual void PlayCameraAnimation(const std::string& clip, bool loop) {
        (void)clip;
        (void)loop;
    }

    // ---- The mission scripts' selection rectangle on this device.
    // The local controller draws a selection rectangle between the screen
    // points of two world points for durationMs (mode 2 grows it from its
    // top-left corner), with a hint sprite (a sprite name without its
    // extension; "" none) at a frame; false without a controller. Whether
    // one is still drawn.
    virtual bool StartScriptSelectionRectangle(const quarn::core::vector3df& a, const quarn::core::vector3df& b,
                                               int durationMs, const std::string& hintSprite, int hintFrame,
                                               int mode) {
        (void)a;
        (void)b;
        (void)durationMs;
        (void)hintSprite;
        (void)hintFrame;
        (void)mode;
        return false;
    }
    virtual bool IsScriptSelectionRectangleShown() const { return false; }

    // ---- The mission scripts' messages, signs, looks and cinematics on
    // this device (none of it is read back by the match).
    // The screen in pixels and the interface language's index (5 Japanese).
    virtual int GetScreenWidth() const { return 1024; }
    virtual int GetScreenHeight() const { return 600; }
    virtual int GetInterfaceLanguage() const { return 0; }
    // The script message shown for its time; its remaining time cut to
    // 1 ms, so it closes at the next interface update; the ms it still
    // shows (0 once closed).
    virtual void ShowScriptMessage(const SScriptMessage& message) { (void)message; }
    virtual void EndScriptMessage() {}
    virtual int GetScriptMessageRemaining() const { return 0; }
    // The objective panel announces a text at x, y, held for ms once the
    // panel's animation has played; whether the announcement is over.
    virtual void ShowPanelObjective(int textId, int x, int y, int ms) {
        (void)textId;
        (void)x;
        (void)y;
        (void)ms;
    }
    virtual bool IsPanelObjectiveOver() const { return true; }
    // The centre-screen event text flashed for ms.
    virtual void ShowEventText(int textId, int ms) {
        (void)textId;
        (void)ms;
    }
    // The victory (or defeat) music, from the next music update on.
    virtual void PlayOutcomeMusic(bool victory) { (void)victory; }
    // A sprite animation of a sheet played count times at x, y; a frame of a
    // sheet shown for ms; the sheet names carry no path.
    virtual void ShowScriptAnimation(const std::string& sheet, int animation, int x, int y, int flags, int count) {
        (void)sheet;
        (void)animation;
        (void)x;
        (void)y;
        (void)flags;
        (void)count;
    }
    virtual void ShowScriptFrame(const std::string& sheet, int frame, int x, int y, int ms, int flags) {
        (void)sheet;
        (void)frame;
        (void)x;
        (void)y;
        (void)ms;
        (void)flags;
    }
    // A world point on the screen through the active camera; false (and
    // -1, -1) without one.
    virtual bool ProjectToScreen(const quarn::core::vector3df& point, int& x, int& y) const {
        (void)point;
        x = y = -1;
        return false;
    }
    // A sound event of the bank at a world point, with the manager's
    // distances, never culled.
    virtual void PlayScriptSoundAt(const std::string& label, const quarn::core::vector3df& at) {
        (void)label;
        (void)at;
    }
    // The distances of every positional sound from now on; a minimum of
    // exactly 1 gives the manager's presets back.
    virtual void SetScriptSoundDistances(float minimum, float maximum) {
        (void)minimum;
        (void)maximum;
    }
    // A level object's textures in the team colour of the index (the
    // script's colour passes as the player whose colour is taken).
    virtual void RecolourObject(CGameObject& object, int colour) {
        (void)object;
        (void)colour;
    }
    // A named effect linked to the object, or at the origin without one.
    virtual void StartScriptEffect(CGameObject* object, const std::string& effect) {
        (void)object;
        (void)effect;
    }
    // A parameter set from text on every material of the scene whose name
    // holds the pattern.
    virtual void SetSceneMaterialParameter(const std::string& pattern, const std::string& name,
                                           const std::string& value) {
        (void)pattern;
        (void)name;
        (void)value;
    }
    // The movie bars slide in (over barMs) or out.
    virtual void SetMovieBars(bool shown, int barMs) {
        (void)shown;
        (void)barMs;
    }
    // The rolling credits open (once); whether they ended or were skipped.
    virtual void StartScriptCredits() {}
    virtual bool AreScriptCreditsOver() const { return true; }
};
