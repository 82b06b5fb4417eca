#pragma once

#include "CCommandScript.h"

#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CAnimClipFiles;
class CCustomFileSystem;
class CLevelCatalogue;
class CHeadlessLevelServices;
class CLevel;
class Game;
class RTSReplay;
class IRTSMpManager;

// One match played headless: a level on absent services, its object
// library and level file loaded into a fresh match, the players seated,
// then the level's fixed tick fed 66 ms at a time with the script's move
// orders issued before their ticks. Everything that would draw, sound or
// wait for a player takes its absent form.
//
// The level and match are CLevel::m_instance and Game::s_game, so one
// runner exists at a time; each load
// starts from the simulation's program-start statics and a fixed seed, so
// two runs of the same inputs, in one process or two, tick alike.
class CMatchRunner {
public:
    enum { TICK_MS = 66 };
    // The seat the program gives a new match's opponent (GS_Loading).
    enum { PROGRAM_OPPONENT_ID = 2 };

    struct SPlayer {
        int id;
        int race;
        int colour;
    };
    struct SSetup {
        // A level of a data root's catalogue, chosen by its base name N: the
        // catalogue ("levels.txt" and the levels' descriptions) gives its
        // level file, and the level file, the object library "gol.bin" and,
        // where the root has them, the game database "gamedb.gamedb" and its
        // string table "GlobalStringTable.gst" are read through the game's
        // file system from the root's files and packages ("gamedb.gla",
        // "entities.gla", N ".gla"); the level loads its own string pack.
        // levelFile and libraryFile are then not used.
        std::string dataRoot;
        std::string levelName;
        std::string languageSuffix = "_EN";
        // Otherwise a level file and object library by path.
        std::string levelFile;
        std::string libraryFile;
        // The game database and its global string table (bytes of files).
        std::vector<uint8_t> database;
        std::vector<unsigned char> strings;
        // The folder of the units' animation files (their clip libraries
        // give the entities' clips); without one no entity plays clips.
        std::optional<std::string> animationRoot;
        // A catalogue level's clips from its data root's files and packages,
        // as the program reads them (animationRoot is then not used).
        bool clipsFromDataRoot = false;
        uint32_t seed = 1;
        std::vector<SPlayer> players = {{1, 1, 0}, {2, 2, 1}};
        // The player this device plays (its fog, its selection); 0 for the
        // first seat. Two runs that differ only here are two peers.
        int localPlayerId = 0;
        // Players given a skirmish computer player once the level has
        // loaded (difficulty 0, a pattern drawn from those below), with the
        // skirmish incomes; and the building patterns its script would
        // register (each the pattern id, then template ids), for every
        // difficulty.
        std::vector<int> computerPlayers;
        std::vector<std::vector<int32_t>> buildingPatterns;
        // Every player's minerals and energy once the level has loaded, as
        // a skirmish's mission script sets them; the level's own when unset.
        std::optional<std::pair<int, int>> startResources;
        // The bound of the mission scripts' memory, all their blocks together.
        size_t scriptMemoryBytes = SScriptLimits::kDefaultMemoryBytes;
        // A folder to record the match into (its "replay.dat", named
        // "match__<level>.rpl" by FinishRecording), or a replay to play:
        // the seed and the players then come from the replay, and the
        // script's orders are not given (the replay holds them).
        std::string recordFolder;
        std::string replayFile;
        // The replay is one the program recorded: its players are seated as
        // the program's loading state seats them (the opponent, player
        // PROGRAM_OPPONENT_ID, as the computer's) and, on a skirmish map,
        // every player but the device's own gets the program's computer
        // player; computerPlayers and buildingPatterns are then not used.
        // Otherwise it is one of this runner's, seated as it recorded it.
        bool replayFromProgram = false;
        // Records a skirmish in the multiplayer pacing, a frame mark every
        // 72 ticks, rather than with every tick's length.
        bool recordFrameMarks = false;
        // The script's orders as the local player's input, as taps give
        // them (and a replay records them), rather than as a mission
        // script's.
        bool ordersAsInput = false;
        // The multiplayer session the match plays in (borrowed; the level's
        // commander and tick reach it), or none.
        IRTSMpManager* multiplayer = nullptr;
    };

    CMatchRunner();
    ~CMatchRunner();
    CMatchRunner(const CMatchRunner&) = delete;
    CMatchRunner& operator=(const CMatchRunner&) = delete;

    // False, with a log line, when another match is alive or a file cannot
    // be read or is refused; the runner then holds no match.
    bool Load(const SSetup& setup);
    void SetScript(const CCommandScript& script) { m_script = script; }

    // Writes the match as it stands to a saved game of the save folder
    // ("data/" below the working directory); false, logged, when it cannot.
    bool Save(const std::string& name) const;
    // Reads a saved game of the save folder into the match just loaded
    // (same level, same players) and goes on from its tick: the orders of
    // the script up to that tick were given before the save. False, logged,
    // when the file is refused; the match is then as it was.
    bool LoadSaved(const std::string& name);

    // Issues the orders due on the next tick, then runs it.
    void Tick();
    // The match's replay recorder or player; null without one.
    RTSReplay* GetReplay() const;
    // Ends the recording and names it; the file's path, empty when it was
    // not kept.
    std::string FinishRecording();
    // Ticks run since the load.
    int GetTick() const { return m_tick; }
    // The match's outcome by the skirmish's rule for a player left with
    // nothing: a player who has quit, or who has no unit and no building
    // (a construction site counts) left, is out. Once a player is out and
    // the players still in are all allies, the first of them in seat order
    // has won; NO_WINNER_YET while it goes on, NOBODY when every player is
    // out. Read from the match without changing it.
    enum { NO_WINNER_YET = 0, NOBODY = -1 };
    int Winner() const;
    // The loaded match and its level; null before a load succeeded.
    Game* GetGame() const { return m_game; }
    CLevel* GetLevel() const { return m_level; }
    // The level's services: its catalogue entry and its own texts.
    const CHeadlessLevelServices* GetServices() const { return m_services.get(); }

    // The whole state, or with VIEW_PEER without this device's own view.
    uint64_t Hash(IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE) const;
    std::string Dump(IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE) const;

private:
    struct SFiles {
        std::string levelPath, libraryPath;
        std::vector<uint8_t> level, library, database;
        std::vector<unsigned char> strings;
    };
    // The files of the data root's level of the name (logged when one is
    // missing); the catalogue stays for the level's services.
    bool ReadCatalogueLevel(const SSetup& setup, SFiles& files);
    // Sizes every player's per-template, research and command-bit tables.
    void SizePlayerTables();
    void IssueOrders();
    // Seats the setup's computer players in their match slots.
    bool SeatComputerPlayers(const SSetup& setup);
    void Unload();

    std::unique_ptr<CHeadlessLevelServices> m_services;
    // A data root's: its file system (the engine's data root points at it
    // while the runner holds it) and catalogue.
    boost::intrusive_ptr<CCustomFileSystem> m_files;
    std::unique_ptr<CLevelCatalogue> m_catalogue;
    std::string m_previousDataRoot;
    std::unique_ptr<CAnimClipFiles> m_clips;
    // Owns the match.
    CLevel* m_level = nullptr;
    Game* m_game = nullptr;
    CCommandScript m_script;
    size_t m_nextOrder = 0;
    int m_tick = 0;
    bool m_ordersAsInput = false;
    bool m_playingReplay = false;
    std::string m_replayFolder;
};
