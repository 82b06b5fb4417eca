#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CLevelObject.h"
#include "Gameplay/Core/Level/CCameraWayPointObject.h"
#include "Gameplay/Core/Level/CSpawnPointObject.h"
#include "Gameplay/Core/Level/CTerrainMesh.h"
#include "Gameplay/Core/Level/CWayPointObject.h"

#include <memory>
#include <string>

// The record types of a level file; every other value but END is an entity.
enum E_LEVEL_RECORD_TYPE {
    ELR_ANIMATED_OBJECT = 8001,
    ELR_TRIGGER_OBJECT = 8002,
    ELR_EFFECT_OBJECT = 8006,
    ELR_SKY_BOX = 8013,
    ELR_SPAWN_POINT = 8014,
    ELR_STATIC_OBJECT = 8015,
    ELR_TERRAIN = 8016,
    ELR_WAY_POINT = 8017,
    ELR_CAMERA_WAY_POINT = 8020,
    ELR_IGNORED_SPAWN_POINT = 8021,
    ELR_END = -1
};

// One record of a level file as read, before it is applied to the level;
// only the members of its kind are set.
struct SLevelRecord {
    enum E_KIND { OBJECT, SKY_BOX, SPAWN_POINT, IGNORED_SPAWN_POINT, TERRAIN, WAY_POINT, CAMERA_WAY_POINT, ENTITY };

    int type = 0;
    E_KIND kind = ENTITY;

    // Library objects (animated, trigger, effect, static).
    std::unique_ptr<CLevelObject> object;
    // Sky box: its scene file and node id.
    std::string skyBoxScene;
    int skyBoxNode = 0;
    std::unique_ptr<CSpawnPointObject> spawnPoint;
    std::unique_ptr<CWayPointObject> wayPoint;
    std::unique_ptr<CCameraWayPointObject> cameraWayPoint;
    // Terrain and entities: the base record; the terrain's sizes and tile
    // size, name and block.
    std::unique_ptr<CComponentTemplate> base;
    std::unique_ptr<CComponentTemplate> terrainHeader;
    std::unique_ptr<CTerrainMesh> terrain;
    // Entities: health in percent, owner, unit template unique id.
    float health = 0.f;
    int playerId = 0;
    int uniqueId = 0;

    static E_KIND KindOf(int type);
};
