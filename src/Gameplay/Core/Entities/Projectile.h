#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

class CGameObject;
class Entity;
class EntityManager;
class Game;
class IStateSink;
class RTSStream;
struct WeaponProps;

// Kinds of flight (m_state.kind).
enum E_PROJECTILE_TYPE {
    PROJECTILE_INSTANT = 0,
    PROJECTILE_MISSILE = 1,
    PROJECTILE_LIGHTNING = 2,
    PROJECTILE_STUN_SHOT = 3,
    PROJECTILE_BOMB = 4,
    PROJECTILE_FIXED_LASER = 5,
    PROJECTILE_SHOT = 6,
    PROJECTILE_FAST_BOMB = 7
};

// Warheads with a meaning of their own; any other value names a pooled
// projectile object of the level.
enum E_WARHEAD_TYPE { WARHEAD_NONE = 0, WARHEAD_LIGHTNING = 6, WARHEAD_LASER = 7 };

// One shot of the match's fixed pool, from its launch to its effect on the
// target. The pool is two singly linked lists (free and flying) threaded
// through m_next; ids are fixed when the pool is built.
class Projectile {
public:
    enum { MAX_VICTIMS = 10, GRAPHICS = 11, IMPACT_SOUNDS = 3 };
    // Lift of the drawn end points over the entities' positions.
    enum { DRAW_LIFT = 40 };

    // What the flight keeps between ticks; saved as one unaligned block of
    // 152 bytes, field by field in this order (little-endian, pads as 0).
    struct SState {
        quarn::core::vector3df start;
        quarn::core::vector3df targetPosition;
        quarn::core::vector3df direction;
        quarn::core::vector3df position;
        quarn::core::vector3df launchPoint;
        quarn::core::vector3df targetPoint;
        quarn::core::vector3df drawnPosition;
        quarn::core::vector3df drawnDirection;
        quarn::s32 chainCount;
        quarn::s32 warhead;
        quarn::s32 kind;
        // Lightning duration or fixed-laser period, ms.
        quarn::s32 timer;
        quarn::s32 shooterPlayer;
        quarn::u8 visible;
        quarn::u8 firstUpdate;
        quarn::u8 splash;
        quarn::u8 slow;
        quarn::u8 finished;
        quarn::u8 padding[3];
        // World units per ms.
        float speed;
        quarn::s32 areaDamage;
        quarn::s32 unused;
        // Chain jump range, blast radius or field radius.
        quarn::s32 radius;
        quarn::s32 chainJumps;
        quarn::s32 laserCountdown;
        // Index into the impact sounds, -1 none.
        quarn::s32 impactSound;
    };
    static_assert(sizeof(SState) == 152, "the saved block of a projectile is 152 bytes");

    // Everything empty and zero.
    explicit Projectile(int id);
    Projectile(const Projectile&) = delete;
    Projectile& operator=(const Projectile&) = delete;

    int GetId() const { return m_id; }

    // Launches the shot from start at a place (target empty) or an entity;
    // exit -1 takes the shooter's next projectile exit for the weapon.
    void InitProjectile(Game& game, const quarn::core::vector3df& start, const ManagedPtr<Entity>& shooter,
                        const quarn::core::vector3df& targetPosition, const ManagedPtr<Entity>& target, int warhead,
                        int kind, const WeaponProps* weapon, int exit);
    // Advances the shot by dt ms; false once it has finished, and the match
    // returns it to the pool.
    bool Update(Game& game, quarn::u32 dt);
    // Applies the hit to the target, the splash, the chain and the stun.
    void OnHit(Game& game);

    // Turns the ids a saved projectile carries back into handles.
    void PostLoadResolvePointers(const EntityManager& entities);

    // What the flight keeps for its next ticks, for the state hash and
    // dump; the walk gives the id.
    void VisitState(IStateSink& sink) const;

    // The scene objects drawing the shot (the level's; not owned).
    CGameObject*& Graphic(int index) { return m_graphics[index]; }

    static const char* ImpactSound(int index);

    int m_id;
    // The next projectile of whichever list (free or flying) holds this one.
    Projectile* m_next;
    ManagedPtr<Entity> m_shooter;
    ManagedPtr<Entity> m_target;
    ManagedPtr<Entity> m_victims[MAX_VICTIMS];
    CGameObject* m_graphics[GRAPHICS];
    const WeaponProps* m_weapon;
    int m_damage;
    SState m_state;

private:
    friend RTSStream& operator<<(RTSStream& stream, const Projectile& projectile);
    friend RTSStream& operator>>(RTSStream& stream, Projectile& projectile);

    bool UpdateMissile(Game& game, quarn::u32 dt);
    bool UpdateLightning(Game& game, quarn::u32 dt);
    bool UpdateShot(Game& game, quarn::u32 dt);
    bool UpdateBomb(Game& game, quarn::u32 dt);
    bool UpdateFixedLaser(Game& game, quarn::u32 dt);
    // Area damage to the hostile ground units and buildings around the point.
    // searchPlayer picks the hostile players; hits are the shooter player's.
    void DamageAround(Game& game, int searchPlayer, const quarn::core::vector3df& centre, int radius, int damage,
                      float factor, const ManagedPtr<Entity>& shooter, int skipId);

    // Ids read from a save until PostLoadResolvePointers.
    int m_loadedShooter;
    int m_loadedTarget;
    int m_loadedVictims[MAX_VICTIMS];
};

// The save record of a flying projectile: the state block, the weapon's
// table index (0 none), the victims', the shooter's and the target's ids.
// Reading keeps the ids until PostLoadResolvePointers and takes the weapon
// from the match's table (none for an index it does not have).
RTSStream& operator<<(RTSStream& stream, const Projectile& projectile);
RTSStream& operator>>(RTSStream& stream, Projectile& projectile);
