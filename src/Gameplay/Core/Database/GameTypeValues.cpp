/*
 * Turns unit, category, selection-capability and cursor numbers into their fixed names. Each table
 * is indexed directly by its enum from the header, so the names must stand in the enum's order.
 * The four accessors share one bounds-checked look-up, which gives null for a number outside the
 * table.
 */
#include "Gameplay/Core/Database/GameTypeValues.h"

namespace {

// The game looks these names up, so spaces, underscores and odd spellings such as
// "VoidChaser_ofensive" are part of them and must not be tidied.
const char* const kUnitTypeNames[] = {
    "Robot",
    "Hellbreaker",
    "Mangler",
    "CommandCenter",
    "Tokamak",
    "Power Node",
    "Guardian_ranged",
    "Guardian_melee",
    "Deviant_ground",
    "Deviant_air",
    "VoidChaser_recon",
    "VoidChaser_ofensive",
    "Clavis_Passive",
    "Clavis_Stealth",
    "Gathering",
    "Extricator",
    "Megamite",
    "Core",
    "Pith",
    "Megamite_unit",
    "Gunner",
    "Packbot",
    "Garrison",
    "Factory",
    "Airbase",
    "Turret",
    "Research_Facility",
    "Hailstorm",
    "Venom Slinger",
    "Screamer",
    "Harrower",
    "Earthshaker",
    "Lancer",
    "Slammer",
    "Ripper",
    "Prowler",
    "Objective",
    "Sporethrower",
    "Flame Aphid",
    "Battlemite",
    "Shocker",
    "Shocker_Air",
    "Dreadsnout",
    "Aegis",
    "Banekite",
    "Annihilator",
    "Warglider",
    "Eschaton_build",
    "Eschaton_building_no_top",
    "Eschaton_unit",
    "Chronomancer",
    "InvisibleUnit",
    "EnergyNexus0",
    "EnergyNexus90",
    "EnergyNexus180",
    "EnergyNexus270",
};
// The array takes its size from its initialisers, so a missing or extra name stops the build. Two
// swapped names would still pass.
static_assert(sizeof(kUnitTypeNames) / sizeof(kUnitTypeNames[0]) == E_UNIT_TYPE_COUNT, "one name per entry");

// CATEGORY_HQ is 14 and so picks the fifteenth name, "HQ".
const char* const kCategoryNames[] = {
    "Building",
    "Resource",
    "EnergyResource",
    "Unit",
    "Turret",
    "FollowTerrain",
    "Gatherer Unit",
    "Energy Building",
    "Gathering Building",
    "Objective",
    "AttackableProps",
    "Infantery",
    "Vehicle",
    "Air",
    "HQ",
};
static_assert(sizeof(kCategoryNames) / sizeof(kCategoryNames[0]) == E_CATEGORY_TYPE_COUNT, "one name per entry");

const char* const kSelectionCapabilityNames[] = {
    "Multiple",
    "ByRectangle",
    "Grouping",
    "Priority",
    "Selectable",
    "SameType",
};
static_assert(sizeof(kSelectionCapabilityNames) / sizeof(kSelectionCapabilityNames[0]) == E_SELECTION_CAPABILITY_COUNT, "one name per entry");

const char* const kCursorNames[] = {
    "Default",
    "PlaceBuilding",
    "RallyPoint",
    "ChooseUnitType",
    "ChooseBuildingType",
    "Repair",
    "SelectTargetArea",
    "ChooseResearch",
    "BuildRefinery",
    "Info",
};
static_assert(sizeof(kCursorNames) / sizeof(kCursorNames[0]) == E_CURSOR_TYPE_COUNT, "one name per entry");

// N is deduced from the array, so the bound follows the table. For the ten cursor names, 9 gives
// "Info" while 10 and -1 give null.
template <int N>
const char* pick(const char* const (&names)[N], int which) {
    return which >= 0 && which < N ? names[which] : nullptr;
}

} // namespace

// The enum's closing count value is not an entry and gives null.
const char* GameTypeNames::Unit(int type) { return pick(kUnitTypeNames, type); }
const char* GameTypeNames::Category(int type) { return pick(kCategoryNames, type); }
const char* GameTypeNames::SelectionCapability(int type) { return pick(kSelectionCapabilityNames, type); }
const char* GameTypeNames::Cursor(int type) { return pick(kCursorNames, type); }
