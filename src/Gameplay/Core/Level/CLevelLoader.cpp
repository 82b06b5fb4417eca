#include "Gameplay/Core/Level/CLevelLoader.h"

// Phases of a load, one per LoadStep call, never run backwards:
//   templates  -> up to 10 database records; after the last one the match
//                 completes its database, the init scripts run (the
//                 default one, then the level's chunk and its objective
//                 function) and the preload count sets the progress step;
//   preloads   -> up to 5 templates a script asked to preload, each for the
//                 players of its race (none in the menu backdrop);
//   objects    -> up to 10 level records; the call that meets the end
//                 record also runs the script phase (the default level
//                 script and its per-tick function) and answers 0.
// The level file was read and checked whole by InitLoading: records only
// fail here on what they name (an unknown unit template, a player not in
// the match), which drops that one record with a log line.

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const int CLevelLoader::INTERFACE_OBJECTS[6] = {8011, 10002, 10004, 10006, 10006, 8009};
const int CLevelLoader::MENU_MODELS[5] = {6017, 6018, 6019, 6020, 6022};
const char* const CLevelLoader::DEFAULT_INIT_SCRIPT = "default_init_script.lc";
const char* const CLevelLoader::DEFAULT_LEVEL_SCRIPT = "default_level_script.lc";
const char* const CLevelLoader::PER_TICK_FUNCTION = "DefaultWhileOut";

namespace {

// Visibility records name the devices an object is kept on; this system
// draws through OpenGL ES 2, never the fixed-function path.
const bool IS_OPENGL11 = false;
enum { DEVICE_ONLY_GL11 = 1, DEVICE_NOT_GL11 = 2 };

std::string levelFileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.erase(dot);
    return base + ".lvc";
}

bool isUnitType(const UnitProps& props, int unitType) {
    return CGameDatabase::Unit.flag && CGameDatabase::Unit[unitType] == props.typeId;
}

} // namespace

CLevelLoader::CLevelLoader(CLevel& level, Game& game, const SOptions& options)
    : m_level(level), m_game(game), m_library(level.GetObjectManager()), m_options(options) {}

bool CLevelLoader::IsMenuLevel() const { return m_options.menuLevel || m_level.IsMenuLevel(); }

short CLevelLoader::InitLoading(const std::string& path, const uint8_t* level, size_t levelSize,
                                const uint8_t* database, size_t databaseSize, bool skipEntities) {
    m_skipEntities = skipEntities;
    m_failed = false;
    m_game.Load();
    int templates = 0;
    const bool databaseOpen = m_database.Open(database, databaseSize);
    if (databaseOpen)
        templates = m_database.GetRecordsLeft();
    m_templatesDone = templates == 0;

    m_fileOpen = m_file.Read(path, level, levelSize, m_library, skipEntities);
    const int objects = m_fileOpen ? m_file.GetDeclaredCount() : -1;
    ReservePlacedIds();
    m_nextRecord = 0;
    m_levelFileName = levelFileNameOf(path);
    if (!databaseOpen)
        Fail("its game database has no readable header");
    else if (!m_fileOpen)
        Fail("its level file was refused");
    return short(objects + templates);
}

// Entities made while the level loads (the extraction buildings of
// resources placed for a player) and in play take ids from the counter:
// it goes past every id the file places before any record is applied.
void CLevelLoader::ReservePlacedIds() {
    for (const SLevelRecord& record : m_file.GetRecords()) {
        if (record.kind != SLevelRecord::ENTITY || !record.base)
            continue;
        const int id = record.base->GetInt(ComponentField::BASE_ID);
        if (id > 0 && id <= Entity::MAX_ID)
            Entity::ReserveUniqueId(id);
    }
}

void CLevelLoader::Fail(const char* reason) {
    CGameLog::error("Level \"%s\" not loaded: %s", m_levelFileName.c_str(), reason);
    m_failed = true;
    m_templatesDone = true;
    m_loadProgress = -1;
    m_file.Clear();
    m_fileOpen = false;
}

int CLevelLoader::LoadStep(float& progressStep, int total) {
    if (m_failed)
        return 0;
    if (!m_templatesDone) {
        TemplatePhase(progressStep, total);
        return m_failed ? 0 : 1;
    }
    if (m_loadProgress >= 0 && PreloadPhase())
        return 1;
    for (int i = 0; i < RECORDS_PER_STEP; ++i) {
        if (!LoadNextObject()) {
            RunDefaultLevelScript();
            return 0;
        }
    }
    return 1;
}

bool CLevelLoader::TemplatePhase(float& progressStep, int total) {
    CGameDatabase* database = m_game.GetDatabase();
    if (database && m_database.GetRecordsLeft() > 0 && !m_database.HasFailed())
        m_database.ReadRecords(*database, TEMPLATES_PER_STEP);
    if (m_database.HasFailed()) {
        // The database emptied itself: a level without templates would load
        // its terrain and markers and silently drop every entity.
        Fail("its game database was refused");
        return false;
    }
    if (m_database.GetRecordsLeft() > 0 && database)
        return true;

    m_templatesDone = true;
    m_game.FinishLoadingTemplates(m_options.alternateAttackMove);
    // Before any entity is made: Init hands each its pair's descriptor.
    if (database && m_options.clipSource && m_game.m_entityManager)
        m_game.m_entityManager->GetAnimDescriptors().RegisterTemplates(*database, *m_options.clipSource);
    RunInitScripts();
    m_level.EditLayout().hasTriggerScripts = false;
    int preloads = 0;
    if (database) {
        for (const UnitProps* props : database->GetTemplates())
            preloads += props && props->preloadRequested;
    }
    if (preloads > 0)
        progressStep = float(total + 10) * 10.0f / float(total + 2 * preloads);
    return false;
}

bool CLevelLoader::LoadScriptFile(const char* name) {
    ILevelServices& services = m_level.Services();
    std::string bytes;
    if (!services.ReadScriptFile(name, bytes))
        return false;
    if (!services.LoadScriptChunk(bytes, "")) {
        const std::string reason = std::string("its script \"") + name + "\" was refused";
        Fail(reason.c_str());
        return false;
    }
    return true;
}

void CLevelLoader::RunInitScripts() {
    ILevelServices& services = m_level.Services();
    LoadScriptFile(DEFAULT_INIT_SCRIPT);
    const LevelInfo* info = m_level.GetCurrentLevelInfo();
    if (m_failed || !info || info->script.empty())
        return;
    if (!services.LoadScriptChunk(info->script, "")) {
        Fail("its script chunk was refused");
        return;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "Obj%d_WhileOut", info->levelNumber);
    if (services.IsScriptFunctionDefined(name))
        services.StartScriptFunction(services.GetScriptFunction(name));
}

void CLevelLoader::RunDefaultLevelScript() {
    // With trigger scripts of its own a level runs without the default
    // level script, unless its script forced it.
    SLevelLayout& layout = m_level.EditLayout();
    m_level.SetPerTickFunction(-1);
    layout.wantsDefaultLevelScript = !layout.hasTriggerScripts || layout.defaultScriptForced;
    if (!layout.wantsDefaultLevelScript || !LoadScriptFile(DEFAULT_LEVEL_SCRIPT))
        return;
    ILevelServices& services = m_level.Services();
    if (services.IsScriptFunctionDefined(PER_TICK_FUNCTION))
        m_level.SetPerTickFunction(services.GetScriptFunction(PER_TICK_FUNCTION));
}

bool CLevelLoader::PreloadPhase() {
    const CGameDatabase* database = m_game.GetDatabase();
    const int count = database ? database->GetTemplateCount() : 0;
    for (int pass = 0; pass < PRELOADS_PER_STEP; ++pass) {
        if (IsMenuLevel())
            m_loadProgress = count;
        while (m_loadProgress < count && !database->GetTemplates()[size_t(m_loadProgress)]->preloadRequested)
            ++m_loadProgress;
        if (m_loadProgress >= count) {
            m_loadProgress = -1;
            return false;
        }
        const UnitProps& props = *database->GetTemplates()[size_t(m_loadProgress)];
        for (const GamePlayer* player : m_game.m_players) {
            if ((player->race & ~CTechTables::RACE_MARK) == props.race)
                Preload(props.typeId, player->id);
        }
        ++m_loadProgress;
    }
    return true;
}

// A new scene object of the template in the player's colours, left free in
// the level's cache for the first entity of the template.
void CLevelLoader::Preload(int typeId, int playerId) {
    const UnitProps* props = m_game.GetDatabase()->FindTemplate(typeId);
    const GamePlayer* player = m_game.GetPlayerById(playerId, true);
    if (!props || !player)
        return;
    CGameLog::log("<.><:><|><:><.> Preload %s player %d color %d", props->typeName ? props->typeName : "", playerId,
                  player->colour);
    CTemplateNONE preload = CTemplateNONE::ForEntity(0, quarn::core::vector3df(), playerId, props->uniqueId);
    CGameObject* object = m_level.SpawnGfxObject(preload, true);
    IGameObjectHost* host = CGameObject::GetHost();
    if (object && host && object->GetSceneNode())
        host->RecolourNode(object->GetSceneNode(), playerId);
    m_level.EditLayout().preloads.push_back({typeId, playerId});
}

int CLevelLoader::LoadNextObject() {
    if (!m_fileOpen || m_nextRecord >= m_file.GetRecords().size())
        return 0;
    SLevelRecord& record = m_file.GetRecords()[m_nextRecord++];
    switch (record.kind) {
    case SLevelRecord::OBJECT:
        ApplyObject(record);
        break;
    case SLevelRecord::SKY_BOX:
        m_level.EditLayout().skyBoxScene = record.skyBoxScene;
        m_level.EditLayout().skyBoxNode = record.skyBoxNode;
        break;
    case SLevelRecord::SPAWN_POINT:
        m_level.GetMarkers().AddSpawnPoint(std::move(record.spawnPoint));
        break;
    case SLevelRecord::WAY_POINT:
        m_level.GetMarkers().AddWayPoint(std::move(record.wayPoint));
        break;
    case SLevelRecord::CAMERA_WAY_POINT:
        m_level.GetMarkers().AddCameraWayPoint(std::move(record.cameraWayPoint));
        break;
    case SLevelRecord::TERRAIN:
        ApplyTerrain(record);
        break;
    case SLevelRecord::ENTITY:
        ApplyEntity(record);
        break;
    case SLevelRecord::IGNORED_SPAWN_POINT:
        break;
    }
    return 1;
}

void CLevelLoader::ApplyObject(SLevelRecord& record) {
    std::unique_ptr<CGameObject> object(m_library.CreateObject(std::move(record.object)));
    if (!object)
        return;
    if (record.type == ELR_TRIGGER_OBJECT && !m_level.GetLayout().hasTriggerScripts) {
        // The level script stays out when some trigger has a callback the
        // level's script really defines.
        const CTriggerComponent* trigger = dynamic_cast<const CTriggerComponent*>(object->GetComponent(ECT_TRIGGER));
        for (int kind = 0; trigger && kind < CTriggerComponent::ECB_COUNT; ++kind)
            if (trigger->GetCallback(kind) >= 0)
                m_level.EditLayout().hasTriggerScripts = true;
    }
    object->SetRecordType(record.type);
    IGameObjectHost* host = CGameObject::GetHost();
    bool visibilityCheck = true;
    if (record.type == ELR_ANIMATED_OBJECT || record.type == ELR_STATIC_OBJECT) {
        if (IGameObjectNode* shadow = object->SaveNamedNode(CGameObject::NAMED_NODE_NAMES[CGameObject::ESNN_SHADOW],
                                                            CGameObject::ESNN_SHADOW))
            shadow->SetRenderLayer(SHADOW_RENDER_LAYER);
        // The visibility component is used once here and dropped.
        if (IComponent* component = object->GetComponent(ECT_VISIBILITY)) {
            const CRecordComponent* carrier = dynamic_cast<const CRecordComponent*>(component);
            const CComponentTemplate* visibility = carrier ? carrier->GetTemplate() : nullptr;
            bool dropped = false;
            if (visibility) {
                const int device = visibility->GetInt(ComponentField::VISIBILITY_DEVICE);
                dropped = (device == DEVICE_ONLY_GL11 && !IS_OPENGL11) || (device == DEVICE_NOT_GL11 && IS_OPENGL11);
                const int layer = visibility->GetInt(ComponentField::VISIBILITY_LAYER);
                if (layer != 0 && object->GetSceneNode())
                    object->GetSceneNode()->SetRenderLayer(layer);
                visibilityCheck = !visibility->GetBool(ComponentField::VISIBILITY_EXEMPT);
            }
            object->RemoveComponent(component);
            delete component;
            if (dropped)
                return;
        }
        visibilityCheck = visibilityCheck && object->GetAnimation() != nullptr;
    } else if (record.type == ELR_TRIGGER_OBJECT) {
        visibilityCheck = false;
    } else {
        visibilityCheck = IS_OPENGL11;
    }
    // Static decoration may go into the level's static batch, which takes
    // its nodes out of the scene and the object with them: an object that
    // animates stays a level object, since its geometry moves.
    const bool batched = record.type == ELR_STATIC_OBJECT && host && host->IsStaticBatchingEnabled() &&
                         object->GetSceneNode() && !object->GetAnimation();
    if (host && object->GetSceneNode())
        host->AttachToScene(object->GetSceneNode());
    if (batched) {
        m_level.AddStaticBatchObject(object.release());
        return;
    }
    m_level.AddObject(object.release(), visibilityCheck);
}

void CLevelLoader::ApplyTerrain(SLevelRecord& record) {
    using namespace ComponentField;
    const CComponentTemplate& header = *record.terrainHeader;
    const int sizes[4] = {header.GetInt(TERRAIN_WIDTH), header.GetInt(TERRAIN_HEIGHT),
                          header.GetInt(TERRAIN_PLAY_WIDTH), header.GetInt(TERRAIN_PLAY_HEIGHT)};
    SLevelLayout& layout = m_level.EditLayout();
    std::memcpy(layout.terrainSizes, sizes, sizeof(sizes));
    // A tile is 200 units: half the playable sides either way of the origin.
    const float halfW = float(sizes[2]) * 100.f;
    const float halfH = float(sizes[3]) * 100.f;
    const float bounds[4] = {-halfW, -halfH, halfW, halfH};
    std::memcpy(layout.worldBounds, bounds, sizeof(bounds));

    layout.terrain = std::move(record.terrain);
    const CTerrainMesh& mesh = *layout.terrain;
    std::vector<int> flags = mesh.GetTileFlags();
    std::vector<float> heights = mesh.GetCornerHeights();
    float gridBounds[6];
    std::memcpy(gridBounds, mesh.GetBounds(), sizeof(gridBounds));
    if (m_game.InitTerrain(short(mesh.GetWidth()), short(mesh.GetHeight()), flags.data(), heights.data(),
                           gridBounds) != 0) {
        CGameLog::error("Level terrain of %d x %d tiles could not be built", mesh.GetWidth(), mesh.GetHeight());
    } else {
        // The border outside the playable area is scenery: the playable-area
        // clamp keeps units off it by these margins.
        m_game.m_terrain->SetPlayableSize(sizes[2], sizes[3]);
        layout.gridWidth = m_game.m_terrain->GetWidth();
        layout.gridHeight = m_game.m_terrain->GetHeight();
    }
    CreateInterfaceObjects();
}

void CLevelLoader::CreateInterfaceObjects() {
    IGameObjectHost* host = CGameObject::GetHost();
    SLevelLayout& layout = m_level.EditLayout();
    if (IsMenuLevel()) {
        // Shown by the menus, never among the level's objects.
        for (int id : MENU_MODELS) {
            std::unique_ptr<CGameObject> model(m_library.CreateObjectFromLibrary(id));
            if (host && model->GetSceneNode())
                host->AttachToScene(model->GetSceneNode());
            model->PlayAnimation(g_animBasics[ANIM_IDLE], true, false);
            model->Enable(false);
            layout.menuModels.push_back(std::move(model));
        }
        return;
    }
    PrepareEffectPools();
    for (int id : INTERFACE_OBJECTS) {
        CGameObject* marker = m_library.CreateObjectFromLibrary(id);
        m_level.AddObject(marker, false);
        if (IGameObjectNode* node = marker->GetSceneNode()) {
            node->SetRenderLayer(INTERFACE_RENDER_LAYER);
            if (host)
                host->AttachToScene(node);
        }
        layout.interfaceObjects.push_back(marker);
    }
    // The rally marker turns on its own.
    if (IAnimationComponent* animation = layout.interfaceObjects.back()->GetAnimation()) {
        const int idle = animation->FindClip(g_animBasics[ANIM_IDLE]);
        if (idle >= 0) {
            animation->PlayClip(idle);
            if (SAnimationController* controller = animation->GetController())
                controller->loop = true;
        }
    }
}

void CLevelLoader::WarmPool(int poolType) { m_level.StopAndFreePoolObject(m_level.GetPoolObject(poolType)); }

void CLevelLoader::PrepareEffectPools() {
    // The order matters only for which elements exist first; limits go on
    // before the pools they cap are warmed.
    enum { SHOT_LIMIT = 20, HEAVY_SHOT_LIMIT = 40 };
    WarmPool(28);
    WarmPool(29);
    WarmPool(30);
    m_level.SetPoolCapacity(27, SHOT_LIMIT);
    m_level.SetWarheadPoolType(8, 27);
    WarmPool(27);
    // Warhead kind -> its pool, the pool's limit (0: none) and whether it
    // is warmed now.
    static const struct {
        int warhead, pool, limit;
        bool warm;
    } warheads[] = {
        {1, 3, SHOT_LIMIT, true}, {2, 4, SHOT_LIMIT, true}, {3, 2, 0, true},  {4, 18, SHOT_LIMIT, true},
        {5, 19, SHOT_LIMIT, true}, {6, 1, 0, true},        {7, 2, 0, false},
    };
    for (const auto& w : warheads) {
        m_level.SetWarheadPoolType(w.warhead, w.pool);
        if (w.limit)
            m_level.SetPoolCapacity(w.pool, unsigned(w.limit));
        if (w.warm)
            WarmPool(w.pool);
    }
    m_level.SetPoolCapacity(2, HEAVY_SHOT_LIMIT);
    for (int pool = 6; pool <= 17; ++pool)
        m_level.SetPoolCapacity(pool, SHOT_LIMIT);
    m_level.SetPoolCapacity(23, SHOT_LIMIT);
    WarmPool(23);
    WarmPool(5);
}

void CLevelLoader::ApplyEntity(const SLevelRecord& record) {
    using namespace ComponentField;
    CGameDatabase* database = m_game.GetDatabase();
    const UnitProps* props = database ? database->FindTeplateByUniqId(record.uniqueId) : nullptr;
    const int id = record.base->GetInt(BASE_ID);
    if (!props) {
        CGameLog::error("Level entity %d names no unit template (unique id %d); not placed", id, record.uniqueId);
        return;
    }
    if (id < 0 || id > Entity::MAX_ID) {
        CGameLog::error("Level entity id %d is out of range (0 to %d); not placed", id, int(Entity::MAX_ID));
        return;
    }
    // A share of the template's maximum: above nothing, at most all of it.
    if (!std::isfinite(record.health) || record.health <= 0.f || record.health > 100.f) {
        CGameLog::error("Level entity %d has health %g%% (outside 0 to 100, 0 excluded); not placed", id,
                        double(record.health));
        return;
    }
    const quarn::core::vector3df position(record.base->GetFloat(BASE_POSITION), record.base->GetFloat(BASE_POSITION + 1),
                                          record.base->GetFloat(BASE_POSITION + 2));
    int playerId = record.playerId;
    const bool resource = CCommandTables::IsInCategory(*props, CATEGORY_RESOURCE);
    const bool energy = CCommandTables::IsInCategory(*props, CATEGORY_ENERGY_RESOURCE);
    if (resource || energy || CCommandTables::IsInCategory(*props, CATEGORY_OBJECTIVE) ||
        CCommandTables::IsInCategory(*props, CATEGORY_ATTACKABLE_PROPS)) {
        // A source placed for a player turns neutral and brings the
        // player's extraction building on it.
        const GamePlayer* owner = m_game.GetPlayerById(playerId, true);
        const int race = owner ? owner->race & ~CTechTables::RACE_MARK : 0;
        if (energy && playerId != 0 && CGameDatabase::Unit.flag) {
            quarn::core::vector2df at(position.X, position.Y);
            if (isUnitType(*props, UNIT_ENERGY_NEXUS_0))
                at += quarn::core::vector2df(200.f, 200.f);
            else if (isUnitType(*props, UNIT_ENERGY_NEXUS_90))
                at.X += 200.f;
            else if (isUnitType(*props, UNIT_ENERGY_NEXUS_270))
                at.Y += 200.f;
            if (const UnitProps* tokamak = database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_TOKAMAK], race))
                m_game.SpawnImmediately(playerId, tokamak->typeId, at, false, EXTRACTION_SPAWN_FLAGS);
            playerId = 0;
        }
        if (resource && playerId != 0 && CGameDatabase::Unit.flag) {
            if (const UnitProps* gathering = database->GetTemplateEquivalent(CGameDatabase::Unit[UNIT_GATHERING], race))
                m_game.SpawnImmediately(playerId, gathering->typeId, quarn::core::vector2df(position.X, position.Y),
                                        false, EXTRACTION_SPAWN_FLAGS);
            playerId = 0;
        }
    } else {
        GamePlayer* owner = m_game.GetPlayerById(playerId, true);
        if (!owner) {
            // A seat of the map that nobody took (three players on a map for
            // four) leaves its units out, as the map means it to; a player the
            // map has no seat for is a fault of the level.
            const LevelInfo* info = m_level.GetCurrentLevelInfo();
            if (info && playerId >= 1 && playerId <= info->playerCount)
                CGameLog::log("Level entity %d belongs to player %d, whose seat nobody took; not placed", id, playerId);
            else
                CGameLog::error("Level entity %d belongs to player %d, who is not in the match; not placed", id,
                                playerId);
            return;
        }
        const int race = owner->race & ~CTechTables::RACE_MARK;
        if (race != 0) {
            if (const UnitProps* equivalent = database->GetTemplateEquivalent(props->typeId, race))
                props = equivalent;
        } else if (props->race > 0) {
            CGameLog::debug(">>>> Set player %d as race %d", playerId, props->race);
            owner->race = props->race;
        }
    }
    EntityManager* entities = m_game.m_entityManager;
    if (!entities)
        return;
    if (id != 0 && entities->GetEntityMap().Find(id)) {
        CGameLog::error("Level entity %d placed twice; the later one is dropped", id);
        return;
    }
    // Spawned as every placed entity is, with its scene object: snapped to
    // the grid and, where the level builds scene objects, shown. Binding the
    // object starts the entity's idle clip, headless or not.
    CTemplateNONE placed;
    placed.base = *record.base;
    placed.entityProps.SetFloat(ENTITY_HEALTH, record.health);
    placed.entityProps.SetInt(ENTITY_PLAYER, playerId);
    placed.uniqueId = props->uniqueId;
    m_game.SpawnEntityWithGfx(&placed);
}

void CLevelLoader::FinishLoading() {
    m_file.Clear();
    m_fileOpen = false;
    if (m_game.m_entityManager)
        m_game.m_entityManager->AttachAllMinerals();
    m_level.CompileStaticBatch();
}
