// How a computer player weighs fights: a battle of two players' combat units
// simulated in rounds, the balance of forces around one unit, the enemy a
// unit hurts most, and counts and sums over a player's combat units. All of
// it reads entities and weapons and changes nothing.
//
// The battle's rounds stand for 300 ms each. The defending side fires first
// in a round, but whoever dies in it still fires: the dead leave after both
// sides have fired. Orders are list orders throughout, so every peer weighs
// the same battle the same way.
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/CHandleList.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "quarn/core/quarnMath.h"

#include <cfloat>
#include <cstdint>
#include <vector>

namespace {

const int kRoundMs = 300;
// The entities CheckArea weighs at most.
const int kAreaMaxEntities = 100;
// The weight of a weapon's damage per ms against an entity's health.
const float kFirepowerWeight = 10.f;

bool IsCombatUnit(const Entity& e) { return !e.IsWorker() && !e.IsOfUnitType(UNIT_MEGAMITE_UNIT); }

struct SCombatant {
    ManagedPtr<Entity> unit;
    float hp;
    int cooldown;
};
typedef std::vector<SCombatant> CombatantList;

void Muster(const GamePlayer* player, CombatantList& side) {
    if (!player)
        return;
    for (const ManagedPtr<Entity>& handle : player->units) {
        const Entity* e = handle.get();
        if (e && IsCombatUnit(*e) && e->m_health > 0.f)
            side.push_back(SCombatant{handle, e->m_health, 0});
    }
}

// One side's volley against the other, each combatant whose weapon has
// reloaded firing at the first living target its weapons reach; false
// from Fire for one with no such target.
bool Fire(const Game& game, SCombatant& shooter, CombatantList& targets) {
    const Entity* attacker = shooter.unit.get();
    for (SCombatant& target : targets) {
        const Entity* victim = target.unit.get();
        if (target.hp <= 0.f || !attacker || !victim)
            continue;
        const WeaponProps* weapon = attacker->GetUsedWeapon(game, victim->m_layer);
        if (!weapon)
            continue;
        shooter.cooldown += weapon->reloadTime;
        // shotMode: the projectiles of a salvo, as the attack order fires them.
        for (int shot = 0; shot < weapon->shotMode; ++shot)
            target.hp -= float(victim->ComputeDamage(game, shooter.unit));
        return true;
    }
    return false;
}

void Volley(const Game& game, CombatantList& shooters, CombatantList& targets, bool leaveWithoutTarget) {
    for (SCombatant& shooter : shooters) {
        shooter.cooldown -= kRoundMs;
        if (shooter.cooldown > 0)
            continue;
        if (!Fire(game, shooter, targets) && leaveWithoutTarget)
            shooter.hp = -1.f;
    }
}

void RemoveDead(CombatantList& side) {
    size_t kept = 0;
    for (const SCombatant& c : side)
        if (c.hp > 0.f)
            side[kept++] = c;
    side.resize(kept);
}

// The survivors' hit points, summed one by one into an int.
int RemainingHp(const CombatantList& side) {
    int total = 0;
    for (const SCombatant& c : side)
        total = quarn::core::truncateSaturated32(float(total) + c.hp);
    return total;
}

// Damage per ms of a weapon, weighted, with its sign; a weapon without a
// reload time counts as one firing every ms.
float Firepower(const WeaponProps& weapon, float sign) {
    const float salvo = float(int64_t(weapon.damage) * int64_t(weapon.shotMode));
    const float reload = weapon.reloadTime > 0 ? float(weapon.reloadTime) : 1.f;
    return sign * kFirepowerWeight * salvo / reload;
}

float DistanceSq2D(const Entity& a, const Entity& b) {
    const float dx = a.m_position.X - b.m_position.X;
    const float dy = a.m_position.Y - b.m_position.Y;
    return dx * dx + dy * dy;
}

} // namespace

void AI_Executor::SimulateCombat(int a, int b, bool& win, int& enemyUnitType, int& remainingHp) const {
    if (!m_game)
        return;
    const Game& game = *m_game;
    CombatantList sideB, sideA;
    Muster(game.GetPlayerById(b, true), sideB);
    Muster(game.GetPlayerById(a, true), sideA);

    for (int round = 0; round < MAX_COMBAT_ROUNDS && !sideA.empty() && !sideB.empty(); ++round) {
        Volley(game, sideB, sideA, false);
        Volley(game, sideA, sideB, true);
        RemoveDead(sideA);
        RemoveDead(sideB);
    }

    if (sideB.empty()) {
        win = true;
        remainingHp = RemainingHp(sideA);
        return;
    }
    // Lost, or undecided when the rounds ran out.
    win = false;
    const Entity* first = sideB.front().unit.get();
    if (first && first->m_props)
        enemyUnitType = first->m_props->typeId;
    remainingHp = RemainingHp(sideB);
    for (const SCombatant& c : sideB) {
        const Entity* e = c.unit.get();
        if (e && e->GetUsedWeapon(game, EML_GROUND))
            return;
    }
    // What is left cannot hurt anything on the ground.
    win = true;
    remainingHp = 0;
}

bool AI_Executor::CheckArea(const ManagedPtr<Entity>& unit, int radius, quarn::core::vector2d<float>& enemyCentre,
                            quarn::core::vector2d<float>& friendlyCentre) const {
    enemyCentre = quarn::core::vector2d<float>(0.f, 0.f);
    friendlyCentre = quarn::core::vector2d<float>(0.f, 0.f);
    const Entity* self = unit.get();
    if (!self || !m_game)
        return false;
    const Game& game = *m_game;
    std::list<ManagedPtr<Entity>> near;
    game.FindEntitiesInRange(near, self->m_playerId, self->m_position, radius, kAreaMaxEntities, true, true, false,
                             true);
    float ground = 0.f, air = 0.f;
    int enemies = 0, friends = 0;
    for (const ManagedPtr<Entity>& handle : near) {
        const Entity* e = handle.get();
        if (!e)
            continue;
        const bool enemy = self->IsEnemy(game, handle);
        const float sign = enemy ? -1.f : 1.f;
        quarn::core::vector2d<float>& centre = enemy ? enemyCentre : friendlyCentre;
        centre.X += e->m_position.X;
        centre.Y += e->m_position.Y;
        ++(enemy ? enemies : friends);
        (e->m_layer == EML_GROUND ? ground : air) += sign * e->m_health;
        if (const WeaponProps* weapon = e->GetUsedWeapon(game, EML_GROUND))
            ground += Firepower(*weapon, sign);
        if (const WeaponProps* weapon = e->GetUsedWeapon(game, EML_AIR))
            air += Firepower(*weapon, sign);
    }
    if (friends > 0) {
        friendlyCentre.X /= float(friends);
        friendlyCentre.Y /= float(friends);
    }
    if (enemies > 0) {
        enemyCentre.X /= float(enemies);
        enemyCentre.Y /= float(enemies);
    }
    return ground + air < 0.f;
}

ManagedPtr<Entity> AI_Executor::MatchUnit(const ManagedPtr<Entity>& unit) const {
    const Entity* self = unit.get();
    const GamePlayer* enemy = m_game ? m_game->GetPlayerById(m_enemyId, true) : nullptr;
    if (!self || !enemy)
        return ManagedPtr<Entity>();
    ManagedPtr<Entity> kept;
    int best = -1;
    for (const ManagedPtr<Entity>& handle : enemy->units) {
        const Entity* e = handle.get();
        if (!e)
            continue;
        const int damage = e->ComputeDamage(*m_game, unit);
        if (damage > best) {
            best = damage;
            kept = handle;
        }
    }
    if (!kept || best <= 0) {
        float nearest = FLT_MAX;
        for (const ManagedPtr<Entity>& handle : enemy->buildings) {
            const Entity* e = handle.get();
            if (!e)
                continue;
            const float d = DistanceSq2D(*self, *e);
            if (d < nearest) {
                nearest = d;
                kept = handle;
            }
        }
    }
    return kept;
}

int AI_Executor::CountCombatUnits(int playerId, int layer, int weaponLayer) const {
    const GamePlayer* player = m_game ? m_game->GetPlayerById(playerId, true) : nullptr;
    if (!player)
        return 0;
    int count = 0;
    for (const ManagedPtr<Entity>& handle : player->units) {
        const Entity* e = handle.get();
        if (!e || !IsCombatUnit(*e))
            continue;
        if (layer != ANY_LAYER && e->m_layer != layer)
            continue;
        if (weaponLayer != ANY_LAYER && !e->GetUsedWeapon(*m_game, weaponLayer))
            continue;
        ++count;
    }
    return count;
}

float AI_Executor::GetCombatUnitsTotalHp(int playerId) const {
    const GamePlayer* player = m_game ? m_game->GetPlayerById(playerId, true) : nullptr;
    float total = 0.f;
    if (!player)
        return total;
    for (const ManagedPtr<Entity>& handle : player->units) {
        const Entity* e = handle.get();
        if (e && IsCombatUnit(*e))
            total += e->m_health;
    }
    return total;
}

int TimeToKill(const UnitProps& attacker, const UnitProps& target) {
    const int layer = target.movement ? target.movement->layer : EML_GROUND;
    const WeaponProps* weapon = nullptr;
    for (const WeaponProps* w : attacker.weapons)
        if (!weapon && w && w->targetLayer == layer)
            weapon = w;
    if (!weapon)
        return AI_NEVER_KILLS;
    const int armorType = target.armorType;
    const int bonus = armorType >= 0 && armorType < 4 ? weapon->armorBonus[armorType] : 0;
    const int64_t shot = int64_t(bonus) - target.armor + weapon->damage;
    const int64_t damage = shot < 1 ? 1 : shot;
    const int64_t hp = target.hitPoints;
    if (hp <= 0)
        return 1;
    // A 1 ms clock: the first shot on the first tick, then one shot per
    // reload time (the second one at the reload time itself, or on the
    // second tick for reloads under 2 ms); the answer is the tick after the
    // killing shot. Worked out here rather than ticked through, since a
    // long reload times many shots would take that many steps.
    const int64_t shots = (hp + damage - 1) / damage;
    const int64_t reload = weapon->reloadTime;
    const int64_t killingTick = reload <= 1 ? shots : shots == 1 ? 1 : (shots - 1) * reload;
    const int64_t time = killingTick + 1;
    return time >= AI_NEVER_KILLS ? int(AI_NEVER_KILLS) : int(time);
}

int AI_Executor::CountOfTemplate(int templateId) const {
    if (!m_player || templateId < 0 || size_t(templateId) >= m_player->counted.size())
        return 0;
    return m_player->counted[size_t(templateId)];
}
