#pragma once

#include "Gameplay/Core/Level/CTerrainMesh.h"

#include <memory>
#include <string>
#include <vector>

class CGameObject;

// What loading a level gives the level besides its objects, markers and
// entities: the terrain's sizes and render data, the sky box, the markers
// of the interface, the menu backdrop's models, the templates prepared in
// the players' colours, and what the script phase decided. The level owns it.
struct SLevelLayout {
    // A template's scene object prepared for a player's colour.
    struct SPreload {
        int typeId;
        int playerId;
    };

    // Terrain width, height, playable width, playable height (tiles).
    int terrainSizes[4] = {0, 0, 0, 0};
    // min x, min y, max x, max y of the playable area, world units.
    float worldBounds[4] = {0, 0, 0, 0};
    // The terrain grid's sides (tiles, powers of two).
    int gridWidth = 0;
    int gridHeight = 0;
    std::unique_ptr<CTerrainMesh> terrain;
    std::string skyBoxScene;
    int skyBoxNode = 0;
    // The click-target, area-of-effect, patrol and rally markers, in the
    // level's object list (not owned here).
    std::vector<CGameObject*> interfaceObjects;
    // The menu backdrop's models: shown, never in the object list (owned).
    std::vector<std::unique_ptr<CGameObject>> menuModels;
    std::vector<SPreload> preloads;
    // Some trigger object carries a script.
    bool hasTriggerScripts = false;
    // The script phase asked for the default level script.
    bool wantsDefaultLevelScript = false;
    // The level's script asked for the default level script even with
    // trigger scripts of its own.
    bool defaultScriptForced = false;
};
