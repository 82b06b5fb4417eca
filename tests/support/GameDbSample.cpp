/*
 * Fills a game database writer and a string table writer with made-up records that depend only on
 * the number of unit templates, so equal counts give equal input to both writers. Texts go into
 * the string table and records carry the ids handed out for them, while records refer to one
 * another by position in their tables. The order in which records are added is therefore part of
 * the data: moving or inserting one shifts what the index formulas point at. Both writers are
 * built at the end, after the last name and record.
 */
#include "support/GameDbSample.h"

#include <string>

namespace kvtest {
namespace {

const char* const s_commandNames[] = {"NOP",     "Move",   "Attack",   "AttackArea", "Hold",  "Build",
                                      "Training", "Research", "Cloak",  "Sell",       "Spawn", "Transform"};
const char* const s_categoryNames[] = {"Building", "Resource", "Unit", "Turret", "Air", "Vehicle", "HQ"};
const char* const s_capabilityNames[] = {"Multiple", "ByRectangle", "Grouping", "Priority", "Selectable", "SameType"};
const char* const s_cursorNames[] = {"Default", "PlaceBuilding", "RallyPoint", "Repair", "Info"};

// Hands out string ids in call order, starting at 1, so 0 never stands for a text added here.
// Holds the table by reference, so the table must outlive it.
class Names {
public:
    explicit Names(GlobalStringTableWriter& table) : m_table(table) {}
    uint32_t operator()(const std::string& text) {
        // Equal texts are not merged: "cooldown" is asked for once per command and gets a new id
        // each time.
        const uint32_t id = m_next++;
        m_table.add(id, text);
        return id;
    }

private:
    GlobalStringTableWriter& m_table;
    uint32_t m_next = 1;
};

} // namespace

// Unit indices are narrowed to int16_t below, so unitTemplates may be at most 32768. Zero still
// gives the placeholder rows and the fixed tables, but no units.
GameDbSample BuildGameDbSample(int unitTemplates) {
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
        // The loop includes unitTemplates itself because unit i uses row 1 + i: ten templates need
        // rows 0 to 10, and unit 9 takes row 10.
        gdb::Weapon weapon;
        weapon.reloadTime = 800 + i, weapon.range = 3 + i % 5, weapon.damage = 10 + i % 30, weapon.tableIndex = i;
        w.weapon(weapon);
        gdb::BuildStats stats;
        stats.minerals = 50 + i, stats.energy = i % 40, stats.buildTime = 5000 + 10 * i;
        w.buildStats(stats);
        gdb::Movement movement;
        movement.maxSpeed = 2.0f + float(i % 7), movement.layer = i % 3;
        w.movement(movement);
        // Every fourth pass adds these two, so ten templates give three rows of each (i = 0, 4,
        // 8).
        if (i % 4 == 0) {
            w.specials(gdb::Specials());
            w.gfx(gdb::Gfx());
        }
    }
    const int commands = int(sizeof(s_commandNames) / sizeof(s_commandNames[0]));
    for (int c = 0; c < commands; ++c) {
        gdb::Command command;
        command.name = name(s_commandNames[c]);
        command.id = int16_t(c);
        gdb::CommandParam cooldown;
        cooldown.name = name("cooldown");
        // Commands 0, 3, 6 and 9 get an explicit default of zero, the others 1000 times their
        // index, such as 5000 for command 5.
        cooldown.type = 11, cooldown.hasDefault = true, cooldown.defaultBits = uint32_t(c % 3 == 0 ? 0 : 1000 * c);
        gdb::CommandParam target;
        target.name = name("target"), target.type = 5;
        command.params = {target, cooldown};
        w.command(command);
    }
    for (int c = 0; c < commands; ++c) {
        gdb::Event event;
        // Events 1 and 3 carry an extra high bit in the key (0x101 and 0x203); for the rest the
        // key equals the id.
        event.id = uint32_t(c), event.key = uint32_t((c == 1 ? 0x100 : c == 3 ? 0x200 : 0) | c), event.command = c;
        w.event(event);
    }
    const int categories = int(sizeof(s_categoryNames) / sizeof(s_categoryNames[0]));
    for (int c = 0; c < categories; ++c) {
        gdb::Category category;
        category.name = name(s_categoryNames[c]), category.number = c;
        // Takes every second command from c on, so categories overlap: category 5 gets events 5,
        // 7, 9 and 11, which category 3 has too.
        for (int e = c; e < commands; e += 2)
            category.events.push_back(uint16_t(e));
        w.category(category);
    }
    // The bounds 6 here and 5 for the cursors are written out and must follow the lengths of their
    // name arrays.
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
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::Unit unit;
        unit.name = name("unit" + std::to_string(i));
        unit.typeName = i == 0 ? name("CommandCenter") : name("type" + std::to_string(i));
        // Races run from 1 to 3, so race 0 exists but no unit belongs to it.
        unit.typeId = i, unit.race = 1 + i % (races - 1), unit.hitPoints = 100 + i;
        unit.weapon[0] = 1 + i, unit.buildStats = 1 + i, unit.movement = 1 + i;
        // The bit set is the number of a category added above: unit 9 gets bit 2, "Unit".
        unit.defaultEvent = i % commands, unit.uniqueId = 10000 + i, unit.categoryMask = 1u << (i % categories);
        unit.limit = i % 10 == 0 ? -1 : 0;
        w.unit(unit);
    }
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::TrainingBuild entry;
        // Units are grouped by eight under the first of each group: product 13 has producer 8 and
        // slot 5.
        entry.producer = int16_t(i / 8 * 8), entry.slot = entry.homeSlot = int16_t(i % 8);
        entry.product = int16_t(i), entry.idWord = i;
        w.trainingBuild(entry);
        gdb::TechTree tree;
        tree.owner = int16_t(i), tree.kind = gdb::UNIT;
        // Each unit depends on the one at half its index, as 7 on 3; unit 0 names itself.
        tree.entries = {int16_t(i / 2), 0};
        w.techTree(tree);
    }
    for (int i = 0; i < unitTemplates; ++i) {
        gdb::Research research;
        research.name = name("research" + std::to_string(i));
        // Groups of four here: research 10 belongs to researcher 8, home slot 2.
        research.ownIndex = i, research.researcher = int16_t(i / 4 * 4), research.homeSlot = int16_t(i % 4);
        research.levelCosts[0] = int16_t(i % unitTemplates), research.levelCount = 3;
        research.unlocksCommand = int16_t(i % 17 == 0 ? 8 : 0), research.limit = i % 9 == 0 ? -1 : 1;
        w.research(research);
    }
    // Links the first unit of each group of three to the other two, which have the other two
    // races. The bound drops an incomplete last group: eight templates link only 3 to 4 and 5.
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
        // One byte per unit template, kept below 16 to stay within the effects added above.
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

} // namespace kvtest
