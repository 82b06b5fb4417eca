#pragma once

#include "CCommandScript.h"

#include "Gameplay/Core/Sync/IStateSink.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAnimClipFiles;
class CHeadlessLevelServices;
class CLevel;
class Game;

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

    struct SPlayer {
        int id;
        int race;
        int colour;
    };
    struct SSetup {
        std::string levelFile;
        std::string libraryFile;
        // The game database and its global string table (bytes of files).
        std::vector<uint8_t> database;
        std::vector<unsigned char> strings;
        // The folder of the units' animation files (their clip libraries
        // give the entities' clips); without one no entity plays clips.
        std::optional<std::string> animationRoot;
        uint32_t seed = 1;
        std::vector<SPlayer> players = {{1, 1, 0}, {2, 2, 1}};
        // The player this device plays (its fog, its selection); 0 for the
        // first seat. Two runs that differ only here are two peers.
        int localPlayerId = 0;
    };

    CMatchRunner();
    ~CMatchRunner();
    CMatchRunner(const CMatchRunner&) = delete;
    CMatchRunner& operator=(const CMatchRunner&) = delete;

    // False, with a log line, when another match is alive or a file cannot
    // be read or is refused; the runner then holds no match.
    bool Load(const SSetup& setup);
    void SetScript(const CCommandScript& script) { m_script = script; }

    // Issues the orders due on the next tick, then runs it.
    void Tick();
    // Ticks run since the load.
    int GetTick() const { return m_tick; }
    // The loaded match and its level; null before a load succeeded.
    Game* GetGame() const { return m_game; }
    CLevel* GetLevel() const { return m_level; }

    // The whole state, or with VIEW_PEER without this device's own view.
    uint64_t Hash(IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE) const;
    std::string Dump(IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE) const;

private:
    void IssueOrders();
    void Unload();

    std::unique_ptr<CHeadlessLevelServices> m_services;
    std::unique_ptr<CAnimClipFiles> m_clips;
    // Owns the match.
    CLevel* m_level = nullptr;
    Game* m_game = nullptr;
    CCommandScript m_script;
    size_t m_nextOrder = 0;
    int m_tick = 0;
};
