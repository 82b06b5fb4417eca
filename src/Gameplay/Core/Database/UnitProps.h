#pragma once

#include "Gameplay/Core/Database/CTableRow.h"

#include <cstdint>
#include <vector>

struct WeaponProps;
struct SpecialsProps;
struct BuildStatsProps;
struct MovementProps;
struct GfxProps;

// A unit template: one per kind of unit, building, resource or prop. The
// record's fields come first; the references and tables after them are
// derived when the template is added and when the database is finished.
struct UnitProps {
    const char* name = nullptr;     // from the global string table, or null
    const char* typeName = nullptr; // the key of look-ups by name
    int32_t typeId = 0;             // the template's position in the template table
    int32_t selectionClass = 0;
    int32_t race = 0; // counted from 1
    int32_t sightRange = 0;
    int32_t hitPoints = 0;
    int32_t armor = 0;
    int32_t armorType = 0; // 0 to 3: the weapon bonus column
    // Indices into the plain tables, 0 = none. A special's index is also its kind.
    int32_t weaponIndex[2] = {0, 0};
    int32_t specialIndex[2] = {0, 0};
    int32_t buildStatsIndex = 0;
    int32_t movementIndex = 0;
    int32_t gfxIndex = 0;
    int32_t defaultEvent = 0; // index of the template's own interface event
    float corpseSink = 0.0f;
    int32_t corpseSinkTime = 0;
    uint8_t keepCorpse = 0;
    uint8_t researchInQueue = 0; // one production queue for research and training
    uint8_t holdGround = 0;
    uint8_t preloadFlag = 0;
    uint32_t modelName = 0; // string id; with animKey the animation descriptor's key
    int32_t animKey = 0;
    float modelScale = 0.0f;
    float footprint = 0.0f;
    int32_t uniqueId = 0; // how placed entities name their template
    int32_t nameText = 0; // text id of the display name
    uint32_t categoryMask = 0;
    int32_t selectionPriority = 0;
    int32_t importance = 0;
    int32_t iconFrame = 0; // negative: none
    int32_t limit = 0;     // per player: negative not allowed, 0 unlimited
    uint8_t revealMask = 0;

    // Resolved when the template is added; null where the index is 0.
    const WeaponProps* weapons[2] = {nullptr, nullptr};
    const SpecialsProps* specials[2] = {nullptr, nullptr};
    const BuildStatsProps* buildStats = nullptr;
    const MovementProps* movement = nullptr;
    const GfxProps* gfx = nullptr;

    // Effect template index per target template (unit effects), as the
    // record holds it; empty when none. CGameDatabase::GetShootEffect maps
    // it to the effect's pool index. The rows live in the database.
    CTableRow<uint8_t> shootEffectIndices;
    // Cooldown slot per command id, and how many slots the template uses.
    // The slots live in one table of the database, laid out by InitCooldowns.
    CTableRow<uint8_t> cooldownSlots;
    int8_t cooldownCount = 0;
    // Set by the script that preloads a unit's graphics.
    bool preloadRequested = false;
};
