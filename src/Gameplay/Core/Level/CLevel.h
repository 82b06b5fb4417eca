#pragma once

#include "Application/Data/CAchievementsManager.h"
#include "Gameplay/Core/Level/CLevelLoader.h"
#include "Gameplay/Core/Level/CLevelMarkers.h"
#include "Gameplay/Core/Level/ILevelServices.h"
#include "Gameplay/Core/Level/SFrozenObject.h"
#include "Gameplay/Core/Level/SLevelLayout.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Components/ILevelPool.h"
#include "Gameplay/Core/Components/ITriggerHost.h"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CGameObject;
class CGameObjectManager;
class RTSStream;
class Game;
class IComponent;
class IGameObjectNode;

// The level being played (or the menus' background level): one at a time,
// reached through CLevel::m_instance, from the loading state that creates
// it until the next level replaces it. It is the match's host, loads itself
// slice by slice into the match (InitLoading, LoadStep, FinishLoading), owns
// what that makes (its game objects, markers and layout) and its object
// library, and drives the match: Update once per frame, which runs whole
// logic ticks of 66 ms through UpdateGameLogic.
// Everything outside the simulation goes through its ILevelServices, whose
// absent form makes a headless level.
class CLevel : public ILevelPool, public IMatchHost, public ITriggerHost {
public:
    // The level's tuning values: movie-bar height, initial fade length (ms),
    // movie-bar slide time (ms), then values nothing here reads.
    static const float consts[9];

    enum {
        TICK_MS = 66,
        // The flags of the burn-area command.
        BURN_AREA_FLAGS = 0x2000000,
        // The tick while the player skips a cinematic.
        SKIP_TICK_MS = 400,
        // Added to the accumulator each frame a multiplayer client fast-forwards.
        FAST_FORWARD_MS = 132,
        // End of mission: the countdown's start and its step per frame (ms).
        END_WAIT_MS = 5000,
        END_WAIT_STEP_MS = 60,
        // The event text that makes the end of a mission a victory.
        VICTORY_TEXT_ID = 1360,
        // The player a defeated multiplayer host keeps watching as.
        OBSERVER_PLAYER_ID = 10,
        // Object-library entries of the camera (the ending level has its own).
        CAMERA_OBJECT = 6024,
        ENDING_CAMERA_OBJECT = 6023,
        DEFAULT_INTERFACE_MASK = 0xFBFE,
        // More entities on screen than this make an old device throttle
        // its animation.
        SLOW_DEVICE_ON_SCREEN_UNITS = 6
    };

    // Level requests, handled by the next Update.
    enum E_REQUEST {
        E_REQUEST_NONE = 0,
        E_REQUEST_PAUSE = 1,
        E_REQUEST_RESUME = 2,
        E_REQUEST_INGAME_MENU = 3,
        E_REQUEST_SAVE = 4,
        E_REQUEST_CHECKPOINT = 5,
        E_REQUEST_VICTORY = 6,
        E_REQUEST_DEFEAT = 7,
        E_REQUEST_QUIT = 8
    };

    static CLevel* m_instance;

    // Constructs a level (deleting the one before) and makes it m_instance.
    // Null services give the absent ones.
    static CLevel* CreateLevel(ILevelServices* services = nullptr);

    explicit CLevel(ILevelServices* services = nullptr);
    ~CLevel() override;
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Finishes a loaded level: players, scene, script, interface, and the
    // level registered with the match.
    void Init();
    // Only one (the local) controller is supported.
    void CreatePlayers(int count);
    void DestroyPlayers();

    // The frame: end of mission, pending request, interface, the logic
    // ticks, then the presentation.
    void Update();
    // Runs the whole ticks that elapsed ms complete; 1 when the multiplayer
    // tick pushed the connection-lost state (the frame ends there), else 0.
    int UpdateGameLogic(unsigned int elapsed);

    // Replaces the state stack by a loading state for this level's file,
    // drawing any random race again. The flag is not used.
    void RestartLevel(bool unused);
    // The ending level: its catalogue file name is "ending.lvc".
    bool IsEndLevel() const;
    void PostLoadResolvePointers();

    // --- Loading, one slice per frame so that the loading screen keeps
    // drawing: InitLoading, then LoadStep until it answers 0, then
    // FinishLoading (after the saved game is read, when one is restored).
    // The level keeps what the load makes: its objects, markers, layout and
    // the match's terrain and entities. One load per level.

    // Starts the load of the level file (its bytes, read whole) with the
    // game database's bytes (borrowed until the template phase has read
    // them); the match must exist. The file's name gives the level's
    // catalogue id, and the catalogue's entry its string pack. Returns the
    // level's record count plus the database's (16 bits; a refused level
    // file counts -1), the total LoadStep is given.
    short InitLoading(const std::string& path, const uint8_t* level, size_t levelSize, const uint8_t* database,
                      size_t databaseSize, bool skipEntities,
                      const CLevelLoader::SOptions& options = CLevelLoader::SOptions());
    // 1 while work remains, 0 once everything is loaded (also without a
    // load). progressStep is written at most once per load.
    int LoadStep(float& progressStep, int total);
    // Reads and applies the next level record; 0 at the end.
    int LoadNextObject();
    // Frees the level file and links the mineral fields to their resources.
    void FinishLoading();
    // True when the load was given up (logged: the game database was refused).
    bool HasLoadFailed() const { return m_loadFailed; }
    const SLevelLayout& GetLayout() const { return m_layout; }
    SLevelLayout& EditLayout() { return m_layout; }

    // The level's file name and catalogue id (InitLoading sets them too).
    void SetLevelFile(const std::string& fileName, int levelId);
    const std::string& GetLevelFileName() const { return m_levelFileName; }
    int GetLevelId() const { return m_levelId; }
    // The catalogue's entry of the level; null for a level outside it.
    const LevelInfo* GetCurrentLevelInfo() const;

    // The level's sections of a saved game (CLevelSave.cpp).
    void SaveSection(RTSStream& out, int section) const override;
    bool LoadSection(RTSStream& in, int section) override;
    std::string GetSaveLevelFileName() const override { return m_levelFileName; }
    int GetLevelIdFromFilename(const std::string& levelFile) const override;
    void AddToSavedGames(const std::string& fileName) override;
    // The name of the level's environment ("" for none, or outside the
    // catalogue); the custom name of an entry of environment 0 is its
    // package's business, not a name of the table.
    const char* GetCurrentLevelEnvironment() const;
    // The level script's per-tick function, -1 for none.
    void SetPerTickFunction(int reference) { m_perTickFunction = reference; }
    CLevelMarkers& GetMarkers() { return m_markers; }
    const CLevelMarkers& GetMarkers() const { return m_markers; }
    CGameObjectManager& GetObjectManager() { return *m_objectManager; }

    void SetPendingRequest(int request) { m_pendingRequest = request; }
    int GetPendingRequest() const { return m_pendingRequest; }
    bool IsPaused() const { return m_paused; }
    // The scripts' block of the player's controls (kept in saves).
    void SetControlsDisabled(bool disabled) { m_controlsDisabled = disabled; }
    bool AreControlsDisabled() const { return m_controlsDisabled; }
    void SetSkippingCinematic(bool skipping) { m_skippingCinematic = skipping; }
    bool IsSkippingCinematic() const { return m_skippingCinematic; }
    // The centre-screen event text; its id decides how a mission ends.
    void SetEventText(int textId, int timeMs) {
        m_eventTextId = textId;
        m_eventTextTime = timeMs;
    }
    int GetEventTextId() const { return m_eventTextId; }
    int GetEventTextTime() const { return m_eventTextTime; }
    // The latest alert's text and its ms left (the frame counts them down).
    int GetAlertTextId() const { return m_alertTextId; }
    int GetAlertTextTime() const { return m_alertTextTime; }
    bool HasTickRun() const { return m_tickRan; }
    void ClearTickRan() { m_tickRan = false; }
    // Whether the local player's game has ended (the defeat screen follows).
    bool IsLocalObjectEnded() const { return m_localObjectEnded; }
    int GetScreenFadeRemaining() const { return m_screenFadeRemaining; }
    int GetScreenFadeLength() const { return m_screenFadeLength; }
    // 1 fades in from black, 2 out to black.
    int GetScreenFadeKind() const { return m_screenFadeKind; }
    // A fade of durationMs in the mode (the script's StartFadeIn/Out).
    void StartScreenFade(int kind, int durationMs) {
        m_screenFadeKind = kind;
        m_screenFadeRemaining = durationMs;
        m_screenFadeLength = durationMs;
    }
    // The render frame stores a finished fade-out's negative remainder as 0.
    void SetScreenFadeRemaining(int remaining) { m_screenFadeRemaining = remaining; }
    int GetAlertJumpCountdown() const { return m_alertJumpCountdown; }
    void SetAlertJumpCountdown(int frames) { m_alertJumpCountdown = frames; }
    int GetInterfaceMask() const { return m_interfaceMask; }
    // The battlefield's touch controls on or off (the running state's
    // control scheme follows): the same block as the scripts'.
    void EnableControls(bool on) { m_controlsDisabled = !on; }
    // The interface keeps its mask here, so that saved games carry it.
    int& InterfaceMask() { return m_interfaceMask; }
    ILevelServices& Services() { return *m_services; }

    // --- The mission script's countdown (its frame update fires the
    // callbacks; the script functions drive the rest). Times in ms.

    // One callback: the function to start once at most time ms remain. The
    // set runs the greatest time first, equal times by the greater name.
    struct SCRIPT_TIMER_CALLBACK {
        int time;
        std::string name;
        bool operator>(const SCRIPT_TIMER_CALLBACK& other) const {
            return time != other.time ? time > other.time : name > other.name;
        }
    };
    typedef std::set<SCRIPT_TIMER_CALLBACK, std::greater<SCRIPT_TIMER_CALLBACK>> TTimerCallbacks;

    // Starts a countdown of duration ms at (x, y), shown or not, whose end
    // starts the named function; a previous countdown's callbacks go.
    void StartScriptTimer(int duration, const char* endFunction, int x, int y, bool visible);
    void ShowScriptTimer(bool visible, int x, int y);
    void ShowScriptTimer(bool visible) { m_scriptTimerVisible = visible; }
    // The remaining ms (meaningful while it runs).
    int GetScriptTimer() const;
    // Stops the countdown; none of its callbacks runs.
    void CancelScriptTimer();
    // Only while a countdown runs; an equal callback is kept once.
    void AddTimerCallback(int time, const char* function);
    // Drops the first callback, in run order, naming the function.
    void RemoveTimerCallback(const char* function);
    // Once per unpaused frame: the countdown's text, and the callbacks due
    // (all that are left once it has run out, which stops it).
    void UpdateScriptTimer();
    bool IsScriptTimerRunning() const { return m_scriptTimerStart != 0; }
    bool IsScriptTimerVisible() const { return m_scriptTimerVisible; }
    int GetScriptTimerX() const { return m_scriptTimerX; }
    int GetScriptTimerY() const { return m_scriptTimerY; }
    const char* GetScriptTimerText() const { return m_scriptTimerText; }
    const TTimerCallbacks& GetTimerCallbacks() const { return m_timerCallbacks; }
    // "MM:SS" of a time in ms, minutes not limited to two digits.
    static void FormatTimerText(int ms, char* text, size_t size);

    // The level's script asks for the default level script even when its
    // triggers carry scripts of their own.
    void ForceDefaultLevelScript() { m_layout.defaultScriptForced = true; }

    // --- The match's host.
    int NextMatchSerial() override;
    const SLoadingParameters& GetLoadingParameters() const override;
    bool IsMenuLevel() const override;
    bool IsCampaignLevel() const override;
    bool IsSkirmishMap() const override;
    bool IsMultiplayerGame() const override;
    SMultiplayerSlot GetMultiplayerSlot(int index) const override;
    int GetLocalMultiplayerPlayerId() const override;
    const void* GetStringTableData(unsigned int& size) const override;
    ICommander* CreateCommander() override;
    IRTSCursor* CreateCursor() override;
    ICommandButtonsManager* CreateCommandButtons() override;
    ISelectionManager* CreateSelectionManager() override;
    IRTSReplay* CreateReplay() override;
    void ClearCommandMap() override;
    void UnloadSprite(const char* name) override;
    bool IsDebugFogEnabled() const override;
    bool IsGodMode() const override { return m_services->IsGodMode(); }
    bool IsDebugAIEnabled() const override { return m_services->IsDebugAIEnabled(); }
    bool IsEntityObjectFrozen(int entityId) const override;
    Action* CreateNoCollisionMove(const ManagedPtr<Entity>& unit, PathPoint* path) override;
    bool FindWayPoint(int id, SWayPoint& out) const override;
    // Way points, the triggers, the script's per-tick function and event
    // text, and (the device's view) the remembered images.
    void VisitState(IStateSink& sink) const override;
    // The bound object jumps to the entity's place and facing (turned from
    // the model's forward axis, -Y), not gliding in from its last tick.
    void PlaceEntityObject(int entityId, const quarn::core::vector3df& position,
                           const quarn::core::vector3df& facing) override;
    // The object goes on the transparency set (added from
    // TRANSPARENCY_FILE on first use) with the colour overlaid; flags
    // forces blending. True when it was on another set before.
    bool MakeObjectTransparent(CGameObject* object, const quarn::u8 rgba[4], int layer, bool flags) override;
    // Back on its own materials without the overlay; true when it was on
    // another set.
    bool RestoreObjectTransparent(CGameObject* object) override;
    // The alert history's presentation: the services', and the event text.
    bool AreAlertsDisabled() const override { return m_services->AreAlertsDisabled(); }
    void RestartNewAlertIndicator(int ms) override { m_services->RestartNewAlertIndicator(ms); }
    bool IsPlayingCinematic() const override { return m_services->IsPlayingCinematic(); }
    void PlayAlertSound(int type) override { m_services->PlayAlertSound(type); }
    // The match's flat sounds (a ping's signal, an order's acknowledgement).
    void PlaySound(const char* name) override { m_services->PlaySound(name); }
    // The match's positioned sounds, acknowledgements and entity voices
    // go to the device's sound as well.
    void PlaySoundEvent(const char* name, const quarn::core::vector3df& at, bool cull) override {
        m_services->PlaySoundEvent(name, at, cull);
    }
    void PlayCommandSound(const char* name, int entityId) override { m_services->PlayCommandSound(name, entityId); }
    IEntitySounds* GetEntitySounds() override { return m_services->GetEntitySounds(); }
    // The match's minimap pings (alerts, the players' pings) on the HUD.
    void AddMinimapPing(int followedId, const quarn::core::vector3df& at, int kind, int interval, int delay,
                        int repeat) override {
        m_services->AddMinimapPing(followedId, at, kind, interval, delay, repeat);
    }
    // A hit's effect is the presentation's: the services show it.
    void StartShootEffect(int attackerId, int targetId) override { m_services->StartShootEffect(attackerId, targetId); }
    // Beams, the mega units' jumps and the time-freeze animation are the
    // presentation's as well. A jump's time stays the match's: the
    // services see a copy, so a device with or without the animation
    // counts the same jump.
    void UpdateProjectileGraphicObjects(const Projectile* flying, quarn::u32 dt) override {
        (void)dt;
        m_services->UpdateProjectileBeams(flying);
    }
    void ReleaseProjectileGraphics(Projectile& projectile) override;
    void AddFenceEffect(int index) override { m_services->AddFenceBeam(index); }
    void RemoveFenceEffect(int index) override { m_services->RemoveFenceBeam(index); }
    void ShowFenceEffect(int index, const quarn::core::vector3df& a, const quarn::core::vector3df& b) override {
        m_services->ShowFenceBeam(index, a, b);
    }
    void HideFenceEffect(int index) override { m_services->HideFenceBeam(index); }
    CGameObject* DrawMegaUnitAnim(int kind, int playerId, const quarn::core::vector3df& at, int& time) override {
        return m_services->DrawMegaUnitAnim(kind, playerId, at, time);
    }
    void ShowEffect(CGameObject* instance, bool shown) override { m_services->ShowEffect(instance, shown); }
    void FreeEffect(CGameObject* instance) override { m_services->FreeEffect(instance); }
    void AddChronosphereAnims(const quarn::core::vector3df& at, int duration) override {
        m_services->AddChronosphereAnims(at, duration);
    }
    // An alert's text has a slot of its own: the event text is synced state
    // (its id decides how a mission ends), an alert is this device's alone.
    void DisplayEventString(int textId, int ms) override {
        m_alertTextId = textId;
        m_alertTextTime = ms;
    }
    IRTSMpManager* GetMultiplayerManager() override { return m_services->GetMultiplayerManager(); }
    IGameStateStack* GetStateStack() override { return m_services->GetStateStack(); }
    // Computer players come from the services, which know the library that makes them.
    IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) override {
        return m_services->CreateAIExecutor(playerId, race, kind, first, second);
    }
    IAIExecutor* CreateAIExecutorForLoad(int playerId) override {
        return m_services->CreateAIExecutorForLoad(playerId);
    }

    // --- Achievements: the application's manager (CAchievementsManager),
    // when there is one (CLevelAchievements.cpp).
    void ActivateAchievement(int achievementId) override;
    void CheckResearchAchievement(int research) override;
    // The mega-unit's bit of the trained template ("Earthshaker",
    // "Battlemite", "Eschaton_unit"); nothing for other templates.
    void CheckMegaunitAchievement(int templateId) override;
    // A crate of the campaign picked up, by its crate id.
    void CheckCrateAchievement(int crateId);
    // The end-of-game check of the match that has just ended (the victory
    // screens follow it).
    void CheckAchievementsEndGame();
    // The level's number as its kind, and whether a replay plays back.
    SAchievementContext GetAchievementContext() const;

    // --- Level objects and their lookups (linear scans, by design: only
    // the entity binding is a map).

    // Takes the object; it updates with the level when updateByLevel is set.
    // An object of a unit template waits in the cache (equal indices in
    // insertion order); any other joins the object list, and its trigger
    // component the per-tick triggers.
    void AddObject(CGameObject* object, bool updateByLevel);
    // The level file's static decoration gathered for the static batch
    // while the level loads (the host's "STATIC_BATCHING" switch): the
    // level owns the object, which is not one of its objects.
    void AddStaticBatchObject(CGameObject* object) { m_staticBatchObjects.push_back(object); }
    const std::vector<CGameObject*>& GetStaticBatchObjects() const { return m_staticBatchObjects; }
    // As the load finishes: with more than STATIC_BATCH_MIN_OBJECTS - 1
    // gathered, the host compiles their nodes into the level's static
    // batch and the objects it took go, their nodes out of the scene; an
    // object whose geometry it could not take becomes a level object as it
    // would have been without the switch, and so does every gathered
    // object of a smaller gathering. The list is empty afterwards.
    enum { STATIC_BATCH_MIN_OBJECTS = 11 };
    void CompileStaticBatch();
    // The first object of the object list with the id (never one of the
    // cache); null when none. Both names are the same search.
    CGameObject* FindObject(int id) const;
    CGameObject* FindGlobalObject(int id) const { return FindObject(id); }
    // The first object of the object list whose node is the node or one of
    // its ancestors; null when none.
    CGameObject* FindGlobalObjectBySceneNode(IGameObjectNode* node) const;
    const CSpawnPointObject* FindSpawnPoint(int id) const { return m_markers.FindSpawnPoint(id); }
    CWayPointObject* GetWayPoint(int id) const { return m_markers.GetWayPoint(id); }
    CCameraWayPointObject* GetCameraWayPoint(int id) const { return m_markers.GetCameraWayPoint(id); }
    // The entity-to-object map, as attaching and freeing an entity's scene
    // object change it (the object stays where the level keeps it).
    void BindEntityObject(int entityId, CGameObject* object) { m_boundObjects[entityId] = object; }
    void UnbindEntityObject(int entityId) { m_boundObjects.erase(entityId); }
    // The object showing the entity; null when it has none.
    CGameObject* EntityToObj(int entityId) const override;
    // The entity whose id is the object's; empty when there is none.
    ManagedPtr<Entity> ObjToEntity(const CGameObject* object) const;
    // Swaps the base teams of the base way points, at most once per level,
    // on half of the match generator's draws (so every peer agrees).
    void RandomizeSpawnTeams();
    // Burns the box of the object's trigger (the box from (-1, -1, -1) to
    // (1, 1, 1) for an id naming no object or one without a trigger) with
    // the value, through the commander's "BurnCollision" command at the
    // current game time. Always 1 (the script function's answer).
    int DoBurnArea(int objectId, int value);
    // An entity template's scene object, interpolated between ticks from
    // now on (the level keeps it in the cache or the object list).
    void AddInterpolatedObject(CGameObject* object) { m_interpolatedObjects.push_back(object); }

    const std::list<CGameObject*>& GetObjects() const { return m_objects; }
    const std::multimap<int, CGameObject*>& GetObjectCache() const { return m_objectCache; }
    const std::map<int, CGameObject*>& GetBoundObjects() const { return m_boundObjects; }
    const std::vector<IComponent*>& GetTriggerComponents() const { return m_triggerComponents; }

    // --- Effect pools (the level is the pool set, ILevelPool).

    enum { WARHEAD_KINDS = 9, UNKNOWN_WARHEAD_POOL = 3, LOOPING_IDLE_POOL = 27 };
    // An element of the pool with its "idle" clip restarted (and, for the
    // pool of looping projectiles, looping); null at the pool's limit.
    CGameObject* GetPoolObject(int poolType);
    // Hides the object, releases what is linked to it and gives it back to
    // its pool when it is handed out; nothing for null or an object already
    // given back.
    void StopAndFreePoolObject(CGameObject* object);
    // The impact pool of a warhead kind; kinds outside the table give the
    // pool of unknown warheads.
    int GetWarheadPoolType(int warhead) const;
    void SetWarheadPoolType(int warhead, int poolType);

    // --- What the triggers ask (the level is their host while it lives):
    // the match's clock and entities, and the script through the services.
    // There is no camera object in the simulation, so camera triggers wait.
    int GetGameTime() const override;
    void ParseEntityList(const std::string& text, std::vector<int>& ids) const override;
    bool GetEntityBox(int id, CGameObject::AABB& box) const override;
    bool GetCamera(CGameObject::AABB& box, CGameObject::vector3df& from, CGameObject::vector3df& to) const override;
    bool LoadScriptChunk(const std::string& chunk, const char* chunkName) override;
    int GetScriptFunction(const std::string& name) override;
    void StartScriptFunction(int reference, int argument, bool singleInstance) override;

    // The camera's tile window (the local controller keeps it current);
    // until it is set every point counts as inside.
    void SetTerrainLimitsInTiles(int x0, int y0, int x1, int y1);
    void GetTerrainLimitsInTiles(int& x0, int& y0, int& x1, int& y1) const;
    // Whether a camera has set the window yet.
    bool HasTerrainLimits() const { return m_terrainLimitsSet; }
    bool CheckVisibleInTerrain(float x, float y) const;
    // Whether an object is shown: its on-screen override when decided, else
    // inside the window and, for an entity's object, the entity's visible flag.
    bool CheckVisible(const CGameObject* object) const;
    // A remembered building: inside the window, and shown while there is no
    // fog or once its freezing is on.
    bool CheckFrozenObjectVisible(const CGameObject* object) const;

    // --- Remembered enemy buildings under the fog.

    // Keeps the entity's scene object when it is frozen; nothing otherwise.
    void AddFrozenObject(const ManagedPtr<Entity>& entity);
    // Once per tick, after the entities: each image whose tile the local
    // player sees again (or whose owner is now an ally) unfreezes and leaves
    // the list.
    void UpdateFrozenObjectsVisibility() override;

    void UpdateCinematicButtons(bool cinematic) { m_services->UpdateCinematicButtons(cinematic); }

    // --- The selection markers of a tick, drawn by the presentation.
    void BeginUpdateSelectionObjects() override { m_services->BeginSelectionMarkers(); }
    void UpdateSelectedObject(const ManagedPtr<Entity>& entity, CGameObject* object) override {
        m_services->AddSelectionMarker(entity, object);
    }
    // Whether the local player may see what the record remembers.
    bool CheckFowVisible(const SFrozenObject* frozen) const;
    const std::vector<SFrozenObject*>& GetFrozenObjects() const { return m_frozenObjects; }
    // The saved form of the list (CLevelFrozenObjects.cpp): u32 count, then
    // per record i32 tile, i32 owner, the image in the game object's saved
    // form and i32 radius.
    void WriteFrozenObjects(RTSStream& stream) const;
    // Replaces the list by the saved one, each image shown on its own in its
    // owner's colour. A short stream or a record naming no player, a tile
    // outside the grid, a template without a model or an unknown tag refuses
    // the section with a log line: the list is left as it was, the images
    // read so far go back to the cache and the stream is put in error.
    bool ReadFrozenObjects(RTSStream& stream);

    // Every entity scene object remembers its transform before a tick;
    // after the ticks each is placed between the two by the fraction of a
    // tick left over (not while a cinematic is skipped).
    void SaveGameObjectsState();
    void InterpolateGameObjectsState(float fraction);

    // --- Entity scene objects (spawning, caching, binding, freeing).
    // An object of a unit template is free (in the cache, out of the scene,
    // hidden) or in use (in the object list and the scene, bound to an
    // entity or shown on its own); objects are deleted only with the level.

    // With forceNew clear, the free object of the template's unit template
    // that was freed first, reset to the template (it stays free until
    // attached or used). Otherwise, or with none free, a new object built
    // from the unit template's mesh and animation, team-coloured for the
    // template's player, interpolated between ticks and left free. Null
    // when the unit template has no mesh or the unique id names none. The
    // template's mesh and animation records are filled in.
    CGameObject* SpawnGfxObject(CTemplateNONE& objectTemplate, bool forceNew) override;
    // Takes the object out of the cache, binds it to the entity (replacing
    // the entity's previous object) and shows it, hidden on screen until
    // the entity tick decides.
    void AttachGfxToEntity(CGameObject* object, const ManagedPtr<Entity>& entity) override;
    // Shows the object without an entity (a preview, a remembered image),
    // coloured for the player (0 or less: the textures' own colours).
    void UseGfxIndependent(CGameObject* object, int playerId) override;
    // Unbinds the object (nothing for an unbound one without force); a
    // frozen object is freed once it unfreezes, any other is reset, hidden,
    // taken out of the scene and, when of a unit template, cached again
    // (and, with removeFromObjects, taken off the object list).
    void FreeGfx(CGameObject* object, bool force, bool removeFromObjects) override;

    // --- End of entity scene objects.

protected:
    bool CheckPoolElementVisible(const CGameObject& element) const override { return CheckVisible(&element); }

private:
    void SaveLevelState(RTSStream& out) const;
    bool LoadLevelState(RTSStream& in);
    void SaveObjects(RTSStream& out) const;
    bool LoadObjects(RTSStream& in);
    void FillScriptTables();
    void ReleaseLevelData();
    // Counts the end-of-mission countdown down while the script has ended
    // the game, then turns it into request 6 or 7.
    void UpdateEndOfMission(Game* game);
    // Handles the pending request; true when the frame ends there.
    bool HandlePendingRequest(Game* game);
    void HandleVictory(Game* game);
    // Request 7 (defeat) and 8 (quit); true when a defeated host goes on
    // watching as an observer.
    void HandleDefeat(Game* game, bool quit);
    bool BecomeObserver(Game* game);
    void EndLocalGame();
    // The buttons of the frame's end; true when one opened another state.
    bool HandleButtons(Game* game);
    int CountPlayersInMatch(const Game* game) const;
    // The session's kind and this device's role.
    bool IsMultiplayerServer() const;
    bool IsLocalMultiplayer() const;
    void UpdateObjects(float dt);
    void UpdateObjectsVisibility(float dt);
    void DeleteObjects();

    ILevelServices* m_services;
    std::unique_ptr<CGameObjectManager> m_objectManager;
    CLevelMarkers m_markers;
    SLevelLayout m_layout;
    // Alive from InitLoading to FinishLoading.
    std::unique_ptr<CLevelLoader> m_loader;
    bool m_loadStarted = false;
    bool m_loadFailed = false;
    // The level's own loading parameters when the application keeps none.
    SLoadingParameters m_loading;

    std::string m_levelFileName;
    int m_levelId = -1;
    bool m_initialising = false;
    int m_interfaceMask = DEFAULT_INTERFACE_MASK;
    bool m_controlsDisabled = false;
    int m_reservedMessageId = -1;
    int m_alertJumpCountdown = 0;
    int m_controllerCount = 0;
    int m_screenFadeRemaining;
    int m_screenFadeLength;
    int m_screenFadeKind = 1;
    bool m_spawnTeamsRandomised = false;
    bool m_skippingCinematic = false;
    int m_eventTextId = 0;
    int m_eventTextTime = 0;
    int m_alertTextId = 0;
    int m_alertTextTime = 0;
    bool m_tickRan = false;
    int m_perTickFunction = -1;
    int m_pendingRequest = E_REQUEST_NONE;
    bool m_paused = false;
    bool m_localObjectEnded = false;
    // Stand-alone objects and entity objects in use (owned).
    std::list<CGameObject*> m_objects;
    // Entity id -> the object in the list showing it.
    std::map<int, CGameObject*> m_boundObjects;
    // Gathered for the static batch until the load finishes (owned).
    std::vector<CGameObject*> m_staticBatchObjects;
    // Unit-template index -> free objects of that template (owned).
    std::multimap<int, CGameObject*> m_objectCache;
    // Warhead kind -> impact pool; the loader fills it.
    int m_warheadPools[WARHEAD_KINDS] = {};
    // The trigger components of the list's objects, updated every tick.
    std::vector<IComponent*> m_triggerComponents;
    // The entity template objects, in creation order (owned elsewhere).
    std::list<CGameObject*> m_interpolatedObjects;

    std::vector<SFrozenObject*> m_frozenObjects;
    // One remembered image in the game object's saved form. Reading gives
    // the object taken for it (null when none could be) and false, logged,
    // when the image is refused; a short stream is left to the caller.
    static void WriteFrozenImage(RTSStream& stream, const CGameObject& object);
    bool ReadFrozenImage(RTSStream& stream, int owner, CGameObject*& object);

    // The game object's saved form: i32 id, i32 template index, u8 enabled,
    // the parts asked for (the trigger record under tag 3; the freeze
    // flags, transform and animation record under tag 6), then tag 0.
    enum { OBJECT_PART_TRIGGER = 1u, OBJECT_PART_FREEZE = 2u };
    // The parts an object's state needs: its trigger's record, and the
    // freeze block for a freezable object bound to a live entity or for an
    // animated object of an id that is bound to none. 0: only a disabled
    // object of an id above 0 is worth a record.
    unsigned ObjectSaveParts(const CGameObject& object) const;
    static void WriteObjectRecord(RTSStream& out, const CGameObject& object, unsigned parts);
    // Reads the parts after the record's head into the object up to tag 0;
    // false, logged under the section's name, for a part unknown, repeated,
    // damaged or cut short. The object changes only by whole parts.
    static bool ReadObjectParts(RTSStream& in, CGameObject& object, const char* section);
    int m_terrainLimits[4] = {0, 0, 0, 0};
    bool m_terrainLimitsSet = false;

    // The script's countdown: start 0 while none runs.
    int m_scriptTimerStart = 0;
    int m_scriptTimerDuration = 0;
    int m_scriptTimerX = 0;
    int m_scriptTimerY = 0;
    bool m_scriptTimerVisible = false;
    char m_scriptTimerText[36] = {0};
    TTimerCallbacks m_timerCallbacks;
    // Starts the callback's function when the script defines it.
    void FireTimerCallback(const SCRIPT_TIMER_CALLBACK& callback);

    // The end-of-mission countdown.
    bool m_endPending = true;
    int m_endWait = END_WAIT_MS;
};
