/*
 * Carries out the special abilities that players order for their selected units. Each function
 * reads its parameters and walks the selection with a callback that returns true to go on to the
 * next entity and false to end the walk. Selfdestruct, Transform and DeathDive return true
 * throughout and so reach the whole selection. Effects arrive as an order that replaces the old
 * ones (GiveOrder), as a behavior pushed onto the entity, or as a direct change such as a stun, a
 * projectile or a new type.
 */
#include "Gameplay/Core/Commands/CommandEffects.h"
#include "Gameplay/Core/Commands/AbilityResearch.h"

#include "Gameplay/Core/Actions/ActionBlockAnim.h"
#include "Gameplay/Core/Actions/ActionBuff.h"
#include "Gameplay/Core/Actions/ActionDisgorge.h"
#include "Gameplay/Core/Actions/ActionDrawEffectOnUnit.h"
#include "Gameplay/Core/Actions/ActionEarthshakerRaze.h"
#include "Gameplay/Core/Actions/ActionPlaceBomb.h"
#include "Gameplay/Core/Actions/ActionSelfdestruct.h"
#include "Gameplay/Core/Actions/ActionStartDive.h"
#include "Gameplay/Core/Actions/ActionStun.h"
#include "Gameplay/Core/Actions/ActionTransform.h"
#include "Gameplay/Core/Actions/ActionTransformFindPos.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <cmath>
#include <list>

// The abilities share three gates: the caster's cooldown counter of the
// command (ready at 0 or below; the command's cooldown parameter is written
// into it when the caster fires), a research of the caster's owner, and,
// for most, that only the first caster that passes them fires. Parameters
// are read through the checked accessors: a template whose parameters do
// not match what a kind reads gives null, and the kind does nothing.

namespace {

typedef std::list<ManagedPtr<Entity>> EntityHandles;

// Searches list at most this many entities.
const int kMaxFound = 20;
const int kFlashMs = 1000;
const int kCrazeRange = 1000;
const int kCrazeEffect = 25;
const int kOverloadEffect = 26;
const int kDeathDiveCooldown = 10000;
const int kBombWarhead = 8;
const int kBombImpactSound = 1;

// Asks the entity's own owner, not the player of the command. An entity without an owner has no
// research.
bool HasResearch(const Game& game, const Entity& entity, int research) {
    const GamePlayer* owner = game.GetPlayerById(entity.m_playerId, true);
    return owner && owner->HasResearchFlag(research);
}

using CommandRules::IsReady;
using CommandRules::ReadInts;
using CommandRules::SpendCooldown;

// The acting entity acknowledges the command, for the player who gave it.
void Acknowledge(const Command& command, Game& game, const Entity& actor, const char* name = nullptr) {
    if (CommandRules::IsLocal(command, game) && game.m_level)
        game.m_level->PlayCommandSound(name ? name : command.GetName(), actor.GetId());
}

// Gives the entity the order: its old orders go first.
template <class TOrder>
TOrder* GiveOrder(Entity& entity, TOrder* order) {
    // The reset has to come before the push, or it would clear the new order too. The order is
    // returned unstarted, and callers start it once it is on the entity.
    entity.ResetActions();
    entity.PushAction(order);
    return order;
}

// Turns a unit type constant into the database's type id; -1 while the table's flag is unset.
int UnitType(int unitType) { return CGameDatabase::Unit.flag ? CGameDatabase::Unit[unitType] : -1; }

int DistanceXY(const Entity& a, const Entity& b) {
    const float dx = a.m_position.X - b.m_position.X;
    const float dy = a.m_position.Y - b.m_position.Y;
    return int(std::sqrt(dx * dx + dy * dy));
}

} // namespace

// Has neither a cooldown nor a research gate: each entity of the walk gets its own order, started
// with the command's time and both parameters.
void AbilityCommands::Selfdestruct(Command& command, Game& game) {
    int p[2];
    if (!ReadInts(command, p))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        GiveOrder(*entity, new ActionSelfdestruct)->Start(command.GetTime(), p[0], p[1]);
        return true;
    });
}

void AbilityCommands::EMPBlast(Command& command, Game& game) {
    int p[3];
    if (!ReadInts(command, p))
        return;
    // The position of a value differs between abilities: the cooldown is last here but first in
    // DropBomb and Overload. A template's parameters must follow the order of the function that
    // reads them.
    const int radius = p[0], stunMs = p[1], cooldown = p[2];
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        // A caster that fails a gate is passed over without cost, and the walk tries the next one.
        // A blocked unit counts as unable to cast.
        if (!HasResearch(game, caster, RESEARCH_EMP_BLAST) || !IsReady(caster, command) || caster.m_blocked)
            return true;
        SpendCooldown(caster, command, cooldown);
        caster.SetAnim(*game.m_entityManager, ANIM_FLASH, false, true, true);
        // Idle is queued behind the flash, and the block pushed below runs for kFlashMs, 1000 ms.
        caster.m_queuedAnim = ANIM_IDLE;
        caster.m_queuedAnimLoop = 1;
        ActionBlockAnim* block = new ActionBlockAnim;
        caster.PushAction(block);
        block->Start(kFlashMs);
        Acknowledge(command, game, caster);
        EntityHandles found;
        // The area is centred on the caster, and at most kMaxFound entities, 20, are listed, so a
        // dense crowd may not be hit in full.
        game.FindEntitiesInRange(found, caster.m_playerId, caster.m_position, radius, kMaxFound, true, true, true,
                                 false);
        for (const ManagedPtr<Entity>& hit : found)
            if (Entity* e = hit.get())
                ActionStun::StunEntity(*e, stunMs);
        return false;
    });
}

void AbilityCommands::DropBomb(Command& command, Game& game) {
    int p[3];
    if (!ReadInts(command, p))
        return;
    // Cooldown first, then radius and damage.
    const int cooldown = p[0], radius = p[1], damage = p[2];
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        if (!HasResearch(game, caster, RESEARCH_DROP_BOMB) || !IsReady(caster, command))
            return true;
        SpendCooldown(caster, command, cooldown);
        // With the pool exhausted the bomb is lost, and the cooldown with it.
        Projectile* bomb = game.AllocFreeProjectile(-1);
        if (!bomb)
            return false;
        quarn::core::vector3df below = caster.m_position;
        // The bomb is aimed at the ground straight under the caster, at the height of ground units
        // there, or at 0 without a terrain.
        below.Z = game.m_terrain ? game.m_terrain->GetGroundUnitZ(below.X, below.Y) : 0.f;
        // It flies to a point: the target handle is empty, and only the caster is named as its
        // source.
        bomb->InitProjectile(game, caster.m_position, entity, below, ManagedPtr<Entity>(), kBombWarhead,
                             PROJECTILE_BOMB, nullptr, -1);
        // Written after InitProjectile, so the command's radius, damage and sound are the values
        // that stand.
        bomb->m_state.radius = radius;
        bomb->m_damage = damage;
        bomb->m_state.impactSound = kBombImpactSound;
        Acknowledge(command, game, caster);
        return false;
    });
}

// The first ready caster shows the effect and buffs the friends around it. No research is needed
// and no sound is played.
void AbilityCommands::Craze(Command& command, Game& game) {
    int p[5];
    if (!ReadInts(command, p))
        return;
    const int duration = p[0], reloadBonus = p[1], healPercent = p[2], healPeriod = p[3], cooldown = p[4];
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        if (!IsReady(caster, command))
            return true;
        SpendCooldown(caster, command, cooldown);
        // The effect on the caster gets the same duration as the buffs.
        ActionDrawEffectOnUnit* effect = new ActionDrawEffectOnUnit(duration);
        caster.PushBehavior(effect);
        effect->Start(kCrazeEffect);
        EntityHandles found;
        game.FindEntitiesInRange(found, caster.m_playerId, caster.m_position, kCrazeRange, kMaxFound, true, true, true,
                                 true);
        for (const ManagedPtr<Entity>& friendHandle : found) {
            Entity* ally = friendHandle.get();
            // Enemies among the hits are skipped, as are handles whose entity is gone.
            if (!ally || caster.IsEnemy(game, friendHandle))
                continue;
            // Each friend needs a buff object of its own, since it is pushed onto that entity. The
            // bonuses are set before Start.
            ActionBuff* buff = new ActionBuff(false, duration);
            buff->SetReloadBonus(reloadBonus);
            buff->RegenBuff(healPercent, healPeriod);
            ally->PushBehavior(buff);
            buff->Start();
        }
        return false;
    });
}

void AbilityCommands::Chronosphere(Command& command, Game& game) {
    int p[5];
    if (!ReadInts(command, p))
        return;
    // Parameter 0 is the id of the target, so the numbers start at index 1.
    const int radius = p[1], freezeMs = p[2], castRange = p[3], cooldown = p[4];
    // Looked up once before the walk; if the target no longer exists, no caster pays.
    const ManagedPtr<Entity> target = Command::FindEntityById(game, p[0]);
    if (!target)
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        if (!IsReady(caster, command))
            return true;
        // Tested before the cooldown is spent, so a caster out of range pays nothing and a later
        // one in the selection may still fire. The target must be an enemy unit on the ground.
        if (!target->IsEnemy(game, entity) || !target->IsUnit() || target->m_layer != EML_GROUND ||
            DistanceXY(*target, caster) > castRange)
            return true;
        SpendCooldown(caster, command, cooldown);
        EntityHandles found;
        // Centred on the target, while the player given is the caster's.
        game.FindEntitiesInRange(found, caster.m_playerId, target->m_position, radius, kMaxFound, true, false, false,
                                 false);
        if (game.m_level)
            game.m_level->AddChronosphereAnims(target->m_position, freezeMs);
        for (const ManagedPtr<Entity>& hit : found)
            if (Entity* e = hit.get())
                ActionStun::StunEntity(*e, freezeMs);
        Acknowledge(command, game, caster);
        return false;
    });
}

void AbilityCommands::Raze(Command& command, Game& game) {
    quarn::core::vector3df point;
    // Read one by one because the values are not in a row: 0 is the map point, and 1, 2 and 5 are
    // numbers. The pointers lead into the command's parameters and are followed only during the
    // walk below.
    const int32_t* radius = command.Params().IntValue(1);
    const int32_t* damage = command.Params().IntValue(2);
    const int32_t* cooldown = command.Params().IntValue(5);
    if (!radius || !damage || !cooldown || !CommandRules::TakeMapPoint(command, game, 0, point))
        return;
    // Only the ground position is handed on; the height is dropped.
    const quarn::core::vector2df at(point.X, point.Y);
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        if (!IsReady(caster, command))
            return true;
        SpendCooldown(caster, command, *cooldown);
        // Cleared before the strike order is given, so the caster no longer holds its position.
        caster.m_holdPosition = 0;
        // Only a unit strikes; anything else has spent its cooldown for nothing.
        if (caster.IsUnit())
            GiveOrder(caster, new ActionEarthshakerRaze(at, *radius, *damage))->Start();
        return false;
    });
}

// Two walks are needed. The first notes which forms are in the selection, the second changes
// units. In a single walk a unit changed early would alter what later ones see, and the result
// would depend on the order of the selection.
void AbilityCommands::Transform(Command& command, Game& game) {
    int p[1];
    if (!ReadInts(command, p) || !CGameDatabase::Unit.flag)
        return;
    // These flags bring a mixed group to one form. With melee and ranged guardians selected, the
    // ranged ones stay and the researched melee ones turn ranged; with only ranged ones selected,
    // they turn melee.
    bool selected[4] = {false, false, false, false};
    const int counted[4] = {UNIT_GUARDIAN_MELEE, UNIT_SHOCKER, UNIT_DEVIANT_GROUND, UNIT_VOID_CHASER_OFENSIVE};
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        for (int i = 0; i < 4; ++i)
            selected[i] = selected[i] || entity->IsOfUnitType(counted[i]);
        return true;
    });
    // The names follow the order of the types in counted, so both must change together.
    const bool meleeSelected = selected[0], shockerSelected = selected[1], deviantSelected = selected[2],
               offensiveSelected = selected[3];
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& e = *entity;
        if (!IsReady(e, command))
            return true;
        // Spent by each ready entity, even one that then keeps its form because of the selection
        // or a lacking research.
        SpendCooldown(e, command, p[0]);
        bool acknowledge = true;
        if (e.IsOfUnitType(UNIT_GUARDIAN_RANGED)) {
            if (!meleeSelected)
                e.TransformInto(*game.m_entityManager, UnitType(UNIT_GUARDIAN_MELEE));
        } else if (e.IsOfUnitType(UNIT_GUARDIAN_MELEE)) {
            // The research is asked only on the way to ranged; the way back to melee above is open
            // without it.
            if (HasResearch(game, e, RESEARCH_GUARDIAN_TRANSFORM))
                e.TransformInto(*game.m_entityManager, UnitType(UNIT_GUARDIAN_RANGED));
        } else if (e.IsOfUnitType(UNIT_SHOCKER)) {
            if (HasResearch(game, e, RESEARCH_SHOCKER_TRANSFORM)) {
                // Taking off is a timed behavior and not an instant change, so it is pushed first
                // and then started.
                ActionTransform* change = new ActionTransform(UnitType(UNIT_SHOCKER_AIR));
                e.PushBehavior(change);
                change->Start();
            }
        } else if (e.IsOfUnitType(UNIT_SHOCKER_AIR) || e.IsOfUnitType(UNIT_DEVIANT_AIR)) {
            // A flyer lands first, on a free tile, and says nothing.
            const bool shocker = e.IsOfUnitType(UNIT_SHOCKER_AIR);
            // A flyer stays up when its ground form is also selected, since those units are about
            // to rise to join it.
            if (!(shocker ? shockerSelected : deviantSelected)) {
                e.ResetActions();
                ActionTransformFindPos* landing =
                    new ActionTransformFindPos(UnitType(shocker ? UNIT_SHOCKER : UNIT_DEVIANT_GROUND));
                e.PushBehavior(landing);
                landing->Start();
                acknowledge = false;
            }
        } else if (e.IsOfUnitType(UNIT_DEVIANT_GROUND)) {
            // Unlike the shocker, the deviant needs no research to take off.
            ActionTransform* change = new ActionTransform(UnitType(UNIT_DEVIANT_AIR));
            e.PushBehavior(change);
            change->Start();
        } else if (e.IsOfUnitType(UNIT_VOID_CHASER_RECON)) {
            // The new type is only noted in m_pendingType; no transformation is started here.
            // Recon units wait when offensive ones are selected, since those turn to recon below.
            if (!offensiveSelected)
                e.m_pendingType = UnitType(UNIT_VOID_CHASER_OFENSIVE);
        } else if (e.IsOfUnitType(UNIT_VOID_CHASER_OFENSIVE)) {
            e.m_pendingType = UnitType(UNIT_VOID_CHASER_RECON);
        }
        if (acknowledge)
            Acknowledge(command, game, e);
        return true;
    });
}

void AbilityCommands::PlaceBomb(Command& command, Game& game) {
    int p[4];
    if (!ReadInts(command, p))
        return;
    // Only a building can be mined; with another target, or one that is gone, the command ends
    // before the walk.
    const ManagedPtr<Entity> target = Command::FindEntityById(game, p[0]);
    if (!target || !target->IsBuilding())
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& bomber = *entity;
        // A unit already busy with a bomb is passed over, so giving the command again picks the
        // next free one.
        if (!HasResearch(game, bomber, RESEARCH_PLACE_BOMB) || bomber.FindActionByType(ACTION_PLACE_BOMB))
            return true;
        if (!target->IsEnemy(game, entity) || !IsReady(bomber, command))
            return true;
        // The readiness is tested above, but this function spends no cooldown; the three remaining
        // parameters go to the action.
        GiveOrder(bomber, new ActionPlaceBomb(target, p[1], p[2], p[3]))->Start();
        return false;
    });
}

void AbilityCommands::Disgorge(Command& command, Game& game) {
    int p[7];
    if (!ReadInts(command, p))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        if (!IsReady(*entity, command))
            return true;
        // The seventh parameter is the cooldown; the first six go to the action unchanged and in
        // order.
        SpendCooldown(*entity, command, p[6]);
        GiveOrder(*entity, new ActionDisgorge(p[0], p[1], p[2], p[3], p[4], p[5]))->Start();
        Acknowledge(command, game, *entity);
        return false;
    });
}

void AbilityCommands::DeathDive(Command& command, Game& game) {
    int p[2];
    if (!ReadInts(command, p))
        return;
    // Here the target id is the second parameter, and the first goes to the dive action.
    const ManagedPtr<Entity> target = Command::FindEntityById(game, p[1]);
    if (!target)
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& diver = *entity;
        if (!HasResearch(game, diver, RESEARCH_DEATH_DIVE))
            return true;
        // Spent by every diver the command reaches, whether it dives or not.
        SpendCooldown(diver, command, kDeathDiveCooldown);
        // The target must be an enemy that is not in the air. A diver that fails this gets no
        // order and keeps its old ones.
        if (!target || !target->IsEnemy(game, entity) || target->m_layer == EML_AIR)
            return true;
        GiveOrder(diver, new ActionStartDive(target, p[0]))->Start();
        Acknowledge(command, game, diver);
        // The walk goes on, so several divers can be sent at the same target by one command.
        return true;
    });
}

void AbilityCommands::Overload(Command& command, Game& game) {
    int p[4];
    if (!ReadInts(command, p))
        return;
    const int cooldown = p[0], healthSpent = p[1], damageBonus = p[2], duration = p[3];
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        // The health must be greater than the price, so paying never brings the caster to 0: at a
        // price of 50, a caster with 50 is refused and one with 51 is left with 1.
        if (!IsReady(caster, command) || !(caster.m_health > float(healthSpent)))
            return true;
        caster.SetHealth(caster.m_health - float(healthSpent));
        ActionDrawEffectOnUnit* effect = new ActionDrawEffectOnUnit(duration);
        caster.PushBehavior(effect);
        effect->Start(kOverloadEffect);
        SpendCooldown(caster, command, cooldown);
        // The bonus goes to the caster alone and is given the same duration as the effect shown on
        // it.
        ActionBuff* buff = new ActionBuff(false, duration);
        buff->SetDamageBonus(damageBonus);
        caster.PushBehavior(buff);
        buff->Start();
        return false;
    });
}

void AbilityCommands::AegisShield(Command& command, Game& game) {
    int p[2];
    if (!ReadInts(command, p))
        return;
    CommandRules::WalkSelection(command, game, [&](ManagedPtr<Entity>& entity, int) {
        Entity& caster = *entity;
        if (!HasResearch(game, caster, RESEARCH_AEGIS_SHIELD) || !IsReady(caster, command))
            return true;
        SpendCooldown(caster, command, p[1]);
        ActionBuff* buff = new ActionBuff(false, p[0]);
        // Set before the buff is pushed and started, so it is in place when the buff begins.
        // Parameter 0 is its duration and parameter 1 the cooldown.
        buff->SetInvulnerable(true);
        caster.PushBehavior(buff);
        Acknowledge(command, game, caster);
        buff->Start();
        return false;
    });
}
