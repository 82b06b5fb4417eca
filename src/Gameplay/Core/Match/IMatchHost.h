#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

#include <string>

class Action;
class CGameObject;
class CTemplateNONE;
class Entity;
class IGameObjectNode;
class IAIExecutor;
class ICommander;
class IEntitySounds;
class IGameStateStack;
class IRTSMpManager;
class Projectile;
class PathPoint;
class IRTSCursor;
class ISelectionManager;
class ICommandButtonsManager;
class IRTSReplay;
class IStateSink;
class RTSStream;

// What the loading screens chose for the next match.
struct SLoadingParameters {
    int localColour = 0;
    int aiColour = 0;
    int difficulty = 0;
    // Races are kept minus one (bit 0x40 marks a race still to be drawn).
    int localRaceMinusOne = 0;
    int aiRaceMinusOne = 0;
};

// One seat of a multiplayer room.
struct SMultiplayerSlot {
    enum E_STATE { E_STATE_EMPTY = 0, E_STATE_IN_USE = 1, E_STATE_LEFT = 2 };
    int state = E_STATE_EMPTY;
    int id = -1;
    int raceMinusOne = 0;
    int colour = 0;
    int team = 0;
};

// What an order or behaviour is made from when the match asks its host for
// one: the action type and the arguments that type takes (unused ones stay
// at their defaults).
struct SActionRequest {
    // An E_ACTION_TYPE.
    int type = 0;
    ManagedPtr<Entity> entity;
    // Go-to: the target point.
    float x = 0.f;
    float y = 0.f;
    // Turret: the start time; production: the job mask; transformation: the
    // target template; idle: the tick it starts with; death: 1 to play it
    // where the entity stands (not moving it to the dead list); follow: the
    // followed entity's id (also the attack-follow's); patrol (toward x, y):
    // its mode; buff: its time ms (0 a permanent buff); stun: its ms.
    int value = 0;
    // Buff (regeneration percent and period, none when both are 0; speed
    // bonus percent), stealth detector (range, counter,
    // two values), self-destruct (radius in tiles, damage), timed bomb
    // (countdown ms, damage, the bomber's player id).
    int values[4] = {0, 0, 0, 0};
    // Drop-down: its fall parameter.
    float factor = 0.f;
};

// A way point of the level, as orders that walk chains read it.
struct SWayPoint {
    int id = 0;
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    // The id of the chain's next way point (0 none).
    int next = 0;
};

// Everything a match needs from the level, the application and the
// subsystems around it: their queries, and the objects the match owns but
// does not build itself. The level supplies it for the match's lifetime;
// tests supply recording doubles.
class IMatchHost {
public:
    enum { MULTIPLAYER_SLOTS = 4 };

    virtual ~IMatchHost() {}

    // The application's match counter after incrementing it; the settings
    // that hold it are saved.
    virtual int NextMatchSerial() = 0;
    virtual const SLoadingParameters& GetLoadingParameters() const = 0;

    // The menu background level has no command panel and no cursor reload.
    virtual bool IsMenuLevel() const = 0;
    // Flags of the level's catalogue entry.
    virtual bool IsCampaignLevel() const = 0;
    virtual bool IsSkirmishMap() const = 0;

    virtual bool IsMultiplayerGame() const = 0;
    virtual SMultiplayerSlot GetMultiplayerSlot(int index) const = 0;
    virtual int GetLocalMultiplayerPlayerId() const = 0;

    // The bytes of the level's global string table, null when it has none;
    // they stay valid while the level lives.
    virtual const void* GetStringTableData(unsigned int& size) const = 0;

    // The objects the match owns; each may fail with null. The caller
    // deletes what it gets.
    virtual ICommander* CreateCommander() = 0;
    virtual IRTSCursor* CreateCursor() = 0;
    virtual ICommandButtonsManager* CreateCommandButtons() = 0;
    virtual ISelectionManager* CreateSelectionManager() = 0;
    virtual IRTSReplay* CreateReplay() = 0;

    // Deletes the command prototypes; the command map outlives the commander.
    virtual void ClearCommandMap() = 0;
    // Releases an interface sprite sheet loaded for the match.
    virtual void UnloadSprite(const char* name) = 0;

    // The "HAVE_FOW" debug setting: off shows every entity.
    virtual bool IsDebugFogEnabled() const = 0;
    // Whether the scene object drawing the entity has freezing enabled and
    // is frozen (a remembered enemy building); false without one.
    virtual bool IsEntityObjectFrozen(int entityId) const = 0;
    // A move along the path that ignores collisions (action type 10), not
    // yet attached; it takes the path (made with new) in every case. Null
    // when no order can be made.
    virtual Action* CreateNoCollisionMove(const ManagedPtr<Entity>& unit, PathPoint* path) = 0;

    // The level's own state that later ticks read (way points, triggers,
    // the script's, remembered images), for the match's state hash and
    // dump; a host without a level has none.
    virtual void VisitState(IStateSink& sink) const { (void)sink; }

    // ---- Saved games. The level owns five sections of the file; a host
    // without a level writes and reads none of them.
    enum E_SAVE_SECTION {
        SAVE_SECTION_LEVEL = 0,      // the level's own state
        SAVE_SECTION_OBJECTS = 1,    // its scene objects, ended by -1
        SAVE_SECTION_CAMERA = 2,     // its camera
        SAVE_SECTION_SCRIPT = 3,     // the script state
        SAVE_SECTION_REMEMBERED = 4, // the remembered images of enemy buildings
        SAVE_SECTION_COUNT = 5
    };
    virtual void SaveSection(RTSStream& out, int section) const {
        (void)out;
        (void)section;
    }
    // False, with a line naming the section and field, for a damaged one.
    virtual bool LoadSection(RTSStream& in, int section) {
        (void)in;
        (void)section;
        return true;
    }
    // The level re-links the ids its sections read, once every entity is in.
    virtual void PostLoadResolvePointers() {}
    // The level file name the saved game names ("" without a level), and
    // the catalogue id of a level file name (-1 for one it does not list).
    virtual std::string GetSaveLevelFileName() const { return std::string(); }
    virtual int GetLevelIdFromFilename(const std::string& levelFile) const {
        (void)levelFile;
        return -1;
    }
    // Puts a saved game at the front of the application's list of saved games.
    virtual void AddToSavedGames(const std::string& fileName) { (void)fileName; }

    // The services below belong to subsystems still to come (the orders and
    // behaviours, the level's presentation, achievements); their default
    // forms do nothing, which is what a headless match without them does.

    // An order or behaviour of the requested type, not yet attached; null
    // when the type cannot be made (the caller then goes without it). The
    // match's own action classes build it unless the host has other ones.
    virtual Action* CreateAction(const SActionRequest& request);
    // The level's way point with the id; false when there is none.
    virtual bool FindWayPoint(int id, SWayPoint& out) const {
        (void)id;
        (void)out;
        return false;
    }
    // The level rebuilds its selection buttons (the selected entities changed form).
    virtual void UpdateSelectionButtons() {}
    // The local player's acknowledgement of the kind ("Command", "Death",
    // "transform") by the acting entity (-1: the selection's most important
    // one); the local controller decides what is heard.
    virtual void PlayCommandSound(const char* name, int entityId) {
        (void)name;
        (void)entityId;
    }
    // Places the entity's scene object, if it has one, at the position and
    // facing without interpolating from its previous state.
    virtual void PlaceEntityObject(int entityId, const quarn::core::vector3df& position,
                                   const quarn::core::vector3df& facing) {
        (void)entityId;
        (void)position;
        (void)facing;
    }
    // The shooter's hit effect on the target.
    virtual void StartShootEffect(int attackerId, int targetId) {
        (void)attackerId;
        (void)targetId;
    }
    // The application's achievements: unlocks one by id (0 to 56), and runs
    // the check for completed researches after the local player completed
    // the research with the index.
    virtual void ActivateAchievement(int achievementId) { (void)achievementId; }
    virtual void CheckResearchAchievement(int research) { (void)research; }
    // ---- Production and spawning: the interface's side.
    // An alert of the type (1 a unit is ready, 3 a research is done) for the
    // entity, at the match time (ms) and the point, in the local player's
    // alert history: by default the current match's (Game::AddEvent) when
    // this host is its level.
    virtual void AddAlert(int type, int entityId, int time, const quarn::core::vector3df& at);
    // The mega-unit achievements, after the local player trained a unit of the template.
    virtual void CheckMegaunitAchievement(int templateId) { (void)templateId; }
    // ---- End of production and spawning.

    // ---- Special abilities: what their orders and buffs show. Effects are
    // pooled objects of the level (not owned; null without a scene) and
    // nothing the tick reads depends on them.
    // The stun effect at the point.
    virtual CGameObject* DrawStunEffect(const quarn::core::vector3df& at) {
        (void)at;
        return nullptr;
    }
    // The effect of the level's effect library at the point: moves the
    // instance, or makes one when it is null; the instance shown.
    virtual CGameObject* DrawEffectAtPos(int effectId, const quarn::core::vector3df& at, CGameObject* instance) {
        (void)effectId;
        (void)at;
        return instance;
    }
    // A mega unit's arrival: the pooled object of the kind (20, 21, 22) in
    // the player's colours plays its "jump" clip; time -1 is set to the
    // clip's length, any other time resumes the clip with that much left.
    virtual CGameObject* DrawMegaUnitAnim(int kind, int playerId, const quarn::core::vector3df& at, int& time) {
        (void)kind;
        (void)playerId;
        (void)at;
        (void)time;
        return nullptr;
    }
    // Shows or hides an effect; gives it back to its pool.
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
    // The entity's scene object: its animation frozen (false) or running;
    // the pulsing tint of a bombed building; shown with its animation
    // restarted (a mega unit that has arrived).
    virtual void EnableEntityAnimation(int entityId, bool enabled) {
        (void)entityId;
        (void)enabled;
    }
    virtual void StartEntityPulse(int entityId) { (void)entityId; }
    virtual void RevealEntityObject(int entityId) { (void)entityId; }
    // ---- End of special abilities.

    // The match tick's services. Their default forms are those of a headless
    // run: debug switches at their defaults, no computer player for the debug
    // switch, no multiplayer session, no state stack and no presentation.

    // The debug settings "GAME_UPDATE" (default on), "HAVE_AI" and "GOD_MODE"
    // (both default off).
    virtual bool IsGameUpdateEnabled() const { return true; }
    virtual bool IsDebugAIEnabled() const { return false; }
    virtual bool IsGodMode() const { return false; }
    // A computer player initialised for the player id, race and kind (1
    // skirmish, 2 defensive) with the kind's two arguments; null when none
    // can be made. The caller owns it.
    virtual IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) {
        (void)playerId;
        (void)race;
        (void)kind;
        (void)first;
        (void)second;
        return nullptr;
    }
    // An empty computer player for the player id, to be filled by its Load
    // from a saved game; null when none can be made. The caller owns it.
    virtual IAIExecutor* CreateAIExecutorForLoad(int playerId) {
        (void)playerId;
        return nullptr;
    }
    // The lockstep manager of a multiplayer match; null outside one. The
    // host keeps it.
    virtual IRTSMpManager* GetMultiplayerManager() { return nullptr; }
    // The application's game-state stack; null when there is none.
    virtual IGameStateStack* GetStateStack() { return nullptr; }
    // Bracket the refresh of the selection markers inside a tick.
    virtual void BeginUpdateSelectionObjects() {}
    virtual void EndUpdateSelectionObjects() {}
    // Refreshes the remembered images of enemy buildings under fog.
    virtual void UpdateFrozenObjectsVisibility() {}
    // The beam of the laser fence at the index: shown between its two ends
    // (the beam's flicker is the presentation's), or hidden.
    virtual void ShowFenceEffect(int index, const quarn::core::vector3df& a, const quarn::core::vector3df& b) {
        (void)index;
        (void)a;
        (void)b;
    }
    virtual void HideFenceEffect(int index) { (void)index; }
    // A positional sound event at the point, through the local controller
    // ("Build": its race's building-place sound); with cull, not started
    // beyond its maximum distance from the listener.
    virtual void PlaySoundEvent(const char* name, const quarn::core::vector3df& at, bool cull) {
        (void)name;
        (void)at;
        (void)cull;
    }
    // Where the entities start and stop their voices and attack sounds;
    // null (the default) keeps a headless match silent. The host keeps it.
    virtual IEntitySounds* GetEntitySounds() { return nullptr; }
    // A sound of the sound pack, not placed in the world, with the pack's
    // loop mode and no fade-in.
    virtual void PlaySound(const char* name) { (void)name; }
    // A ping on the minimap at the point (following the scene object with
    // the id, -1 none) of the ping kind: shown after delay ms, repeat times,
    // interval ms apart.
    virtual void AddMinimapPing(int followedId, const quarn::core::vector3df& at, int kind, int interval, int delay,
                                int repeat) {
        (void)followedId;
        (void)at;
        (void)kind;
        (void)interval;
        (void)delay;
        (void)repeat;
    }
    // The scene objects of the flying projectiles (the list from its head),
    // after the tick moved them.
    virtual void UpdateProjectileGraphicObjects(const Projectile* flying, quarn::u32 dt) {
        (void)flying;
        (void)dt;
    }
    // Where a shot of the entity leaves its visible scene object: the named
    // exit node's absolute position, or the object's drawn position raised
    // by 40. False without a visible object (the shot then starts 40 above
    // the entity).
    virtual bool GetLaunchPoint(int entityId, const char* exitNode, quarn::core::vector3df& out) const {
        (void)entityId;
        (void)exitNode;
        (void)out;
        return false;
    }
    // The drawn (interpolated) position of the entity's scene object; false
    // without one.
    virtual bool GetDrawnPosition(int entityId, quarn::core::vector3df& out) const {
        (void)entityId;
        (void)out;
        return false;
    }
    // A bomb's explosion of the effect pool at the point, when the local
    // player sees it.
    virtual void StartExplosionEffect(int poolType, const quarn::core::vector3df& at) {
        (void)poolType;
        (void)at;
    }
    // The projectile's beams end: every scene object it holds goes back to
    // the level and its entries are cleared.
    virtual void ReleaseProjectileGraphics(Projectile& projectile) { (void)projectile; }
    // A fence was added at the index (its beam object is taken) / the fence
    // at the index goes (its beam object is given back; later fences move
    // down one index).
    virtual void AddFenceEffect(int index) { (void)index; }
    virtual void RemoveFenceEffect(int index) { (void)index; }

    // ---- The alert history's presentation (Game::AddEvent).
    // The debug setting "DISABLE_ALERTS" (default off): alerts are ignored.
    virtual bool AreAlertsDisabled() const { return false; }
    // Restarts the interface's new-alert indicator for ms.
    virtual void RestartNewAlertIndicator(int ms) { (void)ms; }
    // Whether the local player controller plays a cinematic (alerts are
    // then recorded silently).
    virtual bool IsPlayingCinematic() const { return false; }
    // The local player controller's alert sound of the alert type.
    virtual void PlayAlertSound(int type) { (void)type; }
    // The centre-screen event text with the text id, shown for ms.
    virtual void DisplayEventString(int textId, int ms) {
        (void)textId;
        (void)ms;
    }

    // The entity pass's services of the level's scene side; an entity gets
    // them only when it has a scene object.

    // Whether the point lies in the local player's camera window (widened
    // by its margin); every point does without a camera.
    virtual bool CheckVisibleInTerrain(float x, float y) const {
        (void)x;
        (void)y;
        return true;
    }
    // Whether the level shows the object this frame.
    virtual bool CheckVisible(const CGameObject* object) const {
        (void)object;
        return true;
    }
    // Keeps the entity's scene object as the remembered image of a building
    // under fog, when it is frozen; nothing otherwise.
    virtual void AddFrozenObject(const ManagedPtr<Entity>& entity) { (void)entity; }
    // Refreshes the selection marker of the entity's object.
    virtual void UpdateSelectedObject(const ManagedPtr<Entity>& entity, CGameObject* object) {
        (void)entity;
        (void)object;
    }
    // Adds the transparency material ("transparency_material.bdae",
    // technique "transparent") at the render layer to all the object's
    // nodes, puts it on the transparency material set and enables
    // transparency with the colour (RGBA bytes, red first), layer and
    // flags; true when the object was on another set before.
    virtual bool MakeObjectTransparent(CGameObject* object, const quarn::u8 rgba[4], int layer, bool flags) {
        (void)object;
        (void)rgba;
        (void)layer;
        (void)flags;
        return false;
    }
    // Disables transparency and puts the object back on its normal set;
    // true when it was on another set.
    virtual bool RestoreObjectTransparent(CGameObject* object) {
        (void)object;
        return false;
    }
    // Lays the ground shadow of a flyer or jumper on the ground below it:
    // tilted from the ground normal (taken into the object's space) to the
    // up axis, at groundOffset (ground height minus the entity's z) times
    // the object's shadow calibration factor plus 50 (the factor computed
    // once per object and kept on it).
    virtual void PlaceGroundShadow(CGameObject& object, IGameObjectNode& shadow, const quarn::core::vector3df& normal,
                                   float groundOffset) {
        (void)object;
        (void)shadow;
        (void)normal;
        (void)groundOffset;
    }
    // Turns the shield node of a shielded unit to face the level's camera.
    virtual void FaceShieldToCamera(CGameObject& object, IGameObjectNode& shield) {
        (void)object;
        (void)shield;
    }

    // --- Entity scene objects: the level builds and caches them per unit
    // template and binds them to entities by id. Without a level's scene
    // (these defaults) no entity has one, which callers must allow for.

    // A scene object for the template, a free one of the cache unless
    // forceNew; null when the unit template has no mesh. The level keeps
    // the object; the template's mesh and animation records are filled in.
    virtual CGameObject* SpawnGfxObject(CTemplateNONE& objectTemplate, bool forceNew) {
        (void)objectTemplate;
        (void)forceNew;
        return nullptr;
    }
    // Binds a free object to the entity and shows it.
    virtual void AttachGfxToEntity(CGameObject* object, const ManagedPtr<Entity>& entity) {
        (void)object;
        (void)entity;
    }
    // Shows a free object on its own, bound to no entity (a building's
    // placeholder), in the player's colours.
    virtual void UseGfxIndependent(CGameObject* object, int playerId) {
        (void)object;
        (void)playerId;
    }
    // Unbinds the object and returns it to the cache (a frozen one only
    // once it unfreezes); an unbound object only with force.
    virtual void FreeGfx(CGameObject* object, bool force, bool removeFromObjects) {
        (void)object;
        (void)force;
        (void)removeFromObjects;
    }
    // The object showing the entity; null when it has none.
    virtual CGameObject* EntityToObj(int entityId) const {
        (void)entityId;
        return nullptr;
    }
};
