#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Match/CAlertHistory.h"
#include "Gameplay/Core/Match/CMatchRandom.h"
#include "Gameplay/Core/Match/CObjectiveArrows.h"
#include "Gameplay/Core/Terrain/Grid/STerrainUnitSnapshot.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <list>
#include <vector>

class CComponentTemplate;
class CSavedGameHeader;
class CGameDatabase;
class CGameObject;
class CTemplateNONE;
class Command;
class Entity;
class EntityList;
class EntityManager;
class GamePlayer;
class IRTSMpManager;
class GlobalStringTable;
class IAIExecutor;
class ICommandButtonsManager;
class ICommander;
class IMatchHost;
class IRTSCursor;
class IRTSReplay;
class ISelectionManager;
class Projectile;
class RTSStream;
class Terrain;
struct WeaponProps;

// The match: one instance while a level is loaded, reached through
// Game::s_game. It owns everything that makes up the simulation of one match
// (random state, players, entity manager, commander, projectile pool,
// terrain, string table) and the interface objects bound to it. The level
// creates it through CreateGame, calls Init before loading, drives its tick
// and deletes it; the destructor cleans it.
//
// Every member starts at a stated value: nothing relies on zero-filled
// memory, so a match may be cleaned and initialised again.
class Game {
public:
    enum { AI_SLOTS = 8, PROJECTILE_POOL_SIZE = 101, UNIT_SNAPSHOT_SIZE = 512, DIFFICULTY_LEVELS = 4 };
    // The start-up kit: workers spawned, and the flag its spawns add.
    enum { STARTUP_WORKERS = 4 };
    static const quarn::u32 SPAWN_FLAG_IMMEDIATE = 0x10000000u;

    // The game modes GetGameMode reports.
    enum E_GAME_MODE {
        E_GAME_MODE_OTHER = 0,
        E_GAME_MODE_SKIRMISH = 1,
        E_GAME_MODE_CAMPAIGN = 2,
        E_GAME_MODE_MULTIPLAYER = 3
    };

    // A temporary obstacle disc that a jumping unit reserves at its landing point.
    struct FakeCollision {
        float x;
        float y;
        int radius;
        ManagedPtr<Entity> owner;
    };

    // One ground unit of the per-tick snapshot, as the fine grid reads it.
    typedef STerrainUnitSnapshot SUnitSnapshot;

    static Game* s_game;

    // Constructs a match for the level's host and makes it Game::s_game.
    static Game* CreateGame(IMatchHost* host);

    explicit Game(IMatchHost* host);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Prepares the match for loading; null (the match half built) when the
    // commander, the entity manager or the cursor cannot be created.
    Game* Init();
    // Loads the global string table and, in a multiplayer match, creates
    // the players; -1 when the string table cannot be read.
    int Load();
    // Releases everything the match owns; the match can be initialised again.
    void Clean();

    // Creates the player unless one has the id; a negative race or colour
    // asks for the default.
    void AddPlayer(int id, int race, int colour);
    // Null for an id that names no player. Both forms check: an id comes
    // from scripts, files and peers as often as from the match itself, and
    // the slot table is read only inside its bounds.
    GamePlayer* GetPlayerById(int id, bool checked) const;
    GamePlayer* GetPlayerByIndex(int index) const { return m_players[(size_t)index]; }
    // The local player; null while the local id names no player (-1 before
    // it is set).
    GamePlayer* GetMainPlayer() const { return GetPlayerById(m_mainPlayerId, true); }
    // Makes the player the local one. An id that names no player is refused
    // with a log line once the match has players; before the first is
    // added the id is kept, and AddPlayer completes it for that player.
    void SetMainPlayerId(int id, bool reloadCursor);
    void SetAIPlayerId(int id);
    // One of E_GAME_MODE.
    int GetGameMode() const;

    // Starts preparing a local command from a command template; null for a
    // negative index. The match owns it until the next one.
    Command* NewPendingCommand(int templateIndex, unsigned int parameter);
    // Sends a copy of the pending command; false when there is none. With
    // discard, the pending command is dropped after sending.
    bool ExecutePendingCommand(bool discard);

    // The match's game database; created by Init, null once cleaned.
    CGameDatabase* GetDatabase() const { return m_database; }
    // Completes the database once all its records are in (type names, command
    // linking, limits into m_unitLimits and m_researchLimits, cooldown slots,
    // faction reveal; then the alternate attack-move when the settings ask).
    void FinishLoadingTemplates(bool alternateAttackMove);
    // Copy the limit vectors into the templates and researches (scripts, saves).
    void SetLimitsUnits();
    void SetLimitsResearch();
    // The database's refresh of the production and research buttons; without
    // a filter the command cursor then re-enters its mode.
    void RefreshDisabledButtons(int jobs, bool (*filter)(int idWord, int jobKind, void* context), void* context);

    // Reveals the listed templates' faction to the vision slot of every
    // player of the team; their entities of those templates re-apply their
    // sight on the next terrain update.
    void RevealFaction(int team, const std::vector<int>& typeIds);
    // Rebuilds every player's counted and finished tables from the entities
    // of the match (owners 1 and up): each entity, finished ones, and the
    // units their production and build orders are about to make.
    void CountAllPlayersUnits();
    // The start of a random base: the player's race's command centre at the
    // position, four workers beside it and a gathering building on the
    // nearest mineral field, each through an immediate spawn command (flags
    // plus SPAWN_FLAG_IMMEDIATE); then the counters are rebuilt.
    void SpawnPlayerStartupKit(int playerId, const quarn::core::vector2df& position, quarn::u32 flags);

    // Runs the immediate spawn command of a template for the player at x and
    // y (flags plus SPAWN_FLAG_IMMEDIATE); false when there is no commander
    // or spawn command. The start-up kit and the level's extraction
    // buildings spawn through it.
    bool SpawnImmediately(int playerId, int typeId, const quarn::core::vector2df& position, bool noTarget,
                          quarn::u32 flags);

    // Builds the terrain grid while the level's terrain is read; -1 (and no
    // terrain) for a grid that cannot be built. The arrays stay the caller's.
    int InitTerrain(short width, short height, int* tileFlags, float* cornerHeights, float* bounds);

    // Sets the entity's visible flag from the fog of war for the local player.
    void UpdateFOWVisible(const ManagedPtr<Entity>& e);
    // The visible flag, or else whether the entity's remembered image is
    // shown. The int is not used.
    bool IsEntityFOWVisible(const ManagedPtr<Entity>& e, int unused = 0) const;

    // The point moved onto the terrain's tile grid for a footprint of w by h
    // half sizes: an odd number of tiles centres it on a tile, an even one on
    // a tile corner; z is kept. Unchanged without a terrain.
    quarn::core::vector3df SnapToGrid(const quarn::core::vector3df& point, int w, int h) const;
    // Empties the list, then appends units (and with buildings set,
    // buildings) of every player, or only of those that regard player p as
    // an enemy, on the named layers and strictly within r world units of the
    // centre, in player and list order, until the list holds max.
    void FindEntitiesInRange(std::list<ManagedPtr<Entity>>& list, int p, const quarn::core::vector3df& centre, int r,
                             int max, bool ground, bool air, bool buildings, bool anyOwner) const;

    // Whether the entity may step to (x, y) among the ground units of this
    // tick's snapshot and the landing discs: false when the step enters a
    // unit's fine box (that unit goes into blocker) or a disc while the
    // entity does not already stand inside it.
    bool CheckCollisions(const ManagedPtr<Entity>& e, float x, float y, ManagedPtr<Entity>& blocker) const;

    // Fills the list from the text form scripts and triggers use:
    // "SELECTION" (the current selection) or "SELECTION n" (the commander's
    // numbered list n, 1 to 99; any other number gives an empty list),
    // "any"/"ANY" (every unit), "PLAYER" or "PLAYER id" (that player's units,
    // the local player's for none or 0), else ids separated by ';'.
    void parse_entity_list(const char* text, EntityList& list) const;

    // --- Spawning entities with their scene objects (the level builds and
    // caches the objects; the match binds them).

    // Creates the entity of the template at position typeId from its base
    // record (id, position) and properties record (health, player), snapped
    // to the grid; empty without an entity manager or template.
    ManagedPtr<Entity> SpawnEntity(int id, int typeId, const CComponentTemplate* base,
                                   const CComponentTemplate* props);
    // The level's scene object is made first in every case; the entity only
    // when the template's unique id names a unit template (else empty). It
    // gets the object, a command centre raises the air above its square,
    // and its owner's production statistics count its cost.
    ManagedPtr<Entity> SpawnEntityWithGfx(CTemplateNONE* objectTemplate);
    // Gives an entity without a scene object one, turned to its facing and
    // playing its idle clip; nothing when it has one or the level has none.
    // A loaded entity's object plays the entity's saved clip instead.
    void AttachGfxToEntity(const ManagedPtr<Entity>& entity, bool loaded = false);
    // Returns the entity's scene object to the level's cache.
    void RemoveGfxFromEntity(const ManagedPtr<Entity>& entity);
    // The unit-icon sprite sheet of the local player's race (of the loading
    // parameters without a local player); the first sheet for a race
    // outside the table.
    const char* GetIconsUnitsSpriteName() const;

    // Projectiles of the pool, in list order from the head.
    Projectile* GetFreeProjectiles() const { return m_freeProjectiles; }
    Projectile* GetActiveProjectiles() const { return m_activeProjectiles; }
    // Takes a projectile out of the free list onto the front of the flying
    // list, cleaned: the head for a negative id (or the head's id), else
    // the free one with that id. Null when none is free or that one is not.
    Projectile* AllocFreeProjectile(int id);
    // A unit's shot: any free projectile launched from the shooter at the
    // target with the weapon's warhead and kind (a lightning gets its chain
    // range and jumps). Nothing when either entity is gone or the pool is
    // exhausted.
    void InitProjectile(const ManagedPtr<Entity>& shooter, const ManagedPtr<Entity>& target,
                        const WeaponProps* weapon);
    // The flying projectile with the id; null when none flies with it.
    Projectile* FindFlyingProjectile(int id) const;

    // ---- Saved games (GameSaveGame.cpp). The codes are CSavedGameHeader's.

    // Writes the whole match to the file (a save-folder name): the header,
    // then every section in the format's order. Unless doNotList is set, the
    // host puts the file at the front of the saved-game list. 0; 11 for a
    // name that cannot be formatted; 24 when the file could not be written
    // (the old file, if any, is kept).
    int SaveGame(const char* fileName, bool doNotList);
    // Checks a saved game's header: its version, level and layout. On
    // success the level and the players are kept for the loading state
    // (GetSavedGameLoading); from a refused one only the level id.
    static int TryLoadGame(const char* fileName);
    static int TryLoadGame(RTSStream& stream);
    // Reads the whole file into this match, which was built for the file's
    // level and players. A file whose seal does not match its bytes is
    // refused as damaged before the match changes; a damaged body is refused
    // with one line naming its section and field, and the match is put back
    // as it was (both code 13). Nothing is written to disk.
    int LoadGame(const char* fileName);
    // What the last accepted header named, for the loading state.
    static const CSavedGameHeader& GetSavedGameLoading();

    // A script's fence between two points; it starts counting its on time.
    void SetLaserFence(int id, int value, const quarn::core::vector3df& a, const quarn::core::vector3df& b,
                       int onTime, int offTime);
    // Removes every fence with the id.
    void DestroyLaserFence(int id);

    CMatchRandom m_seed;
    ICommandButtonsManager* m_commandButtons;
    std::vector<quarn::s16> m_unitLimits;
    std::vector<quarn::s16> m_researchLimits;
    int m_onScreenCount;
    ISelectionManager* m_selection;
    Projectile* m_freeProjectiles;
    Projectile* m_activeProjectiles;
    IAIExecutor* m_aiExecutors[AI_SLOTS];
    std::vector<FakeCollision> m_fakeCollisions;
    const char* m_lastCommandName;
    SUnitSnapshot m_unitSnapshot[UNIT_SNAPSHOT_SIZE];
    int m_unitSnapshotCount;
    IRTSReplay* m_replay;
    int m_lastTickLength;
    int m_time;
    int m_tickCount;
    int m_timeAccumulator;
    bool m_stopTicking;
    int m_playerCount;
    int m_difficulty;
    int m_lastBuildingPattern;
    int m_aiMineralIncome[DIFFICULTY_LEVELS];
    int m_aiEnergyIncome[DIFFICULTY_LEVELS];
    int m_colourCounter;
    bool m_aoeTargeting;
    quarn::core::vector3df m_aoeTargetPosition;
    int m_teamCounter;
    int m_gameSerial;
    bool m_transforming;
    bool m_observing;
    bool m_fogOfWar;
    bool m_interfaceEnabled;
    ICommander* m_commander;
    EntityManager* m_entityManager;
    Terrain* m_terrain;
    // The level this match belongs to; null once cleaned.
    IMatchHost* m_level;
    IRTSCursor* m_cursor;
    GlobalStringTable* m_stringTable;
    bool m_turnReady;
    int m_mainPlayerId;
    int m_aiPlayerId;
    std::vector<GamePlayer*> m_players;
    // Player id to index of m_players; -1 where no player has the id.
    std::vector<quarn::s8> m_playerSlots;
    Command* m_pendingCommand;
    int m_pulseValue;
    int m_pulseStep;
    int m_lastAttackTime;
    int m_nextSerial;
    // Database sizes the players' tables follow.
    int m_templateCount;
    int m_researchCount;
    int m_commandBitCount;
    CGameDatabase* m_database;

private:
    // The sections of a saved game after its header, in file order.
    bool WriteSaveBody(RTSStream& out) const;
    // The header, then the body.
    bool WriteSave(RTSStream& out) const;
    // sealed: the file's seal was found intact, so its continuation block
    // may be read.
    bool ReadSaveBody(RTSStream& in, bool sealed);
    bool ReadFences(RTSStream& in);
    bool ReadProjectiles(RTSStream& in);
    bool ReadComputerPlayers(RTSStream& in);
    // The continuation block after the last fixed section.
    bool ReadContinuation(RTSStream& in);
    void WriteUnitSnapshotAndDiscs(RTSStream& out) const;
    bool ReadUnitSnapshotAndDiscs(RTSStream& in);
    // Every flying projectile back to the free pool.
    void ReturnFlyingProjectiles();
    // Puts a finished projectile into the free pool in id order.
    void ReleaseProjectile(Projectile* projectile);
    int WriteSaveFile(const char* fileName) const;
    void ResetMatchState();
    void ReenterCursorMode();
    void BuildProjectilePool();
    void DeleteProjectiles();
    int DefaultRace(int id) const;
    int DefaultColour(int id);

    // The services of the level and the application; kept across Clean.
    IMatchHost* m_host;

    // ---- The tick: the match's step (GameTick.cpp) and each entity's pass
    // after it (GameEntityTick.cpp).
public:
    // A laser fence a script set up between two points. While on it burns
    // the ground units crossing it; its countdown switches it on and off.
    struct LaserFence {
        int id;
        quarn::core::vector3df pointA;
        quarn::core::vector3df pointB;
        // ms on, ms off, and ms left in the current state.
        int onTime;
        int offTime;
        int countdown;
        quarn::u8 active;
        // Kept for the script that made the fence; nothing reads it.
        int scriptValue;
    };
    enum { PULSE_LIMIT = 600, FENCE_DAMAGE = 1000, FENCE_MIN_UNIT_SIZE = 60 };

    // One simulation step of dt ms (66, 400 while a cinematic is skipped,
    // or a replay's recorded length). The level has already added dt to
    // m_time; the tick never changes it.
    void Update(quarn::u32 dt);
    // The same step gated on the lockstep turns, with the network traffic
    // around it; true when it pushed a connection-lost screen (the level
    // then ends its ticks for the frame).
    bool UpdateMultiplayer(quarn::u32 dt);
    // One entity's pass after the commander moved it: ground height, terrain
    // occupancy and sight, visible flag, then its scene object. Dead
    // entities (alive false) leave no occupancy.
    void UpdateEntity(const ManagedPtr<Entity>& e, quarn::u32 dt, bool alive);
    // Undoes the level's advance for a tick that cannot run (a missing
    // turn): m_time loses m_lastTickLength and m_stopTicking is set.
    void TakeBackTick();

    std::vector<LaserFence> m_laserFences;

    // ---- The local player's alerts and the objective arrows (GameAlerts.cpp).
    typedef SAlertEvent AlertEvent;
    typedef SObjectiveArrow ObjectiveArrow;
    enum { NEW_ALERT_INDICATOR_MS = 2000, ALERT_TEXT_MS = 4000, ALERT_TEXT_BASE = 2193 };
    enum { ALERT_PING_INTERVAL = 350, ALERT_PING_DELAY = 250, ALERT_PING_REPEATS = 2 };

    // Records an alert of an enabled type (unless the debug setting
    // disables alerts) and announces it, outside cinematics, by minimap ping,
    // sound and text as its type and visibility decide.
    void AddEvent(const AlertEvent& alert);
    AlertEvent GetMostRecentEventOfType(int type) const { return m_alerts.GetMostRecentOfType(type); }
    AlertEvent ToggleNextEvent() { return m_alerts.ToggleNext(); }
    void SetEventOnOff(int type, bool on) { m_alerts.SetEnabled(type, on); }

    CAlertHistory m_alerts;
    CObjectiveArrows m_objectiveArrows;

private:
    void UpdateDebugComputerPlayer();
    void ExpireObstacleDisc();
    void UpdatePulse(quarn::u32 dt);
    void UpdateProjectiles(quarn::u32 dt);
    void UpdateLaserFences(quarn::u32 dt);
    void BurnUnitsCrossingFence(const LaserFence& fence);
    void HighlightSelectionTargets();
    void BuildUnitSnapshot();
    void UpdateEntities(quarn::u32 dt);
    void RunComputerPlayers();
    // A tick of a multiplayer match, then the lockstep's look at its end state.
    void UpdateLockstepTick(IRTSMpManager& mp, quarn::u32 dt);
    // The devices disagree: the connection-lost screen with the out-of-sync reason.
    bool EndOutOfSync(IRTSMpManager& mp);
    // Pushes the connection-lost screen for the reason; true, which
    // UpdateMultiplayer then returns.
    bool PushConnectionLost(int reason);
    // The entity pass's scene half; the entity exists and the match has a level.
    void UpdateEntityObject(const ManagedPtr<Entity>& e, const quarn::core::vector3df& groundNormal);
    CGameObject* UpdateFreezing(const ManagedPtr<Entity>& e, CGameObject* object);
    void UpdateObjectTransparency(const Entity& e, CGameObject& object);
    void UpdateObjectAnimation(const Entity& e, CGameObject& object);
    void UpdateObjectOrientation(const Entity& e, CGameObject& object, const quarn::core::vector3df& groundNormal);
};
