/*
 * Checks how command, event, category, capability and cursor records become lookup tables. Each
 * test writes records with a GameDbWriter, loads them into the fixture's db and reads the tables
 * back; where links between records or values filed by name matter, finish() has to run after
 * loading. Templates and events belong to the database and go with its Clean, while categories,
 * capability masks and cursors by name sit in statics of CCommandTables that outlive it.
 */
#include "GameDbFixture.h"

#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

using namespace kvtest;

namespace {

// With a cooldown of 0 or more the command gets one parameter of type 11 carrying it as default,
// which linking later copies to the template. The default of -1 leaves the command without
// parameters.
gdb::Command command(uint32_t name, int16_t id, int cooldownMs = -1) {
    gdb::Command c;
    c.name = name;
    c.id = id;
    if (cooldownMs >= 0) {
        gdb::CommandParam p;
        p.type = 11;
        p.hasDefault = true;
        // Defaults travel as raw 32 bits; an integer such as 2500 comes back through intValue.
        p.defaultBits = uint32_t(cooldownMs);
        c.params.push_back(p);
    }
    return c;
}

gdb::Event event(int commandIndex, uint32_t key) {
    gdb::Event e;
    e.command = commandIndex;
    e.key = key;
    // The id follows the command, so two events of one command share it; the tests tell events
    // apart by load position.
    e.id = 100 + commandIndex;
    return e;
}

} // namespace

TEST_F(GameDbTest, CommandNamesAndParameterNamesKeepTheLastEntry) {
    GameDbWriter w;
    gdb::Command first = command(str("Attack"), 0);
    gdb::CommandParam a, b;
    a.name = b.name = str("target");
    a.type = 3, b.type = 1;
    // Both parameters are called "target", at positions 0 and 1, so the name has to lead to 1.
    first.params = {a, b};
    w.command(first).command(command(str("Attack"), 1));
    ASSERT_TRUE(load(w));
    // A repeated name drops no record: both commands stay reachable by number, and only the lookup
    // by name settles on the later one.
    EXPECT_EQ(2, db.Commands().GetCommandCount());
    EXPECT_EQ(db.Commands().GetCommandTemplate(1), db.Commands().GetCommandTemplateByName("Attack"));
    EXPECT_EQ(1, db.Commands().GetCommandTemplate(0)->paramNames.at("target"));
    EXPECT_EQ(nullptr, db.Commands().GetCommandTemplateByName("Hold"));
}

// A loaded template's parameter lists live in the command tables' storage;
// a copy taken from it keeps its own, past the database's Clean.
TEST_F(GameDbTest, ACopiedCommandTemplateKeepsItsParametersAfterClean) {
    GameDbWriter w;
    gdb::Command attack = command(str("Attack"), 0, 2500);
    gdb::CommandParam target;
    target.name = str("target"), target.type = 3;
    // Goes behind the cooldown parameter the helper made, so "target" is at position 1.
    attack.params.push_back(target);
    w.command(attack);
    ASSERT_TRUE(load(w));
    // Copied by value on purpose: a pointer into the tables would not outlast the Clean below.
    const SCommandTemplate copy = *db.Commands().GetCommandTemplate(0);
    db.Clean();
    ASSERT_EQ(2u, copy.paramTypes.size());
    EXPECT_EQ(11, copy.paramTypes[0]);
    EXPECT_EQ(3, copy.paramTypes[1]);
    ASSERT_EQ(2u, copy.defaults.size());
    EXPECT_EQ(2500, copy.defaults[0].intValue);
    EXPECT_EQ(1, copy.paramNames.at("target"));
}

// Linking gives each kind's template its first cooldown parameter's default
// and its event; later command, event, category and capability records are ignored.
TEST_F(GameDbTest, LinkingSetsCooldownsEventsAndGuards) {
    GameDbWriter w;
    gdb::Command aegis = command(str("AegisShield"), 0, 3000);
    gdb::CommandParam second;
    second.type = 11, second.hasDefault = true, second.defaultBits = 9999;
    // A second cooldown parameter with another default: 3000 comes first and must be the one used,
    // not 9999.
    aegis.params.push_back(second);
    w.command(aegis);
    w.command(command(str("NotAKind"), 1, 4000)); // no command kind behind it
    w.command(command(str("Hold"), 2));
    // Events 0 and 2 both belong to command 0, and event 1 to command 2; command 1 gets none.
    w.event(event(0, 0x10)).event(event(2, 0x20)).event(event(0, 0x30));
    ASSERT_TRUE(load(w));
    finish();
    const CCommandTables& c = db.Commands();
    EXPECT_EQ(3000, c.GetCommandTemplate(0)->cooldown);
    // The record did carry 4000, but linking only reaches templates whose name is a known command
    // kind.
    EXPECT_EQ(0, c.GetCommandTemplate(1)->cooldown);
    EXPECT_EQ(0, c.GetCommandTemplate(2)->cooldown);
    EXPECT_EQ(c.GetCommandEvent(2), c.GetCommandTemplate(0)->event); // the last event of a command
    EXPECT_EQ(c.GetCommandEvent(1), c.GetCommandTemplate(2)->event);
    EXPECT_TRUE(CCommandTables::sCommandValid && CCommandTables::sCommandButtonValid);

    // Linking has already handed out templates and events, so these four kinds of record are
    // turned down with their own result code instead of being stored. Cursor records are still
    // taken, and the command count stays at 3.
    EXPECT_EQ(GDB_SKIPPED_AFTER_LINKING, add(gdb::COMMAND, GameDbWriter::payload(command(str("Move"), 3))));
    EXPECT_EQ(GDB_SKIPPED_AFTER_LINKING, add(gdb::EVENT, GameDbWriter::payload(event(0, 0x40))));
    EXPECT_EQ(GDB_SKIPPED_AFTER_LINKING, add(gdb::CATEGORY, GameDbWriter::payload(gdb::Category())));
    EXPECT_EQ(GDB_SKIPPED_AFTER_LINKING, add(gdb::SELECTION_CAPABILITY, GameDbWriter::payload(gdb::NamedValue())));
    EXPECT_EQ(GDB_STORED, add(gdb::CURSOR, GameDbWriter::payload(gdb::NamedValue())));
    EXPECT_EQ(3, c.GetCommandCount());
}

TEST_F(GameDbTest, CategoriesFileEventsByKeyFirstWins) {
    GameDbWriter w;
    w.command(command(str("Move"), 0));
    // Events 0 and 1 have the same key and event 2 a lower one.
    w.event(event(0, 0x20)).event(event(0, 0x20)).event(event(0, 0x10));
    gdb::Category empty;
    empty.name = str("Building");
    gdb::Category twice;
    // Event 1 is listed before event 0, so it keeps key 0x20 although event 0 was loaded earlier:
    // first means first in the category's list. Three listed events leave two entries.
    twice.name = str("Unit"), twice.number = 1, twice.events = {1, 0, 2};
    w.category(empty).category(twice);
    ASSERT_TRUE(load(w));
    EXPECT_TRUE(db.Commands().GetCategory(0)->events.empty());
    const SCategoryTemplate* unitCategory = db.Commands().GetCategory(1);
    ASSERT_EQ(2u, unitCategory->events.size());
    EXPECT_EQ(db.Commands().GetCommandEvent(1), unitCategory->events.at(0x20));
    EXPECT_EQ(0x10u, unitCategory->events.begin()->first); // key order
}

TEST_F(GameDbTest, NamedValuesOfCategoriesCapabilitiesAndCursors) {
    GameDbWriter w;
    gdb::Category cat;
    cat.name = str("Air"), cat.number = 0;
    w.category(cat);
    cat.name = str("HQ"), cat.number = 1;
    w.category(cat);
    cat.name = str("Air"), cat.number = 2; // the last of a name wins
    w.category(cat);
    // The value is a bit number, not a mask. Bit 3 gives 8 and bit 0 gives 1; 0x100 + 31 is cut to
    // its low byte, 31, and gives the top bit; 32 stays 32 after the cut and has no bit in a
    // 32-bit mask, so it gives 0.
    const struct {
        const char* name;
        int bit;
    } capabilities[] = {{"Multiple", 3}, {"Grouping", 32}, {"Priority", 0x100 + 31}, {"Selectable", 0}};
    for (const auto& cap : capabilities) {
        gdb::NamedValue v;
        v.name = str(cap.name), v.value = cap.bit;
        w.selectionCapability(v);
    }
    gdb::NamedValue cursor;
    cursor.name = str("Repair"), cursor.value = 7;
    w.cursor(cursor);
    ASSERT_TRUE(load(w));
    finish();
    // "Air" was written with 0 and then with 2, on either side of "HQ"; the later number stands.
    EXPECT_EQ(2, CCommandTables::sCategory[CATEGORY_AIR]);
    EXPECT_EQ(1, CCommandTables::sCategory[CATEGORY_HQ]);
    // No record names this category, so its number reads 0.
    EXPECT_EQ(0, CCommandTables::sCategory[CATEGORY_BUILDING]);
    EXPECT_EQ(8, CCommandTables::sSelectionCapability[SELCAP_MULTIPLE]);
    EXPECT_EQ(0, CCommandTables::sSelectionCapability[SELCAP_GROUPING]); // bit 32: no mask
    EXPECT_EQ(int32_t(0x80000000u), CCommandTables::sSelectionCapability[SELCAP_PRIORITY]); // low byte used
    EXPECT_EQ(1, CCommandTables::sSelectionCapability[SELCAP_SELECTABLE]);
    EXPECT_EQ(7, CCommandTables::sCursor[CURSOR_REPAIR]);
}

// A second match reads category and capability names again but keeps the
// cursor values of the first.
TEST_F(GameDbTest, SecondMatchRereadsCategoriesButKeepsCursors) {
    // One whole match: a fresh writer with one category, one capability and one cursor, loaded and
    // then linked. The caller has to Clean between two matches.
    auto match = [&](int categoryNumber, int capabilityBit, int cursorValue) {
        GameDbWriter w;
        gdb::Category cat;
        cat.name = str("Vehicle"), cat.number = categoryNumber;
        w.category(cat);
        gdb::NamedValue v;
        v.name = str("SameType"), v.value = capabilityBit;
        w.selectionCapability(v);
        v.name = str("Info"), v.value = cursorValue;
        w.cursor(v);
        EXPECT_TRUE(load(w));
        finish();
    };
    match(4, 2, 11);
    db.Clean();
    match(5, 3, 12);
    EXPECT_EQ(5, CCommandTables::sCategory[CATEGORY_VEHICLE]);
    // Bit 3 of the second match gives 8; a mask left from the first would be 1 << 2 = 4.
    EXPECT_EQ(8, CCommandTables::sSelectionCapability[SELCAP_SAME_TYPE]);
    // The second match's record says 12, but the value filed by the first one stays.
    EXPECT_EQ(11, CCommandTables::sCursor[CURSOR_INFO]);
    EXPECT_EQ(1, db.Commands().GetCursorCount()); // the records still load
}

// The toggle swaps the bits 0x100 and 0x200 in the keys of move and attack area events, then files
// the categories' events again under the new keys. Hold keeps 0x106 although it has one of the
// bits, since the command decides and not the key alone.
TEST_F(GameDbTest, AlternateAttackMoveTogglesKeysAndRefilesEvents) {
    GameDbWriter w;
    w.command(command(str("Move"), 0)).command(command(str("AttackArea"), 1)).command(command(str("Hold"), 2));
    w.event(event(0, 0x100 | 5));  // 0: move -> 0x205
    w.event(event(1, 0x200 | 5));  // 1: attack area -> 0x105: the two trade keys
    w.event(event(2, 0x100 | 6));  // 2: not toggled
    w.event(event(0, 0x7));        // 3: move without the bits: unchanged
    gdb::Category cat;
    cat.name = str("Unit"), cat.events = {0, 1, 2, 3};
    w.category(cat);
    ASSERT_TRUE(load(w));
    // Passing true has the toggle applied once as part of finishing, so the keys below are already
    // swapped.
    finish(true);
    const CCommandTables& c = db.Commands();
    EXPECT_EQ(0x205u, c.GetCommandEvent(0)->key);
    EXPECT_EQ(0x105u, c.GetCommandEvent(1)->key);
    EXPECT_EQ(0x106u, c.GetCommandEvent(2)->key);
    EXPECT_EQ(0x7u, c.GetCommandEvent(3)->key);
    // A reference, not a copy: the same list is looked at again after the second toggle and has to
    // show the new keys.
    const auto& events = c.GetCategory(0)->events;
    // Still four: events 0 and 1 each take the key the other held, and neither may be lost as a
    // duplicate on the way.
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(c.GetCommandEvent(0), events.at(0x205));
    EXPECT_EQ(c.GetCommandEvent(1), events.at(0x105));
    // Toggling again undoes the first swap, so both events return to the keys they were written
    // with and are found there.
    db.Commands().ToggleAlternateAttackMove();
    EXPECT_EQ(0x105u, c.GetCommandEvent(0)->key);
    EXPECT_EQ(0x205u, c.GetCommandEvent(1)->key);
    EXPECT_EQ(c.GetCommandEvent(0), events.at(0x105));
    EXPECT_EQ(c.GetCommandEvent(1), events.at(0x205));
    EXPECT_EQ(c.GetCommandEvent(2), events.at(0x106));
}
