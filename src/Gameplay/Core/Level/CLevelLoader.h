#pragma once

#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Level/CLevelFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CGameObjectManager;
class CLevel;
class Game;
class IAnimClipSource;

// The level's sliced load (CLevel::InitLoading, LoadStep, FinishLoading
// forward here; the level owns its one loader for the length of a load).
// Each LoadStep runs one phase: up to 10 game-database records, up to 5
// colour-preload candidates, or up to 10 level records (and, in the call
// that meets the end record, the script phase).
//
// What the records make goes to the level as it is made: its objects (game
// objects built from the object library), markers, terrain sizes and sky
// box (its layout), and the match's terrain and entities, which are placed
// through the match's spawn path. The level file is read and checked whole
// in InitLoading, so a damaged file fails the load (HasFailed), never
// leaving half a level.
class CLevelLoader {
public:
    enum { TEMPLATES_PER_STEP = 10, PRELOADS_PER_STEP = 5, RECORDS_PER_STEP = 10 };
    // The spawn flags of the extraction buildings placed with a resource.
    static const uint32_t EXTRACTION_SPAWN_FLAGS = 0x02000000u;
    // Library entries the level's interface shows; the menu backdrop's models.
    static const int INTERFACE_OBJECTS[6];
    static const int MENU_MODELS[5];
    // The scripts every level may run, from any mounted package, and the
    // default level script's per-tick function.
    static const char* const DEFAULT_INIT_SCRIPT;
    static const char* const DEFAULT_LEVEL_SCRIPT;
    static const char* const PER_TICK_FUNCTION;
    // The interface's markers draw over everything; shadows after the ground.
    enum { INTERFACE_RENDER_LAYER = -20000, SHADOW_RENDER_LAYER = 100 };

    struct SOptions {
        // The menu backdrop (also when the catalogue says so): no preloads,
        // its models instead of the interface objects.
        bool menuLevel = false;
        bool alternateAttackMove = false;
        // Reads the units' clip libraries for the match's animation
        // descriptors (borrowed for the load); without one no entity plays
        // clips. Headless and presented loads pass the same kind of source.
        IAnimClipSource* clipSource = nullptr;
    };

    CLevelLoader(CLevel& level, Game& game, const SOptions& options);
    CLevelLoader(const CLevelLoader&) = delete;
    CLevelLoader& operator=(const CLevelLoader&) = delete;

    // Starts a load: the match's strings, the database bytes (borrowed until
    // the template phase ends) and the level file (read whole). Returns the
    // level's record count plus the database's, in 16 bits; a refused level
    // file counts -1.
    short InitLoading(const std::string& path, const uint8_t* level, size_t levelSize, const uint8_t* database,
                      size_t databaseSize, bool skipEntities);
    // 1 while work remains, 0 once the level has loaded. progressStep is
    // written at most once per load.
    int LoadStep(float& progressStep, int total);
    // Applies the next record; 0 at the end or without a level file.
    int LoadNextObject();
    // Frees the level file's records and links mineral fields to resources.
    void FinishLoading();
    // True once the load was given up (logged): the level file or the game
    // database was refused, so the level could not be made. Nothing of the
    // level is applied then, and LoadStep answers 0.
    bool HasFailed() const { return m_failed; }
    // The level file's base name with ".lvc", as the catalogue names it.
    const std::string& GetLevelFileName() const { return m_levelFileName; }

private:
    void Fail(const char* reason);
    void ReservePlacedIds();
    bool TemplatePhase(float& progressStep, int total);
    bool PreloadPhase();
    // Runs the script file through the services; false when there is none.
    bool LoadScriptFile(const char* name);
    // Once the templates are complete: the default init script, then the
    // level's own chunk, whose "Obj<level number>_WhileOut" starts.
    void RunInitScripts();
    // After the last record: the default level script and its per-tick
    // function, unless trigger scripts keep it out.
    void RunDefaultLevelScript();
    void Preload(int typeId, int playerId);
    void ApplyObject(SLevelRecord& record);
    void ApplyTerrain(SLevelRecord& record);
    void ApplyEntity(const SLevelRecord& record);
    void CreateInterfaceObjects();
    // Warms the effect pools that play starts with, sets the pools' limits
    // and the warheads' impact pools.
    void PrepareEffectPools();
    // Takes one element of the pool and gives it straight back, so that it
    // is built before play.
    void WarmPool(int poolType);
    bool IsMenuLevel() const;

    CLevel& m_level;
    Game& m_game;
    CGameObjectManager& m_library;
    SOptions m_options;
    CGameDbReader m_database;
    CLevelFile m_file;
    bool m_fileOpen = false;
    size_t m_nextRecord = 0;
    int m_loadProgress = 0;
    bool m_templatesDone = false;
    bool m_failed = false;
    bool m_skipEntities = false;
    std::string m_levelFileName;
};
