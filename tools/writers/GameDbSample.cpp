#include "writers/GameDbSample.h"
#include "writers/SampleStrings.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace kvwriters {
namespace {

// Every command kind the game knows, in its kind order, with the types of
// the parameter slots its effect reads: P a position, T a unit template,
// E an entity id, B a flag, I any other integer (counts, radii, cooldowns
// in ms); and the type of its result slot (4 an integer, 9 a flag).
// CancelTraining names the job to drop by the id its unit was given when
// queued, not by a template.
struct SCommandShape {
    const char* name;
    const char* slots;
    uint8_t resultType;
};
const SCommandShape s_commands[] = {
    {"NOP", "", 0},           {"Move", "P", 0},
    {"SetRallyPoint", "PI", 0}, {"Follow", "E", 0},
    {"Death", "B", 0},        {"InvincibleSpell", "B", 0},
    {"ResetDefaultHealth", "", 0}, {"Selfdestruct", "II", 0},
    {"Gather", "", 0},        {"Training", "TI", 0},
    {"CancelTraining", "I", 0}, {"Spawn", "TPI", 0},
    {"Attack", "E", 0},       {"AttackArea", "P", 0},
    {"Build", "TP", 0},       {"ChangePlayer", "I", 0},
    {"BurnCollision", "PIP", 0}, {"Select", "E", 0},
    {"ClearSelection", "", 0}, {"SelectAllCombatUnits", "I", 0},
    {"Repair", "E", 0},       {"CancelBuild", "", 4},
    {"Hold", "", 0},          {"LaserArray", "IIIII", 0},
    {"Unload", "", 4},        {"GetPlayerNbUnitsOfType", "T", 4},
    {"GetPlayerUnitOfType", "T", 4}, {"EMPBlast", "III", 0},
    {"DropBomb", "III", 0},   {"Cloak", "I", 0},
    {"Craze", "IIIII", 0},    {"Chronosphere", "EIIII", 0},
    {"Raze", "PIIIII", 0},    {"Patrol", "P", 0},
    {"Research", "I", 9},     {"CancelResearch", "I", 0},
    {"GoMine", "P", 0},       {"GoMegamite", "", 0},
    {"Transform", "I", 0},    {"ToggleCloak", "II", 0},
    {"PlaceBomb", "IIII", 0}, {"Disgorge", "IIIIIII", 0},
    {"DeathDive", "II", 0},   {"Overload", "IIII", 0},
    {"AegisShield", "II", 0}, {"Sell", "", 0},
    {"MoveNoCollision", "P", 0}, {"MPMinimapPing", "P", 0},
    {"CancelBuildStart", "", 0},
};
// The designed values of the special abilities' parameters, slot by slot
// (a position slot's entry is unused), which their commands carry as
// defaults: radii and ranges in world units (a tile is 200), the
// self-destruct's blast in tiles, times in ms. Every other integer slot
// defaults to 1000 times the kind modulo 5.
struct SAbilityDefaults {
    const char* name;
    int values[7];
};
const SAbilityDefaults s_abilityDefaults[] = {
    {"Selfdestruct", {2, 60}},                             // blast radius (tiles), damage
    {"LaserArray", {8000, 600, 10, 1000, 30000}},          // duration, radius, damage, period, cooldown
    {"EMPBlast", {600, 2500, 9000}},                       // radius, stun, cooldown
    {"DropBomb", {6000, 250, 40}},                         // cooldown, blast radius, damage
    {"Cloak", {10000}},                                    // cloak duration
    {"Craze", {8000, 300, 5, 1000, 20000}},                // duration, reload bonus, healing %, period, cooldown
    {"Chronosphere", {0, 400, 3000, 1000, 20000}},         // target, radius, freeze, cast range, cooldown
    {"Raze", {0, 250, 45, 1400, 400, 7000}},               // point, blast radius, damage, outer, inner range, cooldown
    {"Transform", {5000}},                                 // cooldown
    {"ToggleCloak", {15000, 3000}},                        // cloak capacity, cooldown
    {"PlaceBomb", {0, 5000, 200, 15000}},                  // target, countdown, damage, cooldown once planted
    {"Disgorge", {600, 150, 25, 1500, 0, 0, 8000}},        // length, half-width, damage, duration, buff, cooldown
    {"DeathDive", {80, 0}},                                // dive damage, target
    {"Overload", {12000, 20, 10, 6000}},                   // cooldown, health spent, damage bonus, duration
    {"AegisShield", {5000, 20000}},                        // buff duration, cooldown
};

// The default of an integer slot of the kind.
uint32_t IntDefault(int kind, const char* name, int slot) {
    for (const SAbilityDefaults& ability : s_abilityDefaults)
        if (std::strcmp(ability.name, name) == 0)
            return uint32_t(ability.values[slot]);
    return uint32_t(1000 * (kind % 5));
}

const char* const s_categoryNames[] = {"Building",        "Resource",           "EnergyResource", "Unit",
                                       "Turret",          "FollowTerrain",      "Gatherer Unit",  "Energy Building",
                                       "Gathering Building", "Objective",        "AttackableProps", "Infantery",
                                       "Vehicle",         "Air",                "HQ"};

// The categories unit templates cycle through: building, resource, unit,
// turret, air, vehicle, headquarters (positions in the list above).
const int s_unitCategoryCycle[] = {0, 1, 3, 4, 13, 12, 14};

// Category bits by their numbers in the list above.
enum : uint32_t {
    BUILDING = 1u << 0, RESOURCE = 1u << 1, UNIT = 1u << 3, GATHERER_UNIT = 1u << 6, GATHERING_BUILDING = 1u << 8, INFANTRY = 1u << 11,
    VEHICLE = 1u << 12, HQ = 1u << 14
};

// The skirmish's templates, appended after the plain ones: a headquarters,
// a worker, a refinery, a factory and a combat unit for each of races 1 and
// 2 (race 2's are its race equivalents of race 1's), and the mineral field.
// Costs and build times are small, so that a base grows within minutes.
struct SSkirmishTemplate {
    const char* typeName;
    int race;
    uint32_t categories;
    int hitPoints;
    float footprint;
    gdb::BuildStats stats;
    float speed;   // 0: does not move
    int damage;    // 0: unarmed
};
const SSkirmishTemplate s_skirmishTemplates[] = {
    {"CommandCenter", 1, BUILDING | HQ, 1500, 3.f, {400, 0, 0, 20000}, 0.f, 0},
    {"Packbot", 1, UNIT | GATHERER_UNIT, 60, 0.f, {50, 0, 1, 3000}, 4.f, 0},
    {"Gathering", 1, BUILDING | GATHERING_BUILDING, 400, 2.f, {100, 0, 0, 5000}, 0.f, 0},
    {"Factory", 1, BUILDING, 600, 2.f, {150, 0, 0, 6000}, 0.f, 0},
    {"Gunner", 1, UNIT | VEHICLE, 120, 0.f, {50, 0, 1, 4000}, 4.f, 12},
    {"Nexus_b", 2, BUILDING | HQ, 1500, 3.f, {400, 0, 0, 20000}, 0.f, 0},
    {"Drone_b", 2, UNIT | GATHERER_UNIT, 60, 0.f, {50, 0, 1, 3000}, 4.f, 0},
    {"Extractor_b", 2, BUILDING | GATHERING_BUILDING, 400, 2.f, {100, 0, 0, 5000}, 0.f, 0},
    {"Foundry_b", 2, BUILDING, 600, 2.f, {150, 0, 0, 6000}, 0.f, 0},
    {"Stinger_b", 2, UNIT | VEHICLE, 120, 0.f, {50, 0, 1, 4000}, 4.f, 12},
    {"Mineral", 1, RESOURCE, 2000, 2.f, {}, 0.f, 0},
    {"Garrison", 1, BUILDING, 60, 2.f, {50, 0, 0, 3000}, 0.f, 0},
    {"Barracks_b", 2, BUILDING, 60, 2.f, {50, 0, 0, 3000}, 0.f, 0},
    {"Trooper", 1, UNIT | INFANTRY, 80, 0.f, {40, 0, 1, 3000}, 4.f, 8},
    {"Warrior_b", 2, UNIT | INFANTRY, 80, 0.f, {40, 0, 1, 3000}, 4.f, 8},
    {"Earthshaker", 1, UNIT | VEHICLE, 100, 0.f, {70, 0, 1, 5000}, 3.f, 8},
    {"Ripper", 1, UNIT | VEHICLE, 90, 0.f, {60, 0, 1, 4000}, 5.f, 8},
    {"Prowler", 1, UNIT | VEHICLE, 90, 0.f, {60, 0, 1, 4000}, 5.f, 8},
    {"Banekite", 2, UNIT | VEHICLE, 70, 0.f, {60, 0, 1, 4000}, 6.f, 8},
    {"Battlemite", 2, UNIT | VEHICLE, 110, 0.f, {70, 0, 1, 5000}, 3.f, 8},
};
const int SKIRMISH_TEMPLATES = int(sizeof(s_skirmishTemplates) / sizeof(s_skirmishTemplates[0]));
const int SKIRMISH_RACE_STRIDE = SKIRMISH_RACE2;
static_assert(SKIRMISH_TEMPLATES == SKIRMISH_LAST_TEMPLATE - SKIRMISH_FIRST_TEMPLATE + 1, "the header's indices name the table");
// Positions of the producers and products in a race's five.
enum { SK_HQ, SK_WORKER, SK_REFINERY, SK_FACTORY, SK_GUNNER };
static_assert(SK_GUNNER == SKIRMISH_GUNNER - SKIRMISH_HQ, "a race's five in the header's order");

uint8_t slotType(char slot) {
    switch (slot) {
    case 'P':
        return 5;
    case 'T':
        return 1;
    case 'E':
        return 3;
    case 'B':
        return 9;
    default:
        return 4;
    }
}

const char* const s_capabilityNames[] = {"Multiple", "ByRectangle", "Grouping", "Priority", "Selectable", "SameType"};
// A template's selection class holds bits of the capability records above,
// by their place in that list.
enum : int32_t {
    CAP_MULTIPLE = 1 << 0, CAP_BY_RECTANGLE = 1 << 1, CAP_GROUPING = 1 << 2, CAP_PRIORITY = 1 << 3,
    CAP_SELECTABLE = 1 << 4
};
// Categories by their numbers in s_categoryNames, and the commands of the
// tap orders by their numbers in s_commands.
enum { UNIT_CATEGORY = 3, TURRET_CATEGORY = 4, VEHICLE_CATEGORY = 12, AIR_CATEGORY = 13, RESOURCE_CATEGORY = 1 };
enum { MOVE_COMMAND = 1, ATTACK_COMMAND = 12 };
enum { GATHERING_BUILDING_CATEGORY = 8 };
// The selection's tap keys: a single tap on the ground, and on an enemy.
const int32_t PLAIN_SIGHT_TILES = 8;
const uint32_t TAP_GROUND_KEY = 0x100 | 0x1000, TAP_ENEMY_KEY = 0x100 | 0x2000 | 0x20000;

// What a plain template of the category can be selected as: units and
// turrets one by one, in a rectangle, several at once and into groups;
// buildings alone; resources not at all.
int32_t plainSelectionClass(int category) {
    if (category == RESOURCE_CATEGORY)
        return 0;
    if (category == UNIT_CATEGORY || category == TURRET_CATEGORY || category == VEHICLE_CATEGORY ||
        category == AIR_CATEGORY)
        return CAP_SELECTABLE | CAP_PRIORITY | CAP_GROUPING | CAP_BY_RECTANGLE | CAP_MULTIPLE;
    return CAP_SELECTABLE | CAP_PRIORITY | CAP_GROUPING;
}
const char* const s_cursorNames[] = {"Default", "PlaceBuilding", "RallyPoint", "Repair", "Info"};

class Names {
public:
    explicit Names(GlobalStringTableWriter& table) : m_table(table) {}
    uint32_t operator()(const std::string& text) {
        const uint32_t id = m_next++;
        m_table.add(id, text);
        return id;
    }

private:
    GlobalStringTableWriter& m_table;
    uint32_t m_next = 1;
};

} // namespace

namespace {

// The contested skirmish's refineries fall to a raid of a few shots, and its
// combat units hit twice as hard.
const int CONTESTED_REFINERY_HIT_POINTS = 45;
const int CONTESTED_DAMAGE_FACTOR = 2;

// The computer players' skirmish (see BuildSkirmishGameDb): buildings wear
// this armour class, against which armed units hit harder.
const int BUILDING_ARMOR = 1;
const int COMPUTER_BUILDING_BONUS = 24;
const int COMPUTER_SIGHT_TILES = 8;
const int COMPUTER_REFINERY_HIT_POINTS = 100;
const uint32_t COMPUTER_BOMB_BLAST = 500;
// Its researches take a second, so that the special abilities' researches,
// late in the computer players' upgrade tables, come within a short match.
const int COMPUTER_RESEARCH_MS = 1000;

const gdb::BuildStats s_skirmishResearchCost = {25, 0, 0, 3000};

int skirmishDamage(const SSkirmishTemplate& t, bool contested) {
    return contested ? CONTESTED_DAMAGE_FACTOR * t.damage : t.damage;
}

int skirmishHitPoints(const SSkirmishTemplate& t, bool contested, bool computerPlayers) {
    if (!(t.categories & GATHERING_BUILDING))
        return t.hitPoints;
    return contested ? CONTESTED_REFINERY_HIT_POINTS : computerPlayers ? COMPUTER_REFINERY_HIT_POINTS : t.hitPoints;
}

void AddSkirmishTables(GameDbWriter& w, int projectilesPerShot, bool contested, bool computerPlayers) {
    for (const SSkirmishTemplate& t : s_skirmishTemplates) {
        gdb::Weapon weapon;
        weapon.reloadTime = 1000, weapon.range = 4, weapon.damage = skirmishDamage(t, contested),
        weapon.shotMode = projectilesPerShot;
        if (computerPlayers && !contested && t.damage > 0)
            weapon.armorBonus[BUILDING_ARMOR] = COMPUTER_BUILDING_BONUS;
        w.weapon(weapon);
        w.buildStats(t.stats);
        gdb::Movement movement;
        movement.maxSpeed = t.speed;
        w.movement(movement);
    }
    // What each of the skirmish's researches costs.
    gdb::BuildStats research = s_skirmishResearchCost;
    if (computerPlayers)
        research.buildTime = COMPUTER_RESEARCH_MS;
    w.buildStats(research);
}

// The skirmish's templates from index first, their tables' records from
// index first + 1 (after the plain templates' and the placeholder). With
// modelFiles holding an entry for a template's index, the template names
// that file as its model, and with modelsAnimate animates from it.
void AddSkirmishTemplates(GameDbWriter& w, Names& name, int first, bool contested, bool computerPlayers,
                          const std::vector<std::string>* modelFiles, bool modelsAnimate) {
    for (int k = 0; k < SKIRMISH_TEMPLATES; ++k) {
        const SSkirmishTemplate& t = s_skirmishTemplates[k];
        const int index = first + k;
        const int tables = first + 1 + k;
        gdb::Unit unit;
        unit.name = name("unit" + std::to_string(index));
        unit.typeName = name(t.typeName);
        unit.nameText = FirstSkirmishNameText + k;
        unit.typeId = index, unit.race = t.race, unit.hitPoints = skirmishHitPoints(t, contested, computerPlayers);
        if (computerPlayers) {
            unit.armorType = t.categories & BUILDING ? BUILDING_ARMOR : 0;
            unit.sightRange = COMPUTER_SIGHT_TILES;
        }
        unit.weapon[0] = t.damage > 0 ? tables : 0;
        unit.buildStats = tables, unit.movement = t.speed > 0.f ? tables : 0, unit.graphics = first >= 4 ? 1 : 0;
        unit.uniqueId = 10000 + index, unit.categoryMask = t.categories, unit.footprint = t.footprint;
        unit.selectionClass = plainSelectionClass(t.categories & RESOURCE   ? RESOURCE_CATEGORY
                                                  : t.categories & BUILDING ? 0
                                                                            : UNIT_CATEGORY);
        if (modelFiles && size_t(index) < modelFiles->size()) {
            unit.modelName = name((*modelFiles)[size_t(index)]);
            unit.modelScale = 1.0f;
            if (modelsAnimate)
                unit.animKey = int32_t(unit.modelName);
        }
        w.unit(unit);
    }
}

void AddSkirmishProduction(GameDbWriter& w, int first) {
    // Who makes what, in each race: the headquarters trains workers, the
    // factory combat units, and workers build the refinery and the factory.
    const struct {
        int producer, slot, product;
    } made[] = {{SK_HQ, 0, SK_WORKER}, {SK_FACTORY, 0, SK_GUNNER}, {SK_WORKER, 0, SK_REFINERY}, {SK_WORKER, 1, SK_FACTORY}};
    for (int race = 0; race < 2; ++race) {
        const int base = first + race * SKIRMISH_RACE_STRIDE;
        for (const auto& entry : made) {
            gdb::TrainingBuild row;
            row.producer = int16_t(base + entry.producer), row.slot = row.homeSlot = int16_t(entry.slot);
            row.product = int16_t(base + entry.product), row.idWord = base + entry.product;
            w.trainingBuild(row);
        }
        // Workers also build the garrison, which opens the first tier research.
        gdb::TrainingBuild row;
        const int garrison = SKIRMISH_GARRISON + race * (SKIRMISH_GARRISON_RACE2 - SKIRMISH_GARRISON);
        row.producer = int16_t(base + SK_WORKER), row.slot = row.homeSlot = 2;
        row.product = int16_t(garrison), row.idWord = garrison;
        w.trainingBuild(row);
        // ... which trains the race's infantry.
        const int infantry = SKIRMISH_INFANTRY + race * (SKIRMISH_INFANTRY_RACE2 - SKIRMISH_INFANTRY);
        row.producer = int16_t(garrison), row.slot = row.homeSlot = 0;
        row.product = int16_t(infantry), row.idWord = infantry;
        w.trainingBuild(row);
        // The factory's units with special abilities, after its combat unit.
        const int race1Abilities[] = {SKIRMISH_EARTHSHAKER, SKIRMISH_RIPPER, SKIRMISH_PROWLER};
        const int race2Abilities[] = {SKIRMISH_BANEKITE, SKIRMISH_BATTLEMITE};
        const std::vector<int> abilities = race == 0 ? std::vector<int>(std::begin(race1Abilities), std::end(race1Abilities))
                                                     : std::vector<int>(std::begin(race2Abilities), std::end(race2Abilities));
        int16_t slot = 1;
        for (int product : abilities) {
            row.producer = int16_t(base + SK_FACTORY), row.slot = row.homeSlot = slot++;
            row.product = int16_t(product), row.idWord = product;
            w.trainingBuild(row);
        }
    }
}

// The skirmish's researches follow the plain ones up to the last index the
// computer players' upgrade tables name: the economy, tier and custom
// upgrades of each race, each an upgrade of the whole player, researched at
// that race's headquarters for the cost of the first build-statistics
// record (50 minerals, 5 s). Race 2's are the indices its tables name that
// race 1's do not; every other index is race 1's.
const int SKIRMISH_LAST_RESEARCH = 61;
const int s_race2Researches[] = {25, 37, 39, 40, 49, 51, 55, 60};

// A skirmish research: one level, at the race's garrison, for the cost of
// the record after the skirmish templates' tables.
void MakeSkirmishResearch(gdb::Research& research, int first, bool race2 = false) {
    research.researcher = int16_t(race2 ? SKIRMISH_GARRISON_RACE2 : SKIRMISH_GARRISON);
    research.levelCosts[0] = int16_t(first + 1 + SKIRMISH_TEMPLATES), research.levelCount = 1, research.limit = 1,
    research.purchaseByte = 1;
}

// Researches among the plain ones that the computer players' custom upgrade
// tables name (the earthquake raze's and the laser array's): the skirmish
// makes them at the garrison like its own, so that a computer player that
// reaches them in its table can research them and go on to the next.
bool IsSkirmishPlainResearch(int index) { return index == 1 || index == 2; }

void AddSkirmishResearches(GameDbWriter& w, Names& name, int first) {
    for (int i = first; i <= SKIRMISH_LAST_RESEARCH; ++i) {
        bool race2 = false;
        for (int index : s_race2Researches)
            race2 = race2 || index == i;
        gdb::Research research;
        research.name = name("research" + std::to_string(i));
        research.ownIndex = i;
        research.homeSlot = int16_t(i % 4);
        MakeSkirmishResearch(research, first, race2);
        w.research(research);
    }
}

GameDbSample BuildDatabase(int unitTemplates, const char* animationFile, const std::vector<std::string>* modelFiles,
                           bool skirmish, int projectilesPerShot = 0, bool contested = false,
                           bool modelsAnimate = false, int laserTemplate = -1, bool computerPlayers = false) {
    GlobalStringTableWriter table;
    Names name(table);
    GameDbWriter w;
    const int races = 4;
    for (int r = 0; r < races; ++r) {
        gdb::NamedWords race;
        race.name = name("race" + std::to_string(r));
        w.race(race);
    }
    // Index 0 of each plain table is a placeholder, as unit templates use 0 for none.
    for (int i = 0; i <= unitTemplates; ++i) {
        gdb::Weapon weapon;
        weapon.reloadTime = 800 + i, weapon.range = 3 + i % 5, weapon.damage = 10 + i % 30, weapon.tableIndex = i;
        if (laserTemplate >= 0 && i == laserTemplate + 1) {
            weapon.projectileType = SAMPLE_LASER_PROJECTILE, weapon.warheadType = SAMPLE_LASER_WARHEAD;
            weapon.windup = SAMPLE_LASER_MS;
        }
        w.weapon(weapon);
        gdb::BuildStats stats;
        stats.minerals = 50 + i, stats.energy = i % 40, stats.buildTime = 5000 + 10 * i;
        w.buildStats(stats);
        gdb::Movement movement;
        movement.maxSpeed = 2.0f + float(i % 7), movement.layer = i % 3;
        w.movement(movement);
        if (i % 4 == 0) {
            w.specials(gdb::Specials());
            // The units' health bars: a full bar, 40 pixels above them.
            gdb::Gfx gfx;
            gfx.lifeBarLength = i == 0 ? 0 : 28, gfx.lifeBarOffset = i == 0 ? 0 : -40;
            w.gfx(gfx);
        }
    }
    if (skirmish)
        AddSkirmishTables(w, projectilesPerShot, contested, computerPlayers);
    const int templateCount = unitTemplates + (skirmish ? SKIRMISH_TEMPLATES : 0);
    const int commands = int(sizeof(s_commands) / sizeof(s_commands[0]));
    for (int c = 0; c < commands; ++c) {
        gdb::Command command;
        command.name = name(s_commands[c].name);
        command.id = int16_t(c);
        command.resultType = s_commands[c].resultType;
        for (const char* slot = s_commands[c].slots; *slot; ++slot) {
            gdb::CommandParam param;
            param.name = name(std::string("param") + std::to_string(slot - s_commands[c].slots));
            param.type = slotType(*slot);
            param.hasDefault = param.type != 5;
            param.defaultBits = *slot == 'I' ? IntDefault(c, s_commands[c].name, int(slot - s_commands[c].slots)) : 0;
            if (computerPlayers && std::strcmp(s_commands[c].name, "DropBomb") == 0 && slot - s_commands[c].slots == 1)
                param.defaultBits = COMPUTER_BOMB_BLAST;
            command.params.push_back(param);
        }
        gdb::CommandParam cooldown;
        cooldown.name = name("cooldown");
        cooldown.type = 11, cooldown.hasDefault = true, cooldown.defaultBits = uint32_t(c % 3 == 0 ? 0 : 1000 * c);
        command.params.push_back(cooldown);
        w.command(command);
    }
    for (int c = 0; c < commands; ++c) {
        gdb::Event event;
        event.id = uint32_t(c), event.key = uint32_t((c == 1 ? 0x100 : c == 3 ? 0x200 : 0) | c), event.command = c;
        event.ready1 = SAMPLE_COMMAND_ICONS + 3 * c, event.ready2 = event.ready1 + 1, event.waiting = event.ready1 + 2;
        // The player's two tap orders: a tap on the ground moves the
        // selection there, a tap on an enemy attacks it.
        if (c == MOVE_COMMAND)
            event.key = TAP_GROUND_KEY;
        else if (c == ATTACK_COMMAND)
            event.key = TAP_ENEMY_KEY;
        w.event(event);
    }
    // A skirmish's first command slot: a gatherer unit builds and a building
    // trains, each through the command cursor's chooser (its modes 5, choose
    // a building, and 4, choose a unit type).
    const struct {
        int command, cursorMode, category;
    } firstSlots[] = {{14, 5, 6}, {9, 4, 0}};
    if (skirmish)
        for (int k = 0; k < 2; ++k) {
            gdb::Event event;
            event.id = uint32_t(commands + k), event.key = 1, event.command = firstSlots[k].command;
            event.ready1 = SAMPLE_COMMAND_ICONS + 3 * event.command, event.ready2 = event.ready1 + 1;
            event.waiting = event.ready1 + 2, event.kept = firstSlots[k].cursorMode;
            w.event(event);
        }
    const int categories = int(sizeof(s_categoryNames) / sizeof(s_categoryNames[0]));
    for (int c = 0; c < categories; ++c) {
        gdb::Category category;
        category.name = name(s_categoryNames[c]), category.number = c;
        // Whatever moves offers the tap orders.
        if (c == UNIT_CATEGORY || c == VEHICLE_CATEGORY || c == AIR_CATEGORY)
            for (int e : {MOVE_COMMAND, ATTACK_COMMAND})
                if ((e - c) % 2 != 0 || e < c)
                    category.events.push_back(uint16_t(e));
        for (int e = c; e < commands; e += 2)
            category.events.push_back(uint16_t(e));
        // A refinery whose field ran out is sold.
        if (c == GATHERING_BUILDING_CATEGORY)
            for (int e = 0; e < commands; ++e)
                if (std::strcmp(s_commands[e].name, "Sell") == 0)
                    category.events.push_back(uint16_t(e));
        for (int k = 0; k < 2 && skirmish; ++k)
            if (firstSlots[k].category == c)
                category.events.push_back(uint16_t(commands + k));
        w.category(category);
    }
    for (int c = 0; c < 6; ++c) {
        gdb::NamedValue capability;
        capability.name = name(s_capabilityNames[c]), capability.value = c;
        w.selectionCapability(capability);
    }
    for (int c = 0; c < 5; ++c) {
        gdb::NamedValue cursor;
        cursor.name = name(s_cursorNames[c]), cursor.value = c;
        w.cursor(cursor);
    }
    const int32_t animKey = animationFile ? int32_t(name(animationFile)) : 0;
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::Unit unit;
        unit.name = name("unit" + std::to_string(i));
        unit.typeName = i == 0 ? name("CommandCenter") : name("type" + std::to_string(i));
        unit.typeId = i, unit.race = 1 + i % (races - 1), unit.hitPoints = 100 + i;
        unit.weapon[0] = 1 + i, unit.buildStats = 1 + i, unit.movement = 1 + i, unit.graphics = unitTemplates >= 4 ? 1 : 0;
        unit.defaultEvent = i % commands, unit.uniqueId = 10000 + i, unit.categoryMask = 1u << s_unitCategoryCycle[i % 7];
        unit.nameText = FirstPlainNameText + i % 7;
        unit.selectionClass = plainSelectionClass(s_unitCategoryCycle[i % 7]);
        // Eight tiles of sight: enough to see across a small map's quarter.
        unit.sightRange = PLAIN_SIGHT_TILES;
        unit.limit = i % 10 == 0 ? -1 : 0;
        if (modelFiles && size_t(i) < modelFiles->size()) {
            unit.modelName = name((*modelFiles)[size_t(i)]);
            unit.modelScale = 1.0f;
        } else if (animationFile) {
            unit.modelName = name("unit" + std::to_string(i) + ".bdae");
        }
        if (animationFile)
            unit.animKey = animKey;
        else if (modelsAnimate && unit.modelName != 0)
            unit.animKey = int32_t(unit.modelName);
        w.unit(unit);
    }
    if (skirmish)
        AddSkirmishTemplates(w, name, unitTemplates, contested, computerPlayers, modelFiles,
                             modelsAnimate && !animationFile);
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::TrainingBuild entry;
        entry.producer = int16_t(i / 8 * 8), entry.slot = entry.homeSlot = int16_t(i % 8);
        entry.product = int16_t(i), entry.idWord = i;
        w.trainingBuild(entry);
        gdb::TechTree tree;
        tree.owner = int16_t(i), tree.kind = gdb::UNIT;
        tree.entries = {int16_t(i / 2), 0};
        w.techTree(tree);
    }
    if (skirmish)
        AddSkirmishProduction(w, unitTemplates);
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::Research research;
        research.name = name("research" + std::to_string(i));
        research.ownIndex = i, research.researcher = int16_t(i / 4 * 4), research.homeSlot = int16_t(i % 4);
        research.levelCosts[0] = int16_t(i % unitTemplates), research.levelCount = 3;
        research.unlocksCommand = int16_t(i % 17 == 0 ? 8 : 0), research.limit = i % 9 == 0 ? -1 : 1;
        if (skirmish && IsSkirmishPlainResearch(i))
            MakeSkirmishResearch(research, unitTemplates);
        w.research(research);
    }
    if (skirmish)
        AddSkirmishResearches(w, name, unitTemplates);
    for (int i = 3; i + 2 < unitTemplates; i += 3)
        w.changeRace(int16_t(i), int16_t(i + 1)).changeRace(int16_t(i), int16_t(i + 2));
    for (int k = 0; skirmish && k < SKIRMISH_RACE_STRIDE; ++k)
        w.changeRace(int16_t(unitTemplates + k), int16_t(unitTemplates + SKIRMISH_RACE_STRIDE + k));
    if (skirmish)
        w.changeRace(int16_t(SKIRMISH_GARRISON), int16_t(SKIRMISH_GARRISON_RACE2))
            .changeRace(int16_t(SKIRMISH_INFANTRY), int16_t(SKIRMISH_INFANTRY_RACE2));
    for (int i = 0; i < 16; ++i) {
        gdb::NamedWords buff;
        buff.name = name("buff" + std::to_string(i));
        w.buff(buff);
        gdb::Effect effect;
        effect.objectId = 9000 + i;
        w.effect(effect);
    }
    for (int i = 0; i < unitTemplates; i += 5) {
        gdb::UnitEffect hits;
        hits.attacker = int16_t(i);
        for (int t = 0; t < templateCount; ++t)
            hits.effects.push_back(uint8_t(t % 16));
        w.unitEffect(hits);
    }
    GameDbSample sample;
    sample.database = w.build();
    sample.strings = table.build();
    sample.records = w.count();
    return sample;
}

} // namespace

int SampleCommandCount() { return int(sizeof(s_commands) / sizeof(s_commands[0])); }

const char* SampleCommandName(int kind) {
    return kind >= 0 && kind < SampleCommandCount() ? s_commands[kind].name : "";
}

GameDbSample BuildGameDbSample(int unitTemplates, const char* animationFile, const std::vector<std::string>* modelFiles,
                               bool modelsAnimate, int laserTemplate, bool withSkirmish) {
    // The skirmish's records name its templates by their fixed indices.
    const bool skirmish = withSkirmish && unitTemplates == SKIRMISH_FIRST_TEMPLATE;
    return BuildDatabase(unitTemplates, animationFile, modelFiles, skirmish, skirmish ? 1 : 0, false, modelsAnimate,
                         laserTemplate);
}

bool SkirmishTemplateStands(int index) {
    const int k = index - SKIRMISH_FIRST_TEMPLATE;
    return k >= 0 && k < SKIRMISH_TEMPLATES && s_skirmishTemplates[k].speed <= 0.f;
}

GameDbSample BuildSkirmishGameDb(int projectilesPerShot, bool contested, bool computerPlayers) {
    return BuildDatabase(SKIRMISH_FIRST_TEMPLATE, nullptr, nullptr, true, projectilesPerShot, contested, false, -1,
                         computerPlayers);
}

} // namespace kvwriters
