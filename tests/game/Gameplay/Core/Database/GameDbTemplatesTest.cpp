#include "GameDbFixture.h"

#include "Gameplay/Core/Database/IPoolIndexSource.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include <string>
#include <vector>

using namespace kvtest;

namespace {

class CShiftedPools : public IPoolIndexSource {
public:
    int GetPoolIndexForObject(int objectId) override { return objectId - 9000; }
};

} // namespace

TEST_F(GameDbTest, LookUpsByUniqueIdAndName) {
    GameDbWriter w;
    gdb::Unit first = unit("Gunner");
    gdb::Unit second = unit("Gunner");
    second.uniqueId = first.uniqueId;
    gdb::Unit other = unit("Packbot");
    gdb::Unit unnamed = unit("x");
    unnamed.typeName = 77; // not in the string table
    w.unit(first).unit(second).unit(other).unit(unnamed);
    ASSERT_TRUE(load(w));
    ASSERT_EQ(4, db.GetTemplateCount());
    EXPECT_EQ(db.FindTemplate(1), db.FindTeplateByUniqId(first.uniqueId));
    EXPECT_EQ(nullptr, db.FindTeplateByUniqId(12345));
    EXPECT_EQ(db.FindTemplate(0), db.FindTemplateByName("Gunner"));
    EXPECT_EQ(nullptr, db.FindTemplateByName("gunner"));
    EXPECT_EQ(nullptr, db.FindTemplate(3)->typeName);
    EXPECT_EQ(nullptr, db.FindTemplate(4));
    EXPECT_EQ(nullptr, db.FindTemplate(-1));
}

TEST_F(GameDbTest, UnitTypeValuesReadOncePerMatchLastNameWins) {
    GameDbWriter w;
    w.unit(unit("Robot")).unit(unit("Gunner")).unit(unit("Power Node")).unit(unit("Gunner"));
    ASSERT_TRUE(load(w));
    CGameDatabase::Unit.values[UNIT_HELLBREAKER] = 0;
    db.ReadUnitTypesValues(false);
    EXPECT_TRUE(CGameDatabase::Unit.flag);
    EXPECT_EQ(3, CGameDatabase::Unit[UNIT_GUNNER]);
    EXPECT_EQ(2, CGameDatabase::Unit[UNIT_POWER_NODE]);
    EXPECT_EQ(0, CGameDatabase::Unit[UNIT_ROBOT]);
    EXPECT_EQ(0, CGameDatabase::Unit[UNIT_HELLBREAKER]); // absent: unchanged

    // A set flag keeps the values unless forced.
    CGameDatabase::Unit.values[UNIT_GUNNER] = 99;
    db.ReadUnitTypesValues(false);
    EXPECT_EQ(99, CGameDatabase::Unit[UNIT_GUNNER]);
    db.ReadUnitTypesValues(true);
    EXPECT_EQ(3, CGameDatabase::Unit[UNIT_GUNNER]);
    db.Clean();
    EXPECT_FALSE(CGameDatabase::Unit.flag);
}

// Every fixed name, each twice among near misses (case, a trailing space, a
// prefix), against a plain scan of the templates by name: the last match wins.
TEST_F(GameDbTest, UnitTypeValuesMatchAScanOfEveryFixedName) {
    std::vector<std::string> names;
    for (int which = 0; which < E_UNIT_TYPE_COUNT; ++which) {
        const std::string name = GameTypeNames::Unit(which);
        std::string lower = name;
        lower[0] = char(lower[0] ^ 0x20);
        for (const std::string& n : {name, lower, name + " ", name.substr(0, name.size() - 1)})
            names.push_back(n);
    }
    for (int which = E_UNIT_TYPE_COUNT - 1; which >= 0; which -= 3)
        names.push_back(GameTypeNames::Unit(which));
    GameDbWriter w;
    for (const std::string& name : names)
        w.unit(unit(name));
    ASSERT_TRUE(load(w));
    db.ReadUnitTypesValues(true);
    for (int which = 0; which < E_UNIT_TYPE_COUNT; ++which) {
        int expected = 0;
        for (size_t t = 0; t < names.size(); ++t)
            if (names[t] == GameTypeNames::Unit(which))
                expected = int(t);
        EXPECT_EQ(expected, CGameDatabase::Unit[which]) << GameTypeNames::Unit(which);
    }
}

// Rows of the equivalence table: column c stands for race c + 1. An entry
// of 0 means none, so template 0 is never an equivalent.
TEST_F(GameDbTest, TemplateEquivalentAcrossRaces) {
    GameDbWriter w;
    for (int i = 0; i < 4; ++i)
        w.race(gdb::NamedWords());
    w.unit(unit("Objective", 1));        // 0
    w.unit(unit("CommandCenter", 1));    // 1
    w.unit(unit("Core", 2));             // 2
    w.unit(unit("Pith", 3));             // 3
    w.unit(unit("Gunner", 1));           // 4
    w.unit(unit("Shocker", 2));          // 5
    w.changeRace(1, 2).changeRace(1, 3); // row 1: {1, 2, 3}
    w.changeRace(5, 4);                  // row 5: {4, 5, 0}
    w.changeRace(2, 0);                  // row 2: {0, 2, 0}
    ASSERT_TRUE(load(w));
    const struct {
        int typeId, race, expected;
    } cases[] = {
        {1, 0, 1},        // race 0: itself
        {1, 1, 1},        // its own race
        {1, 2, 2},        // the row of a race-1 template that names itself
        {1, 3, 3},
        {1, 2 | 0x40, 2}, // the player's mark is ignored
        {2, 3, 3},        // a race-2 template found in row 1's column 1
        {2, 1, 1},
        {5, 1, 4},        // row 5 names it in column 1
        {5, 3, 5},        // no entry for race 3: itself
        {4, 2, 5},        // a race-1 template whose own row is empty: row 5 names it in column 0
        {3, 4, 3},        // a race beyond the columns: itself
        {0, 2, 0},        // template 0's empty row reads as naming itself: no search
    };
    for (const auto& c : cases) {
        const UnitProps* found = db.GetTemplateEquivalent(c.typeId, c.race);
        ASSERT_TRUE(found) << c.typeId << " race " << c.race;
        EXPECT_EQ(c.expected, found->typeId) << c.typeId << " race " << c.race;
    }
    EXPECT_EQ(nullptr, db.GetTemplateEquivalent(9, 1));
}

// A template's race comes from the data; one that names no column, even the
// most negative, is its own equivalent.
TEST_F(GameDbTest, TemplateEquivalentOfAnOutOfRangeRace) {
    GameDbWriter w;
    w.race(gdb::NamedWords()).race(gdb::NamedWords()).race(gdb::NamedWords());
    w.unit(unit("Objective", 1)).unit(unit("Robot", 1)).unit(unit("Core", 2));
    w.unit(unit("Odd", INT32_MIN)).unit(unit("Zero", 0));
    w.changeRace(1, 2);
    ASSERT_TRUE(load(w));
    EXPECT_EQ(3, db.GetTemplateEquivalent(3, 2)->typeId);
    EXPECT_EQ(4, db.GetTemplateEquivalent(4, 2)->typeId);
    EXPECT_EQ(1, db.GetTemplateEquivalent(1, INT32_MIN)->typeId);
}

TEST_F(GameDbTest, RaceEquivalenceChecksItsTemplatesAndRaces) {
    GameDbWriter w;
    w.race(gdb::NamedWords()).race(gdb::NamedWords());
    w.unit(unit("Objective", 1)).unit(unit("Robot", 1)).unit(unit("Core", 2));
    ASSERT_TRUE(load(w));
    auto change = [](int a, int b) {
        return std::vector<uint8_t>{uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
    };
    EXPECT_EQ(GDB_REFUSED_BAD_INDEX, add(gdb::CHANGE_RACE, change(1, 3)));
    EXPECT_EQ(GDB_REFUSED_BAD_INDEX, add(gdb::CHANGE_RACE, change(-1, 1)));
    EXPECT_EQ(GDB_REFUSED_BAD_VALUE, add(gdb::CHANGE_RACE, change(1, 2))); // two races: no column for race 2
    // A race and a template added after the first equivalence get their column and row.
    EXPECT_EQ(GDB_STORED, add(gdb::RACE, GameDbWriter::payload(gdb::NamedWords())));
    EXPECT_EQ(GDB_STORED, add(gdb::CHANGE_RACE, change(1, 2)));
    EXPECT_EQ(GDB_STORED, add(gdb::UNIT, GameDbWriter::payload(unit("Pith", 2))));
    EXPECT_EQ(GDB_STORED, add(gdb::CHANGE_RACE, change(3, 1)));
    EXPECT_EQ(1, db.GetTemplateEquivalent(3, 1)->typeId);
    EXPECT_EQ(2, db.GetTemplateEquivalent(1, 2)->typeId);
}

// Rows made before a race arrived are widened when it does, so an
// equivalence in the new column can land in an old row.
TEST_F(GameDbTest, RaceAddedAfterEquivalencesWidensTheOldRows) {
    GameDbWriter w;
    w.race(gdb::NamedWords()).race(gdb::NamedWords());
    w.unit(unit("Objective", 1)).unit(unit("Robot", 1)).unit(unit("Gunner", 1));
    w.changeRace(1, 2); // one column: row 1 is {2}
    ASSERT_TRUE(load(w));
    auto change = [](int a, int b) {
        return std::vector<uint8_t>{uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
    };
    EXPECT_EQ(GDB_STORED, add(gdb::RACE, GameDbWriter::payload(gdb::NamedWords())));
    EXPECT_EQ(GDB_STORED, add(gdb::UNIT, GameDbWriter::payload(unit("Core", 2))));
    EXPECT_EQ(GDB_STORED, add(gdb::CHANGE_RACE, change(1, 3))); // row 1 becomes {1, 3}
    EXPECT_EQ(3, db.GetTemplateEquivalent(1, 2)->typeId);
    EXPECT_EQ(1, db.GetTemplateEquivalent(3, 1)->typeId);
    EXPECT_EQ(2, db.GetTemplateEquivalent(2, 2)->typeId) << "a row of no equivalence stays empty";
}

TEST_F(GameDbTest, UnitEffectsCoverTheTemplatesBeforeThem) {
    CShiftedPools pools;
    db.SetPoolIndexSource(&pools);
    GameDbWriter w;
    gdb::Effect effect;
    effect.objectId = 9000 + 5;
    w.effect(effect);
    effect.objectId = 9000 + 200; // low byte 200: a negative signed byte
    w.effect(effect);
    for (int i = 0; i < 12; ++i)
        w.unit(unit("u" + std::to_string(i)));
    gdb::UnitEffect hits;
    hits.attacker = 3;
    hits.effects.assign(12, 0);
    hits.effects[7] = 1;
    w.unitEffect(hits);
    w.unit(unit("late"));
    ASSERT_TRUE(load(w));
    EXPECT_EQ(5, db.GetEffectTemplate(0)->poolIndex);
    EXPECT_EQ(12u, db.FindTemplate(3)->shootEffectIndices.size());
    EXPECT_EQ(5, db.GetShootEffect(3, 0));
    EXPECT_EQ(int8_t(200), db.GetShootEffect(3, 7));
    EXPECT_EQ(0, db.GetShootEffect(3, 12)); // loaded after the unit effect
    EXPECT_EQ(0, db.GetShootEffect(3, -1));
    EXPECT_EQ(0, db.GetShootEffect(4, 0)); // no unit effect
}
