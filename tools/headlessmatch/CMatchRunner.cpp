#include "CMatchRunner.h"

#include "Multiplayer/RTSReplay.h"

#include "CAnimClipFiles.h"
#include "CHeadlessLevelServices.h"
#include "ReadWholeFile.h"

#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Manager.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Multiplayer/RTSReplay.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Application/Data/CSavedGameHeader.h"
#include "Application/Log/CGameLog.h"
#include "Quarn/Io/CCustomFileSystem.h"

#include "quarn/io/dataRoots.h"

#include "quarn/core/Timer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The data root's packages besides the level's own.
const char* const DATA_PACKAGES[] = {"gamedb.gla", "entities.gla"};

} // namespace

CMatchRunner::CMatchRunner() = default;

CMatchRunner::~CMatchRunner() { Unload(); }

void CMatchRunner::Unload() {
    // The level deletes its match.
    delete m_level;
    m_level = nullptr;
    m_game = nullptr;
    m_services.reset();
    m_clips.reset();
    m_catalogue.reset();
    if (m_files) {
        m_files.reset();
        std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s", m_previousDataRoot.c_str());
    }
    m_nextOrder = 0;
    m_tick = 0;
}

bool CMatchRunner::Load(const SSetup& setup) {
    Unload();
    if (Game::s_game || CLevel::m_instance || Manager<Entity>::This) {
        CGameLog::error("Match runner: another match is alive");
        return false;
    }
    bool seated = setup.localPlayerId == 0;
    for (const SPlayer& player : setup.players)
        seated = seated || player.id == setup.localPlayerId;
    if (!seated) {
        CGameLog::error("Match runner: player %d has no seat", setup.localPlayerId);
        return false;
    }
    SFiles files;
    if (!setup.levelName.empty()) {
        if (!ReadCatalogueLevel(setup, files)) {
            Unload();
            return false;
        }
    } else {
        files.levelPath = setup.levelFile;
        files.libraryPath = setup.libraryFile;
        if (!ReadWholeFile(setup.levelFile, files.level) || !ReadWholeFile(setup.libraryFile, files.library))
            return false;
    }
    if (files.database.empty()) {
        files.database = setup.database;
        files.strings = setup.strings;
    }

    // The statics a fresh process starts with, so that ids and the seed do
    // not depend on what ran before in this one.
    Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;
    quarn::os::Timer::TickCount = 0;
    m_services.reset(new CHeadlessLevelServices(files.strings));
    m_services->SetScriptMemoryLimit(setup.scriptMemoryBytes);
    if (!setup.recordFolder.empty() || !setup.replayFile.empty())
        m_services->SetReplayFolder(setup.recordFolder.empty() ? std::string(".") : setup.recordFolder);
    m_ordersAsInput = setup.ordersAsInput;
    m_replayFolder = setup.recordFolder.empty() ? std::string(".") : setup.recordFolder;
    m_playingReplay = false;
    m_services->SetMultiplayerManager(setup.multiplayer);
    if (m_catalogue) {
        CCustomFileSystem* fileSystem = m_files.get();
        const std::string suffix = setup.languageSuffix;
        m_services->SetCatalogue(m_catalogue.get(), [fileSystem, suffix](const LevelInfo& info, StringManager& strings) {
            return CFileLevelCatalogueSource::LoadStringPack(*fileSystem, strings,
                                                             CFileLevelCatalogueSource::LEVEL_STRING_SLOT,
                                                             info.baseName, suffix);
        });
        m_services->SetScriptFileReader([fileSystem](const std::string& name, std::vector<uint8_t>& bytes) {
            return CFileLevelCatalogueSource::ReadFile(*fileSystem, name, bytes);
        });
    }
    m_level = CLevel::CreateLevel(m_services.get());
    if (!m_level->GetObjectManager().Load(files.library.data(), files.library.size())) {
        CGameLog::error("Match runner: object library %s refused", files.libraryPath.c_str());
        Unload();
        return false;
    }
    m_game = Game::CreateGame(m_level);
    if (m_game->Init() != m_game) {
        CGameLog::error("Match runner: the match cannot be initialised");
        Unload();
        return false;
    }
    if (!setup.replayFile.empty()) {
        // The replay seats its players and gives the seed.
        RTSReplay* replay = GetReplay();
        const bool started = replay && (setup.replayFromProgram
                                            ? replay->InitLoadSeated(setup.replayFile, *m_game, PROGRAM_OPPONENT_ID)
                                            : replay->InitLoad(setup.replayFile, *m_game));
        if (!started) {
            CGameLog::error("Match runner: replay %s cannot be played", setup.replayFile.c_str());
            Unload();
            return false;
        }
        m_playingReplay = true;
    } else {
        m_game->m_seed.SetSeed(setup.seed);
        for (const SPlayer& player : setup.players)
            m_game->AddPlayer(player.id, player.race, player.colour);
        if (setup.localPlayerId != 0)
            m_game->SetMainPlayerId(setup.localPlayerId, false);
        else if (!setup.players.empty())
            m_game->SetMainPlayerId(setup.players.front().id, false);
    }

    // What the load draws (an air unit's hover) comes from the seed the
    // match starts from.
    const uint32_t loadSeed = m_game->m_seed.GetSeed();
    CLevelLoader::SOptions options;
    if (setup.clipsFromDataRoot && m_files) {
        CCustomFileSystem* fileSystem = m_files.get();
        m_clips.reset(new CAnimClipFiles([fileSystem](const std::string& name, std::vector<uint8_t>& bytes) {
            return CFileLevelCatalogueSource::ReadFile(*fileSystem, name, bytes);
        }));
        options.clipSource = m_clips.get();
    } else if (setup.animationRoot) {
        m_clips.reset(new CAnimClipFiles(*setup.animationRoot));
        options.clipSource = m_clips.get();
    }
    // The level's catalogue id comes from its file's name: -1 outside a
    // catalogue (no menu, campaign or ending rules).
    const int total = m_level->InitLoading(files.levelPath, files.level.data(), files.level.size(),
                                           files.database.data(), files.database.size(), false, options);
    float step = 1.f;
    while (m_level->LoadStep(step, total) != 0) {
    }
    // The players were seated before the database was read: their tables
    // of units per template, researches and command bits are sized now,
    // as the loading state does once the level has loaded.
    SizePlayerTables();
    m_level->FinishLoading();
    // A refused level file fails the load, as the loading state returns to
    // the menu for it; a match to check has to be the level's.
    if (m_level->HasLoadFailed()) {
        CGameLog::error("Match runner: level %s was refused", files.levelPath.c_str());
        Unload();
        return false;
    }
    if (!m_game->m_terrain) {
        CGameLog::error("Match runner: level %s gave no terrain", files.levelPath.c_str());
        Unload();
        return false;
    }
    m_level->Init();
    if (setup.startResources)
        for (GamePlayer* player : m_game->m_players)
            player->SetResourcesValue(setup.startResources->first, setup.startResources->second, player->supplyUsed,
                                      player->supplyCap);
    // The match clock starts where the program's loading state starts it,
    // at game time 1, so that recorded execution times mean the same here
    // and in the program.
    m_game->m_time = 1;
    m_game->m_tickCount = 0;
    m_game->m_timeAccumulator = 0;
    // The match starts from the seed its load began with, as the program's
    // new match does (a session's is the host's, which the setup gives):
    // a recording then holds the seed of its load and of its start alike.
    if (!m_playingReplay && !setup.multiplayer)
        m_game->m_seed.SetSeed(loadSeed);
    // The match starts: recording begins, or the replay's seed is put
    // back, before the computer players draw their own from it.
    if (RTSReplay* replay = GetReplay()) {
        if (m_playingReplay) {
            replay->StartReplay(*m_game);
        } else {
            // A skirmish's ticks carry their lengths; a multiplayer match's
            // only frame marks.
            RTSReplay::SRecordSettings settings;
            settings.levelFile = files.levelPath;
            settings.levelId = m_services->GetLevelIdFromFilename(m_level->GetLevelFileName());
            settings.date = "match";
            const bool sevenBit = !setup.recordFrameMarks && m_game->GetGameMode() != Game::E_GAME_MODE_MULTIPLAYER;
            if (!replay->InitSave(*m_game, sevenBit, settings))
                CGameLog::warning("Match runner: this match (mode %d) is not recorded", m_game->GetGameMode());
        }
    }
    if (m_playingReplay && setup.replayFromProgram) {
        const LevelInfo* level = m_level->GetCurrentLevelInfo();
        if (level && level->skirmishMap)
            AI_Executor::SeatSkirmishPlayers(*m_game);
    } else if (!SeatComputerPlayers(setup)) {
        Unload();
        return false;
    }
    return true;
}

RTSReplay* CMatchRunner::GetReplay() const {
    return m_game ? dynamic_cast<RTSReplay*>(m_game->m_replay) : nullptr;
}

std::string CMatchRunner::FinishRecording() {
    RTSReplay* replay = GetReplay();
    if (!replay || !replay->IsRecording())
        return std::string();
    replay->Close();
    if (!replay->Save())
        return std::string();
    return m_replayFolder + "/" + replay->GetReplayName();
}

bool CMatchRunner::SeatComputerPlayers(const SSetup& setup) {
    if (setup.computerPlayers.empty())
        return true;
    CGameDatabase* database = m_game->GetDatabase();
    for (const std::vector<int32_t>& pattern : setup.buildingPatterns)
        for (int set = 0; set < CTechTables::PATTERN_SET_COUNT; ++set)
            database->Tech().AddBuildingPattern(set, pattern);
    // The payout periods (ms) the skirmish gives computer players at every difficulty.
    for (int level = 0; level < Game::DIFFICULTY_LEVELS; ++level) {
        m_game->m_aiMineralIncome[level] = AI_Executor::SKIRMISH_MINERAL_PERIOD_MS;
        m_game->m_aiEnergyIncome[level] = AI_Executor::SKIRMISH_ENERGY_PERIOD_MS;
    }
    for (int id : setup.computerPlayers) {
        if (!AI_Executor::SeatSkirmishPlayer(*m_game, id, 0)) {
            CGameLog::error("Match runner: no computer player for player %d", id);
            return false;
        }
        // A device whose own player a computer player plays has the debug
        // switch on, or its match would take that computer player away.
        if (id == m_game->m_mainPlayerId)
            m_services->SetDebugAI(true);
    }
    return true;
}

bool CMatchRunner::ReadCatalogueLevel(const SSetup& setup, SFiles& files) {
    // The engine's data root, as given: relative to the working directory
    // or absolute.
    const std::string& root = setup.dataRoot;
    if (root.empty() || root.size() >= sizeof(m_gAppPath)) {
        CGameLog::error("Match runner: level %s needs a data root of 1 to %zu characters (%s)",
                        setup.levelName.c_str(), sizeof(m_gAppPath) - 1, setup.dataRoot.c_str());
        return false;
    }
    m_previousDataRoot = m_gAppPath;
    std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s", root.c_str());
    m_files = new CCustomFileSystem();
    for (const char* package : DATA_PACKAGES)
        CFileLevelCatalogueSource::MountPackage(*m_files, package);

    // The catalogue's texts are read into a manager of their own; the level
    // loads its pack again into its services' when it loads.
    StringManager catalogueTexts;
    CFileLevelCatalogueSource source(*m_files, catalogueTexts, setup.languageSuffix);
    m_catalogue.reset(new CLevelCatalogue());
    if (!m_catalogue->InitLevelInfo(source))
        return false;
    const LevelInfo* info = nullptr;
    for (size_t id = 0; id < m_catalogue->GetCount() && !info; ++id) {
        const LevelInfo* entry = m_catalogue->GetLevelInfo(int(id));
        if (entry->baseName == setup.levelName)
            info = entry;
    }
    if (!info) {
        CGameLog::error("Match runner: the catalogue of %s has no level %s", setup.dataRoot.c_str(),
                        setup.levelName.c_str());
        return false;
    }
    // Mounted for the match's length, as the loading state does.
    CFileLevelCatalogueSource::MountPackage(*m_files, info->package);
    files.levelPath = info->levelFile;
    files.libraryPath = "gol.bin";
    if (!CFileLevelCatalogueSource::ReadFile(*m_files, info->levelFile, files.level) ||
        !CFileLevelCatalogueSource::ReadFile(*m_files, files.libraryPath, files.library)) {
        CGameLog::error("Match runner: level %s or the object library cannot be read from %s",
                        info->levelFile.c_str(), setup.dataRoot.c_str());
        return false;
    }
    if (CFileLevelCatalogueSource::ReadFile(*m_files, "gamedb.gamedb", files.database) &&
        !CFileLevelCatalogueSource::ReadFile(*m_files, "GlobalStringTable.gst", files.strings)) {
        CGameLog::error("Match runner: %s has a game database without its string table", setup.dataRoot.c_str());
        return false;
    }
    return true;
}

void CMatchRunner::SizePlayerTables() {
    for (int i = 0; i < m_game->m_playerCount; ++i) {
        GamePlayer* player = m_game->GetPlayerByIndex(i);
        player->InitCounters(m_game->m_templateCount);
        player->InitTechTree(m_game->m_researchCount, m_game->m_commandBitCount);
    }
}

void CMatchRunner::IssueOrders() {
    const std::vector<CCommandScript::SMoveOrder>& orders = m_script.GetOrders();
    EntityManager& manager = *m_game->m_entityManager;
    ICommander* commander = m_game->m_commander;
    for (; m_nextOrder < orders.size() && orders[m_nextOrder].tick <= m_tick; ++m_nextOrder) {
        const CCommandScript::SMoveOrder& order = orders[m_nextOrder];
        std::vector<ManagedPtr<Entity>> units;
        if (order.playerId != 0) {
            if (m_game->GetPlayerById(order.playerId, true))
                for (const ManagedPtr<Entity>& unit : manager.GetPlayerUnitsById(order.playerId))
                    units.push_back(unit);
        } else {
            for (int id : order.ids)
                units.push_back(manager.FindEntity(id));
        }
        // One command per owner, in the order the owners first appear.
        std::vector<int> owners;
        for (const ManagedPtr<Entity>& unit : units)
            if (unit && unit->IsUnit() && std::find(owners.begin(), owners.end(), unit->m_playerId) == owners.end())
                owners.push_back(unit->m_playerId);
        for (int owner : owners) {
            // Scripted orders, as a mission script gives them: every listed
            // unit takes them, whether its panel offers the command or not.
            const quarn::u32 flags = m_ordersAsInput ? Command::FLAG_LOCAL_INPUT : Command::FLAG_SCRIPT;
            Command* command =
                commander ? commander->GetStaticCommand(order.attack ? "AttackArea" : "Move", flags) : nullptr;
            quarn::core::vector3df* point = command ? command->Params().PositionValue(0) : nullptr;
            if (!point) {
                CGameLog::error("Match runner: the level's database has no %s command with a point",
                                order.attack ? "AttackArea" : "Move");
                return;
            }
            *point = quarn::core::vector3df(order.x, order.y, 0.f);
            command->SetPlayerId(owner);
            for (const ManagedPtr<Entity>& unit : units)
                if (unit && unit->IsUnit() && unit->m_playerId == owner)
                    command->Entities().AddEntity(unit);
            // Both seats give every player's orders as their own input, so
            // that each schedules them for the same tick.
            commander->Input(*command, true);
        }
    }
}

bool CMatchRunner::Save(const std::string& name) const {
    if (!m_game)
        return false;
    // The save folder, as the tablet's sandbox has it.
    std::error_code error;
    std::filesystem::create_directories(m_savPath, error);
    if (m_game->SaveGame(name.c_str(), true) != 0) {
        CGameLog::error("Match runner: the match could not be saved to %s", name.c_str());
        return false;
    }
    return true;
}

bool CMatchRunner::LoadSaved(const std::string& name) {
    if (!m_game)
        return false;
    if (Game::TryLoadGame(name.c_str()) != 0)
        return false;
    const CSavedGameHeader& header = Game::GetSavedGameLoading();
    if (m_services && header.m_levelId != m_services->GetLevelIdFromFilename(m_level->GetLevelFileName())) {
        CGameLog::error("Match runner: %s was saved on another level (%s)", name.c_str(), header.m_levelFile.c_str());
        return false;
    }
    bool samePlayers = header.m_players.size() == m_game->m_players.size();
    for (size_t i = 0; samePlayers && i < header.m_players.size(); ++i)
        samePlayers = header.m_players[i].id == m_game->m_players[i]->id;
    if (!samePlayers) {
        CGameLog::error("Match runner: %s was saved with other players", name.c_str());
        return false;
    }
    if (m_game->LoadGame(name.c_str()) != 0)
        return false;
    // Every tick of the runner is 66 ms from a clock at 0: the tick count,
    // which a saved game does not hold, follows from the saved time.
    m_tick = m_game->m_time / TICK_MS;
    m_game->m_tickCount = m_tick;
    m_game->m_timeAccumulator = 0;
    const std::vector<CCommandScript::SMoveOrder>& orders = m_script.GetOrders();
    m_nextOrder = 0;
    while (m_nextOrder < orders.size() && orders[m_nextOrder].tick <= m_tick)
        ++m_nextOrder;
    return true;
}

void CMatchRunner::Tick() {
    if (!m_game)
        return;
    ++m_tick;
    // A replay gives the recorded orders itself.
    if (!m_playingReplay)
        IssueOrders();
    // One frame of one tick: the frame's countdown update, then exactly one
    // tick's worth (the accumulator holds no remainder).
    m_level->UpdateScriptTimer();
    m_level->UpdateGameLogic(TICK_MS);
}

int CMatchRunner::Winner() const {
    if (!m_game)
        return NO_WINNER_YET;
    std::vector<const GamePlayer*> in;
    bool someoneOut = false;
    for (const GamePlayer* player : m_game->m_players) {
        if (!player)
            continue;
        bool holds = false;
        for (const CHandleList* list : {&player->units, &player->buildings})
            for (const ManagedPtr<Entity>& entity : *list)
                holds = holds || entity;
        if (holds && !player->quit)
            in.push_back(player);
        else
            someoneOut = true;
    }
    if (!someoneOut)
        return NO_WINNER_YET;
    if (in.empty())
        return NOBODY;
    for (const GamePlayer* player : in)
        if (!in.front()->IsPlayerAllied(player->id))
            return NO_WINNER_YET;
    return in.front()->id;
}

uint64_t CMatchRunner::Hash(IStateSink::E_VIEW view) const { return m_game ? HashMatch(*m_game, view) : 0; }

std::string CMatchRunner::Dump(IStateSink::E_VIEW view) const {
    return m_game ? DumpMatch(*m_game, view) : std::string();
}
