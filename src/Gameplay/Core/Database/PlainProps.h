#pragma once

#include <cstdint>

// The five plain property records of the game database, decoded field by
// field. Fields the game never reads are not kept.

struct WeaponProps {
    int32_t reloadTime = 0;  // ms from one shot to the next
    int32_t range = 0;       // tiles
    int32_t targetLayer = 0; // must equal the target's movement layer
    int32_t damage = 0;
    int32_t windup = 0; // ms from the attack animation's start to the shot
    uint8_t attackAnim = 0;
    uint8_t attackAnimParam = 0;
    int32_t exitCount = 0;
    int32_t shotMode = 0; // 2 or more: multi-target attack
    int32_t maxTargets = 0;
    uint8_t turret = 0;
    int32_t projectileType = 0;
    int32_t warheadType = 0;
    int32_t armorBonus[4] = {0, 0, 0, 0}; // per armour class
    int32_t weaponId = 0;
    int32_t tableIndex = 0; // how saved projectiles name their weapon
};

// The meaning of the values depends on the special's kind, which is the
// index by which a unit template names it.
struct SpecialsProps {
    int32_t values[3] = {0, 0, 0}; // record offsets 0, 4 and 8
};

struct BuildStatsProps {
    int32_t minerals = 0;
    int32_t energy = 0;
    int32_t supply = 0;
    int32_t buildTime = 0; // ms of training, construction or research
};

struct MovementProps {
    float maxSpeed = 0.0f;
    int32_t layer = 0;
    float animSpeed = 0.0f; // speed at which the walk cycle plays at factor 1
    int32_t accelTime = 0;  // ms to top speed; 100 or less: at once
    uint8_t moveFlag = 0;
};

struct GfxProps {
    float markerValue = 0.0f; // read by the selection marker
    int32_t lifeBarLength = 0;
    int32_t lifeBarOffset = 0;
};
