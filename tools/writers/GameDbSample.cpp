#include "writers/GameDbSample.h"

#include <string>

namespace kvwriters {
namespace {

// Every command kind the game knows, in its kind order, with the types of
// its parameter slots: P a position, T a unit template, E an entity id,
// B a flag, I any other integer (counts, radii, cooldowns in ms).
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
    {"Repair", "E", 0},       {"CancelBuild", "I", 0},
    {"Hold", "", 0},          {"LaserArray", "IIIII", 0},
    {"Unload", "", 0},        {"GetPlayerNbUnitsOfType", "T", 4},
    {"GetPlayerUnitOfType", "T", 4}, {"EMPBlast", "III", 0},
    {"DropBomb", "III", 0},   {"Cloak", "I", 0},
    {"Craze", "IIIII", 0},    {"Chronosphere", "IIIII", 0},
    {"Raze", "PIIIII", 0},    {"Patrol", "P", 0},
    {"Research", "I", 0},     {"CancelResearch", "I", 0},
    {"GoMine", "E", 0},       {"GoMegamite", "E", 0},
    {"Transform", "I", 0},    {"ToggleCloak", "II", 0},
    {"PlaceBomb", "IIII", 0}, {"Disgorge", "IIIIIII", 0},
    {"DeathDive", "II", 0},   {"Overload", "IIII", 0},
    {"AegisShield", "II", 0}, {"Sell", "", 0},
    {"MoveNoCollision", "P", 0}, {"MPMinimapPing", "P", 0},
    {"CancelBuildStart", "", 0},
};
const char* const s_categoryNames[] = {"Building",        "Resource",           "EnergyResource", "Unit",
                                       "Turret",          "FollowTerrain",      "Gatherer Unit",  "Energy Building",
                                       "Gathering Building", "Objective",        "AttackableProps", "Infantery",
                                       "Vehicle",         "Air",                "HQ"};

// The categories unit templates cycle through: building, resource, unit,
// turret, air, vehicle, headquarters (positions in the list above).
const int s_unitCategoryCycle[] = {0, 1, 3, 4, 13, 12, 14};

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

GameDbSample BuildGameDbSample(int unitTemplates, const char* animationFile, const std::vector<std::string>* modelFiles) {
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
        w.weapon(weapon);
        gdb::BuildStats stats;
        stats.minerals = 50 + i, stats.energy = i % 40, stats.buildTime = 5000 + 10 * i;
        w.buildStats(stats);
        gdb::Movement movement;
        movement.maxSpeed = 2.0f + float(i % 7), movement.layer = i % 3;
        w.movement(movement);
        if (i % 4 == 0) {
            w.specials(gdb::Specials());
            w.gfx(gdb::Gfx());
        }
    }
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
            param.defaultBits = *slot == 'I' ? uint32_t(1000 * (c % 5)) : 0;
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
        w.event(event);
    }
    const int categories = int(sizeof(s_categoryNames) / sizeof(s_categoryNames[0]));
    for (int c = 0; c < categories; ++c) {
        gdb::Category category;
        category.name = name(s_categoryNames[c]), category.number = c;
        for (int e = c; e < commands; e += 2)
            category.events.push_back(uint16_t(e));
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
        unit.weapon[0] = 1 + i, unit.buildStats = 1 + i, unit.movement = 1 + i;
        unit.defaultEvent = i % commands, unit.uniqueId = 10000 + i, unit.categoryMask = 1u << s_unitCategoryCycle[i % 7];
        unit.limit = i % 10 == 0 ? -1 : 0;
        if (modelFiles && size_t(i) < modelFiles->size()) {
            unit.modelName = name((*modelFiles)[size_t(i)]);
            unit.modelScale = 1.0f;
        } else if (animationFile) {
            unit.modelName = name("unit" + std::to_string(i) + ".bdae");
        }
        if (animationFile) {
            unit.animKey = animKey;
        }
        w.unit(unit);
    }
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
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::Research research;
        research.name = name("research" + std::to_string(i));
        research.ownIndex = i, research.researcher = int16_t(i / 4 * 4), research.homeSlot = int16_t(i % 4);
        research.levelCosts[0] = int16_t(i % unitTemplates), research.levelCount = 3;
        research.unlocksCommand = int16_t(i % 17 == 0 ? 8 : 0), research.limit = i % 9 == 0 ? -1 : 1;
        w.research(research);
    }
    for (int i = 3; i + 2 < unitTemplates; i += 3)
        w.changeRace(int16_t(i), int16_t(i + 1)).changeRace(int16_t(i), int16_t(i + 2));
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
        for (int t = 0; t < unitTemplates; ++t)
            hits.effects.push_back(uint8_t(t % 16));
        w.unitEffect(hits);
    }
    GameDbSample sample;
    sample.database = w.build();
    sample.strings = table.build();
    sample.records = w.count();
    return sample;
}

} // namespace kvwriters
