/*
 * Carries a match entity from spawn to removal. Init takes the template and spawn data, sets size
 * and health, files the entity under its owner and adds the behaviours of its specials; Update
 * then advances timers, animation, orders, behaviours and building upkeep by one tick. Orders form
 * a stack in m_actions whose front is the current one, while m_behaviors run side by side. Many
 * rules read m_props and m_kinds, so both must be set before sizes or attachments are worked out.
 * Damage that uses up m_health leads to a death order, whereas DestroyEntity removes the entity
 * outright.
 */
#include "Gameplay/Core/Entities/Entity.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/CEntityPool.h"
#include "Gameplay/Core/Match/EnemyUnits.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/IEntitySounds.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Log/CGameLog.h"

#include "quarn/core/quarnMath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

// Entity rules in one place: set-up, the per-tick update, combat and the
// animation state. Everything the update computes stays in single
// precision with the truncations written out, since every peer must reach
// the same bits. An entity may be removed by anything it runs (an order
// that kills its own unit); the update is bracketed by the manager
// (BeginEntityUpdate / EndEntityUpdate), which then defers the deletion, and
// after every run the update checks whether it still may go on.

int Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;

// The position in this table is the E_ANIM_BASICS value, so the order must follow the enum. The
// texts serve twice: CAnimDescriptorTable::Add looks for them inside clip names, and
// PlayAttackSound puts them into event names, such as sfx_tank_attack for a type named Tank.
const char* const g_animBasics[E_ANIM_BASICS_COUNT] = {
    "idle",         // ANIM_IDLE
    "attack",       // ANIM_ATTACK
    "death",        // ANIM_DEATH
    "walk",         // ANIM_WALK
    "gather",       // ANIM_GATHER
    "construction", // ANIM_CONSTRUCTION
    "jump",         // ANIM_JUMP
    "selfdestruct", // ANIM_SELFDESTRUCT
    "range",        // ANIM_RANGE
    "transform",    // ANIM_TRANSFORM
    "destroyed",    // ANIM_DESTROYED
    "onsmoke",      // ANIM_ONSMOKE
    "onfire",       // ANIM_ONFIRE
    "flash",        // ANIM_FLASH
    "puke",         // ANIM_PUKE
};
// This catches a missing or extra name, not two names in the wrong order.
static_assert(sizeof(g_animBasics) / sizeof(g_animBasics[0]) == E_ANIM_BASICS_COUNT, "one name per kind");

namespace {

// Both results mean that the action is over and that the entity deletes it; Update and
// UpdateBehaviors treat them alike.
bool IsFinished(int result) {
    return result == Action::E_RESULT_FINISHED || result == Action::E_RESULT_DONE;
}

// The kinds that hold back a request for idle until their clip has run out, unless it was started
// as interruptible, and that bring a sound of their own in SetAnim.
bool IsAttackAnim(int kind) { return kind == ANIM_ATTACK || kind == ANIM_RANGE; }

// The target searches look two tiles beyond the longer weapon range, held between these limits: a
// range of 1 gives 5 tiles, 6 gives 8 and 12 gives 10.
const int kMaxSearchTiles = 10;
const int kMinSearchTiles = 5;
// Distance per axis beyond which a candidate is dropped before its squared distance is worked out.
const float kSearchBox = 3000.f;
const int kBuildingRegenPulse = 1500;
// This and the other Flag constants down to kAegisShieldFlag are positions in
// GamePlayer::upgradeFlags and are read through HasUpgradeFlag.
const int kRegenUpgradeFlag = 17;
const int kHellbreakerWeaponFlag = 3;
const int kLancerSpeedFlag = 4;
const float kLancerSpeedBonus = 0.125f;
const int kShockerTransformFlag = 9;
const int kGuardianTransformFlag = 13;
const int kAegisShieldFlag = 14;
const int kAccelerationThreshold = 100;
// Fields and energy sources closer than this feed a refinery or energy building.
const float kAttachRangeSq = 200.f * 200.f;
// Special kinds: regeneration buff (1 and 4), natural stealth, stealth detector.
const int kSpecialRegen = 1;
const int kSpecialNaturalStealth = 2;
const int kSpecialStealthDetector = 3;
const int kSpecialRegenToo = 4;
const int kStealthDetectorExtraRange = 3;
// The command a worker building runs when its field is exhausted, and the
// flag of commands the simulation issues itself.
const char* const kGoMegamiteCommand = "GoMegamite";

// The idle alert of the local player's workers: after 30 s idle, at most
// every 40 s, and not in the first minute of a match.
const int kIdleAlertAfterMs = 30000;
const int kIdleAlertSpacingMs = 40000;
const int kIdleAlertNotBeforeMs = 60000;
const unsigned int kSimulationCommandFlag = 0x10000000;
// A death order's value that plays the death without moving to the dead list.
const int kDeathInPlace = 1;
// Achievement of the local player for destroying a building.
const int kBuildingKillAchievement = 47;

// Height is left out, so an air unit is as near as the ground point below it. The result is
// squared; callers compare it with a squared reach or with another squared distance and need no
// root.
float DistanceSq2D(const Entity& a, const Entity& b) {
    const float dx = a.m_position.X - b.m_position.X;
    const float dy = a.m_position.Y - b.m_position.Y;
    return dx * dx + dy * dy;
}

// Ground (layer 0) and air ranges of the template's weapons, -1 where none;
// the second weapon overrides the first on the same layer.
void WeaponRanges(const UnitProps* props, int& ground, int& air) {
    // Nothing is written for a layer without a weapon, so the caller must start both values at -1,
    // as the target searches do. Two ground weapons with ranges 6 and 4 leave ground at 4: the
    // later one counts, not the longer.
    if (!props)
        return;
    for (const WeaponProps* weapon : props->weapons) {
        if (!weapon)
            continue;
        (weapon->targetLayer != 0 ? air : ground) = weapon->range;
    }
}

// Index 0 to 2 of the upgrade class (infantry, vehicle, air), -1 none.
int UpgradeClass(const Entity& e) {
    // The first match decides, so an entity with several of these kinds counts as the earliest one
    // tested. In GamePlayer::upgradeLevels, twice the index is the attack level and the entry
    // after it the armour level, as ComputeDamage reads them.
    if (e.IsOfKind(EEK_INFANTRY))
        return 0;
    if (e.IsOfKind(EEK_VEHICLE))
        return 1;
    if (e.IsOfKind(EEK_AIR))
        return 2;
    return -1;
}

// A missing player or an index outside the array counts as not having the upgrade, so callers can
// pass on what GetPlayerById returned without a check.
bool HasUpgradeFlag(const GamePlayer* player, int flag) {
    return player && flag >= 0 && flag < GamePlayer::UPGRADE_FLAG_COUNT && player->upgradeFlags[flag];
}

} // namespace

// An id of 0 asks for a number from NextUniqueId; another id is kept as given. In m_targetId,
// m_clipId and m_anim, -1 stands for none. Template, kinds and health stay empty until Init fills
// them, so before that the entity is of no kind and has no size.
Entity::Entity(int id)
    : m_id(id != 0 ? id : NextUniqueId()),
      m_faceWeaponDir(0),
      m_jumping(0),
      m_snapshotIndex(0),
      m_flag0(0),
      m_targetId(-1),
      m_highlighted(0),
      m_aiWord1(0),
      m_aiWord2(0),
      m_gatherCapacity(0),
      m_weaponCooldown(0),
      m_attackPause(0),
      m_visible(0),
      m_playerId(0),
      m_kinds(0),
      m_direction(0.f, -1.f, 0.f),
      m_weaponDirection(0.f, 0.f, 0.f),
      m_position(0.f, 0.f, 0.f),
      m_aggressionTimer(-1),
      m_busy(0),
      m_invincible(0),
      m_ignored(0),
      m_hidden(0),
      m_blocked(0),
      m_health(0.f),
      m_maxHealth(0.f),
      m_regenTimer(0),
      m_actionByte(0),
      m_stealthed(0),
      m_stealthProgress(0.f),
      m_stealthValue(0),
      m_holdPosition(0),
      m_layer(0),
      m_armorBonus(0),
      m_damageBonus(0),
      m_clipId(-1),
      m_queuedAnim(ANIM_IDLE),
      m_animTime(0),
      m_clipIndex(0),
      m_halfSize(0),
      m_radius(0.f),
      m_microHalfSize(0),
      m_microX(0),
      m_microY(0),
      m_constructionLeft(0),
      m_rallyPoint(-1.f, -1.f, -1.f),
      m_speed(0.f),
      m_reloadBonus(0),
      m_speedBonus(0),
      m_exitCounter1(1),
      m_exitCounter2(1),
      m_pendingType(0),
      m_beingRepaired(0),
      m_animLoop(0),
      m_queuedAnimLoop(0),
      m_attackAnimInterruptible(0),
      m_visionTile(-1),
      m_anim(-1),
      m_blinkStart(0),
      m_attackSound(0),
      m_sound(0),
      m_animDescriptor(nullptr),
      m_props(nullptr) {}

// The byte count is passed on because the pool serves blocks of exactly one entity's size; an
// object of a derived class with another size then comes from the heap.
void* Entity::operator new(std::size_t bytes) { return CEntityPool::Allocate(bytes); }

void Entity::operator delete(void* memory) { CEntityPool::Free(memory); }

Entity::~Entity() {
    // The entity owns its actions. They are deleted here, in the body, while the entity's members
    // still exist for their destructors.
    ResetBehaviors();
    ResetActions();
}

// Translates the template's category mask into kind bits. The category numbers come from
// CCommandTables::sCategory, so the mask cannot be used directly: if CATEGORY_BUILDING has number
// 4, bit 4 of the mask sets bit EEK_BUILDING of the result. With the flag of sCategory unset there
// are no numbers to go by, and the result is no kind.
quarn::u32 Entity::KindsOfTemplate(const UnitProps& props) {
    static const struct {
        E_CATEGORY_TYPE category;
        E_ENTITY_KIND kind;
    } kKinds[] = {
        {CATEGORY_OBJECTIVE, EEK_OBJECTIVE},
        {CATEGORY_ATTACKABLE_PROPS, EEK_ATTACKABLE_PROPS},
        {CATEGORY_RESOURCE, EEK_RESOURCE},
        {CATEGORY_ENERGY_RESOURCE, EEK_ENERGY_RESOURCE},
        {CATEGORY_BUILDING, EEK_BUILDING},
        {CATEGORY_UNIT, EEK_UNIT},
        {CATEGORY_GATHERING_BUILDING, EEK_GATHERING_BUILDING},
        {CATEGORY_ENERGY_BUILDING, EEK_ENERGY_BUILDING},
        {CATEGORY_TURRET, EEK_TURRET},
        {CATEGORY_GATHERER_UNIT, EEK_WORKER},
        {CATEGORY_INFANTERY, EEK_INFANTRY},
        {CATEGORY_VEHICLE, EEK_VEHICLE},
        {CATEGORY_AIR, EEK_AIR},
    };
    // A kind added to the enum without a row here stops the build.
    static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == EEK_COUNT, "one category per kind");
    quarn::u32 kinds = 0;
    if (!CCommandTables::sCategory.flag)
        return 0;
    for (const auto& row : kKinds) {
        const int n = CCommandTables::sCategory[row.category];
        // A category number beyond the mask never matches.
        if (n >= 0 && n < 32 && ((props.categoryMask >> n) & 1u))
            kinds |= 1u << row.kind;
    }
    return kinds;
}

// The kinds come from the spawn, not from the template, and are set first because SetRadius and
// the attachments ask for them. With a template, spawn.health is a percentage of the hit points;
// without one it is the health itself, and spawn.halfSize gives the size.
void Entity::Init(EntityManager& manager, const SEntitySpawn& spawn) {
    m_kinds = spawn.kinds;
    m_props = spawn.props;
    m_layer = spawn.layer;
    if (m_props) {
        m_pendingType = m_props->typeId;
        // One counter per slot that the template uses, starting at 0, which means ready; a
        // negative count is read as none.
        m_cooldowns.assign((size_t)std::max<int>(m_props->cooldownCount, 0), 0);
        if (m_props->movement)
            m_layer = m_props->movement->layer;
        // Null is a valid result here; the animation methods check for it and then play nothing.
        m_animDescriptor = manager.GetAnimDescriptors().Find(m_props->animKey, int(m_props->modelName));
        SetRadius(float(TILE_SIZE));
        m_maxHealth = float(m_props->hitPoints);
        // Rounded up: a third of 100 hit points is 34.
        m_health = std::ceil(m_maxHealth * (0.01f * spawn.health));
    } else {
        m_halfSize = spawn.halfSize;
        m_microHalfSize = (quarn::core::truncateSaturated32(1 + float(2LL * m_halfSize) * 0.04f) >> 1) + 1;
        m_maxHealth = spawn.health;
        m_health = spawn.health;
    }
    // A spawn above 100 percent raises the maximum with it: 200 hit points at 150 percent give 300
    // of 300.
    if (m_health > m_maxHealth)
        m_maxHealth = m_health;
    // SetPlayer passes the value found here on to UpdateEntityLists as the previous owner, so a
    // new entity must start at -1 and not at the constructor's 0.
    m_playerId = -1;
    SetPlayer(manager, spawn.ownerId, true);
    if (m_props) {
        for (int i = 0; i < 2; ++i)
            if (m_props->specials[i])
                InitSpecials(manager, m_props->specials[i], m_props->specialIndex[i]);
    }
    // The search measures from m_position, which Init does not set: the position must be in place
    // before Init is called, or a refinery looks for its field around the wrong point.
    AttachMineral(manager);
    AttachEnergy(manager);
}

namespace {

// Asks the match's host for an action, attaches it as a behaviour of the
// entity and starts it when asked; nothing without a host or when the host
// cannot make it.
Action* AddBehavior(EntityManager& manager, Entity& entity, SActionRequest& request, bool start) {
    // The caller fills in type and values, this helper the entity. The action is pushed before
    // Start is called, so Start can already reach its entity and be found among the behaviours.
    Game* game = manager.GetMatch();
    IMatchHost* host = game ? game->m_level : nullptr;
    request.entity = entity.m_self;
    Action* action = host ? host->CreateAction(request) : nullptr;
    if (!action)
        return nullptr;
    entity.PushBehavior(action);
    if (start)
        action->Start();
    return action;
}

} // namespace

// Adds the behaviours that follow from weapons and layer, not from the specials. Two turret
// weapons still give a single turret behaviour. Init must have run first, since it sets m_props
// and m_layer.
void Entity::InitBehaviors(EntityManager& manager, quarn::u32 time) {
    if (!m_props)
        return;
    const WeaponProps* const* weapons = m_props->weapons;
    if ((weapons[0] && weapons[0]->turret) || (weapons[1] && weapons[1]->turret)) {
        SActionRequest turret;
        turret.type = ACTION_BEHAVIOR_TURRET;
        turret.value = (int)time;
        AddBehavior(manager, *this, turret, true);
    }
    if (m_layer == EML_AIR) {
        SActionRequest altitude;
        altitude.type = ACTION_CHANGE_ALTITUDE;
        AddBehavior(manager, *this, altitude, true);
    }
}

// Maps a special to the behaviour that carries it out; a kind outside the four known ones adds
// nothing. The regeneration buffs are started at once, while natural stealth and the detector are
// attached without a call to Start.
void Entity::InitSpecials(EntityManager& manager, const SpecialsProps* special, int kind) {
    if (!special)
        return;
    SActionRequest request;
    if (kind == kSpecialRegen || kind == kSpecialRegenToo) {
        // A permanent buff of value 0 made a regeneration buff.
        request.type = ACTION_BUFF;
        // The record's first two values change places on the way into the request.
        request.values[0] = special->values[1];
        request.values[1] = special->values[0];
        AddBehavior(manager, *this, request, true);
    } else if (kind == kSpecialNaturalStealth) {
        request.type = ACTION_NATURAL_STEALTH;
        AddBehavior(manager, *this, request, false);
    } else if (kind == kSpecialStealthDetector) {
        request.type = ACTION_STEALTH_DETECTOR;
        // The detector gets three more than the record says: 5 becomes 8.
        request.values[0] = special->values[2] + kStealthDetectorExtraRange;
        request.values[1] = 0;
        request.values[2] = special->values[1];
        request.values[3] = special->values[0];
        AddBehavior(manager, *this, request, false);
    }
}

// Derives the sizes from the footprint, counted in tiles. With a tile of 100 and a footprint of 3,
// m_halfSize is 150. A building's reach goes on to the next whole tile, 100 * (150 / 100 + 1) =
// 200, which makes m_radius 284; a unit of that footprint gets 150 * 1.42 = 213. The factor lies
// just above the square root of 2, so the circle takes in the corners of the square.
void Entity::SetRadius(float tileSize) {
    const float footprint = m_props ? m_props->footprint : 0.f;
    m_halfSize = quarn::core::truncateSaturated32(tileSize * footprint * 0.5f);
    int reach = m_halfSize;
    const int tile = quarn::core::truncateSaturated32(tileSize);
    // The test of tile also keeps the division below from a divisor of 0.
    if (IsBuilding() && tile > 0)
        reach = tile * (m_halfSize / tile + 1);
    m_radius = float(reach) * 1.42f;
    // Half the side in micro tiles of 25 units, as 0.04 is 1 / 25, with a margin: a half size of
    // 150 gives 1 + 12 = 13, halved to 6, and with the added 1 it is 7.
    m_microHalfSize = (quarn::core::truncateSaturated32(1 + float(2LL * m_halfSize) * 0.04f) >> 1) + 1;
}

void Entity::SnapToGrid(EntityManager& manager) {
    Game* game = manager.GetMatch();
    if (!game || !game->m_terrain)
        return;
    // Snapping comes first, because the terrain is marked at m_position afterwards. Attackable
    // props keep their exact place but are marked all the same.
    if (IsBuilding() || IsResource() || IsEnergyResource())
        m_position = game->SnapToGrid(m_position, m_halfSize, m_halfSize);
    if (IsBuilding() || IsResource() || IsAttackableProps() || IsEnergyResource())
        game->m_terrain->BurnTerrainUnderUnit(m_self, true);
}

// Health above the maximum raises the maximum instead of being cut to it.
void Entity::SetHealth(float health) {
    m_health = health;
    if (m_maxHealth < health)
        m_maxHealth = health;
}

// Gives the entity to an owner. An initial call, as from Init, skips the terrain, since there is
// no old owner whose sight would have to be taken back. The lists follow at the end and get the
// previous id separately, because m_playerId already holds the new one by then.
void Entity::SetPlayer(EntityManager& manager, int playerId, bool initial) {
    const int previous = m_playerId;
    if (!initial) {
        Game* game = manager.GetMatch();
        Terrain* terrain = game ? game->m_terrain : nullptr;
        // The terrain records the entity under its old owner one last time;
        // its sight leaves the old owner's slot, and the next terrain update
        // applies it for the new one.
        if (terrain)
            terrain->UpdateEntity(*game, m_self);
        m_playerId = playerId;
        const GamePlayer* oldOwner = game ? game->GetPlayerById(previous, true) : nullptr;
        const GamePlayer* newOwner = game ? game->GetPlayerById(playerId, true) : nullptr;
        // Sight is taken back per serial: if both owners have the same one, the area stays as it
        // is. Without a new owner the old sight goes as well.
        if (terrain && oldOwner && (!newOwner || oldOwner->serial != newOwner->serial)) {
            int tx, ty;
            terrain->GetCoordFromPos(m_position.X, m_position.Y, tx, ty);
            terrain->UpdateAreaVisibility(tx, ty, GetSightRange(), oldOwner->serial, false);
        }
        m_visionTile = -1;
    }
    m_playerId = playerId;
    // A dead entity stays out of its owners' lists.
    if (m_health > 0.f)
        manager.UpdateEntityLists(m_self, previous);
}

// The new order becomes the front and so the one Update runs; those below it wait unless it
// returns E_RESULT_RUN_BELOW. From here on the entity owns it and deletes it. Start is left to the
// caller.
void Entity::PushAction(Action* action) {
    MatchTally::Current().Count(MatchTally::ORDER_TYPE, action->GetType());
    m_actions.push_front(action);
    action->AttachToEntity(m_self);
}

// Behaviours run in the order they were added, and the entity owns them. One added from inside a
// running behaviour is reached in the same pass of UpdateBehaviors, since a std::list keeps its
// iterators valid and the new entry goes to the end.
void Entity::PushBehavior(Action* action) {
    m_behaviors.push_back(action);
    action->AttachToEntity(m_self);
}

bool Entity::IsDying() const { return GetActionType() == ACTION_DEATH; }

// The type of the current order, the front of the stack; 0 stands for an empty stack.
int Entity::GetActionType() const {
    return m_actions.empty() ? 0 : m_actions.front()->GetType();
}

// Looks at the bottom order, not at the current one: an entity whose idle order has something
// pushed on top of it still counts as idle.
bool Entity::IsIdle() const { return m_actions.empty() || m_actions.back()->GetType() == ACTION_IDLE; }

// Goes from the current order downwards, so of several orders with the type the topmost is
// returned.
Action* Entity::FindActionByType(int type) const {
    for (Action* action : m_actions)
        if (action->GetType() == type)
            return action;
    return nullptr;
}

Action* Entity::FindBehaviorByType(int type) const {
    for (Action* action : m_behaviors)
        if (action->GetType() == type)
            return action;
    return nullptr;
}

// Null comes back both for the lowest order and for one that is not in the stack.
Action* Entity::GetActionBelowMe(const Action* action) const {
    for (std::list<Action*>::const_iterator it = m_actions.begin(); it != m_actions.end(); ++it)
        if (*it == action)
            return ++it == m_actions.end() ? nullptr : *it;
    return nullptr;
}

// Deletes orders from the top until the given one is current. If that order is not in the stack,
// the whole stack goes. An order leaves the list before it is deleted, so its destructor sees a
// stack without itself.
void Entity::DestroyStackAbove(const Action* action) {
    while (!m_actions.empty() && m_actions.front() != action) {
        Action* top = m_actions.front();
        m_actions.pop_front();
        delete top;
    }
}

// Along with the orders, the remembered aggressor and the target id are dropped. Behaviours are
// left alone; ResetBehaviors is the counterpart for them.
void Entity::ResetActions() {
    m_lastAggressor.DecRef();
    while (!m_actions.empty()) {
        Action* top = m_actions.front();
        m_actions.pop_front();
        delete top;
    }
    m_targetId = -1;
}

void Entity::ResetBehaviors() {
    while (!m_behaviors.empty()) {
        Action* first = m_behaviors.front();
        m_behaviors.pop_front();
        delete first;
    }
}

// A tower base whose owner has no tower unit grows its top back.
void Entity::GrowTowerTop(EntityManager& manager) {
    Game* game = manager.GetMatch();
    const GamePlayer* owner = game ? game->GetPlayerById(m_playerId, true) : nullptr;
    // A running ACTION_TRANSFORM means that the top is already growing. Update comes here on each
    // tick, so without this test one more behaviour would be added every time.
    if (!owner || FindBehaviorByType(ACTION_TRANSFORM) || !CGameDatabase::Unit.flag)
        return;
    const int towerUnit = CGameDatabase::Unit[UNIT_ESCHATON_UNIT];
    // counted is indexed by template number; a number outside it reads as no tower unit.
    if (towerUnit >= 0 && towerUnit < (int)owner->counted.size() && owner->counted[(size_t)towerUnit] != 0)
        return;
    SActionRequest request;
    request.type = ACTION_TRANSFORM;
    request.value = CGameDatabase::Unit[UNIT_ESCHATON_BUILD];
    AddBehavior(manager, *this, request, true);
}

namespace {

// The top order is an idle order of a local worker: once it has stood long
// enough, and no idle alert came recently, the idle time starts again and
// the alert is raised. The idle time is read by nothing else, so what this
// device's own alerts do to it is no part of the peer hash.
void RaiseIdleAlert(Game& game, Entity& worker, Action& top) {
    if (top.GetType() != ACTION_IDLE || !worker.IsWorker() || worker.m_playerId != game.m_mainPlayerId)
        return;
    // The type test above is what makes this cast valid.
    ActionIdle& idle = static_cast<ActionIdle&>(top);
    const Game::AlertEvent last = game.GetMostRecentEventOfType(ALERT_IDLE);
    // With the last alert at 50000 the next one can come from 90001 on; with none so far, the
    // match clock must have passed 60000.
    const bool spaced = last.type != ALERT_NONE ? game.m_time - last.time > kIdleAlertSpacingMs
                                                : game.m_time > kIdleAlertNotBeforeMs;
    if (!spaced || idle.GetIdleTime() <= kIdleAlertAfterMs)
        return;
    // A worker that goes on standing must collect another 30 s of idle time before it can raise
    // the alert again.
    idle.SetIdleTime(0);
    Game::AlertEvent alert;
    alert.type = ALERT_IDLE;
    alert.entity = worker.m_self;
    alert.time = game.m_time;
    alert.position = worker.m_position;
    game.AddEvent(alert);
}

} // namespace

bool Entity::Update(EntityManager& manager, quarn::u32 dt) {
    // What BeginEntityUpdate returns must go back through EndEntityUpdate on every way out of this
    // method; a new return has to do the same.
    Entity* const outer = manager.BeginEntityUpdate(this);
    const int step = int(dt);
    if (m_weaponCooldown > 0)
        m_weaponCooldown -= step;
    // Counts down without passing 0: 30 left and a step of 50 give 0, not -20.
    for (int& c : m_cooldowns)
        c = (c > 0 && c - step >= 0) ? c - step : 0;

    // A resource runs none of the later steps: no animation, no orders and no behaviours. It stays
    // while it has health and is removed in the tick that finds it empty.
    if (IsResource()) {
        if (m_health > 0.f)
            return manager.EndEntityUpdate(outer);
        // An exhausted field goes; the building it fed blocks its own
        // footprint again, which clearing the field's has just opened.
        const ManagedPtr<Entity> fed = m_attached;
        // The handle of the building was copied before this call, so the steps below do not depend
        // on a field of the removed entity.
        DestroyEntity(manager);
        Game* game = manager.GetMatch();
        if (fed && game && game->m_terrain)
            game->m_terrain->BurnTerrainUnderUnit(fed, true);
        // A worker building that fed on the field goes looking for another.
        if (fed && game && game->m_commander && fed->IsOfUnitType(UNIT_MEGAMITE))
            game->m_commander->ExecuteStatic(kGoMegamiteCommand, kSimulationCommandFlag, EntityList(fed));
        // The field is gone, so false is returned whatever the manager answers.
        manager.EndEntityUpdate(outer);
        return false;
    }

    // SetLastAggressor restarts this timer. Once it has run out, the entity forgets who attacked
    // it and whom it was assisting.
    if (m_aggressionTimer > 0) {
        m_aggressionTimer -= step;
    } else {
        m_lastAggressor.DecRef();
        m_assistTarget.DecRef();
    }
    UpdateAnim(manager, dt);

    // Orders stand still while the entity is busy or under construction; the behaviours further
    // down run in both cases.
    if (!m_busy && m_constructionLeft == 0) {
        Action* running = m_actions.empty() ? nullptr : m_actions.front();
        if (running && manager.GetMatch())
            RaiseIdleAlert(*manager.GetMatch(), *this, *running);
        // Walks down the stack from the current order. An order that returns E_RESULT_RUN_BELOW
        // gives the one beneath it a turn in the same tick; with another result the walk ends.
        while (running) {
            const int result = running->Run(dt);
            // Asked before the result or the stack is used: if the run removed this entity,
            // nothing more may be done with it.
            if (manager.IsUpdatingEntityRemoved())
                return manager.EndEntityUpdate(outer);
            if (result == Action::E_RESULT_DESTROY) {
                DestroyEntity(manager);
                return manager.EndEntityUpdate(outer);
            }
            // The run may have changed the stack: go on only from where the
            // order still stands.
            const std::list<Action*>::iterator at = std::find(m_actions.begin(), m_actions.end(), running);
            // The order is no longer in the stack and may have been deleted. Its pointer was only
            // compared with the entries, not followed, and the walk stops here.
            if (at == m_actions.end())
                break;
            if (IsFinished(result)) {
                // The order that finished goes, also when it was reached
                // below an order that let it run.
                m_actions.erase(at);
                delete running;
                // Whatever lies beneath gets its turn in the next tick.
                break;
            }
            if (result != Action::E_RESULT_RUN_BELOW)
                break;
            // Looked up after the run, so that orders added or removed during it are taken into
            // account.
            const std::list<Action*>::iterator below = std::next(at);
            running = below == m_actions.end() ? nullptr : *below;
        }
    }
    // An entity without health still ran its orders above, since its death is one of them, but its
    // behaviours stop. False from UpdateBehaviors means that the entity was removed or destroyed
    // on the way.
    if (m_health > 0.f && !UpdateBehaviors(manager, dt))
        return manager.EndEntityUpdate(outer);

    // Damaged buildings and props smoke, then burn; a tower base growing
    // its top shows the growth instead.
    const bool growingTop = IsOfUnitType(UNIT_ESCHATON_BUILDING_NO_TOP) && FindBehaviorByType(ACTION_TRANSFORM);
    if ((IsBuilding() || IsAttackableProps()) && m_health > 0.f && m_constructionLeft == 0 && !IsTurret() &&
        !growingTop) {
        // With a maximum of 300, health 250 looks idle, 150 smokes and 90 burns.
        const float full = std::trunc(m_maxHealth);
        const int look = m_health < full * 0.33f ? ANIM_ONFIRE : m_health < full * 0.66f ? ANIM_ONSMOKE : ANIM_IDLE;
        SetAnim(manager, look, true, true, true);
    }

    if (IsBuilding()) {
        // The rally point follows its entity; once the handle is empty, the last known place stays
        // in force.
        if (Entity* rally = m_rallyEntity.get())
            m_rallyPoint = rally->m_position;
        if (IsOfUnitType(UNIT_ESCHATON_BUILDING_NO_TOP))
            GrowTowerTop(manager);
        m_regenTimer -= step;
        if (m_regenTimer <= 0) {
            // Adding the period instead of setting it keeps the overshoot: a timer at 20 falls to
            // -30 with a step of 50 and goes on at 1470, so the pulses keep their average spacing.
            // The timer also runs without the upgrade, which is tested only when a pulse is due.
            m_regenTimer += kBuildingRegenPulse;
            const Game* game = manager.GetMatch();
            const GamePlayer* owner = game ? game->GetPlayerById(m_playerId, true) : nullptr;
            const float cap = std::trunc(m_maxHealth);
            if (HasUpgradeFlag(owner, kRegenUpgradeFlag) && m_health < cap)
                m_health = std::min(m_health + 2.f, cap);
        }
        // Of the buildings, only turrets go on to get an idle order below.
        if (!IsTurret())
            return manager.EndEntityUpdate(outer);
    }
    // An entity with an order needs no default one, and attackable props and objectives are left
    // without.
    if (!m_actions.empty() || IsAttackableProps() || IsObjective())
        return manager.EndEntityUpdate(outer);
    // An exhausted energy source plays its death where it stands; any other
    // entity without orders idles.
    SActionRequest request;
    request.entity = m_self;
    if (IsEnergyResource()) {
        if (m_health > 0.f)
            return manager.EndEntityUpdate(outer);
        request.type = ACTION_DEATH;
        request.value = kDeathInPlace;
    } else {
        request.type = ACTION_IDLE;
        request.value = step;
    }
    Game* game = manager.GetMatch();
    // If no order can be made, the stack stays empty and the next tick tries again.
    if (Action* order = game && game->m_level ? game->m_level->CreateAction(request) : nullptr) {
        PushAction(order);
        order->Start();
    }
    return manager.EndEntityUpdate(outer);
}

// Runs the behaviours in turn and returns false as soon as the entity is removed, so that Update
// stops working on it. As with the orders, the removal is asked for before the result is looked
// at.
bool Entity::UpdateBehaviors(EntityManager& manager, quarn::u32 dt) {
    for (std::list<Action*>::iterator it = m_behaviors.begin(); it != m_behaviors.end();) {
        const int result = (*it)->Run(dt);
        if (manager.IsUpdatingEntityRemoved())
            return false;
        if (result == Action::E_RESULT_DESTROY) {
            DestroyEntity(manager);
            return false;
        }
        if (IsFinished(result)) {
            // The behaviour is deleted through the iterator first, while the entry still holds its
            // pointer; erase then gives the next one to run.
            delete *it;
            it = m_behaviors.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// Takes the sight of a leaving entity off the map; objectives, resources, props and energy sources
// are passed over. The vision slot is read before UpdateEntity runs, and a negative one means that
// there is no area to take back.
void Entity::ClearLastPosition(EntityManager& manager) {
    if (IsObjective() || IsResource() || IsAttackableProps() || IsEnergyResource())
        return;
    Game* game = manager.GetMatch();
    Terrain* terrain = game ? game->m_terrain : nullptr;
    if (!terrain)
        return;
    const int slot = terrain->GetVisionSlot(*game, *this);
    terrain->UpdateEntity(*game, m_self);
    if (slot < 0)
        return;
    int tx, ty;
    terrain->GetCoordFromPos(m_position.X, m_position.Y, tx, ty);
    terrain->UpdateAreaVisibility(tx, ty, GetSightRange(), slot, false);
}

// Removes the entity without a death order. Whether it was selected is asked before the removal,
// and the buttons are refreshed after it, so that they reflect what is left. The sight is cleared
// while the position and the owner can still be read.
void Entity::DestroyEntity(EntityManager& manager) {
    Game* game = manager.GetMatch();
    const EntityList* selection = game && game->m_selection ? game->m_selection->GetCurrentSelection() : nullptr;
    const bool wasSelected = selection && selection->IsEntityInList(m_id);
    ClearLastPosition(manager);
    IMatchHost* host = game ? game->m_level : nullptr;
    // A frozen building leaves its image to the fog; the object then leaves
    // the id, so that an entity taking the id later gets one of its own.
    if (host)
        host->AddFrozenObject(m_self);
    if (game)
        game->RemoveGfxFromEntity(m_self);
    // The entity is gone after this (or when its own update returns).
    manager.RemoveEntity(m_id);
    if (wasSelected && host)
        host->UpdateSelectionButtons();
}

// For the two kinds of feeding building the bar grows with m_gatherCapacity: a capacity of 5 gives
// 8 * 5 + 12 = 52 for a refinery and 4 * (5 + 2) = 28 for an energy building. Other entities take
// the length from their template, or 0 without one.
int Entity::GetLifebarSize() const {
    if (IsRefinery())
        return 8 * m_gatherCapacity + 12;
    if (IsEnergyBuilding())
        return 4 * (m_gatherCapacity + 2);
    return m_props && m_props->gfx ? m_props->gfx->lifeBarLength : 0;
}

void Entity::StartBlinkSelection() {
    // The application's clock, not the match's: the blink is presentation.
    const IGameObjectHost* host = CGameObject::GetHost();
    m_blinkStart = host ? host->GetFrameTime() : 0;
}

// unitType is a position in CGameDatabase::Unit, not a template number; the table supplies the
// number that is compared with typeId. Without a template, or with the table's flag unset, the
// answer is false.
bool Entity::IsOfUnitType(int unitType) const {
    if (!m_props || !CGameDatabase::Unit.flag || unitType < 0 || unitType >= SUnitTypeValues::count)
        return false;
    return m_props->typeId == CGameDatabase::Unit[unitType];
}

int Entity::GetSightRange() const { return m_props ? m_props->sightRange : 0; }

bool Entity::IsFactionRevealed(int slot) const {
    return m_props && CGameDatabase::IsFactionRevealed(*m_props, slot);
}

bool Entity::IsEnemy(const Game& game, const ManagedPtr<Entity>& other) const {
    const Entity* entity = other.get();
    return entity && IsEnemyByPlayerId(game, entity->m_playerId);
}

// It is the other player who is asked whether this entity's owner is its enemy, not the reverse.
// If one of the two players cannot be found, the answer is no.
bool Entity::IsEnemyByPlayerId(const Game& game, int playerId) const {
    const GamePlayer* owner = game.GetPlayerById(playerId, true);
    return owner && game.GetPlayerById(m_playerId, true) && owner->IsPlayerEnemy(m_playerId);
}

// The same question for a position in m_players instead of a player id; the two numbers must not
// be mixed up.
bool Entity::IsEnemyByIndex(const Game& game, int index) const {
    if (index < 0 || index >= (int)game.m_players.size())
        return false;
    return game.GetPlayerById(m_playerId, true) && game.GetPlayerByIndex(index)->IsPlayerEnemy(m_playerId);
}

// Micro tiles are 25 units wide: 130 * 0.04 = 5.2 falls into column 5.
// CheckEntityUnitCollisionsWithUnit compares these stored values, so they have to be refreshed
// when the entity moves.
void Entity::UpdateMicroTile(float x, float y) {
    m_microX = quarn::core::truncateSaturated32(x * 0.04f);
    m_microY = quarn::core::truncateSaturated32(y * 0.04f);
}

// Works in two steps: the template maps the command id to a slot, and the slot picks this entity's
// counter. Null means that there is no counter, either because the template has no entry for the
// command or because the slot lies beyond m_cooldowns. The pointer leads into that vector and
// holds until it is resized.
int* Entity::Cooldown(int command) {
    if (!m_props || command < 0 || command >= (int)m_props->cooldownSlots.size())
        return nullptr;
    const size_t slot = m_props->cooldownSlots[(size_t)command];
    return slot < m_cooldowns.size() ? &m_cooldowns[slot] : nullptr;
}

namespace {

// A negative command matches no kind, whatever the table returns for the kind.
bool IsKindCommand(const CCommandTables& commands, int command, E_COMMAND_KIND kind) {
    return command >= 0 && commands.GetKindTemplateIndex(kind) == command;
}

// Whether some production entry of the producer shows a button.
bool AnyTrainingShown(const CTechTables& tech, int producer) {
    for (const TrainingBuildProps* entry : tech.GetTrainingBuildVector(producer))
        if (entry && entry->shownSlot >= 0)
            return true;
    return false;
}

// Whether some research of the researcher has a level left and shows a
// button; completed levels are the owner's research state (bits 1 and up).
bool AnyResearchLeft(const CTechTables& tech, int researcher, const GamePlayer* owner) {
    for (int index = 0; index < tech.GetResearchCount(); ++index) {
        const ResearchProps* research = tech.GetResearch(index);
        if (!research || research->researcher != researcher || research->shownSlot < 0)
            continue;
        // A state of 5 means two completed levels with bit 0 set besides; with a levelCount of 3
        // one level is left. Without an owner, or past the end of its research list, nothing
        // counts as completed.
        const int completed = owner && index < (int)owner->research.size() ? owner->research[(size_t)index] >> 1 : 0;
        if (completed < research->levelCount)
            return true;
    }
    return false;
}

} // namespace

// Returns the share of the cooldown still left, from 0 to 100, or one of two codes:
// COOLDOWN_UNAVAILABLE when the command cannot be used now and COOLDOWN_NOT_OFFERED when the
// entity does not have it. It is more than a query: for the research and training commands it may
// create the behaviour that handles the job.
int Entity::GetCommandCooldown(const Game& game, int command) {
    const CGameDatabase* database = game.GetDatabase();
    const SCommandTemplate* commandTemplate = database ? database->Commands().GetCommandTemplate(command) : nullptr;
    if (!commandTemplate)
        return COOLDOWN_UNAVAILABLE;
    const GamePlayer* owner = game.GetPlayerById(m_playerId, true);
    if (!owner || !owner->IsCommandEnabled(*commandTemplate))
        return COOLDOWN_UNAVAILABLE;
    const CCommandTables& commands = database->Commands();
    if (IsKindCommand(commands, command, CMD_TRANSFORM)) {
        if ((IsOfUnitType(UNIT_GUARDIAN_MELEE) && !HasUpgradeFlag(owner, kGuardianTransformFlag)) ||
            (IsOfUnitType(UNIT_SHOCKER) && !HasUpgradeFlag(owner, kShockerTransformFlag)))
            return COOLDOWN_UNAVAILABLE;
    } else if (IsKindCommand(commands, command, CMD_AEGIS_SHIELD)) {
        if (IsOfUnitType(UNIT_AEGIS) && !HasUpgradeFlag(owner, kAegisShieldFlag))
            return COOLDOWN_UNAVAILABLE;
    } else if (IsKindCommand(commands, command, CMD_SELL)) {
        // An attached source with health left blocks the sale. Research, further down, is the
        // reverse: these two kinds of building need a source for it.
        if ((IsRefinery() || IsEnergyBuilding()) && HasAttachedMineral())
            return COOLDOWN_UNAVAILABLE;
    } else if (IsKindCommand(commands, command, CMD_RESEARCH)) {
        if ((IsRefinery() || IsEnergyBuilding()) && !HasAttachedMineral())
            return COOLDOWN_UNAVAILABLE;
        // Called for its effect, not for its result: a missing behaviour is made and started
        // before the shown slots are looked at.
        FindTrainingResearchBehavior(game, JOB_RESEARCH, true);
        if (!m_props || !AnyResearchLeft(database->Tech(), m_props->typeId, owner))
            return COOLDOWN_UNAVAILABLE;
    } else if (IsKindCommand(commands, command, CMD_TRAINING)) {
        FindTrainingResearchBehavior(game, JOB_TRAINING, true);
        if (!m_props || !AnyTrainingShown(database->Tech(), m_props->typeId))
            return COOLDOWN_UNAVAILABLE;
    }
    const int total = commandTemplate->cooldown;
    // A command without a cooldown is ready at once, and HasCommand is not asked for it.
    if (total == 0)
        return 0;
    if (!HasCommand(game, command, 0))
        return COOLDOWN_NOT_OFFERED;
    const int* counter = Cooldown(command);
    const int left = counter ? *counter : 0;
    // With a total of 8000 and 2000 left, 100 * -6000 / 8000 = -75, and adding 100 gives 25. The
    // truncation acts on the negative number, so a small rest rounds up: 10 of 8000 gives -99 and
    // then 1, not 0. Without a counter the result is 0.
    const int percent = quarn::core::truncateSaturated32(100.f * float(left - total) / float(total)) + 100;
    return std::min(std::max(percent, 0), 100);
}

// Tells whether the entity offers the command under the given event key, or under some key when
// key is 0. Global commands pass at once; then the template's own event is tried, and last the
// events of the categories in its mask.
bool Entity::HasCommand(const Game& game, int command, quarn::u32 key) const {
    const CGameDatabase* database = game.GetDatabase();
    if (!database || !m_props)
        return false;
    const CCommandTables& commands = database->Commands();
    const SCommandTemplate* commandTemplate = commands.GetCommandTemplate(command);
    if (commandTemplate && commandTemplate->global)
        return true;
    key &= EVENT_KEY_MASK;
    // The template's own event decides alone when it is the command's.
    const SCommandEventTemplate* event = commands.GetCommandEvent(m_props->defaultEvent);
    if (event && event->commandIndex == command)
        return key == 0 || key == event->key;
    // The mask has 32 bits, and a shift by more would be undefined, so categories past that number
    // are not looked at.
    const int categoryCount = std::min(commands.GetCategoryCount(), 32);
    for (int i = 0; i < categoryCount; ++i) {
        if (!((m_props->categoryMask >> i) & 1u))
            continue;
        const SCategoryTemplate* category = commands.GetCategory(i);
        if (!category)
            continue;
        if (key != 0) {
            const auto found = category->events.find(key);
            if (found != category->events.end() && found->second && found->second->commandIndex == command)
                return true;
            // With a key one look-up per category is enough; the walk below serves key 0.
            continue;
        }
        for (const auto& entry : category->events)
            if (entry.second && entry.second->commandIndex == command)
                return true;
    }
    return false;
}

// Returns the behaviour whose job mask covers jobKind and, if asked to, makes one when there is
// none. A template with researchInQueue gets a single behaviour for JOB_BOTH, which a later call
// for the other job then finds, so research and training share one queue.
Action* Entity::FindTrainingResearchBehavior(const Game& game, int jobKind, bool create) {
    for (Action* behavior : m_behaviors)
        if (behavior->GetType() == ACTION_TRAINING_RESEARCH && (behavior->GetJobMask() & jobKind))
            return behavior;
    if (!create || !game.m_level)
        return nullptr;
    SActionRequest request;
    request.type = ACTION_TRAINING_RESEARCH;
    request.entity = m_self;
    request.value = m_props && m_props->researchInQueue ? JOB_BOTH : jobKind;
    Action* behavior = game.m_level->CreateAction(request);
    if (!behavior)
        return nullptr;
    PushBehavior(behavior);
    behavior->Start();
    return behavior;
}

// --- Movement, construction and resources.

bool Entity::IssueMoveAction(EntityManager& manager, const quarn::core::vector2df& point, bool push, Action** slot) {
    Game* game = manager.GetMatch();
    // False means that the point is off the map or that there is no map. True does not promise
    // that an order was made: an ignored entity, for one, accepts the call and stays where it is.
    if (!game || !game->m_terrain || !game->m_terrain->IsPointInMap(point.X, point.Y))
        return false;
    if (m_ignored)
        return true;
    Action* order = nullptr;
    if (m_layer == EML_GROUND && game->m_level) {
        SActionRequest request;
        request.type = ACTION_GO_TO;
        request.entity = m_self;
        request.x = point.X;
        request.y = point.Y;
        order = game->m_level->CreateAction(request);
    } else if (m_layer == EML_AIR && game->m_level) {
        // An air unit flies straight: its path has two points, the present position and the goal,
        // and no collision is considered. Ground units get ACTION_GO_TO instead.
        PathPoint* path = new PathPoint;
        path->InsertBack(m_position.X, m_position.Y);
        path->InsertBack(point.X, point.Y);
        order = game->m_level->CreateNoCollisionMove(m_self, path);
    }
    if (order) {
        if (push)
            PushAction(order);
        else
            order->AttachToEntity(m_self);
        order->Start();
    }
    if (!push && slot) {
        // The slot owns the order it holds, so the former one is deleted and replaced, by null if
        // no new one could be made. A pushed order belongs to the stack and does not touch the
        // slot.
        delete *slot;
        *slot = order;
    } else if (!push) {
        // Without a slot nobody would own the order.
        delete order;
    }
    return true;
}

float Entity::UpdateSpeed(const Game& game, quarn::u32 dt) {
    const MovementProps* movement = m_props ? m_props->movement : nullptr;
    if (!movement)
        return 0.f;
    float top = movement->maxSpeed;
    if (IsOfUnitType(UNIT_LANCER) && HasUpgradeFlag(game.GetPlayerById(m_playerId, true), kLancerSpeedFlag))
        top += kLancerSpeedBonus;
    const float step = float(dt);
    if (m_speed >= top)
        m_speed = top;
    else if (movement->accelTime > kAccelerationThreshold)
        m_speed = std::min(m_speed + step * top / float(movement->accelTime), top);
    else
        m_speed = top;
    const float distance = float(m_speedBonus + 100) * (step * m_speed) * 0.01f;
    // A speed bonus below -100 would turn the distance negative; the entity then stands still
    // instead of going backwards.
    return distance < 0.f ? 0.f : distance;
}

// Spreads the template's hit points evenly over the build time: 400 hit points and 20000 ms add 1
// for a step of 50. The gain is added to the health at hand, so damage taken during construction
// is not made good, and it is cut at the truncated maximum.
void Entity::UpdateConstruction(EntityManager& manager, int dt) {
    m_constructionLeft -= dt;
    if (m_constructionLeft <= 0) {
        // Exactly 0 is the mark of a finished entity: Update lets the orders run on it, and a
        // negative rest would block them.
        m_constructionLeft = 0;
        SetAnim(manager, ANIM_IDLE, true, true, true);
    }
    const BuildStatsProps* stats = m_props ? m_props->buildStats : nullptr;
    // A template without a build time has nothing to add.
    if (!stats || stats->buildTime == 0)
        return;
    const float built = m_health + float(m_props->hitPoints * dt) / float(stats->buildTime);
    m_health = std::min(built, std::trunc(m_maxHealth));
    if (m_maxHealth < m_health)
        m_maxHealth = m_health;
}

// The share of the build time already done: 20000 ms with 5000 left gives 0.75. A template without
// a build time counts as finished, which also avoids dividing by 0.
float Entity::GetConstructionTimeRatio() const {
    const BuildStatsProps* stats = m_props ? m_props->buildStats : nullptr;
    if (!stats || stats->buildTime == 0)
        return 1.f;
    return float(stats->buildTime - m_constructionLeft) / float(stats->buildTime);
}

int Entity::GetDefaultInterfaceEventType() const { return m_constructionLeft != 0 ? EVENT_KEY_CONSTRUCTION : 0; }

namespace {

// Links the building to the first source in list order that is closer than 200 units and looks no
// further. Both sides store the other's handle, so that an exhausted field finds its building and
// a transforming entity its partner. An empty handle comes back when nothing is in reach, and also
// when the building already has a source.
ManagedPtr<Entity> AttachNearest(Entity& building, const EntityManager::HandleList& sources) {
    if (building.m_attached)
        return ManagedPtr<Entity>();
    for (const ManagedPtr<Entity>& handle : sources) {
        Entity* source = handle.get();
        if (!source)
            continue;
        const float dx = source->m_position.X - building.m_position.X;
        const float dy = source->m_position.Y - building.m_position.Y;
        if (dx * dx + dy * dy < kAttachRangeSq) {
            source->m_attached = building.m_self;
            building.m_attached = handle;
            return handle;
        }
    }
    return ManagedPtr<Entity>();
}

} // namespace

ManagedPtr<Entity> Entity::AttachMineral(EntityManager& manager) {
    return IsRefinery() ? AttachNearest(*this, manager.GetResources()) : ManagedPtr<Entity>();
}

ManagedPtr<Entity> Entity::AttachEnergy(EntityManager& manager) {
    return IsEnergyBuilding() ? AttachNearest(*this, manager.GetEnergyResources()) : ManagedPtr<Entity>();
}

// An exhausted source that is still attached counts as none. The test serves energy buildings too,
// since m_attached holds either kind of source.
bool Entity::HasAttachedMineral() const {
    const Entity* attached = m_attached.get();
    return attached && attached->m_health > 0.f;
}

// Changes the template in place; id, owner, position and health stay. The list entries and the
// terrain footprint are undone while m_props and m_kinds still describe the old form and are made
// again after the switch. In another order the entity would be taken out under kinds it was not
// filed under.
void Entity::TransformInto(EntityManager& manager, int templateIndex) {
    Game* game = manager.GetMatch();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    const UnitProps* target = database ? database->FindTemplate(templateIndex) : nullptr;
    if (!target) {
        CGameLog::error("Entity %d cannot take template %d: no such template", m_id, templateIndex);
        return;
    }
    // Both ends of the link are cleared; otherwise the partner would go on pointing at an entity
    // that no longer feeds on it.
    if (Entity* attached = m_attached.get()) {
        attached->m_attached.DecRef();
        m_attached.DecRef();
    }
    Terrain* terrain = game->m_terrain;
    manager.RemoveFromLists(m_self);
    if (terrain && IsBuilding())
        terrain->BurnTerrainUnderUnit(m_self, false);
    if (terrain && IsOfUnitType(UNIT_MEGAMITE))
        terrain->BurnResources(manager, true);
    m_props = target;
    // From here on IsBuilding and the like answer for the new form, which is why the same question
    // is asked again before the footprint is marked.
    m_kinds = KindsOfTemplate(*target);
    m_pendingType = target->typeId;
    if (terrain && IsBuilding())
        terrain->BurnTerrainUnderUnit(m_self, true);
    // -1 on the three axes is the unset rally point, as in the constructor.
    m_rallyPoint = quarn::core::vector3df(-1.f, -1.f, -1.f);
    manager.AddToLists(m_self);
    if (game->m_level)
        game->m_level->UpdateSelectionButtons();
    SetAnim(manager, ANIM_IDLE, true, true, true);
    ResetActions();
    const bool local = m_playerId == game->m_mainPlayerId;
    if (IsOfUnitType(UNIT_MEGAMITE)) {
        m_direction = quarn::core::vector3df(0.f, 0.f, 0.f);
    } else if (IsOfUnitType(UNIT_MEGAMITE_UNIT)) {
        // ResetActions dropped the orders but not the behaviours, so those of the specials are
        // added to whatever the entity already had.
        for (int i = 0; i < 2; ++i)
            InitSpecials(manager, target->specials[i], target->specialIndex[i]);
    } else {
        return;
    }
    if (local && game->m_level)
        game->m_level->PlayCommandSound("transform", m_id);
}

// --- Combat.

const WeaponProps* Entity::GetUsedWeapon(const Game& game, int layer) const {
    if (!m_props)
        return nullptr;
    // If both weapons fit the layer, the first is used. The upgrade flag of the hellbreaker guards
    // the second weapon only; its first one works without it.
    const WeaponProps* first = m_props->weapons[0];
    if (first && first->targetLayer == layer)
        return first;
    if (IsOfUnitType(UNIT_HELLBREAKER) &&
        !HasUpgradeFlag(game.GetPlayerById(m_playerId, true), kHellbreakerWeaponFlag))
        return nullptr;
    const WeaponProps* second = m_props->weapons[1];
    return second && second->targetLayer == layer ? second : nullptr;
}

void Entity::CheckAttackLayers(int& ground, int& air) const { WeaponRanges(m_props, ground, air); }

// The range is measured from edge to edge: with radii of 50 and 100 and a weapon range worth 300
// units, the centres must be closer than 450. Exactly 450 is out of range.
bool Entity::TargetIsInRange(const Entity& target, float rangeTiles) const {
    const float reach = target.m_radius + float(TILE_SIZE) * rangeTiles + m_radius;
    return DistanceSq2D(*this, target) < reach * reach;
}

// Works out one hit of the attacker on this entity. The weapon's damage and its bonus against this
// armour type are raised by the attacker's upgrade and m_damageBonus, then lowered by
// m_armorBonus, the armour upgrade and the template's armour. Without an attacker, or without a
// weapon for this layer, the result is 0.
int Entity::ComputeDamage(const Game& game, const ManagedPtr<Entity>& attackerHandle) const {
    const Entity* attacker = attackerHandle.get();
    if (!attacker)
        return 0;
    const WeaponProps* weapon = attacker->GetUsedWeapon(game, m_layer);
    if (!weapon)
        return 0;
    const int armorType = m_props ? m_props->armorType : 0;
    int d = weapon->damage + (armorType >= 0 && armorType < 4 ? weapon->armorBonus[armorType] : 0);
    const GamePlayer* attackerOwner = game.GetPlayerById(attacker->m_playerId, true);
    const int attackerClass = UpgradeClass(*attacker);
    // A reload time of 0 would divide by zero: the upgrade then adds
    // nothing rather than an undefined amount.
    if (attackerOwner && attackerClass >= 0 && attackerOwner->upgradeLevels[2 * attackerClass] != 0 &&
        weapon->reloadTime != 0) {
        const float r = float(weapon->reloadTime);
        const float scaled = float(d) * 1000.f / r * 1.22f;
        // With damage 20 and a reload time of 1000, scaled is 20 * 1000 / 1000 * 1.22 = 24.4;
        // truncated to 24 and raised by 1 it is 25. The reload time cancels out on paper, but the
        // steps must stay as written, since a shorter formula could round to other bits.
        d = quarn::core::truncateSaturated32(r * scaled / 1000.f) + 1;
    }
    d += attacker->m_damageBonus;
    const int armor = m_props ? m_props->armor : 0;
    int a = 0;
    const GamePlayer* owner = game.GetPlayerById(m_playerId, true);
    const int victimClass = UpgradeClass(*this);
    // The armour upgrade takes off 2 more for a template armour of up to 2, and 4 more above that.
    if (owner && victimClass >= 0 && owner->upgradeLevels[2 * victimClass + 1] != 0)
        a = armor <= 2 ? 2 : 4;
    // The 25 from above against armour 2 with the armour upgrade leaves 25 - 0 - 2 - 2 = 21. The
    // lower bound of 1 means that armour cannot cancel a hit completely.
    return std::max(d - m_armorBonus - a - armor, 1);
}

// Remembers the nearest enemy attacker: a new one takes the place only if it is closer at this
// moment. The timer restarts with an enemy's hit in either case, so the memory lasts as long as
// the attacks go on. Hits from players who are not enemies change nothing.
void Entity::SetLastAggressor(const Game& game, const ManagedPtr<Entity>& attackerHandle) {
    const Entity* attacker = attackerHandle.get();
    if (!attacker || !IsEnemy(game, attackerHandle))
        return;
    const Entity* current = m_lastAggressor.get();
    if (!current || DistanceSq2D(*attacker, *this) < DistanceSq2D(*current, *this))
        m_lastAggressor = attackerHandle;
    m_aggressionTimer = AGGRESSION_TIME;
}

// Applies a hit and returns whether the entity survives it; false also comes back for one that was
// already dying. A fixedDamage other than 0 replaces ComputeDamage, and factor scales either of
// them. When the health is used up, the kill is counted, the cost is credited and the death order
// is given, in this sequence.
bool Entity::DamageEntity(EntityManager& manager, int killerId, const ManagedPtr<Entity>& attacker,
                          int fixedDamage, float factor) {
    // A dying entity takes no more hits: its kill and its cost are counted
    // once, and its death is not started again.
    if (IsDying())
        return false;
    Game* game = manager.GetMatch();
    if (game)
        SetLastAggressor(*game, attacker);
    if (const Entity* shooter = attacker.get()) {
        if (game && game->m_level)
            game->m_level->StartShootEffect(shooter->m_id, m_id);
    }
    const Entity* a = attacker.get();
    // The debug switch leaves the local player's entities unharmed and makes
    // every hit of its units kill.
    const bool godMode = game && game->m_level && game->m_level->IsGodMode();
    if (godMode && m_playerId == game->m_mainPlayerId)
        return true;
    const int damage = fixedDamage != 0 ? fixedDamage : (game ? ComputeDamage(*game, attacker) : 0);
    // The scaled damage is cut to a whole number: 25 at a factor of 0.5 takes off 12. An
    // invincible entity loses nothing here but has already noted its aggressor above.
    if (!m_invincible)
        m_health -= float(quarn::core::truncateSaturated32(float(damage) * factor));
    if (godMode && a && a->m_playerId == game->m_mainPlayerId)
        m_health = -1.f;
    if (game) {
        if (m_playerId == game->m_mainPlayerId || (a && a->m_playerId == game->m_mainPlayerId))
            game->m_lastAttackTime = game->m_time;
    }
    if (m_health > 0.f)
        return true;
    // A worker killed on its way to a site gives the building up: its cost
    // comes back and its placeholder goes.
    if (ActionBuildLockUnit* build = ActionBuildLockUnit::Of(*this))
        build->DestroyTargetBuilding();
    if (game) {
        GamePlayer* local = game->GetPlayerById(game->m_mainPlayerId, true);
        if (killerId == game->m_mainPlayerId && IsBuilding() && game->m_level)
            game->m_level->ActivateAchievement(kBuildingKillAchievement);
        // Through the player, so the kill and loss achievements follow the counters.
        if (local && killerId == game->m_mainPlayerId && IsUnit())
            local->AddUnitKilled(*game);
        if (local && m_playerId == game->m_mainPlayerId && IsUnit())
            local->AddUnitLost(*game);
        GamePlayer* killer = game->GetPlayerById(killerId, true);
        // The victim is worth its minerals plus its energy: 100 and 50 credit 150, to stats[1] for
        // a unit and to spent for a building. A template without build statistics credits nothing.
        if (killer && (IsUnit() || IsBuilding()) && m_props && m_props->buildStats) {
            const int cost = m_props->buildStats->minerals + m_props->buildStats->energy;
            if (IsUnit())
                killer->stats[1] += cost;
            else
                killer->spent += cost;
        }
    }
    ActionDeath::Give(*this, false);
    return false;
}

// Looks through the enemy players' units. inRange gets one that a weapon reaches from here,
// inSearch one within the wider search distance; a unit in weapon range fills both. Candidates are
// ranked by the distance between centres, while the reach adds both radii. Without a weapon, or
// with nothing near enough, both handles come back empty.
void Entity::FindEnemyTargetUnit(const Game& game, ManagedPtr<Entity>& inRange, ManagedPtr<Entity>& inSearch) const {
    inRange = ManagedPtr<Entity>();
    inSearch = ManagedPtr<Entity>();
    int g = -1, a = -1;
    WeaponRanges(m_props, g, a);
    if (g == -1 && a == -1)
        return;
    const int n = std::min(std::max(std::max(g, a) + 2, kMinSearchTiles), kMaxSearchTiles);
    // For a layer without a weapon the range is -1 and the sum means nothing; the layer test in
    // the loop keeps it from being used.
    const float reachGround = m_radius + float(TILE_SIZE * g);
    const float reachAir = m_radius + float(TILE_SIZE * a);
    const float reachSearch = m_radius + float(TILE_SIZE * n);
    float best = 1e9f;
    ForEachEnemyPlayer(game, *this, [&](int index) {
        for (const ManagedPtr<Entity>& handle : game.GetPlayerByIndex(index)->units) {
            const Entity* c = handle.get();
            if (!c || c->m_stealthed || c->m_ignored)
                continue;
            const float dx = c->m_position.X - m_position.X;
            const float dy = c->m_position.Y - m_position.Y;
            if (std::fabs(dx) > kSearchBox || std::fabs(dy) > kSearchBox)
                continue;
            float reach;
            if (c->m_layer == EML_GROUND && g != -1)
                reach = reachGround;
            else if (c->m_layer == EML_AIR && a != -1)
                reach = reachAir;
            else
                continue;
            const float d2 = dx * dx + dy * dy;
            // Of two candidates at the same distance the one met first stays, so the choice
            // depends on the order of the players' lists.
            if (d2 >= best)
                continue;
            const float inner = reach + c->m_radius;
            const float outer = reachSearch + c->m_radius;
            if (d2 < inner * inner) {
                inRange = handle;
                inSearch = handle;
            } else if (d2 < outer * outer) {
                inSearch = handle;
            }
            best = d2;
        }
        return true;
    });
}

// The same search over enemy buildings, for ground weapons only: without one both handles come
// back empty. Turrets have priority: once one has been found in weapon range, a later candidate
// must be a turret as well, and nearer.
void Entity::FindEnemyTargetBuilding(const Game& game, ManagedPtr<Entity>& inRange,
                                     ManagedPtr<Entity>& inSearch) const {
    inRange = ManagedPtr<Entity>();
    inSearch = ManagedPtr<Entity>();
    int g = -1, a = -1;
    WeaponRanges(m_props, g, a);
    if (g == -1)
        return;
    // The air range still counts towards the search distance, though ground targets alone are
    // taken: ground 3 and air 7 give 9 tiles.
    const int n = std::min(std::max(std::max(g, a) + 2, kMinSearchTiles), kMaxSearchTiles);
    const float reachGround = m_radius + float(TILE_SIZE * g);
    const float reachSearch = m_radius + float(TILE_SIZE * n);
    float best = 1e9f;
    bool turretTaken = false;
    ForEachEnemyPlayer(game, *this, [&](int index) {
        for (const ManagedPtr<Entity>& handle : game.GetPlayerByIndex(index)->buildings) {
            const Entity* c = handle.get();
            if (!c || c->m_stealthed || c->m_ignored || c->m_layer != EML_GROUND)
                continue;
            if (turretTaken && !c->IsTurret())
                continue;
            const float dx = c->m_position.X - m_position.X;
            const float dy = c->m_position.Y - m_position.Y;
            if (std::fabs(dx) > kSearchBox || std::fabs(dy) > kSearchBox)
                continue;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= best)
                continue;
            const float inner = reachGround + c->m_radius;
            const float outer = reachSearch + c->m_radius;
            if (d2 < inner * inner) {
                inRange = handle;
                inSearch = handle;
                turretTaken = turretTaken || c->IsTurret();
            } else if (d2 < outer * outer) {
                inSearch = handle;
            }
            best = d2;
        }
        return true;
    });
}

// Appends further targets within weapon range, for an enemy player first the units and then the
// buildings. The list is not cleared, so max includes what it already holds. The order is that of
// the owner lists, not of the distance.
void Entity::FindMoreTargetUnits(const Game& game, std::list<ManagedPtr<Entity>>& list, int max,
                                 const ManagedPtr<Entity>& excluded) const {
    int g = -1, a = -1;
    WeaponRanges(m_props, g, a);
    // The constructor replaces an id of 0 by a new number, so 0 can stand for no exclusion here.
    const int excludedId = excluded ? excluded->m_id : 0;
    ForEachEnemyPlayer(game, *this, [&](int index) {
        const GamePlayer* player = game.GetPlayerByIndex(index);
        for (const CHandleList* owned : {&player->units, &player->buildings}) {
            for (const ManagedPtr<Entity>& handle : *owned) {
                const Entity* c = handle.get();
                if (!c || c->m_id == excludedId)
                    continue;
                float reach;
                if (c->m_layer == EML_GROUND && g != -1)
                    reach = c->m_radius + float(TILE_SIZE * g) + m_radius;
                else if (c->m_layer == EML_AIR && a != -1)
                    reach = c->m_radius + float(TILE_SIZE * a) + m_radius;
                else
                    continue;
                if (DistanceSq2D(*this, *c) >= reach * reach)
                    continue;
                list.push_back(handle);
                if ((int)list.size() >= max)
                    return false;
            }
        }
        return true;
    });
}

// Goes round the weapon's exits, numbered from 1 to exitCount. The counter starts at 1 and is
// raised before use, so three exits give 2, 3, 1, 2. A weapon argument of 1 means
// m_props->weapons[0], another value weapons[1]. With a single exit, or without a weapon, the
// result stays 1.
int Entity::GetNextProjectileExit(int weapon) {
    int& counter = weapon == 1 ? m_exitCounter1 : m_exitCounter2;
    const WeaponProps* props = m_props ? m_props->weapons[weapon == 1 ? 0 : 1] : nullptr;
    ++counter;
    if (!props || counter > props->exitCount)
        counter = 1;
    return counter;
}

// Stores the direction with length 1. A zero vector, as for a target at the same spot, is stored
// as it is, since it cannot be divided by its length.
void Entity::SetDirectionToTarget(const quarn::core::vector3df& direction) {
    m_weaponDirection = direction;
    const float length = std::sqrt(direction.X * direction.X + direction.Y * direction.Y + direction.Z * direction.Z);
    if (length != 0.f)
        m_weaponDirection = quarn::core::vector3df(direction.X / length, direction.Y / length, direction.Z / length);
    m_faceWeaponDir = 1;
}

void Entity::SetDirectionToTarget(const Entity& target) {
    SetDirectionToTarget(target.m_position - m_position);
}

// True means that the other entity does not block the point. Both half sizes are joined into one
// square around the other, borders included: 2 and 3 around column 10 block columns 5 to 15. An
// entity already inside that square may move on, or two overlapping ones could not get apart. The
// stored micro tiles must be counted from minX and minY, like the point.
bool Entity::CheckEntityUnitCollisionsWithUnit(const quarn::core::vector2df& point, const Entity& other, float minX,
                                               float minY) const {
    if (other.m_layer != EML_GROUND || &other == this)
        return true;
    const int h = m_microHalfSize + other.m_microHalfSize;
    const int px = quarn::core::truncateSaturated32((point.X - minX) * 0.04f);
    const int py = quarn::core::truncateSaturated32((point.Y - minY) * 0.04f);
    auto inside = [&](int x, int y) {
        return x >= other.m_microX - h && x <= other.m_microX + h && y >= other.m_microY - h &&
               y <= other.m_microY + h;
    };
    return !(inside(px, py) && !inside(m_microX, m_microY));
}

// --- Animation and sounds.

bool Entity::SetAnim(EntityManager& manager, int kind, bool loop, bool interruptible, bool sound) {
    const SAnimClipSet* current =
        (m_animDescriptor && m_anim >= 0 && m_anim < E_ANIM_BASICS_COUNT) ? m_animDescriptor->sets[m_anim] : nullptr;
    // Idle asked for during an attack clip is put off until the clip has run out, unless the clip
    // may be interrupted; UpdateAnim then applies it. A valid request for another kind cuts the
    // attack short at once.
    if (kind == ANIM_IDLE && IsAttackAnim(m_anim)) {
        const bool running = current && m_clipIndex >= 0 && m_clipIndex < (int)current->durations.size() &&
                             current->durations[(size_t)m_clipIndex] >= m_animTime;
        if (running && !m_attackAnimInterruptible) {
            m_queuedAnim = ANIM_IDLE;
            m_queuedAnimLoop = loop;
            m_attackAnimInterruptible = 0;
            return false;
        }
    } else {
        if (IsAttackAnim(kind))
            m_attackAnimInterruptible = interruptible;
        // A kind outside the table leaves the current clip in place, with the new loop setting,
        // and drops whatever was queued.
        if (kind < 0 || kind >= E_ANIM_BASICS_COUNT) {
            m_animLoop = loop;
            m_queuedAnim = -1;
            m_queuedAnimLoop = 0;
            return false;
        }
    }
    // The request is taken up now, so nothing may stay queued that could replace it later.
    m_animLoop = loop;
    m_queuedAnim = -1;
    m_queuedAnimLoop = 0;
    if (!m_animDescriptor)
        return false;
    const SAnimClipSet* set = m_animDescriptor->sets[kind];
    if (!set) {
        if (IsAttackAnim(kind) && sound)
            PlayAttackSound(manager, kind, false, true);
        // The attack sound had to be dealt with above, because from here on the kind reads as
        // idle.
        kind = ANIM_IDLE;
        set = m_animDescriptor->sets[ANIM_IDLE];
        if (!set)
            return false;
    }
    const int count = (int)std::min(set->clipIds.size(), set->durations.size());
    if (count == 0)
        return false;
    // Kept for the test at the end, which needs the kind that was set before this call.
    const int previous = m_anim;
    m_anim = kind;
    Game* game = manager.GetMatch();
    // The clip is drawn with the match's seed; without a match the first one is taken.
    const int index = game ? game->m_seed.Below(count) : 0;
    // Drawing the clip that is already playing leaves its time alone. Update sets a building's
    // look on each tick, and a set with a single clip would otherwise be held at its first frame.
    if (set->clipIds[(size_t)index] != m_clipId) {
        m_clipIndex = index;
        m_clipId = set->clipIds[(size_t)index];
        m_animTime = 0;
    }
    // Leaving the attack brings the closing sound. kind is the one really chosen, so a missing set
    // that fell back to idle counts as leaving too.
    const bool end = previous == ANIM_ATTACK && kind != ANIM_ATTACK;
    if (IsAttackAnim(kind) || end)
        PlayAttackSound(manager, kind, end, sound);
    return true;
}

// Advances the clip's time. A looping clip wraps, as 790 + 33 = 823 becomes 23 in a clip of 800,
// and does not look at the queue. One that does not loop runs past its end, and the queued kind
// then takes over.
void Entity::UpdateAnim(EntityManager& manager, quarn::u32 dt) {
    m_animTime += int(dt);
    const SAnimClipSet* set =
        (m_animDescriptor && m_anim >= 0 && m_anim < E_ANIM_BASICS_COUNT) ? m_animDescriptor->sets[m_anim] : nullptr;
    // -1 stands for no clip. It lies below the clip time, so a queued kind is not held up by it.
    const int duration = (set && m_clipIndex >= 0 && m_clipIndex < (int)set->durations.size())
                             ? set->durations[(size_t)m_clipIndex]
                             : -1;
    if (m_animLoop) {
        // A clip of no length would divide by zero: it stays at its start.
        if (duration > 0)
            m_animTime %= duration;
        else if (duration == 0)
            m_animTime = 0;
        return;
    }
    // The strict comparison fits the one in SetAnim, where a clip still runs while its duration is
    // at least m_animTime; with a looser one here, a queued idle could be put off again.
    if (m_queuedAnim != -1 && (m_clipId == -1 || duration < m_animTime))
        SetAnim(manager, m_queuedAnim, m_queuedAnimLoop, true, true);
}

// Without a clip the answer is true, so that whoever waits for the end is not kept waiting. A
// looping clip is wrapped by UpdateAnim and does not come to an end here.
bool Entity::IsCurrentAnimFinished() const {
    const SAnimClipSet* set =
        (m_animDescriptor && m_anim >= 0 && m_anim < E_ANIM_BASICS_COUNT) ? m_animDescriptor->sets[m_anim] : nullptr;
    if (m_clipId == -1 || !set || m_clipIndex < 0 || m_clipIndex >= (int)set->durations.size())
        return true;
    return m_animTime > set->durations[(size_t)m_clipIndex];
}

// The walk keeps pace with the ground: a speed of 0.5 and an animSpeed of 0.25 play it at 2.
// Construction stretches the set's first clip over the whole build time: 2000 ms over 20000 ms
// gives 0.1. The rest plays at 1, as do these two when a divisor would be 0.
float Entity::GetCurrentAnimSpeedFactor() const {
    if (m_anim == ANIM_WALK && m_props && m_props->movement && m_props->movement->animSpeed != 0.f)
        return m_speed / m_props->movement->animSpeed;
    if (m_anim == ANIM_CONSTRUCTION && m_animDescriptor && m_props && m_props->buildStats &&
        m_props->buildStats->buildTime != 0) {
        const SAnimClipSet* set = m_animDescriptor->sets[ANIM_CONSTRUCTION];
        if (set && !set->durations.empty())
            return float(set->durations[0]) / float(m_props->buildStats->buildTime);
    }
    return 1.f;
}

namespace {

// "sfx_<type>_<suffix>" in lower case.
std::string SoundName(const UnitProps* props, const char* suffix) {
    // Without a type name the middle part stays empty, which gives sfx__attack for the suffix
    // attack.
    std::string name = "sfx_";
    name += props && props->typeName ? props->typeName : "";
    name += '_';
    name += suffix;
    // The cast matters because tolower is undefined for a negative char.
    for (char& c : name)
        c = (char)std::tolower((unsigned char)c);
    return name;
}

} // namespace

// With end false it starts the sound of the kind and keeps its handle in m_attackSound, for
// pausing, resuming and the later stop. With end true it stops that sound and plays the closing
// one. A false play holds back the new sound, but not the stop.
void Entity::PlayAttackSound(EntityManager& manager, int kind, bool end, bool play) {
    IEntitySounds* sounds = manager.GetSounds();
    if (!sounds || kind < 0 || kind >= E_ANIM_BASICS_COUNT)
        return;
    if (!end) {
        if (play)
            m_attackSound = sounds->PlayEvent(SoundName(m_props, g_animBasics[kind]).c_str(), m_position);
        return;
    }
    const std::string name = SoundName(m_props, "attack_end");
    // A type without a closing sound returns here, before the stop, so its attack sound is left
    // playing.
    if (!sounds->ExistsEvent(name.c_str()))
        return;
    sounds->Stop(m_attackSound);
    m_attackSound = 0;
    if (play)
        sounds->PlayEvent(name.c_str(), m_position);
}

void Entity::PauseAttackSound(EntityManager& manager) {
    if (IEntitySounds* sounds = manager.GetSounds())
        sounds->Pause(m_attackSound);
}

void Entity::ResumeAttackSound(EntityManager& manager) {
    if (IEntitySounds* sounds = manager.GetSounds())
        sounds->Resume(m_attackSound);
}

// One sound at a time: while the last one started here is still playing, a new request is dropped.
// The attack sound has a handle of its own and does not stand in the way.
void Entity::PlaySound(EntityManager& manager, const char* name) {
    IEntitySounds* sounds = manager.GetSounds();
    if (!sounds || !name || sounds->IsPlaying(m_sound))
        return;
    m_sound = sounds->PlayEvent(name, m_position);
}
