/*
 * Builds, fills and tears down a match, and answers questions about its players, fog, grid and
 * collisions. Init creates the parts through the host, Load fills the string table and seats
 * multiplayer players, FinishLoadingTemplates links the templates and fixes the counts by which
 * AddPlayer sets up a player, and Clean deletes it all so that Init can run again. Players are
 * stored in joining order and found by id through a slot table. The game owns what its raw
 * pointers refer to, apart from the host, which the level pointer refers to as well.
 */
#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"
#include "Gameplay/Core/Seams/ICommandButtonsManager.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/GlobalStringTable.h"
#include "Application/Log/CGameLog.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/Timer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

Game* Game::s_game = nullptr;

namespace {

// Colours handed out in turn to players that ask for the default.
const int kColourCount = 8;

// Deleting null does nothing and the pointer is null afterwards, so Clean can run twice, as it
// does when the destructor follows an explicit call.
template <class T>
void DeleteAndClear(T*& object) {
    delete object;
    object = nullptr;
}

} // namespace

// s_game is assigned once the constructor has returned, so code the constructor calls, such as the
// host's NextMatchSerial, does not find the new game there yet.
Game* Game::CreateGame(IMatchHost* host) {
    s_game = new Game(host);
    return s_game;
}

// The pointers must start null: Init asserts it of two of them, and BuildProjectilePool frees
// whatever lists it finds before making new ones.
Game::Game(IMatchHost* host)
    : m_commandButtons(nullptr),
      m_selection(nullptr),
      m_freeProjectiles(nullptr),
      m_activeProjectiles(nullptr),
      m_aiExecutors(),
      m_replay(nullptr),
      m_commander(nullptr),
      m_entityManager(nullptr),
      m_terrain(nullptr),
      m_level(host),
      m_cursor(nullptr),
      m_stringTable(nullptr),
      m_pendingCommand(nullptr),
      m_database(nullptr),
      m_host(host) {
    ResetMatchState();
    // Taken once per Game object. Neither ResetMatchState nor Init touches it, so a second Init
    // keeps the serial.
    m_gameSerial = host ? host->NextMatchSerial() : 0;
}

Game::~Game() {
    Clean();
}

// The plain state a fresh match starts from; Init sets the rest.
void Game::ResetMatchState() {
    m_seed.SetSeed(0);
    m_onScreenCount = 0;
    m_lastCommandName = nullptr;
    std::fill(m_unitSnapshot, m_unitSnapshot + UNIT_SNAPSHOT_SIZE, SUnitSnapshot{0.f, 0.f, 0.f, 0.f, 0});
    m_unitSnapshotCount = 0;
    m_lastTickLength = 0;
    m_time = 0;
    m_tickCount = 0;
    m_timeAccumulator = 0;
    m_stopTicking = false;
    m_playerCount = 0;
    m_difficulty = 0;
    m_lastBuildingPattern = 0;
    std::fill(m_aiMineralIncome, m_aiMineralIncome + DIFFICULTY_LEVELS, 0);
    std::fill(m_aiEnergyIncome, m_aiEnergyIncome + DIFFICULTY_LEVELS, 0);
    m_colourCounter = 0;
    m_aoeTargeting = false;
    m_aoeTargetPosition = quarn::core::vector3df(0.f, 0.f, 0.f);
    m_teamCounter = 0;
    m_transforming = false;
    m_observing = false;
    m_fogOfWar = false;
    m_interfaceEnabled = false;
    m_turnReady = false;
    // -1 can be no player's id, since AddPlayer refuses negative ones, so the default race and
    // colour match neither role until an id is set.
    m_mainPlayerId = -1;
    m_aiPlayerId = -1;
    m_pulseValue = 0;
    m_pulseStep = 1;
    m_lastAttackTime = 0;
    // Starts at 1 because 0 is kept for the local player, who receives it in SetMainPlayerId.
    m_nextSerial = 1;
    m_templateCount = 0;
    m_researchCount = 0;
    m_commandBitCount = 0;
}

// Returns null when the host, the commander or the cursor is missing. What was made up to then
// stays in the members, and Clean has to delete it before another Init.
Game* Game::Init() {
    // A match is cleaned before it is initialised again.
    QUARN_ASSERT(m_commander == nullptr && m_entityManager == nullptr);
    ResetMatchState();
    MatchTally::Current().Reset();
    // Clean set the level to null, so it is taken from the host again for each run.
    m_level = m_host;
    m_turnReady = true;
    // Replaces any earlier seed, so a seed that peers or a replay must share has to be set after
    // Init.
    m_seed.SetSeed(quarn::os::Timer::TickCount);
    std::fill(m_aiExecutors, m_aiExecutors + AI_SLOTS, nullptr);
    m_fogOfWar = true;
    BuildProjectilePool();

    if (!m_host) {
        CGameLog::error("Match has no level to run in");
        return nullptr;
    }
    m_commander = m_host->CreateCommander();
    if (!m_commander)
        return nullptr;
    m_entityManager = new EntityManager(this);
    m_entityManager->SetSounds(m_host->GetEntitySounds());
    m_cursor = m_host->CreateCursor();
    if (!m_cursor)
        return nullptr;
    if (!m_host->IsMenuLevel())
        m_commandButtons = m_host->CreateCommandButtons();
    m_interfaceEnabled = true;
    m_selection = m_host->CreateSelectionManager();
    m_stringTable = new GlobalStringTable();
    m_database = new CGameDatabase();
    m_database->BeginMatch();
    m_database->SetStringTable(m_stringTable);

    m_replay = m_host->CreateReplay();
    m_difficulty = m_host->GetLoadingParameters().difficulty;
    return this;
}

// Ids 1 to 101, chained in id order; a projectile freed later goes back to
// the head, so the most recently freed one is reused first.
void Game::BuildProjectilePool() {
    DeleteProjectiles();
    // The address of the link to fill next: first the list's head, then the m_next of the
    // projectile just made. New ones are thus appended without walking the chain.
    Projectile** tail = &m_freeProjectiles;
    for (int id = 1; id <= PROJECTILE_POOL_SIZE; ++id) {
        *tail = new Projectile(id);
        tail = &(*tail)->m_next;
    }
}

void Game::DeleteProjectiles() {
    for (Projectile** list : {&m_freeProjectiles, &m_activeProjectiles}) {
        while (*list) {
            // Read before the delete, as the link lives inside the projectile.
            Projectile* next = (*list)->m_next;
            delete *list;
            *list = next;
        }
    }
}

// Returns 0 on success, and -1 without a string table or host or when the table cannot be read. A
// table already filled is kept. Outside multiplayer no player is added here.
int Game::Load() {
    if (!m_stringTable || !m_host)
        return -1;
    if (m_stringTable->IsEmpty()) {
        unsigned int size = 0;
        const void* data = m_host->GetStringTableData(size);
        if (!data || !m_stringTable->Load(data, size)) {
            CGameLog::error("Global string table could not be read");
            return -1;
        }
    }
    if (!m_host->IsMultiplayerGame())
        return 0;

    SMultiplayerSlot slots[IMatchHost::MULTIPLAYER_SLOTS];
    for (int i = 0; i < IMatchHost::MULTIPLAYER_SLOTS; ++i) {
        slots[i] = m_host->GetMultiplayerSlot(i);
        // A slot whose player has left is still seated, then made to quit, so its id can be looked
        // up like the others.
        if (slots[i].state != SMultiplayerSlot::E_STATE_IN_USE && slots[i].state != SMultiplayerSlot::E_STATE_LEFT)
            continue;
        AddPlayer(slots[i].id, slots[i].raceMinusOne + 1, slots[i].colour);
        if (slots[i].state == SMultiplayerSlot::E_STATE_LEFT) {
            if (GamePlayer* left = GetPlayerById(slots[i].id, true))
                left->Quit();
        }
    }
    // Comes after the loop because SetMainPlayerId refuses an unseated id once any player exists.
    SetMainPlayerId(m_host->GetLocalMultiplayerPlayerId(), true);
    // Visits each pair of slots once and enters the alliance on both sides. With teams 1, 2, 1, 2
    // in slots 0 to 3, slot 0 allies with 2 and slot 1 with 3. Slots already left take no part.
    for (int a = 0; a < IMatchHost::MULTIPLAYER_SLOTS; ++a) {
        for (int b = a + 1; b < IMatchHost::MULTIPLAYER_SLOTS; ++b) {
            if (slots[a].state != SMultiplayerSlot::E_STATE_IN_USE || slots[b].state != SMultiplayerSlot::E_STATE_IN_USE)
                continue;
            if (slots[a].team != slots[b].team)
                continue;
            GamePlayer* first = GetPlayerById(slots[a].id, true);
            GamePlayer* second = GetPlayerById(slots[b].id, true);
            if (!first || !second)
                continue;
            first->AddRelation(*this, slots[b].id, RELATION_ALLIANCE);
            second->AddRelation(*this, slots[a].id, RELATION_ALLIANCE);
        }
    }
    return 0;
}

// The order matters: entities are removed while their players still exist, and the entity manager
// itself goes only after the alerts, which hold entity handles, are cleared. The host pointer
// stays, since the next Init needs it.
void Game::Clean() {
    DeleteAndClear(m_replay);
    DeleteAndClear(m_commander);
    DeleteAndClear(m_terrain);
    DeleteAndClear(m_cursor);
    DeleteAndClear(m_commandButtons);
    for (IAIExecutor*& executor : m_aiExecutors)
        DeleteAndClear(executor);
    if (m_entityManager)
        m_entityManager->RemoveAllEntities();
    for (GamePlayer* player : m_players)
        delete player;
    m_players.clear();
    m_playerCount = 0;
    m_playerSlots.clear();
    DeleteProjectiles();
    DeleteAndClear(m_pendingCommand);
    m_lastCommandName = nullptr;
    if (m_host)
        m_host->ClearCommandMap();
    // The database's names point into the string table, deleted below.
    DeleteAndClear(m_database);
    DeleteAndClear(m_selection);
    m_fakeCollisions.clear();
    m_alerts.Clear();
    m_objectiveArrows.Clear();
    m_laserFences.clear();
    DeleteAndClear(m_entityManager);
    m_level = nullptr;
    m_interfaceEnabled = false;
    DeleteAndClear(m_stringTable);
    if (m_host) {
        m_host->UnloadSprite("rts_interface.bsprite");
        m_host->UnloadSprite("rts_dialog.bsprite");
    }
}

// The new terrain is made before the old one is deleted, so a failure (-1) leaves the present
// terrain in use.
int Game::InitTerrain(short width, short height, int* tileFlags, float* cornerHeights, float* bounds) {
    Terrain* terrain = Terrain::Create(width, height, tileFlags, cornerHeights, bounds);
    if (!terrain)
        return -1;
    delete m_terrain;
    m_terrain = terrain;
    return 0;
}

void Game::FinishLoadingTemplates(bool alternateAttackMove) {
    if (!m_database)
        return;
    // The limits are set up inside, with a refresh of the buttons.
    m_database->FinishLoadingTemplates(m_unitLimits, m_researchLimits, alternateAttackMove);
    // The prototypes bind to the templates now that every one is read and linked.
    if (m_commander)
        m_commander->InitMap(m_database->Commands());
    ReenterCursorMode();
    // AddPlayer hands these three counts to each new player's counters and tech tree. They are 0
    // from ResetMatchState until this point, so a player added earlier is set up with zero counts.
    m_templateCount = m_database->GetTemplateCount();
    m_researchCount = m_database->Tech().GetResearchCount();
    m_commandBitCount = SCommandTemplate::enabledIndexCount;
}

void Game::SetLimitsUnits() {
    if (!m_database)
        return;
    m_database->SetLimitsUnits(m_unitLimits);
    ReenterCursorMode();
}

void Game::SetLimitsResearch() {
    if (!m_database)
        return;
    m_database->SetLimitsResearch(m_researchLimits);
    ReenterCursorMode();
}

// The arguments go to the database unchanged; the filter also decides whether the cursor's mode is
// entered again.
void Game::RefreshDisabledButtons(int jobs, bool (*filter)(int, int, void*), void* context) {
    if (!m_database)
        return;
    m_database->RefreshDisabledButtons(jobs, filter, context);
    // A filtered refresh is the cursor's own, made from inside its mode.
    if (!filter)
        ReenterCursorMode();
}

// The buttons the cursor's mode shows may have moved or gone.
void Game::ReenterCursorMode() {
    if (m_cursor)
        m_cursor->ReenterMode();
}

// Goes from id to slot to index, so ids need not be dense. If id 3 joins first, the slots are -1,
// -1, -1, 0: id 3 finds player 0, while ids 0 to 2 give null. The second parameter has no effect.
GamePlayer* Game::GetPlayerById(int id, bool /*checked*/) const {
    if (id < 0 || id >= (int)m_playerSlots.size())
        return nullptr;
    const int index = m_playerSlots[(size_t)id];
    if (index < 0 || index >= (int)m_players.size())
        return nullptr;
    return m_players[(size_t)index];
}

// The loading parameters hold races less one, so a stored 0 is race 1. A player who is neither the
// local nor the AI one gets 0. Needs a host, which AddPlayer checks.
int Game::DefaultRace(int id) const {
    const SLoadingParameters& loading = m_host->GetLoadingParameters();
    if (id == m_mainPlayerId)
        return loading.localRaceMinusOne + 1;
    if (id == m_aiPlayerId)
        return loading.aiRaceMinusOne + 1;
    return 0;
}

// Each call advances the counter, and the local player resets it to their own colour. With local
// colour 3, the next ordinary players get 4 and 5, and a counter at 7 wraps to colour 0. The AI
// player's colour comes from the loading parameters, but its call still uses up a step.
int Game::DefaultColour(int id) {
    const SLoadingParameters& loading = m_host->GetLoadingParameters();
    const int previous = m_colourCounter;
    ++m_colourCounter;
    if (id == m_mainPlayerId) {
        m_colourCounter = loading.localColour;
        return loading.localColour;
    }
    if (id == m_aiPlayerId)
        return loading.aiColour;
    return (previous + 1) % kColourCount;
}

// An id already seated is left as it is, whatever race and colour are passed. A negative race or
// colour asks for the default; DefaultColour has a side effect, so it must not be called for a
// player who brings a colour.
void Game::AddPlayer(int id, int race, int colour) {
    if (GetPlayerById(id, true))
        return;
    // The slot table is of signed bytes: an id beyond it cannot be stored.
    if (id < 0 || id > std::numeric_limits<quarn::s8>::max()) {
        CGameLog::error("Player id %d out of range", id);
        return;
    }
    if (race < 0)
        race = m_host ? DefaultRace(id) : 0;
    if (colour < 0)
        colour = m_host ? DefaultColour(id) : 0;

    GamePlayer* player = new GamePlayer(id, race, colour);
    player->serial = m_nextSerial++;
    // Numbered in joining order, so no two players start on the same team number.
    player->team = ++m_teamCounter;

    if ((int)m_playerSlots.size() < id + 1)
        m_playerSlots.resize((size_t)id + 1, -1);
    // The size before the push_back below is the index this player will get. Ids skipped by the
    // resize keep -1, meaning no player.
    m_playerSlots[(size_t)id] = (quarn::s8)m_players.size();
    ++m_playerCount;
    m_players.push_back(player);

    player->InitCounters(m_templateCount);
    player->InitTechTree(m_researchCount, m_commandBitCount);
    // The local id may have been stored while there were no players. Now that its player can be
    // found, this second call binds the selection group and gives serial 0.
    if (id == m_mainPlayerId)
        SetMainPlayerId(id, true);
}

// There are three outcomes. With no players yet, the id is just remembered for AddPlayer; with
// players but none of this id, the call is refused and the old id stays; otherwise the player's
// group becomes the current selection and the commander's list 0.
void Game::SetMainPlayerId(int id, bool reloadCursor) {
    GamePlayer* player = GetPlayerById(id, true);
    if (!player) {
        if (!m_players.empty()) {
            CGameLog::error("Local player %d refused: no player has that id (the local player stays %d)", id,
                            m_mainPlayerId);
            return;
        }
        m_mainPlayerId = id;
        return;
    }
    m_mainPlayerId = id;
    if (m_selection)
        m_selection->SetCurrentSelection(player->group);
    if (m_commander)
        m_commander->SetSelectionList(0, player->group);
    // Serial 0 is the local player's vision slot.
    player->serial = 0;
    if (reloadCursor && m_cursor && m_host && !m_host->IsMenuLevel())
        m_cursor->Reload();
}

// The id is stored even if its player is not seated yet, and AddPlayer then picks the AI defaults
// by it. A seated player gets the AI colour and race here, except during playback, where both stay
// as they are.
void Game::SetAIPlayerId(int id) {
    m_aiPlayerId = id;
    if (m_replay && m_replay->IsPlayingBack())
        return;
    GamePlayer* player = GetPlayerById(id, true);
    if (!player || !m_host)
        return;
    const SLoadingParameters& loading = m_host->GetLoadingParameters();
    player->colour = loading.aiColour;
    player->race = loading.aiRaceMinusOne + 1;
}

// The first match wins: a replay being played back reports its own mode, then multiplayer goes
// before campaign and campaign before skirmish. A campaign level played in multiplayer thus counts
// as multiplayer.
int Game::GetGameMode() const {
    if (m_replay && m_replay->IsPlayingBack())
        return m_replay->GetGameMode();
    if (!m_level)
        return E_GAME_MODE_OTHER;
    if (m_level->IsMultiplayerGame())
        return E_GAME_MODE_MULTIPLAYER;
    if (m_level->IsCampaignLevel())
        return E_GAME_MODE_CAMPAIGN;
    return m_level->IsSkirmishMap() ? E_GAME_MODE_SKIRMISH : E_GAME_MODE_OTHER;
}

// Drops the previous pending command in every case, so a pointer from an earlier call is dead
// after this one. A negative index only drops. The game owns the result, and callers must not
// delete it.
Command* Game::NewPendingCommand(int templateIndex, unsigned int parameter) {
    if (m_cursor)
        m_cursor->Reset();
    DeleteAndClear(m_pendingCommand);
    if (templateIndex < 0 || !m_commander)
        return nullptr;
    m_pendingCommand = m_commander->New(templateIndex, parameter);
    return m_pendingCommand;
}

// True says that the command went to the commander, not what came of it. Without discard it stays
// pending and can be given again.
bool Game::ExecutePendingCommand(bool discard) {
    if (!m_pendingCommand || !m_commander)
        return false;
    // Taken first, while the command surely exists: the discard below deletes it.
    m_lastCommandName = m_pendingCommand->GetName();
    m_commander->Input(*m_pendingCommand, true);
    if (discard)
        NewPendingCommand(-1, 0);
    return true;
}

// Starts from invisible, and the first rule that applies decides. Hidden beats everything, even a
// disabled fog; then come the kinds the fog never covers, then allies of the local player, and
// last the fog itself. Without terrain an entity that reaches the fog test stays invisible.
void Game::UpdateFOWVisible(const ManagedPtr<Entity>& handle) {
    Entity* e = handle.get();
    if (!e)
        return;
    e->m_visible = 0;
    if (e->m_hidden)
        return;
    const bool debugFog = m_level ? m_level->IsDebugFogEnabled() : true;
    if (!debugFog || !m_fogOfWar || e->IsResource() || e->IsObjective() || e->IsAttackableProps() ||
        e->IsEnergyResource()) {
        e->m_visible = 1;
        return;
    }
    const GamePlayer* local = GetPlayerById(m_mainPlayerId, true);
    if (local && local->IsPlayerAllied(e->m_playerId)) {
        e->m_visible = 1;
        return;
    }
    if (!m_terrain)
        return;
    const FogOfWar& fog = m_terrain->GetFog();
    if (!e->IsBuilding()) {
        e->m_visible = fog.GetVisibilityFromIndex(e->m_visionTile) == VisibilityInfo::VISIBILITY_VISIBLE ? 1 : 0;
        return;
    }
    // A building shows once any tile of its footprint is in sight.
    const int s = quarn::core::truncateSaturated32(1 + float(e->m_halfSize) * 0.005f);
    int tx, ty;
    m_terrain->GetCoordFromPos(e->m_position.X, e->m_position.Y, tx, ty);
    // s is the footprint's side in tiles: a half size of 300 gives 1 + 1.5, cut to 2, and 500
    // gives 3. The square starts s / 2 tiles before the centre tile, so side 3 covers tx - 1 to tx
    // + 1, and side 2 covers tx - 1 and tx.
    for (int j = 0; j < s; ++j) {
        for (int i = 0; i < s; ++i) {
            if (fog.GetVisibility(tx - s / 2 + i, ty - s / 2 + j) == VisibilityInfo::VISIBILITY_VISIBLE) {
                e->m_visible = 1;
                return;
            }
        }
    }
}

// Reads the flag UpdateFOWVisible last set, so it is as fresh as that call. An entity out of sight
// still counts while the level keeps its frozen object on the map. The int has no effect.
bool Game::IsEntityFOWVisible(const ManagedPtr<Entity>& handle, int) const {
    const Entity* e = handle.get();
    if (!e)
        return false;
    if (e->m_visible)
        return true;
    return m_level && m_level->IsEntityObjectFrozen(e->m_id);
}

namespace {

// Tiles are 200 units wide, and half is the object's half size, rounded up to whole tiles. An odd
// count snaps to a tile's centre and an even one to its lower edge. With low 0 and value 350, half
// 100 is 1 tile and gives 300; half 150 is 2 tiles and gives 200.
float SnapAxis(float value, float low, int half) {
    const int tiles = (2 * half + 199) / 200;
    float snapped = low + 100.f + float(quarn::core::truncateSaturated32((value - low) / 200.f)) * 200.f;
    if (tiles % 2 == 0)
        snapped -= 100.f;
    return snapped;
}

} // namespace

// w and h are half sizes in world units. The height passes through, and without terrain the point
// comes back unchanged.
quarn::core::vector3df Game::SnapToGrid(const quarn::core::vector3df& point, int w, int h) const {
    if (!m_terrain)
        return point;
    const float* bounds = m_terrain->GetBounds();
    return quarn::core::vector3df(SnapAxis(point.X, bounds[0], w), SnapAxis(point.Y, bounds[1], h), point.Z);
}

// Replaces the list's content. Entities come in player order, units before buildings, and the
// search ends once max are found, so the cap keeps the first ones met, not the nearest.
void Game::FindEntitiesInRange(std::list<ManagedPtr<Entity>>& list, int p, const quarn::core::vector3df& centre,
                               int r, int max, bool ground, bool air, bool buildings, bool anyOwner) const {
    list.clear();
    // A radius may come from a command: its square is taken wide.
    const float reachSq = float(int64_t(r) * r);
    for (const GamePlayer* player : m_players) {
        // The relation is asked of the entity's owner towards p, not the other way round. With
        // anyOwner set, p's own entities are found too.
        if (!anyOwner && !player->IsPlayerEnemy(p))
            continue;
        for (const CHandleList* owned : {&player->units, &player->buildings}) {
            if (owned == &player->buildings && !buildings)
                break;
            for (const ManagedPtr<Entity>& handle : *owned) {
                const Entity* c = handle.get();
                if (!c)
                    continue;
                // The distance is planar, and the limit is strict: an entity exactly r away is
                // left out. The wide square matters from r = 46341 on, where r * r no longer fits
                // 32 bits.
                const float dx = c->m_position.X - centre.X;
                const float dy = c->m_position.Y - centre.Y;
                const bool layer = (ground && c->m_layer == EML_GROUND) || (air && c->m_layer == EML_AIR);
                if (!(reachSq > dx * dx + dy * dy) || !layer)
                    continue;
                list.push_back(handle);
                if ((int)list.size() >= max)
                    return;
            }
        }
    }
}

// Players are picked by team, but the database is told by serial, once per matching player. Their
// living units and buildings of the listed types then have their vision tile set to -1.
void Game::RevealFaction(int team, const std::vector<int>& typeIds) {
    if (!m_database)
        return;
    for (GamePlayer* player : m_players) {
        if (player->team != team)
            continue;
        m_database->RevealFactionToSerial(player->serial, typeIds);
        for (const CHandleList* owned : {&player->units, &player->buildings}) {
            for (const ManagedPtr<Entity>& handle : *owned) {
                Entity* e = handle.get();
                if (e && e->m_props &&
                    std::find(typeIds.begin(), typeIds.end(), e->m_props->typeId) != typeIds.end())
                    e->m_visionTile = -1;
            }
        }
    }
}

namespace {

// The order and behaviour kinds whose units-to-be count against limits.
const int kActionBuild = 8;
// A running production behaviour holds units that do not exist as entities yet.
const int kActionProduction = 17;

// An index outside the table is dropped, so a type beyond the size a player was set up with is not
// counted.
void CountAt(std::vector<quarn::s16>& table, int index) {
    if (index >= 0 && (size_t)index < table.size())
        ++table[(size_t)index];
}


// Snapshot entries farther than this on either axis are not tested.
const float kCollisionBox = 800.f;
// Micro cells per world unit: a cell is 25 units wide, so a 200-unit tile spans 8.
const float kMicroCellScale = 0.04f;
// Numbered entity lists of the commander.
const int kFirstNumberedList = 1;
const int kLastNumberedList = 99;

// Position 1010 with low bound 0 gives 40.4, cut to cell 40.
int MicroCell(float value, float low) {
    return quarn::core::truncateSaturated32((value - low) * kMicroCellScale);
}

// Both ends belong to the box, so touching its edge counts as inside.
bool InBox(int x, int y, int x0, int x1, int y0, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

// The decimal integer at the start of the text after blanks, as C's atoi
// and "%d" read it but saturated instead of undefined on overflow; false
// when no digit follows.
bool ReadLeadingInt(const char* text, int& value) {
    // The cast keeps isspace defined, since a negative char value may not be passed to it.
    while (*text && std::isspace((unsigned char)*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (!std::isdigit((unsigned char)*text))
        return false;
    // Held at 2^31 after each digit, so the next step cannot overflow 64 bits however long the
    // number is. That bound still lets -2147483648 through exactly, while 2147483648 is cut to
    // 2147483647 below.
    long long magnitude = 0;
    for (; std::isdigit((unsigned char)*text); ++text)
        magnitude = std::min<long long>(magnitude * 10 + (*text - '0'), 1LL << 31);
    const long long signedValue = negative ? -magnitude : magnitude;
    value = (int)std::max<long long>(std::min<long long>(signedValue, std::numeric_limits<int>::max()),
                                     std::numeric_limits<int>::min());
    return true;
}

// The number after the first blank of the text; 0 when there is none.
int NumberAfterBlank(const char* text) {
    // "PLAYER 2" gives 2 and "PLAYER" gives 0, so callers cannot tell a written 0 from a missing
    // number.
    const char* blank = std::strchr(text, ' ');
    int value = 0;
    if (!blank || !ReadLeadingInt(blank + 1, value))
        return 0;
    return value;
}

// Appends to the list without clearing it.
void AddUnits(const CHandleList& units, EntityList& list) {
    for (const ManagedPtr<Entity>& handle : units)
        list.AddEntity(handle);
}

} // namespace

// Recounts from nothing, so it can be called at any time. counted takes in entities under
// construction and units still to be made, finished only completed ones: 2 complete, 1 under
// construction and 1 in production count as 4 and 2.
void Game::CountAllPlayersUnits() {
    for (GamePlayer* player : m_players) {
        std::fill(player->counted.begin(), player->counted.end(), 0);
        std::fill(player->finished.begin(), player->finished.end(), 0);
    }
    if (!m_entityManager)
        return;
    std::vector<int> toMake;
    for (const ManagedPtr<Entity>& handle : m_entityManager->GetEntities()) {
        const Entity* e = handle.get();
        if (!e || e->m_playerId < 1 || !e->m_props)
            continue;
        GamePlayer* owner = GetPlayerById(e->m_playerId, true);
        if (!owner)
            continue;
        CountAt(owner->counted, e->m_props->typeId);
        if (e->m_constructionLeft == 0)
            CountAt(owner->finished, e->m_props->typeId);
        // Reused between entities, so it must be emptied or the previous one's units would count
        // again.
        toMake.clear();
        for (const Action* behavior : e->m_behaviors)
            if (behavior->GetType() == kActionProduction)
                behavior->AppendTemplatesToMake(toMake);
        // Only the worker's current order counts; builds queued behind it do not.
        if (e->IsWorker() && !e->m_actions.empty() && e->m_actions.front()->GetType() == kActionBuild)
            e->m_actions.front()->AppendTemplatesToMake(toMake);
        for (int typeId : toMake)
            CountAt(owner->counted, typeId);
    }
}

// Fills in the commander's "Spawn" command and executes it at the current match time instead of
// queueing it. The slots are 0 template, 1 position, 2 target. True means that the command was
// executed; whether an entity appeared is not checked.
bool Game::SpawnImmediately(int playerId, int typeId, const quarn::core::vector2df& position, bool noTarget,
                            quarn::u32 flags) {
    Command* spawn = m_commander ? m_commander->GetStaticCommand("Spawn", flags | SPAWN_FLAG_IMMEDIATE) : nullptr;
    if (!spawn) {
        CGameLog::error("No spawn command: template %d for player %d not spawned", typeId, playerId);
        return false;
    }
    if (int* templateSlot = spawn->IntValue(0))
        *templateSlot = typeId;
    // Only x and y: the spawn places the entity on the ground itself.
    if (quarn::core::vector3df* at = spawn->PositionValue(1)) {
        at->X = position.X;
        at->Y = position.Y;
    }
    // Otherwise the target slot keeps what the commander's command holds.
    if (noTarget) {
        if (quarn::core::vector3df* target = spawn->PositionValue(2))
            *target = quarn::core::vector3df(-1.f, -1.f, -1.f);
    }
    spawn->SetPlayerId(playerId);
    m_commander->Execute(*spawn, m_time);
    return true;
}

// Places a command centre, the workers and a refinery, each in the version for the player's race.
// A kind with no equivalent is skipped, but a centre that cannot be spawned ends the kit there.
void Game::SpawnPlayerStartupKit(int playerId, const quarn::core::vector2df& position, quarn::u32 flags) {
    const GamePlayer* player = GetPlayerById(playerId, true);
    if (!player || !m_database || !CGameDatabase::Unit.flag) {
        CGameLog::error("Start-up kit for player %d: no such player or no unit names", playerId);
        return;
    }
    // The mark bit is cleared because the template lookup takes the bare race.
    const int race = player->race & ~CTechTables::RACE_MARK;
    const UnitProps* centre = m_database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_COMMAND_CENTER], race);
    const UnitProps* worker = m_database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_PACKBOT], race);
    const UnitProps* refinery = m_database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_GATHERING], race);
    if (centre && !SpawnImmediately(playerId, centre->typeId, position, false, flags))
        return;
    for (int i = 0; worker && i < STARTUP_WORKERS; ++i)
        SpawnImmediately(playerId, worker->typeId, position, true, flags);

    // The nearest mineral field, by planar distance in float; the first of
    // equally near ones. The list is the manager's, in creation order.
    const Entity* nearest = nullptr;
    // Also the search limit: a field this far off or farther is not chosen.
    float best = 10000000.f;
    if (m_entityManager) {
        for (const ManagedPtr<Entity>& handle : m_entityManager->GetResources()) {
            const Entity* field = handle.get();
            if (!field)
                continue;
            const float dx = field->m_position.X - position.X;
            const float dy = field->m_position.Y - position.Y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < best) {
                best = distance;
                nearest = field;
            }
        }
    }
    if (nearest && refinery)
        SpawnImmediately(playerId, refinery->typeId, nearest->GetPos2D(), false, flags);
    // The spawned entities enter the players' counts here, not one by one.
    CountAllPlayersUnits();
}

// Tells whether the entity could stand at x, y: true when free, false when blocked. blocker is set
// only when a unit is in the way; a fake collision leaves it as it was. A handle without an entity
// counts as free.
bool Game::CheckCollisions(const ManagedPtr<Entity>& handle, float x, float y, ManagedPtr<Entity>& blocker) const {
    const Entity* e = handle.get();
    if (!e)
        return true;
    const float x0 = m_terrain ? m_terrain->GetBounds()[0] : 0.f;
    const float y0 = m_terrain ? m_terrain->GetBounds()[1] : 0.f;
    const int t = MicroCell(x, x0);
    const int v = MicroCell(y, y0);
    // Clamped to the array, so a wrong count cannot read outside it.
    const int count = std::min(std::max(m_unitSnapshotCount, 0), (int)UNIT_SNAPSHOT_SIZE);
    for (int i = 0; i < count; ++i) {
        // The entity's own entry would otherwise block it.
        if (i == e->m_snapshotIndex)
            continue;
        const SUnitSnapshot& entry = m_unitSnapshot[i];
        if (std::fabs(entry.x - x) > kCollisionBox || std::fabs(entry.y - y) > kCollisionBox)
            continue;
        // The box is widened by both half sizes, so the entity can be tested as a point. With half
        // sizes of 4 each and an entry at cell 40, cells 32 to 48 are blocked on each axis.
        const float b = float(e->m_microHalfSize + entry.fineHalfSize);
        const int left = quarn::core::truncateSaturated32(entry.fineX - b);
        const int right = quarn::core::truncateSaturated32(entry.fineX + b);
        const int bottom = quarn::core::truncateSaturated32(entry.fineY - b);
        const int top = quarn::core::truncateSaturated32(entry.fineY + b);
        // An entity already inside the box is not held by it, so two that overlap can still move
        // apart.
        if (InBox(t, v, left, right, bottom, top) && !InBox(e->m_microX, e->m_microY, left, right, bottom, top)) {
            if (m_entityManager)
                blocker = m_entityManager->GetSnapshotHandle(i);
            return false;
        }
    }
    for (const FakeCollision& disc : m_fakeCollisions) {
        // Radius 100 gives 1 + 8 = 9 cells across, halved to 4, plus 1 for the margin: 5 cells
        // beyond the entity's half size. Unlike units, these discs also block an entity that
        // already stands inside.
        const int a = e->m_microHalfSize +
                      (quarn::core::truncateSaturated32(1 + 2.f * float(disc.radius) * kMicroCellScale) >> 1) + 1;
        const int cx = MicroCell(disc.x, x0);
        const int cy = MicroCell(disc.y, y0);
        if (InBox(t, v, cx - a, cx + a, cy - a, cy + a))
            return false;
    }
    return true;
}

// Turns a script's text into entities, replacing the list's content. Keywords match by prefix and
// case. Text that names nothing leaves the list empty.
void Game::parse_entity_list(const char* text, EntityList& list) const {
    list.Clear();
    if (!text || !*text)
        return;
    if (std::strncmp(text, "SELECTION", 9) == 0) {
        // No number, or 0, means the current selection, and 1 to 99 the commander's numbered
        // lists. Any other number gives an empty list.
        const int number = NumberAfterBlank(text);
        const EntityList* source = nullptr;
        if (number == 0)
            source = m_selection ? m_selection->GetCurrentSelection() : nullptr;
        else if (number >= kFirstNumberedList && number <= kLastNumberedList && m_commander)
            source = m_commander->GetSelectionList(number);
        if (source)
            list = *source;
        return;
    }
    if (std::strncmp(text, "any", 3) == 0 || std::strncmp(text, "ANY", 3) == 0) {
        if (m_entityManager)
            AddUnits(m_entityManager->GetUnits(), list);
        return;
    }
    if (std::strncmp(text, "PLAYER", 6) == 0) {
        // No number means the local player. Units are added, buildings are not.
        const int named = NumberAfterBlank(text);
        const GamePlayer* player = GetPlayerById(named != 0 ? named : m_mainPlayerId, true);
        if (player)
            AddUnits(player->units, list);
        return;
    }
    // Ids are separated by semicolons, and a part that does not start with a number is passed
    // over: "12;x;7" gives 12 and 7. Text after a number is ignored up to the next semicolon.
    for (const char* segment = text; segment;) {
        int id = 0;
        if (ReadLeadingInt(segment, id))
            list.AddEntity(id);
        segment = std::strchr(segment, ';');
        if (segment)
            ++segment;
    }
}
