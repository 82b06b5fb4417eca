/*
 * Fires the owner's weapon at the target again and again: Run waits out two timers, checks the
 * range, starts the animation and passes the salvo to LaunchSalvo. The timers m_weaponCooldown and
 * m_attackPause live on the owner, so a fresh order picks up the firing rhythm where the last one
 * left it. LaunchSalvo shares the shots among targets; for UNIT_ANNIHILATOR it narrows them with
 * PruneAndSortFan and stores an offset per shot in m_partDirections, which is zeroed during the
 * pause and in End.
 */
#include "Gameplay/Core/Actions/ActionAttack.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Entities/SAnimDescriptor.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include <cmath>

namespace {

// Researches that shorten a unit type's recovery, and by how much (ms).
struct SReloadUpgrade {
    int unitType;
    int research;
    int saving;
};
// Run subtracts every row that matches the unit type and a researched level, so two rows for one
// type would add up.
const SReloadUpgrade kReloadUpgrades[] = {
    {UNIT_HAILSTORM, 35, 100},
    {UNIT_VENOM_SLINGER, 36, 250},
    {UNIT_ANNIHILATOR, 45, 300},
};

// The weapon kind of the "Hellbreaker"'s rocket launcher, shot with the
// ranged clip.
const int kHellbreakerRangedWeapon = 1;

// The angle is taken in degrees, which the 180 and 360 in PruneAndSortFan rely on.
float AngleFrom(const Entity& shooter, const Entity& e) {
    return float((e.GetPos2D() - shooter.GetPos2D()).getAngle());
}

void ClearShotVectors(Entity& owner) {
    for (quarn::core::vector2df& v : owner.m_partDirections)
        v = quarn::core::vector2df(0.f, 0.f);
}

} // namespace

ActionAttack::ActionAttack(bool endWhenOutOfRange) : m_endWhenOutOfRange(endWhenOutOfRange ? 1 : 0) {}

int ActionAttack::End(quarn::u32) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (owner) {
        if (game && game->m_entityManager)
            owner->SetAnim(*game->m_entityManager, ANIM_IDLE, true, true, true);
        ClearShotVectors(*owner);
    }
    return E_RESULT_DONE;
}

int ActionAttack::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    Entity* target = m_target.get();
    if (!target || target->m_stealthed || target->m_ignored || !owner || !game || !game->m_entityManager)
        return End(dt);
    if (owner->m_jumping)
        return E_RESULT_RUN_BELOW;
    const WeaponProps* weapon = owner->GetUsedWeapon(*game, target->m_layer);
    if (!weapon)
        return End(dt);
    EntityManager& manager = *game->m_entityManager;
    // During the windup the owner keeps turning to its target. This branch only reads the
    // cooldown; Run does not count it down.
    if (owner->m_weaponCooldown > 0) {
        owner->SetDirectionToTarget(*target);
        const MovementProps* movement = owner->m_props ? owner->m_props->movement : nullptr;
        return movement && movement->moveFlag ? E_RESULT_RUN_BELOW : E_RESULT_RUNNING;
    }
    // The test comes before the subtraction: with a dt of 40, a pause of 100 goes to 60, 20 and
    // -20, and the next run may fire. The -20 then shortens the following pause, because that one
    // is added on top.
    if (owner->m_attackPause > 0) {
        owner->SetAnim(manager, ANIM_IDLE, true, true, true);
        owner->m_attackPause -= int(dt);
        ClearShotVectors(*owner);
        return E_RESULT_RUN_BELOW;
    }
    // An order that stands alone ends here, while one paired with a chase stays and waits for the
    // range to close.
    if (!owner->TargetIsInRange(*target, float(weapon->range)))
        return m_endWhenOutOfRange ? End(dt) : E_RESULT_RUN_BELOW;

    owner->SetDirectionToTarget(*target);
    const bool ranged = owner->IsOfUnitType(UNIT_GUARDIAN_RANGED) ||
                        (owner->IsOfUnitType(UNIT_HELLBREAKER) && weapon->weaponId == kHellbreakerRangedWeapon);
    // A fight the local player sees on either side is heard.
    const bool audible = owner->m_visible ? true : target->m_visible != 0;
    owner->SetAnim(manager, ranged ? ANIM_RANGE : ANIM_ATTACK, weapon->attackAnim != 0, weapon->attackAnimParam != 0,
                   audible);
    owner->m_weaponCooldown += weapon->windup;
    // Windup and recovery together make up the reload time. A reload of 1000 with a windup of 300
    // leaves 700; a saving of 100 makes it 600, and a bonus of 20 percent takes off 120 more,
    // giving 480. The saving comes first, so the percentage works on the reduced value.
    int recovery = weapon->reloadTime - weapon->windup;
    const GamePlayer* player = game->GetPlayerById(owner->m_playerId, true);
    for (const SReloadUpgrade& upgrade : kReloadUpgrades)
        if (owner->IsOfUnitType(upgrade.unitType) && player && player->GetResearchLevel(upgrade.research) > 0)
            recovery -= upgrade.saving;
    owner->m_attackPause += recovery - (owner->m_reloadBonus * recovery) / 100;
    LaunchSalvo(*game, *owner, *weapon);
    return E_RESULT_RUNNING;
}

void ActionAttack::LaunchSalvo(Game& game, Entity& owner, const WeaponProps& weapon) {
    const int count = weapon.shotMode;
    if (count <= 1) {
        game.InitProjectile(owner.m_self, m_target, &weapon);
        return;
    }
    std::list<ManagedPtr<Entity>> targets(1, m_target);
    if (weapon.maxTargets <= 1) {
        for (int i = 0; i < count; ++i)
            game.InitProjectile(owner.m_self, m_target, &weapon);
        return;
    }
    owner.FindMoreTargetUnits(game, targets, weapon.maxTargets, m_target);
    if (!owner.IsOfUnitType(UNIT_ANNIHILATOR)) {
        // The remainder goes to the main target: 7 shots on 3 targets give it 1 extra and then 2
        // each. With fewer shots than targets, say 2 on 3, the main target gets them all.
        const int n = int(targets.size());
        for (int i = 0; i < count % n; ++i)
            game.InitProjectile(owner.m_self, m_target, &weapon);
        for (const ManagedPtr<Entity>& t : targets)
            for (int i = 0; i < count / n; ++i)
                game.InitProjectile(owner.m_self, t, &weapon);
        return;
    }
    PruneAndSortFan(owner, *m_target, targets);
    // The fan fires FAN_SHOTS whatever the weapon's shotMode says. The main target survives the
    // pruning, so n is at least 1 and the division holds; rem + n * per is again FAN_SHOTS, which
    // bounds the index into m_partDirections.
    const int n = int(targets.size());
    const int per = FAN_SHOTS / n;
    const int rem = FAN_SHOTS - n * per;
    int shot = 0;
    auto fire = [&](const ManagedPtr<Entity>& t) {
        if (const Entity* e = t.get())
            owner.m_partDirections[shot] =
                quarn::core::vector2df(e->m_position.X - owner.m_position.X, e->m_position.Y - owner.m_position.Y);
        // The index moves on even for a vanished target, so slots stay in step with shots.
        ++shot;
        game.InitProjectile(owner.m_self, t, &weapon);
    };
    for (int i = 0; i < rem; ++i)
        fire(m_target);
    for (const ManagedPtr<Entity>& t : targets)
        for (int i = 0; i < per; ++i)
            fire(t);
}

void ActionAttack::PruneAndSortFan(const Entity& shooter, const Entity& main,
                                   std::list<ManagedPtr<Entity>>& targets) {
    const float a0 = AngleFrom(shooter, main);
    // The walk starts at the second entry, so the main target is never removed. Differences wrap
    // around: angles of 350 and 10 differ by 340, which becomes 20.
    for (std::list<ManagedPtr<Entity>>::iterator it = std::next(targets.begin()); it != targets.end();) {
        const Entity* e = it->get();
        float d = e ? std::fabs(AngleFrom(shooter, *e) - a0) : 0.f;
        if (d > 180.f)
            d = 360.f - d;
        if (!e || d > float(FAN_HALF_ANGLE))
            it = targets.erase(it);
        else
            ++it;
    }
    // Vanished entries are gone by now, so the comparison can dereference its handles. Sorting by
    // falling angle may move the main target from the front, so later code must use m_target for
    // it.
    if (targets.size() > 1) {
        // std::list::sort is a stable merge sort: equal angles keep their order.
        targets.sort([&shooter](const ManagedPtr<Entity>& a, const ManagedPtr<Entity>& b) {
            return AngleFrom(shooter, *a) > AngleFrom(shooter, *b);
        });
    }
}

// The flag is all the order keeps; the timers are the owner's.
void ActionAttack::WriteContinuation(RTSStream& stream) const { stream << m_endWhenOutOfRange; }

bool ActionAttack::ReadContinuation(RTSStream& stream, const EntityManager&) {
    stream >> m_endWhenOutOfRange;
    return !stream.HasError();
}

void ActionAttack::VisitState(IStateSink& sink) const { sink.Int("endWhenOutOfRange", m_endWhenOutOfRange); }
