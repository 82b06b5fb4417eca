/*
 * Carries a projectile from launch to impact in the simulation and keeps a second path beside it
 * for drawing. InitProjectile records both paths, the shooter, the target and the damage; Update
 * then applies the flight rule of the projectile's kind until that rule returns false. Missiles,
 * shots and lightning land through OnHit, bombs and the fixed laser damage an area directly, and
 * an instant hit lands inside InitProjectile. Shooter, target and chain victims are handles, so
 * any of them may die in mid-flight and simply read null. Loading takes two steps: operator>>
 * reads entity ids, and PostLoadResolvePointers turns them into handles once the entities exist.
 */
#include "Gameplay/Core/Entities/Projectile.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/EnemyUnits.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/StateFields.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

#include "quarn/core/byteOrder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>

using quarn::core::vector3df;

namespace {

// Indexed by the state's impactSound, which is saved as a number, so reordering the names would
// change what a loaded projectile plays.
const char* const kImpactSounds[Projectile::IMPACT_SOUNDS] = {
    "sfx_hellbreaker_rocket_hit",
    "sfx_ripper_dropbomb_hit",
    "sfx_earthshaker_raze_hit",
};

// The research that gives splash or slowing shots to a unit type.
const int kFlameAphidSplashResearch = 39;
const int kWargliderSplashResearch = 47;
// The same number as the Flame Aphid's research; InitProjectile tells them apart by testing the
// shooter's unit type first.
const int kDreadsnoutSlowResearch = 39;

const float kShotStartOffset = 70.f;
const float kShotSpeed = 3.7f;
const float kMissileStartSpeed = 1.f;
const float kMissileTopSpeed = 2.f;
// Speed gained per unit of dt. With dt 60 a missile goes 1.0, 1.3, 1.6, 1.9, 2.2 and then stays
// there: the top speed is tested before the gain is added, so the last step may pass it.
const float kMissileAcceleration = 0.005f;
const float kBombSpeed = 0.15f;
const float kFastBombSpeed = 1.17f;
const int kSplashRadius = 370;
const float kSplashFactor = 0.3f;
const float kChainFirstFactor = 0.5f;
const int kAreaMaxVictims = 20;
const int kStunChance = 25;
const int kStunTime = 2000;
const int kSlowTime = 2000;
const int kSlowModifier = -40;
const float kExplosionLift = 100.f;
const int kExplosionPool = 7;
const int kFastExplosionPool = 6;
const float kLaserLift = 10.f;

// Gives 0 for the null handle and also for an entity that has died, so 0 means "nobody" in saved
// data and in skip ids.
int IdOf(const ManagedPtr<Entity>& handle) { return handle ? handle->m_id : 0; }

// The saved state block: its 152 bytes hold the fields in declaration
// order, little-endian, each at the offset the block has always had (the
// three pad bytes written as 0), and the block is not aligned in the
// stream. One walk over the fields serves writing (from a copy of the
// state) and reading.
class CStateBlock {
public:
    CStateBlock(quarn::u8* at, bool write) : m_at(at), m_write(write) {}
    size_t Size() const { return m_size; }

    // Goes through the unsigned type so that the shifts in Word work on plain bits. When writing,
    // the value gets its own bits back unchanged.
    void S32(quarn::s32& value) {
        quarn::u32 bits = quarn::u32(value);
        Word(bits);
        value = quarn::s32(bits);
    }
    // Copies the bit pattern instead of converting the number, so a float comes back from a save
    // bit for bit the same.
    void F32(float& value) {
        quarn::u32 bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        Word(bits);
        std::memcpy(&value, &bits, sizeof(bits));
    }
    void U8(quarn::u8& value) {
        if (m_write)
            m_at[m_size] = value;
        else
            value = m_at[m_size];
        // The running size is also the offset of the next field, so it must advance in both
        // directions, even for bytes whose value is dropped.
        m_size += 1;
    }
    void Vector(vector3df& v) {
        F32(v.X);
        F32(v.Y);
        F32(v.Z);
    }

private:
    // Least significant byte first on any machine: 0x01020304 is written as 04 03 02 01.
    void Word(quarn::u32& bits) {
        if (m_write) {
            for (size_t i = 0; i < 4; ++i)
                m_at[m_size + i] = quarn::u8(bits >> (8 * i));
        } else {
            bits = quarn::core::readLE32(m_at + m_size);
        }
        m_size += 4;
    }

    quarn::u8* m_at;
    bool m_write;
    size_t m_size = 0;
};

// The order of these groups is the save format. Eight vectors take 96 bytes, five integers bring
// it to 116, five flags to 121, the pad to 124, the speed to 128 and the last six integers to 152.
// A field added, dropped or moved here shifts everything behind it in existing saves.
void WalkStateBlock(Projectile::SState& state, CStateBlock& block) {
    for (vector3df* v : {&state.start, &state.targetPosition, &state.direction, &state.position, &state.launchPoint,
                         &state.targetPoint, &state.drawnPosition, &state.drawnDirection})
        block.Vector(*v);
    for (quarn::s32* v : {&state.chainCount, &state.warhead, &state.kind, &state.timer, &state.shooterPlayer})
        block.S32(*v);
    for (quarn::u8* v : {&state.visible, &state.firstUpdate, &state.splash, &state.slow, &state.finished})
        block.U8(*v);
    // Pad bytes go out as 0 and are not taken in.
    for (quarn::u8& pad : state.padding) {
        quarn::u8 zero = 0;
        block.U8(zero);
        pad = 0;
    }
    block.F32(state.speed);
    for (quarn::s32* v : {&state.areaDamage, &state.unused, &state.radius, &state.chainJumps, &state.laserCountdown,
                          &state.impactSound})
        block.S32(*v);
}

// An unknown player counts as not having the research.
bool Researched(const Game& game, int playerId, int research) {
    const GamePlayer* player = game.GetPlayerById(playerId, true);
    return player && player->GetResearchLevel(research) > 0;
}

// Used for drawn points alone; the simulated positions are never lifted, so DRAW_LIFT has no
// effect on flight or hits.
vector3df Raised(const vector3df& p) { return vector3df(p.X, p.Y, p.Z + float(Projectile::DRAW_LIFT)); }

vector3df Normalised(const vector3df& v) {
    vector3df n = v;
    n.normalize();
    return n;
}

} // namespace

Projectile::Projectile(int id)
    : m_id(id), m_next(nullptr), m_weapon(nullptr), m_damage(0), m_state(), m_loadedShooter(0), m_loadedTarget(0) {
    for (CGameObject*& g : m_graphics)
        g = nullptr;
    for (int& v : m_loadedVictims)
        v = 0;
}

// Any index outside the table, such as the -1 that InitProjectile sets, gives null, which Update
// takes as silence.
const char* Projectile::ImpactSound(int index) {
    return index >= 0 && index < IMPACT_SOUNDS ? kImpactSounds[index] : nullptr;
}

// Two paths are set up: start to targetPosition, which decides the hit, and launchPoint to
// targetPoint, which is what gets drawn. The radius, area damage and chain jumps are not touched
// here, though the flight rules read them. The impact sound is reset, so an index set before this
// call is lost.
void Projectile::InitProjectile(Game& game, const vector3df& start, const ManagedPtr<Entity>& shooter,
                                const vector3df& targetPosition, const ManagedPtr<Entity>& target, int warhead,
                                int kind, const WeaponProps* weapon, int exit) {
    IMatchHost* host = game.m_level;
    Entity* from = shooter.get();
    Entity* to = target.get();
    m_state.finished = 0;
    // Kept apart from the shooter handle so that damage is still credited to the right player
    // after the shooter has died.
    m_state.shooterPlayer = from ? from->m_playerId : 0;

    m_state.launchPoint = start;
    if (from && kind != PROJECTILE_FAST_BOMB) {
        const WeaponProps* second = from->m_props ? from->m_props->weapons[1] : nullptr;
        // The launch node is named after the weapon slot and the exit: a shot from the second
        // weapon through exit 3 asks for "weapon2_exit3". A weapon that does not match the second
        // slot counts as the first.
        const int w = second && weapon && second->weaponId == weapon->weaponId ? 2 : 1;
        // The exit is taken from the shooter before the host is consulted, so the call happens
        // with or without a presentation.
        if (exit == -1)
            exit = from->GetNextProjectileExit(w);
        char node[32];
        std::snprintf(node, sizeof(node), "weapon%d_exit%d", w, exit);
        if (!host || !host->GetLaunchPoint(from->m_id, node, m_state.launchPoint))
            m_state.launchPoint = Raised(from->m_position);
    }
    m_state.targetPoint = targetPosition;
    if (to) {
        vector3df drawn;
        // Prefers the place where the host draws the target and falls back to its simulated
        // position; either one is lifted.
        m_state.targetPoint = Raised(host && host->GetDrawnPosition(to->m_id, drawn) ? drawn : to->m_position);
    }

    m_state.start = start;
    m_state.targetPosition = targetPosition;
    m_shooter = shooter;
    m_target = target;
    m_state.kind = kind;
    m_state.warhead = warhead;
    m_weapon = weapon;
    // The windup has two uses later: UpdateLightning counts it down to the strike, and
    // UpdateFixedLaser takes it as the period between pulses. Without a weapon the timer keeps its
    // earlier value.
    if (weapon)
        m_state.timer = weapon->windup;
    m_state.chainCount = 0;
    m_state.direction = Normalised((to ? to->m_position : targetPosition) - start);
    m_state.firstUpdate = 1;
    m_state.visible = 1;
    m_state.splash = 0;
    m_state.slow = 0;
    if (from) {
        if ((from->IsOfUnitType(UNIT_FLAME_APHID) && Researched(game, from->m_playerId, kFlameAphidSplashResearch)) ||
            (from->IsOfUnitType(UNIT_WARGLIDER) && Researched(game, from->m_playerId, kWargliderSplashResearch)) ||
            from->IsOfUnitType(UNIT_SLAMMER))
            m_state.splash = 1;
        if (from->IsOfUnitType(UNIT_DREADSNOUT) && Researched(game, from->m_playerId, kDreadsnoutSlowResearch))
            m_state.slow = 1;
    }
    // An instant hit lands before its damage is fixed: the damage rule
    // computes it.
    if (kind == PROJECTILE_INSTANT)
        OnHit(game);
    m_state.impactSound = -1;
    m_damage = 0;
    // The target is read through the handle again because an instant hit may just have killed it.
    // For a projectile that flies, the damage is fixed here at launch, and later changes to the
    // shooter do not alter it.
    if (Entity* still = m_target.get())
        m_damage = still->ComputeDamage(game, m_shooter);
}

// Returns true while the projectile is still under way. The kind's own rule runs first, since the
// drawn position, the visibility and the impact sound are all derived from what it leaves behind.
bool Projectile::Update(Game& game, quarn::u32 dt) {
    if (m_state.finished || m_state.kind == PROJECTILE_INSTANT)
        return false;
    bool flying;
    switch (m_state.kind) {
    case PROJECTILE_MISSILE:
        flying = UpdateMissile(game, dt);
        break;
    case PROJECTILE_LIGHTNING:
        flying = UpdateLightning(game, dt);
        break;
    case PROJECTILE_STUN_SHOT:
    // Both kinds fly alike; the stun is decided in OnHit.
    case PROJECTILE_SHOT:
        flying = UpdateShot(game, dt);
        break;
    case PROJECTILE_BOMB:
    case PROJECTILE_FAST_BOMB:
        flying = UpdateBomb(game, dt);
        break;
    case PROJECTILE_FIXED_LASER:
        flying = UpdateFixedLaser(game, dt);
        break;
    default:
        flying = false;
        break;
    }
    const vector3df drawnSpan = m_state.targetPoint - m_state.launchPoint;
    m_state.drawnDirection = Normalised(drawnSpan);
    const float whole = (m_state.targetPosition - m_state.start).getLength();
    // Maps progress on the simulated path onto the drawn one: 50 units covered of 200 gives 0.25,
    // so the projectile is drawn a quarter of the way from launchPoint to targetPoint. A path of
    // length 0 gives 0 instead of dividing by it.
    const float f = whole != 0.f ? (m_state.position - m_state.start).getLength() / whole : 0.f;
    m_state.drawnPosition = m_state.launchPoint + drawnSpan * f;
    const Entity* target = m_target.get();
    const Entity* shooter = m_shooter.get();
    // Replaces the 0 that OnHit or a bomb's explosion has just stored. The sound test below relies
    // on this fresh value, otherwise a landing would be silent.
    m_state.visible = (target && target->m_visible) || (shooter && shooter->m_visible) ? 1 : 0;
    if (!flying && m_state.visible && game.m_level) {
        if (const char* sound = ImpactSound(m_state.impactSound))
            game.m_level->PlaySoundEvent(sound, m_state.drawnPosition, false);
    }
    return flying;
}

bool Projectile::UpdateMissile(Game& game, quarn::u32 dt) {
    if (m_state.firstUpdate) {
        // Both ends are needed at the start only. If the target dies later, the missile flies on
        // to the last position it copied.
        if (!m_shooter || !m_target)
            return false;
        m_state.position = m_state.start;
        m_state.firstUpdate = 0;
        m_state.speed = kMissileStartSpeed;
    }
    if (const Entity* target = m_target.get())
        m_state.targetPosition = target->m_position;
    if (m_state.speed < kMissileTopSpeed)
        m_state.speed += float(dt) * kMissileAcceleration;
    const vector3df to = m_state.targetPosition - m_state.position;
    const float step = float(dt) * m_state.speed;
    // Lands as soon as the remaining distance is less than one step, so the missile cannot jump
    // past its target and turn back.
    if (to.getLengthSQ() < step * step) {
        OnHit(game);
        m_state.position = m_state.targetPosition;
        return false;
    }
    // A wobble of up to 5 units on each axis.
    float wobble[3];
    // Takes three numbers from the match's shared seed on each tick that does not land. Adding,
    // dropping or reordering draws would shift every later random result in the match.
    for (float& w : wobble)
        w = float(game.m_seed.Below(100) - 50);
    const vector3df dir = Normalised(to);
    m_state.position.X += wobble[0] / 10.f + step * dir.X;
    m_state.position.Y += wobble[1] / 10.f + step * dir.Y;
    m_state.position.Z += wobble[2] / 10.f + step * dir.Z;
    return true;
}

bool Projectile::UpdateLightning(Game& game, quarn::u32 dt) {
    if (m_state.firstUpdate) {
        const Entity* target = m_target.get();
        const Entity* shooter = m_shooter.get();
        if (!shooter || !target)
            return false;
        m_state.firstUpdate = 0;
        quarn::core::vector2df p = target->GetPos2D();
        const float reach = float(m_state.radius);
        // Each jump searches from the last victim, not from the target. With a reach of 300, a
        // target at 0 and enemies at 250 and 500, the first is taken from the target and the
        // second from the first. The victim is the first match in the order of the walk, not the
        // nearest, so that order matters. At most chainJumps + 1 victims are taken, capped at
        // MAX_VICTIMS.
        for (int jump = 0; jump <= m_state.chainJumps && m_state.chainCount < MAX_VICTIMS; ++jump) {
            bool found = false;
            ForEachEnemyUnit(game, *shooter, [&](const ManagedPtr<Entity>& handle) {
                const Entity* c = handle.get();
                if (!c || c == target || c->GetPos2D().getDistanceFrom(p) > reach)
                    return true;
                // Without this test the chain could bounce back and forth between two units that
                // stand close together.
                bool already = false;
                for (int v = 0; v < m_state.chainCount; ++v)
                    already = already || m_victims[v].get() == c;
                if (already)
                    return true;
                m_victims[m_state.chainCount++] = handle;
                p = c->GetPos2D();
                found = true;
                return false;
            });
            if (!found)
                break;
        }
        // The tick that picks the chain does not run the timer. A windup of 300 with dt 100
        // strikes on the fourth update: pick, 200, 100, 0.
        return true;
    }
    // The ends of the bolt follow the two units while they live and stay at their last positions
    // afterwards.
    if (const Entity* shooter = m_shooter.get())
        m_state.position = shooter->m_position;
    if (const Entity* target = m_target.get())
        m_state.targetPosition = target->m_position;
    m_state.timer -= int(dt);
    if (m_state.timer > 0)
        return true;
    OnHit(game);
    if (game.m_level)
        game.m_level->ReleaseProjectileGraphics(*this);
    return false;
}

// Unlike a missile, a shot flies to the point fixed at launch and does not follow the target.
// OnHit still damages the target itself, wherever it has moved.
bool Projectile::UpdateShot(Game& game, quarn::u32 dt) {
    if (m_state.firstUpdate) {
        if (!m_shooter)
            return false;
        m_state.firstUpdate = 0;
        m_state.position = m_state.start + m_state.direction * kShotStartOffset;
        // The shot appears 70 units out from the start; a target nearer than that would already be
        // behind it, so it is hit at once.
        if ((m_state.targetPosition - m_state.start).getLength() < kShotStartOffset) {
            OnHit(game);
            return false;
        }
        m_state.speed = kShotSpeed;
        return true;
    }
    const float step = float(dt) * m_state.speed;
    const vector3df to = m_state.targetPosition - m_state.position;
    if (to.getLength() < step) {
        OnHit(game);
        return false;
    }
    m_state.position += Normalised(to) * step;
    return true;
}

bool Projectile::UpdateBomb(Game& game, quarn::u32 dt) {
    if (m_state.firstUpdate) {
        m_state.speed = m_state.kind == PROJECTILE_FAST_BOMB ? kFastBombSpeed : kBombSpeed;
        m_state.firstUpdate = 0;
        m_state.position = m_state.start;
        return true;
    }
    const float step = float(dt) * m_state.speed;
    const vector3df to = m_state.targetPosition - m_state.position;
    // The distance is cut to whole units before the comparison. With a step of 7.5, a bomb 8.2
    // away moves on (7.5 < 8), while one 7.9 away explodes (7.5 is not below 7).
    if (step < std::trunc(to.getLength())) {
        m_state.position += Normalised(to) * step;
        return true;
    }
    if (game.m_level) {
        const int pool = m_state.kind == PROJECTILE_FAST_BOMB ? kFastExplosionPool : kExplosionPool;
        const vector3df at = m_state.targetPosition;
        game.m_level->StartExplosionEffect(pool, vector3df(at.X, at.Y, at.Z + kExplosionLift));
    }
    // Passes no shooter, so the damage is credited through the player number stored at launch and
    // the bomb works the same after its shooter is gone.
    DamageAround(game, m_state.shooterPlayer, m_state.targetPosition, m_state.radius, m_state.areaDamage, 1.f,
                 ManagedPtr<Entity>(), 0);
    m_state.visible = 0;
    return false;
}

// Has no end of its own: it pulses around its shooter until the shooter is gone. The beam's end
// point is set on the ground under the start.
bool Projectile::UpdateFixedLaser(Game& game, quarn::u32 dt) {
    if (m_state.firstUpdate) {
        m_state.firstUpdate = 0;
        m_state.laserCountdown = m_state.timer;
    }
    const Entity* shooter = m_shooter.get();
    if (!shooter)
        return false;
    m_state.targetPosition = m_state.start;
    if (game.m_terrain)
        m_state.targetPosition.Z = game.m_terrain->GetGroundUnitZ(m_state.start.X, m_state.start.Y) + kLaserLift;
    m_state.laserCountdown -= int(dt);
    // A period of 0 or less would never refill the countdown: one pulse.
    const int period = m_state.timer > 0 ? m_state.timer : 0;
    // A long tick makes up for every pulse it covers. With a period of 500 and 500 left, dt 1200
    // leaves -700, and pulses at -700 and -200 bring the countdown to 300.
    while (m_state.laserCountdown < 1) {
        m_state.laserCountdown += period;
        // A pulse may kill the shooter's own field holder.
        const Entity* s = m_shooter.get();
        if (!s)
            break;
        DamageAround(game, s->m_playerId, s->m_position, m_state.radius, m_state.areaDamage, 1.f, m_shooter, 0);
        if (period == 0)
            break;
    }
    return true;
}

// The centre may refer to a position inside an entity, so it must not be read once damage has
// begun. searchPlayer steers the search, while the damage is credited to the player stored at
// launch.
void Projectile::DamageAround(Game& game, int searchPlayer, const vector3df& centre, int radius, int damage,
                              float factor, const ManagedPtr<Entity>& shooter, int skipId) {
    if (!game.m_entityManager)
        return;
    std::list<ManagedPtr<Entity>> found;
    game.FindEntitiesInRange(found, searchPlayer, centre, radius, kAreaMaxVictims, true, false, true,
                             false);
    // The list holds handles because one entity's damage may remove another further down; that one
    // then reads null and is passed over.
    for (const ManagedPtr<Entity>& handle : found) {
        Entity* e = handle.get();
        if (!e || (skipId != 0 && e->m_id == skipId))
            continue;
        e->DamageEntity(*game.m_entityManager, m_state.shooterPlayer, shooter, damage, factor);
    }
}

void Projectile::OnHit(Game& game) {
    m_state.visible = 0;
    EntityManager* manager = game.m_entityManager;
    if (!manager)
        return;
    // Taken before the damage, since a dead target's handle would give 0.
    const int targetId = IdOf(m_target);
    if (Entity* target = m_target.get()) {
        // A copy, because the target may be deleted by the hit while the splash still needs its
        // position.
        const vector3df at = target->m_position;
        target->DamageEntity(*manager, m_state.shooterPlayer, m_shooter, m_damage, 1.f);
        // The hit may have killed the target: then nobody is spared.
        if (m_state.splash && m_shooter)
            DamageAround(game, m_shooter->m_playerId, at, kSplashRadius, m_damage, kSplashFactor, m_shooter,
                         m_target ? targetId : 0);
    }
    // The handle is tested again here and before the stun, as the damage above may have emptied
    // it.
    if (m_state.slow && m_target && game.m_level) {
        SActionRequest request;
        request.type = ACTION_BUFF;
        request.entity = m_target;
        request.value = kSlowTime;
        request.values[2] = kSlowModifier;
        if (Action* buff = game.m_level->CreateAction(request)) {
            m_target->PushBehavior(buff);
            buff->Start();
        }
    }
    if (m_state.kind == PROJECTILE_LIGHTNING) {
        float factor = kChainFirstFactor;
        // The factors run 0.5, 0.25, 0.125 and so on. A victim that has died in the meantime is
        // passed over without halving, so the next living one gets its factor.
        for (int v = 0; v < m_state.chainCount; ++v) {
            Entity* victim = m_victims[v].get();
            if (!victim)
                continue;
            victim->DamageEntity(*manager, m_state.shooterPlayer, m_shooter, m_damage, factor);
            factor *= 0.5f;
        }
    }
    if (m_state.kind == PROJECTILE_STUN_SHOT && m_target) {
        // The draw comes before the test for a host, so the shared seed advances equally with and
        // without one. Swapping the two conditions would let such matches drift apart.
        if (game.m_seed.Below(100) < kStunChance && game.m_level) {
            SActionRequest request;
            request.type = ACTION_STUN;
            request.entity = m_target;
            request.value = kStunTime;
            // A stun already running is not stacked with a second one.
            Action* stun = m_target->FindActionByType(ACTION_STUN) ? nullptr : game.m_level->CreateAction(request);
            if (stun) {
                m_target->PushAction(stun);
                stun->Start();
            }
        }
    }
}

// Must run after the entities themselves are loaded; until then the handles do not reflect the ids
// that were read.
void Projectile::PostLoadResolvePointers(const EntityManager& entities) {
    m_shooter = m_loadedShooter != 0 ? entities.FindEntity(m_loadedShooter) : ManagedPtr<Entity>();
    m_target = m_loadedTarget != 0 ? entities.FindEntity(m_loadedTarget) : ManagedPtr<Entity>();
    for (int v = 0; v < MAX_VICTIMS; ++v)
        m_victims[v] = m_loadedVictims[v] != 0 ? entities.FindEntity(m_loadedVictims[v]) : ManagedPtr<Entity>();
}

// Reports the state under fixed names. Victims beyond chainCount are left out because those
// entries carry no meaning.
void Projectile::VisitState(IStateSink& sink) const {
    VisitHandle(sink, "shooter", m_shooter);
    VisitHandle(sink, "target", m_target);
    for (int v = 0; v < m_state.chainCount && v < MAX_VICTIMS; ++v)
        sink.Element("victim", v, IdOf(m_victims[v]));
    sink.Int("weapon", m_weapon ? m_weapon->tableIndex : -1);
    sink.Int("damage", m_damage);
    VisitVector(sink, "start", m_state.start);
    VisitVector(sink, "targetPosition", m_state.targetPosition);
    VisitVector(sink, "direction", m_state.direction);
    VisitVector(sink, "position", m_state.position);
    sink.Int("chainCount", m_state.chainCount);
    sink.Int("warhead", m_state.warhead);
    sink.Int("kind", m_state.kind);
    sink.Int("timer", m_state.timer);
    sink.Int("shooterPlayer", m_state.shooterPlayer);
    sink.Int("firstUpdate", m_state.firstUpdate);
    sink.Int("splash", m_state.splash);
    sink.Int("slow", m_state.slow);
    sink.Int("finished", m_state.finished);
    sink.Float("speed", m_state.speed);
    sink.Int("areaDamage", m_state.areaDamage);
    sink.Int("radius", m_state.radius);
    sink.Int("chainJumps", m_state.chainJumps);
    sink.Int("laserCountdown", m_state.laserCountdown);
    sink.Int("impactSound", m_state.impactSound);
    // Drawn points and the visible flag follow the local player's view.
    if (sink.TakesDeviceView()) {
        VisitVector(sink, "launchPoint", m_state.launchPoint);
        VisitVector(sink, "targetPoint", m_state.targetPoint);
        sink.Int("visible", m_state.visible);
    }
}

// Works on a copy because the walk takes a changeable state and clears its pad bytes.
RTSStream& operator<<(RTSStream& stream, const Projectile& p) {
    Projectile::SState state = p.m_state;
    CStateBlock block(stream.Lock(sizeof(state)), true);
    WalkStateBlock(state, block);
    QUARN_ASSERT(block.Size() == sizeof(state));
    stream.Unlock();
    stream << quarn::s32(p.m_weapon ? p.m_weapon->tableIndex : 0);
    // All victim entries are written whatever chainCount says, which keeps the record a fixed
    // size; operator>> must read the same number, followed by the shooter and the target.
    for (const ManagedPtr<Entity>& victim : p.m_victims)
        stream << quarn::s32(IdOf(victim));
    stream << quarn::s32(IdOf(p.m_shooter)) << quarn::s32(IdOf(p.m_target));
    return stream;
}

RTSStream& operator>>(RTSStream& stream, Projectile& p) {
    CStateBlock block(stream.Lock(sizeof(p.m_state)), false);
    WalkStateBlock(p.m_state, block);
    QUARN_ASSERT(block.Size() == sizeof(p.m_state));
    stream.Unlock();
    quarn::s32 weapon = 0;
    stream >> weapon;
    const Game* game = Game::s_game;
    const CGameDatabase* db = game ? game->GetDatabase() : nullptr;
    // A 0 in the stream stands for no weapon. The pointer is looked up again from its table index,
    // so the game and its database must exist before projectiles are loaded, or the weapon stays
    // null.
    p.m_weapon = weapon != 0 && db ? db->GetWeapon(weapon) : nullptr;
    for (int& v : p.m_loadedVictims)
        stream >> v;
    stream >> p.m_loadedShooter >> p.m_loadedTarget;
    // A damaged count would walk past the victims.
    if (p.m_state.chainCount < 0 || p.m_state.chainCount > Projectile::MAX_VICTIMS)
        p.m_state.chainCount = 0;
    return stream;
}
