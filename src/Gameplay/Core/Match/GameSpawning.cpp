// The match's side of entity scene objects: it creates entities and asks
// its level for their scene objects, which the level builds, caches and
// binds (IMatchHost). A level without a scene hands out none, so every
// step here allows for a null object; the entity is the same either way,
// since nothing the object does feeds back into the simulation.

#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

namespace {

// Flying units pass this far above a command centre.
const float COMMAND_CENTRE_AIR_CLEARANCE = 400.0f;
// Air height set over a square: the square's height, recorded for saves.
const int AIR_HEIGHT_MODE = 1;
// Races 2 and 3 have their own command centres.
const int OTHER_RACES[] = {2, 3};

const char* const ICON_SHEETS[] = {
    "icons_units_consortium.bsprite", // race 1
    "icons_units_myriad.bsprite",     // race 2
    "icons_units_wardens.bsprite",    // race 3
};

bool IsCommandCentre(const CGameDatabase& database, int typeId) {
    if (!CGameDatabase::Unit.flag)
        return false;
    const int commandCentre = CGameDatabase::Unit[UNIT_COMMAND_CENTER];
    if (typeId == commandCentre)
        return true;
    for (int race : OTHER_RACES) {
        const UnitProps* equivalent = database.GetTemplateEquivalent(commandCentre, race);
        if (equivalent && equivalent->typeId == typeId)
            return true;
    }
    return false;
}

} // namespace

ManagedPtr<Entity> Game::SpawnEntity(int id, int typeId, const CComponentTemplate* base,
                                     const CComponentTemplate* props) {
    using namespace ComponentField;
    const UnitProps* unitTemplate = m_database ? m_database->FindTemplate(typeId) : nullptr;
    if (!m_entityManager || !unitTemplate || !base)
        return ManagedPtr<Entity>();
    SEntitySpawn spawn;
    spawn.kinds = Entity::KindsOfTemplate(*unitTemplate);
    spawn.position.set(base->GetFloat(BASE_POSITION), base->GetFloat(BASE_POSITION + 1),
                       base->GetFloat(BASE_POSITION + 2));
    if (props) {
        spawn.health = props->GetFloat(ENTITY_HEALTH);
        spawn.ownerId = props->GetInt(ENTITY_PLAYER);
    }
    spawn.props = unitTemplate;
    ManagedPtr<Entity> entity = m_entityManager->CreateEntity(id, spawn);
    if (Entity* made = entity.get())
        made->SnapToGrid(*m_entityManager);
    return entity;
}

ManagedPtr<Entity> Game::SpawnEntityWithGfx(CTemplateNONE* objectTemplate) {
    if (!objectTemplate)
        return ManagedPtr<Entity>();
    // The level builds (or takes) the object first; binding finds it again.
    if (m_level)
        m_level->SpawnGfxObject(*objectTemplate, false);
    const UnitProps* unitTemplate = (objectTemplate->uniqueId != 0 && m_database)
                                        ? m_database->FindTeplateByUniqId(objectTemplate->uniqueId)
                                        : nullptr;
    if (!unitTemplate)
        return ManagedPtr<Entity>();

    ManagedPtr<Entity> entity = SpawnEntity(objectTemplate->GetObjectId(), unitTemplate->typeId,
                                            &objectTemplate->base, &objectTemplate->entityProps);
    Entity* made = entity.get();
    if (!made)
        return entity;
    AttachGfxToEntity(entity);

    if (m_terrain && IsCommandCentre(*m_database, made->m_props ? made->m_props->typeId : -1)) {
        const float x = made->m_position.X, y = made->m_position.Y, r = made->m_radius;
        const float height = m_terrain->GetAirUnitZ(x, y) + COMMAND_CENTRE_AIR_CLEARANCE;
        m_terrain->SetHeight(quarn::core::vector3df(x - r, y - r, 0.0f), quarn::core::vector3df(x + r, y + r, height),
                             AIR_HEIGHT_MODE, true);
    }

    const bool unit = made->IsUnit();
    if ((unit || made->IsBuilding()) && made->m_props && made->m_props->buildStats) {
        if (GamePlayer* player = GetPlayerById(made->m_playerId, true)) {
            const BuildStatsProps& cost = *made->m_props->buildStats;
            player->stats[unit ? GamePlayer::STAT_UNITS_PRODUCED : GamePlayer::STAT_BUILDINGS_PRODUCED] +=
                cost.minerals + cost.energy;
        }
    }
    return entity;
}

void Game::AttachGfxToEntity(const ManagedPtr<Entity>& entity, bool loaded) {
    Entity* e = entity.get();
    if (!e || !m_level || m_level->EntityToObj(e->GetId()))
        return;
    // Starting the idle clip changes the entity and draws from the match's
    // generator, so it happens whether or not this run shows the entity: a
    // headless run and a presented one stay in step. A loaded entity keeps
    // its saved clip: the draw was made before the save.
    const bool startIdle = !loaded && e->m_anim == -1 && m_entityManager;
    if (startIdle)
        e->SetAnim(*m_entityManager, ANIM_IDLE, true, true, true);
    CTemplateNONE objectTemplate =
        CTemplateNONE::ForEntity(0, e->m_position, e->m_playerId, e->m_props ? e->m_props->uniqueId : 0);
    CGameObject* object = m_level->SpawnGfxObject(objectTemplate, false);
    if (!object)
        return;

    // Turned to the entity's facing now, so that it does not turn in from
    // a stale rotation.
    quarn::core::quaternion facing;
    facing.rotationFromTo(quarn::core::vector3df(0.0f, -1.0f, 0.0f), e->m_direction);
    object->SetRotationQuaternion(facing);
    object->SaveState();

    m_level->AttachGfxToEntity(object, entity);

    if (!startIdle && !loaded)
        return;
    IAnimationComponent* animation = object->GetAnimation();
    if (e->m_clipId < 0 || !animation)
        return;
    animation->PlayClip(e->m_clipId);
    if (SAnimationController* controller = animation->GetController()) {
        controller->loop = e->m_animLoop != 0;
        controller->speed = e->GetCurrentAnimSpeedFactor();
    }
    animation->Update(1);
}

void Game::RemoveGfxFromEntity(const ManagedPtr<Entity>& entity) {
    const Entity* e = entity.get();
    if (!e || !m_level)
        return;
    if (CGameObject* object = m_level->EntityToObj(e->GetId()))
        m_level->FreeGfx(object, false, true);
}

const char* Game::GetIconsUnitsSpriteName() const {
    int index;
    if (const GamePlayer* local = GetPlayerById(m_mainPlayerId, true)) {
        index = ((local->race & ~CTechTables::RACE_MARK) - 1) & ~CTechTables::RACE_MARK;
    } else {
        const int race = m_host ? m_host->GetLoadingParameters().localRaceMinusOne : 0;
        index = race & ~CTechTables::RACE_MARK;
    }
    const int count = int(sizeof(ICON_SHEETS) / sizeof(ICON_SHEETS[0]));
    return ICON_SHEETS[(index >= 0 && index < count) ? index : 0];
}
