/*
 * Runs one level from loading to its end screen and answers the questions that the match and the
 * triggers put to it. InitLoading, LoadStep and FinishLoading fill the object lists and markers;
 * Init expects these in place, creates the player and starts the script, and Update then drives
 * each frame. Objects live either in the ordinary list or in a cache keyed by template, while a
 * separate map leads from entity ids to their objects. The match is reached through Game::s_game
 * and may be absent, and the outer systems are reached through m_services, which is never null.
 */
#include "Gameplay/Core/Level/CLevel.h"

// The level's frame and its fixed tick.
//
// The simulation advances only in whole ticks taken from the match's time
// accumulator: 66 ms, or 400 ms while a cinematic is skipped, or in a
// replay the recorded frame's length. The match time gains each tick's
// length before the tick runs, so every peer sees the same clock; a
// multiplayer tick the lockstep layer takes back (m_stopTicking) empties the
// accumulator and leaves the loop. After the ticks the entity scene objects
// are placed between their last two tick states by accumulator / tick; a
// tick length of 0 (an ended replay) stops the logic and skips that.
//
// The frame (Update) decides the end of a mission from the script's flag
// and event text, then turns the pending request into its state: requests
// 6, 7 and 8 end the mission and are the only road to the end screens.
// Everything presentation-side goes through ILevelServices, so a headless
// level runs the same decisions with nothing drawn.

#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Components/CAnimationComponent.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ICommandButtonsManager.h"
#include "Gameplay/Core/Seams/IGameStateStack.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstdio>
#include <set>

// The level now registered: the constructor sets it and the destructor clears it if it is still
// the same level.
CLevel* CLevel::m_instance = nullptr;

// Entry 1, 3000, is the starting value of both the length and the remaining time of the screen
// fade.
const float CLevel::consts[9] = {20.f, 3000.f, 1500.f, 60.f, 0.f, 0.f, 0.f, 0.f, 0.f};

namespace {

// The race bit that marks a race still to be drawn.
const int kRandomRaceFlag = 0x40;
const int kRaceCount = 3;

// The constant tables the mission scripts read.
const SScriptConstant kFaces[] = {
    {"INFO", 147},         {"GUNNER", 148},          {"VEGA", 149},        {"CLAVIS", 150},
    {"ECKS", 151},         {"GUARDIAN", 152},        {"CHRONOMANCER", 153}, {"CHRONOMANCER_HERO", 154},
    {"MIRANDA", 155},      {"MYRIAD_ICON", 156},     {"TUTORIAL_ICON", 157}, {"LANCER", 158},
    {"METACORTEX", 159},   {"SQUADRON", 160},        {"SQUADRON_LEADER", 161},
};
const SScriptConstant kEvents[] = {
    {"AET_NO_EVENT", 0},          {"AET_UNIT_READY", 1},          {"AET_BUILDING_COMPLETE", 2},
    {"AET_RESEARCH_COMPLETE", 3}, {"AET_UNIT_UNDER_ATTACK", 4},   {"AET_BUILDING_UNDER_ATTACK", 5},
    {"AET_MINERALS_LOW", 6},      {"AET_MINERALS_DEPLETED", 7},   {"AET_ENERGY_LOW", 8},
    {"AET_ENERGY_DEPLETED", 9},   {"AET_WORKER_IDLE", 10},
};
const SScriptConstant kAchievements[] = {
    {"WM3", 41}, {"WM2", 40}, {"WM1", 39}, {"MM4", 38}, {"MM5", 37}, {"MM3", 36}, {"MM2", 35}, {"MM1", 34},
    {"CM8", 33}, {"CM7", 32}, {"CM6", 31}, {"CM5", 30}, {"CM4", 29}, {"CM3", 28}, {"CM2", 27}, {"CM1", 26},
};
const SScriptConstant kRelations[] = {{"ENEMIES", 0}, {"ALLIED", 1}, {"NEUTRAL", 2}};
const SScriptConstant kPingTypes[] = {{"GREEN", 0}, {"RED", 1}, {"WHITE", 2}};
const SScriptConstant kLimits[] = {
    {"ENABLE_UNIT", 1}, {"ENABLE_RESEARCH", 2}, {"DISABLE_UNIT", 5}, {"DISABLE_RESEARCH", 6}, {"LIMIT_UNIT", 9},
};
const SScriptConstant kGameModes[] = {
    {"UNKNOWN", 0}, {"SKIRMISH", 1}, {"CAMPAIGN", 2}, {"MULTIPLAYER", 3}, {"TIMEDEMO", 4},
};
const SScriptConstant kMusic[] = {
    {"NEUTRAL_1", 0},  {"NEUTRAL_2", 1},    {"NEUTRAL_3", 2},        {"DRAMATIC_1", 3},   {"DRAMATIC_2", 4},
    {"LEVEL_MUSIC", 5}, {"CALM_VICTORY", 6}, {"GLORIOUS_VICTORY", 7}, {"END_CUTSCENE", 8},
};
const SScriptConstant kMusicStates[] = {{"IDLE", 0}, {"ACTION", 1}};
const SScriptConstant kCameraMovements[] = {
    {"NONE", 0}, {"DRAG", 1}, {"FOLLOW", 2}, {"MINIMAP", 3}, {"EVENT_ALERT", 4},
};
const SScriptConstant kRaces[] = {{"CONSORTIUM", 1}, {"MYRIAD", 2}, {"WARDENS", 3}};
const SScriptConstant kColours[] = {
    {"BLUE", 0}, {"RED", 1}, {"GREEN", 2}, {"YELLOW", 3}, {"VIOLET", 4}, {"BLACK", 5}, {"WHITE", 6},
};

struct SScriptTable {
    const char* name;
    const SScriptConstant* entries;
    size_t count;
};

// The count comes from sizeof, so entries must be a real array; a pointer would give a wrong
// count.
#define KV_TABLE(name, entries) {name, entries, sizeof(entries) / sizeof(entries[0])}
// A table reaches the scripts only through a row here, since FillScriptTables walks this array and
// nothing else.
const SScriptTable kScriptTables[] = {
    KV_TABLE("DEF_FACE", kFaces),
    KV_TABLE("DEF_EVENT", kEvents),
    KV_TABLE("DEF_ACHIEVEMENT", kAchievements),
    KV_TABLE("DEF_RELATION", kRelations),
    KV_TABLE("DEF_PINGTYPE", kPingTypes),
    KV_TABLE("DEF_LIMIT", kLimits),
    KV_TABLE("DEF_GAMEMODE", kGameModes),
    KV_TABLE("DEF_MUSIC", kMusic),
    KV_TABLE("DEF_MUSIC_STATE", kMusicStates),
    KV_TABLE("DEF_CAMERA_MOVEMENT", kCameraMovements),
    KV_TABLE("DEF_RACE", kRaces),
    KV_TABLE("DEF_COLOR", kColours),
};
#undef KV_TABLE

// The services of a level that has none: every one absent.
ILevelServices& AbsentServices() {
    // Built on first use and shared by every level created without services, so that m_services
    // can be called without a null test.
    static ILevelServices s_absent;
    return s_absent;
}

} // namespace

// The level registers itself as the current one. Creating another deletes it, so a pointer kept
// from here does not outlive the next CreateLevel.
CLevel* CLevel::CreateLevel(ILevelServices* services) { return new CLevel(services); }

CLevel::CLevel(ILevelServices* services)
    : m_services(services ? services : &AbsentServices()),
      m_objectManager(new CGameObjectManager()),
      m_screenFadeRemaining((int)consts[1]),
      m_screenFadeLength((int)consts[1]) {
    // One level at a time: the previous one goes, in full, before this one
    // registers.
    if (m_instance) {
        // The old level's destructor clears the registered level and the trigger host, so both are
        // set for the new level only after this.
        delete m_instance;
        m_instance = nullptr;
    }
    m_pendingRequest = E_REQUEST_NONE;
    m_interfaceMask = DEFAULT_INTERFACE_MASK;
    m_instance = this;
    // Trigger components find their level through this static host, not through a pointer of their
    // own.
    CTriggerComponent::SetHost(this);
    SetPoolLibrary(m_objectManager.get());

    // The host has to exist before FillScriptTables puts the constant tables into it.
    m_services->CreateScriptHost();
    FillScriptTables();
}

// Takes the level down in the reverse sense of its use: sounds stop first, then the level's data
// goes, and only then are the object library, the loaded sounds and the script host released. The
// services are borrowed and are not deleted.
CLevel::~CLevel() {
    m_services->StopAllSoundsButInterface();
    ReleaseLevelData();
    // The library goes after the level's objects, whose shared records it holds.
    m_objectManager.reset();
    m_services->ClearEvents();
    m_services->UnloadAllSounds();
    m_services->DestroyScriptHost();
    m_services->CleanEngineCaches();
    // A menu level leaves the multiplayer communication alone. The question is answered from the
    // catalogue entry, so it still works after the level's data has gone.
    if (!IsMenuLevel())
        m_services->EndMultiplayerCommunication();
    // Both tests keep a level from unregistering another that has taken its place in the meantime.
    if (m_instance == this)
        m_instance = nullptr;
    if (CTriggerComponent::GetHost() == this)
        CTriggerComponent::SetHost(nullptr);
}

void CLevel::FillScriptTables() {
    for (const SScriptTable& table : kScriptTables)
        m_services->CreateScriptTable(table.name, table.entries, table.count);
}

// Releases what refers to other things before the things referred to: the loader before the match,
// the pools before the objects. It also works on a level that was never loaded or initialised,
// since each step accepts an empty state.
void CLevel::ReleaseLevelData() {
    // A load given up halfway refers to the match.
    m_loader.reset();
    m_markers.Clear();
    DestroyPlayers();
    // The match belongs to the level it was made for.
    if (Game::s_game) {
        // The pointer is cleared after the delete, so code that runs while the match is destroyed
        // still finds it through Game::s_game.
        delete Game::s_game;
        Game::s_game = nullptr;
    }
    // Pooled effects hold records of the library and links to level objects.
    DestroyPoolElements();
    // The stored pool types named pools that have just been destroyed.
    for (int& pool : m_warheadPools)
        pool = 0;
    DeleteObjects();
}

// Owns and deletes the listed, cached and batch objects and the frozen records. The trigger, bound
// and interpolated containers only borrow their pointers, so they are cleared without deleting.
void CLevel::DeleteObjects() {
    // An object freed without leaving the list is in the cache as well: it
    // is deleted once, in list order (the set is asked, never walked, so
    // the order does not follow addresses).
    const std::set<CGameObject*> listed(m_objects.begin(), m_objects.end());
    for (CGameObject* object : m_objects)
        delete object;
    for (auto& cached : m_objectCache)
        if (!listed.count(cached.second))
            delete cached.second;
    m_objects.clear();
    for (CGameObject* object : m_staticBatchObjects)
        delete object;
    m_staticBatchObjects.clear();
    if (IGameObjectHost* host = CGameObject::GetHost())
        host->ReleaseStaticBatch();
    m_triggerComponents.clear();
    m_objectCache.clear();
    m_boundObjects.clear();
    m_interpolatedObjects.clear();
    // Only the record is deleted here; the object it points to is not freed through it.
    for (SFrozenObject* frozen : m_frozenObjects)
        delete frozen;
    m_frozenObjects.clear();
    m_layout = SLevelLayout();
}

void CLevel::SetLevelFile(const std::string& fileName, int levelId) {
    m_levelFileName = fileName;
    m_levelId = levelId;
}

// --- Loading.

short CLevel::InitLoading(const std::string& path, const uint8_t* level, size_t levelSize, const uint8_t* database,
                          size_t databaseSize, bool skipEntities, const CLevelLoader::SOptions& options) {
    // A level loads once. m_loadStarted stays set even when the load fails, so a second attempt
    // needs a new level; it returns 0 steps and marks the load as failed.
    Game* game = Game::s_game;
    if (!game || m_loadStarted) {
        CGameLog::error("Level %s not loaded: %s", path.c_str(),
                        game ? "this level has loaded once already" : "no match to load into");
        m_loadFailed = true;
        return 0;
    }
    m_loadStarted = true;
    m_loadFailed = false;
    m_loader.reset(new CLevelLoader(*this, *game, options));
    const short total = m_loader->InitLoading(path, level, levelSize, database, databaseSize, skipEntities);
    // The catalogue knows the level by its file's name; its entry names the
    // level's own string pack.
    const std::string& fileName = m_loader->GetLevelFileName();
    // The id must be stored before GetCurrentLevelInfo is asked, because that looks the entry up
    // by m_levelId.
    SetLevelFile(fileName, m_services->GetLevelIdFromFilename(fileName));
    if (const LevelInfo* info = GetCurrentLevelInfo())
        m_services->LoadLevelStrings(*info);
    // The loader's verdict is copied after every phase, since the loader itself is gone once
    // FinishLoading is through.
    m_loadFailed = m_loader->HasFailed();
    return total;
}

// Without a loader, before InitLoading or after FinishLoading, there is nothing more to do: the
// result is 0 and progressStep keeps its value.
int CLevel::LoadStep(float& progressStep, int total) {
    if (!m_loader)
        return 0;
    const int more = m_loader->LoadStep(progressStep, total);
    m_loadFailed = m_loader->HasFailed();
    return more;
}

int CLevel::LoadNextObject() { return m_loader ? m_loader->LoadNextObject() : 0; }

void CLevel::FinishLoading() {
    if (!m_loader)
        return;
    m_loader->FinishLoading();
    m_loadFailed = m_loader->HasFailed();
    // From here on LoadStep and LoadNextObject return 0, and a second FinishLoading does nothing.
    m_loader.reset();
}

// Tries to merge the gathered static objects into one batch. An object the batch took in is
// deleted; one it did not take becomes an ordinary listed or cached object, so each gathered
// object ends in exactly one of the two ways.
void CLevel::CompileStaticBatch() {
    if (m_staticBatchObjects.empty())
        return;
    std::vector<CGameObject*> gathered;
    // The swap empties the member first, so a second call finds nothing to compile and no object
    // is handled twice.
    gathered.swap(m_staticBatchObjects);
    IGameObjectHost* host = CGameObject::GetHost();
    std::vector<bool> held(gathered.size(), false);
    // With no host or too few objects the batch is not tried: held stays all false and every
    // object takes the ordinary road below.
    if (host && gathered.size() >= size_t(STATIC_BATCH_MIN_OBJECTS)) {
        std::vector<IGameObjectNode*> nodes;
        nodes.reserve(gathered.size());
        for (CGameObject* object : gathered) {
            // Every gathered object must have a scene node; none is tested for null here.
            object->GetSceneNode()->SetVisible(true);
            nodes.push_back(object->GetSceneNode());
        }
        held = host->CompileStaticBatch(nodes);
        // Pads a shorter answer with false, so that held[i] is valid for every object and one
        // without an answer is kept.
        held.resize(gathered.size(), false);
    }
    for (size_t i = 0; i < gathered.size(); ++i) {
        CGameObject* object = gathered[i];
        if (!held[i]) {
            AddObject(object, false);
            continue;
        }
        // The host cannot be null here, because an entry of held turns true only through the
        // host's answer. The node leaves the scene before its object is deleted.
        host->DetachFromScene(object->GetSceneNode());
        delete object;
    }
}

// Order matters: the controller and camera are created before the scene and script are prepared,
// the objects initialise after the script, and the interface comes last. m_initialising is true
// for exactly that stretch.
void CLevel::Init() {
    m_initialising = true;
    m_paused = false;
    if (CAchievementsManager* achievements = CAchievementsManager::Singleton)
        achievements->ClearLevelProgress();
    CreatePlayers(1);
    m_services->PrepareScene();
    m_services->InitScript();
    for (CGameObject* object : m_objects)
        object->Init();
    m_services->CreateInterface();
    m_initialising = false;
    // The match is tied to the level only now, when the objects and the interface are set up.
    if (Game::s_game)
        Game::s_game->m_level = this;
    m_alertJumpCountdown = 0;
}

// Creates the controller and its camera at the first spawn point, or with spawn id -1 when the
// level has none. More than one controller is refused with a warning and cut to one. The level of
// the package "ending.gla" gets its own camera object.
void CLevel::CreatePlayers(int count) {
    if (count > 1) {
        CGameLog::warning("Level supports one player controller, %d asked for", count);
        count = 1;
    }
    const auto& spawnPoints = m_markers.GetSpawnPoints();
    const int spawnId = spawnPoints.empty() ? -1 : spawnPoints.front()->GetId();
    const LevelInfo* info = GetCurrentLevelInfo();
    const bool endingCamera = info && info->package == "ending.gla";
    for (int i = 0; i < count; ++i) {
        m_services->CreatePlayerController(m_controllerCount, spawnId);
        ++m_controllerCount;
        m_services->CreateCamera(endingCamera ? ENDING_CAMERA_OBJECT : CAMERA_OBJECT, endingCamera);
    }
}

void CLevel::DestroyPlayers() {
    // The level may be released before Init or after an earlier call; without a controller there
    // is nothing to destroy.
    if (m_controllerCount == 0)
        return;
    m_services->DestroyPlayersAndCamera();
    m_controllerCount = 0;
}

void CLevel::PostLoadResolvePointers() { m_services->ResolveControllerPointers(); }

// Null before a level file is set or when the id is negative. The questions built on it then
// answer false, so a level without a catalogue entry counts as neither menu, campaign, skirmish
// nor ending.
const LevelInfo* CLevel::GetCurrentLevelInfo() const {
    return m_levelId < 0 ? nullptr : m_services->GetLevelInfo(m_levelId);
}

const char* CLevel::GetCurrentLevelEnvironment() const {
    const LevelInfo* info = GetCurrentLevelInfo();
    return info ? CLevelCatalogue::GetEnvironmentName(info->environment) : "";
}

bool CLevel::IsEndLevel() const {
    const LevelInfo* info = GetCurrentLevelInfo();
    return info && info->levelFile == "ending.lvc";
}

bool CLevel::IsMenuLevel() const {
    const LevelInfo* info = GetCurrentLevelInfo();
    return info && info->menuLevel;
}

// --- The fixed tick.

int CLevel::UpdateGameLogic(unsigned int elapsed) {
    // Returns 1 only when the multiplayer update asks for the frame to stop, and Update then
    // leaves at once. Every other way out returns 0, an absent match and an ended replay included.
    Game* game = Game::s_game;
    if (!game)
        return 0;
    // Time not used up stays for the next frame. With ticks of 66 ms, an empty accumulator and 150
    // ms elapsed, two ticks run and 18 ms remain; the objects are then drawn at 18 / 66, about
    // 0.27 of the way.
    game->m_timeAccumulator += (int)elapsed;
    const bool multiplayer = IsMultiplayerGame();
    if (multiplayer) {
        // A client left behind runs extra ticks until it has caught up.
        const bool fastForward = m_services->IsMultiplayerFastForward();
        m_services->SetApplicationFastForward(fastForward);
        if (fastForward)
            game->m_timeAccumulator += FAST_FORWARD_MS;
    }
    const bool menuLevel = IsMenuLevel();
    // Chosen once per call, so a skip that starts or ends inside a tick changes the length only
    // from the next call on.
    int tick = m_skippingCinematic ? SKIP_TICK_MS : TICK_MS;
    while (game->m_timeAccumulator >= tick) {
        m_tickRan = true;
        game->CountAllPlayersUnits();
        if (!menuLevel) {
            m_services->UpdateCursorLogic();
            if (m_services->IsCursorInDefaultMode() && game->m_pendingCommand)
                game->ExecutePendingCommand(true);
        }
        // Taken before the tick moves anything, so the saved state is the end of the previous tick
        // and the drawing can blend from there.
        SaveGameObjectsState();
        if (game->m_replay && game->m_replay->IsPlayingBack()) {
            const int recorded = m_services->NextReplayFrameTime();
            // The replay has ended: no tick runs after its last, so the
            // match stays in the recorded match's final state.
            if (recorded < 0) {
                game->m_timeAccumulator = 0;
                return 0;
            }
            // A recorded 0 keeps the length in use. A new length also holds for the loop's next
            // test: after a recorded 50 ms, another 50 in the accumulator is enough for the next
            // round.
            if (recorded > 0)
                tick = recorded;
        }
        game->m_lastTickLength = tick;
        game->m_time += tick;
        // A menu level runs the plain update even while a multiplayer session exists, so it does
        // not wait for turns.
        if (!multiplayer || menuLevel)
            game->Update((unsigned int)tick);
        else if (game->UpdateMultiplayer((unsigned int)tick))
            return 1;
        if (game->m_stopTicking) {
            // The lockstep layer took the tick back: wait for the turn.
            game->m_stopTicking = false;
            // With the accumulator empty the fraction after the loop is 0, so the objects are
            // drawn at their saved state.
            game->m_timeAccumulator = 0;
            break;
        }
        // Only a tick that was not taken back is counted and goes on to the triggers and the
        // script. Those run after the match's update and so see its result for this tick.
        ++game->m_tickCount;
        for (IComponent* trigger : m_triggerComponents)
            trigger->Update(tick);
        // A negative reference means that no per-tick function is set.
        if (m_perTickFunction >= 0)
            m_services->StartScriptFunction(m_perTickFunction);
        m_services->UpdateScript((unsigned int)tick);
        game->m_timeAccumulator -= tick;
        if (tick == 0)
            break;
    }
    if (tick == 0)
        return 0;
    InterpolateGameObjectsState((float)game->m_timeAccumulator / (float)tick);
    return 0;
}

void CLevel::SaveGameObjectsState() {
    for (CGameObject* object : m_interpolatedObjects)
        object->SaveState();
}

// While a cinematic is skipped the objects stay where the last tick put them; blending over its
// long ticks would only cost time.
void CLevel::InterpolateGameObjectsState(float fraction) {
    if (m_skippingCinematic)
        return;
    for (CGameObject* object : m_interpolatedObjects)
        object->InterpolateState(fraction);
}

// --- Level objects.

void CLevel::AddObject(CGameObject* object, bool updateByLevel) {
    // An object with a template goes to the cache under its template index and not into m_objects.
    // It is therefore invisible to FindObject, UpdateObjects and the visibility pass, and its
    // trigger is not registered either.
    object->SetUpdatedByLevel(updateByLevel);
    if (object->HasTemplate()) {
        // A multimap keeps equal keys in insertion order.
        m_objectCache.insert(std::make_pair(object->GetTemplateIndex(), object));
        return;
    }
    m_objects.push_back(object);
    if (IComponent* trigger = object->GetComponent(ECT_TRIGGER))
        m_triggerComponents.push_back(trigger);
}

// Searches the listed objects only, in list order: the first with the id wins and a cached object
// is not found.
CGameObject* CLevel::FindObject(int id) const {
    for (CGameObject* object : m_objects)
        if (object->GetID() == id)
            return object;
    return nullptr;
}

namespace {

// Depth-first search that counts the root as part of its own subtree and steps over null children.
bool IsInSubtree(IGameObjectNode* root, const IGameObjectNode* node) {
    if (root == node)
        return true;
    const int children = root->GetChildCount();
    for (int i = 0; i < children; ++i) {
        IGameObjectNode* child = root->GetChild(i);
        if (child && IsInSubtree(child, node))
            return true;
    }
    return false;
}

} // namespace

// Walking down each object's subtree finds the same object as walking up
// from the node to an object's node: the node is below that object.
CGameObject* CLevel::FindGlobalObjectBySceneNode(IGameObjectNode* node) const {
    if (!node)
        return nullptr;
    for (CGameObject* object : m_objects) {
        IGameObjectNode* root = object->GetSceneNode();
        if (root && IsInSubtree(root, node))
            return object;
    }
    return nullptr;
}

// Goes through the bound map, so an entity without a bound object gives null even when a listed
// object happens to carry its id.
CGameObject* CLevel::EntityToObj(int entityId) const {
    const auto found = m_boundObjects.find(entityId);
    return found == m_boundObjects.end() ? nullptr : found->second;
}

// Takes the object's own id as the entity's id; it does not consult the bound map that EntityToObj
// uses.
ManagedPtr<Entity> CLevel::ObjToEntity(const CGameObject* object) const {
    const Game* game = Game::s_game;
    if (!object || !game || !game->m_entityManager)
        return ManagedPtr<Entity>();
    return game->m_entityManager->FindEntity(object->GetID());
}

void CLevel::RandomizeSpawnTeams() {
    if (m_spawnTeamsRandomised)
        return;
    // Set before the match is tested, so the one chance is used up even by a call without a match.
    m_spawnTeamsRandomised = true;
    Game* game = Game::s_game;
    if (!game)
        return;
    // Drawn from the match's seed and not from the presentation's random numbers, so the draw
    // belongs to the simulation. A draw of 49 swaps the teams, 50 leaves them.
    if (game->m_seed.Below(100) >= 50)
        return;
    // Every base location is toggled on the same draw, so the bases change sides together and not
    // one by one.
    for (const auto& point : m_markers.GetWayPoints())
        if (point->m_baseLocation)
            point->ToggleBaseTeam();
}

// Decides for each listed object whether it is drawn this frame. The level's own test applies only
// to enabled objects it updates; blinking applies to any shown object with a node and can hide it
// again afterwards.
void CLevel::UpdateObjectsVisibility(float dt) {
    const quarn::core::vector3df* eye = m_services->GetCameraPosition();
    for (CGameObject* object : m_objects) {
        if (object->IsUpdatedByLevel() && object->IsEnabled()) {
            const bool visible = object->IsFreezable() ? CheckFrozenObjectVisible(object) : CheckVisible(object);
            object->SetVisible(visible);
            if (visible)
                object->UpdateLOD(eye);
        }
        // A blinking object is hidden for one period on each odd count.
        int count = object->GetBlinkCount();
        // The blink timer runs only while the object is shown. For an object the level updates,
        // the test above has already undone the hiding of the previous frame.
        if (count == 0 || !object->GetSceneNode() || !object->IsVisible())
            continue;
        // With a count of 4, a period of 200 and a timer of 10, a step of 33 gives -23: the count
        // drops to 3, the timer restarts at 200 and the object is hidden, 3 being odd. At count 0
        // the blinking ends with the object shown.
        int timer = (int)((float)object->GetBlinkTimer() - dt);
        if (timer < 0) {
            --count;
            timer = object->GetBlinkPeriod();
        }
        object->SetBlink(count, object->GetBlinkPeriod(), timer);
        if (count % 2 != 0)
            object->SetVisible(false);
    }
}

void CLevel::SetTerrainLimitsInTiles(int x0, int y0, int x1, int y1) {
    m_terrainLimits[0] = x0;
    m_terrainLimits[1] = y0;
    m_terrainLimits[2] = x1;
    m_terrainLimits[3] = y1;
    // Until the first call no window exists and CheckVisibleInTerrain lets everything through.
    m_terrainLimitsSet = true;
}

void CLevel::GetTerrainLimitsInTiles(int& x0, int& y0, int& x1, int& y1) const {
    x0 = m_terrainLimits[0];
    y0 = m_terrainLimits[1];
    x1 = m_terrainLimits[2];
    y1 = m_terrainLimits[3];
}

bool CLevel::CheckVisibleInTerrain(float x, float y) const {
    if (!m_terrainLimitsSet)
        return true;
    // The controller's window holds the terrain grid's tiles, counted from
    // the map's low corner, not from the world's origin.
    const Terrain* terrain = Game::s_game ? Game::s_game->m_terrain : nullptr;
    if (!terrain)
        return true;
    int tx = 0, ty = 0;
    terrain->GetCoordFromPos(x, y, tx, ty);
    // Both ends belong to the window: with limits 10 to 20, tile 20 is inside and tile 21 is not.
    return tx >= m_terrainLimits[0] && tx <= m_terrainLimits[2] && ty >= m_terrainLimits[1] &&
           ty <= m_terrainLimits[3];
}

// The first decisive answer wins: the object's on-screen override, then the terrain window, then
// the visible mark of its entity. An object without an entity, such as scenery, passes the last
// test.
bool CLevel::CheckVisible(const CGameObject* object) const {
    const int override = object->GetOnScreen();
    // Any decided value skips the other tests, so an override of 1 shows an object even outside
    // the terrain window.
    if (override != CGameObject::ON_SCREEN_UNDECIDED)
        return override != 0;
    const quarn::core::vector3df& position = object->GetPosition();
    if (!CheckVisibleInTerrain(position.X, position.Y))
        return false;
    const ManagedPtr<Entity> entity = ObjToEntity(object);
    return !entity || entity->m_visible != 0;
}

// Used for freezable objects in place of CheckVisible; neither the on-screen override nor the
// entity's visible mark counts here.
bool CLevel::CheckFrozenObjectVisible(const CGameObject* object) const {
    const quarn::core::vector3df& position = object->GetPosition();
    if (!CheckVisibleInTerrain(position.X, position.Y))
        return false;
    const Game* game = Game::s_game;
    // Without fog, switched off in the match or by the debug setting, the window alone decides.
    // Under fog the object must also have freezing enabled.
    if ((game && !game->m_fogOfWar) || !m_services->IsDebugFogEnabled())
        return true;
    return object->IsFreezeEnabled();
}

// Remembers the image of an entity whose object is frozen. Tile, owner and size are copied, so the
// record needs nothing from the entity later on. An empty entity, or one whose object is missing
// or not frozen, adds nothing.
void CLevel::AddFrozenObject(const ManagedPtr<Entity>& entity) {
    if (!entity)
        return;
    CGameObject* object = EntityToObj(entity->m_id);
    if (!object || !object->IsFrozen())
        return;
    SFrozenObject* frozen = new SFrozenObject();
    frozen->object = object;
    frozen->tile = entity->m_visionTile;
    frozen->owner = entity->m_playerId;
    frozen->radius = entity->m_halfSize;
    object->SetFreeWhenUnfrozen(true);
    m_frozenObjects.push_back(frozen);
}

// An image counts as seen when its tile is visible now or when the local player is allied with the
// owner. Without a match everything counts as seen, which unfreezes the object.
bool CLevel::CheckFowVisible(const SFrozenObject* frozen) const {
    const Game* game = Game::s_game;
    if (!game)
        return true;
    if (game->m_terrain && game->m_terrain->GetFog().GetVisibilityFromIndex(frozen->tile) ==
                               VisibilityInfo::VISIBILITY_VISIBLE)
        return true;
    const GamePlayer* local = game->GetPlayerById(game->m_mainPlayerId, true);
    return local && local->IsPlayerAllied(frozen->owner);
}

void CLevel::UpdateFrozenObjectsVisibility() {
    // The index moves on only when a record stays; after an erase the next record has slid into
    // place i.
    for (size_t i = 0; i < m_frozenObjects.size();) {
        SFrozenObject* frozen = m_frozenObjects[i];
        frozen->object->SetFrozen(!CheckFowVisible(frozen));
        if (frozen->object->IsFrozen()) {
            ++i;
            continue;
        }
        // The object, marked free-when-unfrozen, finishes on its own.
        m_frozenObjects.erase(m_frozenObjects.begin() + (std::ptrdiff_t)i);
        delete frozen;
    }
}

// A true result from an object's Update means that it has finished and is to be freed. Disabled
// objects are not updated and keep their place in the list.
void CLevel::UpdateObjects(float dt) {
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        CGameObject* object = *it;
        if (!object->IsEnabled() || !object->Update((int)dt)) {
            ++it;
            continue;
        }
        // A finished object (an unfrozen remembered image) is freed like any
        // other; the walk takes it off the list itself. One without a
        // template has no cache to go to and stays listed, reset and hidden,
        // so that the level still deletes it.
        FreeGfx(object, true, false);
        it = object->HasTemplate() ? m_objects.erase(it) : std::next(it);
    }
}

// --- The frame.

void CLevel::Update() {
    if (!m_services->IsLevelUpdateEnabled())
        return;
    Game* game = Game::s_game;
    // Comes before the request is handled, so a verdict reached in this frame opens its end screen
    // in the same frame.
    UpdateEndOfMission(game);
    // An observing host has already lost its own match. When no more than one player who has not
    // quit is left, the local game ends without waiting for a request.
    if (game && game->m_observing && CountPlayersInMatch(game) <= 1) {
        HandleDefeat(game, false);
        return;
    }
    if (HandlePendingRequest(game))
        return;

    // Pausing makes the step 0 rather than leaving the frame, so the interface, the camera and the
    // objects still get their calls while no time passes.
    float dt = m_services->GetFrameTime() * (float)m_services->GetUpdatesPerFrame() * m_services->GetGameSpeed() *
               (m_paused ? 0.f : 1.f);
    if (!m_paused && m_screenFadeRemaining > 0)
        m_screenFadeRemaining = (int)((float)m_screenFadeRemaining - dt);
    // Counts frames and not time, and goes on counting while the game is paused.
    if (m_alertJumpCountdown > 0)
        --m_alertJumpCountdown;
    if (!m_paused)
        UpdateScriptTimer();
    m_services->UpdateInterface(dt);
    m_alertTextTime = std::max(0, m_alertTextTime - (int)dt);
    if (!m_paused) {
        if (!m_services->IsAchievementNoticeShowing())
            m_services->UpdateCursor(dt);
        // The multiplayer update has asked to stop, so nothing after the logic may run in this
        // frame.
        if (UpdateGameLogic((unsigned int)dt))
            return;
        // A multiplayer tick waiting for its turn holds the presentation too.
        if (game && !game->m_turnReady)
            dt = 0.f;
    }
    m_services->UpdateControllersAndCamera(dt);
    // The objective arrows that follow an entity take its place for the
    // frame's drawing, and go with it.
    if (game && game->m_entityManager)
        game->m_objectiveArrows.Follow(*game->m_entityManager);
    // On an old device with many units on screen the animated objects
    // share the pose work between frames.
    const IGameObjectHost* objectHost = CGameObject::GetHost();
    CAnimationComponent::s_cnt = (objectHost && objectHost->IsOpenGL11() && !IsMenuLevel() && game &&
                                  game->m_onScreenCount > SLOW_DEVICE_ON_SCREEN_UNITS)
                                     ? 1
                                     : 0;
    // The pose sharing chosen above holds for this one call and is switched off right after it, so
    // the pools and effects that follow are not affected.
    UpdateObjects(dt);
    CAnimationComponent::s_cnt = 0;
    UpdatePools(int(dt));
    m_services->UpdateFrameEffects(dt);
    UpdateObjectsVisibility(dt);
    // A menu level has no use for the fog node or the in-game buttons.
    if (IsMenuLevel())
        return;
    m_services->SetFogNodeVisible(m_services->IsDebugFogEnabled());
    HandleButtons(game);
}

// Waits between the script's end flag and the verdict. The first frame that sees the flag starts
// the wait, later frames wear it down by a fixed step each whatever their real length, and the
// frame that finds it used up posts the victory or defeat request.
void CLevel::UpdateEndOfMission(Game* game) {
    if (!m_services->IsScriptGameEnded())
        return;
    if (!m_endPending) {
        m_endWait = END_WAIT_MS;
        m_endPending = true;
    } else if (m_endWait <= 0) {
        m_endPending = false;
        GamePlayer* player = game ? game->GetPlayerById(game->m_mainPlayerId, true) : nullptr;
        // The event text alone separates the outcomes: this one id means victory, and any other
        // value, a missing text included, means defeat.
        if (m_eventTextId == VICTORY_TEXT_ID) {
            if (player)
                player->SetVictorious(game->m_time);
            m_services->MarkLevelCompleted(m_levelId, false);
            m_pendingRequest = E_REQUEST_VICTORY;
        } else {
            if (player)
                player->SetDefeated(game->m_time);
            m_pendingRequest = E_REQUEST_DEFEAT;
        }
    }
    // Time in the in-game menu does not count.
    if (!m_services->IsInGameMenuOnTop())
        m_endWait -= END_WAIT_STEP_MS;
}

// True means that the request has taken over the frame and Update must stop; pause, resume, save
// and checkpoint return false and let the frame go on. Each request is cleared when it is carried
// out, so it acts once.
bool CLevel::HandlePendingRequest(Game* game) {
    switch (m_pendingRequest) {
    case E_REQUEST_PAUSE:
        m_paused = true;
        m_services->PauseAttackSounds();
        // Paused, the objects decide again whether they are on screen.
        for (CGameObject* object : m_objects)
            object->SetOnScreen(CGameObject::ON_SCREEN_UNDECIDED);
        m_pendingRequest = E_REQUEST_NONE;
        return false;
    case E_REQUEST_RESUME:
        m_paused = false;
        m_services->ResumeAttackSounds();
        m_pendingRequest = E_REQUEST_NONE;
        return false;
    case E_REQUEST_INGAME_MENU:
        // The skip runs to its end first.
        if (m_skippingCinematic)
            return false;
        // During a skipped cinematic the request stays pending and is tried again every frame
        // until the skip is over.
        m_services->OpenInGameMenu(-1, false);
        m_pendingRequest = E_REQUEST_NONE;
        return true;
    case E_REQUEST_SAVE: {
        m_pendingRequest = E_REQUEST_NONE;
        const LevelInfo* info = GetCurrentLevelInfo();
        // The name is the date, two underscores and the level's base name; a level without a
        // catalogue entry gives the date followed by "__.svd".
        m_services->SaveGame(m_services->GetDateOfSave() + "__" + (info ? info->baseName : std::string()) + ".svd",
                             false);
        return false;
    }
    case E_REQUEST_CHECKPOINT:
        m_pendingRequest = E_REQUEST_NONE;
        // Level 7 writes "sav_checkpoint_7.gamesaved". Each new checkpoint of a level has the same
        // name, and HandleVictory builds that name again to delete it.
        m_services->SaveGame("sav_checkpoint_" + std::to_string(m_levelId) + ".gamesaved", true);
        return false;
    case E_REQUEST_VICTORY:
        m_pendingRequest = E_REQUEST_NONE;
        HandleVictory(game);
        return true;
    case E_REQUEST_DEFEAT:
    case E_REQUEST_QUIT: {
        // Read before the request is cleared, since both cases share this code and only a defeat
        // may turn a host into an observer.
        const bool quit = m_pendingRequest == E_REQUEST_QUIT;
        m_pendingRequest = E_REQUEST_NONE;
        HandleDefeat(game, quit);
        return true;
    }
    default:
        return false;
    }
}

// Records the win, puts the interface away and picks the next screen. It does not rely on
// UpdateEndOfMission having marked the player, so a victory request posted by another road is
// recorded as well.
void CLevel::HandleVictory(Game* game) {
    GamePlayer* player = game ? game->GetPlayerById(game->m_mainPlayerId, true) : nullptr;
    if (player)
        player->SetVictorious(game->m_time);
    m_services->MarkLevelCompleted(m_levelId, true);
    if (game)
        // Dropping the pending command puts the cursor back in its default mode.
        game->NewPendingCommand(-1, 0);
    m_services->DisableInterface();
    if (game)
        m_services->UnloadSprite(game->GetIconsUnitsSpriteName());
    // A won level needs no checkpoint to return to; the path is the checkpoint's name under
    // "data/".
    m_services->DeleteSaveFile("data/sav_checkpoint_" + std::to_string(m_levelId) + ".gamesaved");

    const int mode = game ? game->GetGameMode() : Game::E_GAME_MODE_OTHER;
    // The screens that follow show what the check unlocks.
    if (!IsEndLevel())
        CheckAchievementsEndGame();
    // The mode is asked before the ending level, so a skirmish or multiplayer match goes to the
    // statistics whatever its file. The ending level replaces the whole state stack, while the
    // other screens are pushed on top of it.
    if (mode == Game::E_GAME_MODE_SKIRMISH || mode == Game::E_GAME_MODE_MULTIPLAYER)
        m_services->PushState(ILevelServices::E_STATE_STATISTICS, 0);
    else if (IsEndLevel())
        m_services->ReplaceStateStack(ILevelServices::E_STATE_MENU_LOADING, std::string());
    else
        m_services->PushState(ILevelServices::E_STATE_END_LEVEL, 0);
}

// Ends the local game, except for a host of a local multiplayer session that was beaten, did not
// quit and still has other players in the match: that one becomes an observer and plays on. If the
// change fails, the game ends as usual.
void CLevel::HandleDefeat(Game* game, bool quit) {
    if (game)
        game->NewPendingCommand(-1, 0);
    if (game && IsLocalMultiplayer() && IsMultiplayerServer()) {
        // An observer is switched back to player 1 before the game ends, so the observer's id is
        // no longer the main one.
        if (game->m_observing)
            game->SetMainPlayerId(1, false);
        else if (!quit && CountPlayersInMatch(game) > 1 && BecomeObserver(game))
            return;
    }
    EndLocalGame();
}

// A defeated host keeps watching the others as player 10, without fog.
bool CLevel::BecomeObserver(Game* game) {
    GamePlayer* main = game->GetPlayerById(game->m_mainPlayerId, true);
    if (!main)
        return false;
    // Drops the mark of a drawn race and keeps the race itself: 0x42 becomes 2.
    const int race = main->race & ~kRandomRaceFlag;
    const int colour = main->colour;
    const int team = main->team;
    m_services->ClearSelection();
    if (game->m_commandButtons)
        game->m_commandButtons->Refresh(true);
    game->AddPlayer(OBSERVER_PLAYER_ID, race, colour);
    // AddPlayer takes race and colour but no team, so the new player is looked up again to receive
    // the old one's team.
    GamePlayer* observer = game->GetPlayerById(OBSERVER_PLAYER_ID, true);
    if (observer)
        observer->team = team;
    // The old player quits only after the observer exists, and the main id moves over last.
    main->Quit();
    game->SetMainPlayerId(OBSERVER_PLAYER_ID, false);
    game->m_fogOfWar = false;
    // Cleared and refreshed a second time because the main player has changed since the first.
    m_services->ClearSelection();
    if (game->m_commandButtons)
        game->m_commandButtons->Refresh(true);
    // Makes Update watch the player count, and makes a later HandleDefeat end the game instead of
    // adding another observer.
    game->m_observing = true;
    return true;
}

// Closes the game on this device only: it marks the local end for the level and for the services,
// and opens no state itself.
void CLevel::EndLocalGame() {
    m_services->DisableInterface();
    if (Game::s_game)
        m_services->UnloadSprite(Game::s_game->GetIconsUnitsSpriteName());
    m_localObjectEnded = true;
    m_services->SetLocalObjectEnded();
}

// Skips empty slots and players who have quit. The match must exist; the callers test it first.
int CLevel::CountPlayersInMatch(const Game* game) const {
    int count = 0;
    for (const GamePlayer* player : game->m_players)
        if (player && !player->quit)
            ++count;
    return count;
}

// Acts on at most one button per frame, in the order pause, disconnect, objectives; a button
// further down is not even asked once an earlier one was handled. True means that a menu or the
// connection-lost screen was opened.
bool CLevel::HandleButtons(Game* game) {
    const LevelInfo* info = GetCurrentLevelInfo();
    if (m_services->TakePauseRequest()) {
        m_services->OpenInGameMenu(info && info->skirmishMap ? 0 : 1, true);
        return true;
    }
    if (m_services->TakeDisconnectRequest()) {
        m_services->DisableInterface();
        if (IRTSMpManager* mp = m_services->GetMultiplayerManager())
            mp->CommsLog(IRTSMpManager::LOG_INFO, "UpdateMultiplayer - Disconnect\n");
        if (IGameStateStack* stack = m_services->GetStateStack())
            stack->PushConnectionLost(IGameStateStack::CONNECTION_LOST_FROM_LEVEL);
        return true;
    }
    // The button opens the menu in a campaign, switches the fog in a replay and does nothing in
    // other modes. The request is taken before the match is tested, so it is used up even without
    // one.
    if (m_services->TakeObjectivesRequest() && game) {
        if (game->GetGameMode() == Game::E_GAME_MODE_CAMPAIGN) {
            m_services->OpenInGameMenu(0, true);
            return true;
        }
        if (game->m_replay && game->m_replay->IsPlayingBack()) {
            // The switch changes the match's fog setting itself, which CheckFrozenObjectVisible
            // reads too.
            game->m_fogOfWar = !game->m_fogOfWar;
            if (game->m_fogOfWar)
                m_services->SetObjectivesButtonFrames(432, 433);
            else
                m_services->SetObjectivesButtonFrames(430, 431);
        }
    }
    return false;
}

void CLevel::RestartLevel(bool) {
    m_services->StopAllSoundsButInterface();
    m_services->ClearEvents();
    SLoadingParameters* loading = m_services->GetLoadingParameters();
    // Falls back to the level's own parameters when the services share none, as
    // GetLoadingParameters does.
    if (!loading)
        loading = &m_loading;
    // Redraws only races that were random, and keeps the mark so that the next restart draws
    // again. A draw of 7 gives 7 % 3 = 1, stored as 0x41.
    for (int* race : {&loading->localRaceMinusOne, &loading->aiRaceMinusOne})
        if (*race & kRandomRaceFlag)
            *race = (m_services->DrawPresentationRandom() % kRaceCount) | kRandomRaceFlag;
    m_services->ReplaceStateStack(ILevelServices::E_STATE_LOADING, m_levelFileName);
    m_services->UpdateEvents(0.f);
}

// --- The match's host.

int CLevel::NextMatchSerial() { return m_services->NextMatchSerial(); }

// Prefers the services' parameters, so a change made by RestartLevel is what the next match reads.
const SLoadingParameters& CLevel::GetLoadingParameters() const {
    const SLoadingParameters* shared = m_services->GetLoadingParameters();
    return shared ? *shared : m_loading;
}

bool CLevel::IsCampaignLevel() const {
    const LevelInfo* info = GetCurrentLevelInfo();
    return info && info->campaignLevel;
}

bool CLevel::IsSkirmishMap() const {
    const LevelInfo* info = GetCurrentLevelInfo();
    return info && info->skirmishMap;
}

// Without a manager there is no session, so this and the two questions below answer false.
bool CLevel::IsMultiplayerGame() const {
    const IRTSMpManager* mp = m_services->GetMultiplayerManager();
    return mp && mp->IsMultiplayerGame();
}

bool CLevel::IsMultiplayerServer() const {
    const IRTSMpManager* mp = m_services->GetMultiplayerManager();
    return mp && mp->IsServer();
}

bool CLevel::IsLocalMultiplayer() const {
    const IRTSMpManager* mp = m_services->GetMultiplayerManager();
    return mp && mp->IsLocal();
}

SMultiplayerSlot CLevel::GetMultiplayerSlot(int index) const { return m_services->GetMultiplayerSlot(index); }

int CLevel::GetLocalMultiplayerPlayerId() const { return m_services->GetLocalMultiplayerPlayerId(); }

const void* CLevel::GetStringTableData(unsigned int& size) const { return m_services->GetStringTableData(size); }

// Needs a running match, which the commander refers to, and gives null without one. The
// multiplayer manager may be null. The new commander is handed to the caller.
ICommander* CLevel::CreateCommander() {
    if (!Game::s_game)
        return nullptr;
    return new Commander(*Game::s_game, m_services->GetMultiplayerManager());
}

IRTSCursor* CLevel::CreateCursor() { return m_services->CreateCursor(); }

ICommandButtonsManager* CLevel::CreateCommandButtons() { return m_services->CreateCommandButtons(); }

ISelectionManager* CLevel::CreateSelectionManager() { return m_services->CreateSelectionManager(); }

IRTSReplay* CLevel::CreateReplay() { return m_services->CreateReplay(); }

// The prototypes live in the commander and go with it.
void CLevel::ClearCommandMap() {}

void CLevel::UnloadSprite(const char* name) { m_services->UnloadSprite(name); }

bool CLevel::IsDebugFogEnabled() const { return m_services->IsDebugFogEnabled(); }

// Both marks are needed: an object that is frozen but has freezing disabled does not count.
bool CLevel::IsEntityObjectFrozen(int entityId) const {
    const CGameObject* object = EntityToObj(entityId);
    return object && object->IsFreezeEnabled() && object->IsFrozen();
}

// The entity is not used; the new action is made from the path alone.
Action* CLevel::CreateNoCollisionMove(const ManagedPtr<Entity>&, PathPoint* path) {
    return new ActionNoCollisionMove(path);
}

// The projectile's scene objects are the presentation's, kept by its id;
// its own entries are never filled, only cleared.
void CLevel::ReleaseProjectileGraphics(Projectile& projectile) {
    m_services->ReleaseProjectileBeams(projectile.GetId());
    for (int i = 0; i < Projectile::GRAPHICS; ++i)
        projectile.Graphic(i) = nullptr;
}

// Puts an entity's object at a place at once. An entity without a bound object is passed over.
void CLevel::PlaceEntityObject(int entityId, const quarn::core::vector3df& position,
                               const quarn::core::vector3df& facing) {
    CGameObject* object = EntityToObj(entityId);
    if (!object)
        return;
    object->SetPosition(position);
    quarn::core::quaternion rotation;
    // The models look along negative Y at rest, so a facing of (0, -1, 0) needs no rotation.
    rotation.rotationFromTo(quarn::core::vector3df(0.f, -1.f, 0.f), facing);
    object->SetRotationQuaternion(rotation);
    // Saves the new place as the last tick's state; otherwise the next blend would draw the object
    // sliding over from where it was.
    object->SaveState();
}

// Copies the point's data, so the result does not depend on the marker's life. out is untouched
// when the id is unknown.
bool CLevel::FindWayPoint(int id, SWayPoint& out) const {
    const CWayPointObject* point = m_markers.GetWayPoint(id);
    if (!point)
        return false;
    out.id = point->m_id;
    out.x = point->m_position[0];
    out.y = point->m_position[1];
    out.z = point->m_position[2];
    out.next = point->m_next;
    return true;
}

// --- The triggers' host.

int CLevel::GetGameTime() const {
    return Game::s_game ? Game::s_game->m_time : 0;
}

void CLevel::ParseEntityList(const std::string& text, std::vector<int>& ids) const {
    // Cleared before the match is tested, so ids from an earlier call do not survive without one.
    ids.clear();
    if (!Game::s_game)
        return;
    EntityList list;
    Game::s_game->parse_entity_list(text.c_str(), list);
    for (int i = 0; i < list.Size(); ++i)
        ids.push_back(list.At(i));
}

bool CLevel::GetEntityBox(int id, CGameObject::AABB& box) const {
    if (!Game::s_game || !Game::s_game->m_entityManager)
        return false;
    const ManagedPtr<Entity> entity = EntityList::FindEntityById(*Game::s_game->m_entityManager, id);
    if (!entity)
        return false;
    // The collision radius counts in whole units.
    const float radius = (float)(int)entity->m_radius;
    // The box reaches equally far on all three axes: a radius of 2.7 counts as 2, so an entity at
    // (10, 10, 0) gets the box from (8, 8, -2) to (12, 12, 2).
    const quarn::core::vector3df reach(radius, radius, radius);
    box.minimum = entity->m_position - reach;
    box.maximum = entity->m_position + reach;
    return true;
}

bool CLevel::GetCamera(CGameObject::AABB& box, CGameObject::vector3df& from, CGameObject::vector3df& to) const {
    (void)box;
    (void)from;
    (void)to;
    return false;
}

bool CLevel::LoadScriptChunk(const std::string& chunk, const char* chunkName) {
    return m_services->LoadScriptChunk(chunk, chunkName);
}

int CLevel::GetScriptFunction(const std::string& name) {
    return m_services->GetScriptFunction(name);
}

void CLevel::StartScriptFunction(int reference, int argument, bool singleInstance) {
    m_services->StartScriptFunction(reference, argument, singleInstance);
}

// Runs the "BurnCollision" command over a trigger's bounding box. The result is 1 in every case; a
// missing command shows only in the log.
int CLevel::DoBurnArea(int objectId, int value) {
    Game* game = Game::s_game;
    Command* burn = game && game->m_commander ? game->m_commander->GetStaticCommand("BurnCollision", BURN_AREA_FLAGS)
                                              : nullptr;
    if (!burn) {
        CGameLog::error("No \"BurnCollision\" command: the area of object %d is not burnt", objectId);
        return 1;
    }
    CGameObject::AABB box;
    // This small box around the origin stays in use when the id is negative, the object is not
    // listed or it has no trigger.
    box.minimum = quarn::core::vector3df(-1.f, -1.f, -1.f);
    box.maximum = quarn::core::vector3df(1.f, 1.f, 1.f);
    if (objectId >= 0) {
        const CGameObject* object = FindObject(objectId);
        if (const CTriggerComponent* trigger =
                object ? dynamic_cast<const CTriggerComponent*>(object->GetComponent(ECT_TRIGGER)) : nullptr)
            box = trigger->GetBoundingBox();
    }
    // The command's values are reached by position: 0 the low corner, 1 the amount, 2 the high
    // corner. The command object is not created here, so all three are written again for each
    // burn.
    if (quarn::core::vector3df* from = burn->PositionValue(0))
        *from = box.minimum;
    if (int32_t* amount = burn->IntValue(1))
        *amount = value;
    if (quarn::core::vector3df* to = burn->PositionValue(2))
        *to = box.maximum;
    // Goes straight to the commander at the current match time, without being queued from here.
    game->m_commander->Execute(*burn, game->m_time);
    return 1;
}

// --- Effect pools.

CGameObject* CLevel::GetPoolObject(int poolType) {
    // Null when the pool has no element to give, and callers must expect that.
    CGameObject* object = GetElement(poolType);
    if (!object)
        return nullptr;
    object->PlayAnimationForce("idle");
    // Only this one pool asks for the animation again with looping; the others keep the forced
    // start above.
    if (poolType == LOOPING_IDLE_POOL)
        object->PlayAnimation("idle", true, false);
    return object;
}

// Hides the object and cuts its links at once, but only asks the pool component to invalidate it.
// The object is not deleted here, so the pool can hand it out again. Null is accepted.
void CLevel::StopAndFreePoolObject(CGameObject* object) {
    if (!object)
        return;
    object->SetVisible(false);
    object->ReleaseAllLinkedObjects();
    CPoolComponent* pooled = dynamic_cast<CPoolComponent*>(object->GetComponent(ECT_POOL));
    if (pooled && pooled->IsValid())
        pooled->ReqInvalidate();
}

// A kind outside the table gives the unknown pool, while the setter ignores such a kind.
// ReleaseLevelData sets every entry back to 0.
int CLevel::GetWarheadPoolType(int warhead) const {
    return (warhead >= 0 && warhead < WARHEAD_KINDS) ? m_warheadPools[warhead] : int(UNKNOWN_WARHEAD_POOL);
}

void CLevel::SetWarheadPoolType(int warhead, int poolType) {
    if (warhead >= 0 && warhead < WARHEAD_KINDS)
        m_warheadPools[warhead] = poolType;
}

// --- Transparency of objects.

namespace {
const char TRANSPARENCY_FILE[] = "transparency_material.bdae";
const char TRANSPARENCY_MATERIAL[] = "transparent";
enum { OWN_MATERIALS = 0, TRANSPARENCY_SET = 1 };
} // namespace

// Gives the object the shared transparent material in the given colour. The result says whether
// the material set changed: false for an object already transparent, though its colour is still
// updated.
bool CLevel::MakeObjectTransparent(CGameObject* object, const quarn::u8 rgba[4], int layer, bool flags) {
    if (!object)
        return false;
    // Has to be read before SwitchMaterials, which would make the comparison pointless.
    const bool switched = object->GetMaterialSet() != TRANSPARENCY_SET;
    object->AddMaterialToAllNodes(TRANSPARENCY_FILE, TRANSPARENCY_MATERIAL, layer, true);
    // The material is added first, so the set switched to here has something to show.
    object->SwitchMaterials(TRANSPARENCY_SET);
    object->EnableMaterialTransparency(quarn::video::SColor(rgba[0], rgba[1], rgba[2], rgba[3]), layer, flags, false);
    return switched;
}

// Undoes MakeObjectTransparent: back to the object's own materials, with the transparency off.
// False means that they were in use already or that there is no object.
bool CLevel::RestoreObjectTransparent(CGameObject* object) {
    if (!object)
        return false;
    const bool switched = object->GetMaterialSet() != OWN_MATERIALS;
    object->SwitchMaterials(OWN_MATERIALS);
    object->DisableMaterialTransparency();
    return switched;
}
