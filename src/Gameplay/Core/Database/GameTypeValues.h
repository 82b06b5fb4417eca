#pragma once

#include <cstdint>

// Fixed names that the game looks up once per match: the template type ids,
// category numbers, selection-capability masks and cursor values that carry
// them. Each table of values has a flag, set once it has been read.

enum E_UNIT_TYPE {
    UNIT_ROBOT, // "Robot"
    UNIT_HELLBREAKER, // "Hellbreaker"
    UNIT_MANGLER, // "Mangler"
    UNIT_COMMAND_CENTER, // "CommandCenter"
    UNIT_TOKAMAK, // "Tokamak"
    UNIT_POWER_NODE, // "Power Node"
    UNIT_GUARDIAN_RANGED, // "Guardian_ranged"
    UNIT_GUARDIAN_MELEE, // "Guardian_melee"
    UNIT_DEVIANT_GROUND, // "Deviant_ground"
    UNIT_DEVIANT_AIR, // "Deviant_air"
    UNIT_VOID_CHASER_RECON, // "VoidChaser_recon"
    UNIT_VOID_CHASER_OFENSIVE, // "VoidChaser_ofensive"
    UNIT_CLAVIS_PASSIVE, // "Clavis_Passive"
    UNIT_CLAVIS_STEALTH, // "Clavis_Stealth"
    UNIT_GATHERING, // "Gathering"
    UNIT_EXTRICATOR, // "Extricator"
    UNIT_MEGAMITE, // "Megamite"
    UNIT_CORE, // "Core"
    UNIT_PITH, // "Pith"
    UNIT_MEGAMITE_UNIT, // "Megamite_unit"
    UNIT_GUNNER, // "Gunner"
    UNIT_PACKBOT, // "Packbot"
    UNIT_GARRISON, // "Garrison"
    UNIT_FACTORY, // "Factory"
    UNIT_AIRBASE, // "Airbase"
    UNIT_TURRET, // "Turret"
    UNIT_RESEARCH_FACILITY, // "Research_Facility"
    UNIT_HAILSTORM, // "Hailstorm"
    UNIT_VENOM_SLINGER, // "Venom Slinger"
    UNIT_SCREAMER, // "Screamer"
    UNIT_HARROWER, // "Harrower"
    UNIT_EARTHSHAKER, // "Earthshaker"
    UNIT_LANCER, // "Lancer"
    UNIT_SLAMMER, // "Slammer"
    UNIT_RIPPER, // "Ripper"
    UNIT_PROWLER, // "Prowler"
    UNIT_OBJECTIVE, // "Objective"
    UNIT_SPORETHROWER, // "Sporethrower"
    UNIT_FLAME_APHID, // "Flame Aphid"
    UNIT_BATTLEMITE, // "Battlemite"
    UNIT_SHOCKER, // "Shocker"
    UNIT_SHOCKER_AIR, // "Shocker_Air"
    UNIT_DREADSNOUT, // "Dreadsnout"
    UNIT_AEGIS, // "Aegis"
    UNIT_BANEKITE, // "Banekite"
    UNIT_ANNIHILATOR, // "Annihilator"
    UNIT_WARGLIDER, // "Warglider"
    UNIT_ESCHATON_BUILD, // "Eschaton_build"
    UNIT_ESCHATON_BUILDING_NO_TOP, // "Eschaton_building_no_top"
    UNIT_ESCHATON_UNIT, // "Eschaton_unit"
    UNIT_CHRONOMANCER, // "Chronomancer"
    UNIT_INVISIBLE_UNIT, // "InvisibleUnit"
    UNIT_ENERGY_NEXUS_0, // "EnergyNexus0"
    UNIT_ENERGY_NEXUS_90, // "EnergyNexus90"
    UNIT_ENERGY_NEXUS_180, // "EnergyNexus180"
    UNIT_ENERGY_NEXUS_270, // "EnergyNexus270"
    E_UNIT_TYPE_COUNT
};

enum E_CATEGORY_TYPE {
    CATEGORY_BUILDING, // "Building"
    CATEGORY_RESOURCE, // "Resource"
    CATEGORY_ENERGY_RESOURCE, // "EnergyResource"
    CATEGORY_UNIT, // "Unit"
    CATEGORY_TURRET, // "Turret"
    CATEGORY_FOLLOW_TERRAIN, // "FollowTerrain"
    CATEGORY_GATHERER_UNIT, // "Gatherer Unit"
    CATEGORY_ENERGY_BUILDING, // "Energy Building"
    CATEGORY_GATHERING_BUILDING, // "Gathering Building"
    CATEGORY_OBJECTIVE, // "Objective"
    CATEGORY_ATTACKABLE_PROPS, // "AttackableProps"
    CATEGORY_INFANTERY, // "Infantery"
    CATEGORY_VEHICLE, // "Vehicle"
    CATEGORY_AIR, // "Air"
    CATEGORY_HQ, // "HQ"
    E_CATEGORY_TYPE_COUNT
};

enum E_SELECTION_CAPABILITY {
    SELCAP_MULTIPLE, // "Multiple"
    SELCAP_BY_RECTANGLE, // "ByRectangle"
    SELCAP_GROUPING, // "Grouping"
    SELCAP_PRIORITY, // "Priority"
    SELCAP_SELECTABLE, // "Selectable"
    SELCAP_SAME_TYPE, // "SameType"
    E_SELECTION_CAPABILITY_COUNT
};

enum E_CURSOR_TYPE {
    CURSOR_DEFAULT, // "Default"
    CURSOR_PLACE_BUILDING, // "PlaceBuilding"
    CURSOR_RALLY_POINT, // "RallyPoint"
    CURSOR_CHOOSE_UNIT_TYPE, // "ChooseUnitType"
    CURSOR_CHOOSE_BUILDING_TYPE, // "ChooseBuildingType"
    CURSOR_REPAIR, // "Repair"
    CURSOR_SELECT_TARGET_AREA, // "SelectTargetArea"
    CURSOR_CHOOSE_RESEARCH, // "ChooseResearch"
    CURSOR_BUILD_REFINERY, // "BuildRefinery"
    CURSOR_INFO, // "Info"
    E_CURSOR_TYPE_COUNT
};

template <int N>
struct SNamedTypeValues {
    bool flag = false;
    int32_t values[N] = {};

    int32_t operator[](int which) const { return values[which]; }
    static constexpr int count = N;
};

typedef SNamedTypeValues<E_UNIT_TYPE_COUNT> SUnitTypeValues;
typedef SNamedTypeValues<E_CATEGORY_TYPE_COUNT> SCategoryValues;
typedef SNamedTypeValues<E_SELECTION_CAPABILITY_COUNT> SSelectionCapabilityValues;
typedef SNamedTypeValues<E_CURSOR_TYPE_COUNT> SCursorValues;

// The name of each entry; null outside the range.
struct GameTypeNames {
    static const char* Unit(int type);
    static const char* Category(int type);
    static const char* SelectionCapability(int type);
    static const char* Cursor(int type);
};
