// One entity's pass in the match tick, after the commander moved it.
//
// The simulation half settles the entity on the ground, records it in the
// terrain's occupancy and sight and sets its visible flag; it is all a
// headless match runs. Of the entity's logic state it changes only the
// ground height and the facing of units without a turret, and a stealthed
// entity leaves the selection of every player that regards it as an enemy:
// for all players alike and with or without a scene object, since the
// selections are synced state that commands read on every peer.
//
// The scene half brings the entity's scene object, when it has one, into
// line: on-screen flag, freezing of enemy buildings under fog, stealth
// transparency and warning pulses, construction sink, flyer shadows,
// position, animation, body, turret and shield, and the selection marker.
// Off-screen and frozen objects stop early, so the presentation work is
// spent on what is seen. Every node and component it touches is optional.

#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <algorithm>
#include <cmath>

namespace {

typedef quarn::core::vector3df vector3df;
typedef quarn::core::quaternion quaternion;

// Alpha of a stealthed entity as its owner's allies see it, and as enemies do.
const quarn::u8 kAlphaSeen = 150;
const quarn::u8 kAlphaStealthed = 30;
const int kTransparencyLayer = -16000;
const int kShieldLayer = -17000;
// The red warning pulse of an empty resource building or a ticking bomb.
const int kPulsePeriod = 3000;
const int kMinBombPulsePeriod = 300;
const float kPulseDepth = 55.f;
const int kNaturalStealthSpecial = 2;
const int kShieldFade = 400;
const float kShieldMinScale = 0.03f;
const char* const kPartNodes[Entity::PART_COUNT] = {"right_1", "right_2", "left_1", "left_2"};

// Halfway from the current rotation toward the target, every tick.
quaternion Halfway(const quaternion& from, const quaternion& to) {
    quaternion q;
    q.slerp(from, to, 0.5f);
    return q;
}

quaternion FromTo(const vector3df& from, const vector3df& to) {
    quaternion q;
    q.rotationFromTo(from, to);
    return q;
}

bool FollowsTerrain(const Entity& e) {
    if (!e.m_props || !CCommandTables::sCategory.flag)
        return false;
    const int n = CCommandTables::sCategory[CATEGORY_FOLLOW_TERRAIN];
    return n >= 0 && n < 32 && ((e.m_props->categoryMask >> n) & 1u);
}

bool HasTurretWeapon(const Entity& e) {
    if (!e.m_props)
        return false;
    for (const WeaponProps* weapon : e.m_props->weapons)
        if (weapon && weapon->turret)
            return true;
    return false;
}

bool HasNaturalStealth(const Entity& e) {
    return e.m_props && (e.m_props->specialIndex[0] == kNaturalStealthSpecial ||
                         e.m_props->specialIndex[1] == kNaturalStealthSpecial);
}

// A refinery or energy building whose source is gone (or spent) warns.
bool IsEmptyResourceBuilding(const Entity& e) {
    const Entity* source = e.m_attached.get();
    if (e.IsRefinery())
        return !source;
    if (e.IsEnergyBuilding())
        return !source || source->m_health <= 0.f;
    return false;
}

// A third of the bomb's time, halved past its first third and quartered
// past its second, never below 300 ms.
int BombPulsePeriod(const Action& bomb) {
    int period = bomb.GetTotalTime() / 3;
    const float left = bomb.GetTimeLeftFactor();
    if (left < 1.f / 3.f)
        period /= 4;
    else if (left < 2.f / 3.f)
        period /= 2;
    return std::max(period, kMinBombPulsePeriod);
}

void ShowNode(IGameObjectNode* node, bool visible) {
    if (node)
        node->SetVisible(visible);
}

void DeselectFromEnemies(const Game& game, const Entity& e) {
    for (int i = 0; i < game.m_playerCount && i < (int)game.m_players.size(); ++i) {
        const GamePlayer* player = game.m_players[(size_t)i];
        if (player && player->group && player->group->IsEntityInList(e.m_id) && e.IsEnemyByIndex(game, i))
            player->group->RemoveEntity(e.m_id);
    }
}

} // namespace

void Game::UpdateEntity(const ManagedPtr<Entity>& handle, quarn::u32 dt, bool alive) {
    (void)dt;
    Entity* e = handle.get();
    if (!e)
        return;

    // Ground units stand on the terrain; flyers, jumpers and objectives keep
    // their height. The normal tilts the bodies and shadows of those that
    // follow the ground or leave it.
    quarn::core::vector3df position = e->m_position;
    quarn::core::vector3df normal(0.f, 0.f, 0.f);
    if (m_terrain) {
        const float ground = m_terrain->GetGroundUnitZ(position.X, position.Y);
        if (FollowsTerrain(*e) || e->m_layer == EML_AIR || e->m_jumping)
            normal = m_terrain->GetLastNormal();
        if (e->m_layer == EML_GROUND && !e->m_jumping && !e->IsObjective())
            position.Z = ground;
    }
    e->m_position = position;

    // Without a turret the body itself turns to the aim.
    if (!HasTurretWeapon(*e) && e->m_faceWeaponDir) {
        e->m_faceWeaponDir = 0;
        e->m_direction = quarn::core::vector3df(e->m_weaponDirection.X, e->m_weaponDirection.Y, 0.f);
    }

    if (alive && m_terrain)
        m_terrain->UpdateEntity(*this, handle);
    UpdateFOWVisible(handle);
    if (alive && e->m_stealthed)
        DeselectFromEnemies(*this, *e);

    if (m_level)
        UpdateEntityObject(handle, normal);
}

void Game::UpdateEntityObject(const ManagedPtr<Entity>& handle, const vector3df& normal) {
    Entity* e = handle.get();
    CGameObject* object = m_level->EntityToObj(e->m_id);
    if (!object)
        return;
    const int wasOnScreen = object->GetOnScreen();
    const bool inView = e->m_visible && m_level->CheckVisibleInTerrain(e->m_position.X, e->m_position.Y);
    object->SetOnScreen(inView ? 1 : 0);

    object = UpdateFreezing(handle, object);
    if (!object || object->GetOnScreen() == 0 || object->IsFrozen())
        return;
    ++m_onScreenCount;

    UpdateObjectTransparency(*e, *object);
    float drawnZ = e->m_position.Z;
    IGameObjectNode* node = object->GetSceneNode();
    const bool underConstruction = e->m_constructionLeft != 0;
    // A building rises out of the ground as it is built.
    if (underConstruction && e->m_anim != ANIM_CONSTRUCTION && node) {
        const quarn::core::aabbox3df box = node->GetBoundingBox();
        drawnZ -= (1.f - e->GetConstructionTimeRatio()) * (box.MaxEdge.Z - box.MinEdge.Z);
    }
    if (e->m_layer == EML_AIR || e->m_jumping) {
        if (IGameObjectNode* shadow = object->SaveNamedNode("shadow", CGameObject::ESNN_SHADOW)) {
            const float ground = m_terrain ? m_terrain->GetGroundUnitZ(e->m_position.X, e->m_position.Y) : 0.f;
            m_level->PlaceGroundShadow(*object, *shadow, normal, ground - e->m_position.Z);
            if (e->m_health <= 0.f)
                shadow->SetVisible(false);
        }
    }
    object->SetPosition(vector3df(e->m_position.X, e->m_position.Y, drawnZ));
    UpdateObjectAnimation(*e, *object);
    UpdateObjectOrientation(*e, *object, normal);

    // An object coming into view starts where it is, not where it was last drawn.
    if (wasOnScreen == 0)
        object->SaveState();

    EntityList* selection = m_selection ? m_selection->GetCurrentSelection() : nullptr;
    const bool selected = selection && selection->IsEntityInList(e->m_id);
    // A cloaked enemy shows no target marker either.
    if (e->m_stealthed && e->IsEnemyByPlayerId(*this, m_mainPlayerId))
        e->m_highlighted = 0;
    if ((selected || e->m_highlighted) && m_level->CheckVisible(object))
        m_level->UpdateSelectedObject(handle, object);
    e->m_highlighted = 0;
}

// An enemy building is remembered under the fog once it has been seen; an
// object still marked freezable whose entity is no longer an enemy building
// is handed to the level as a remembered image and the entity gets a fresh
// one. Returns the object to go on with (null when none is left).
CGameObject* Game::UpdateFreezing(const ManagedPtr<Entity>& handle, CGameObject* object) {
    Entity* e = handle.get();
    if (e->IsBuilding() && e->m_playerId != m_mainPlayerId) {
        object->SetFreezable(true);
        if (m_fogOfWar && m_level->IsDebugFogEnabled()) {
            if (e->m_visible)
                object->EnableFreeze(true);
            if (object->IsFreezeEnabled())
                object->SetFrozen(!e->m_visible);
        } else if (object->IsFreezeEnabled()) {
            object->SetFrozen(false);
        }
        return object;
    }
    if (!object->IsFreezable())
        return object;
    m_level->AddFrozenObject(handle);
    RemoveGfxFromEntity(handle);
    AttachGfxToEntity(handle);
    CGameObject* fresh = m_level->EntityToObj(e->m_id);
    if (fresh)
        fresh->SetOnScreen(object->GetOnScreen());
    return fresh;
}

void Game::UpdateObjectTransparency(const Entity& e, CGameObject& object) {
    const bool empty = IsEmptyResourceBuilding(e);
    const Action* bomb = !empty && e.IsBuilding() ? e.FindBehaviorByType(ACTION_TIMED_BOMB) : nullptr;
    if (empty || bomb) {
        const int period = bomb ? BombPulsePeriod(*bomb) : kPulsePeriod;
        const int v = int(std::fabs(object.GetSinPulse((unsigned int)period)) * kPulseDepth);
        const quarn::u8 red[4] = {255, quarn::u8(155 - v), quarn::u8(155 - v), 255};
        m_level->MakeObjectTransparent(&object, red, 0, false);
        return;
    }
    if (e.m_stealthed || HasNaturalStealth(e)) {
        const bool ownSide = e.m_playerId == m_mainPlayerId || !e.m_stealthed;
        const quarn::u8 tint[4] = {255, 255, 255, ownSide ? kAlphaSeen : kAlphaStealthed};
        if (m_level->MakeObjectTransparent(&object, tint, kTransparencyLayer, true))
            ShowNode(object.SaveNamedNode("shadow", CGameObject::ESNN_SHADOW), false);
        return;
    }
    if (m_level->RestoreObjectTransparent(&object))
        ShowNode(object.SaveNamedNode("shadow", CGameObject::ESNN_SHADOW), true);
}

// Clips, their loop and speed; a construction clip shows the building's
// progress, and a refinery works faster with more gatherers.
void Game::UpdateObjectAnimation(const Entity& e, CGameObject& object) {
    IAnimationComponent* animation = object.GetAnimation();
    if (!animation)
        return;
    SAnimationController* animator = animation->GetController();
    if (e.m_clipId >= 0 && (!animator || animator->clipId != e.m_clipId)) {
        animation->PlayClip(e.m_clipId);
        animator = animation->GetController();
        if (animator)
            animator->loop = e.m_animLoop != 0;
    }
    const float speed = e.GetCurrentAnimSpeedFactor();
    if (animator)
        animator->speed = speed;
    const bool underConstruction = e.m_constructionLeft != 0;
    if (underConstruction && e.m_anim == ANIM_CONSTRUCTION) {
        if (animator)
            animator->loop = false;
        const int buildTime = e.m_props && e.m_props->buildStats ? e.m_props->buildStats->buildTime : 0;
        animation->SetCurrentAnimationTime(int(e.GetConstructionTimeRatio() * float(buildTime) * speed));
    }
    if (e.m_health > 0.f && !underConstruction && e.IsRefinery() && animator)
        animator->speed = speed * float(e.m_storedWorkerHealth.size()) + 0.1f;
}

void Game::UpdateObjectOrientation(const Entity& e, CGameObject& object, const vector3df& normal) {
    const vector3df facing = e.m_direction;
    IGameObjectNode* node = object.GetSceneNode();
    if (node && e.IsOfUnitType(UNIT_ANNIHILATOR)) {
        for (int i = 0; i < Entity::PART_COUNT; ++i) {
            IGameObjectNode* part = node->FindNode(kPartNodes[i]);
            if (!part)
                continue;
            const vector3df from(e.m_partDirections[i].X, e.m_partDirections[i].Y, 0.f);
            part->SetRotation(Halfway(part->GetRotation(), FromTo(from, facing)));
        }
    }

    if (HasTurretWeapon(e)) {
        IGameObjectNode* body = object.SaveNamedNode("body_ctrl", CGameObject::ESNN_BODY_CTRL);
        IGameObjectNode* turret = object.SaveNamedNode("turret_ctrl", CGameObject::ESNN_TURRET_CTRL);
        const vector3df& aim = e.m_weaponDirection;
        const float reach = std::sqrt(aim.X * aim.X + aim.Y * aim.Y);
        const quaternion yaw = FromTo(vector3df(aim.X, aim.Y, 0.f), vector3df(facing.X, facing.Y, 0.f));
        const quaternion pitch = FromTo(vector3df(0.f, -reach, aim.Z), vector3df(0.f, -reach, 0.f));
        if (body && turret) {
            body->SetRotation(Halfway(body->GetRotation(), yaw));
            turret->SetRotation(Halfway(turret->GetRotation(), pitch));
        } else if (body) {
            body->SetRotation(Halfway(body->GetRotation(), yaw * pitch));
        }
    }

    if (e.IsOfUnitType(UNIT_AEGIS)) {
        IGameObjectNode* shield = object.SaveNamedNode("shield", CGameObject::ESNN_SHIELD);
        if (!shield)
            return;
        if (!e.m_invincible) {
            float scale = object.SetTransition(0.f, kShieldFade);
            if (scale < kShieldMinScale) {
                shield->SetVisible(false);
                scale = kShieldMinScale;
            }
            shield->SetScale(vector3df(scale, scale, scale));
            return;
        }
        shield->SetRenderLayer(kShieldLayer);
        m_level->FaceShieldToCamera(object, *shield);
        shield->SetVisible(true);
        const float scale = object.SetTransition(1.f, kShieldFade);
        shield->SetScale(vector3df(scale, scale, scale));
        return;
    }

    if (!e.IsUnit() && !e.IsOfUnitType(UNIT_MEGAMITE))
        return;
    quaternion q = FromTo(facing, vector3df(0.f, -1.f, 0.f));
    if (FollowsTerrain(e))
        q = FromTo(normal, vector3df(0.f, 0.f, 1.f)) * q;
    q.normalize();
    object.SetRotationQuaternion(Halfway(object.GetRotationQuaternion(), q));
}
