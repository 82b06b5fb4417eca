#pragma once

#include "Gameplay/Core/Components/CLevelObject.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Level/CLevelFile.h"
#include "Gameplay/Core/Level/CLevelMarkers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameObjectManager;
class Game;
class IAnimClipSource;

// Loads a level into the match one slice per call, so that the loading
// screen keeps drawing: InitLoading, then LoadStep until it answers 0, then
// FinishLoading. Each LoadStep runs one phase: up to 10 game-database
// records, up to 5 colour-preload candidates, or up to 10 level records
// (and, in the call that meets the end record, the script phase).
//
// Headless: what the scene side makes of the records (nodes, textures,
// pools) is left to it; the loader keeps the level objects, markers, sky
// box, terrain render data and preload requests for it, and builds the
// match's terrain and entities itself. The level file is read and checked
// whole in InitLoading, so a damaged file leaves a level without objects,
// never half of one.
class CLevelLoader {
public:
    enum { TEMPLATES_PER_STEP = 10, PRELOADS_PER_STEP = 5, RECORDS_PER_STEP = 10 };
    // The spawn flags of the extraction buildings placed with a resource.
    static const uint32_t EXTRACTION_SPAWN_FLAGS = 0x02000000u;
    // Library entries the level's interface shows; the menu backdrop's models.
    static const int INTERFACE_OBJECTS[6];
    static const int MENU_MODELS[5];

    struct SOptions {
        // The menu backdrop: no preloads, its models instead of the
        // interface objects.
        bool menuLevel = false;
        bool alternateAttackMove = false;
        // Reads the units' clip libraries for the match's animation
        // descriptors (borrowed for the load); without one no entity plays
        // clips. Headless and presented loads pass the same kind of source.
        IAnimClipSource* clipSource = nullptr;
    };
    struct SPlacedObject {
        std::unique_ptr<CLevelObject> object;
        bool visibilityCheck = false;
    };
    // A template's graphics to prepare for a player's colour.
    struct SPreload {
        int typeId;
        int playerId;
    };

    CLevelLoader(Game& game, CGameObjectManager& library, const SOptions& options);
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
    // True once the load was given up (logged): the game database was
    // refused, so the level's entities could not be made. Nothing of the
    // level is applied then, and LoadStep answers 0.
    bool HasFailed() const { return m_failed; }

    const std::string& GetLevelFileName() const { return m_levelFileName; }
    const CLevelMarkers& GetMarkers() const { return m_markers; }
    CLevelMarkers& GetMarkers() { return m_markers; }
    const std::vector<SPlacedObject>& GetObjects() const { return m_objects; }
    const std::vector<std::unique_ptr<CLevelObject>>& GetInterfaceObjects() const { return m_interfaceObjects; }
    const std::vector<SPreload>& GetPreloads() const { return m_preloads; }
    const CTerrainMesh* GetTerrainMesh() const { return m_terrain.get(); }
    const std::string& GetSkyBoxScene() const { return m_skyBoxScene; }
    int GetSkyBoxNode() const { return m_skyBoxNode; }
    // Terrain width, height, playable width, playable height (tiles).
    const int* GetTerrainSizes() const { return m_terrainSizes; }
    // min x, min y, max x, max y of the playable area, world units.
    const float* GetWorldBounds() const { return m_worldBounds; }
    bool HasTriggerScripts() const { return m_hasTriggerScripts; }
    // Whether the script phase would load the default level script.
    bool WantsDefaultLevelScript() const { return m_wantsDefaultScript; }

private:
    void Fail(const char* reason);
    bool TemplatePhase(float& progressStep, int total);
    bool PreloadPhase();
    void ApplyObject(SLevelRecord& record);
    void ApplyTerrain(SLevelRecord& record);
    void ApplyEntity(const SLevelRecord& record);
    void CreateInterfaceObjects();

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
    bool m_hasTriggerScripts = false;
    bool m_wantsDefaultScript = false;
    std::string m_levelFileName;

    CLevelMarkers m_markers;
    std::vector<SPlacedObject> m_objects;
    std::vector<std::unique_ptr<CLevelObject>> m_interfaceObjects;
    std::vector<SPreload> m_preloads;
    std::unique_ptr<CTerrainMesh> m_terrain;
    std::string m_skyBoxScene;
    int m_skyBoxNode = 0;
    int m_terrainSizes[4] = {0, 0, 0, 0};
    float m_worldBounds[4] = {0, 0, 0, 0};
};
