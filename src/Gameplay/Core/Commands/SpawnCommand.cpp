// Spawn: how every new entity enters a match. The free spot is searched on
// the terrain's fine grid around the requested point: the centre cell first,
// then a square spiral that starts five cells down and left of it, at
// (59, 59), so that a unit leaving a building appears beside its corner
// rather than inside it. Gathering buildings stand where they were asked
// to, on their resource, whatever the grid says.
//
// The new entity's first order: with a rally target set by the production
// queue, workers follow it and fighters attack-follow it; otherwise, with a
// destination, workers get a Move and the others an AttackArea, both run at
// once. The entity manager's last spawned handle always names the result
// (empty when nothing came out), for callers that need the entity itself.

#include "Gameplay/Core/Commands/CommandEffects.h"

#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Terrain/Grid/Melc.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

namespace {

enum {
    CENTRE_CELL = TerrainGrid::FINE_GRID_SIDE / 2,
    SPIRAL_START = CENTRE_CELL - 5,
    LAST_CELL = TerrainGrid::FINE_GRID_SIDE - 1,
    // Numbered groups of the commander, 0 the local selection.
    LAST_GROUP = 99
};
const float kHalfCell = TerrainGrid::FINE_CELL_SIZE * 0.5f;
const float kFootprintToRadius = 100.0f;
// The alert a new unit raises for its owner.
const int kAlertUnitReady = 1;

// The first free cell of the search, false when the spiral leaves the grid.
bool FindFreeCell(Terrain& terrain, int& cx, int& cy) {
    Melc walker;
    walker.Start(SPIRAL_START, SPIRAL_START);
    cx = CENTRE_CELL;
    cy = CENTRE_CELL;
    while (!terrain.CheckFineTileEmptyFromCoord(cx, cy)) {
        walker.NextPoint(cx, cy, 1);
        if (cx < 0 || cy < 0 || cx > LAST_CELL || cy > LAST_CELL)
            return false;
    }
    return true;
}

bool IsMutedUnit(int typeId) {
    if (!CGameDatabase::Unit.flag)
        return false;
    return typeId == CGameDatabase::Unit[UNIT_EARTHSHAKER] || typeId == CGameDatabase::Unit[UNIT_ESCHATON_UNIT] ||
           typeId == CGameDatabase::Unit[UNIT_BATTLEMITE];
}

// The new ground unit takes the next slot of the tick's collision snapshot,
// so that units spawned in the same tick see one another.
void AddToSnapshot(Game& game, const ManagedPtr<Entity>& handle) {
    Entity& e = *handle;
    if (!e.IsUnit() || e.m_layer != EML_GROUND)
        return;
    const int slot = game.m_unitSnapshotCount;
    if (slot < 0 || slot >= Game::UNIT_SNAPSHOT_SIZE) {
        CGameLog::warning("Spawn: the unit snapshot is full; entity %d joins it next tick", e.m_id);
        return;
    }
    const float* bounds = game.m_terrain ? game.m_terrain->GetBounds() : nullptr;
    const float originX = bounds ? bounds[0] : 0.f, originY = bounds ? bounds[1] : 0.f;
    Game::SUnitSnapshot& record = game.m_unitSnapshot[slot];
    record.x = e.m_position.X;
    record.y = e.m_position.Y;
    record.fineX = float(int((e.m_position.X - originX) / float(TerrainGrid::FINE_CELL_SIZE)));
    record.fineY = float(int((e.m_position.Y - originY) / float(TerrainGrid::FINE_CELL_SIZE)));
    record.fineHalfSize = e.m_microHalfSize;
    e.m_snapshotIndex = slot;
    game.m_entityManager->SetSnapshotHandle(slot, handle);
    game.m_unitSnapshotCount = slot + 1;
}

// Follows the rally target: a worker walks after it, any other unit
// attack-follows it.
void GiveRallyOrder(Game& game, const ManagedPtr<Entity>& handle, const ManagedPtr<Entity>& target) {
    Entity& e = *handle;
    if (e.IsWorker()) {
        e.ResetActions();
        ActionFollow* follow = new ActionFollow(target->m_id);
        e.PushAction(follow);
        follow->Start();
        return;
    }
    SActionRequest request;
    request.type = ACTION_FOLLOW_ATTACK_AREA;
    request.entity = handle;
    request.value = target->m_id;
    Action* order = game.m_level ? game.m_level->CreateAction(request) : nullptr;
    if (order) {
        e.ResetActions();
        e.PushAction(order);
        return;
    }
    // Without the attack-follow order, an attack-move to where the target stands.
    ICommander* commander = game.m_commander;
    Command* move = commander ? commander->GetStaticCommand("AttackArea", Command::FLAG_GAME_LOGIC) : nullptr;
    if (quarn::core::vector3df* to = move ? move->PositionValue(0) : nullptr) {
        *to = target->m_position;
        move->Entities().AddEntity(e.m_id);
        commander->Execute(*move, game.m_time);
    }
}

void GiveFirstMove(Game& game, Entity& e, const quarn::core::vector3df& destination) {
    ICommander* commander = game.m_commander;
    const char* kind = e.IsWorker() ? "Move" : "AttackArea";
    Command* move = commander ? commander->GetStaticCommand(kind, Command::FLAG_GAME_LOGIC) : nullptr;
    quarn::core::vector3df* to = move ? move->PositionValue(0) : nullptr;
    if (!to)
        return;
    *to = destination;
    move->Entities().AddEntity(e.m_id);
    commander->Execute(*move, game.m_time);
}

} // namespace

void ProductionCommands::Spawn(Command& command, Game& game) {
    CommandParamList& params = command.Params();
    int32_t* result = params.HasResult() ? params.IntValue(-1) : nullptr;
    if (result)
        *result = 0;
    EntityManager* manager = game.m_entityManager;
    if (!manager)
        return;
    manager->m_lastSpawned = ManagedPtr<Entity>();

    const int32_t* typeSlot = params.IntValue(0);
    const quarn::core::vector3df* pointSlot = params.PositionValue(1);
    const UnitProps* unit = typeSlot && game.GetDatabase() ? game.GetDatabase()->FindTemplate(*typeSlot) : nullptr;
    if (!unit || !pointSlot || !game.m_terrain) {
        CGameLog::error("Spawn: template %d cannot be spawned here", typeSlot ? int(*typeSlot) : -1);
        return;
    }
    const quarn::core::vector3df point = *pointSlot;
    Terrain& terrain = *game.m_terrain;

    terrain.CreateFineMatrix(game, quarn::core::vector3df(point.X, point.Y, 0.f),
                             int(unit->footprint * kFootprintToRadius), ManagedPtr<Entity>());
    int cx = 0, cy = 0;
    if (!FindFreeCell(terrain, cx, cy))
        return;
    const float* window = terrain.GetFineWindow();
    const float x = window[0] + float(cx) * float(TerrainGrid::FINE_CELL_SIZE) + kHalfCell;
    const float y = window[1] + float(cy) * float(TerrainGrid::FINE_CELL_SIZE) + kHalfCell;

    const int32_t* wantedId = params.IntValue(6);
    const int id = wantedId && *wantedId != 0 && !manager->FindEntity(*wantedId) ? *wantedId : 0;

    quarn::core::vector3df position;
    if (Entity::KindsOfTemplate(*unit) & (1u << EEK_GATHERING_BUILDING)) {
        position = point;
    } else {
        const bool air = unit->movement && unit->movement->layer == EML_AIR;
        position.set(x, y, air ? terrain.GetAirUnitZ(x, y) : terrain.GetGroundUnitZ(x, y));
    }

    CTemplateNONE objectTemplate = CTemplateNONE::ForEntity(id, position, command.GetPlayerId(), unit->uniqueId);
    objectTemplate.entityProps.SetFloat(ComponentField::ENTITY_HEALTH, 100.f);
    const ManagedPtr<Entity> handle = game.SpawnEntityWithGfx(&objectTemplate);
    Entity* e = handle.get();
    if (!e) {
        CGameLog::error("Spawn: template %d made no entity", int(unit->typeId));
        return;
    }
    AddToSnapshot(game, handle);
    e->SetPlayer(*manager, command.GetPlayerId(), true);
    terrain.UpdateEntity(game, handle);

    const bool* inPlace = params.BooleanValue(4);
    const quarn::u32 quiet = Command::FLAG_UNCHECKED | Command::FLAG_SCRIPT;
    if (inPlace && *inPlace) {
        e->m_constructionLeft = unit->buildStats ? unit->buildStats->buildTime : 0;
        e->SetAnim(*manager, ANIM_CONSTRUCTION, true, true, true);
        SActionRequest request;
        request.type = ACTION_SELF_CONSTRUCT;
        request.entity = handle;
        if (Action* construct = game.m_level ? game.m_level->CreateAction(request) : nullptr) {
            e->PushBehavior(construct);
            construct->Start();
        }
        if (game.m_level)
            game.m_level->PlaySoundEvent("sfx_screamer_maggots", e->m_position, false);
    } else if (CommandRules::IsLocal(command, game) && !(command.GetFlags() & quiet) && !game.m_transforming &&
               game.m_level) {
        if (!IsMutedUnit(unit->typeId))
            game.m_level->PlayCommandSound(command.GetName(), e->m_id);
        game.m_level->AddAlert(kAlertUnitReady, e->m_id, game.m_time, e->m_position);
    }

    const int32_t* group = params.IntValue(3);
    if (group && *group >= 0 && *group <= LAST_GROUP && game.m_commander) {
        if (EntityList* list = game.m_commander->GetSelectionList(*group))
            list->AddEntity(e->m_id);
        if (*group == 0)
            CommandRules::RefreshCommandPanel(game);
    }
    const ManagedPtr<Entity> rally = manager->m_spawnRallyEntity;
    const quarn::core::vector3df* destination = params.PositionValue(2);
    if (rally) {
        GiveRallyOrder(game, handle, rally);
    } else if (destination && !(destination->X == -1.f && destination->Y == -1.f && destination->Z == -1.f)) {
        GiveFirstMove(game, *e, *destination);
    }
    // The first order may have run commands of its own; the entity is still
    // the one the handle names, or gone.
    if (Entity* made = handle.get()) {
        const int32_t* health = params.IntValue(5);
        if (health && *health != 0)
            made->SetHealth(float(*health));
        if (result)
            *result = made->m_id;
    }
    manager->m_lastSpawned = handle;
}
